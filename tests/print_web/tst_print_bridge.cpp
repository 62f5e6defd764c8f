// The page bridge's printing called as a page calls it, with Casora's own
// host of the print front end and the real print wizard, against the fake
// back-end: print and its portal list, showReport with record ids or a
// callback address, print2 and the run-time store, tryPrint, the report
// parameters, the page-setup methods, and a wizard let go while showReport
// waits for its configuration.
#include "fakebackend.h"
#include "mynetwork.h"
#include "printhost.h"
#include "printsite.h"
#include "reportfilepanel.h"
#include "reportfileview.h"
#include "reportview.h"
#include "reportwizard.h"
#include "runstatus.h"
#include "tempprogramdir.h"
#include "viewfixture.h"
#include "vqjavascript.h"
#include "xreportpreviewoutput.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMetaMethod>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using ViewFixture::pagedTemplate;
using ViewFixture::pdfText;

namespace {

// Answer to load_report_config. It names two templates, so a wizard filled from it lists two rows,
// with A first.
const char kConfig[] = R"({"db":{"host":"127.0.0.1","dbname":"d","dbusername":"u","dbpassword":"p"},)"
                       R"("names":[{"name":"A","force":"1"},{"name":"B"}]})";

// A template that prints the parameters uid and base_url and the page's own parameter "a".
QByteArray parameterTemplate()
{
    // The three fields stand on one line at x positions 0, 35 and 140, so the text of the printed
    // page reads uid, base_url, a in that order.
    return "<XReport version='2.0'><options><pagesize>A4</pagesize></options>"
           "<datasources><datasource id='d' type='txt'>x</datasource></datasources>"
           "<details><detail datasource='d' height='8'><items>"
           "<field id='u' ftype='par' posX='0' posY='0' width='30' height='6'>uid</field>"
           "<field id='b' ftype='par' posX='35' posY='0' width='100' height='6'>base_url</field>"
           "<field id='a' ftype='par' posX='140' posY='0' width='20' height='6'>a</field>"
           "</items></detail></details></XReport>";
}

} // namespace

// The bridge's calls hand back no wizard, so the tests fetch it with ReportWizard::getinstance()
// and the same app key. For a key that already has a wizard the second argument does not matter;
// the tests pass "x" there, and userId() still gives the id the bridge set.
class TestPrintBridge : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tryPrintBeforePrint2();
    void printAsksThePortal_data();
    void printAsksThePortal();
    void printReusesTheWizard_data();
    void printReusesTheWizard();
    void showReportWithRecordIds();
    void showReportWithCallbackAddress();
    void showReportRefusesAnUnsafeUserId();
    void print2FillsTheStoreFirst();
    void tryPrintAfterPrint2();
    void reportParametersAndTheStore();
    void pageSetupChangesNothing();
    void showReportLetGoWhileWaiting();
    void eachRequestReportsItsOwnPrint();

private:
    // Prints the wizard's current template through the print dialog into a PDF file.
    QString printThroughDialog(ReportWizard *wizard);

    // Made in init() and deleted in cleanup(), so folder, back-end and wizards are new for each
    // test. RunStatus and the bridge's static members are shared by the whole program and carry
    // over.
    PrintSite *m_site = nullptr;
    QTemporaryDir m_home;
};

void TestPrintBridge::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
    installPrintHost();
}

void TestPrintBridge::init()
{
    m_site = new PrintSite;
    m_site->backend.setCommand("load_report_config", FakeBackend::json(kConfig));
    // printThroughDialog() leaves an answer installed that writes into the previous site's folder;
    // this puts the default answer back.
    ViewFixture::answerPrintDialog(ViewFixture::PrintAnswer());
    // A static member: a slot address set by one test would otherwise still be there in the next
    // and add a request to its prints.
    VqJavascript::printSlotUrl.clear();
}

void TestPrintBridge::cleanup()
{
    delete m_site;
    m_site = nullptr;
}

