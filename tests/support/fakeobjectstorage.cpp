/*
 * Turns bytes arriving on loopback sockets into requests and answers them from upload state held
 * in memory. onReadyRead buffers per socket and cuts out complete requests; handle classifies each
 * one, checks its signature, applies a configured failure and only then touches m_uploads or
 * m_objects. An initiate creates the upload id that the other steps must name, and completing or
 * aborting removes it. The request is recorded after handling, so tests see its step and signature
 * result, and the response is then written or the connection dropped.
 */
#include "fakeobjectstorage.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Statuses come from failStep as well as from the handlers, so the default keeps the status line
// well formed for others: 502 is sent as "HTTP/1.1 502 Status".
const char *reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The service's list of sub-resources that belong to the signed resource.
bool signedSubresource(const QString &key)
{
    // Matching is case-sensitive. Parameters absent here, such as max-parts and
    // part-number-marker, are still read by the list step but take no part in the signature.
    static const QStringList keys{
        QStringLiteral("acl"), QStringLiteral("uploads"), QStringLiteral("location"),
        QStringLiteral("cors"), QStringLiteral("logging"), QStringLiteral("website"),
        QStringLiteral("referer"), QStringLiteral("lifecycle"), QStringLiteral("delete"),
        QStringLiteral("append"), QStringLiteral("tagging"), QStringLiteral("objectMeta"),
        QStringLiteral("uploadId"), QStringLiteral("partNumber"), QStringLiteral("security-token"),
        QStringLiteral("position"), QStringLiteral("symlink"), QStringLiteral("restore")};
    return keys.contains(key);
}

QString xmlEscape(const QString &text)
{
    // HTML escaping serves for XML here because it yields only &lt;, &gt;, &amp; and &quot;, which
    // XML predefines.
    return text.toHtmlEscaped();
}

} // namespace

QString FakeObjectStorage::Request::queryValue(const QString &key) const
{
    // The first of several equal keys wins. The null result for an absent key turns into 0 under
    // toInt(), which handle relies on for optional numbers.
    for (const auto &p : query)
        if (p.first == key)
            return p.second;
    return QString();
}

bool FakeObjectStorage::Request::hasQuery(const QString &key) const
{
    for (const auto &p : query)
        if (p.first == key)
            return true;
    return false;
}

FakeObjectStorage::FakeObjectStorage(const QString &bucket, const QString &accessKeyId,
                                     const QString &accessKeySecret, QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_bucket(bucket), m_keyId(accessKeyId),
      m_secret(accessKeySecret)
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeObjectStorage::onConnection);
}

FakeObjectStorage::~FakeObjectStorage() = default;

