/*
 * Keeps the browser views as tabs and connects them with the tool bar and the tab bar. newTab()
 * creates a view, wires its signals to the slots here and makes it current; tool bar commands go
 * to the current view. Several slots learn from sender() which view, page or action spoke, so they
 * work only when called through a signal. Tabs are removed in closeTab(int), which reports when
 * none is left; a page that closes itself in the last tab closes the window instead.
 */
#include "tabwidget.h"

#include "makersites.h"
#include "tabbar.h"
#include "toolbarwidget.h"
#include "webpage.h"
#include "webview.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStyle>
#include <QTextStream>
#include <QWebEngineHistory>

namespace {
Q_LOGGING_CATEGORY(lcTabs, "talvern.shell.tabs", QtWarningMsg)
}

TabWidget::TabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    m_toolBar = new ToolBarWidget(this);
    setCornerWidget(m_toolBar, Qt::TopLeftCorner);
    connect(m_toolBar, &ToolBarWidget::homepage, this, &TabWidget::showHomePage);
    connect(m_toolBar, &ToolBarWidget::goback, this, &TabWidget::goBack);
    connect(m_toolBar, &ToolBarWidget::goforward, this, &TabWidget::goForward);
    connect(m_toolBar, &ToolBarWidget::refresh, this, &TabWidget::refresh);

    m_tabBar = new TabBar(this);
    m_tabBar->setSelectionBehaviorOnRemove(QTabBar::SelectPreviousTab);
    m_tabBar->setDrawBase(false);
    // The custom bar has to be installed before the first tab is added, as QTabWidget requires.
    setTabBar(m_tabBar);
    connect(m_tabBar, QOverload<>::of(&TabBar::newTab), this, &TabWidget::newTab);
    connect(m_tabBar, QOverload<int>::of(&TabBar::closeTab), this,
            QOverload<int>::of(&TabWidget::closeTab));
    // The close button on a tab arrives through this signal of QTabBar; the middle click and the
    // menu use the bar's own closeTab signal above. Both end in the same slot.
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, QOverload<int>::of(&TabWidget::closeTab));
    connect(m_tabBar, QOverload<int>::of(&TabBar::closeOtherTabs), this, &TabWidget::closeOtherTabs);
    connect(this, &QTabWidget::tabBarClicked, this, &TabWidget::doTabClicked);
    connect(this, &QTabWidget::currentChanged, this, &TabWidget::currentWebViewChanged);
}