// Installs the answer first and then triggers the action, because the print dialog is answered
// while trigger() runs. The path is returned without a check that the file exists; callers look at
// the PDF's text or at the requests that follow the print.
QString TestPrintBridge::printThroughDialog(ReportWizard *wizard)
{
    const QString pdf = m_site->prog.filePath("printed.pdf");
    // The path is captured by value, since the answer stays installed after this method has
    // returned.
    ViewFixture::answerPrintDialog({true, QString(), 0, 0, [pdf](QPrinter *printer) {
                                        printer->setOutputFormat(QPrinter::PdfFormat);
                                        printer->setOutputFileName(pdf);
                                    }});
    QAction *print = wizard->findChild<QAction *>("actionPrint");
    print->trigger();
    return pdf;
}

// Has to stay the first test. Qt Test runs the slots in the order of their declaration, and a
// later print2 call puts an app key into the shared store that cleanup() does not take out.
void TestPrintBridge::tryPrintBeforePrint2()
{
    // No print2 yet: the store's app key is empty, and so is the wizard's key.
    QCOMPARE(RunStatus::instance()->appKey(), QString());
    m_site->prog.writeFile("reports/a.xml", pagedTemplate(1, "Template a"));
    VqJavascript bridge;
    bridge.tryPrint("a");
    // An empty user id shows that this is the wizard tryPrint() made; a newly created one would
    // have been given "x".
    ReportWizard *wizard = ReportWizard::getinstance(QString(), "x");
    QCOMPARE(wizard->appKey(), QString());
    QCOMPARE(wizard->userId(), QString());
    QVERIFY(wizard->isVisible());
    QCOMPARE(wizard->windowTitle(), QString("打印向导  -- a"));
    // Checked without waiting: the template has been rendered when tryPrint() returns.
    QVERIFY(wizard->view()->output());
}

// The list is split at commas, each part is put in single quotes and the whole in brackets. Empty
// parts stay as '', parts with other characters than letters, digits, _ and - are left out, and if
// nothing remains the result is ('').
void TestPrintBridge::printAsksThePortal_data()
{
    QTest::addColumn<QString>("uidList");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("two ids") << "7,9" << "('7','9')";
    QTest::newRow("empty list") << "" << "('')";
    QTest::newRow("trailing comma") << "7," << "('7','')";
    QTest::newRow("empty part kept") << "7,,9" << "('7','','9')";
    QTest::newRow("letters, digits, _ and -") << "u_1-a,用户2" << "('u_1-a','用户2')";
    // Split at the commas this gives 7, then 9') or ('1'='1, then 8. The middle part has quotes,
    // brackets and blanks and is left out whole, not stripped down to a 9.
    QTest::newRow("a quote is dropped") << "7,9') or ('1'='1,8" << "('7','8')";
    QTest::newRow("only unsafe ids") << "x y,a;b" << "('')";
}

void TestPrintBridge::printAsksThePortal()
{
    QFETCH(QString, uidList);
    QFETCH(QString, quoted);
    m_site->backend.setRoute("appReportTemplate/getReportsTest",
                        FakeBackend::json(R"([{"name":"P1","url":"","id":"1","user_id":"7","user_key":"orders"},)"
                                          R"({"name":"P2","url":"","id":"2","user_id":"9","user_key":"orders"}])"));
    VqJavascript bridge;
    bridge.print("7", "orders", uidList);
    // The ids of the latest print() call are kept in static members, so they can be read without
    // the bridge object.
    QCOMPARE(VqJavascript::printUserId, QString("7"));
    QCOMPARE(VqJavascript::printAppKey, QString("orders"));
    ReportWizard *wizard = ReportWizard::getinstance("orders", "x");
    QVERIFY(wizard->isVisible());
    // Unlike showReport(), print() returns before its list has arrived, so both the request and
    // the rows are waited for.
    QVERIFY(m_site->backend.waitForRequestWith("r", "appReportTemplate/getReportsTest"));
    const FakeBackend::Request request = m_site->backend.requestsWith("r", "appReportTemplate/getReportsTest").first();
    // The list is asked from the portal, the "app_index" endpoint, and not from the site under
    // /vesk2015/.
    QCOMPARE(request.path, QString("/appindex/index.php"));
    QCOMPARE(request.queryValue("user_key"), QString("orders"));
    QCOMPARE(request.queryValue("user_id"), quoted);
    QTRY_COMPARE(wizard->filePanel()->view()->count(), 2);
    QCOMPARE(wizard->filePanel()->view()->item(1)->text(), QString("P2"));
}

