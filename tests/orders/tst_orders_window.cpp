// Tivolen's main window and order table against the fake back-end: the
// requests at start, day steps, date scopes, replies good and bad, the
// filter, "顶！", selections, priorities and the priority save.
#include "datescope.h"
#include "dialoganswerer.h"
#include "fakebackend.h"
#include "mainwindow.h"
#include "mynetwork.h"
#include "json.h"
#include "orderdata.h"
#include "ordermodel.h"
#include "orderview.h"
#include "programstub.h"
#include "tempprogramdir.h"
#include "toolkitflavour.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTest>

#include <ctime>

namespace {

// Processor time of the whole process so far, in seconds.
double processorSeconds()
{
    // This clock counts the processor time used by all threads of the process and stands still
    // while the process sleeps, so waits in a test do not add to it. Work the test itself does in
    // this process is counted as well.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Three columns, named as ordersJson() names its values: the first two are plain fields of an
// order, while "yanse" is found only in the "attrs" list. An expected column count of 3 in the
// tests comes from here.
const QByteArray Header = R"([{"label":"订单号","name":"order_code"},{"label":"客户","name":"customer"},
                              {"label":"颜色","name":"yanse"}])";

// Ids follow the position in the list: the first code gets "100", the fourth "103", so a test can
// tell an order by its id after rows have moved. Every customer contains "ab", which would make
// all rows match the filter "ab" if it looked beyond the first column.
QByteArray ordersJson(const QStringList &codes)
{
    QVariantList list;
    for (int i = 0; i < codes.size(); ++i) {
        list.append(QVariantMap{{"id", QString::number(100 + i)},
                                {"order_code", codes.at(i)},
                                {"customer", QStringLiteral("ab 客户")},
                                {"attrs", QVariantList{QVariantMap{{"label", "颜色"}, {"name", "yanse"}, {"value", "白"}}}}});
    }
    return Json::serialize(list);
}

