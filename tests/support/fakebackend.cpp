/*
 * Accepts HTTP connections on the loopback address, gathers the bytes of each socket until a whole
 * request is there, records it and writes back a scripted reply. Control runs from
 * onNewConnection() through onReadyRead() and handle() to send(), all driven by the event loop of
 * the object's thread. An entry in m_buffers means the connection is still live, so replies sent
 * later check it before they touch the socket. The waiting calls spin nested event loops that
 * requestReceived wakes, and the Request methods decode the recorded query, form and multipart
 * data on demand.
 */
#include "fakebackend.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // A code not listed still gets a complete status line, for example "HTTP/1.1 418 Status".
    default: return "Status";
    }
}

// Decodes a chunked body; false while it is incomplete.
bool dechunk(const QByteArray &data, QByteArray *body)
{
    body->clear();
    int pos = 0;
    for (;;) {
        const int lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return false;
        bool ok = false;
        // A chunk extension after ";" is cut off before the hexadecimal size is parsed.
        const QByteArray sizeText = data.mid(pos, lineEnd - pos).split(';').first().trimmed();
        const int size = sizeText.toInt(&ok, 16);
        if (!ok)
            return false;
        pos = lineEnd + 2;
        if (size == 0)
            return data.indexOf("\r\n", pos) >= 0;
        // The two extra bytes are the line break that closes the chunk; it must have arrived too,
        // because pos skips it below.
        if (data.size() < pos + size + 2)
            return false;
        body->append(data.mid(pos, size));
        pos += size + 2;
    }
}

} // namespace

QString FakeBackend::Request::queryValue(const QString &key) const
{
    for (const auto &item : query) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

// Tells an item with an empty value ("?r=") from a missing one, which queryValue() alone cannot do
// when compared with an empty string.
bool FakeBackend::Request::hasQueryItem(const QString &key) const
{
    for (const auto &item : query) {
        if (item.first == key)
            return true;
    }
    return false;
}

QByteArray FakeBackend::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

QList<QPair<QString, QString>> FakeBackend::Request::formFields() const
{
    QList<QPair<QString, QString>> fields;
    if (body.isEmpty())
        return fields;
    for (QByteArray pair : body.split('&')) {
        // Must come before percent-decoding: "1%2B2+3" becomes "1+2 3", while the other order
        // would turn the encoded plus into a blank as well.
        pair.replace('+', ' ');
        const int eq = pair.indexOf('=');
        // A field without "=" is kept as a key with an empty value.
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        fields.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
    }
    return fields;
}

QString FakeBackend::Request::formValue(const QString &key) const
{
    for (const auto &item : formFields()) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

// Walks the body from delimiter to delimiter. A part counts only when its header block is complete
// and another delimiter follows its data; otherwise the walk stops and returns the parts found so
// far.
QList<FakeBackend::Request::Part> FakeBackend::Request::multipartParts() const
{
    QList<Part> parts;
    const QByteArray type = header("Content-Type");
    const int at = type.indexOf("boundary=");
    if (!type.trimmed().toLower().startsWith("multipart/") || at < 0)
        return parts;
    // The 9 is the length of "boundary=". Parameters after it are cut off, then surrounding
    // quotes, which are not part of the delimiter in the body.
    QByteArray boundary = type.mid(at + 9).split(';').first().trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // A delimiter followed by "--" closes the whole body, so no part begins here.
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const int headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            break;
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's data.
        const int next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            break;
        Part part;
        // Splitting at "\n" leaves a "\r" on each line, which trimmed() removes. Lines without a
        // name before the colon are skipped.
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const int colon = trimmed.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = trimmed.left(colon).trimmed();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            part.headers.append({name, value});
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                part.contentType = value;
            if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
                for (const QByteArray &param : value.split(';')) {
                    const QByteArray p = param.trimmed();
                    const int eq = p.indexOf('=');
                    if (eq < 0)
                        continue;
                    QByteArray v = p.mid(eq + 1).trimmed();
                    if (v.startsWith('"') && v.endsWith('"') && v.size() >= 2)
                        v = v.mid(1, v.size() - 2);
                    const QByteArray key = p.left(eq).trimmed().toLower();
                    if (key == "name")
                        part.name = QString::fromUtf8(v);
                    else if (key == "filename")
                        part.fileName = QString::fromUtf8(v);
                }
            }
        }
        part.data = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        // next points at the line break, so two bytes further on is the delimiter that ended this
        // part and may begin another.
        pos = body.indexOf(delimiter, next + 2);
    }
    return parts;
}

QByteArray FakeBackend::Request::multipartValue(const QString &name) const
{
    for (const Part &part : multipartParts()) {
        if (part.name == name)
            return part.data;
    }
    return QByteArray();
}

FakeBackend::FakeBackend(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_default = status(404, "not found");
    connect(m_server, &QTcpServer::newConnection, this, &FakeBackend::onNewConnection);
    // Port 0 lets the system pick a free port, which port() and baseUrl() report afterwards.
    // Whether listening succeeded is shown by isListening().
    m_server->listen(QHostAddress::LocalHost, 0);
}