void TestPrintBridge::printReusesTheWizard_data()
{
    QTest::addColumn<bool>("firstSent");
    // The page asks again while the first list is on its way: the first
    // request has reached the back-end (its answer held back until the
    // second list is shown) ...
    QTest::newRow("first list asked, answered late") << true;
    // ... or is still waiting for a connection when the second call drops
    // it, so it is never sent.
    QTest::newRow("first list dropped before it is sent") << false;
}

// Two print() calls for one app key share a wizard, and the second replaces the list the first
// asked for. Whether the first request is already at the back-end or still queued, its list must
// not end up on the screen.
void TestPrintBridge::printReusesTheWizard()
{
    QFETCH(bool, firstSent);
    // Each user has a list of its own, so a list shown for the wrong user is
    // caught. Held requests (the first user's, and the ones that keep the
    // connections busy) are answered with the first user's list.
    const QByteArray sevenList = R"([{"name":"S1","url":"","id":"1","user_id":"7","user_key":"orders"},)"
                                 R"({"name":"S2","url":"","id":"2","user_id":"7","user_key":"orders"}])";
    const QByteArray eightList = R"([{"name":"E1","url":"","id":"3","user_id":"8","user_key":"orders"}])";
    // Answers user 8 at once and holds back everything else until answerStalled() is called, so
    // the test decides when the first user's list arrives.
    m_site->backend.setHandler([eightList](const FakeBackend::Request &r) {
        if (r.queryValue("user_id") == "('8')")
            return FakeBackend::json(eightList);
        FakeBackend::Reply held;
        held.stall = true;
        return held;
    });
    const auto shownNames = [](ReportWizard *wizard) {
        QStringList names;
        for (int row = 0; row < wizard->filePanel()->view()->count(); ++row)
            names << wizard->filePanel()->view()->item(row)->text();
        return names;
    };
    // The users whose list request is over (answered, failed or dropped):
    // when one is reported, the wizard has taken its answer or left it.
    MyNetwork *portal = MyNetwork::instance("reports_template");
    QStringList over;
    // Context object for the connection below. The network object outlives this test, so the
    // connection has to end with it; declared after the list, watch is destroyed first, and the
    // lambda can't write to a list that is gone.
    QObject watch;
    connect(portal, &QNetworkAccessManager::finished, &watch, [&over](QNetworkReply *reply) {
        // Fully decoded, so that the value can be compared with the plain text ('7') whatever was
        // percent-encoded in the address.
        over << QUrlQuery(reply->url()).queryItemValue("user_id", QUrl::FullyDecoded);
    });

    // The endpoint sends at most six requests to one host and port at a
    // time; with six held, a new one waits in its queue, unsent.
    QList<QNetworkReply *> busy;
    // Runs on every way out, including the early return of a failed check, and before the list it
    // refers to is destroyed.
    const auto freeBusy = qScopeGuard([&busy] { qDeleteAll(busy); });
    if (!firstSent) {
        for (int i = 0; i < 6; ++i)
            busy << portal->getData(m_site->backend.url("/busy"), true);
        // All six must have reached the back-end before print() is called; with a connection still
        // free, the first list request would be sent and not queued.
        QTRY_COMPARE(m_site->backend.requestsOnPath("/busy").size(), 6);
    }

    VqJavascript bridge;
    bridge.print("7", "orders", "7");
    QPointer<ReportWizard> first = ReportWizard::getinstance("orders", "x");
    // Makes sure the first request is out before the second call; otherwise this row could turn
    // into the other case.
    if (firstSent)
        QVERIFY(m_site->backend.waitForRequestWith("user_id", "('7')"));
    // Closing only hides the wizard here: the next print() finds the same object and shows it
    // again.
    first->close();
    bridge.print("8", "orders", "8");
    QCOMPARE(ReportWizard::getinstance("orders", "x"), first.data());
    // The reused wizard and its file panel keep the user id they were created with. The new user
    // shows in the static printUserId and in the list that is fetched.
    QCOMPARE(first->userId(), QString("7"));
    QCOMPARE(first->filePanel()->view()->userId(), QString("7"));
    QCOMPARE(VqJavascript::printUserId, QString("8"));
    QVERIFY(first->isVisible());

    // Answering the six held requests frees their connections, so the queued request for user 8
    // can go out.
    if (!firstSent)
        m_site->backend.answerStalled(FakeBackend::json(sevenList));
    QVERIFY(m_site->backend.waitForRequestWith("user_id", "('8')"));
    QTRY_COMPARE(shownNames(first), QStringList({"E1"}));
    // The first list, answered now if anything still waits for it, does not
    // replace the newer one.
    m_site->backend.answerStalled(FakeBackend::json(sevenList));
    // Waits until the first request is reported as over. Without this the next check could pass
    // merely because the late answer had not arrived yet.
    QTRY_VERIFY(over.contains("('7')"));
    QCOMPARE(shownNames(first), QStringList({"E1"}));
    // Confirms that this row tested the queued case: the first request never reached the back-end.
    if (!firstSent)
        QVERIFY(m_site->backend.requestsWith("user_id", "('7')").isEmpty());
}