// The form in which the window writes dates, both in its date edits and in the "from" and "to"
// values of a load, so the tests can compare either with the result.
QString day(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The tests take the absence of an override cursor as the sign that no load is under way. The
// cursor belongs to the whole application, not to one window, so this also sees a load of any
// other window still open.
bool settled()
{
    return QApplication::overrideCursor() == nullptr;
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each data row,
// and a slot ending in "_data" supplies the rows for its namesake. All tests share one back-end;
// its replies and recorded requests are reset in init(). Most tests start a window, change the
// replies or clear the requests, act, wait until settled() holds, and then compare requests and
// rows.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startSequence_data();
    void startSequence();
    void rowsFromTheReply();
    void dayStepShowsTheLatestLoad();
    void badReplyKeepsRows_data();
    void badReplyKeepsRows();
    void filterOnFirstColumn_data();
    void filterOnFirstColumn();
    void typingFilters();
    void topMovesTheCurrentOrder();
    void selectedIdsInModelOrder();
    void prioritiesFollowTheScreen();
    void prioritiesUnderBlankFilter();
    void fitColumns();
    void headerOfThousandsOfColumns();
    void scrollPositionSurvivesReload();
    void scopeChoiceLoadsOnce_data();
    void scopeChoiceLoadsOnce();
    void calendarScope();
    void todayReloadsRange();
    void saveSendsEncodedPriorities();
    void saveFailureKeepsWindow();
    void saveQuestionFlow();
    void saveWithBlankSearch();
    void exportAndKeys();

private:
    // The caller owns the returned window; the tests put it in a QScopedPointer.
    MainWindow *startWindow(const QByteArray &orders);
    QStringList shownCodes(OrderView *view) const;
    QList<FakeBackend::Request> loads() const;

    FakeBackend *m_backend = nullptr;
    TempProgramDir *m_prog = nullptr;
    // The body the default handler sends. It is read when a request arrives, so a new value counts
    // from the next load on.
    QByteArray m_orders;
};

void TestWindow::initTestCase()
{
    // The flavour is set once, before any window is built.
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    m_backend = new FakeBackend(this);
    QVERIFY(m_backend->isListening());
    // The base address already has a query, so the requests are expected to append their own part
    // with "&", as in "...&uname=zs&cmd=load_order_header".
    MyNetwork::instance()->setUrl(m_backend->url("/index.php?uid=7&uname=zs"));
}

void TestWindow::init()
{
    m_prog = new TempProgramDir;
    m_backend->clearReplies();
    m_backend->clearRequests();
    // The header has a reply of its own, and the handler set below answers the loads. A test can
    // therefore replace one without touching the other, but a new handler stays in force until it
    // is replaced here or in the test.
    m_backend->setCommand("load_order_header", FakeBackend::json(Header));
    m_orders = ordersJson({"A1", "A2", "B3"});
    m_backend->setHandler([this](const FakeBackend::Request &) { return FakeBackend::json(m_orders); });
}

void TestWindow::cleanup()
{
    // A test's window is gone by now, as its scoped pointer ended with the test function. An
    // override cursor left behind would make settled() false in the next test, so this waits for
    // it to go before the program folder is removed.
    QTRY_VERIFY(settled());
    delete m_prog;
    m_prog = nullptr;
}

MainWindow *TestWindow::startWindow(const QByteArray &orders)
{
    // This comes before the window is built, because the handler reads m_orders as soon as the
    // window's first load arrives.
    m_orders = orders;
    auto *window = new MainWindow;
    // The scoped pointers of the tests delete the window, and the save tests look at isVisible()
    // after it has closed itself. Deletion on close would leave them with a dangling pointer.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(1400, 600);   // wide enough for the whole tool bar
    window->show();
    // Two requests make up a normal start: the header, then one load of orders. The loop after it
    // allows up to 100 waits of 50 ms, about 5 s, for the replies to be taken in. The window is
    // returned even if that time runs out, and the caller's comparisons then fail.
    m_backend->waitForRequests(2);
    for (int i = 0; i < 100 && !settled(); ++i)
        QTest::qWait(50);
    return window;
}

QStringList TestWindow::shownCodes(OrderView *view) const
{
    // Goes from the top of the screen down and asks the vertical header which model row stands at
    // each place, so dragged rows come out in the order the user sees. It reads the view's own
    // model, not orderModel(), so rows hidden by the filter are missing from the result.
    QStringList codes;
    const QAbstractItemModel *model = view->model();
    for (int visual = 0; visual < model->rowCount(); ++visual) {
        const int row = view->verticalHeader()->logicalIndex(visual);
        codes.append(model->index(row, 0).data().toString());
    }
    return codes;
}

QList<FakeBackend::Request> TestWindow::loads() const
{
    // Keeps the order of arrival and leaves out header and save requests. Unlike requestCount(),
    // its size is not changed by a repeated header request.
    QList<FakeBackend::Request> list;
    for (const FakeBackend::Request &r : m_backend->requests()) {
        if (r.queryValue("cmd") == "load_order")
            list.append(r);
    }
    return list;
}

void TestWindow::startSequence_data()
{
    QTest::addColumn<int>("kind");   // 0 good header, 1 "garbage", 2 connection dropped
    QTest::addColumn<int>("columns");
    QTest::newRow("header") << 0 << 3;
    QTest::newRow("garbage header") << 1 << 0;
    QTest::newRow("no header reply") << 2 << 0;
}

void TestWindow::startSequence()
{
    QFETCH(int, kind);
    if (kind == 1)
        m_backend->setCommand("load_order_header", FakeBackend::text("garbage"));
    if (kind == 2) {
        FakeBackend::Reply drop;
        drop.drop = true;
        // The dropped header request is sent twice, so the total number of requests differs
        // between the data rows. The checks below therefore use the first request, the last one
        // and the number of loads.
        m_backend->setCommand("load_order_header", drop);
    }
    QScopedPointer<MainWindow> window(startWindow(m_orders));
    // (A dropped connection makes the network layer send the request once more.)
    const QList<FakeBackend::Request> requests = m_backend->requests();
    // A header that cannot be read, or never comes, must not stop the orders from being asked for:
    // one load follows in all three cases.
    QCOMPARE(loads().size(), 1);
    const QString today = day(QDate::currentDate());
    QCOMPARE(requests.at(0).target, QByteArray("/index.php?uid=7&uname=zs&cmd=load_order_header"));
    QCOMPARE(requests.last().target,
             QByteArray("/index.php?uid=7&uname=zs&cmd=load_order&from=") + today.toLatin1() + "&to=" + today.toLatin1());
    QTEST(window->orderView()->orderModel()->columnCount(), "columns");
    QTRY_COMPARE(window->focusWidget(), window->searchBox());
}

void TestWindow::rowsFromTheReply()
{
    QScopedPointer<MainWindow> window(startWindow(R"([
        {"id":5,"order_code":"A-1","customer":"张三","attrs":[{"label":"颜色","name":"yanse","value":"白"}]},
        {"order_code":"A-2","attrs":[{"label":"颜色","name":"yanse","value":"黑"}]},
        {"order_code":"A-3","customer":"李四"}])"));
    OrderModel *model = window->orderView()->orderModel();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("订单号"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("颜色"));
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(window->orderView()->allIds(), QStringList({"5", "-1", "-2"}));
    QCOMPARE(model->item(0, 1)->text(), QString("张三"));
    QCOMPARE(model->item(1, 2)->text(), QString("黑"));
    // The third order has no "attrs" at all; its colour cell is there but empty.
    QCOMPARE(model->item(2, 2)->text(), QString());
    QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    QVERIFY(model->orderById("-1")->columnAttrs().size() == 1);
}

void TestWindow::dayStepShowsTheLatestLoad()
{
    QScopedPointer<MainWindow> window(startWindow(ordersJson({"TODAY"})));
    const QDate today = QDate::currentDate();
    const QString yesterday = day(today.addDays(-1));
    // The first of the two loads answers last.
    m_backend->setHandler([&](const FakeBackend::Request &r) {
        // A step back changes the two dates one after the other, and each change sends a load. The
        // first still ends today and so gets the slow "OLDER" reply; the second covers yesterday
        // alone and is answered at once.
        if (r.queryValue("to") == day(today)) {
            FakeBackend::Reply slow = FakeBackend::json(ordersJson({"OLDER"}));
            slow.delayMs = 700;
            return slow;
        }
        return FakeBackend::json(ordersJson({"Y1", "Y2"}));
    });
    m_backend->clearRequests();
    window->findChild<QAction *>("actionPrev")->trigger();
    QVERIFY(m_backend->waitForRequests(2));
    // Longer than the 700 ms delay, so the outdated reply has had time to arrive before the rows
    // are checked. With a shorter wait the test could pass although a late reply would replace the
    // newer rows.
    QTest::qWait(900);
    QTRY_VERIFY(settled());

    const QList<FakeBackend::Request> requests = loads();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).queryValue("from"), yesterday);
    QCOMPARE(requests.at(0).queryValue("to"), day(today));
    QCOMPARE(requests.at(1).queryValue("from"), yesterday);
    QCOMPARE(requests.at(1).queryValue("to"), yesterday);
    QCOMPARE(window->fromEdit()->text(), yesterday);
    QCOMPARE(shownCodes(window->orderView()), QStringList({"Y1", "Y2"}));

    // "后一天" goes back the same way.
    m_backend->setHandler([](const FakeBackend::Request &) { return FakeBackend::json(ordersJson({"T"})); });
    m_backend->clearRequests();
    window->findChild<QAction *>("actionNext")->trigger();
    QVERIFY(m_backend->waitForRequests(2));
    QTRY_VERIFY(settled());
    // Here too "from" moves first, so the first load has a range that runs backwards, from today
    // to yesterday. The second load, with both dates today, is the one that counts.
    QCOMPARE(loads().at(0).queryValue("from"), day(today));
    QCOMPARE(loads().at(0).queryValue("to"), yesterday);
    QCOMPARE(loads().at(1).queryValue("to"), day(today));
}

