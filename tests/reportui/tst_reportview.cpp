// The report view without a database: the configuration exchange, the
// keyword file, the repeat guard, paging and zoom, printing from the
// preview, exports, the designer and the template actions, and Tivolen's
// differences.

#include "dialoganswerer.h"
#include "fakebackend.h"
#include "mynetwork.h"
#include "programstub.h"
#include "reportfilepanel.h"
#include "reportview.h"
#include "smalldisk.h"
#include "tempprogramdir.h"
#include "toolkitflavour.h"
#include "viewfixture.h"
#include "xreport.h"
#include "xreportpreviewoutput.h"
#include "xreportpreviewpagecontainer.h"

#include <QApplication>
#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QtTest>
#include <QElapsedTimer>

using namespace ViewFixture;

// Drives a ReportView against a fake HTTP backend, a temporary program folder and scripted
// dialogs, then checks the signals, requests, files, PDF text and pixels that come out. The
// metatype declared here lets a canned reply travel through a test data column. init() builds a
// fresh folder and backend for every data row and resets the shared state: host parameters, opened
// addresses, captured messages and the print answer. cleanup() restores the flavour and deletes
// both. Tests that switch flavour do so before making the view or writing its template, because
// the template folder follows the flavour in force.
Q_DECLARE_METATYPE(FakeBackend::Reply)

namespace {

// Global because a Qt message handler is a plain function pointer and carries no context. It fills
// only while captureMessages is installed, and init() empties it between rows.
QStringList messages;

// Keeps the text and drops type and category. It doesn't pass the message on to the previous
// handler, so nothing logged while it is installed reaches the console.
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages.append(text);
}

// Runs before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

} // namespace

class TestReportView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void configReplies_data();
    void configReplies();
    void configRequest();
    void configRequestOfTivolen();
    void configFromUrl();
    void configRequestsOverlapping();
    void connectionFailureText_data();
    void connectionFailureText();
    void keywordFile();
    void emptyOrRefusedName_data();
    void emptyOrRefusedName();
    void repeatGuard_data();
    void repeatGuard();
    void previewZoomAndPages();
    void previewOnScreen();
    void printRangeFromPreview();
    void printCancelledOrUnpaintable();
    void failedRenderDropsThePreview();
    void brokenTemplateAsksOnce_data();
    void brokenTemplateAsksOnce();
    void designerMissing();
    void exportsGetStampsAndOpen();
    void imageExport();
    void mailFailures();
    void templateActions();
    void parameters();
    void tivolenPrintLogAndRecordImages();
    void recordImagesOnAFullDisk_data();
    void recordImagesOnAFullDisk();

private:
    ReportView *makeView(const QString &key = "orders");
    void writeTemplate(const QString &name, const QByteArray &content);

    // Owned by this object although raw: init() creates both this and the backend, cleanup()
    // deletes them, so no file or recorded request survives from one data row to the next.
    TempProgramDir *m_prog = nullptr;
    FakeBackend *m_backend = nullptr;
    // Unlike the program folder, this one lives as long as the test object, so settings written by
    // one test function are still there for the next.
    QTemporaryDir m_config;
};

void TestReportView::initTestCase()
{
    // On Linux this is where Qt keeps user settings. It is redirected before the first view
    // exists, so the run neither reads nor changes the settings of the person who starts it.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    install();
    recordOpenings();
}

void TestReportView::init()
{
    m_prog = new TempProgramDir;
    m_prog->enter();
    m_backend = new FakeBackend;
    // The address already has a query of its own. Requests must extend it rather than replace it,
    // which configRequest() checks by looking for r beside app_key, uid and ids.
    MyNetwork::instance("report_base_url")->setUrl(m_backend->url("/index.php?r=appPrint"));
    host() = Host();
    opened().clear();
    messages.clear();
    // A default answer cancels the print dialog, so a test that prints has to set an accepting
    // answer first. Setting an answer also restarts the count of dialogs seen.
    answerPrintDialog(PrintAnswer());
}

// Qt Test calls this after a failed test function too, so a flavour set by one row can't leak into
// the next. The views are held by scoped pointers inside the test functions and are gone before
// the backend and folder are deleted.
void TestReportView::cleanup()
{
    Toolkit::setFlavour(Toolkit::Flavour::Casora);
    // Catches a wait cursor that the finished test left on the application's stack, in tests that
    // don't look at the cursor themselves.
    QVERIFY(!QApplication::overrideCursor());
    delete m_backend;
    delete m_prog;
    m_backend = nullptr;
    m_prog = nullptr;
}

// The view has no parent, so the caller owns it and wraps it in a scoped pointer. The fixed size
// gives the scroll positions and pixel counts a known starting point.
ReportView *TestReportView::makeView(const QString &key)
{
    auto *view = new ReportView(key);
    view->resize(800, 600);
    return view;
}

// The folder depends on the flavour at the moment of the call: "v" goes to reports/v.xml normally
// and to report2/v.xml under Tivolen. A template written before a switch must be written again
// after it. A failed write marks the test as failed but returns only from this helper, so the
// calling test carries on.
void TestReportView::writeTemplate(const QString &name, const QByteArray &content)
{
    QVERIFY(m_prog->writeFile(QString("%1/%2.xml").arg(Toolkit::isTivolen() ? "report2" : "reports", name), content));
}

