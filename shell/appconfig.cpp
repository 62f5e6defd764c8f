/*
 * Keeps the deployment settings as a record that read() fills from an XML file and write() turns
 * back into one, while attribute() and setAttribute() work on the parsed file without a record.
 * Both writing paths end in replaceFile, which checks the new text, swaps the file and then
 * announces the change through the notifier. The remaining methods derive addresses from the
 * record and decide whether the server is this machine or one of the maker's sites.
 */
#include "appconfig.h"

#include "makersites.h"
#include "programdir.h"
#include "savefile.h"
#include "xsetting.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QTextStream>
#include <QUrl>
#include <QXmlStreamWriter>

namespace {

// The category starts at warning level, so the debug message in restoreReportsDir shows only when
// a logging rule enables it.
Q_LOGGING_CATEGORY(lcConfig, "talvern.shell.config", QtWarningMsg)

const QLatin1String kHttp("http://");

// Length of a leading "http://" or "https://" (any case), else 0.
int schemeLength(const QString &url)
{
    if (url.startsWith(kHttp, Qt::CaseInsensitive))
        return kHttp.size();
    if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return 8;
    return 0;
}

// A server address without a scheme is taken as http; one that names its
// scheme (https included) keeps it.
QString withHttp(const QString &url)
{
    return schemeLength(url) ? url : kHttp + url;
}

// Decimal integer of an attribute; 0 when absent or not a number.
int intAttribute(const QDomElement &e, const QString &name)
{
    bool ok = false;
    const int v = e.attribute(name).toInt(&ok, 10);
    // A partly numeric text counts as no number: "12a" gives 0, not 12.
    return ok ? v : 0;
}

bool loadDocument(QDomDocument &doc)
{
    QFile file(AppConfig::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return doc.setContent(&file);
}

// Writes `bytes` to the file through a temporary file renamed into place.
// A document that would not read back (a name or text that XML cannot hold,
// such as a control character from a page) is not written at all.
bool replaceFile(const QByteArray &bytes)
{
    QDomDocument check;
    // Parsing the bytes before touching the disk keeps the earlier file readable when a value
    // holds something XML forbids.
    if (!check.setContent(bytes)) {
        qWarning("config.dll not written: the new content is not well-formed");
        return false;
    }
    if (!Toolkit::writeWholeFile(AppConfig::filePath(), bytes))
        return false;
    // Emitted only after the write succeeded, so a directly connected listener that calls read()
    // already gets the new values.
    emit AppConfigNotifier::instance()->changed();
    return true;
}

}

// Until read() succeeds or setServerUrl() is called, the record points at the maker's default host
// and the in-class default ports.
AppConfig::AppConfig()
    : m_serverUrl(kHttp + defaultServerHost())
{
}

QString AppConfig::filePath()
{
    return ProgramDir::filePath(QStringLiteral("config.dll"));
}

QString AppConfig::defaultServerHost()
{
    // Any valid stored value wins, even an empty text; the brand site's host is used only when the
    // setting yields an invalid variant.
    const QVariant v = XSetting().value(QStringLiteral("maker/siteHost"));
    return v.isValid() ? v.toString() : QUrl(MakerSites::brandSite()).host();
}

QStringList AppConfig::makerSiteMarkers()
{
    const QVariant v = XSetting().value(QStringLiteral("maker/siteMarkers"));
    // A valid but empty list also replaces the built-in markers, and isCustomerSite() then answers
    // true for every server.
    if (v.isValid())
        return v.toStringList();
    return { QUrl(MakerSites::brandSite()).host(), QUrl(MakerSites::portalSite()).host(),
             QStringLiteral("drov") };
}

bool AppConfig::read()
{
    QDomDocument doc;
    // The whole document is parsed before the first field is assigned, so a failed read cannot
    // leave the record half updated.
    if (!loadDocument(doc))
        return false;

    // Walks the root's direct children in file order without checking the root's own name. An
    // element that is absent leaves its fields alone, and when a tag occurs twice the later one
    // wins.
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("server")) {
            m_serverUrl = withHttp(e.attribute(QStringLiteral("url")));
            hid = intAttribute(e, QStringLiteral("hid"));
            isOffline = intAttribute(e, QStringLiteral("isoffline"));
            m_serverPath = e.attribute(QStringLiteral("path"));
        }
        if (tag == QLatin1String("site"))
            siteAddress = e.attribute(QStringLiteral("url"));
        if (tag == QLatin1String("backup")) {
            backupUrl = e.attribute(QStringLiteral("url"));
            backupPath = e.attribute(QStringLiteral("path"));
            backupCompany = e.attribute(QStringLiteral("company"));
        }
        if (tag == QLatin1String("web")) {
            const int port = intAttribute(e, QStringLiteral("port"));
            // A missing, non-numeric, zero or negative port is ignored, so a fresh record keeps
            // 7877 here and 7878 for the database.
            if (port > 0)
                webPort = port;
        }
        if (tag == QLatin1String("db")) {
            const int port = intAttribute(e, QStringLiteral("port"));
            if (port > 0)
                dbPort = port;
            const QString name = e.attribute(QStringLiteral("name"));
            // An empty database name is ignored in the same way and the default stays.
            if (!name.isEmpty())
                dbName = name;
        }
        if (tag == QLatin1String("app")) {
            appName = e.attribute(QStringLiteral("name"));
            appVersion = e.attribute(QStringLiteral("version"));
            appType = e.attribute(QStringLiteral("type"));
            appMin = intAttribute(e, QStringLiteral("min"));
            // Zero, which also stands for a missing or unreadable value, becomes 3. Without an app
            // element this step is not reached and appMin keeps its earlier value.
            if (appMin == 0)
                appMin = 3;
        }
    }
    return true;
}

