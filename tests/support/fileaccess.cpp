/*
 * Shows a file's access rights to tests by running a system tool or reading an extended attribute
 * directly; failures come back as values, not exceptions.
 */
#include "fileaccess.h"

#include <QFile>
#include <QProcess>

#include <sys/xattr.h>

namespace FileAccess {

QString commandOutput(const QString &program, const QStringList &args, bool *ok)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // Waits up to two minutes; a program that cannot start also gives false here.
    const bool finished = process.waitForFinished(120000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAll());
}

QString acl(const QString &path)
{
    return commandOutput(QStringLiteral("getfacl"), {QStringLiteral("-cpE"), path});
}

QByteArray attribute(const QString &path, const char *name)
{
    const QByteArray file = QFile::encodeName(path);
    // A null buffer asks only for the size. A missing attribute, an empty one and an error all
    // return an empty array.
    const ssize_t size = ::getxattr(file.constData(), name, nullptr, 0);
    if (size <= 0)
        return QByteArray();
    QByteArray value(int(size), '\0');
    const ssize_t n = ::getxattr(file.constData(), name, value.data(), size_t(value.size()));
    return n < 0 ? QByteArray() : value.left(int(n));
}

}