void TestReportView::construction()
{
    QScopedPointer<ReportView> view(makeView());
    QVERIFY(m_prog->exists("contract/pic"));
    QVERIFY(m_prog->exists("reports"));
    QCOMPARE(view->pageContainer()->showType(), XReportPreviewPageContainer::Continuous);
    QCOMPARE(view->widget(), view->pageContainer());
    QCOMPARE(view->zoom(), 1.1);
    QVERIFY(view->engine());
    QCOMPARE(view->engine()->parent(), view.data());
    QVERIFY(!view->output());
    QCOMPARE(view->appKey(), QString("orders"));
    // The template panel is made on first request, a child of the view, and kept.
    ReportFilePanel *panel = view->filePanel();
    QVERIFY(panel);
    QCOMPARE(panel->parent(), view.data());
    QCOMPARE(panel->appKey(), QString("orders"));
    QCOMPARE(view->filePanel(), panel);

    QMenu menu;
    view->fillContextMenu(&menu);
    QStringList texts;
    for (QAction *a : menu.actions())
        texts << (a->isSeparator() ? QString("-") : a->text());
    // Separators are recorded as "-", so the list pins the grouping as well as the order. A new or
    // moved action has to be entered here too.
    QCOMPARE(texts, (QStringList{"刷新(&R)", "-", "保存为图片(&E)...", "-", "共享模板(&U)", "下载模板(&U)", "-",
                                 "修改模板(&E)...", "浏览模板(&V)..."}));
}

void TestReportView::configReplies_data()
{
    QTest::addColumn<FakeBackend::Reply>("reply");
    QTest::addColumn<QStringList>("names");   // {"kept"} = the earlier configuration stays
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("host");

    // The third entry has no name and the second no force. Each gap must become an empty string,
    // giving names 送货单, b, "" and flags 1, "", 1, so that the two lists still match by index.
    const QByteArray names = R"("names":[{"name":"送货单","force":"1"},{"name":"b"},{"force":"1"}])";
    // Puts the optional db part before the names and adds the comma only when there is one: an
    // empty argument gives {"names":[...]}, which is still valid JSON.
    auto reply = [&](const QByteArray &db) { return FakeBackend::json("{" + db + (db.isEmpty() ? "" : ",") + names + "}"); };
    const QStringList n{"送货单", "b", ""};
    const QStringList f{"1", "", "1"};
    QTest::newRow("port number") << reply(R"("db":{"host":"db.site","dbname":"shop","dbusername":"u","dbpassword":"p","dbport":3307})")
                                 << n << f << 3307 << "db.site";
    QTest::newRow("port text") << reply(R"("db":{"host":"h","dbport":"3307"})") << n << f << 3307 << "h";
    // From here on the port is zero, empty, absent or unreadable, and each case must give 3306,
    // the MySQL default, instead of 0 or the port of the earlier configuration.
    QTest::newRow("port 0") << reply(R"("db":{"host":"h","dbport":0})") << n << f << 3306 << "h";
    QTest::newRow("port empty") << reply(R"("db":{"host":"h","dbport":""})") << n << f << 3306 << "h";
    QTest::newRow("port absent") << reply(R"("db":{"host":"h"})") << n << f << 3306 << "h";
    QTest::newRow("port not a number") << reply(R"("db":{"host":"h","dbport":"x1"})") << n << f << 3306 << "h";
    // A valid reply without db replaces the old database settings as a whole: the expected host is
    // empty, not "old".
    QTest::newRow("no db") << reply("") << n << f << 3306 << "";
    // For the "kept" rows the flags, port and host columns are only fillers. configReplies()
    // returns before it would read them.
    QTest::newRow("not JSON") << FakeBackend::text("<html>error</html>") << QStringList{"kept"} << QStringList() << 0 << "";
    // The body is a usable configuration on purpose. It shows that the HTTP status decides, and
    // that the name x is not taken over from an error reply.
    QTest::newRow("HTTP error") << FakeBackend::json("{\"names\":[{\"name\":\"x\"}]}", 500) << QStringList{"kept"}
                                << QStringList() << 0 << "";
    FakeBackend::Reply dropped;
    dropped.drop = true;
    QTest::newRow("no reply") << dropped << QStringList{"kept"} << QStringList() << 0 << "";
}

void TestReportView::configReplies()
{
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(QStringList, names);
    QFETCH(QStringList, flags);
    QFETCH(int, port);
    QFETCH(QString, host);

    QScopedPointer<ReportView> view(makeView());
    // The starting values differ from those the replies bring: port 4000 is neither 3306 nor 3307.
    // A setting wrongly kept or wrongly overwritten therefore shows up in the comparisons below.
    view->setupConfig(R"({"db":{"host":"old","dbport":"4000","dbpassword":"old-pw"},"names":[{"name":"old","force":"0"}]})");
    m_backend->setCommand("load_report_config", reply);
    QSignalSpy done(view.data(), &ReportView::sConfigDone);
    view->downloadConfig("7", "12");
    // downloadConfig() waits for the reply itself, and the signal comes exactly once even when the
    // request failed. A caller can rely on it to go on, but not as proof that a new configuration
    // arrived.
    QCOMPARE(done.count(), 1);   // before the call returned
    QVERIFY(!QApplication::overrideCursor());
    if (names == QStringList{"kept"}) {
        QCOMPARE(view->reportNames(), QStringList{"old"});
        QCOMPARE(view->reportForceFlags(), QStringList{"0"});
        QCOMPARE(view->databaseSettings().port, 4000);
        QCOMPARE(view->databaseSettings().password, QString("old-pw"));
        return;
    }
    QCOMPARE(view->reportNames(), names);
    QCOMPARE(view->reportForceFlags(), flags);
    QCOMPARE(view->databaseSettings().port, port);
    QCOMPARE(view->databaseSettings().host, host);
}

void TestReportView::configRequest()
{
    QScopedPointer<ReportView> view(makeView("orders"));
    m_backend->setCommand("load_report_config", FakeBackend::json(R"({"names":[]})"));
    // The ids contain an ampersand to test the encoding. Unencoded, the server would read ids as
    // "12,13" and see a separate item x with value 1; encoded, the whole text comes back as one
    // value.
    view->downloadConfig("7", "12,13&x=1");
    QCOMPARE(m_backend->requestCount(), 1);
    const FakeBackend::Request r = m_backend->lastRequest();
    QCOMPARE(r.path, QString("/index.php"));
    QCOMPARE(r.queryValue("r"), QString("appPrint"));
    QCOMPARE(r.queryValue("app_key"), QString("orders"));
    QCOMPARE(r.queryValue("uid"), QString("7"));
    QCOMPARE(r.queryValue("ids"), QString("12,13&x=1"));
    QVERIFY(!r.hasQueryItem("x"));
}

