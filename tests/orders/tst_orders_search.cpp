// The advanced search dialog against the fake back-end: its classification
// boxes, the time ranges, the query it builds and a search whose reply the
// order table shows.
#include "fakebackend.h"
#include "json.h"
#include "mynetwork.h"
#include "ordersearchdlg.h"
#include "orderview.h"
#include "toolkitflavour.h"
#include "ui_ordersearchdlg.h"
#include "windowtesting.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace WindowTesting;

namespace {

// The texts come in box order with duplicates kept, so comparing them with a list checks the
// count, the order and the content at once.
QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

} // namespace

// QTest runs init() and cleanup() around each test function and around each row of a data-driven
// one. One fake back-end serves the whole run, while the dialog is made anew by the tests that
// need it.
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boxesFillAfterTheirFirstEntry();
    void badParamReplyLeavesFirstEntriesOut_data();
    void badParamReplyLeavesFirstEntriesOut();
    void ranges_data();
    void ranges();
    void choosingARangeSetsTheDates();
    void datesInOneFormWhateverTheLocale();
    void keywordsArriveUnchanged_data();
    void keywordsArriveUnchanged();
    void returnAndButtonEachSearchOnce();
    void searchFillsTheOrderTable();

private:
    OrderSearchDlg *openDialog();

    // A child of the test object, so it is never deleted by hand.
    FakeBackend *m_backend = nullptr;
    // Owned by the test from openDialog() until cleanup(); null when a test opens no dialog of its
    // own.
    OrderSearchDlg *m_dlg = nullptr;
};

void TestSearch::initTestCase()
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    m_backend = new FakeBackend(this);
    QVERIFY(m_backend->isListening());
    // Commands are appended to this address, which is why they start with "&cmd=".
    // keywordsArriveUnchanged() checks that uid=7 is still there after the rest has been added.
    MyNetwork::instance()->setUrl(m_backend->url("/index.php?uid=7&uname=zs"));
}

