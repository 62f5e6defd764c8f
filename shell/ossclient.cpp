/*
 * Signs storage requests and carries them out one at a time. The five protocol calls build a query
 * and body and pass them to send(), which adds the signature, waits in the event loop and fills
 * m_status; status() therefore describes only the latest request and must be read before the next.
 * initiate() yields the upload id that the other calls need, uploadPart() and listParts() yield
 * the etags, and complete() joins the parts by them. cancel() reaches the waiting request through
 * m_reply.
 */
#include "ossclient.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// Query keys that belong to the signed resource; the others (paging) do not.
bool isSubresource(const QString &key)
{
    return key == QLatin1String("uploads") || key == QLatin1String("uploadId")
           || key == QLatin1String("partNumber");
}

QByteArray httpDate()
{
    // The C locale keeps day and month names English whatever the user's locale; the zone is added
    // as text because the time is already UTC.
    return QLocale::c()
               .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
               .toLatin1()
           + " GMT";
}

// Text of the first element called `name` in an XML reply.
QString xmlText(const QByteArray &xml, const QString &name)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == name)
            return reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return QString();
}

} // namespace

OssClient::OssClient(QNetworkAccessManager *manager, QEventLoop *loop, const Config &config)
    : m_manager(manager), m_loop(loop), m_config(config)
{
    while (m_config.endpoint.endsWith(QLatin1Char('/')))
        m_config.endpoint.chop(1);
}

