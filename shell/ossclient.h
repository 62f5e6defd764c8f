#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QVector>

class QEventLoop;
class QNetworkAccessManager;

// A small client of the object-storage service's multipart-upload REST
// protocol: initiate, upload part, list parts, complete and abort. Requests
// go to a custom domain bound to the bucket (the endpoint), carry an RFC 1123
// "Date" and are signed with the access key ("Authorization: OSS id:sig",
// HMAC-SHA1 over verb, Content-MD5, Content-Type, date and the canonical
// resource "/bucket/object?subresources"). Every call waits for its reply in
// the given event loop, so the user interface keeps running.
class OssClient
{
public:
    struct Config {
        QString endpoint;        // "http://" or "https://" address of the bucket's domain
        QString bucket;
        QString accessKeyId;
        QString accessKeySecret;
        int transferTimeoutMs = 60000; // no data for this long ends a request
    };

    struct Part {
        int number = 0;
        QByteArray etag;
    };

    // Outcome of the last request.
    struct Status {
        int httpStatus = 0;
        QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
        QString code;    // service error code, or the network error text
        QString message; // service error message
        bool cancelled = false;
    };

    OssClient(QNetworkAccessManager *manager, QEventLoop *loop, const Config &config);

    // True when the configuration names an http(s) endpoint, a bucket and a key.
    bool isValid() const;

    bool initiate(const QString &object, QString &uploadId);
    bool uploadPart(const QString &object, const QString &uploadId, int partNumber,
                    const QByteArray &data, QByteArray &etag);
    // Lists every part of the upload, following the service's pages.
    bool listParts(const QString &object, const QString &uploadId, QVector<Part> &parts,
                   int maxParts = 1000);
    bool complete(const QString &object, const QString &uploadId, const QVector<Part> &parts);
    bool abort(const QString &object, const QString &uploadId);

    // Ends the running request; it then fails with Status::cancelled set.
    void cancel();

    const Status &status() const { return m_status; }

    // The signature value of the "Authorization" header (without "OSS id:").
    static QByteArray signature(const QByteArray &secret, const QByteArray &stringToSign);
    // Object names travel in the path percent-encoded, "/" kept.
    static QByteArray encodeObjectName(const QString &object);

private:
    struct Reply {
        QByteArray body;
        QByteArray etag;
    };
    bool send(const QByteArray &verb, const QString &object,
              const QList<QPair<QString, QString>> &query, const QByteArray &contentType,
              const QByteArray &body, Reply &reply);
    void readServiceError(const QByteArray &body);

    QNetworkAccessManager *m_manager;
    QEventLoop *m_loop;
    Config m_config;
    Status m_status;
    QNetworkReply *m_reply = nullptr;
};