void TestSearch::init()
{
    // Replies and requests outlive a test function because the back-end does. Without this reset
    // the tests that expect exactly one request would also count those of earlier tests.
    m_backend->clearReplies();
    m_backend->clearRequests();
    // The dialog asks for this by itself when it opens. The empty strings among the categories and
    // brands, and the empty services list, are there on purpose: boxesFillAfterTheirFirstEntry()
    // expects them to add no entry.
    m_backend->setCommand("load_search_param",
                          FakeBackend::chunked(FakeBackend::json(R"({"categorys":["A级","","B级"],
                              "provinces":["广东","浙江"],"salesmans":["王经理"],"services":[],
                              "brands":["金门",""]})"), 3));
}

void TestSearch::cleanup()
{
    // Also reached when a check in the test has failed, since a failing check only returns from
    // the test function. The pointer is reset so that a following test without a dialog deletes
    // null, which does nothing.
    delete m_dlg;
    m_dlg = nullptr;
    QTRY_VERIFY(settled());
}

// Call it once per test: a second call would overwrite the only pointer that cleanup() deletes.
OrderSearchDlg *TestSearch::openDialog()
{
    m_dlg = new OrderSearchDlg;
    m_dlg->show();
    return m_dlg;
}

void TestSearch::boxesFillAfterTheirFirstEntry()
{
    OrderSearchDlg *dlg = openDialog();
    QCOMPARE(dlg->windowTitle(), QString("高级搜索"));
    QVERIFY(dlg->windowFlags() & Qt::Tool);
    QTRY_VERIFY(settled());
    // Opening the dialog costs one request and starts no search.
    QCOMPARE(m_backend->requestCount(), 1);
    QCOMPARE(m_backend->lastRequest().queryValue("cmd"), QString("load_search_param"));

    Ui::OrderSearchDlg *ui = dlg->form();
    // Each box holds its own "all" entry and then the non-empty values of the reply: "A级", "",
    // "B级" gives three entries, not four. An empty list leaves the "all" entry alone.
    QCOMPARE(entries(ui->cbCatelog), QStringList({"所有等级", "A级", "B级"}));
    QCOMPARE(entries(ui->cbProvince), QStringList({"所有省份", "广东", "浙江"}));
    QCOMPARE(entries(ui->cbSalesman), QStringList({"所有区域经理", "王经理"}));
    QCOMPARE(entries(ui->cbService), QStringList({"所有客服"}));
    QCOMPARE(entries(ui->cbBrand), QStringList({"所有品牌", "金门"}));
    QVERIFY(ui->cbProvince->isEditable());
    QCOMPARE(entries(ui->cbDateScope), QStringList({"过去7天", "这个月1号到今天", "上个月", "上2个月",
                                                    "今年开始到今天", "去年开始到今天"}));
    QCOMPARE(ui->cbDateScope->currentIndex(), 0);

    // A second reply appends after what is there.
    dlg->setupParams(R"({"brands":["X"]})");
    // The "all" entry is added with each reply, not once per dialog, so two entries become four.
    // The services box gains one as well, although this reply has no "services" key.
    QCOMPARE(entries(ui->cbBrand), QStringList({"所有品牌", "金门", "所有品牌", "X"}));
    QCOMPARE(entries(ui->cbService), QStringList({"所有客服", "所有客服"}));
}

void TestSearch::badParamReplyLeavesFirstEntriesOut_data()
{
    QTest::addColumn<int>("kind");   // 0 not JSON, 1 HTTP error, 2 connection dropped
    QTest::newRow("not JSON") << 0;
    QTest::newRow("error status") << 1;
    QTest::newRow("dropped") << 2;
}

// The "all" entries arrive only together with a usable reply. After a bad one the boxes are
// therefore completely empty, with a count of 0 and not 1.
void TestSearch::badParamReplyLeavesFirstEntriesOut()
{
    QFETCH(int, kind);
    FakeBackend::Reply reply = FakeBackend::text("<html>oops</html>");
    // The body is valid JSON with a brand in it, so an entry in the box would show that the body
    // was used in spite of the error status.
    if (kind == 1)
        reply = FakeBackend::status(500, R"({"brands":["X"]})");
    if (kind == 2)
        reply.drop = true;
    m_backend->setCommand("load_search_param", reply);
    OrderSearchDlg *dlg = openDialog();
    // Makes sure the request was really sent. Without it the empty boxes could pass merely because
    // nothing had happened yet.
    QVERIFY(m_backend->waitForRequests(1));
    QTRY_VERIFY(settled());
    QCOMPARE(dlg->form()->cbBrand->count(), 0);
    QCOMPARE(dlg->form()->cbCatelog->count(), 0);
}

void TestSearch::ranges_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // Seven days are subtracted from today and both ends count: 5 March 2024 goes back over the
    // leap day to 27 February.
    QTest::newRow("7 days") << "过去7天" << QDate(2024, 3, 5) << QDate(2024, 2, 27) << QDate(2024, 3, 5);
    QTest::newRow("month so far") << "这个月1号到今天" << QDate(2024, 3, 5) << QDate(2024, 3, 1) << QDate(2024, 3, 5);
    QTest::newRow("last month") << "上个月" << QDate(2024, 3, 5) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("last month in January") << "上个月" << QDate(2024, 1, 15) << QDate(2023, 12, 1) << QDate(2023, 12, 31);
    // The two whole months before the current one, without the current one. From February this
    // starts in the previous year: 1 December to 31 January.
    QTest::newRow("two months in February") << "上2个月" << QDate(2024, 2, 10) << QDate(2023, 12, 1) << QDate(2024, 1, 31);
    QTest::newRow("two months in January") << "上2个月" << QDate(2024, 1, 10) << QDate(2023, 11, 1) << QDate(2023, 12, 31);
    QTest::newRow("this year") << "今年开始到今天" << QDate(2024, 3, 5) << QDate(2024, 1, 1) << QDate(2024, 3, 5);
    QTest::newRow("last year") << "去年开始到今天" << QDate(2024, 3, 5) << QDate(2023, 1, 1) << QDate(2024, 3, 5);
    // An entry that is not known is treated like the seven-day one: 1 March 2024 minus 7 days is
    // 23 February.
    QTest::newRow("unknown") << "别的" << QDate(2024, 3, 1) << QDate(2024, 2, 23) << QDate(2024, 3, 1);
}

// The day is passed in as an argument, so month ends, leap years and January can be tested
// whatever the clock says.
void TestSearch::ranges()
{
    QFETCH(QString, entry);
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const DateScope::Range range = OrderSearchDlg::rangeFor(entry, today);
    QCOMPARE(range.from, from);
    QCOMPARE(range.to, to);
}

void TestSearch::choosingARangeSetsTheDates()
{
    OrderSearchDlg *dlg = openDialog();
    QTRY_VERIFY(settled());
    Ui::OrderSearchDlg *ui = dlg->form();
    const QDate today = QDate::currentDate();
    // The range of the first entry is applied on opening, before anything is chosen.
    QCOMPARE(ui->deFrom->date(), today.addDays(-7));
    QCOMPARE(ui->deTo->date(), today);

    // The user steps down the box to "今年开始到今天", then back to "过去7天".
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(ui->cbDateScope, Qt::Key_Down);
    // Four steps down from index 0 reach index 4, the fifth entry.
    QCOMPARE(ui->cbDateScope->currentText(), QString("今年开始到今天"));
    QCOMPARE(ui->deFrom->date(), QDate(today.year(), 1, 1));
    QCOMPARE(ui->deTo->date(), today);
    QTest::keyClick(ui->cbDateScope, Qt::Key_Home);
    QCOMPARE(ui->cbDateScope->currentText(), QString("过去7天"));
    QCOMPARE(ui->deFrom->date(), today.addDays(-7));
    // Choosing a range does not search.
    QCOMPARE(m_backend->requestCount(), 1);
}