AppConfigNotifier *AppConfigNotifier::instance()
{
    // One object for the whole process, created at first use, so that writers and listeners meet
    // at the same signal.
    static AppConfigNotifier notifier;
    return &notifier;
}

bool AppConfig::write() const
{
    // The document is built in memory first, so an error while generating it never reaches the
    // file.
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setCodec("UTF-8");
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeDTD(QStringLiteral("<!DOCTYPE hall>"));
    xml.writeStartElement(QStringLiteral("hallinfo"));

    xml.writeEmptyElement(QStringLiteral("server"));
    xml.writeAttribute(QStringLiteral("url"), m_serverUrl);
    xml.writeAttribute(QStringLiteral("hid"), QString::number(hid));
    xml.writeAttribute(QStringLiteral("isoffline"), QString::number(isOffline));
    xml.writeAttribute(QStringLiteral("path"), m_serverPath);

    xml.writeEmptyElement(QStringLiteral("backup"));
    xml.writeAttribute(QStringLiteral("url"), backupUrl);
    xml.writeAttribute(QStringLiteral("path"), backupPath);
    xml.writeAttribute(QStringLiteral("company"), backupCompany);

    xml.writeEmptyElement(QStringLiteral("db"));
    xml.writeAttribute(QStringLiteral("port"), QString::number(dbPort));
    xml.writeAttribute(QStringLiteral("name"), dbName);

    xml.writeEmptyElement(QStringLiteral("web"));
    xml.writeAttribute(QStringLiteral("port"), QString::number(webPort));

    xml.writeEmptyElement(QStringLiteral("app"));
    xml.writeAttribute(QStringLiteral("name"), appName);
    xml.writeAttribute(QStringLiteral("version"), appVersion);
    xml.writeAttribute(QStringLiteral("type"), appType);

    // One additional element can be appended through the extra fields. Both its tag and its
    // attribute need a name; an empty value is still written.
    if (!extraTag.isEmpty() && !extraAttribute.isEmpty()) {
        xml.writeEmptyElement(extraTag);
        xml.writeAttribute(extraAttribute, extraValue);
    }
    xml.writeEndElement();
    if (xml.hasError())
        return false;
    // The writer starts every item on a new line, the first one too.
    while (bytes.startsWith('\n'))
        bytes.remove(0, 1);
    bytes += '\n';
    return replaceFile(bytes);
}

QString AppConfig::attribute(const QString &tag, const QString &attr)
{
    QDomDocument doc;
    if (!loadDocument(doc))
        return QString();
    // A missing child gives a null element, whose attribute() returns an empty text, so no
    // separate check is needed.
    return doc.documentElement().firstChildElement(tag).attribute(attr);
}

bool AppConfig::setAttribute(const QString &tag, const QString &attr, const QString &value)
{
    QDomDocument doc;
    if (!loadDocument(doc))
        return false;
    // When no child has this tag the loop changes nothing, yet the document is still written back
    // and announced.
    for (QDomElement e = doc.documentElement().firstChildElement(tag); !e.isNull();
         e = e.nextSiblingElement(tag))
        e.setAttribute(attr, value);

    QByteArray bytes;
    {
        // The inner block destroys the stream before replaceFile runs, which flushes all buffered
        // text into the bytes.
        QTextStream out(&bytes);
        out.setCodec("UTF-8");
        doc.save(out, 4);
    }
    return replaceFile(bytes);
}

void AppConfig::setServerUrl(const QString &url)
{
    m_serverUrl = withHttp(url);
}

QString AppConfig::siteUrl() const
{
    QString url = m_serverUrl;
    if (webPort == 80)
        url += QLatin1Char('/');
    else
        url += QLatin1Char(':') + QString::number(webPort) + QLatin1Char('/');
    return url + m_serverPath;
}

QString AppConfig::lanIpFrom(const QStringList &addresses)
{
    QString ip;
    for (const QString &a : addresses) {
        if (a.contains(QLatin1String("192.168")))
            ip = a;
    }
    return ip;
}

QString AppConfig::lanIp()
{
    QStringList texts;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &a : addresses)
        texts << a.toString();
    return lanIpFrom(texts);
}

QString AppConfig::serverHost() const
{
    QString host = m_serverUrl.mid(schemeLength(m_serverUrl));
    const int end = host.indexOf(QRegExp(QStringLiteral("[:/]")));
    return end < 0 ? host : host.left(end);
}

bool AppConfig::isLocalServerFor(const QString &lanIp) const
{
    // Loopback names decide on their own, so a machine without a LAN address still counts as
    // local.
    if (m_serverUrl.contains(QLatin1String("localhost"))
        || m_serverUrl.contains(QLatin1String("127.0.0.")))
        return true;
    return !lanIp.isEmpty() && lanIp == serverHost();
}

bool AppConfig::isLocalServer() const
{
    return isLocalServerFor(lanIp());
}

bool AppConfig::isCustomerSite() const
{
    const QStringList markers = makerSiteMarkers();
    for (const QString &m : markers) {
        // Every text contains the empty text, so an empty marker is skipped; it would turn each
        // server into a maker's site.
        if (!m.isEmpty() && m_serverUrl.contains(m))
            return false;
    }
    return true;
}

void restoreReportsDir()
{
    QDir dir(ProgramDir::path());
    // An existing reports folder is never replaced, and without a reserve copy there is nothing to
    // do.
    if (QDir(dir.filePath(QStringLiteral("reports"))).exists()
        || !QDir(dir.filePath(QStringLiteral("reports_b"))).exists())
        return;
    if (!dir.rename(QStringLiteral("reports_b"), QStringLiteral("reports")))
        qCDebug(lcConfig) << "the reserve copy of the reports folder could not be renamed";
}