// Follows one request with record ids from the call to the print: one configuration request, the
// wizard's fields, the parameters on the page, and the two reports sent afterwards.
void TestPrintBridge::showReportWithRecordIds()
{
    m_site->prog.writeFile("reports/A.xml", parameterTemplate());
    VqJavascript bridge;
    VqJavascript::printSlotUrl.clear();
    bridge.setPrintSlot(m_site->backend.url("/slot?order=3"));
    QCOMPARE(VqJavascript::printSlotUrl, m_site->backend.url("/slot?order=3"));
    // The same name is added twice on purpose; the later value replaces the earlier, so the report
    // gets "2".
    bridge.addReportParam("a", "1");
    bridge.addReportParam("a", "2");
    bridge.showReport("orders", "12,13", "7");

    // The configuration has arrived when the call returns.
    const QList<FakeBackend::Request> config = m_site->backend.requestsWith("cmd", "load_report_config");
    QCOMPARE(config.size(), 1);
    QCOMPARE(config.first().queryValue("app_key"), QString("orders"));
    QCOMPARE(config.first().queryValue("uid"), QString("7"));
    QCOMPARE(config.first().queryValue("ids"), QString("12,13"));
    ReportWizard *wizard = ReportWizard::getinstance("orders", "x");
    QVERIFY(wizard->isVisible());
    QCOMPARE(wizard->userId(), QString("7"));
    QCOMPARE(wizard->ids(), QString("12,13"));
    // "12,13" is not an address, so it is kept as ids and the callback stays empty; the two
    // exclude each other.
    QCOMPARE(wizard->callbackUrl(), QString());
    QCOMPARE(wizard->filePanel()->view()->count(), 2);
    // Only a comes from the page. showReport() supplies uid from its last argument and base_url as
    // the site's folder, without the query that the "report_base_url" endpoint carries.
    const QMap<QString, QString> params{{"a", "2"}, {"base_url", m_site->backend.url("/vesk2015/")}, {"uid", "7"}};
    QCOMPARE(wizard->view()->reportParams(), params);

    // A print: the print log and the print slot, each with the template's name.
    wizard->renderReport("A");
    // Forgets the configuration request, so the counts below cover the print alone.
    m_site->backend.clearRequests();
    const QString pdf = printThroughDialog(wizard);
    // The fields from left to right: uid 7, the site's address, then 2 for a.
    QCOMPARE(pdfText(pdf).simplified(), QString("7 %1 2").arg(m_site->backend.url("/vesk2015/")));
    QVERIFY(m_site->backend.waitForRequests(2));
    const QList<FakeBackend::Request> logs = m_site->backend.requestsWith("cmd", "save_print_log");
    QCOMPARE(logs.size(), 1);
    QCOMPARE(logs.first().path, QString("/vesk2015/"));
    QCOMPARE(logs.first().queryValue("app_key"), QString("orders"));
    QCOMPARE(logs.first().queryValue("ids"), QString("12,13"));
    QCOMPARE(logs.first().queryValue("uid"), QString("7"));
    QCOMPARE(logs.first().queryValue("name"), QString("A"));
    const QList<FakeBackend::Request> slot = m_site->backend.requestsOnPath("/slot");
    QCOMPARE(slot.size(), 1);
    // The slot address already had a query of its own; order=3 is kept and the name is added to
    // it.
    QCOMPARE(slot.first().queryValue("order"), QString("3"));
    QCOMPARE(slot.first().queryValue("name"), QString("A"));
}

