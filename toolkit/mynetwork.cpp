/*
 * Keeps the endpoint objects and turns a stored service URL plus a path into GET and POST
 * requests. Named endpoints live in a shared hash, the single one in g_single. The request methods
 * first resolve their endpoint through registered(), then join the URL, log a masked copy and
 * send. setUrl() has to run before requests that build on the stored URL. Asynchronous calls hand
 * the reply to the caller, while getSync() waits for it and disposes of it itself.
 */
#include "mynetwork.h"

#include "toolkitflavour.h"

#include <QDebug>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QLoggingCategory>

namespace {
// The threshold is warning, so the debug lines below stay silent until a logging rule enables this
// category.
Q_LOGGING_CATEGORY(lcNetwork, "talvern.network", QtWarningMsg)
}

namespace {

QHash<QString, MyNetwork *> &registry()
{
    static QHash<QString, MyNetwork *> endpoints;
    return endpoints;
}

MyNetwork *g_single = nullptr;

QUrl requestUrl(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode);
}

} // namespace

MyNetwork::MyNetwork(const QString &name)
    : QNetworkAccessManager(nullptr)
    , m_name(name)
{
}

MyNetwork *MyNetwork::instance(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    // A reference into the hash: a new name inserts a null slot, which the assignment below fills,
    // so later calls with that name get the same object.
    MyNetwork *&endpoint = registry()[name];
    if (!endpoint)
        endpoint = new MyNetwork(name);
    return endpoint;
}

MyNetwork *MyNetwork::instance()
{
    if (!g_single)
        g_single = new MyNetwork(QString());
    return g_single;
}

MyNetwork *MyNetwork::registered()
{
    // The single endpoint has an empty name and is never put in the hash, so a lookup by name
    // would not find it.
    if (this == g_single)
        return this;
    return registry().value(m_name, nullptr);
}

QString MyNetwork::name() const
{
    return m_name;
}

void MyNetwork::setUrl(const QString &url)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (Toolkit::isTivolen() || scheme.match(url).hasMatch())
        m_url = url;
    else
        m_url = QStringLiteral("http://") + url;

    const QUrlQuery query(QUrl(m_url, QUrl::TolerantMode));
    const QString uid = query.queryItemValue(QStringLiteral("uid"), QUrl::FullyDecoded);
    m_uid = uid.isEmpty() ? QStringLiteral("-1") : uid;
    m_uname = query.queryItemValue(QStringLiteral("uname"), QUrl::FullyDecoded);
}

QString MyNetwork::url() const
{
    return m_url;
}

QString MyNetwork::rootUrl() const
{
    QString root = m_url;
    const int question = root.indexOf(QLatin1Char('?'));
    if (question >= 0)
        root.truncate(question);

    const int schemeEnd = root.indexOf(QLatin1String("://"));
    const int pathStart = schemeEnd < 0 ? 0 : root.indexOf(QLatin1Char('/'), schemeEnd + 3);
    const int lastSlash = root.lastIndexOf(QLatin1Char('/'));
    if (lastSlash >= 0 && pathStart >= 0 && lastSlash >= pathStart)
        root.truncate(lastSlash);
    return root;
}

QString MyNetwork::uid() const
{
    return m_uid;
}

QString MyNetwork::uname() const
{
    return m_uname;
}

QNetworkReply *MyNetwork::send(const QString &url)
{
    QNetworkReply *reply = get(QNetworkRequest(requestUrl(url)));
    // The slot only logs; callers still have to check reply->error() themselves.
    connect(reply, &QNetworkReply::errorOccurred, this, &MyNetwork::error);
    return reply;
}

QNetworkReply *MyNetwork::getData(const QString &path, bool absolute)
{
    MyNetwork *endpoint = registered();
    if (!endpoint)
        return nullptr;
    const QString url = absolute ? path : endpoint->m_url + path;
    if (Toolkit::isTivolen())
        qCDebug(lcNetwork).noquote() << loggable(url);
    else
        qCDebug(lcNetwork).noquote() << "getData:" << loggable(url);
    return endpoint->send(url);
}

