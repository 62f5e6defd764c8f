#include "savefile.h"

#include <QSaveFile>

namespace Toolkit {

namespace {

bool failed(QSaveFile &file, QString *error)
{
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}

}

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file, error);
    // A write larger than the file's buffer goes straight to the disk, and on
    // a full disk it takes what fits and answers that count without an
    // error; writing the rest then fails with the system's reason. Smaller
    // writes are buffered: only the flush finds out, and commit() does not
    // look at a flush failed while it closes the file, so the flush is
    // checked here. A flush that got part of the buffer in has no reason
    // either: the second one gives it (or gets the rest in).
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            return failed(file, error);
        written += n;
    }
    if (!file.flush() && !file.flush())
        return failed(file, error);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

}