// showReport() takes an address in the place of the ids. The wizard then has a callback and no
// ids, and a print is reported to the callback instead of the print log.
void TestPrintBridge::showReportWithCallbackAddress()
{
    m_site->prog.writeFile("reports/A.xml", pagedTemplate(1));
    m_site->backend.setPath("/cb", FakeBackend::text("ok"));
    const QString callback = m_site->backend.url("/cb?x=");
    VqJavascript bridge;
    bridge.showReport("orders", callback, "7");
    // The configuration request still carries the address as its ids, although the wizard does not
    // keep it as such.
    QCOMPARE(m_site->backend.requestsWith("cmd", "load_report_config").first().queryValue("ids"), callback);
    ReportWizard *wizard = ReportWizard::getinstance("orders", "x");
    QCOMPARE(wizard->callbackUrl(), callback);
    QCOMPARE(wizard->ids(), QString());

    wizard->renderReport("A");
    m_site->backend.clearRequests();
    printThroughDialog(wizard);
    QVERIFY(m_site->backend.waitForRequests(1));
    // waitForRequests() is content with the first request; the extra time lets an unwanted second
    // one show up before the count is checked.
    QTest::qWait(200);
    // No print log without ids; the callback gets the template's name.
    QCOMPARE(m_site->backend.requestCount(), 1);
    QCOMPARE(m_site->backend.lastRequest().path, QString("/cb"));
    // The template's name is put behind the address as it stands: "/cb?x=" becomes "/cb?x=A".
    QCOMPARE(m_site->backend.lastRequest().queryValue("x"), QString("A"));

    // Only "http://" in small letters makes an address.
    bridge.showReport("finance", "HTTP://127.0.0.1:1/cb?x=", "7");
    // Another app key has a wizard of its own, so nothing of the "orders" request can be left in
    // these fields.
    ReportWizard *finance = ReportWizard::getinstance("finance", "x");
    QCOMPARE(finance->ids(), QString("HTTP://127.0.0.1:1/cb?x="));
    QCOMPARE(finance->callbackUrl(), QString());
}

void TestPrintBridge::showReportRefusesAnUnsafeUserId()
{
    m_site->prog.writeFile("reports/A.xml", parameterTemplate());
    VqJavascript bridge;
    bridge.showReport("orders", "12", "7' or '1'='1");
    ReportWizard *wizard = ReportWizard::getinstance("orders", "x");
    wizard->renderReport("A");
    wizard->view()->exportPdf();
    // The name of the exported file is not fixed here, so the first file in the folder is taken;
    // the program folder is new for this test and holds no older export.
    const QString pdf = m_site->prog.filePath("pdf/") + QDir(m_site->prog.filePath("pdf")).entryList(QDir::Files).first();
    // The report's uid is empty; the rest goes through.
    QCOMPARE(pdfText(pdf).simplified(), m_site->backend.url("/vesk2015/"));
}