bool FakeObjectStorage::start()
{
    // Port 0 lets the system pick a free port, so several instances can run at once. Call this
    // before port() or endpoint(), since the number is known only once the server listens.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeObjectStorage::port() const
{
    return m_server->serverPort();
}

QString FakeObjectStorage::endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeObjectStorage::failStep(Step step, int httpStatus, int partNumber)
{
    // Entries are never removed: a failure applies to every matching request from now on, and of
    // several that match, the one added first decides.
    m_failures.append({step, httpStatus, partNumber});
}

QList<FakeObjectStorage::Request> FakeObjectStorage::requests(Step step) const
{
    QList<Request> list;
    // An unrecognised request keeps the default step Initiate, so known must be tested too or it
    // would be counted as an initiate.
    for (const Request &r : m_requests)
        if (r.known && r.step == step)
            list.append(r);
    return list;
}

QByteArray FakeObjectStorage::sign(const QByteArray &secret, const QByteArray &stringToSign)
{
    // hash() takes the message first and the key second, the reverse of this function's
    // parameters. The 20-byte digest becomes 28 base64 characters.
    return QMessageAuthenticationCode::hash(stringToSign, secret, QCryptographicHash::Sha1).toBase64();
}

QByteArray FakeObjectStorage::etagOf(const QByteArray &data)
{
    // The double quotes are part of the value, 34 characters in all. The ETag header, the part
    // list and the comparison on completion all use this form, so a client must send the quotes
    // back.
    return '"' + QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper() + '"';
}

void FakeObjectStorage::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied until it
    // returns null.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            // The map is keyed by pointer; a leftover entry could hand old bytes to a later socket
            // allocated at the same address. Deletion is deferred because this runs inside the
            // socket's own signal.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeObjectStorage::onReadyRead(QTcpSocket *socket)
{
    // The reference stays valid only while the socket's entry is in the map. Bytes of an
    // incomplete request wait here for the next readyRead.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may hold several requests on a kept-open connection, so the loop runs until the
    // rest is incomplete, answering in order of arrival.
    for (;;) {
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QByteArray target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                       lines.at(i).mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length", "0").toInt();
        // The 4 is the blank-line separator: with headEnd 100 and a length of 20, 124 bytes are
        // needed. Until then nothing is removed, and the head is parsed again on the next read.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);

        // The target is split at "?", "&" and "=" before percent-decoding, so an encoded "%3F" or
        // "%26" stays inside its name or value.
        const int q = target.indexOf('?');
        const QByteArray path = q < 0 ? target : target.left(q);
        request.object = QUrl::fromPercentEncoding(path.mid(1));
        if (q >= 0) {
            for (const QByteArray &pair : target.mid(q + 1).split('&')) {
                if (pair.isEmpty())
                    continue;
                const int eq = pair.indexOf('=');
                const QString key = QUrl::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
                // A key without "=" gets a null value; checkSignature uses that to sign "uploads"
                // rather than "uploads=".
                const QString value = eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1));
                request.query.append({key, value});
            }
        }

        const Response response = handle(request);
        // Recorded after handle has filled in step, known and signatureOk, and before the drop
        // below, so requests that get no answer are listed too.
        m_requests.append(request);
        if (response.drop) {
            // abort() emits disconnected, whose handler removes this socket's buffer. The loop
            // must end here, as the buffer reference no longer refers to anything.
            socket->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status)
                         + "\r\n";
        QMap<QByteArray, QByteArray> headers = response.headers;
        headers.insert("Content-Length", QByteArray::number(response.body.size()));
        if (!response.body.isEmpty() && !headers.contains("Content-Type"))
            headers.insert("Content-Type", "application/xml");
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            out += it.key() + ": " + it.value() + "\r\n";
        out += "\r\n" + response.body;
        socket->write(out);
    }
}

bool FakeObjectStorage::checkSignature(const Request &request) const
{
    const QByteArray auth = request.headers.value("authorization");
    const QByteArray prefix = "OSS " + m_keyId.toUtf8() + ':';
    if (!auth.startsWith(prefix) || !request.headers.contains("date"))
        return false;
    // The client must send the port in its Host header, exactly as endpoint() gives it.
    if (request.headers.value("host") != QStringLiteral("127.0.0.1:%1").arg(port()).toUtf8())
        return false;

    // QMap iterates in key order and the names are already lower case, so these lines come out
    // sorted, as the canonical form requires.
    QByteArray ossHeaders;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        if (it.key().startsWith("x-oss-"))
            ossHeaders += it.key() + ':' + it.value() + '\n';

    QStringList subresources;
    for (const auto &p : request.query)
        if (signedSubresource(p.first))
            subresources << (p.second.isNull() ? p.first : p.first + QLatin1Char('=') + p.second);
    // The order sent does not matter: uploadId=upload1 and partNumber=2 are signed as
    // "partNumber=2&uploadId=upload1".
    std::sort(subresources.begin(), subresources.end());
    // The bucket is signed although the request path does not carry it. The object name goes in
    // decoded.
    QByteArray resource = '/' + m_bucket.toUtf8() + '/' + request.object.toUtf8();
    if (!subresources.isEmpty())
        resource += '?' + subresources.join(QLatin1Char('&')).toUtf8();

    // Absent Content-MD5 and Content-Type still take up their empty lines. Part 1 of a.txt in
    // bucket b, sent without either, signs
    // "PUT\n\n\n<date>\n/b/a.txt?partNumber=1&uploadId=upload1".
    const QByteArray stringToSign = request.method + '\n' + request.headers.value("content-md5") + '\n'
                                    + request.headers.value("content-type") + '\n'
                                    + request.headers.value("date") + '\n' + ossHeaders + resource;
    return auth.mid(prefix.size()) == sign(m_secret.toUtf8(), stringToSign);
}