bool OssClient::isValid() const
{
    const QUrl url(m_config.endpoint, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty() && url.path().isEmpty() && !url.hasQuery()
           && !m_config.bucket.isEmpty() && !m_config.accessKeyId.isEmpty()
           && !m_config.accessKeySecret.isEmpty();
}

QByteArray OssClient::signature(const QByteArray &secret, const QByteArray &stringToSign)
{
    // hash() takes the message first and the key second. The 20 bytes of SHA-1 become 28 base64
    // characters.
    return QMessageAuthenticationCode::hash(stringToSign, secret, QCryptographicHash::Sha1).toBase64();
}

QByteArray OssClient::encodeObjectName(const QString &object)
{
    return object.toUtf8().toPercentEncoding("/");
}

void OssClient::cancel()
{
    // m_reply is set only while send() waits, so at other times this does nothing.
    if (m_reply) {
        m_status.cancelled = true;
        m_reply->abort();
    }
}

bool OssClient::send(const QByteArray &verb, const QString &object,
                     const QList<QPair<QString, QString>> &query, const QByteArray &contentType,
                     const QByteArray &body, Reply &reply)
{
    m_status = Status();
    reply = Reply();

    QByteArray target = m_config.endpoint.toUtf8() + '/' + encodeObjectName(object);
    QStringList signedParts;
    // A null value writes the bare key, as in "?uploads"; an empty but non-null one would write
    // "key=". Part 2 of upload X gives "?partNumber=2&uploadId=X".
    for (int i = 0; i < query.size(); ++i) {
        const QString &key = query.at(i).first;
        const QString &value = query.at(i).second;
        target += (i == 0 ? '?' : '&') + QUrl::toPercentEncoding(key);
        if (!value.isNull())
            target += '=' + QUrl::toPercentEncoding(value);
        if (isSubresource(key))
            signedParts << (value.isNull() ? key : key + QLatin1Char('=') + value);
    }
    // Sorting makes the signed text independent of the order in which callers list the query.
    std::sort(signedParts.begin(), signedParts.end());
    // The signature covers the plain UTF-8 object name, while the address above carries it
    // percent-encoded; the two differ for a name with a space, for example.
    QByteArray resource = '/' + m_config.bucket.toUtf8() + '/' + object.toUtf8();
    if (!signedParts.isEmpty())
        resource += '?' + signedParts.join(QLatin1Char('&')).toUtf8();

    const QByteArray date = httpDate();
    // The empty second line stands for Content-MD5, which is not sent. Type and date must match
    // the headers below, so the date is taken once and used for both.
    const QByteArray stringToSign = verb + "\n\n" + contentType + '\n' + date + '\n' + resource;

    QNetworkRequest request(QUrl::fromEncoded(target, QUrl::StrictMode));
    request.setRawHeader("Date", date);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("Authorization", "OSS " + m_config.accessKeyId.toUtf8() + ':'
                                              + signature(m_config.accessKeySecret.toUtf8(), stringToSign));
    // The signature belongs to this resource, so a redirect is not followed; a 302 counts as a
    // failure, since 302 / 100 is 3.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (m_config.transferTimeoutMs > 0)
        request.setTransferTimeout(m_config.transferTimeoutMs);

    QNetworkReply *r = nullptr;
    if (verb == "GET")
        r = m_manager->get(request);
    else if (verb == "DELETE")
        r = m_manager->deleteResource(request);
    else if (verb == "PUT")
        r = m_manager->put(request, body);
    else if (verb == "POST")
        r = m_manager->post(request, body);
    else
        r = m_manager->sendCustomRequest(request, verb, body);
    m_reply = r;
    // Code run by the nested loop may delete the reply; the guard is null then and r must not be
    // touched.
    QPointer<QNetworkReply> guard(r);
    QObject::connect(r, &QNetworkReply::finished, m_loop, &QEventLoop::quit);
    // A reply that is already finished would not emit the signal again, and nothing would end the
    // wait.
    if (!r->isFinished())
        m_loop->exec(QEventLoop::ExcludeUserInputEvents);
    m_reply = nullptr;
    if (!guard)
        return false;
    if (!r->isFinished()) {
        // The wait ended without the reply (the loop was stopped).
        m_status.cancelled = true;
        r->abort();
    }

    m_status.httpStatus = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_status.networkError = r->error();
    reply.body = r->readAll();
    reply.etag = r->rawHeader("ETag");
    // Deletion waits for an event loop, so r->errorString() below is still valid.
    r->deleteLater();

    const bool httpOk = m_status.httpStatus > 0 && m_status.httpStatus / 100 == 2;
    if (m_status.cancelled || m_status.networkError != QNetworkReply::NoError || !httpOk) {
        if (m_status.httpStatus > 0)
            readServiceError(reply.body);
        if (m_status.code.isEmpty())
            m_status.code = m_status.cancelled ? QStringLiteral("Cancelled") : r->errorString();
        return false;
    }
    return true;
}

void OssClient::readServiceError(const QByteArray &body)
{
    m_status.code = xmlText(body, QStringLiteral("Code"));
    m_status.message = xmlText(body, QStringLiteral("Message"));
}

bool OssClient::initiate(const QString &object, QString &uploadId)
{
    Reply reply;
    if (!send("POST", object, {{QStringLiteral("uploads"), QString()}}, "application/octet-stream",
              QByteArray(), reply))
        return false;
    // Without an id no later call could name the upload, so a 2xx reply lacking it is a failure.
    uploadId = xmlText(reply.body, QStringLiteral("UploadId"));
    if (uploadId.isEmpty()) {
        m_status.code = QStringLiteral("NoUploadId");
        return false;
    }
    return true;
}

bool OssClient::uploadPart(const QString &object, const QString &uploadId, int partNumber,
                           const QByteArray &data, QByteArray &etag)
{
    Reply reply;
    if (!send("PUT", object,
              {{QStringLiteral("partNumber"), QString::number(partNumber)},
               {QStringLiteral("uploadId"), uploadId}},
              "application/octet-stream", data, reply))
        return false;
    etag = reply.etag;
    // complete() has to quote this etag for the part, so its absence fails the call even after a
    // 2xx.
    if (etag.isEmpty()) {
        m_status.code = QStringLiteral("NoETag");
        return false;
    }
    return true;
}

bool OssClient::listParts(const QString &object, const QString &uploadId, QVector<Part> &parts,
                          int maxParts)
{
    parts.clear();
    QString marker;
    // One pass per page. With maxParts 1000, an upload of 2500 parts numbered from 1 takes three
    // passes if the service fills its pages: no marker, then 1000, then 2000.
    for (;;) {
        QList<QPair<QString, QString>> query{{QStringLiteral("uploadId"), uploadId},
                                             {QStringLiteral("max-parts"), QString::number(maxParts)}};
        if (!marker.isEmpty())
            query.append({QStringLiteral("part-number-marker"), marker});
        Reply reply;
        if (!send("GET", object, query, QByteArray(), QByteArray(), reply))
            return false;

        QXmlStreamReader xml(reply.body);
        bool truncated = false;
        QString next;
        Part part;
        // Tells fields of a Part from fields of the whole list; the part is appended at its end
        // tag, when its fields have been read.
        bool inPart = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QStringRef name = xml.name();
                if (name == QLatin1String("Part")) {
                    inPart = true;
                    part = Part();
                } else if (inPart && name == QLatin1String("PartNumber")) {
                    part.number = xml.readElementText().toInt();
                } else if (inPart && name == QLatin1String("ETag")) {
                    part.etag = xml.readElementText().toUtf8();
                } else if (!inPart && name == QLatin1String("IsTruncated")) {
                    truncated = xml.readElementText().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                } else if (!inPart && name == QLatin1String("NextPartNumberMarker")) {
                    next = xml.readElementText().trimmed();
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("Part")) {
                inPart = false;
                parts.append(part);
            }
        }
        // A reply cut short also ends the loop above and shows up here. On failure parts may hold
        // the entries read so far.
        if (xml.hasError()) {
            m_status.code = QStringLiteral("BadPartList");
            return false;
        }
        if (!truncated)
            return true;
        // Without a new marker the same page would be requested again for ever.
        if (next.isEmpty() || next == marker) {
            m_status.code = QStringLiteral("BadPartList");
            return false;
        }
        marker = next;
    }
}

bool OssClient::complete(const QString &object, const QString &uploadId, const QVector<Part> &parts)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("CompleteMultipartUpload"));
    // Parts are written in the vector's order, without sorting; the service expects rising part
    // numbers.
    for (const Part &p : parts) {
        xml.writeStartElement(QStringLiteral("Part"));
        xml.writeTextElement(QStringLiteral("PartNumber"), QString::number(p.number));
        xml.writeTextElement(QStringLiteral("ETag"), QString::fromUtf8(p.etag));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();

    Reply reply;
    return send("POST", object, {{QStringLiteral("uploadId"), uploadId}}, "application/xml", body, reply);
}

// Gives up the upload on the server, whereas cancel() only ends the local request that is running.
bool OssClient::abort(const QString &object, const QString &uploadId)
{
    Reply reply;
    return send("DELETE", object, {{QStringLiteral("uploadId"), uploadId}}, QByteArray(), QByteArray(), reply);
}