void TestReportView::configRequestOfTivolen()
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    // Tivolen's requests go through the unnamed network instance, while the other flavour uses the
    // one called report_base_url. The path checked below shows which of the two was used.
    MyNetwork::instance()->setUrl(m_backend->url("/tivolen.php?r=app"));
    QScopedPointer<ReportView> view(makeView("orders"));
    m_backend->setCommand("load_report_config", FakeBackend::json(R"({"names":[{"name":"label"}]})"));
    QSignalSpy done(view.data(), &ReportView::sConfigDone);
    view->downloadConfig("7", "12");
    QCOMPARE(done.count(), 1);
    const FakeBackend::Request r = m_backend->lastRequest();
    QCOMPARE(r.path, QString("/tivolen.php"));
    QCOMPARE(r.queryValue("app_key"), QString("orders"));
    // The view was given user 7 and id 12, but in this flavour neither may appear in the request;
    // only the category is sent.
    QVERIFY(!r.hasQueryItem("uid"));
    QVERIFY(!r.hasQueryItem("ids"));
    QCOMPARE(view->reportNames(), QStringList{"label"});
}

void TestReportView::configFromUrl()
{
    QScopedPointer<ReportView> view(makeView());
    // The reply is registered by path alone, so it also answers the address with a query used
    // below.
    m_backend->setPath("/templates", FakeBackend::json(R"({"names":[{"name":"a","force":"1"}]})"));
    QSignalSpy done(view.data(), &ReportView::sConfigDone);
    // The caller's own wait cursor is left as it is.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    view->downloadConfigFromUrl(m_backend->url("/templates?key=%E8%AE%A2"));
    // Qt keeps override cursors on a stack. The view may remove only what it pushed itself, so the
    // caller's busy cursor has to be on top again once the call returns.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QApplication::restoreOverrideCursor();
    QCOMPARE(done.count(), 1);
    QCOMPARE(view->reportNames(), QStringList{"a"});
    // Compares the raw request target, so the percent escapes must arrive byte for byte. Decoding
    // them, or encoding them again into %25E8, would fail here.
    QCOMPARE(m_backend->lastRequest().target, QByteArray("/templates?key=%E8%AE%A2"));
}

void TestReportView::configRequestsOverlapping()
{
    QScopedPointer<ReportView> view(makeView());
    // Returns the uid as the template name, so the configuration the view holds tells which reply
    // was handled last. Only the request from "slow" is held back by 400 ms.
    m_backend->setHandler([](const FakeBackend::Request &r) {
        FakeBackend::Reply reply = FakeBackend::json("{\"names\":[{\"name\":\"" + r.queryValue("uid").toUtf8() + "\"}]}");
        if (r.queryValue("uid") == "slow")
            reply.delayMs = 400;
        return reply;
    });
    QSignalSpy done(view.data(), &ReportView::sConfigDone);
    QStringList seen;
    // Notes the first name at the moment of the signal. Reading it after both calls would show
    // only the final state and lose the order.
    connect(view.data(), &ReportView::sConfigDone, this, [&] { seen << view->reportNames().value(0); });
    // A second request while the first one waits: each reply is handled in
    // the order it arrives and announces itself once.
    QTimer::singleShot(100, view.data(), [&] { view->downloadConfig("fast", ""); });
    // While this call waits, events keep running. The timer fires at about 100 ms and sends
    // "fast", whose reply is handled while "slow" is still open until at least 400 ms. Both
    // signals have come by the time this outer call returns, and the view ends with the
    // configuration that arrived last.
    view->downloadConfig("slow", "");
    QCOMPARE(done.count(), 2);
    QCOMPARE(seen, (QStringList{"fast", "slow"}));
}

void TestReportView::connectionFailureText_data()
{
    QTest::addColumn<bool>("tivolen");
    QTest::newRow("Casora") << false;
    QTest::newRow("Tivolen") << true;
}

void TestReportView::connectionFailureText()
{
    QFETCH(bool, tivolen);
    // A missing driver is a failure and not a skip: without it the dialog would show a driver
    // error, and the connection text would go untested.
    if (!QSqlDatabase::isDriverAvailable("QMYSQL"))
        QFAIL("the Qt MySQL driver is missing");
    if (tivolen)
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the server right after reading the number
    // leaves a port where nobody listens, so the connection is refused quickly instead of running
    // into a timeout.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();

    const QString secret = "Geheim-Pa55";
    QLoggingCategory::setFilterRules("talvern.*=true");
    // Installed before setupConfig() so that the set-up line is caught as well. The filter rule
    // above enables the program's own logging categories, without which the search for that line
    // could find nothing.
    const QtMessageHandler old = qInstallMessageHandler(captureMessages);
    QScopedPointer<ReportView> view(makeView());
    view->setupConfig(QString(R"({"db":{"host":"127.0.0.1","dbname":"shop","dbusername":"talvern","dbpassword":"%1","dbport":%2}})")
                          .arg(secret)
                          .arg(port));
    DialogAnswerer dialogs;
    view->openDatabase(view->databaseSettings(), "Vostra");
    // Put back before the first comparison. A failing comparison returns from the function at once
    // and would otherwise leave the capturing handler in place for the following tests.
    qInstallMessageHandler(old);
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().title, QString("连接错误"));
    const QString text = dialogs.last().text;
    // The flavours differ only in this first line: Tivolen names just the database, the other adds
    // user, port and host. The rest of the text is checked by one pattern for both.
    const QString first = tivolen ? QString("连接设置参数有问题. shop\r\n")
                                  : QString("连接设置参数有问题. shop, talvern, %1 ,127.0.0.1\r\n").arg(port);
    QVERIFY2(text.startsWith(first), qPrintable(text));
    // The pattern starts with a line break, so the text is cut two characters before the end of
    // the first line to keep its \r\n. The driver's own wording varies, so only "connect" is
    // required of it, while the advice at the end must match and close the text.
    QVERIFY2(QRegularExpression("\\r\\n.*(Can't connect|connect).*\\r\\n网速太慢,连接打印数据失败. \\r\\n"
                                "请联系Brenwick获取技术支持  http://www.brenwick.cn$",
                                QRegularExpression::DotMatchesEverythingOption)
                 .match(text.mid(first.size() - 2))
                 .hasMatch(),
             qPrintable(text));
    QVERIFY(!text.contains(secret));
    // The set-up line shows the password as asterisks; no line shows it.
    QVERIFY(messages.filter("setupDataBase:").size() == 1);
    QVERIFY(messages.filter("setupDataBase:").first().contains("******"));
    QVERIFY(messages.filter(secret).isEmpty());
    QCOMPARE(view->connectionName(), QString("Vostra"));
    // Qt registers connections by name for the whole process, and the second row opens one under
    // the same name.
    QSqlDatabase::removeDatabase("Vostra");
}

