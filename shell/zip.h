#pragma once

#include <QObject>
#include <QString>

// Compresses a folder, with its subfolders, into a zip archive, or extracts
// an archive into a folder.
class Zip : public QObject
{
    Q_OBJECT
public:
    Zip(const QString &zipFile, const QString &dirPath, QObject *parent = nullptr);

public slots:
    // Writes a new archive at zipFile holding dirPath's files and subfolders.
    // False when the archive could not be written (no archive is left then).
    bool doCompress();
    // Extracts zipFile into dirPath.
    void doExtract();

signals:
    void sFinish();

private:
    QString zipFile;
    QString dirPath;
};