FakeBackend::~FakeBackend()
{
    // Done while the members still exist, because aborting a socket can run the disconnected
    // handler, which edits m_buffers.
    closeConnections();
}

bool FakeBackend::isListening() const
{
    return m_server->isListening();
}

quint16 FakeBackend::port() const
{
    return m_server->serverPort();
}

QString FakeBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString FakeBackend::url(const QString &pathAndQuery) const
{
    return baseUrl() + pathAndQuery;
}

void FakeBackend::setRoute(const QString &route, const Reply &reply)
{
    m_routes.insert(route, reply);
}

void FakeBackend::setCommand(const QString &command, const Reply &reply)
{
    m_commands.insert(command, reply);
}

void FakeBackend::setPath(const QString &path, const Reply &reply)
{
    m_paths.insert(path, reply);
}

void FakeBackend::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void FakeBackend::setDefaultReply(const Reply &reply)
{
    m_default = reply;
}

// Recorded requests and open connections are left alone. Replies already waiting on a delay keep
// their own copy and are still sent.
void FakeBackend::clearReplies()
{
    m_routes.clear();
    m_commands.clear();
    m_paths.clear();
    m_handler = Handler();
    m_default = status(404, "not found");
}

FakeBackend::Reply FakeBackend::text(const QByteArray &body, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    return r;
}

FakeBackend::Reply FakeBackend::json(const QByteArray &body, int status)
{
    Reply r = text(body, status);
    r.contentType = "application/json; charset=utf-8";
    return r;
}

FakeBackend::Reply FakeBackend::status(int status, const QByteArray &body)
{
    return text(body, status);
}

// Reads the file now, so later changes to it do not show in the reply.
FakeBackend::Reply FakeBackend::file(const QString &localPath)
{
    QFile f(localPath);
    if (!f.open(QIODevice::ReadOnly))
        return status(404, "not found");
    Reply r = text(f.readAll());
    r.contentType = "application/octet-stream";
    return r;
}

FakeBackend::Reply FakeBackend::chunked(Reply reply, int chunks, int delayMs)
{
    reply.chunks = chunks;
    reply.chunkDelayMs = delayMs;
    return reply;
}

QList<FakeBackend::Request> FakeBackend::requests() const
{
    return m_requests;
}

QList<FakeBackend::Request> FakeBackend::requestsWith(const QString &key, const QString &value) const
{
    QList<Request> found;
    for (const Request &r : m_requests) {
        // The presence check matters for an empty `value`: without it, requests lacking the key
        // would match too.
        if (r.hasQueryItem(key) && r.queryValue(key) == value)
            found.append(r);
    }
    return found;
}

QList<FakeBackend::Request> FakeBackend::requestsOnPath(const QString &path) const
{
    QList<Request> found;
    for (const Request &r : m_requests) {
        if (r.path == path)
            found.append(r);
    }
    return found;
}

FakeBackend::Request FakeBackend::lastRequest() const
{
    return m_requests.isEmpty() ? Request() : m_requests.last();
}

int FakeBackend::requestCount() const
{
    return m_requests.size();
}

void FakeBackend::clearRequests()
{
    m_requests.clear();
}

// Counts what is recorded since the last clearRequests(), not since this call. Each round lasts at
// most about 20 ms unless a handler runs longer, so the timeout is checked again even when nothing
// arrives.
bool FakeBackend::waitForRequests(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_requests.size() < count && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        connect(this, &FakeBackend::requestReceived, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return m_requests.size() >= count;
}

bool FakeBackend::waitForRequest(const Match &match, int timeoutMs)
{
    const auto arrived = [this, &match] { return std::any_of(m_requests.cbegin(), m_requests.cend(), match); };
    // The signal announces new requests only, so earlier ones must be looked up before the loop
    // starts.
    if (arrived())
        return true;
    QEventLoop loop;
    QTimer cap;
    cap.setSingleShot(true);
    connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &FakeBackend::requestReceived, &loop, [this, &match, &loop](int index) {
        // Another slot may have cleared the records before this one runs, hence the range check.
        // quit() only marks the loop to end, so handle() still finishes with the socket before
        // exec() returns.
        if (index < m_requests.size() && match(m_requests.at(index)))
            loop.quit();
    });
    cap.start(timeoutMs);
    loop.exec();
    return arrived();
}

bool FakeBackend::waitForRequestWith(const QString &key, const QString &value, int timeoutMs)
{
    return waitForRequest([&key, &value](const Request &r) { return r.hasQueryItem(key) && r.queryValue(key) == value; },
                          timeoutMs);
}

bool FakeBackend::waitForRequestOnPath(const QString &path, int timeoutMs)
{
    return waitForRequest([&path](const Request &r) { return r.path == path; }, timeoutMs);
}