void TestWindow::badReplyKeepsRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("garbage") << 0;
    QTest::newRow("empty body") << 1;
    QTest::newRow("connection dropped") << 2;
    QTest::newRow("server error with JSON") << 3;
}

void TestWindow::badReplyKeepsRows()
{
    QFETCH(int, kind);
    QScopedPointer<MainWindow> window(startWindow(ordersJson({"A1", "A2"})));
    FakeBackend::Reply reply;
    switch (kind) {
    case 0: reply = FakeBackend::text("garbage"); break;
    case 1: reply = FakeBackend::text(""); break;
    case 2: reply.drop = true; break;
    // The body is a valid list of orders, but the status is 500. The order "X" must not appear:
    // the status decides before the content does.
    default: reply = FakeBackend::json(ordersJson({"X"}), 500); break;
    }
    m_backend->setHandler([reply](const FakeBackend::Request &) { return reply; });
    DialogAnswerer dialogs;
    // The answer is set before the action is triggered, so that it is ready whenever the message
    // appears.
    dialogs.accept();
    window->findChild<QAction *>("actionRefresh")->trigger();
    QVERIFY(dialogs.waitForDialogs(1));
    QCOMPARE(dialogs.last().text, QString("解析错误"));
    QCOMPARE(dialogs.last().title, QString("提示"));
    QTRY_VERIFY(settled());
    QCOMPARE(shownCodes(window->orderView()), QStringList({"A1", "A2"}));
}

void TestWindow::filterOnFirstColumn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    // The codes are chosen so that each pattern separates them. "a.b" needs one character between
    // the letters, which "A.B-3" has, while "AB-1" and "xab-2" have none; "^c" matches "C-4" only
    // if case is ignored.
    QTest::newRow("empty") << "" << QStringList{"AB-1", "xab-2", "A.B-3", "C-4"};
    QTest::newRow("two letters, either case") << "ab" << QStringList{"AB-1", "xab-2"};
    QTest::newRow("dot is any character") << "a.b" << QStringList{"A.B-3"};
    QTest::newRow("other columns do not count") << "客户" << QStringList{};
    QTest::newRow("invalid expression hides all") << "(" << QStringList{};
    QTest::newRow("anchored") << "^c" << QStringList{"C-4"};
}