void TestReportView::keywordFile()
{
    QScopedPointer<ReportView> view(makeView());
    writeTemplate("送货 单", pagedTemplate(1));
    m_backend->setPath("/kw", FakeBackend::text("门,窗,玻璃"));

    // With the substitute address: the keyword reply lands in the file and
    // the data address of the report is set.
    host().substitute = true;
    // The address ends in "name=", so the view only has to append the encoded template name. The
    // result is stored as urlAndName, with the space as %20 and not as a plus sign.
    host().params.insert("substituteUrl", m_backend->url("/kw?r=data&name="));
    view->renderReport("送货 单");
    QVERIFY(m_backend->waitForRequests(1));
    const FakeBackend::Request r = m_backend->lastRequest();
    QCOMPARE(r.queryValue("name"), QString("送货 单"));
    QCOMPARE(r.queryValue("force"), QString("2"));
    QCOMPARE(host().params.value("urlAndName"), m_backend->url("/kw?r=data&name=") + "%E9%80%81%E8%B4%A7%20%E5%8D%95");
    // Rendering doesn't wait for the keyword reply, so the file is polled until the text has been
    // written.
    QTRY_COMPARE(QString::fromUtf8(m_prog->readFile("keyword")), QString("门,窗,玻璃"));

    // Without it there is nothing to ask for: the file is emptied.
    host().substitute = false;
    // Without this pause the second request for the same template would fall under the repeat
    // guard and be ignored, leaving the earlier keywords in the file.
    waitOutRepeatGuard();
    view->renderReport("送货 单");
    // Compared without polling: when nothing is requested, the file is already empty by the time
    // renderReport() returns.
    QCOMPARE(m_prog->readFile("keyword"), QByteArray(""));
    QCOMPARE(m_backend->requestCount(), 1);

    // A failed request empties it too.
    m_prog->writeFile("keyword", "old");
    host().substitute = true;
    host().params.insert("substituteUrl", m_backend->url("/missing?name="));
    waitOutRepeatGuard();
    view->renderReport("送货 单");
    QVERIFY(m_backend->waitForRequests(2));
    QTRY_COMPARE(m_prog->readFile("keyword"), QByteArray(""));

    // Tivolen writes no keyword file.
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    QScopedPointer<ReportView> tivolen(makeView());
    writeTemplate("送货 单", pagedTemplate(1));
    m_prog->writeFile("keyword", "kept");
    tivolen->renderReport("送货 单");
    // Leaves time for a late write or request to show up before checking that neither happened.
    QTest::qWait(100);
    QCOMPARE(m_prog->readFile("keyword"), QByteArray("kept"));
    QCOMPARE(m_backend->requestCount(), 2);
}

void TestReportView::emptyOrRefusedName_data()
{
    QTest::addColumn<bool>("tivolen");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << false << "" << "未指定格式模板";
    QTest::newRow("empty, Tivolen") << true << "" << "为指定格式模板";
    // A name that leads out of the template folder is refused before any file is looked for, and
    // the message repeats the name as given.
    QTest::newRow("path") << false << "../secret" << "模板名称无效: ../secret";
}

void TestReportView::emptyOrRefusedName()
{
    QFETCH(bool, tivolen);
    QFETCH(QString, name);
    QFETCH(QString, message);
    if (tivolen)
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    QScopedPointer<ReportView> view(makeView());
    QSignalSpy rendered(view.data(), &ReportView::sReportRendered);
    DialogAnswerer dialogs;
    view->renderReport(name);
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().className, QString("XInfoDlg"));
    QVERIFY2(dialogs.last().text.contains(message), qPrintable(dialogs.last().text));
    QCOMPARE(rendered.count(), 0);
    // A refused name is not adopted as the current report. Compare failedRenderDropsThePreview(),
    // where a valid name is adopted although its run fails.
    QCOMPARE(view->reportName(), QString());
}

// The guard lasts 500 ms and looks at the name. The same name at once is dropped, the same name
// after 600 ms renders again, and another name after 100 ms renders although the time isn't over.
void TestReportView::repeatGuard_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QStringList>("rendered");
    QTest::newRow("same, at once") << "a" << 0 << QStringList{"a"};
    QTest::newRow("same, 600 ms") << "a" << 600 << QStringList{"a", "a"};
    QTest::newRow("other, 100 ms") << "b" << 100 << QStringList{"a", "b"};
}

void TestReportView::repeatGuard()
{
    QFETCH(QString, second);
    QFETCH(int, delay);
    QFETCH(QStringList, rendered);
    writeTemplate("a", pagedTemplate(1, "A"));
    writeTemplate("b", pagedTemplate(1, "B"));
    QScopedPointer<ReportView> view(makeView());
    QStringList seen;
    connect(view.data(), &ReportView::sReportRendered, this, [&seen](const QString &n) { seen << n; });
    QElapsedTimer clock;
    // Started before the first request, so it never reads less than the guard's own age. Below 500
    // ms at the check the guard was certainly still on during the repeat; at 520 ms, say, it may
    // have run out, and the row can't be judged.
    clock.start();
    view->renderReport("a");
    if (delay > 0) {
        QTest::qWait(delay);
        QCoreApplication::processEvents();   // a timer due by now has run
    }
    view->renderReport(second);
    // The guard holds for 500 ms from the first request: a repeat within
    // it is ignored. On a machine so slow that the first rendering alone
    // outlasted the guard, the repeat came after it and shows nothing.
    if (second == "a" && delay < 500 && clock.elapsed() >= 500)
        QSKIP("the first rendering outlasted the repeat guard");
    QCOMPARE(seen, rendered);
    QCOMPARE(view->reportName(), rendered.last());
    QVERIFY(view->output());
}