QString TabWidget::welcomeHtml()
{
    QString html;
    QFile file(QStringLiteral(":/htmls/Welcome.html"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        in.setCodec("UTF-8");
        html = in.readAll();
    }
    const QPixmap logo = QApplication::style()
                             ->standardIcon(QStyle::SP_MessageBoxInformation)
                             .pixmap(32, 32, QIcon::Normal, QIcon::Off);
    // The icon is put into the page as base64 PNG text in place of the marker, so the HTML needs
    // no image file. If encoding fails, the marker stays in the text; if the resource cannot be
    // opened, the result is empty.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (logo.save(&buffer, "PNG"))
        html.replace(QLatin1String("LOGO_BINARY_DATA_HERE"), QString::fromLatin1(bytes.toBase64()));
    return html;
}

WebView *TabWidget::newTab()
{
    auto *view = new WebView(this);
    const int index = addTab(view, tr("加载中..."));
    view->showWelcome(welcomeHtml());

    connect(view, &QWebEngineView::titleChanged, this, &TabWidget::webViewTitleChanged);
    // QAction::changed does not say what changed, so the slots without arguments read the enabled
    // state from the sending action.
    connect(view->pageAction(QWebEnginePage::Back), &QAction::changed, this,
            QOverload<>::of(&TabWidget::changeGoBackupAction));
    connect(view->pageAction(QWebEnginePage::Reload), &QAction::changed, this,
            QOverload<>::of(&TabWidget::changeRefreshAction));
    connect(view->pageAction(QWebEnginePage::Forward), &QAction::changed, this,
            QOverload<>::of(&TabWidget::changeForwardAction));
    connect(view->page(), &QWebEnginePage::windowCloseRequested, this,
            &TabWidget::windowCloseRequested);
    connect(view->webPage(), &WebPage::sNewTab, this, &TabWidget::slotNewTab);

    setCurrentIndex(index);
    view->setFocus(Qt::OtherFocusReason);
    view->activateWindow();
    // addTab() has already made a first tab current, so setCurrentIndex() sends no signal for it.
    // It is sent by hand now that the view is fully connected.
    if (count() == 1)
        emit currentChanged(currentIndex());
    return view;
}

void TabWidget::slotNewTab(const QUrl &url)
{
    m_storedUrl = url;
    if (WebView *view = newTab())
        view->loadUrl(m_storedUrl, QString());
}

WebView *TabWidget::webView(int index) const
{
    // Null for an index out of range and also for a tab whose widget is not a WebView; callers
    // have to test for it.
    return qobject_cast<WebView *>(widget(index));
}

WebView *TabWidget::currentWebView() const
{
    auto *view = qobject_cast<WebView *>(currentWidget());
    if (!view)
        qCDebug(lcTabs) << "currentWebView error";
    return view;
}

WebView *TabWidget::webViewForUrl(const QUrl &url) const
{
    // Returns the first match in tab order. The addresses must be equal as a whole, so a different
    // fragment already makes another page.
    for (int i = 0; i < count(); ++i) {
        WebView *view = webView(i);
        if (view && view->url() == url)
            return view;
    }
    return nullptr;
}

void TabWidget::closeTab()
{
    closeTab(-1);
}

void TabWidget::closeTab(int index)
{
    // A negative index means the current tab; with no tabs it stays negative and the call ends
    // below.
    if (index < 0)
        index = currentIndex();
    if (index < 0 || index >= count())
        return;

    QWidget *tab = widget(index);
    // Read before removeTab(), because taking the tab out also takes the focus from it.
    const bool hadFocus = tab && tab->hasFocus();
    // removeTab() only detaches the widget and does not delete it, so its end is arranged
    // separately below.
    removeTab(index);
    // A view whose page waits for a dialog answer goes once that call has
    // returned; its dialog closes now.
    if (auto *view = qobject_cast<WebView *>(tab))
        view->closeLater();
    else if (tab)
        tab->deleteLater();

    if (hadFocus && count() > 0) {
        if (WebView *view = currentWebView())
            view->setFocus(Qt::OtherFocusReason);
    }
    if (count() == 0)
        emit lastTabClosed();
}

void TabWidget::closeOtherTabs(int index)
{
    // Without this test, -1 would let the first loop close every tab.
    if (index == -1)
        return;
    // Runs from the right end, as a removal shifts the tabs behind it. With five tabs and index 2
    // it closes 4 and 3, then 1 and 0; the kept tab moves to 1 and then to 0 only after its old
    // index is no longer needed.
    for (int i = count() - 1; i > index; --i)
        closeTab(i);
    for (int i = index - 1; i >= 0; --i)
        closeTab(i);
}

void TabWidget::webViewTitleChanged(const QString &title)
{
    auto *view = qobject_cast<WebView *>(sender());
    const int index = view ? indexOf(view) : -1;
    // A view that has left the tabs may still report a title; there is no tab to label then.
    if (index == -1)
        return;

    QString text = title;
    if (text.isEmpty())
        text = view->url().toString();
    // A single ampersand in a tab text marks a shortcut letter and is not shown, so R&D has to be
    // set as R&&D.
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    if (text == tr("首页"))
        setTabIcon(index, QIcon(QStringLiteral(":/images/home.png")));
    setTabText(index, QLatin1String("  ") + text + QLatin1String("  "));
    setTabToolTip(index, text);
}

void TabWidget::currentWebViewChanged()
{
    WebView *view = currentWebView();
    if (!view)
        return;
    // Each view has its own history, so both buttons are set anew when another tab becomes
    // current.
    m_toolBar->backButton()->setEnabled(view->history()->canGoBack());
    m_toolBar->forwardButton()->setEnabled(view->history()->canGoForward());
}

void TabWidget::goBack()
{
    if (WebView *view = currentWebView())
        view->triggerPageAction(QWebEnginePage::Back);
}

void TabWidget::goForward()
{
    if (WebView *view = currentWebView())
        view->triggerPageAction(QWebEnginePage::Forward);
}

void TabWidget::refresh()
{
    if (WebView *view = currentWebView())
        view->triggerPageAction(QWebEnginePage::Reload);
}

void TabWidget::showHomePage()
{
    if (WebView *view = currentWebView())
        view->loadUrl(QUrl(MakerSites::homePage()), QString());
}

void TabWidget::windowCloseRequested()
{
    // The signal carries no index, so the tab is found by comparing each view's page with the
    // sender.
    auto *page = qobject_cast<QWebEnginePage *>(sender());
    if (!page)
        return;
    for (int i = 0; i < count(); ++i) {
        WebView *view = webView(i);
        if (view && view->page() == page) {
            if (count() == 1) {
                // The tab widget's window is the main window.
                window()->close();
            } else {
                closeTab(i);
            }
            // Leaves at once, because closing has changed the indexes and the count that the loop
            // runs on.
            return;
        }
    }
}

void TabWidget::changeGoBackupAction(bool enabled)
{
    m_toolBar->backButton()->setEnabled(enabled);
}

void TabWidget::changeRefreshAction(bool enabled)
{
    m_toolBar->reloadButton()->setEnabled(enabled);
}

void TabWidget::changeForwardAction(bool enabled)
{
    m_toolBar->forwardButton()->setEnabled(enabled);
}

void TabWidget::changeGoBackupAction()
{
    // The sender is a page action wired in newTab(). On a direct call there is none, and the
    // button keeps its state.
    if (auto *action = qobject_cast<QAction *>(sender()))
        changeGoBackupAction(action->isEnabled());
}

void TabWidget::changeRefreshAction()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        changeRefreshAction(action->isEnabled());
}

void TabWidget::changeForwardAction()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        changeForwardAction(action->isEnabled());
}

void TabWidget::doTabClicked(int index)
{
    // Applies to a single tab that holds no WebView. The new tab is added behind it at index 1, so
    // index 0 is still the old one, and the count goes from 1 over 2 back to 1 without
    // lastTabClosed being sent.
    if (index >= 0 && !webView(index) && count() == 1) {
        newTab();
        closeTab(0);
    }
}