void TestWindow::filterOnFirstColumn()
{
    QFETCH(QString, text);
    QScopedPointer<MainWindow> window(startWindow(ordersJson({"AB-1", "xab-2", "A.B-3", "C-4"})));
    window->orderView()->filter(text);
    QTEST(shownCodes(window->orderView()), "shown");
}

void TestWindow::typingFilters()
{
    QScopedPointer<MainWindow> window(startWindow(ordersJson({"AB-1", "xab-2", "C-4"})));
    // The rows are compared right after each key, with no wait, so the filter has to act within
    // the key event. "xa" and then "x" both leave "xab-2"; the second backspace empties the box
    // and all three rows return.
    QTest::keyClicks(window->searchBox(), "xa");
    QCOMPARE(shownCodes(window->orderView()), QStringList{"xab-2"});
    QTest::keyClick(window->searchBox(), Qt::Key_Backspace);
    QCOMPARE(shownCodes(window->orderView()), QStringList({"xab-2"}));
    QTest::keyClick(window->searchBox(), Qt::Key_Backspace);
    QCOMPARE(shownCodes(window->orderView()).size(), 3);
    // No request follows typing.
    QCOMPARE(m_backend->requestCount(), 2);
}

void TestWindow::topMovesTheCurrentOrder()
{
    QScopedPointer<MainWindow> window(startWindow(ordersJson({"A1", "A2", "B3", "B4"})));
    OrderView *view = window->orderView();
    // The action is looked up by its text among the view's children. The test fails at once if the
    // label changes.
    QAction *top = nullptr;
    for (QAction *a : view->findChildren<QAction *>()) {
        if (a->text() == QStringLiteral("顶！"))
            top = a;
    }
    QVERIFY(top);

    // No current row: nothing moves.
    top->trigger();
    QCOMPARE(shownCodes(view), QStringList({"A1", "A2", "B3", "B4"}));

    // Under a filter the clicked order moves, not the one with its row number.
    view->filter("b");
    // Under "b" the view shows B3 and B4, so row 1 of the filtered model is B4, which is row 3 of
    // the order model. Using the 1 directly on the order model would move A2 to the top instead.
    view->setCurrentIndex(view->model()->index(1, 0));
    QCOMPARE(view->currentOrder()->order_code(), QString("B4"));
    top->trigger();
    view->filter("");
    QCOMPARE(shownCodes(view), QStringList({"B4", "A1", "A2", "B3"}));
    // The order model itself was rearranged, not just the header's sections: B4 was fourth in the
    // reply and so has the id "103".
    QCOMPARE(view->orderModel()->idAt(0), QString("103"));
}

