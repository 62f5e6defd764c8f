#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QVariant>

// A named endpoint of the web back-end or the maker's portal: a network
// access manager that holds a service URL to which each request appends a
// route ("?r=controller/action"), a command ("&cmd=name") and parameters
// ("&key=value", every value percent-encoded with param()/encodeValue()).
//
// Casora registers its endpoints by name ("defalut", "print_text", "backup",
// "app_index", "report_base_url", "MarkPhoto", "reports_template",
// "upgrade"); Tivolen uses the single endpoint of instance(). Endpoints live
// until the process ends.
//
//     MyNetwork *net = MyNetwork::instance("report_base_url");
//     QNetworkReply *reply = net->getData("&cmd=load_report_config"
//                                         + MyNetwork::param("app_key", key));
//     connect(reply, &QNetworkReply::finished, this, &X::loadDone);  // the handler deletes it
//
// Asynchronous operations return the reply at once (its error shows in
// reply->error() when finished() arrives). getSync() waits in a nested event
// loop and returns the body, or an empty text on any network or HTTP error.
class MyNetwork : public QNetworkAccessManager
{
    Q_OBJECT
public:
    // The endpoint registered under `name`, created and registered on first
    // use; null for an empty name.
    static MyNetwork *instance(const QString &name);
    // The program's single endpoint (Tivolen), created on first use.
    static MyNetwork *instance();

    QString name() const;

    // Casora: a text without a scheme gets "http://" in front. Tivolen: the
    // text is stored as given. Both read the user's id ("uid", "-1" when
    // missing or empty) and name ("uname") from the query.
    void setUrl(const QString &url);
    QString url() const;
    // The service URL cut before its first "?", then before its last "/"
    // (only a "/" after the host counts).
    QString rootUrl() const;
    QString uid() const;
    QString uname() const;

    // GET of url() + path, or of `path` itself when `absolute` is true.
    QNetworkReply *getData(const QString &path, bool absolute = false);
    // GET of rootUrl() + "/" + path ("/" left out when the root ends with one).
    QNetworkReply *getFromRoot(const QString &path);
    // Form POST of `body` to url() + path.
    using QNetworkAccessManager::post;
    QNetworkReply *post(const QString &path, const QByteArray &body);
    // GET of url() + path, waiting in a nested event loop; the body as UTF-8,
    // empty on failure (null when the endpoint is not registered).
    QString getSync(const QString &path);

    // Appends "&key=<encoded value>" to the service URL for every later request.
    void appendParam(const QString &key, const QString &value);

    // Percent-encoding of a query or form value (UTF-8; everything but the
    // unreserved characters A-Z a-z 0-9 - . _ ~ is encoded).
    static QString encodeValue(const QString &value);
    // "&" + key + "=" + encodeValue(value)
    static QString param(const QString &key, const QString &value);
    // "k1=v1&k2=v2" with every value percent-encoded, for post().
    static QByteArray formBody(const QList<QPair<QString, QString>> &fields);

    // A URL fit for a debug line: values of parameters whose name contains
    // "pass" or "pwd" are replaced by "***".
    static QString loggable(const QString &url);

    // The body of a finished reply as UTF-8 text; "" (never a null text) when
    // the body is empty or the request failed, so that parsing it fails.
    static QString replyText(QNetworkReply *reply);
    // That text read as JSON. `ok` is false for a failed request and for a
    // body that is not JSON, an empty one included.
    static QVariant replyJson(QNetworkReply *reply, bool &ok);

public slots:
    void error(QNetworkReply::NetworkError code);

private:
    explicit MyNetwork(const QString &name);
    MyNetwork *registered();
    QNetworkReply *send(const QString &url);

    QString m_name;
    QString m_url;
    QString m_uid = QStringLiteral("-1");
    QString m_uname;
};
