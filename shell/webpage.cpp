#include "webpage.h"

#include "appconfig.h"
#include "bridgechannel.h"
#include "mainwindow.h"
#include "makersites.h"
#include "mynetwork.h"
#include "tabwidget.h"
#include "vqjavascript.h"
#include "webview.h"

#include <QWebChannel>
#include <QWebEngineSettings>

namespace {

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

QStringList originTexts(const QList<QUrl> &urls)
{
    QStringList texts;
    for (const QUrl &url : urls) {
        const QString text = BridgeChannel::originText(url);
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    }
    return texts;
}

} // namespace

WebPage::WebPage(QObject *parent)
    : QWebEnginePage(parent)
{
    m_channel = new BridgeChannel(this, [this](const QUrl &origin) { return acceptsBridge(origin); });
    m_channel->setOrigins(originTexts(bridgeOrigins()));
    // The page's address changes when a document commits (or moves within
    // its own origin): a page that arrives on an allowed origin gets its
    // bridge then, before its script asks for it.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (isBridgeOrigin(url))
            attachBridge(url);
        else
            setScriptTabsFor(url);
    });
    m_clock.start();
}

WebPage::~WebPage()
{
    // Nothing reaches the bridge while the page goes.
    setWebChannel(nullptr);
    delete m_channel;
    m_channel = nullptr;
}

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

bool WebPage::acceptsBridge(const QUrl &origin)
{
    const QUrl committed = url();
    if (!sameOrigin(origin, committed) || !isBridgeOrigin(committed))
        return false;
    attachBridge(committed);
    return true;
}

void WebPage::attachBridge(const QUrl &committed)
{
    if (m_bridge)
        return;
    m_bridge = new VqJavascript(this);

    // The report commands go to the site the page came from: the address it
    // asked for, unless a redirect brought it to another origin.
    const QUrl requested = requestedUrl();
    const QUrl site = sameOrigin(requested, committed) ? requested : committed;
    AppConfig config;
    config.read();
    if (MyNetwork *endpoint = MyNetwork::instance(QStringLiteral("report_base_url")))
        endpoint->setUrl(reportBaseText(site, config.isLocalServer()));

    connect(m_bridge, &VqJavascript::sRunScannerBack, this, &WebPage::runScannerCallJavascript);
    m_channel->channel()->registerObject(QStringLiteral("vq"), m_bridge);
}

bool WebPage::hasBridge() const
{
    return m_bridge && isBridgeOrigin(url());
}

bool WebPage::acceptNavigationRequest(const QUrl &url, QWebEnginePage::NavigationType type,
                                      bool isMainFrame)
{
    // The documents that this navigation may create take the origins as
    // they are configured now. Whether a document may use the bridge is
    // decided once it has committed, never here.
    if (isMainFrame) {
        m_channel->setOrigins(originTexts(bridgeOrigins()));
        setScriptTabsFor(url);
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void WebPage::setScriptTabsFor(const QUrl &url)
{
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, isBridgeOrigin(url));
}

bool WebPage::takeScriptTab()
{
    const qint64 now = m_clock.elapsed();
    while (!m_scriptTabTimes.isEmpty() && now - m_scriptTabTimes.first() >= kScriptTabPeriodMs)
        m_scriptTabTimes.removeFirst();
    // Refused requests count too: a page that keeps asking gets nothing
    // until it has been quiet for a while.
    const bool allowed = m_scriptTabTimes.size() < kScriptTabLimit;
    m_scriptTabTimes.append(now);
    return allowed;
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
    // A page that keeps opening tabs gets no more than a few at a time.
    if (!takeScriptTab())
        return nullptr;
    WebView *view = window->tabWidget()->newTab();
    return view ? view->webPage() : nullptr;
}

void WebPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    QString ignored;
    askUser(int(WebView::PageDialog::Alert), securityOrigin, msg, QString(), &ignored);
}

bool WebPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    QString ignored;
    return askUser(int(WebView::PageDialog::Confirm), securityOrigin, msg, QString(), &ignored);
}

bool WebPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                               QString *result)
{
    QString text;
    const bool accepted = askUser(int(WebView::PageDialog::Prompt), securityOrigin, msg, defaultValue, &text);
    if (accepted && result)
        *result = text;
    return accepted;
}

bool WebPage::askUser(int kind, const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                      QString *result)
{
    // The dialog shows over this page's view only, so that the rest of the
    // window, and the tab's close button, keep working while it waits.
    auto *view = qobject_cast<WebView *>(parent());
    QString source = securityOrigin.host();
    if (securityOrigin.port() != -1)
        source += QLatin1Char(':') + QString::number(securityOrigin.port());
    if (source.isEmpty())
        source = securityOrigin.toString();
    const QString key = securityOrigin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!view || m_silencedOrigins.contains(key))
        return false;

    // Dialogs that follow one another closely count as a run.
    const qint64 start = m_clock.elapsed();
    m_dialogRun = m_lastDialogEnd >= 0 && start - m_lastDialogEnd < kDialogRunMs ? m_dialogRun + 1 : 1;
    const WebView::PageDialogAnswer answer =
        view->askInView(WebView::PageDialog(kind), source, msg, defaultValue, m_dialogRun >= kDialogsBeforeOffer);
    m_lastDialogEnd = m_clock.elapsed();
    if (answer.silence)
        m_silencedOrigins.insert(key);
    *result = answer.text;
    return answer.accepted;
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
    // The call goes through the relay of the page's current document, which
    // has the function only when that document may use the bridge.
    if (hasBridge()) {
        m_channel->runInRelay(
            QStringLiteral("if (self.__scannerDataRecieved) __scannerDataRecieved('%1');").arg(literal));
    }
}