void TestWindow::selectedIdsInModelOrder()
{
    QScopedPointer<MainWindow> window(startWindow(ordersJson({"R0", "R1", "R2", "R3", "R4", "R5"})));
    OrderView *view = window->orderView();
    // Row 5 is selected before row 2, yet "102" has to come first, so the result depends neither
    // on the order of selecting nor, after the move below, on the place on screen.
    view->selectRow(5);
    view->selectionModel()->select(view->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(view->selectedIds(), QStringList({"102", "105"}));
    // Dragging rows on screen does not change that order.
    view->verticalHeader()->moveSection(5, 0);
    QCOMPARE(view->selectedIds(), QStringList({"102", "105"}));
}

void TestWindow::prioritiesFollowTheScreen()
{
    QScopedPointer<MainWindow> window(startWindow(ordersJson({"R0", "R1", "R2", "R3", "R4"})));
    OrderView *view = window->orderView();
    // R3 goes to the top and the screen reads R3, R0, R1, R2, R4. The list from priorities() stays
    // in model order and gives each row its place on screen, counted from 0, so R0 to R4 get 1, 2,
    // 3, 0, 4.
    view->verticalHeader()->moveSection(3, 0);
    QVariantList expected;
    const int priorities[] = {1, 2, 3, 0, 4};
    for (int r = 0; r < 5; ++r)
        expected.append(QVariantMap{{"id", QString::number(100 + r)}, {"priority", priorities[r]}});
    QCOMPARE(view->priorities(), expected);
}

void TestWindow::prioritiesUnderBlankFilter()
{
    // A blank-only search hides the codes without a blank; rows are read
    // through the filter, so every row gets its own position.
    QScopedPointer<MainWindow> window(startWindow(ordersJson({"A 1", "B2", "C 3", "D4"})));
    OrderView *view = window->orderView();
    view->filter(" ");
    QCOMPARE(shownCodes(view), QStringList({"A 1", "C 3"}));
    view->verticalHeader()->moveSection(1, 0);
    QCOMPARE(shownCodes(view), QStringList({"C 3", "A 1"}));
    QList<int> got;
    for (const QVariant &v : view->priorities())
        got.append(v.toMap().value("priority").toInt());
    // In model order: "A 1" is second on screen and gets 1, "C 3" is first and gets 0. The hidden
    // rows B2 and D4 take the places after the shown ones, 2 and 3, so no number occurs twice and
    // no row is left out.
    QCOMPARE(got, QList<int>({1, 2, 0, 3}));
}

void TestWindow::fitColumns()
{
    QScopedPointer<MainWindow> window(startWindow(m_orders));
    OrderView *view = window->orderView();
    // With three columns, the first two share the view's width less 220 equally, and the last one
    // stretches over what remains.
    QCOMPARE(view->columnWidth(0), (view->width() - 220) / 2);
    QCOMPARE(view->columnWidth(1), (view->width() - 220) / 2);
    window->resize(1500, 600);
    // The new width reaches the view through the event loop, hence the retrying comparison. Both
    // sides are evaluated again on each try.
    QTRY_COMPARE(view->columnWidth(0), (view->width() - 220) / 2);
    QVERIFY(view->horizontalHeader()->stretchLastSection());

    // One column: it stretches, and nothing else is set.
    m_backend->setCommand("load_order_header", FakeBackend::json(R"([{"label":"订单号","name":"order_code"}])"));
    QScopedPointer<MainWindow> single(startWindow(m_orders));
    QCOMPARE(single->orderView()->orderModel()->columnCount(), 1);
    QCOMPARE(single->orderView()->orderModel()->rowCount(), 3);
}

void TestWindow::headerOfThousandsOfColumns()
{
    // A back-end that sends 20,000 columns: the table shows them and stays
    // usable through loads and resizes; the columns are fitted in one pass
    // (column by column it took minutes).
    const int n = 20000;
    QVariantList header;
    for (int i = 0; i < n; ++i)
        header.append(QVariantMap{{"label", QStringLiteral("列%1").arg(i)}, {"name", QStringLiteral("c%1").arg(i)}});
    m_backend->setCommand("load_order_header", FakeBackend::json(Json::serialize(header)));

    // Taken before the window is built, so that reading the header and the first fit count towards
    // the limit checked at the end.
    const double start = processorSeconds();
    QScopedPointer<MainWindow> window(startWindow(m_orders));
    OrderView *view = window->orderView();
    QTRY_COMPARE_WITH_TIMEOUT(view->orderModel()->columnCount(), n, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(view->orderModel()->rowCount(), 3, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 120000);
    // Far too many for the view: each gets the least width the header allows.
    QHeaderView *columns = view->horizontalHeader();
    // Shared among nearly 20,000 columns, a view about 1400 wide leaves less than one pixel for
    // each, so the header's minimum applies.
    QCOMPARE(view->columnWidth(0), columns->minimumSectionSize());
    QCOMPARE(view->columnWidth(n / 2), columns->minimumSectionSize());
    QCOMPARE(columns->count(), n);

    // Resizes and a reload fit the columns again each time.
    for (const int width : {1500, 1300, 1600}) {
        window->resize(width, 600);
        QTRY_COMPARE_WITH_TIMEOUT(window->width(), width, 60000);
    }
    window->refresh();
    // Both conditions are tested together: before the refresh has sent its request, settled()
    // could still be true from the earlier load. The third request is the reload, after the header
    // and the first load.
    QTRY_VERIFY_WITH_TIMEOUT(m_backend->requestCount() >= 3 && settled(), 120000);
    // Column n - 2 is the last one with a fitted width; column n - 1 stretches and could be wider.
    QCOMPARE(view->columnWidth(n - 2), columns->minimumSectionSize());
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    // Scrolled fully to the right, the place 5 pixels from the edge must belong to one of the last
    // three columns. visualIndexAt() gives -1 where there is no column, which fails as well.
    QTRY_VERIFY(columns->visualIndexAt(columns->width() - 5) >= n - 3);
    const double used = processorSeconds() - start;
    // The limit is on processor time, so the long timeouts above can be generous for a busy
    // machine without hiding slow fitting.
    QVERIFY2(used < 10.0, qPrintable(QStringLiteral("%1 s of processor time").arg(used)));
}

void TestWindow::scrollPositionSurvivesReload()
{
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many.append(QStringLiteral("N%1").arg(i));
    QScopedPointer<MainWindow> window(startWindow(ordersJson(many)));
    QScrollBar *bar = window->orderView()->verticalScrollBar();
    // Makes sure that 50 is a position the bar can really take; otherwise setValue() would clip it
    // and the comparison at the end would say nothing about the reload.
    QVERIFY(bar->maximum() > 50);
    bar->setValue(50);
    window->refresh();
    QTRY_VERIFY(m_backend->requestCount() == 3 && settled());
    QCOMPARE(bar->value(), 50);
}

void TestWindow::scopeChoiceLoadsOnce_data()
{
    QTest::addColumn<int>("entry");
    for (int i = 0; i < 8; ++i)
        QTest::newRow(qPrintable(DateScope::entries().at(i))) << i;
}

void TestWindow::scopeChoiceLoadsOnce()
{
    QFETCH(int, entry);
    QScopedPointer<MainWindow> window(startWindow(m_orders));
    QComboBox *box = window->scopeBox();
    m_backend->clearRequests();
    for (int round = 1; round <= 2; ++round) {   // the entry already shown loads again
        box->setCurrentIndex(entry);
        // setCurrentIndex() does not emit activated(), which Qt sends only when the user picks an
        // entry, so the test emits it. A user's pick sends it even if the entry is already the
        // current one, which is what the second round stands for.
        emit box->activated(entry);
        QVERIFY(m_backend->waitForRequests(round));
        QTRY_VERIFY(settled());
    }
    // Leaves time for a surplus load to arrive. A choice may change both dates, yet it must send
    // one load, not one per date: two rounds, two loads.
    QTest::qWait(100);
    QCOMPARE(loads().size(), 2);
    const DateScope::Range range = DateScope::rangeFor(box->itemText(entry), QDate::currentDate());
    QCOMPARE(loads().last().queryValue("from"), day(range.from));
    QCOMPARE(loads().last().queryValue("to"), day(range.to));
}

void TestWindow::calendarScope()
{
    QScopedPointer<MainWindow> window(startWindow(m_orders));
    QComboBox *box = window->scopeBox();
    const int last = box->count() - 1;
    QCOMPARE(box->itemText(last), QString("指定某天..."));
    // A past day, so that the check after the rejected dialog means something: the load for today
    // then shows that the dates were changed and not merely left alone.
    window->fromEdit()->setDate(QDate(2021, 3, 3));
    QTRY_VERIFY(settled());
    m_backend->clearRequests();

    DialogAnswerer dialogs;
    dialogs.reject();
    box->setCurrentIndex(last);
    emit box->activated(last);
    // Checked straight after the emit, so the dialog must have been opened and answered within
    // that call.
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().title, QString("选择日期"));
    QVERIFY(m_backend->waitForRequests(1));
    QTRY_VERIFY(settled());
    QCOMPARE(loads().last().queryValue("from"), day(QDate::currentDate()));
    QCOMPARE(loads().last().queryValue("to"), day(QDate::currentDate()));

    dialogs.custom([](QWidget *dialog) {
        dialog->findChild<QCalendarWidget *>("calendar")->setSelectedDate(QDate(2020, 2, 29));
        // Setting the date in code does not emit clicked(), so the test sends it as a user's click
        // on that day would.
        emit dialog->findChild<QCalendarWidget *>("calendar")->clicked(QDate(2020, 2, 29));
    });
    emit box->activated(last);
    QVERIFY(m_backend->waitForRequests(2));
    QTRY_VERIFY(settled());
    QTest::qWait(100);
    QCOMPARE(loads().size(), 2);
    QCOMPARE(loads().last().queryValue("from"), QString("2020-02-29"));
    QCOMPARE(loads().last().queryValue("to"), QString("2020-02-29"));
}

void TestWindow::todayReloadsRange()
{
    QScopedPointer<MainWindow> window(startWindow(m_orders));
    const QDate today = QDate::currentDate();
    // The end date alone moves two days ahead. As "from" is still today, today() has to keep this
    // range and load it once more, which the single request with the later "to" shows below.
    window->toEdit()->setDate(today.addDays(2));
    QTRY_VERIFY(m_backend->requestCount() == 3 && settled());
    m_backend->clearRequests();
    window->today();
    QVERIFY(m_backend->waitForRequests(1));
    QTRY_VERIFY(settled());
    QCOMPARE(loads().size(), 1);
    QCOMPARE(loads().first().queryValue("to"), day(today.addDays(2)));

    // From another day: both edits move, each with a load of its own.
    window->fromEdit()->setDate(today.addDays(-5));
    // After the requests were cleared, the first is the load from today() and the second comes
    // from this change of the start date.
    QTRY_VERIFY(m_backend->requestCount() == 2 && settled());
    m_backend->clearRequests();
    window->findChild<QAction *>("actionToday")->trigger();
    QVERIFY(m_backend->waitForRequests(2));
    QTRY_VERIFY(settled());
    QCOMPARE(loads().last().queryValue("from"), day(today));
    QCOMPARE(loads().last().queryValue("to"), day(today));
}

void TestWindow::saveSendsEncodedPriorities()
{
    QVERIFY(ProgramStub::create(m_prog->filePath("Wirrel.exe")));
    m_backend->setCommand("save_priority", FakeBackend::text("yes"));
    // These ids contain characters that have a meaning in a form body, such as "&", "+", "%" and
    // "=", and also a blank and letters outside ASCII. Sent unencoded, they would split or alter
    // the value.
    QScopedPointer<MainWindow> window(startWindow(R"([{"id":"5"},{"id":"a&b+c%d=e"},{"id":"中 文"}])"));
    // The third row goes to the top, so the rows get the priorities 1, 2 and 0. They are still
    // sent in model order, as the checks by index below expect.
    window->orderView()->verticalHeader()->moveSection(2, 0);
    QVERIFY(window->isVisible());
    window->doSave();
    QVERIFY(m_backend->waitForRequests(3));
    const FakeBackend::Request save = m_backend->lastRequest();
    QCOMPARE(save.method, QByteArray("POST"));
    QCOMPARE(save.target, QByteArray("/index.php?uid=7&uname=zs&cmd=save_priority"));
    QCOMPARE(save.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(save.body.startsWith("data="));
    const QByteArray value = save.body.mid(5);
    // The raw value is searched first, since a decoded value alone would not show whether these
    // characters were escaped on the way.
    for (char c : {'&', '+', '"', ' ', '='})
        QVERIFY2(!value.contains(c), value.constData());
    bool ok = false;
    const QVariantMap data = Json::parse(save.formValue("data"), ok).toMap();
    QVERIFY(ok);
    const QVariantList rows = data.value("rows").toList();
    QCOMPARE(data.size(), 1);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).toMap().value("id").toString(), QString("a&b+c%d=e"));
    QCOMPARE(rows.at(1).toMap().value("priority").toInt(), 2);
    QCOMPARE(rows.at(2).toMap().value("id").toString(), QString("中 文"));
    QCOMPARE(rows.at(2).toMap().value("priority").toInt(), 0);

    QVERIFY(ProgramStub::waitForCalls(m_prog->filePath("Wirrel.exe"), 1));
    // After a successful save Wirrel is started with the single argument "refresh", and the window
    // closes.
    QCOMPARE(ProgramStub::calls(m_prog->filePath("Wirrel.exe")).first().args, QStringList{"refresh"});
    QTRY_VERIFY(!window->isVisible());
}