void TestReportView::previewZoomAndPages()
{
    writeTemplate("five", pagedTemplate(5));
    QScopedPointer<ReportView> view(makeView());
    view->show();
    view->renderReport("five");
    QVERIFY(view->output());
    QCOMPARE(view->output()->pageCount(), 5);
    QCOMPARE(view->pageContainer()->pageWidgetCount(), 5);
    QCOMPARE(view->currentPage(), 1);
    QVERIFY(qFuzzyCompare(view->pageContainer()->scaleFactor(), 1.1));
    // Each step is 0.1: from 1.1 up to 1.2 and 1.3, then back to 1.2. The comparison is fuzzy
    // because tenths have no exact binary form and the error grows with each step.
    view->zoomIn();
    view->zoomIn();
    QVERIFY(qFuzzyCompare(view->pageContainer()->scaleFactor(), 1.3));
    view->zoomOut();
    QVERIFY(qFuzzyCompare(view->pageContainer()->scaleFactor(), 1.2));
    view->zoomNormal();
    QCOMPARE(view->pageContainer()->scaleFactor(), 1.0);

    view->loadPage(3);
    QCOMPARE(view->currentPage(), 3);
    const int at3 = view->verticalScrollBar()->value();
    QVERIFY(at3 > 0);
    // Moves the scroll bar behind the view's back. The view still counts 3 as the current page, so
    // the next plain loadPage(3) does nothing and the position stays 0.
    view->verticalScrollBar()->setValue(0);
    view->loadPage(3);   // the current page: nothing moves
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    view->loadPage(3, XReportPreviewScrollArea::PageBottom);   // always scrolls
    QCOMPARE(view->verticalScrollBar()->value(), at3);
    view->loadPage(1);
    QCOMPARE(view->verticalScrollBar()->value(), 0);

    // A new rendering comes back at 1.1. A refresh right after the first
    // rendering is ignored (the same template asked for twice in a row), so
    // refresh until one renders; the bound only ends a hang.
    QSignalSpy rendered(view.data(), &ReportView::sReportRendered);
    // The spy is checked before each refresh, so polling stops after the first new rendering and
    // can't start a second one.
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (rendered.isEmpty())
                view->refresh();
            return !rendered.isEmpty();
        },
        30000));
    QVERIFY(qFuzzyCompare(view->pageContainer()->scaleFactor(), 1.1));
    QCOMPARE(view->output()->pageCount(), 5);
}

void TestReportView::previewOnScreen()
{
    writeTemplate("one", pagedTemplate(1, "HEADLINE HEADLINE HEADLINE"));
    QScopedPointer<ReportView> view(makeView());
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.data()));
    // Taken before rendering as the baseline: with no dark pixel in the empty view, the dark ones
    // counted later must come from the page.
    const QImage before = view->grab().toImage();
    view->renderReport("one");
    const QImage after = view->grab().toImage();
    // The page is drawn: dark text on the sheet where the empty view showed
    // only its background.
    auto count = [](const QImage &image, const std::function<bool(QRgb)> &test) {
        int n = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                n += test(image.pixel(x, y)) ? 1 : 0;
        return n;
    };
    const auto dark = [](QRgb p) { return qGray(p) < 80; };
    QVERIFY(count(after, dark) > 30);
    QCOMPARE(count(before, dark), 0);
}

void TestReportView::printRangeFromPreview()
{
    writeTemplate("five", pagedTemplate(5));
    QScopedPointer<ReportView> view(makeView());
    view->renderReport("five");
    QSignalSpy ok(view.data(), &ReportView::sPrintOk);
    const QString pdf = m_prog->filePath("range.pdf");
    PrintAnswer answer;
    answer.accept = true;
    // The range is inclusive: 2 to 3 of five pages must give two pages, holding Row 2 and Row 3.
    answer.from = 2;
    answer.to = 3;
    answer.configure = [pdf](QPrinter *printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
    };
    answerPrintDialog(answer);
    view->print();
    QCOMPARE(printDialogsSeen(), 1);
    QCOMPARE(ok.count(), 1);
    QCOMPARE(pdfPages(pdf), 2);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains("Row 2") && text.contains("Row 3"), qPrintable(text));
    QVERIFY(!text.contains("Row 1") && !text.contains("Row 4"));
    // The extracted text separates pages with a form feed, so Row 2 has to come before the first
    // one.
    QVERIFY(text.indexOf("Row 2") < text.indexOf("\f"));   // each on its own page
}

