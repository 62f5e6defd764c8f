#pragma once

#include <QTabWidget>
#include <QUrl>

class TabBar;
class ToolBarWidget;
class WebView;

// The browser's tab widget: every tab holds one web view, which first shows
// the embedded welcome page until its address loads.
class TabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit TabWidget(QWidget *parent = nullptr);

    WebView *currentWebView() const;
    WebView *webView(int index) const;
    WebView *webViewForUrl(const QUrl &url) const;
    ToolBarWidget *toolBar() const { return m_toolBar; }
    TabBar *browserTabBar() const { return m_tabBar; }

    // Enabled state of the toolbar buttons, for the views' context-menu actions.
    void changeGoBackupAction(bool enabled);
    void changeRefreshAction(bool enabled);
    void changeForwardAction(bool enabled);

    // The welcome page text shown in a new tab.
    static QString welcomeHtml();

signals:
    void lastTabClosed();

public slots:
    WebView *newTab();
    void closeTab(int index);
    void closeTab();
    void closeOtherTabs(int index);
    void webViewTitleChanged(const QString &title);
    void currentWebViewChanged();
    void goBack();
    void goForward();
    void refresh();
    void showHomePage();
    void windowCloseRequested();
    void changeGoBackupAction();
    void changeRefreshAction();
    void changeForwardAction();
    void slotNewTab(const QUrl &url);
    void doTabClicked(int index);

private:
    TabBar *m_tabBar = nullptr;
    ToolBarWidget *m_toolBar = nullptr;
    QUrl m_storedUrl;
};