// print2() has to fill the store before it asks for the templates. The back-end's handler copies
// the store at the moment of that request, as looking after the call could not tell the order.
void TestPrintBridge::print2FillsTheStoreFirst()
{
    m_site->prog.writeFile("reports/A.xml", pagedTemplate(1));
    RunStatus *status = RunStatus::instance();
    // Switched off beforehand, so that a true value seen by the handler can only have been set by
    // print2().
    status->setSubstitute(false);
    // What the store holds when the configuration is asked for.
    QMap<QString, QString> seen;
    bool substitute = false;
    QString appKey;
    m_site->backend.setHandler([&](const FakeBackend::Request &r) {
        if (r.path == "/tpl") {
            seen = status->params();
            substitute = status->substitute;
            appKey = status->appKey();
            return FakeBackend::json(R"({"names":[{"name":"A","force":"1"},{"name":"C"}]})");
        }
        return FakeBackend::text("ok");
    });
    VqJavascript bridge;
    bridge.clearReportParam();
    bridge.addReportParam("z", "last");
    bridge.addReportParam("b", "first");
    const QString data = m_site->backend.url("/data?n=");
    const QString callback = m_site->backend.url("/done?t=");
    const QString templates = m_site->backend.url("/tpl?k=sell");
    const QString manage = m_site->backend.url("/manage?k=sell");
    bridge.print2(data, callback, templates, "sell", manage);

    // Also shows that the template list was asked for before print2() returned: without the
    // request this would still be false.
    QVERIFY(substitute);
    QCOMPARE(appKey, QString("sell"));
    QCOMPARE(seen.value("substituteUrl"), data);
    QCOMPARE(seen.value("callbackUrl"), callback);
    QCOMPARE(seen.value("manageUrl"), manage);
    QCOMPARE(seen.value("templateUrl"), templates);
    ReportWizard *wizard = ReportWizard::getinstance("sell", "x");
    // The manage address stands in the user id's place.
    QCOMPARE(wizard->userId(), manage);
    QVERIFY(wizard->isVisible());
    QVERIFY(wizard->windowState().testFlag(Qt::WindowMaximized));
    // Just the page's own parameters; uid and base_url, which showReport() adds, are absent.
    QCOMPARE(wizard->view()->reportParams(), (QMap<QString, QString>{{"b", "first"}, {"z", "last"}}));
    QCOMPARE(wizard->filePanel()->view()->count(), 2);
    QCOMPARE(wizard->filePanel()->view()->item(1)->text(), QString("C"));

    // After a print: the store's callback address followed by the template's name.
    QTest::mouseClick(wizard->filePanel()->view()->viewport(), Qt::LeftButton, {},
                      wizard->filePanel()->view()->visualItemRect(wizard->filePanel()->view()->item(0)).center());
    QCOMPARE(wizard->windowTitle(), QString("打印向导  -- A"));
    // The store's substituteUrl with the chosen name behind it, so "/data?n=" gives "/data?n=A".
    QCOMPARE(status->params().value("urlAndName"), data + "A");
    QVERIFY(wizard->dataSourceAction()->isEnabled());
    m_site->backend.clearRequests();
    printThroughDialog(wizard);
    QVERIFY(m_site->backend.waitForRequests(1));
    QTest::qWait(200);
    QCOMPARE(m_site->backend.requestsOnPath("/done").size(), 1);
    QCOMPARE(m_site->backend.requestsOnPath("/done").first().queryValue("t"), QString("A"));
    // A print2() request has no record ids, so the print goes to the callback and leaves no log
    // entry.
    QVERIFY(m_site->backend.requestsWith("cmd", "save_print_log").isEmpty());
}

// tryPrint() takes no app key. It uses the one print2() left in the store, and so reaches the
// "purchase" wizard.
void TestPrintBridge::tryPrintAfterPrint2()
{
    m_site->prog.writeFile("reports/a.xml", pagedTemplate(2, "Try"));
    m_site->backend.setPath("/tpl", FakeBackend::json(R"({"names":[{"name":"a"}]})"));
    VqJavascript bridge;
    bridge.print2(m_site->backend.url("/data?n="), QString(), m_site->backend.url("/tpl"), "purchase", "m");
    QPointer<ReportWizard> purchase = ReportWizard::getinstance("purchase", "x");
    // Closed first, so that being visible afterwards is the work of tryPrint().
    purchase->close();
    bridge.tryPrint("a");
    QVERIFY(purchase->isVisible());
    QCOMPARE(purchase->windowTitle(), QString("打印向导  -- a"));
    QCOMPARE(purchase->currentReportName(), QString("a"));
    // The template was written with two pages, so the count shows that it was really rendered and
    // not just named in the title.
    QCOMPARE(purchase->view()->output()->pageCount(), 2);
    QVERIFY(purchase->filePanel()->view()->item(0)->isSelected());
}