void TestSearch::datesInOneFormWhateverTheLocale()
{
    // A default-constructed QLocale is a copy of the current default, kept here to be put back.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    OrderSearchDlg *dlg = openDialog();
    // Restored before the first check, because a failing check returns at once and would leave the
    // US locale to the tests that follow.
    QLocale::setDefault(old);
    QTRY_VERIFY(settled());
    dlg->form()->deFrom->setDate(QDate(2024, 3, 1));
    dlg->form()->deTo->setDate(QDate(2024, 3, 9));
    QCOMPARE(dlg->form()->deFrom->text(), QString("2024-03-01"));
    // Only the start is compared; what follows the keywords is left open here.
    QVERIFY(dlg->queryString().startsWith("&from=2024-03-01&to=2024-03-09&keywords="));
}

void TestSearch::keywordsArriveUnchanged_data()
{
    QTest::addColumn<QString>("keywords");
    // Characters with a meaning of their own in a query. Unescaped, "&" would end the value after
    // "a", "#" would start the fragment and "+" could be read as a blank.
    QTest::newRow("specials and Chinese") << "a&b=c#d+e 门";
    // A bare "%" has to be escaped itself, or a decoder may take it for the start of an escape
    // sequence.
    QTest::newRow("percent") << "50%off/x?y";
    QTest::newRow("empty") << "";
}

void TestSearch::keywordsArriveUnchanged()
{
    QFETCH(QString, keywords);
    m_backend->setCommand("advance_search", FakeBackend::json("[]"));
    OrderSearchDlg *dlg = openDialog();
    QTRY_VERIFY(settled());
    typeText(dlg->form()->leKeywords, keywords);
    // Separates typing from encoding: if this holds and the comparison with the request fails, the
    // query is at fault and not the input.
    QCOMPARE(dlg->form()->leKeywords->text(), keywords);

    // The test sends the request itself with the dialog's query, so the encoding is checked
    // without the order table.
    QNetworkReply *reply = MyNetwork::instance()->getData("&cmd=advance_search" + dlg->queryString());
    QTRY_VERIFY(reply->isFinished());
    reply->deleteLater();
    const FakeBackend::Request request = m_backend->lastRequest();
    QCOMPARE(request.queryValue("cmd"), QString("advance_search"));
    QCOMPARE(request.queryValue("keywords"), keywords);
    QCOMPARE(request.queryValue("from"), QDate::currentDate().addDays(-7).toString("yyyy-MM-dd"));
    QCOMPARE(request.queryValue("to"), QDate::currentDate().toString("yyyy-MM-dd"));
    QCOMPARE(request.queryValue("uid"), QString("7"));
}

void TestSearch::returnAndButtonEachSearchOnce()
{
    OrderSearchDlg *dlg = openDialog();
    QTRY_VERIFY(settled());
    QSignalSpy spy(dlg, &OrderSearchDlg::sSearch);
    typeText(dlg->form()->leKeywords, "门");
    QTest::keyClick(dlg->form()->leKeywords, Qt::Key_Return);
    // Checked without waiting, so the signal has to be emitted while the key is handled. A Return
    // that also set off the button would count 2 here.
    QCOMPARE(spy.count(), 1);
    QTest::mouseClick(dlg->form()->tbSearch, Qt::LeftButton);
    QCOMPARE(spy.count(), 2);
    // The dialog stays open for the next search.
    QVERIFY(dlg->isVisible());
}

// Here the dialog belongs to the view and m_dlg stays null. Both go when the local view is
// destroyed, before cleanup() runs.
void TestSearch::searchFillsTheOrderTable()
{
    // The only column is fed from "order_code", so column 0 shows "S-41" and the "id" of a row
    // does not appear there.
    m_backend->setCommand("load_order_header", FakeBackend::json(R"([{"label":"订单号","name":"order_code"}])"));
    m_backend->setCommand("advance_search", FakeBackend::chunked(FakeBackend::json(
        R"([{"id":"41","order_code":"S-41"},{"id":"42","order_code":"S-42 门"}])"), 4));

    OrderView view;
    view.show();
    QTRY_VERIFY(settled());
    // The table makes its search window once, as its child, and shows it.
    view.showSearchDlg();
    OrderSearchDlg *dlg = view.searchDlg();
    QVERIFY(dlg);
    QCOMPARE(dlg->parent(), &view);
    QTRY_VERIFY(dlg->isVisible());
    view.showSearchDlg();
    // The same pointer means that the second call reused the window.
    QCOMPARE(view.searchDlg(), dlg);
    // Lets the requests of the opened dialog finish first, so that the last request read at the
    // end is the search.
    QTRY_VERIFY(settled());

    typeText(dlg->form()->leKeywords, "a&b=c#d+e 门");
    QTest::mouseClick(dlg->form()->tbSearch, Qt::LeftButton);
    // The reply comes in after the click, so the row count is polled and not compared at once.
    QTRY_COMPARE(view.model()->rowCount(), 2);
    QTRY_VERIFY(settled());
    QCOMPARE(view.model()->index(0, 0).data().toString(), QString("S-41"));
    QCOMPARE(view.model()->index(1, 0).data().toString(), QString("S-42 门"));
    QCOMPARE(m_backend->lastRequest().queryValue("keywords"), QString("a&b=c#d+e 门"));
}

QTEST_MAIN(TestSearch)
#include "tst_orders_search.moc"