void TestReportView::printCancelledOrUnpaintable()
{
    writeTemplate("five", pagedTemplate(5));
    QScopedPointer<ReportView> view(makeView());
    QSignalSpy ok(view.data(), &ReportView::sPrintOk);
    // The answer would accept, so the missing output is the only thing that keeps print() from
    // printing. Cancelling here would prove nothing.
    answerPrintDialog({true, QString(), 0, 0, nullptr});
    view->print();   // nothing rendered yet: no dialog
    QCOMPARE(printDialogsSeen(), 0);

    view->renderReport("five");
    answerPrintDialog(PrintAnswer());   // cancel
    view->print();
    QCOMPARE(printDialogsSeen(), 1);

    PrintAnswer unwritable;
    unwritable.accept = true;
    unwritable.configure = [](QPrinter *printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        // The folder doesn't exist, so painting can't begin although the dialog was accepted. That
        // is a failure to report, unlike the cancelled dialog before.
        printer->setOutputFileName("/nonexistent-folder/x.pdf");
    };
    answerPrintDialog(unwritable);
    {
        // The user hears that nothing was printed.
        DialogAnswerer failures;
        view->print();
        QCOMPARE(printDialogsSeen(), 1);
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.last().className, QString("XErrorDlg"));
        QVERIFY(failures.last().text.contains("打印失败"));
        QVERIFY(view->lastPrintFailed());
    }

    PrintAnswer outside;
    // The report has five pages, so 7 to 9 selects none. Printing nothing counts as failed: the
    // user gets the error dialog, no file is left and no success is signalled.
    outside.accept = true;
    outside.from = 7;
    outside.to = 9;
    outside.configure = [this](QPrinter *printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_prog->filePath("none.pdf"));
    };
    answerPrintDialog(outside);
    {
        DialogAnswerer failures;
        view->print();
        QCOMPARE(failures.count(), 1);
        QVERIFY(failures.last().text.contains("打印失败"));
    }
    QVERIFY(!m_prog->exists("none.pdf"));
    QCOMPARE(ok.count(), 0);

    // A quick print whose run fails emits nothing either.
    writeTemplate("bad", "<XReport version='2.0'><details><detail datasource='none' height='8'/></details></XReport>");
    DialogAnswerer dialogs;
    view->renderReport("bad");
    QCOMPARE(dialogs.count(), 1);
    view->printQuick();
    QVERIFY(view->engine()->hasError());
    QCOMPARE(ok.count(), 0);
    QCOMPARE(dialogs.count(), 2);
    QVERIFY(dialogs.last().text.contains("打印失败"));
}

void TestReportView::failedRenderDropsThePreview()
{
    writeTemplate("good", pagedTemplate(2));
    writeTemplate("bad", "<XReport version='2.0'><datasources><datasource id='d' type='xyz'/></datasources>"
                         "<details><detail datasource='nowhere' height='8'/></details></XReport>");
    QScopedPointer<ReportView> view(makeView());
    view->renderReport("good");
    QVERIFY(view->output());
    DialogAnswerer dialogs;   // "no" to the edit question
    view->renderReport("bad");
    QCOMPARE(dialogs.count(), 1);
    // The name changes even though the run failed. That is why the old pages have to go at the
    // same moment: otherwise "good" would stay printable as "bad".
    QCOMPARE(view->reportName(), QString("bad"));
    QVERIFY(!view->output());
    QCOMPARE(view->pageContainer()->pageWidgetCount(), 0);
    // Nothing of "good" can be printed under the name "bad".
    QSignalSpy ok(view.data(), &ReportView::sPrintOk);
    answerPrintDialog({true, QString(), 0, 0, nullptr});
    view->print();
    QCOMPARE(printDialogsSeen(), 0);
    QCOMPARE(ok.count(), 0);
}

void TestReportView::brokenTemplateAsksOnce_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes: designer") << true;
    QTest::newRow("no") << false;
}

void TestReportView::brokenTemplateAsksOnce()
{
    QFETCH(bool, yes);
    const QString designer = m_prog->filePath("Plandor.exe");
    QVERIFY(ProgramStub::create(designer));
    // A template whose table is order_tmp is rewritten once; the second run
    // fails as well and the question comes once.
    writeTemplate("broken", "<XReport version='2.0'><datasources><datasource id='d' type='xyz'/></datasources>"
                            "<!-- order_tmp --><details><detail datasource='nowhere' height='8'/></details></XReport>");
    QScopedPointer<ReportView> view(makeView());
    DialogAnswerer dialogs;
    if (yes)
        dialogs.accept();
    view->renderReport("broken");
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().className, QString("XErrorDlg"));
    QVERIFY(dialogs.last().text.contains("报表模板错误，是否编辑模板，修改错误"));
    QVERIFY(QString::fromUtf8(m_prog->readFile("reports/broken.xml")).contains("order_tmp_$P{uid}"));
    if (yes) {
        QVERIFY(ProgramStub::waitForCalls(designer, 1));
        QCOMPARE(ProgramStub::calls(designer).first().args, QStringList{m_prog->filePath("reports/broken.xml")});
    } else {
        // A program start would show only after a moment, so its absence is checked after a pause.
        QTest::qWait(200);
        QVERIFY(ProgramStub::calls(designer).isEmpty());
    }
}

void TestReportView::designerMissing()
{
    writeTemplate("a", pagedTemplate(1));
    QScopedPointer<ReportView> view(makeView());
    view->renderReport("a");
    DialogAnswerer dialogs;
    view->editFile();
    QCOMPARE(dialogs.count(), 1);
    QVERIFY2(dialogs.last().text.contains("Plandor.exe"), qPrintable(dialogs.last().text));

    const QString designer = m_prog->filePath("Plandor.exe");
    QVERIFY(ProgramStub::create(designer));
    // This template was never written: the view passes the path on and doesn't require the file to
    // exist. The name has a space and must still arrive as a single argument.
    view->editFile("其他 模板");
    QVERIFY(ProgramStub::waitForCalls(designer, 1));
    QCOMPARE(ProgramStub::calls(designer).first().args, QStringList{m_prog->filePath("reports/其他 模板.xml")});
    QCOMPARE(dialogs.count(), 1);
}

