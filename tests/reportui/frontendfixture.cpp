#include "frontendfixture.h"

#include "appconfig.h"
#include "frontendhost.h"
#include "mynetwork.h"
#include "xsetting.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>

FrontEndFixture::FrontEndFixture(bool customerSite, const QString &appKey)
    : m_appKey(appKey)
{
    MyNetwork::instance(QStringLiteral("report_base_url"))->setUrl(backend.url(QStringLiteral("/?r=appPrint")));
    MyNetwork::instance(QStringLiteral("print_text"))->setUrl(backend.url(QStringLiteral("/?r=AppPrintText")));
    MyNetwork::instance(QStringLiteral("app_index"))->setUrl(backend.url(QStringLiteral("/appindex/index.php")));
    XSetting().setValue(QStringLiteral("maker/printTextRepository"), backend.url(QStringLiteral("/vesk2015/")));
    XSetting().setValue(QStringLiteral("last_location"), QString());
    setCustomerSite(customerSite);

    FrontEndHost host;
    host.isCustomerSite = [] {
        AppConfig site;
        site.read();
        return site.isCustomerSite();
    };
    host.appKey = [this] { return m_appKey; };
    host.printUserId = [this] { return m_printUserId; };
    host.printAppKey = [this] { return m_printAppKey; };
    FrontEnd::setHost(host);
}

FrontEndFixture::~FrontEndFixture()
{
    FrontEnd::setHost(FrontEndHost());
}

void FrontEndFixture::setCustomerSite(bool customerSite)
{
    const QByteArray server = customerSite ? QByteArray("http://192.168.1.5") : QByteArray("http://demo.drov.cn");
    prog.writeFile(QStringLiteral("config.dll"),
                   "<!DOCTYPE hall>\n<hallinfo>\n    <server url=\"" + server
                       + "\" hid=\"0\" isoffline=\"0\" path=\"vesk2015\"/>\n</hallinfo>\n");
}

void FrontEndFixture::setPrintIdentity(const QString &userId, const QString &appKey)
{
    m_printUserId = userId;
    m_printAppKey = appKey;
}

void FrontEndFixture::writeTemplate(const QString &name, const QByteArray &content)
{
    prog.writeFile(QStringLiteral("reports/") + name + QStringLiteral(".xml"), content);
}

QByteArray FrontEndFixture::readTemplate(const QString &name) const
{
    return prog.readFile(QStringLiteral("reports/") + name + QStringLiteral(".xml"));
}

bool FrontEndFixture::hasTemplate(const QString &name) const
{
    return prog.exists(QStringLiteral("reports/") + name + QStringLiteral(".xml"));
}

QStringList FrontEndFixture::templateNames() const
{
    QStringList names;
    for (const QString &file : QDir(prog.filePath(QStringLiteral("reports"))).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        names.append(file.chopped(4));
    return names;
}

QList<FakeBackend::Request> FrontEndFixture::requestsWith(const QString &key, const QString &value) const
{
    QList<FakeBackend::Request> found;
    for (const FakeBackend::Request &r : backend.requests()) {
        if (r.queryValue(key) == value)
            found.append(r);
    }
    return found;
}

QList<FakeBackend::Request> FrontEndFixture::routeRequests(const QString &route) const
{
    return requestsWith(QStringLiteral("r"), route);
}

QList<FakeBackend::Request> FrontEndFixture::commandRequests(const QString &command) const
{
    return requestsWith(QStringLiteral("cmd"), command);
}

QString FrontEndFixture::outsideFile(const QString &fileName, const QByteArray &content)
{
    const QString path = QDir(m_outside.path()).filePath(fileName);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

namespace {

QMutex g_logMutex;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_messages.append(QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message);
    }
    if (type != QtDebugMsg && g_previous)
        g_previous(type, context, message);
}

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_logMutex);
    g_messages.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    g_previous = qInstallMessageHandler(keepMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
    QLoggingCategory::setFilterRules(QString());
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&g_logMutex);
    return g_messages;
}

bool LogCapture::contains(const QString &text) const
{
    for (const QString &m : messages()) {
        if (m.contains(text))
            return true;
    }
    return false;
}

void useTemporarySettings()
{
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
}

QByteArray reportDefinitionOfSize(int bytes)
{
    const QByteArray head = "<XReport name=\"large\"><!--";
    const QByteArray tail = "--></XReport>";
    return head + QByteArray(qMax(0, bytes - head.size() - tail.size()), 'x') + tail;
}
