/*
 * Builds the order window and turns tool bar events into calls on the order view, which does the
 * loading, filtering and selecting. The two date edits hold the range: a change in either one
 * loads at once, while a choice in the scope box sets both with their signals cut and loads once.
 * Printing hands the selected ids and a data source from the view to a wizard that is kept for
 * reuse. Saving posts the view's priorities and continues in saveDone() when the reply arrives.
 */
#include "mainwindow.h"

#include "calendardlg.h"
#include "datescope.h"
#include "helperprogram.h"
#include "json.h"
#include "labelbutton.h"
#include "mynetwork.h"
#include "orderdatasource.h"
#include "orderview.h"
#include "reportwizard.h"
#include "xinfodlg.h"
#include "xquestiondlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QScreen>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

// The order matters: setupToolBar() places the actions that setupForm() made, and
// setupConnections() needs the view, the edits and the buttons to exist. The view replaces the
// placeholder set by setupForm(), which Qt then deletes.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setupForm();
    m_view = new OrderView(this);
    setCentralWidget(m_view);
    setupToolBar();
    setupConnections();
    m_search->setFocus();
}

void MainWindow::setupForm()
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(935, 600);
    setWindowTitle(tr("订单列表"));
    auto *placeholder = new QWidget(this);
    placeholder->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(placeholder);

    m_toolBar = new QToolBar(tr("toolBar"), this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_toolBarQuit = new QToolBar(tr("toolBar_2"), this);
    m_toolBarQuit->setObjectName(QStringLiteral("toolBarQuit"));
    m_toolBarQuit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, m_toolBarQuit);

    // Each action is a child of the window, which therefore deletes it.
    auto action = [this](const char *name, const QString &text, const char *icon) {
        auto *a = new QAction(QIcon(QLatin1String(icon)), text, this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    m_actionPrint = action("actionPrint", tr("打印(&P)"), ":/report/images/print.png");
    m_actionPrev = action("actionPrev", tr("前一天"), ":/images/left.png");
    m_actionNext = action("actionNext", tr("后一天"), ":/images/right.png");
    m_actionRefresh = action("actionRefresh", tr("刷新(&R)"), ":/images/refresh.png");
    m_actionQuit = action("actionQuit", tr("退出(&Q)"), ":/images/cancel.png");
    m_actionToday = action("actionToday", tr("今天"), ":/images/home.png");
    m_actionToday->setToolTip(tr("今天"));
    m_actionExport = action("actionExport", tr("导出"), ":/images/out.png");
    m_actionSave = action("actionSave", tr("保存排序"), ":/images/save.png");
    m_toolBarQuit->addAction(m_actionQuit);
}

void MainWindow::setupToolBar()
{
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("cbDateScope"));
    const QStringList entries = DateScope::entries();
    for (int i = 0; i < entries.size(); ++i) {
        // The last entry gets the icon by its position, not its text, so the order of
        // DateScope::entries() counts here.
        if (i == entries.size() - 1)
            m_scope->addItem(QIcon(QStringLiteral(":/images/goto.png")), entries.at(i));
        else
            m_scope->addItem(entries.at(i));
    }
    m_scope->setMinimumWidth(120);
    m_scope->setIconSize(QSize(20, 20));
    m_scope->setCurrentIndex(0);

    auto dateEdit = [this](const char *name) {
        auto *edit = new QDateEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Both edits start at today. Their signals are not connected yet, so this loads nothing.
        edit->setDate(QDate::currentDate());
        return edit;
    };
    m_from = dateEdit("deFrom");
    m_to = dateEdit("deTo");

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("leSearch"));
    m_searchButton = new QToolButton(this);
    m_searchButton->setObjectName(QStringLiteral("tbSearch"));
    m_searchButton->setText(tr("搜索"));
    m_searchButton->setIcon(QIcon(QStringLiteral(":/images/search.png")));
    m_advanceSearch = new LabelButton(this);
    m_advanceSearch->setObjectName(QStringLiteral("lbAdvanceSearch"));
    m_advanceSearch->setText(tr("高级搜索"));

    m_toolBar->addAction(m_actionPrint);
    m_toolBar->addWidget(m_scope);
    m_toolBar->addAction(m_actionPrev);
    m_toolBar->addWidget(m_from);
    m_toolBar->addWidget(new QLabel(tr(" 至 "), this));
    m_toolBar->addWidget(m_to);
    m_toolBar->addAction(m_actionNext);
    m_toolBar->addAction(m_actionRefresh);
    m_toolBar->addSeparator();
    m_toolBar->addWidget(new QLabel(tr("搜索："), this));
    m_toolBar->addWidget(m_search);
    m_toolBar->addWidget(m_searchButton);
    // A tool bar governs the visibility of its widgets through the action that addWidget()
    // returns; hiding the label itself would not last.
    m_toolBar->addWidget(m_advanceSearch)->setVisible(false);
}

