#include "webview.h"

#include "programdir.h"
#include "tabwidget.h"
#include "tiplabel.h"
#include "webpage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTextStream>
#include <QWebEngineSettings>

WebView::WebView(QWidget *parent)
    : QWebEngineView(parent)
{
    setAttribute(Qt::WA_InputMethodEnabled, true);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);

    m_page = new WebPage(this);
    setPage(m_page);

    connect(this, &QWebEngineView::loadStarted, this, &WebView::loadStartedCustom);
    connect(this, &QWebEngineView::loadFinished, this, &WebView::loadFinishedCustom);

    m_reloadAction = new QAction(tr("刷新(&F5)"), this);
    m_forwardAction = new QAction(tr("前进"), this);
    m_backAction = new QAction(tr("后退"), this);
    connect(m_reloadAction, &QAction::triggered, this, &WebView::reloadData);
    connect(m_forwardAction, &QAction::triggered, this, &WebView::forwardPage);
    connect(m_backAction, &QAction::triggered, this, &WebView::backPage);

    m_overlay = new TipLabel(this);
    m_overlay->hide();
}

WebView::~WebView() = default;

WebPage *WebView::webPage() const
{
    return m_page;
}

void WebView::showOverlay()
{
    const int x = int(width() * 0.5 - m_overlay->width() * 0.5);
    const int y = int(height() * 0.5 - m_overlay->height() * 0.5);
    m_overlay->move(x, y);
    m_overlay->raise();
    m_overlay->show();
}

void WebView::loadUrl(const QUrl &url, const QString &title)
{
    if (m_loading && url == m_lastUrl)
        return;
    if (url.scheme() == QLatin1String("javascript"))
        return;
    m_lastUrl = url;
    emit titleChanged(title.isEmpty() ? tr("正在加载...") : title);
    showOverlay();
    if (m_welcomeLoading)
        m_afterWelcome = url;
    else
        load(url);
}

void WebView::showWelcome(const QString &html)
{
    m_welcomeLoading = true;
    setHtml(html, QUrl());
}

void WebView::loadStartedCustom()
{
    m_loading = true;
    showOverlay();
}

void WebView::loadFinishedCustom(bool ok)
{
    if (m_welcomeLoading) {
        // The welcome page is up; now the address asked for meanwhile.
        m_welcomeLoading = false;
        if (!m_afterWelcome.isEmpty()) {
            const QUrl next = m_afterWelcome;
            m_afterWelcome.clear();
            load(next);
            return;
        }
    }
    if (!ok)
        return;
    m_loading = false;

    QString script;
    QFile file(ProgramDir::filePath(QStringLiteral("qwebchannel.js")));
    if (file.open(QIODevice::ReadOnly)) {
        QTextStream in(&file);
        script = in.readAll();
    }
    page()->runJavaScript(script);
    m_overlay->hide();
}

void WebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu;
    menu.addAction(m_reloadAction);
    menu.addAction(m_forwardAction);
    menu.addAction(m_backAction);
    menu.exec(event->globalPos());
}

void WebView::syncToolBarButton(int action)
{
    auto *tabs = qobject_cast<TabWidget *>(parent());
    if (!tabs)
        return;
    const auto which = QWebEnginePage::WebAction(action);
    const bool enabled = pageAction(which)->isEnabled();
    switch (which) {
    case QWebEnginePage::Reload:
        tabs->changeRefreshAction(enabled);
        break;
    case QWebEnginePage::Forward:
        tabs->changeForwardAction(enabled);
        break;
    case QWebEnginePage::Back:
        tabs->changeGoBackupAction(enabled);
        break;
    default:
        break;
    }
}

void WebView::reloadData()
{
    syncToolBarButton(QWebEnginePage::Reload);
    triggerPageAction(QWebEnginePage::Reload);
}

void WebView::forwardPage()
{
    syncToolBarButton(QWebEnginePage::Forward);
    triggerPageAction(QWebEnginePage::Forward);
}

void WebView::backPage()
{
    syncToolBarButton(QWebEnginePage::Back);
    triggerPageAction(QWebEnginePage::Back);
}