void TestWindow::saveFailureKeepsWindow()
{
    QVERIFY(ProgramStub::create(m_prog->filePath("Wirrel.exe")));
    QScopedPointer<MainWindow> window(startWindow(m_orders));
    DialogAnswerer dialogs;
    dialogs.accept();
    // Failed requests, and replies of 200 that are not the bare "yes": each
    // is shown with what came, the window stays, Wirrel is not started.
    struct Case {
        int status;
        bool drop;
        QByteArray body;
        QString shown;
    };
    // A null "shown" means that only the beginning of the message is compared, as the text after
    // it depends on the kind of failure. The empty body needs the exact message; its "shown" is
    // not null. A trailing line break or capital letters are enough to make "yes" a failure.
    const QList<Case> cases = {{500, false, QByteArray(), QString()},
                               {200, true, QByteArray(), QString()},
                               {200, false, "no", "保存排序失败：no"},
                               {200, false, "", "保存排序失败："},
                               {200, false, "yes\n", "保存排序失败：yes\n"},
                               {200, false, "<b>Fatal error</b>", "保存排序失败：<b>Fatal error</b>"},
                               {200, false, "YES", "保存排序失败：YES"}};
    for (const Case &c : cases) {
        FakeBackend::Reply reply = FakeBackend::text(c.body, c.status);
        reply.drop = c.drop;
        m_backend->setCommand("save_priority", reply);
        // The dialog count runs on through all cases, so each waits for one more than it found.
        // Otherwise the message of the case before would satisfy the wait.
        const int seen = dialogs.count();
        window->doSave();
        QVERIFY(dialogs.waitForDialogs(seen + 1));
        QVERIFY2(dialogs.last().text.startsWith("保存排序失败："), qPrintable(dialogs.last().text));
        if (!c.shown.isNull())
            QCOMPARE(dialogs.last().text, c.shown);
        QVERIFY(window->isVisible());
        dialogs.accept();
    }
    // A program started by mistake would need a moment to record its call, so the check for no
    // calls waits first.
    QTest::qWait(200);
    QVERIFY(ProgramStub::calls(m_prog->filePath("Wirrel.exe")).isEmpty());

    // Saved, but Wirrel is not in the program folder: the user is told.
    QFile::remove(m_prog->filePath("Wirrel.exe"));
    m_backend->setCommand("save_priority", FakeBackend::text("yes"));
    window->doSave();
    // Each case above showed one message, so this is the next. The priorities are already saved by
    // then, which is why the window closes here although Wirrel could not be started.
    QVERIFY(dialogs.waitForDialogs(cases.size() + 1));
    QCOMPARE(dialogs.last().text, QString("找不到程序 Wirrel.exe"));
    QTRY_VERIFY(!window->isVisible());
}