// Must alternate with disconnectDates(): Qt keeps duplicate connections, so a second call without
// a disconnect would load twice for each change.
void MainWindow::connectDates()
{
    connect(m_from, &QDateEdit::dateChanged, this, &MainWindow::doLoadOrder);
    connect(m_to, &QDateEdit::dateChanged, this, &MainWindow::doLoadOrder);
}

void MainWindow::disconnectDates()
{
    disconnect(m_from, &QDateEdit::dateChanged, this, &MainWindow::doLoadOrder);
    disconnect(m_to, &QDateEdit::dateChanged, this, &MainWindow::doLoadOrder);
}

void MainWindow::setupConnections()
{
    connect(m_actionQuit, &QAction::triggered, qApp, &QCoreApplication::quit);
    connect(m_actionPrint, &QAction::triggered, this, &MainWindow::doPrint);
    connect(m_actionNext, &QAction::triggered, this, &MainWindow::toNext);
    connect(m_actionPrev, &QAction::triggered, this, &MainWindow::toPrev);
    connect(m_actionToday, &QAction::triggered, this, &MainWindow::today);
    connectDates();
    connect(m_searchButton, &QToolButton::clicked, this, &MainWindow::doSearch);
    // The filter follows every change of the text, including the clear() in doSave(); the button
    // only applies the same text again.
    connect(m_search, &QLineEdit::textChanged, this, &MainWindow::doSearch);
    connect(m_actionRefresh, &QAction::triggered, this, &MainWindow::refresh);
    connect(m_advanceSearch, &LabelButton::clicked, m_view, &OrderView::showSearchDlg);
    connect(m_actionExport, &QAction::triggered, this, &MainWindow::doExport);
    connect(m_actionSave, &QAction::triggered, this, &MainWindow::doSave);
    connect(m_view, &OrderView::sHeaderDone, this, &MainWindow::doLoadOrder);
    // activated comes only from the user, not from setCurrentIndex(), and also when the current
    // entry is chosen again, which thus reloads.
    connect(m_scope, QOverload<int>::of(&QComboBox::activated), this, &MainWindow::changeDate);
}

// The edits' texts are passed on in their display format, yyyy-MM-dd, so changing that format
// changes what loadOrder() receives.
void MainWindow::doLoadOrder()
{
    m_view->loadOrder(m_from->text(), m_to->text());
}

void MainWindow::refresh()
{
    doLoadOrder();
}

// Each date edit whose date changes starts a load of its own.
void MainWindow::toPrev()
{
    m_from->setDate(m_from->date().addDays(-1));
    m_to->setDate(m_to->date().addDays(-1));
}

// Both ends move by a day, so the range keeps its length. From the 5th to the 7th, the first load
// covers the 6th to the 7th and the second the 6th to the 8th.
void MainWindow::toNext()
{
    m_from->setDate(m_from->date().addDays(1));
    m_to->setDate(m_to->date().addDays(1));
}

void MainWindow::today()
{
    const QDate now = QDate::currentDate();
    // Setting an edit to the date it already has emits no dateChanged, so the load is called
    // directly.
    if (m_from->date() == now) {
        doLoadOrder();
        return;
    }
    m_from->setDate(now);
    m_to->setDate(now);
}

void MainWindow::changeDate()
{
    const QString entry = m_scope->currentText();
    const QDate now = QDate::currentDate();
    // Stays an invalid date for the entries that need no calendar and when the calendar is
    // cancelled; rangeFor() receives it like that.
    QDate picked;
    if (entry.contains(tr("指定某天"))) {
        CalendarDlg calendar(this);
        if (calendar.exec() == QDialog::Accepted)
            picked = calendar.date;
    }
    const DateScope::Range range = DateScope::rangeFor(entry, now, picked);

    // One choice, one load.
    disconnectDates();
    m_from->setDate(range.from);
    m_to->setDate(range.to);
    // Called directly because the edits are silent here; it also reloads when the choice leaves
    // both dates as they were.
    doLoadOrder();
    connectDates();
}

