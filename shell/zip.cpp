#include "zip.h"

#include <JlCompress.h>

#include <QDir>
#include <QFile>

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

void Zip::doExtract()
{
    JlCompress::extractDir(zipFile, dirPath);
}
