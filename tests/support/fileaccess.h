#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Who may do what with a file, as the system's own tools show it: for the
// tests of writes that must keep a file's access rights.
namespace FileAccess {

// What a program printed (its output and errors together); `ok` (when
// given) whether it ran and exited with 0.
QString commandOutput(const QString &program, const QStringList &args, bool *ok = nullptr);
// The file's ACL as `getfacl -cpE` prints it (no comments, effective
// rights left out).
QString acl(const QString &path);
// The value of the file's extended attribute `name`; empty when it has none.
QByteArray attribute(const QString &path, const char *name);

}
