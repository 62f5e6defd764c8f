#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class QTcpServer;
class QTcpSocket;

// An object-storage service on 127.0.0.1 that speaks the multipart-upload
// part of the REST protocol (initiate, upload part, list parts, complete,
// abort) for one bucket served on its own domain. It checks each request's
// "Authorization: OSS id:signature" against its keys, records every request
// and can be told to fail a step.
class FakeObjectStorage : public QObject
{
    Q_OBJECT
public:
    enum Step { Initiate, UploadPart, ListParts, Complete, Abort };

    struct Request {
        QByteArray method;
        QString object;                     // decoded path without the leading "/"
        QList<QPair<QString, QString>> query; // decoded, in the order sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        bool signatureOk = false;
        Step step = Initiate;
        bool known = false; // one of the five steps

        QString queryValue(const QString &key) const;
        bool hasQuery(const QString &key) const;
    };

    FakeObjectStorage(const QString &bucket, const QString &accessKeyId, const QString &accessKeySecret,
                      QObject *parent = nullptr);
    ~FakeObjectStorage() override;

    bool start();
    quint16 port() const;
    // "http://127.0.0.1:<port>", the bucket's own domain.
    QString endpoint() const;

    // The step answers with this HTTP status (0: the connection is closed
    // without an answer). For UploadPart, partNumber picks the part (0: all).
    void failStep(Step step, int httpStatus, int partNumber = 0);
    // At most this many parts per list page (default 1000).
    void setListPageLimit(int limit) { m_pageLimit = limit; }
    // Lists the parts with one ETag changed, as a broken service would.
    void setListWrongETag(bool wrong) { m_listWrongETag = wrong; }

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requests(Step step) const;
    void clearRequests() { m_requests.clear(); }

    // Completed objects by name.
    const QMap<QString, QByteArray> &objects() const { return m_objects; }
    // Upload ids neither completed nor aborted.
    QStringList openUploads() const { return m_uploads.keys(); }

    // The signature the service expects for a string to sign.
    static QByteArray sign(const QByteArray &secret, const QByteArray &stringToSign);

private:
    struct Upload {
        QString object;
        QMap<int, QByteArray> parts; // part number -> bytes
    };
    struct Failure {
        Step step;
        int status;
        int partNumber;
    };
    struct Response {
        int status = 200;
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
        bool drop = false;
    };

    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    Response handle(Request &request);
    bool checkSignature(const Request &request) const;
    static Response error(int status, const QString &code, const QString &message);
    static QByteArray etagOf(const QByteArray &data);

    QTcpServer *m_server;
    QString m_bucket;
    QString m_keyId;
    QString m_secret;
    QList<Failure> m_failures;
    QList<Request> m_requests;
    QMap<QString, Upload> m_uploads;
    QMap<QString, QByteArray> m_objects;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_nextUpload = 1;
    int m_pageLimit = 1000;
    bool m_listWrongETag = false;
};