FakeObjectStorage::Response FakeObjectStorage::error(int status, const QString &code, const QString &message)
{
    Response r;
    r.status = status;
    // The two-argument arg() replaces both places in one pass, so a "%2" inside the code text is
    // not filled in.
    r.body = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>%1</Code>"
                            "<Message>%2</Message><RequestId>fake</RequestId></Error>")
                 .arg(xmlEscape(code), xmlEscape(message))
                 .toUtf8();
    return r;
}

FakeObjectStorage::Response FakeObjectStorage::handle(Request &request)
{
    // Which step is it?
    if (request.method == "POST" && request.hasQuery(QStringLiteral("uploads")))
        request.step = Initiate, request.known = true;
    else if (request.method == "PUT" && request.hasQuery(QStringLiteral("uploadId"))
             && request.hasQuery(QStringLiteral("partNumber")))
        request.step = UploadPart, request.known = true;
    else if (request.method == "GET" && request.hasQuery(QStringLiteral("uploadId")))
        request.step = ListParts, request.known = true;
    else if (request.method == "POST" && request.hasQuery(QStringLiteral("uploadId")))
        request.step = Complete, request.known = true;
    else if (request.method == "DELETE" && request.hasQuery(QStringLiteral("uploadId")))
        request.step = Abort, request.known = true;

    // The signature comes first, so a wrongly signed request gets 403 even when its step is
    // unknown or set to fail.
    request.signatureOk = checkSignature(request);
    if (!request.signatureOk)
        return error(403, QStringLiteral("SignatureDoesNotMatch"), QStringLiteral("The request signature we calculated does not match"));
    if (!request.known)
        return error(400, QStringLiteral("InvalidRequest"), QStringLiteral("Unsupported request"));

    // Gives 0 when the parameter is missing.
    const int partNumber = request.queryValue(QStringLiteral("partNumber")).toInt();
    // Failures are applied before any state changes: a part that is told to fail is not stored,
    // and a failed completion leaves its upload open.
    for (const Failure &f : m_failures) {
        if (f.step != request.step || (f.step == UploadPart && f.partNumber != 0 && f.partNumber != partNumber))
            continue;
        if (f.status == 0) {
            Response r;
            r.drop = true;
            return r;
        }
        return error(f.status, QStringLiteral("InjectedFailure"), QStringLiteral("The test asked for a failure"));
    }

    // Handled before the lookup below because no upload id exists yet. Ids count up from "upload1"
    // and are not reused within one instance.
    if (request.step == Initiate) {
        const QString id = QStringLiteral("upload%1").arg(m_nextUpload++);
        m_uploads.insert(id, Upload{request.object, {}});
        Response r;
        r.body = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<InitiateMultipartUploadResult>"
                                "<Bucket>%1</Bucket><Key>%2</Key><UploadId>%3</UploadId>"
                                "</InitiateMultipartUploadResult>")
                     .arg(xmlEscape(m_bucket), xmlEscape(request.object), id)
                     .toUtf8();
        return r;
    }

    const QString id = request.queryValue(QStringLiteral("uploadId"));
    auto upload = m_uploads.find(id);
    // An id belongs to the object it was initiated for; using it with another name is answered
    // like an unknown or finished upload.
    if (upload == m_uploads.end() || upload->object != request.object)
        return error(404, QStringLiteral("NoSuchUpload"), QStringLiteral("The specified upload does not exist"));

    switch (request.step) {
    case UploadPart: {
        if (partNumber < 1 || partNumber > 10000)
            return error(400, QStringLiteral("InvalidArgument"), QStringLiteral("Part number must be 1 to 10000"));
        // Sending a part number again replaces the earlier bytes.
        upload->parts.insert(partNumber, request.body);
        Response r;
        r.headers.insert("ETag", etagOf(request.body));
        return r;
    }
    case ListParts: {
        const int marker = request.queryValue(QStringLiteral("part-number-marker")).toInt();
        // The smaller of the two limits wins: a page limit of 2 against max-parts=1000 gives pages
        // of 2.
        const int max = qMin(m_pageLimit, qMax(1, request.queryValue(QStringLiteral("max-parts")).toInt()));
        QByteArray parts;
        int listed = 0;
        int last = marker;
        bool truncated = false;
        // The map is ordered by part number, which makes the marker work. With parts 1, 2, 3 and a
        // maximum of 2, the first page holds 1 and 2, is truncated and ends at marker 2; asking
        // again with marker 2 gives part 3, not truncated.
        for (auto it = upload->parts.cbegin(); it != upload->parts.cend(); ++it) {
            if (it.key() <= marker)
                continue;
            if (listed == max) {
                truncated = true;
                break;
            }
            QByteArray etag = etagOf(it.value());
            // Only the first part of each page is altered, so the other ETags still match.
            if (m_listWrongETag && listed == 0)
                etag = "\"0000\"";
            parts += "<Part><PartNumber>" + QByteArray::number(it.key()) + "</PartNumber><ETag>"
                     + QString::fromUtf8(etag).toHtmlEscaped().toUtf8() + "</ETag><Size>" + QByteArray::number(it.value().size())
                     + "</Size></Part>";
            last = it.key();
            ++listed;
        }
        Response r;
        r.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListPartsResult><Bucket>" + m_bucket.toUtf8()
                 + "</Bucket><UploadId>" + id.toUtf8() + "</UploadId><PartNumberMarker>"
                 + QByteArray::number(marker) + "</PartNumberMarker><NextPartNumberMarker>"
                 + QByteArray::number(last) + "</NextPartNumberMarker><MaxParts>" + QByteArray::number(max)
                 + "</MaxParts><IsTruncated>" + (truncated ? "true" : "false") + "</IsTruncated>" + parts
                 + "</ListPartsResult>";
        return r;
    }
    case Complete: {
        QXmlStreamReader xml(request.body);
        QByteArray content;
        int previous = 0;
        int number = 0;
        QByteArray etag;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("PartNumber"))
                number = xml.readElementText().toInt();
            else if (xml.isStartElement() && xml.name() == QLatin1String("ETag"))
                etag = xml.readElementText().toUtf8();
            else if (xml.isEndElement() && xml.name() == QLatin1String("Part")) {
                // Numbers must rise strictly, though gaps are allowed: 1, 3 passes, while 2, 1 or
                // 1, 1 is refused, as is a part that was not uploaded.
                if (number <= previous || !upload->parts.contains(number))
                    return error(400, QStringLiteral("InvalidPartOrder"), QStringLiteral("Bad part list"));
                if (etag != etagOf(upload->parts.value(number)))
                    return error(400, QStringLiteral("InvalidPart"), QStringLiteral("ETag does not match"));
                content += upload->parts.value(number);
                previous = number;
            }
        }
        // Checked before anything is stored, since the parts read ahead of a syntax error may have
        // passed. Each error return in this step leaves the upload open for another try.
        if (xml.hasError())
            return error(400, QStringLiteral("MalformedXML"), xml.errorString());
        // An object of the same name is replaced. Uploaded parts that the list leaves out are
        // discarded with the upload.
        m_objects.insert(upload->object, content);
        // The iterator is invalid from here on, so the response takes the name from the request,
        // which was checked to be equal.
        m_uploads.erase(upload);
        Response r;
        r.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CompleteMultipartUploadResult><Key>"
                 + request.object.toHtmlEscaped().toUtf8() + "</Key><ETag>" + etagOf(content)
                 + "</ETag></CompleteMultipartUploadResult>";
        return r;
    }
    case Abort: {
        m_uploads.erase(upload);
        Response r;
        r.status = 204;
        return r;
    }
    case Initiate:
        break;
    }
    return error(400, QStringLiteral("InvalidRequest"), QStringLiteral("Unsupported request"));
}