QNetworkReply *MyNetwork::getFromRoot(const QString &path)
{
    MyNetwork *endpoint = registered();
    if (!endpoint)
        return nullptr;
    // The query is cut off here, so parameters added with appendParam() do not reach these
    // requests.
    QString url = endpoint->rootUrl();
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    url += path;
    qCDebug(lcNetwork).noquote() << "getFromRoot:" << loggable(url);
    return endpoint->send(url);
}

QNetworkReply *MyNetwork::post(const QString &path, const QByteArray &body)
{
    MyNetwork *endpoint = registered();
    if (!endpoint)
        return nullptr;
    const QString url = endpoint->m_url + path;
    qCDebug(lcNetwork).noquote() << "post:" << loggable(url);
    QNetworkRequest request(requestUrl(url));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    QNetworkReply *reply = endpoint->QNetworkAccessManager::post(request, body);
    connect(reply, &QNetworkReply::errorOccurred, endpoint, &MyNetwork::error);
    return reply;
}

QString MyNetwork::getSync(const QString &path)
{
    MyNetwork *endpoint = registered();
    if (!endpoint)
        return QString();
    const QString url = endpoint->m_url + path;
    qCDebug(lcNetwork).noquote() << loggable(url);

    // An override cursor needs a GUI application, so a console program skips it. The flag is kept
    // so that the restore below matches the set.
    const bool waitCursor = Toolkit::isTivolen() && qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (waitCursor)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));

    QNetworkReply *reply = endpoint->get(QNetworkRequest(requestUrl(url)));
    // A reply that has already finished will not emit finished() again, and the loop would then
    // never quit. The nested loop keeps processing events, so other slots can run before this
    // method returns.
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }

    if (waitCursor)
        QGuiApplication::restoreOverrideCursor();

    // A network or HTTP error gives no body: callers take the empty text as failure.
    QString body;
    if (reply->error() == QNetworkReply::NoError)
        body = QString::fromUtf8(reply->readAll());
    else
        body = QStringLiteral("");
    // The reply is released here because the caller only receives text; deletion waits for the
    // event loop.
    reply->deleteLater();
    return body;
}

void MyNetwork::appendParam(const QString &key, const QString &value)
{
    // Only the URL text grows: m_uid and m_uname keep the values read by setUrl(). Calling
    // setUrl() again discards appended parameters.
    m_url += param(key, value);
}

QString MyNetwork::encodeValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString MyNetwork::param(const QString &key, const QString &value)
{
    // The key is inserted unencoded, so it must already be fit for a URL. param("n", "a b&c")
    // gives "&n=a%20b%26c".
    return QLatin1Char('&') + key + QLatin1Char('=') + encodeValue(value);
}

QByteArray MyNetwork::formBody(const QList<QPair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &field : fields) {
        // The separator depends on the body built so far, so the first pair gets no leading "&".
        if (!body.isEmpty())
            body += '&';
        body += field.first.toUtf8() + '=' + QUrl::toPercentEncoding(field.second);
    }
    return body;
}

QString MyNetwork::loggable(const QString &url)
{
    static const QRegularExpression secret(QStringLiteral("([?&][^=&#]*(?:pass|pwd)[^=&#]*=)[^&#]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = url;
    // The first group keeps the separator, name and "=", and only the value up to the next "&" or
    // "#" is replaced: "?id=4&PWD=x1#f" becomes "?id=4&PWD=***#f".
    text.replace(secret, QStringLiteral("\\1***"));
    return text;
}

void MyNetwork::error(QNetworkReply::NetworkError code)
{
    if (!Toolkit::isTivolen())
        return;
    qCDebug(lcNetwork) << "mynetwork error: " << int(code);
    if (code == QNetworkReply::RemoteHostClosedError)
        qCDebug(lcNetwork) << "can't connect......................";
}
