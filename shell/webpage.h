#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QSet>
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

    // A page opens a tab by script only while it asked for fewer than this
    // many within the last kScriptTabPeriodMs (refused requests count too,
    // so a page that keeps asking gets nothing). Pages outside the bridge
    // origins open tabs by script only from a user's click.
    static const int kScriptTabLimit = 5;
    static const int kScriptTabPeriodMs = 10000;
    // From the third dialog of a page within kDialogRunMs of the one before,
    // the dialog offers to stop further dialogs of that page.
    static const int kDialogsBeforeOffer = 3;
    static const int kDialogRunMs = 10000;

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
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;

private:
    // Whether a document of `origin` may reach the bridge now; makes the
    // bridge at the first yes.
    bool acceptsBridge(const QUrl &origin);
    void attachBridge(const QUrl &committed);
    // Pages of the bridge origins may open tabs by script on their own;
    // others only from a user's gesture (the engine's pop-up rule).
    void setScriptTabsFor(const QUrl &url);
    // Whether a tab opened by script may come now; counts it when it may.
    bool takeScriptTab();
    // Asks the user in the page's view; false (and no text) when the page
    // may show no more dialogs or has no view.
    bool askUser(int kind, const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                 QString *result);

    VqJavascript *m_bridge = nullptr;
    BridgeChannel *m_channel = nullptr;
    QElapsedTimer m_clock;
    QList<qint64> m_scriptTabTimes;
    qint64 m_lastDialogEnd = -1;
    int m_dialogRun = 0;
    QSet<QString> m_silencedOrigins;
};
