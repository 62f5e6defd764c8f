#include "webpage.h"

#include "appconfig.h"
#include "mainwindow.h"
#include "makersites.h"
#include "mynetwork.h"
#include "tabwidget.h"
#include "vqjavascript.h"
#include "webview.h"

#include <QDebug>
#include <QWebChannel>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPage, "talvern.shell.page", QtWarningMsg)
}

namespace {

// Schemes of content the program makes itself (embedded resources, the
// welcome page set as HTML, blank pages). They never carry the bridge and
// never change whether the page has it.
bool isOwnContent(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isEmpty() || scheme == QLatin1String("qrc") || scheme == QLatin1String("data")
        || scheme == QLatin1String("about");
}

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString sa = a.scheme().toLower();
    const QString sb = b.scheme().toLower();
    if (sa.isEmpty() || sa != sb)
        return false;
    if (a.host().isEmpty() || a.host().compare(b.host(), Qt::CaseInsensitive) != 0)
        return false;
    return a.port(defaultPort(sa)) == b.port(defaultPort(sb));
}

} // namespace

WebPage::WebPage(QObject *parent)
    : QWebEnginePage(parent)
{
    // The channel is in place from the start, so that it reaches every
    // document of the page, also after a navigation that changed the
    // renderer; what decides is whether `vq` is registered on it.
    m_channel = new QWebChannel(this);
    setWebChannel(m_channel);
}

WebPage::~WebPage() = default;

QList<QUrl> WebPage::bridgeOrigins()
{
    QList<QUrl> origins;
    AppConfig config;
    config.read();
    origins << QUrl(config.siteUrl());
    if (config.isLocalServer()) {
        for (const char *host : {"localhost", "127.0.0.1"}) {
            QUrl local;
            local.setScheme(QStringLiteral("http"));
            local.setHost(QString::fromLatin1(host));
            local.setPort(config.webPort);
            origins << local;
        }
    }
    origins << QUrl(MakerSites::portalEntry());
    return origins;
}

bool WebPage::isBridgeOrigin(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QList<QUrl> origins = bridgeOrigins();
    for (const QUrl &origin : origins) {
        if (sameOrigin(url, origin))
            return true;
    }
    return false;
}

QString WebPage::reportBaseText(const QUrl &pageUrl, bool localServer)
{
    QString text = pageUrl.host(QUrl::FullyDecoded);
    if (localServer && pageUrl.port() != -1)
        text += QLatin1Char(':') + QString::number(pageUrl.port());
    text += pageUrl.path(QUrl::FullyDecoded);
    text += QLatin1String("?r=appPrint");
    // Keep the page's own scheme: an https site stays https.
    if (pageUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        text.prepend(QLatin1String("https://"));
    return text;
}

void WebPage::attachBridge()
{
    if (!m_bridge) {
        m_bridge = new VqJavascript(this);

        AppConfig config;
        config.read();
        const QString base = reportBaseText(requestedUrl(), config.isLocalServer());
        if (MyNetwork *endpoint = MyNetwork::instance(QStringLiteral("report_base_url")))
            endpoint->setUrl(base);

        connect(m_bridge, &VqJavascript::sRunScannerBack, this,
                &WebPage::runScannerCallJavascript);
    }
    if (!hasBridge())
        m_channel->registerObject(QStringLiteral("vq"), m_bridge);
}

void WebPage::detachBridge()
{
    if (!hasBridge())
        return;
    m_channel->deregisterObject(m_bridge);
}

bool WebPage::hasBridge() const
{
    return m_bridge && m_channel->registeredObjects().contains(QStringLiteral("vq"));
}

bool WebPage::acceptNavigationRequest(const QUrl &url, QWebEnginePage::NavigationType type,
                                      bool isMainFrame)
{
    if (isOwnContent(url))
        return true;
    if (isMainFrame) {
        if (isBridgeOrigin(url)) {
            attachBridge();
        } else if (hasBridge()) {
            qCDebug(lcPage) << "no page bridge for" << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
            detachBridge();
        }
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *WebPage::createWindow(QWebEnginePage::WebWindowType type)
{
    if (type != QWebEnginePage::WebBrowserTab)
        return nullptr;

    MainWindow *window = nullptr;
    for (QObject *p = parent(); p && !window; p = p->parent())
        window = qobject_cast<MainWindow *>(p);
    if (!window)
        window = MainWindow::instance();
    if (!window || !window->tabWidget())
        return nullptr;
    WebView *view = window->tabWidget()->newTab();
    return view ? view->webPage() : nullptr;
}

void WebPage::handleUnsupportedContent(QNetworkReply *)
{
}

void WebPage::runScannerCallJavascript(QString code)
{
    QString literal;
    literal.reserve(code.size() + 2);
    for (const QChar c : qAsConst(code)) {
        switch (c.unicode()) {
        case '\\': literal += QLatin1String("\\\\"); break;
        case '\'': literal += QLatin1String("\\'"); break;
        case '\n': literal += QLatin1String("\\n"); break;
        case '\r': literal += QLatin1String("\\r"); break;
        case 0x2028: literal += QLatin1String("\\u2028"); break;
        case 0x2029: literal += QLatin1String("\\u2029"); break;
        default: literal += c; break;
        }
    }
    runJavaScript(QStringLiteral("__scannerDataRecieved('%1');").arg(literal));
}
