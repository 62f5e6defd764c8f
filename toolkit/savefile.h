#pragma once

#include <QByteArray>
#include <QString>

namespace Toolkit {

// Replaces the file at `path` with `bytes`, whole or not at all: they go into
// a temporary file beside it, every write is checked for all its bytes, the
// file is flushed, and only then is it renamed over `path` (a new file takes
// the place of a missing one; an existing one keeps its access rights). On
// failure `path` is as it was, no temporary file is left, and `error` (when
// given) holds the system's reason, e.g. "No space left on device".
//
//     QString why;
//     if (!Toolkit::writeWholeFile(path, bytes, &why))
//         XInfoDlg::information(tr("无法写入 %1: %2").arg(path, why), this);
//
// The folder must exist.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

}