void MainWindow::doPrint()
{
    // The wizard is made before the selection is checked, so it exists from here on even if
    // nothing gets printed.
    if (!m_wizard) {
        m_wizard = new ReportWizard(QStringLiteral("Tivolen"), QString(), nullptr);
        m_wizard->resize(990, 600);
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->geometry() : QRect();
        // On a 1920 by 1080 screen this gives x = (1920 - 990) / 2 = 465 and y = (1080 - 660) / 2
        // - 30 = 180. The wizard is shown maximized, so the position counts once it is restored.
        m_wizard->move((desktop.width() - 990) / 2, (desktop.height() - 660) / 2 - 30);
    }
    const QStringList ids = m_view->selectedIds();
    if (ids.isEmpty()) {
        XInfoDlg::information(tr("请选择要打印的行"), this, tr("提示"));
        return;
    }
    // The ids travel as one text, such as "12,15,18". This parameter and the data source are
    // handed over before refresh(), which comes last.
    m_wizard->addReportParam(QStringLiteral("ids"), ids.join(QLatin1Char(',')));
    m_wizard->showMaximized();
    m_wizard->addCustomDataSource(m_view->createDataSource());
    m_wizard->refresh(QString());
}

void MainWindow::doSearch()
{
    // The text goes to the view as typed, untrimmed; an empty box passes an empty text.
    m_view->filter(m_search->text());
}

void MainWindow::doExport()
{
    XInfoDlg::information(tr("现在还不支持导出"), nullptr, tr("提示"));
}

void MainWindow::doSave()
{
    if (!m_search->text().trimmed().isEmpty()) {
        // clear() runs doSearch() at once through textChanged, so the view has been filtered with
        // an empty text before priorities() is read. If the user then declines, nothing is sent
        // and the box stays empty.
        m_search->clear();
        XQuestionDlg question(this);
        question.setInfo(tr("搜索状态可能排序不正确， 是否继续保存？ "));
        if (!question.isAccepted())
            return;
    }
    // The rows are wrapped in a JSON object under "rows", and that JSON is the value of the single
    // form field "data".
    const QVariantMap rows{{QStringLiteral("rows"), m_view->priorities()}};
    const QByteArray body = MyNetwork::formBody({{QStringLiteral("data"), QString::fromUtf8(Json::serialize(rows))}});
    QNetworkReply *reply = MyNetwork::instance()->post(QStringLiteral("&cmd=save_priority"), body);
    // The post does not block; the window stays usable until saveDone() runs.
    connect(reply, &QNetworkReply::finished, this, &MainWindow::saveDone);
}

void MainWindow::saveDone()
{
    // The reply is found through sender(), so a direct call, with no signal behind it, ends here.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Deletion is deferred because the reply is still emitting finished and its error and body are
    // read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        XInfoDlg::information(tr("保存排序失败：%1").arg(reply->errorString()), this);
        return;
    }
    // Only the bare "yes" of the back-end's commands means the order was
    // saved; anything else is its complaint, shown as it came.
    const QString answer = QString::fromUtf8(reply->readAll());
    // The comparison is exact: "yes" followed by a line break already counts as a complaint.
    if (answer != QLatin1String("yes")) {
        XInfoDlg::information(tr("保存排序失败：%1").arg(answer), this);
        return;
    }
    // The result is not needed: start() has told the user about a failure, and the window closes
    // either way.
    HelperProgram::start(QStringLiteral("Wirrel.exe"), {QStringLiteral("refresh")}, this);
    close();
}

// Tool bar widgets become visible when the tool bar lays them out, after
// the window shows; the search box takes the focus then, so typing goes
// there at once.
void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show moves the focus; when the window is shown again later, the focus stays
    // where the user left it.
    if (!m_shown) {
        m_shown = true;
        QTimer::singleShot(0, m_search, [this] { m_search->setFocus(); });
    }
}

// Keys that no child widget handled end here without effect; the base class does not see them.
void MainWindow::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}
