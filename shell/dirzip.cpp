#include "dirzip.h"

#include <JlCompress.h>

#include <QFile>

Zip::Zip(const QString &zipFile, const QString &dirPath, QObject *parent)
    : QObject(parent), zipFile(zipFile), dirPath(dirPath)
{
}

bool Zip::doCompress()
{
    if (JlCompress::compressDir(zipFile, dirPath, true))
        return true;
    // A half-written archive must not be taken for a complete one.
    QFile::remove(zipFile);
    return false;
}

void Zip::doExtract()
{
    JlCompress::extractDir(zipFile, dirPath);
}