void TestWindow::saveQuestionFlow()
{
    m_backend->setCommand("save_priority", FakeBackend::text("yes"));
    QVERIFY(ProgramStub::create(m_prog->filePath("Wirrel.exe")));
    QScopedPointer<MainWindow> window(startWindow(ordersJson({"A1", "B2"})));
    window->searchBox()->setText("b");
    QCOMPARE(shownCodes(window->orderView()), QStringList{"B2"});
    DialogAnswerer dialogs;
    dialogs.reject();
    window->doSave();
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().title, QString("询问"));
    QCOMPARE(dialogs.last().text, QString("搜索状态可能排序不正确， 是否继续保存？ "));
    // Refusing clears the search, so all rows are visible again, and sends nothing: the request
    // count stays at the 2 of the start.
    QCOMPARE(window->searchBox()->text(), QString());
    QCOMPARE(shownCodes(window->orderView()).size(), 2);
    QTest::qWait(200);
    QCOMPARE(m_backend->requestCount(), 2);

    // The refusal emptied the box, so the search has to be entered again for the question to be
    // asked a second time.
    window->searchBox()->setText("b");
    dialogs.accept();
    window->doSave();
    QVERIFY(m_backend->waitForRequests(3));
    QCOMPARE(m_backend->lastRequest().queryValue("cmd"), QString("save_priority"));
    QTRY_VERIFY(!window->isVisible());
}

