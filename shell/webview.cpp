/*
 * Shows one web page in a tab and handles what surrounds it: a welcome page while the first
 * address waits, a loading overlay, script dialogs and the navigation menu. loadUrl parks an
 * address while the welcome page loads, and loadFinishedCustom loads it afterwards. Once a real
 * document follows, forgetWelcome drops the welcome entry from the history. WebPage calls
 * askInView, which blocks in a local event loop without disabling the rest of the window. Because
 * that call stands on this view's stack, the view is closed through closeLater, which ends open
 * dialogs before the view is deleted.
 */
#include "webview.h"

#include "programdir.h"
#include "tabwidget.h"
#include "tiplabel.h"
#include "webpage.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineSettings>

namespace {

// Keeps a page dialog above the view's other children (the view puts in a
// new render widget with each renderer) and in place when the view resizes.
class DialogPlacer : public QObject
{
public:
    // The placer is a child of the dialog, so deleting the dialog also removes the filter from the
    // view. The dialog must already have its parent and its final size here, since place() uses
    // both.
    explicit DialogPlacer(QWidget *dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        dialog->parentWidget()->installEventFilter(this);
        place();
    }

    void place()
    {
        const QWidget *view = m_dialog->parentWidget();
        // Centred across, at most 40 pixels from the top, and never at a negative position. A 480
        // by 150 dialog in a 1000 by 170 view lands at x 260, y 20; in a view 600 high, y is 40.
        m_dialog->move(qMax(0, (view->width() - m_dialog->width()) / 2), qMin(40, qMax(0, view->height() - m_dialog->height())));
        m_dialog->raise();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Resize)
            place();
        // The events are only watched: returning false lets the view handle them as usual.
        return false;
    }

private:
    QWidget *m_dialog;
};

} // namespace

WebView::WebView(QWidget *parent)
    : QWebEngineView(parent)
{
    setAttribute(Qt::WA_InputMethodEnabled, true);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);

    // The view has to be the page's parent: WebPage casts parent() to WebView to show dialogs and
    // walks up from it to find the main window.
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

    // Checked once the navigation that enabled Back has been handled.
    connect(pageAction(QWebEnginePage::Back), &QAction::changed, this, &WebView::forgetWelcome,
            Qt::QueuedConnection);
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
    // Asking again for the address that is already loading must not restart it.
    if (m_loading && url == m_lastUrl)
        return;
    if (url.scheme() == QLatin1String("javascript"))
        return;
    m_lastUrl = url;
    emit titleChanged(title.isEmpty() ? tr("正在加载...") : title);
    showOverlay();
    // There is one waiting place, so a later address replaces an earlier one that is still parked.
    if (m_welcomeLoading)
        m_afterWelcome = url;
    else
        load(url);
}

void WebView::showWelcome(const QString &html)
{
    // Set before setHtml so that the next finished load is taken for the welcome page and loadUrl
    // parks addresses from now on.
    m_welcomeLoading = true;
    m_welcomeInHistory = false;
    setHtml(html, QUrl());
}

