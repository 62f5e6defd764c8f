#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

class QAuthenticator;
class QNetworkReply;
class QTimer;

// Fetches one URL with an HTTP GET and hands back the bytes. download()
// returns only when the transfer has ended and keeps the event loop
// turning meanwhile. Redirects are followed (http and https only, never
// from https to http, a bounded number of times); a transfer that takes
// longer than the time limit is abandoned. After any failure the data is
// empty.
class XReportHttpClient : public QObject
{
    Q_OBJECT
public:
    enum ErrorCode {
        NoError = 0,
        TransferFailed = -1,
        Cancelled = -2,
        AuthenticationRequired = -3,
        SslErrors = -4
    };

    explicit XReportHttpClient(QObject *parent = nullptr);
    ~XReportHttpClient() override;

    void download(const QString &url);
    void startDownload(const QString &url);
    QByteArray &data() { return m_data; }
    void clearData();
    QString errorText() const { return m_errorText; }
    int errorCode() const { return m_errorCode; }
    QUrl url() const { return m_url; }
    bool isFinished() const { return m_finished; }

    // Redirects followed for one download at most.
    static const int maxRedirects = 10;
    // Longest time one download may take (milliseconds); 30 s by default.
    static void setTimeLimit(int milliseconds);
    static int timeLimit();

signals:
    void readBytes(qlonglong bytesRead, qlonglong totalBytes);
    void finished();

public slots:
    void cancelDownload();
    void httpFinished();
    void httpReadyRead();
    void updateDataReadProgress(qlonglong bytesRead, qlonglong totalBytes);
    void slotAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    void sslErrors(QNetworkReply *reply, QList<QSslError> errors);

private slots:
    void timedOut();

private:
    void sendRequest();
    // Lets go of the running reply; with `abort` its transfer stops too.
    void releaseReply(bool abort = false);
    void fail(const QString &text, int code);

    QUrl m_url;
    QNetworkAccessManager m_manager;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_data;
    bool m_aborted = false;
    bool m_finished = true;
    QString m_errorText;
    int m_errorCode = NoError;
    int m_redirects = 0;
    QTimer *m_timer = nullptr;
};
