#include "zip.h"

#include "savefile.h"

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

Zip::Zip(const QString &archive, const QString &folder, QObject *parent)
    : QObject(parent), zipFile(archive), dirPath(folder)
{
}

bool Zip::doCompress()
{
    // Hidden files are the folder's files too.
    if (JlCompress::compressDir(zipFile, dirPath, true, QDir::Hidden))
        return true;
    // A half-written archive must not be taken for a complete one.
    QFile::remove(zipFile);
    return false;
}

bool Zip::doExtract()
{
    QuaZip zip(zipFile);
    if (!zip.open(QuaZip::mdUnzip) || !QDir().mkpath(dirPath))
        return false;
    const QString root = QDir::cleanPath(QDir(dirPath).absolutePath());
    bool ok = true;
    for (bool more = zip.goToFirstFile(); ok && more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            ok = false;
            break;
        }
        // Every entry lands inside the folder.
        const QString path = QDir::cleanPath(root + QLatin1Char('/') + info.name);
        if (!path.startsWith(root + QLatin1Char('/'))) {
            ok = false;
            break;
        }
        if (info.name.endsWith(QLatin1Char('/'))) {
            ok = QDir().mkpath(path);
            continue;
        }
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly)) {
            ok = false;
            break;
        }
        const QByteArray bytes = entry.readAll();
        entry.close();   // checks the entry's CRC
        // Each file is written whole or not at all: an earlier file of that
        // name stays when the disk is full.
        ok = entry.getZipError() == UNZ_OK && QDir().mkpath(QFileInfo(path).absolutePath())
            && Toolkit::writeWholeFile(path, bytes);
        if (ok && info.getPermissions() != QFile::Permissions())
            QFile::setPermissions(path, info.getPermissions());
    }
    zip.close();
    return ok && zip.getZipError() == UNZ_OK;
}
