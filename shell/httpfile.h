#pragma once

#include <QObject>
#include <QString>

class OssClient;
class QEventLoop;
class QNetworkAccessManager;
class QProgressBar;

// Uploads a local file to the object-storage bucket as a multipart upload in
// parts of 204800 bytes, optionally with a small progress bar at the top of
// the screen. The bucket's address and keys are settings of the program:
//   ObjectStorage/endpoint         "http://" address of the bucket's own domain
//   ObjectStorage/bucket           bucket name
//   ObjectStorage/accessKeyId      access key id
//   ObjectStorage/accessKeySecret  access key secret
class HttpFile : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 PartSize = 204800;
    static constexpr int MaxObjectNameBytes = 259;

    explicit HttpFile(bool showProgress, QObject *parent = nullptr);
    ~HttpFile() override;

    // Uploads localPath as the object named by dstUrl's path. True only when
    // the upload was started, every part arrived and the upload was completed;
    // on any failure after the start the upload is aborted.
    bool uploadToOss(const QString &localPath, const QString &dstUrl);

    // The object name of a destination URL: the text after the first "/" that
    // follows its first "//" ("http://host/up/a.zip" gives "up/a.zip").
    static QString objectNameFromUrl(const QString &url);

    QProgressBar *progressBar() const { return m_progressBar; }

signals:
    void sUpdateValue(int bytesRead);

public slots:
    // Stops a running upload; it then ends with false.
    void breakDown();
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);

private:
    QNetworkAccessManager *m_manager;
    QProgressBar *m_progressBar = nullptr;
    QEventLoop *m_loop;
    OssClient *m_client = nullptr;
    bool m_showProgress;
    bool m_mayBreak = true;
    bool m_broken = false;
};