// Of the names added here, uid, darrowDynamicUrl and substituteUrl are copied into the shared
// store, while "other" stays with the page's list. substituteUrl also turns on the substitute
// flag.
void TestPrintBridge::reportParametersAndTheStore()
{
    RunStatus *status = RunStatus::instance();
    status->setSubstitute(false);
    VqJavascript bridge;
    bridge.addReportParam("uid", "42");
    QCOMPARE(status->params().value("uid"), QString("42"));
    QVERIFY(!status->substitute);
    bridge.addReportParam("darrowDynamicUrl", "http://127.0.0.1:1/d");
    QCOMPARE(status->params().value("darrowDynamicUrl"), QString("http://127.0.0.1:1/d"));
    bridge.addReportParam("other", "1");
    QVERIFY(!status->params().contains("other"));
    bridge.addReportParam("substituteUrl", "http://127.0.0.1:1/s?n=");
    QVERIFY(status->substitute);
    QCOMPARE(status->params().value("substituteUrl"), QString("http://127.0.0.1:1/s?n="));

    // Clearing drops the page's list and the substitute flag; the store keeps its values.
    bridge.clearReportParam();
    QVERIFY(!status->substitute);
    QCOMPARE(status->params().value("substituteUrl"), QString("http://127.0.0.1:1/s?n="));
    bridge.showReport("orders", "1", "5");
    // "other" and the rest of the cleared list are gone; what is left was supplied by showReport()
    // itself. The keys of a QMap come sorted, hence the order.
    QCOMPARE(ReportWizard::getinstance("orders", "x")->view()->reportParams().keys(),
             (QStringList{"base_url", "uid"}));
}

// Pages reach these methods by name through the web channel, so their signatures are part of what
// pages depend on. The page-setup calls must exist and be callable, yet send nothing to the
// back-end.
void TestPrintBridge::pageSetupChangesNothing()
{
    const QMetaObject &mo = VqJavascript::staticMetaObject;
    for (const char *signature : {"setPaperSize(QString)", "setPaperSize(double,double)", "setOrientation(int)",
                                  "setPageMargins(double,double,double,double)", "setPrinterName(QString)",
                                  "print(QString,QString,QString)", "print2(QString,QString,QString,QString,QString)",
                                  "tryPrint(QString)", "setPrintSlot(QString)", "showReport(QString,QString,QString)",
                                  "showReport(QString)", "addReportParam(QString,QString)", "clearReportParam()"}) {
        // indexOfMethod() wants the normalized signature, without blanks and with a const QString
        // & written as QString; it gives -1 if there is no such method.
        const int index = mo.indexOfMethod(signature);
        QVERIFY2(index >= 0, signature);
        // QWebChannel publishes public methods only, so a method made protected would vanish for
        // the pages.
        QCOMPARE(mo.method(index).access(), QMetaMethod::Public);
    }
    VqJavascript bridge;
    bridge.setPaperSize("A4");
    bridge.setPaperSize(100, 50);
    bridge.setOrientation(1);
    bridge.setPageMargins(1, 2, 3, 4);
    bridge.setPrinterName("TalvernPDF");
    QCOMPARE(m_site->backend.requestCount(), 0);
}

// showReport() runs an event loop while it waits, and the wizard it is working for can be closed
// from there. The held answer keeps it waiting long enough for the timer to do so.
void TestPrintBridge::showReportLetGoWhileWaiting()
{
    FakeBackend::Reply stalled;
    stalled.stall = true;
    m_site->backend.setCommand("load_report_config", stalled);
    QPointer<ReportWizard> wizard;
    QTimer::singleShot(300, this, [&] {
        wizard = ReportWizard::getinstance("orders", "x");
        ReportWizard::closeAll();
        // The wizard is marked as closing but still exists, as showReport() is not finished with
        // it. This is a check inside a lambda: a failure leaves the lambda, not the test.
        QVERIFY(wizard && wizard->isClosing());
        QTimer::singleShot(100, this, [this] {
            // The good answer is in place before the connections are cut. If the request is sent
            // again it gets a full configuration, and the checks below would notice a closing
            // wizard being filled from it.
            m_site->backend.setCommand("load_report_config", FakeBackend::json(kConfig));
            m_site->backend.closeConnections();
        });
    });
    VqJavascript bridge;
    bridge.showReport("orders", "12", "7");
    // The wizard let go is neither filled nor shown, and goes away.
    QVERIFY(wizard);
    QVERIFY(!wizard->isVisible());
    // Would be "12" if the configuration had been applied.
    QCOMPARE(wizard->ids(), QString());
    // The deletion happens later in the event loop, so the QPointer is polled until it turns null.
    QTRY_VERIFY(!wizard);
}