void TestWindow::saveWithBlankSearch()
{
    m_backend->setCommand("save_priority", FakeBackend::text("yes"));
    QVERIFY(ProgramStub::create(m_prog->filePath("Wirrel.exe")));
    QScopedPointer<MainWindow> window(startWindow(ordersJson({"A1", "B 2"})));
    window->searchBox()->setText(" ");
    QCOMPARE(shownCodes(window->orderView()), QStringList{"B 2"});
    DialogAnswerer dialogs;
    window->doSave();
    QVERIFY(m_backend->waitForRequests(3));
    // A search of blanks alone does filter the rows, but it raises no question, and the save
    // leaves the text in the box. The request still has to contain both orders, including the
    // hidden one.
    QCOMPARE(dialogs.count(), 0);
    QCOMPARE(window->searchBox()->text(), QString(" "));
    bool ok = false;
    const QVariantList rows = Json::parse(m_backend->lastRequest().formValue("data"), ok).toMap().value("rows").toList();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toMap().value("priority").toInt(), 1);   // hidden by the blank filter
    QCOMPARE(rows.at(1).toMap().value("priority").toInt(), 0);
}

void TestWindow::exportAndKeys()
{
    QScopedPointer<MainWindow> window(startWindow(m_orders));
    DialogAnswerer dialogs;
    window->findChild<QAction *>("actionExport")->trigger();
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().text, QString("现在还不支持导出"));
    QCOMPARE(dialogs.last().title, QString("提示"));

    // Escape would close a plain dialog; this window has to stay open.
    QTest::keyClick(window.data(), Qt::Key_Escape);
    QVERIFY(window->isVisible());

    // The actions no tool bar offers.
    for (const char *name : {"actionToday", "actionExport", "actionSave"}) {
        QAction *action = window->findChild<QAction *>(name);
        QVERIFY(action);
        QVERIFY(action->associatedWidgets().isEmpty());
    }
    QCOMPARE(window->windowTitle(), QString("订单列表"));
    QVERIFY(!window->findChild<QWidget *>("lbAdvanceSearch")->isVisible());
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code for TestWindow, needed here because the class is declared in a source file and
// not in a header.
QTEST_MAIN(TestWindow)
#include "tst_orders_window.moc"
