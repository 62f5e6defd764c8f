#pragma once

#include <QList>
#include <QUrl>
#include <QWebEnginePage>

class BridgeChannel;
class QNetworkReply;
class VqJavascript;

// The page of every web view. It gives the page its `vq` bridge, sends the
// tabs that a page opens to the main window, and hands scanned barcodes to
// the page's script.
//
// Only documents from the configured site, the local server or the maker's
// portal reach the bridge. What counts is what the page has committed, never
// what it asked for: the bridge is made when the page's top document first
// commits on one of those origins, and each message between a document and
// `vq` passes only while the sending document's own origin and the page's
// committed address are one of them (see BridgeChannel).
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit WebPage(QObject *parent = nullptr);
    ~WebPage() override;

    // The page's bridge object; null until the page first committed a
    // document of an allowed origin.
    VqJavascript *bridge() const { return m_bridge; }
    // True while the page's committed document can reach the bridge as `vq`.
    bool hasBridge() const;

    // True when a page of this origin (scheme, host, port) may use the bridge.
    static bool isBridgeOrigin(const QUrl &url);
    // The origins that get the bridge, read from the configuration.
    static QList<QUrl> bridgeOrigins();
    // The text the "report_base_url" endpoint is set to for a page address.
    static QString reportBaseText(const QUrl &pageUrl, bool localServer);

signals:
    void loadingUrl(QUrl);
    void sNewTab(QUrl);
    void sCloseBlankTab();

public slots:
    void handleUnsupportedContent(QNetworkReply *reply);
    void runScannerCallJavascript(QString code);

protected:
    QWebEnginePage *createWindow(QWebEnginePage::WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, QWebEnginePage::NavigationType type,
                                 bool isMainFrame) override;

private:
    // Whether a document of `origin` may reach the bridge now; makes the
    // bridge at the first yes.
    bool acceptsBridge(const QUrl &origin);
    void attachBridge(const QUrl &committed);

    VqJavascript *m_bridge = nullptr;
    BridgeChannel *m_channel = nullptr;
};