void TestReportView::exportsGetStampsAndOpen()
{
    writeTemplate("exp", pagedTemplate(1, "Exported"));
    QScopedPointer<ReportView> view(makeView());
    view->renderReport("exp");
    // Eight digits, an underscore and six digits, then an optional underscore and counter. The
    // counter is what keeps two exports within one second from sharing a name.
    const QRegularExpression stamp("^\\d{8}_\\d{6}(_\\d+)?\\.");
    struct Kind {
        const char *folder;
        const char *extension;
        std::function<void()> run;
    };
    const Kind kinds[] = {{"pdf", "pdf", [&] { view->exportPdf(); }},
                          {"excel", "xls", [&] { view->exportExcel(); }},
                          {"word", "odt", [&] { view->exportWord(); }}};
    for (const Kind &k : kinds) {
        opened().clear();
        k.run();
        // Should the clock move on to the next second between the calls, the plain stamps differ
        // and there are still two files, so the count doesn't depend on timing.
        k.run();   // the same second: a second file, the first one stays
        const QStringList files = QDir(m_prog->filePath(k.folder)).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        for (const QString &f : files) {
            QVERIFY2(stamp.match(f).hasMatch(), qPrintable(f));
            QVERIFY(f.endsWith(QString(".") + k.extension));
        }
        QCOMPARE(opened().size(), 2);
        // What gets opened is the folder, once per export, not the exported file.
        QCOMPARE(opened().first(), QUrl::fromLocalFile(m_prog->filePath(k.folder)));
        const QString first = m_prog->filePath(QString(k.folder) + "/" + files.first());
        // Text in a PDF has to be extracted, while the other two formats are searched as they lie
        // on disk. Writing either of them compressed would break this check.
        if (QString(k.folder) == "pdf")
            QVERIFY(pdfText(first).contains("Exported"));
        else
            QVERIFY(QString::fromUtf8(m_prog->readFile(QString(k.folder) + "/" + files.first())).contains("Exported"));
    }
}

void TestReportView::imageExport()
{
    writeTemplate("img", pagedTemplate(2));
    QScopedPointer<ReportView> view(makeView());
    view->renderReport("img");
    QDir().mkpath(m_prog->filePath("out"));
    DialogAnswerer dialogs;
    // The chosen file answers one dialog only, which is why the second exportImage() below counts
    // as cancelled.
    dialogs.chooseFile(m_prog->filePath("out/page.png"));
    view->exportImage();
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().title, QString("导出为图片..."));
    // The chosen name is a pattern and not the final file: page.png becomes page_p1.png and
    // page_p2.png, one image per page.
    QVERIFY(m_prog->exists("out/page_p1.png"));
    QVERIFY(m_prog->exists("out/page_p2.png"));
    QCOMPARE(opened(), QList<QUrl>{QUrl::fromLocalFile(m_prog->filePath("out"))});
    // Cancelled: nothing.
    view->exportImage();
    QCOMPARE(dialogs.count(), 2);
    QCOMPARE(opened().size(), 1);

    view->saveToImage(m_prog->filePath("out/saved.jpg"));
    QVERIFY(m_prog->exists("out/saved_p2.jpg"));
}

void TestReportView::mailFailures()
{
    writeTemplate("m", pagedTemplate(1));
    writeTemplate("bad", "<XReport version='2.0'><details><detail datasource='none' height='8'/></details></XReport>");
    QScopedPointer<ReportView> view(makeView());
    QSignalSpy sent(view.data(), &ReportView::sMailSend);
    // No mail server configured.
    view->renderReport("m");
    // Failure is reported through the same signal as success, with false as its argument, and
    // before the call returns.
    view->sendMail("to@talvern.test", "m");
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.last().first().toBool(), false);
    QVERIFY(!QApplication::overrideCursor());

    // A report that does not run is not mailed, and no earlier PDF goes in its place.
    m_prog->writeFile("reports/tmp.pdf", "%PDF old");
    DialogAnswerer dialogs;
    view->renderReport("bad");
    view->sendMail("to@talvern.test", "bad");
    QCOMPARE(sent.count(), 2);
    QCOMPARE(sent.last().first().toBool(), false);
    QVERIFY(!m_prog->exists("reports/tmp.pdf"));
}

void TestReportView::templateActions()
{
    QScopedPointer<ReportView> view(makeView());
    DialogAnswerer dialogs;
    // With no current report there is no template to fetch, and the user is told so. refresh() and
    // viewFile() below stay silent in the same state.
    view->downloadFile();
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().title, QString("提示"));
    QCOMPARE(dialogs.last().text, QString("模板不存在"));

    view->refresh();   // nothing rendered: nothing happens
    view->viewFile();
    QVERIFY(opened().isEmpty());

    writeTemplate("v", pagedTemplate(1));
    view->renderReport("v");
    view->viewFile();
    view->viewFileByName("v");
    // Leads out of the template folder, so it opens nothing. Only the two calls before it appear
    // in the list.
    view->viewFileByName("../v");
    QCOMPARE(opened(), (QList<QUrl>{QUrl::fromLocalFile(m_prog->filePath("reports")),
                                    QUrl::fromLocalFile(m_prog->filePath("reports"))}));
    QSignalSpy rendered(view.data(), &ReportView::sReportRendered);
    waitOutRepeatGuard();
    view->refresh();
    QCOMPARE(rendered.count(), 1);
    QCOMPARE(dialogs.count(), 1);

    // Sharing and fetching the current template go through a template list
    // of the view's category: upload_tpl, then download_tpl.
    m_backend->clearRequests();
    m_backend->setCommand("upload_tpl", FakeBackend::text("yes"));
    m_backend->setCommand("download_tpl", FakeBackend::text(pagedTemplate(2)));
    // Sharing and fetching both finish before they return, so the recorded requests can be read
    // straight away and in order.
    view->uploadFile();
    view->downloadFile();
    const QList<FakeBackend::Request> requests = m_backend->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].queryValue("cmd"), QString("upload_tpl"));
    QCOMPARE(requests[0].queryValue("name"), QString("v"));
    QCOMPARE(requests[0].queryValue("app_key"), QString("orders"));
    QCOMPARE(requests[1].queryValue("cmd"), QString("download_tpl"));
    QCOMPARE(requests[1].queryValue("name"), QString("v"));
    // The local template had one page and the server's has two. Equality shows that the download
    // replaced the file and didn't merely succeed.
    QCOMPARE(m_prog->readFile("reports/v.xml"), pagedTemplate(2));
    QCOMPARE(dialogs.count(), 1);
}

