#pragma once

#include <QByteArray>
#include <QString>

namespace Toolkit {

// Replaces the file at `path` with `bytes`, whole or not at all: they go into
// a new file beside it, every write is checked for all its bytes, the file is
// synced to the disk, and only then is it renamed over `path`. A `path` that
// is a symbolic link stays one: the file it names is replaced (or made). An
// existing file keeps its access rights (all mode bits) and, where this
// process may set them, its owner and group; a new file gets the rights the
// process's umask gives. On failure `path` is as it was, no temporary file is
// left, and `error` (when given) holds the system's reason, e.g. "No space
// left on device".
//
//     QString why;
//     if (!Toolkit::writeWholeFile(path, bytes, &why))
//         XInfoDlg::information(tr("无法写入 %1: %2").arg(path, why), this);
//
// The folder must exist.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

}