// All steps use the app key "orders" and so the same wizard. Each request has to replace the
// previous one's target completely, or a print would be reported with old ids or to an old
// callback.
void TestPrintBridge::eachRequestReportsItsOwnPrint()
{
    m_site->prog.writeFile("reports/A.xml", pagedTemplate(1, "Own"));
    m_site->backend.setPath("/cb", FakeBackend::text("ok"));
    m_site->backend.setPath("/done", FakeBackend::text("ok"));
    m_site->backend.setPath("/tpl", FakeBackend::json(R"({"names":[{"name":"A"}]})"));
    const QString callback = m_site->backend.url("/cb?x=");
    RunStatus *status = RunStatus::instance();
    status->setSubstitute(false);
    // The store outlives the single tests, so a callback address left by an earlier print2() is
    // emptied before the first step.
    status->setParam("callbackUrl", QString());
    // Restores the store on every way out, as a failed check returns from the middle of the loop.
    const auto restore = qScopeGuard([status] {
        status->setSubstitute(false);
        status->setParam("callbackUrl", QString());
    });

    // One page, one long-lived wizard: records, then a callback address,
    // then records again, then a print2 request (its own callback in the store).
    struct Step {
        QString ids;        // showReport's ids; "print2" for a print2 request
        QString loggedIds;  // the print log's ids; empty: no print log
        bool callback;      // the showReport callback address is asked for
        bool storeCallback; // print2's callback address is asked for
    };
    // For example, the second step expects no log entry, one request on /cb and none on /done,
    // although the step before it had ids 12,13.
    const QList<Step> steps{{"12,13", "12,13", false, false},
                            {callback, QString(), true, false},
                            {"14", "14", false, false},
                            {"print2", QString(), false, true}};
    VqJavascript bridge;
    bool rendered = false;
    for (const Step &step : steps) {
        const QString what = step.ids;
        if (step.ids == "print2")
            bridge.print2(m_site->backend.url("/data?n="), m_site->backend.url("/done?t="),
                          m_site->backend.url("/tpl"), "orders", "7");
        else
            bridge.showReport("orders", step.ids, "7");
        ReportWizard *wizard = ReportWizard::getinstance("orders", "x");
        // Rendered in the first step only. The later steps print the template the wizard still
        // has, as a user would who leaves the window open between requests.
        if (!rendered) {
            wizard->renderReport("A");
            rendered = true;
        }
        // A new request may set the view to work again, so the print waits until it is idle and
        // has an output.
        QTRY_VERIFY(!wizard->view()->isBusy());
        QVERIFY(wizard->view()->output());
        // Drops the configuration or template request of this step, which would otherwise count
        // towards the expected number.
        m_site->backend.clearRequests();
        printThroughDialog(wizard);
        // Comes to one for each of the four steps: the log entry, /cb, the log entry, then /done.
        const int expected = int(!step.loggedIds.isEmpty()) + int(step.callback) + int(step.storeCallback);
        QVERIFY2(m_site->backend.waitForRequests(expected), qPrintable(what));
        // Gives a wrongly sent extra request time to arrive, so that the exact counts below mean
        // something.
        QTest::qWait(300);
        const QList<FakeBackend::Request> logs = m_site->backend.requestsWith("cmd", "save_print_log");
        QCOMPARE(logs.size(), int(!step.loggedIds.isEmpty()));
        if (!logs.isEmpty()) {
            QCOMPARE(logs.first().queryValue("ids"), step.loggedIds);
            QCOMPARE(logs.first().queryValue("name"), QString("A"));
        }
        QCOMPARE(m_site->backend.requestsOnPath("/cb").size(), int(step.callback));
        QCOMPARE(m_site->backend.requestsOnPath("/done").size(), int(step.storeCallback));
    }
}

int main(int argc, char **argv)
{
    // The wizards and the print dialog are widgets, so a QApplication has to exist before the
    // tests run and outlive the test object.
    QApplication app(argc, argv);
    TestPrintBridge test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_print_bridge.moc"