void FakeBackend::closeConnections()
{
    // abort() can run the disconnected handler, which removes from m_buffers, so the loop walks a
    // copy of the keys and the map is emptied first.
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    m_buffers.clear();
    m_stalled.clear();
    for (QTcpSocket *socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

// Goes straight to send(), so the delay, stall and drop settings of `reply` have no effect here,
// while its chunk settings do. The list is emptied first, so a request is answered once at most.
void FakeBackend::answerStalled(const Reply &reply)
{
    const QList<QPointer<QTcpSocket>> stalled = m_stalled;
    m_stalled.clear();
    for (const QPointer<QTcpSocket> &socket : stalled) {
        // The pointer is null once the socket is deleted; the map check also covers one that has
        // disconnected but still awaits deletion.
        if (socket && m_buffers.contains(socket))
            send(socket, reply);
    }
}

void FakeBackend::onNewConnection()
{
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

// Runs for each arrival of data and parses from the start of the buffer until the request is
// complete. Nothing is taken out of the buffer before that, so returning early simply waits for
// more bytes.
void FakeBackend::onReadyRead(QTcpSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    QByteArray &buffer = it.value();
    buffer += socket->readAll();

    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2) {
        // This can run the disconnected handler, which erases the map entry that `buffer` refers
        // to, so `buffer` must not be used afterwards.
        socket->abort();
        return;
    }

    Request request;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    const QByteArray rest = buffer.mid(headerEnd + 4);
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        if (!dechunk(rest, &request.body))
            return;
    } else {
        // A missing Content-Length reads as 0, so such a request is complete once its headers are,
        // with an empty body.
        const int length = request.header("Content-Length").toInt();
        if (rest.size() < length)
            return;
        request.body = rest.left(length);
    }

    // The target is split before decoding, so an encoded "?" stays in the path. "/a%20b?x=1%262"
    // gives the path "/a b" and x = "1&2". Unlike in formFields(), a "+" in the query stays a
    // plus.
    const int q = request.target.indexOf('?');
    const QByteArray rawPath = q < 0 ? request.target : request.target.left(q);
    request.path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0) {
        const QUrlQuery query(QString::fromLatin1(request.target.mid(q + 1)));
        request.query = query.queryItems(QUrl::FullyDecoded);
    }

    // Cleared before handle(), which may remove the map entry behind this reference. Bytes after
    // the body are discarded with it.
    buffer.clear();
    handle(socket, request);
}

// A "cmd" or "r" value with no table entry does not end the search; it falls through to the next
// step. The presence checks keep an entry stored under an empty key from answering requests that
// lack the item.
FakeBackend::Reply FakeBackend::replyFor(const Request &request) const
{
    const QString command = request.queryValue(QStringLiteral("cmd"));
    if (request.hasQueryItem(QStringLiteral("cmd")) && m_commands.contains(command))
        return m_commands.value(command);
    const QString route = request.queryValue(QStringLiteral("r"));
    if (request.hasQueryItem(QStringLiteral("r")) && m_routes.contains(route))
        return m_routes.value(route);
    if (m_paths.contains(request.path))
        return m_paths.value(request.path);
    if (m_handler)
        return m_handler(request);
    return m_default;
}

void FakeBackend::handle(QTcpSocket *socket, const Request &request)
{
    // Recorded before the signal, so the index it carries is valid for slots. The reply is chosen
    // before the signal as well, so a slot that changes the tables affects later requests only.
    m_requests.append(request);
    const Reply reply = replyFor(request);
    emit requestReceived(m_requests.size() - 1);

    // Stall wins over drop, and drop over delay. A stalled socket keeps its m_buffers entry, which
    // lets answerStalled() and closeConnections() find it.
    if (reply.stall) {
        m_stalled.append(socket);
        return;
    }
    if (reply.drop) {
        m_buffers.remove(socket);
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (reply.delayMs > 0) {
        // The client may hang up during the delay, so the socket is checked again when the timer
        // fires.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guarded, reply] {
            if (guarded && m_buffers.contains(guarded))
                send(guarded, reply);
        });
        return;
    }
    send(socket, reply);
}

void FakeBackend::send(QTcpSocket *socket, const Reply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    // The full body size is announced even when the body goes out in pieces; this is not chunked
    // transfer encoding.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto &h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";

    // Limits the count to one piece per byte at most; an empty body is sent in one go.
    const int chunks = qBound(1, reply.chunks, qMax(1, reply.body.size()));
    if (chunks == 1) {
        out += reply.body;
        socket->write(out);
        // Closes only after the pending bytes are written, unlike abort(), which would discard
        // them.
        socket->disconnectFromHost();
        return;
    }
    // The body in pieces, each flushed on its own, the connection closed after the last.
    const int size = (reply.body.size() + chunks - 1) / chunks;
    socket->write(out + reply.body.left(size));
    socket->flush();
    QPointer<QTcpSocket> guarded(socket);
    for (int i = 1; i < chunks; ++i) {
        const QByteArray piece = reply.body.mid(i * size, size);
        const bool last = i == chunks - 1;
        // All timers start now, so the delay grows with i: at 40 ms the pieces follow at 40, 80
        // and 120 ms. Each lambda owns its piece, since `reply` may be gone by then.
        QTimer::singleShot(i * reply.chunkDelayMs, this, [this, guarded, piece, last] {
            if (!guarded || !m_buffers.contains(guarded))
                return;
            guarded->write(piece);
            guarded->flush();
            if (last)
                guarded->disconnectFromHost();
        });
    }
}
