#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 (free port) that stands in for the web
// back-end and the maker's portal in tests. It runs in the test's own thread:
// the code under test must spin an event loop (nested loops count) while it
// waits, which every synchronous toolkit call does.
//
//     FakeBackend backend;                       // listens at once
//     backend.setRoute("appQt/getVersion", FakeBackend::json(R"({"version":"2016.12.14"})"));
//     backend.setCommand("load_report_config", FakeBackend::text("..."));
//     backend.setPath("/files/a.xml", FakeBackend::file("/path/to/a.xml"));
//     MyNetwork::instance("x")->setUrl(backend.url("/index.php?r=appPrint"));
//     ...
//     QCOMPARE(backend.lastRequest().queryValue("app_key"), QString("k&1"));
//
// Which reply a request gets: the command table when the query has "cmd",
// else the route table when it has "r", else the path table (path without
// the query), else the handler, else the default reply (404 "not found").
// Every request is recorded, whatever it is answered with.
class FakeBackend : public QObject
{
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
        QList<QPair<QByteArray, QByteArray>> headers; // extra response headers
        int delayMs = 0;       // answer after this delay
        bool stall = false;    // send nothing and keep the connection open
        bool drop = false;     // close the connection without an answer
        int chunks = 1;        // send the body in this many pieces ...
        int chunkDelayMs = 40; // ... this far apart (the headers go with the first)
    };

    struct Request {
        QByteArray method;                         // "GET", "POST", ...
        QByteArray target;                         // raw request target: path and query as sent
        QString path;                              // decoded path, without the query
        QList<QPair<QString, QString>> query;      // decoded query items, in order
        QList<QPair<QByteArray, QByteArray>> headers; // header names as sent, in order
        QByteArray body;                           // raw body (de-chunked)

        QString queryValue(const QString &key) const;   // first value; null when absent
        bool hasQueryItem(const QString &key) const;
        QByteArray header(const QByteArray &name) const; // case-insensitive; null when absent
        // Decoded fields of an application/x-www-form-urlencoded body ("+" is a blank).
        QList<QPair<QString, QString>> formFields() const;
        QString formValue(const QString &key) const;

        // One part of a multipart/form-data body.
        struct Part {
            QString name;                                  // Content-Disposition name
            QString fileName;                              // its filename; null when absent
            QByteArray contentType;                        // the part's Content-Type; empty when absent
            QList<QPair<QByteArray, QByteArray>> headers;  // the part's headers as sent, in order
            QByteArray data;                               // the part's bytes
        };
        // The parts of a multipart body, in order; empty when the body is not multipart.
        QList<Part> multipartParts() const;
        // The data of the first part named `name`; null when absent.
        QByteArray multipartValue(const QString &name) const;
    };

    using Handler = std::function<Reply(const Request &)>;

    explicit FakeBackend(QObject *parent = nullptr);
    ~FakeBackend() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    // baseUrl() followed by `pathAndQuery` (which should begin with "/").
    QString url(const QString &pathAndQuery = QString()) const;

    void setRoute(const QString &route, const Reply &reply);     // query "r", e.g. "appQt/getVersion"
    void setCommand(const QString &command, const Reply &reply); // query "cmd", e.g. "load_report_config"
    void setPath(const QString &path, const Reply &reply);       // decoded path, e.g. "/photo/a.jpg"
    void setHandler(Handler handler);                            // anything the tables do not answer
    void setDefaultReply(const Reply &reply);
    void clearReplies();

    static Reply text(const QByteArray &body, int status = 200);
    static Reply json(const QByteArray &body, int status = 200);
    static Reply status(int status, const QByteArray &body = QByteArray());
    // The file's bytes as application/octet-stream; 404 when it cannot be read.
    static Reply file(const QString &localPath);
    // The reply, its body sent in `chunks` pieces `delayMs` apart.
    static Reply chunked(Reply reply, int chunks, int delayMs = 40);

    QList<Request> requests() const;
    // The requests whose query has `key` = `value` (e.g. "cmd", "save_print_log").
    QList<Request> requestsWith(const QString &key, const QString &value) const;
    // The requests for this decoded path.
    QList<Request> requestsOnPath(const QString &path) const;
    Request lastRequest() const;   // a default Request when none arrived
    int requestCount() const;
    void clearRequests();
    // Spins the event loop until `count` requests in all have arrived. Only
    // for requests the program is certain to send: one it may drop, merge or
    // replace is waited for by its content (waitForRequest).
    bool waitForRequests(int count, int timeoutMs = 5000);
    // Spins the event loop until a request that `match` accepts has arrived;
    // one that arrived before the call counts. `timeoutMs` only ends a hang.
    using Match = std::function<bool(const Request &)>;
    bool waitForRequest(const Match &match, int timeoutMs = 10000);
    // waitForRequest() for a request whose query has `key` = `value`.
    bool waitForRequestWith(const QString &key, const QString &value, int timeoutMs = 10000);
    // waitForRequest() for a request for this decoded path.
    bool waitForRequestOnPath(const QString &path, int timeoutMs = 10000);

    // Closes every connection that is open, the stalled ones included.
    void closeConnections();
    // Answers every request still stalled with `reply` (a reply held back
    // until the test lets it go).
    void answerStalled(const Reply &reply);

signals:
    void requestReceived(int index);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const Request &request);
    Reply replyFor(const Request &request) const;
    void send(QTcpSocket *socket, const Reply &reply);

    QTcpServer *m_server;
    QHash<QString, Reply> m_routes;
    QHash<QString, Reply> m_commands;
    QHash<QString, Reply> m_paths;
    Handler m_handler;
    Reply m_default;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_stalled;
};