void TestReportView::parameters()
{
    // Parameters reach the template in every run; "report" is the template's base name.
    writeTemplate("v1.2", "<XReport version='2.0'><options><pagesize>A4</pagesize></options>"
                          "<datasources><datasource id='d' type='txt'>x</datasource></datasources>"
                          "<details><detail datasource='d' height='8'><items>"
                          "<field id='a' ftype='par' posX='0' posY='0' width='40' height='6'>report</field>"
                          "<field id='b' ftype='par' posX='50' posY='0' width='40' height='6'>uid</field>"
                          "</items></detail></details></XReport>");
    QScopedPointer<ReportView> view(makeView());
    view->addReportParam("uid", "7");
    // Adding a parameter again replaces its value: the printed text has 8 and not 7.
    view->addReportParam("uid", "8");
    view->renderReport("v1.2");
    view->exportPdf();
    QString pdf = m_prog->filePath("pdf/") + QDir(m_prog->filePath("pdf")).entryList(QDir::Files).first();
    QString text = pdfText(pdf).simplified();
    // The template name contains a dot of its own. Only the .xml ending is removed, so "report"
    // prints as v1.2 and not as v1.
    QVERIFY2(text.contains("v1.2 8"), qPrintable(text));

    // A user id that is not a plain id never reaches the SQL text.
    view->addReportParam("uid", "7 or 1=1");
    // The lookup below takes the first file in the folder, so the earlier export has to go or its
    // text might be read again.
    QVERIFY(QFile::remove(pdf));
    waitOutRepeatGuard();
    view->refresh();
    view->exportPdf();
    pdf = m_prog->filePath("pdf/") + QDir(m_prog->filePath("pdf")).entryList(QDir::Files).first();
    text = pdfText(pdf).simplified();
    QCOMPARE(text, QString("v1.2"));
}

void TestReportView::tivolenPrintLogAndRecordImages()
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    MyNetwork::instance()->setUrl(m_backend->url("/tivolen.php?r=app"));
    m_backend->setCommand("save_report_log", FakeBackend::text("yes"));
    writeTemplate("标签", pagedTemplate(3));
    QScopedPointer<ReportView> view(makeView());
    view->addReportParam("ids", "12,13");
    QSignalSpy ok(view.data(), &ReportView::sPrintOk);
    view->renderReport("标签");
    const QString pdf = m_prog->filePath("t.pdf");
    PrintAnswer answer;
    answer.accept = true;
    answer.configure = [pdf](QPrinter *printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
    };
    answerPrintDialog(answer);
    view->print();
    QVERIFY(m_backend->waitForRequests(1));
    const FakeBackend::Request r = m_backend->lastRequest();
    QCOMPARE(r.queryValue("cmd"), QString("save_report_log"));
    QCOMPARE(r.queryValue("ids"), QString("12,13"));
    QCOMPARE(r.queryValue("name"), QString("标签"));
    QCOMPARE(pdfPages(pdf), 3);
    // Under Tivolen even a print that succeeded, here with all three pages in the PDF, doesn't
    // emit the signal. The other flavour emits it once, as printRangeFromPreview() checks.
    QCOMPARE(ok.count(), 0);

    // Returns full paths in page order, built from the record number and the page. A record number
    // that leads out of the folder, as below, gives an empty list.
    const QStringList images = view->saveRecordImages("R-42");
    QCOMPARE(images, (QStringList{m_prog->filePath("contract/pic/R-42_p1.jpg"), m_prog->filePath("contract/pic/R-42_p2.jpg"),
                                  m_prog->filePath("contract/pic/R-42_p3.jpg")}));
    QVERIFY(view->saveRecordImages("../R").isEmpty());
}

void TestReportView::recordImagesOnAFullDisk_data()
{
    QTest::addColumn<bool>("firstPageFits");
    QTest::newRow("disk full") << false;
    QTest::newRow("first page fits, the second does not") << true;
}

// A record's pages that cannot all be written leave its earlier pages as
// they were, and the record gets no pages.
void TestReportView::recordImagesOnAFullDisk()
{
    QFETCH(bool, firstPageFits);
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    MyNetwork::instance()->setUrl(m_backend->url("/tivolen.php?r=app"));
    writeTemplate("标签", pagedTemplate(3));
    QScopedPointer<ReportView> view(makeView());
    view->renderReport("标签");
    // How large a page is, from a run with room enough.
    const QStringList sized = view->saveRecordImages("R-1");
    QCOMPARE(sized.size(), 3);
    const qint64 pageBytes = QFileInfo(sized.first()).size();
    // Makes sure that the few KiB left after the first page can't hold a second one; with smaller
    // pages the disk wouldn't run full where the test needs it.
    QVERIFY(pageBytes > 8 * 1024);

    // The small disk covers the picture folder, so the R-1 images measured above are out of sight
    // and don't appear in the listing below.
    SmallDisk disk(m_prog->filePath("contract/pic"), 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QByteArray earlier1 = "earlier page 1", earlier2 = "earlier page 2";
    // The earlier pages are written while there is still room; the disk is filled up only
    // afterwards.
    QVERIFY(m_prog->writeFile("contract/pic/R-42_p1.jpg", earlier1));
    QVERIFY(m_prog->writeFile("contract/pic/R-42_p2.jpg", earlier2));
    // Room for one page and a little: the second is cut short.
    QVERIFY(disk.leaveFree(firstPageFits ? int((pageBytes + 4095) / 4096) * 4 + 4 : 0));

    QCOMPARE(view->saveRecordImages("R-42"), QStringList());
    // Checks for leftovers too: no partial or temporary file may stay beside the two earlier
    // pages.
    QCOMPARE(disk.entries(), (QStringList{"R-42_p1.jpg", "R-42_p2.jpg"}));
    QFile page1(m_prog->filePath("contract/pic/R-42_p1.jpg"));
    QFile page2(m_prog->filePath("contract/pic/R-42_p2.jpg"));
    QVERIFY(page1.open(QIODevice::ReadOnly) && page2.open(QIODevice::ReadOnly));
    // Holds even when the new first page fitted. An earlier page may therefore be replaced only
    // once every new page has been written completely, or the record would end up with pages from
    // two different runs.
    QCOMPARE(page1.readAll(), earlier1);
    QCOMPARE(page2.readAll(), earlier2);
}

QTEST_MAIN(TestReportView)
#include "tst_reportview.moc"
