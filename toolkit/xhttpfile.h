#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;
class QProgressDialog;
class QUrl;

// Synchronous file transfer with a progress dialog that shows the speed and
// can cancel. Create one on the stack per transfer:
//
//     XHttpFile http(true);
//     const QString path = http.download(url, tr("下载"), QString());   // empty on failure
//
//     XHttpFile up(true);
//     if (up.upload(url, localFile, QString())) use(up.content());
//
// Waits run in nested event loops. A transfer counts only when its reply
// finished with a success status; network and HTTP errors, cancelling and a
// wait ended before the reply (the program quits, a window closes) are
// failures: a failed download writes nothing and keeps an earlier file (the
// file is replaced only once the whole body arrived and got onto the disk).
class XHttpFile : public QObject
{
    Q_OBJECT
public:
    explicit XHttpFile(bool showProgress = true);
    ~XHttpFile() override;

    // GET `url` into <program folder>/<subfolder>/<file name of the URL>
    // (subfolder created when missing), or into the path a downloadToFile()
    // set. Then GET `followUrl` when not empty. The local path, or "" on failure.
    QString download(const QString &url, const QString &subfolder, const QString &followUrl);
    // GET `url` into `localPath` (its folder must exist). The path, or "" on failure.
    QString downloadToFile(const QString &url, const QString &localPath, const QString &followUrl);
    // GET, the body as UTF-8 (whatever arrived; "" when unreachable). No progress.
    QString getString(const QString &url);
    // POST the file as a multipart form (action=file_upload, sfile=<file>,
    // password, description, agree=1). True when the server took it; false
    // when the file cannot be read, the transfer failed or was cancelled, or
    // the server answered with an error status.
    bool upload(const QString &url, const QString &filePath, const QString &followUrl);
    // Body of the last upload's reply (UTF-8).
    QString content() const;
    // Why the last download's file could not be written (the system's
    // reason, e.g. a full disk); "" when it was written or the transfer
    // itself failed.
    QString writeError() const;

    // The text after the last "/" of the URL; "tmp.xls" when there is no "/" after its first character.
    static QString fileNameFromUrl(const QString &url);

    // The upload form, for other uploaders that send the same form.
    static QByteArray newBoundary();                     // "--" + decimal digits
    static QByteArray uploadHead(const QByteArray &boundary, const QString &fileName);
    static QByteArray uploadTail(const QByteArray &boundary);
    static void setUploadHeaders(QNetworkRequest &request, const QUrl &url, const QByteArray &boundary);

public slots:
    void cancelTransfer();
    void netError(QNetworkReply::NetworkError code);
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);

signals:
    void downloadFinish(const QString &localPath);
    void uploadFinish();
    void sProgress(const QString &speedText, int percent);

private:
    QProgressDialog *createProgressDialog(const QString &title);
    void closeProgressDialog();
    void waitForReply();
    bool replyFailed() const;

    QNetworkAccessManager *m_manager;
    QString m_localPath;
    QString m_uploadFileName;
    QProgressDialog *m_progress = nullptr;
    bool m_cancelled = false;
    QElapsedTimer m_timer;
    QPointer<QNetworkReply> m_reply;
    bool m_failed = false;
    bool m_showProgress;
    QString m_content;
    QString m_writeError;
};