void WebView::forgetWelcome()
{
    // The welcome page only bridges the time until the tab's first document
    // is there: it is no place to go back to, and a page in a tab whose
    // history holds nothing before it may close its tab by script.
    if (!m_welcomeInHistory || m_welcomeLoading)
        return;
    QWebEngineHistory *entries = history();
    // With a single entry the welcome page is still the current one; the flag stays set for a
    // later call.
    if (entries->count() < 2)
        return;
    // Reset first, so a change of the Back action caused by clearing finds nothing left to do.
    m_welcomeInHistory = false;
    if (entries->itemAt(0).url() == m_welcomeEntry)
        entries->clear();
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
        // A tab that a page opened got the page's own document instead.
        const QUrl entry = history()->currentItem().url();
        // True only if the sole entry is no web page: a lone http or https entry is a real
        // document and must stay in the history.
        m_welcomeInHistory = history()->count() == 1 && entry.scheme() != QLatin1String("http")
                             && entry.scheme() != QLatin1String("https");
        m_welcomeEntry = entry;
        if (!m_afterWelcome.isEmpty()) {
            const QUrl next = m_afterWelcome;
            m_afterWelcome.clear();
            // The overlay stays up and no script runs for the welcome page; the finish of this
            // load takes care of both.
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
    forgetWelcome();
}

// Returns only after the user answers or closeLater ends the loop. Other events run meanwhile, so
// further dialogs can nest inside this call and m_closing can change under it.
WebView::PageDialogAnswer WebView::askInView(PageDialog kind, const QString &source, const QString &message,
                                             const QString &defaultText, bool offerSilence)
{
    PageDialogAnswer answer;
    if (m_closing)
        return answer;

    auto *dialog = new QFrame(this);
    dialog->setObjectName(QStringLiteral("pageDialog"));
    dialog->setAttribute(Qt::WA_StyledBackground, true);
    dialog->setStyleSheet(QStringLiteral("QFrame#pageDialog { background: white; border: 1px solid #9a9a9a; "
                                         "border-radius: 4px; }"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 14, 18, 12);
    layout->setSpacing(10);
    auto *from = new QLabel(tr("%1 显示").arg(source), dialog);
    from->setTextFormat(Qt::PlainText);
    QFont bold = from->font();
    bold.setBold(true);
    from->setFont(bold);
    layout->addWidget(from);
    auto *text = new QLabel(dialog);
    // Source and message come from the page, so both labels show them as plain text and markup in
    // them has no effect.
    text->setTextFormat(Qt::PlainText);
    text->setText(message.left(4000));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    QLineEdit *edit = nullptr;
    if (kind == PageDialog::Prompt) {
        edit = new QLineEdit(defaultText, dialog);
        layout->addWidget(edit);
    }
    QCheckBox *silence = nullptr;
    if (offerSilence) {
        silence = new QCheckBox(tr("阻止此页面继续显示对话框"), dialog);
        layout->addWidget(silence);
    }
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setAutoDefault(true);
    ok->setDefault(true);
    if (kind != PageDialog::Alert)
        buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole)->setAutoDefault(true);
    layout->addWidget(buttons);

    QEventLoop loop;
    connect(buttons, &QDialogButtonBox::accepted, &loop, [&loop]() { loop.exit(1); });
    connect(buttons, &QDialogButtonBox::rejected, &loop, [&loop]() { loop.exit(0); });
    if (edit)
        connect(edit, &QLineEdit::returnPressed, &loop, [&loop]() { loop.exit(1); });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), dialog, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, &loop, [&loop]() { loop.exit(0); });

    // A view 400 wide gives 360, one 1000 wide gives 480, one 200 wide gives 260. The width is
    // fixed before adjustSize so that the height fits the wrapped message.
    dialog->setFixedWidth(qBound(260, width() - 40, 480));
    dialog->adjustSize();
    new DialogPlacer(dialog);
    dialog->show();
    if (edit) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    } else {
        ok->setFocus(Qt::OtherFocusReason);
    }

    // Listed while it runs so that closeLater can reach it. The loop lives on this stack frame and
    // must leave the list before the method returns.
    m_dialogLoops.append(&loop);
    const int code = loop.exec();
    m_dialogLoops.removeOne(&loop);

    // A view being closed counts as a refusal, even if OK was pressed just before.
    answer.accepted = code == 1 && !m_closing;
    answer.text = edit ? edit->text() : QString();
    answer.silence = silence && silence->isChecked();
    // The field and the checkbox die with the dialog, so their values are read first.
    delete dialog;
    if (m_closing) {
        // The page's call returns now; the view goes after it.
        if (m_dialogLoops.isEmpty())
            deleteLater();
    } else if (isVisible()) {
        setFocus(Qt::OtherFocusReason);
    }
    return answer;
}

// Deletes the view at once through the event loop if no dialog waits; otherwise the last askInView
// to return does it, because deleting earlier would pull the view from under its running call.
void WebView::closeLater()
{
    if (m_dialogLoops.isEmpty()) {
        deleteLater();
        return;
    }
    // Set before the loops end: askInView checks it on return, and new dialogs are refused from
    // here on.
    m_closing = true;
    hide();
    for (QEventLoop *loop : qAsConst(m_dialogLoops))
        loop->exit(0);
}

void WebView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is temporary but the actions belong to the view, so they outlive it.
    QMenu menu;
    menu.addAction(m_reloadAction);
    menu.addAction(m_forwardAction);
    menu.addAction(m_backAction);
    menu.exec(event->globalPos());
}

void WebView::syncToolBarButton(int action)
{
    // Without a TabWidget as direct parent there are no buttons to update.
    auto *tabs = qobject_cast<TabWidget *>(parent());
    if (!tabs)
        return;
    const auto which = QWebEnginePage::WebAction(action);
    // Read before the callers trigger their action, so it is the state from before that
    // navigation.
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
