#pragma once

#include <QList>
#include <QUrl>
#include <QWebEnginePage>

class QNetworkReply;
class QWebChannel;
class VqJavascript;

// The page of every web view. It gives the page its `vq` bridge, sends the
// tabs that a page opens to the main window, and hands scanned barcodes to
// the page's script.
//
// Only pages from the configured site, the local server or the maker's
// portal get the bridge: `vq` is registered on the page's channel while the
// page's main frame is on one of those origins and taken off when it
// leaves them.
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit WebPage(QObject *parent = nullptr);
    ~WebPage() override;

    // The page's bridge object; null until the page first reached an allowed origin.
    VqJavascript *bridge() const { return m_bridge; }
    // True while the page's script can reach the bridge as `vq`.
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
    void attachBridge();
    void detachBridge();

    VqJavascript *m_bridge = nullptr;
    QWebChannel *m_channel = nullptr;
};
