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
    // Extracts zipFile into dirPath (created when missing). Each file is
    // replaced only once the whole of it is on the disk; an entry that would
    // land outside dirPath, a damaged entry or a file that cannot be written
    // (a full disk) ends the extraction, and the answer is false. The files
    // written before stay.
    bool doExtract();

signals:
    void sFinish();

private:
    QString zipFile;
    QString dirPath;
};
