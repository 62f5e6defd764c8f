#pragma once

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QProgressDialog;

// Carries out one file transfer between the web application's server and the
// local machine for the page bridge: downloads a URL into a named file, or
// uploads a named file of the local web application's source folder
// (program folder + "/server/www/src/") as the system's multipart form. Each
// shows a progress dialog with the speed that can cancel, and returns only
// when the transfer is over (a nested event loop waits). One object serves
// one transfer.
class SynServDb : public QObject
{
    Q_OBJECT
public:
    // fileName: the local file's name (downloads) or the name of the file to
    // upload. It must be a plain name: no folder part, not "." or "..".
    explicit SynServDb(const QString &fileName);
    ~SynServDb() override;

    // Downloads url into folder (or the source folder when empty) under the
    // file name, then requests followUp when it is not empty. Returns the
    // written file's path, or a null text when the user cancelled, the
    // transfer failed or the file could not be written (an earlier file of
    // that name is then kept).
    QString download(const QString &url, const QString &folder, const QString &followUp);
    // Uploads the named file of the source folder to url, then requests
    // followUp when it is not empty. False when the name is not plain, the
    // file cannot be opened, the user cancelled, or the request failed at the
    // network or HTTP level.
    bool upload(const QString &url, const QString &followUp);
    // GET of url; the whole body as UTF-8 text, "" when there is no reply.
    QString getString(const QString &url);

    // Program folder + "/server/www/src/".
    static QString sourceFolder();
    // True for a name without folder part that is not empty, "." or "..".
    static bool isPlainFileName(const QString &name);

signals:
    void uploadFinish();
    void downloadFinish(QString fullName);

private slots:
    void netError(QNetworkReply::NetworkError err);
    void cancelTransfer();
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);

private:
    void showProgress(const QString &title);
    void closeProgress();
    bool replySucceeded() const;
    QString downloadDone(const QString &folder, const QString &followUp);
    bool uploadDone(const QString &followUp);

    QNetworkAccessManager *m_manager;
    QString m_fileName;
    QPointer<QNetworkReply> m_reply;
    QProgressDialog *m_progress = nullptr;
    bool m_cancelled = false;
    QElapsedTimer m_timer;
    bool m_failed = false;
};
