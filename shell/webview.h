#pragma once

#include <QUrl>
#include <QWebEngineView>

class QAction;
class QContextMenuEvent;
class TipLabel;
class WebPage;

// The browser view of every tab and pop-up window: a page with its own
// bridge, a loading overlay, the web channel client script run after each
// successful load, and a small context menu.
class WebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    WebPage *webPage() const;
    // Loads an address; "javascript" URLs are refused, and a second request
    // for the address being loaded is dropped.
    void loadUrl(const QUrl &url, const QString &title = QString());
    // Shows `html` (the welcome page of a new tab) until the address that a
    // following loadUrl() asks for has loaded: that load starts only once
    // this page is on screen, and it replaces the page only when it commits.
    void showWelcome(const QString &html);

    bool isLoading() const { return m_loading; }
    QUrl lastUrl() const { return m_lastUrl; }
    TipLabel *overlay() const { return m_overlay; }

public slots:
    void loadStartedCustom();
    void loadFinishedCustom(bool ok);
    void contextMenuEvent(QContextMenuEvent *event) override;
    void reloadData();
    void forwardPage();
    void backPage();

private:
    void showOverlay();
    void syncToolBarButton(int action);

    WebPage *m_page = nullptr;
    bool m_loading = false;
    QUrl m_lastUrl;
    bool m_welcomeLoading = false;
    QUrl m_afterWelcome;
    QAction *m_reloadAction = nullptr;
    QAction *m_forwardAction = nullptr;
    QAction *m_backAction = nullptr;
    TipLabel *m_overlay = nullptr;
};
