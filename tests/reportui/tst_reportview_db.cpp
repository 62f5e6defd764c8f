// The report view of "orders" end to end over the MariaDB test server: the
// configuration from the fake back-end, the template's database opened as
// "Vostra", an SQL template in the preview, printing two of five pages to
// the CUPS PDF queue, exports, mail to aiosmtpd, the temporary-table
// rewrite with its retry, and a database server that stops answering
// in the middle of a render.

#include "dialoganswerer.h"
#include "fakebackend.h"
#include "mynetwork.h"
#include "pdffiles.h"
#include "programstub.h"
#include "reportview.h"
#include "serverstop.h"
#include "smtptestserver.h"
#include "tempprogramdir.h"
#include "testdb.h"
#include "viewfixture.h"
#include "xreport.h"
#include "xreportpreviewoutput.h"
#include "xreportpreviewpagecontainer.h"
#include "xsetting.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace ViewFixture;

namespace {

// The name goes into the fresh database made in initTestCase, the back-end's configuration and
// testConnection, so the view and the test's own connections see the same tables.
const char database[] = "talvern_reportview";

// The password is a parameter so that wrongPasswordMessage can hand out one the server refuses.
// The second name has no "force", which ordersEndToEnd expects back as an empty flag, and the port
// travels as a JSON string.
QByteArray configReply(const QString &password)
{
    // The call with four strings fills %1 to %4 in one pass; the port then goes to the lowest
    // marker left, %5.
    return QString(R"({"db":{"host":"%1","dbname":"%2","dbusername":"%3","dbpassword":"%4","dbport":"%5"},)"
                   R"("names":[{"name":"orders","force":"1"},{"name":"送货单"}]})")
        .arg(TestDb::host(), QString::fromLatin1(database), TestDb::user(), password)
        .arg(TestDb::port())
        .toUtf8();
}

// The read time-out of the stalled-database test, and how long a render may
// take after the server stopped answering before it counts as frozen.
const int ReadTimeoutSeconds = 3;
// 3 s of time-out plus 12 s of margin give 15000 ms. The watcher thread in stalledDatabase holds
// the server stopped for as long, so a render that ends only because the server came back has used
// up the bound.
const int StallBoundMs = (ReadTimeoutSeconds + 12) * 1000;

// A connection of this thread to the test database.
QSqlDatabase testConnection(const QString &name)
{
    // Qt ties a connection to the thread that made it, so each thread calls this with a name of
    // its own. The connection is returned unopened; the caller opens it and removes it by name
    // once its handles are gone.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(TestDb::host());
    db.setPort(TestDb::port());
    db.setUserName(TestDb::user());
    db.setPassword(TestDb::password());
    db.setDatabaseName(QString::fromLatin1(database));
    return db;
}

} // namespace

// The program directory and the back-end are made anew for each test function and data row, while
// the database and its tables are set up once and shared. A test that changes the tables must
// therefore put them back.
class TestReportViewDb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ordersEndToEnd();
    void printTwoOfFivePagesToCups();
    void mailTheReport();
    void temporaryTableRewrite_data();
    void temporaryTableRewrite();
    void wrongPasswordMessage();
    void renderQuickPrintExportRender();
    void connectionKeptDuringRun();
    void stalledDatabase_data();
    void stalledDatabase();

private:
    // The caller owns the returned view and has to delete it before cleanup takes the back-end and
    // the program directory away.
    ReportView *configuredView();

    TempProgramDir *m_prog = nullptr;
    FakeBackend *m_backend = nullptr;
    // Lives as long as the test object, because XDG_CONFIG_HOME points into it for the whole run.
    QTemporaryDir m_config;
};

void TestReportViewDb::initTestCase()
{
    TALVERN_REQUIRE_DB();
    // On Unix QSettings finds the user's settings through this variable, so what stalledDatabase
    // writes and removes does not touch the configuration of whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    install();
    recordOpenings();
    QString error;
    {
        // The inner block ends the handle and the query before removeDatabase; Qt warns that the
        // connection is still in use if a copy is alive at that point.
        QSqlDatabase db = TestDb::openFresh("view_setup", database, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QSqlQuery q(db);
        QVERIFY2(q.exec("create table orders (id int primary key, item varchar(40), qty int)"),
                 qPrintable(q.lastError().text()));
        // The tests count on this order by id: with one row to a page, page 2 is "window 5" and
        // page 3 is "frame 1". The filter qty > 4 leaves window and hinge.
        QVERIFY(q.exec(QString::fromUtf8("insert into orders values (1, 'door', 2), (2, 'window', 5), "
                                         "(3, 'frame', 1), (4, 'hinge', 8), (5, 'glass', 3)")));
        // A table exists for uid 7 but not for uid 8, and there is no plain order_tmp.
        // temporaryTableRewrite needs all three facts; the text "temp-seven" shows which table was
        // read.
        QVERIFY(q.exec("create table order_tmp_7 (id int primary key, item varchar(40), qty int)"));
        QVERIFY(q.exec("insert into order_tmp_7 values (1, 'temp-seven', 7)"));
        db.close();
    }
    QSqlDatabase::removeDatabase("view_setup");
}

void TestReportViewDb::init()
{
    m_prog = new TempProgramDir;
    m_prog->enter();
    m_backend = new FakeBackend;
    // The network object is looked up by name and outlives a test, whereas the back-end is new
    // each time, so the address has to be set again before a view asks for its configuration.
    MyNetwork::instance("report_base_url")->setUrl(m_backend->url("/index.php?r=appPrint"));
    m_backend->setCommand("load_report_config", FakeBackend::json(configReply(TestDb::password())));
    // The fixture's host settings, list of opened folders and print dialog answer are shared by
    // all tests; without this reset one test's values would reach the next.
    host() = Host();
    host().customerSite = true;
    opened().clear();
    answerPrintDialog(PrintAnswer());
}

void TestReportViewDb::cleanup()
{
    // Override cursors form a stack in Qt, so this is null only if each one set during the test
    // was restored, also after a render that failed.
    QVERIFY(!QApplication::overrideCursor());
    delete m_backend;
    delete m_prog;
    m_backend = nullptr;
    m_prog = nullptr;
}

// The configuration is taken from whatever the back-end answers at this moment, so a test that
// wants another reply must set it before calling this. Nothing is waited for afterwards:
// downloadConfig has finished when it returns, as ordersEndToEnd checks.
ReportView *TestReportViewDb::configuredView()
{
    auto *view = new ReportView("orders");
    view->resize(900, 700);
    view->downloadConfig("7", "12,13");
    return view;
}

void TestReportViewDb::ordersEndToEnd()
{
    // Made by hand instead of with configuredView, because the spy has to be connected before
    // downloadConfig, which emits the signal before it returns.
    QScopedPointer<ReportView> view(new ReportView("orders"));
    QSignalSpy done(view.data(), &ReportView::sConfigDone);
    view->downloadConfig("7", "12,13");
    QCOMPARE(done.count(), 1);
    const FakeBackend::Request request = m_backend->lastRequest();
    QCOMPARE(request.queryValue("app_key"), QString("orders"));
    QCOMPARE(request.queryValue("uid"), QString("7"));
    QCOMPARE(request.queryValue("ids"), QString("12,13"));
    QCOMPARE(view->reportNames(), (QStringList{"orders", "送货单"}));
    // The name without "force" still gets an entry, an empty one, so both lists keep the same
    // length and one index serves for both.
    QCOMPARE(view->reportForceFlags(), (QStringList{"1", ""}));
    QCOMPARE(view->databaseSettings().port, TestDb::port());

    // With true as the last argument each row gets a page of its own, hence five pages for five
    // rows; without it the same rows fit on one page, as renderQuickPrintExportRender checks.
    QVERIFY(m_prog->writeFile("reports/orders.xml", sqlTemplate("select item, qty from orders order by id", true)));
    DialogAnswerer dialogs;
    QSignalSpy rendered(view.data(), &ReportView::sReportRendered);
    view->show();
    view->renderReport("orders");
    QCOMPARE(dialogs.count(), 0);
    QCOMPARE(rendered.count(), 1);
    // The template's database was opened as "Vostra" and is closed again after the run.
    QVERIFY(QSqlDatabase::contains("Vostra"));
    {
        // The false matters: by default database() opens a closed connection, and the isOpen check
        // below would then look at the test's own doing. The block drops the handle before the
        // exports use the connection again.
        QSqlDatabase vostra = QSqlDatabase::database("Vostra", false);
        QCOMPARE(vostra.databaseName(), QString::fromLatin1(database));
        QCOMPARE(vostra.port(), TestDb::port());
        QVERIFY(!vostra.isOpen());
    }
    QVERIFY(view->output());
    QCOMPARE(view->output()->pageCount(), 5);
    QVERIFY(qFuzzyCompare(view->pageContainer()->scaleFactor(), 1.1));

    // Exports run the report again over the database.
    const struct {
        const char *folder;
        std::function<void()> run;
    } exports[] = {{"pdf", [&] { view->exportPdf(); }},
                   {"excel", [&] { view->exportExcel(); }},
                   {"word", [&] { view->exportWord(); }}};
    // Collects the folders in the order of the exports, since the view is expected to open the
    // folder once after each of them: pdf, excel, word.
    QList<QUrl> folders;
    for (const auto &e : exports) {
        e.run();
        const QStringList files = QDir(m_prog->filePath(e.folder)).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = m_prog->filePath(QString(e.folder) + "/" + files.first());
        // A PDF needs its text extracted, while the excel and word exports are searched as UTF-8
        // text just as they are on disk.
        const QString text = QString(e.folder) == "pdf" ? pdfText(file) : QString::fromUtf8(m_prog->readFile(QString(e.folder) + "/" + files.first()));
        QVERIFY2(text.contains("window") && text.contains("glass"), qPrintable(QString(e.folder)));
        folders << QUrl::fromLocalFile(m_prog->filePath(e.folder));
    }
    QCOMPARE(opened(), folders);
    QCOMPARE(pdfPages(m_prog->filePath("pdf/") + QDir(m_prog->filePath("pdf")).entryList(QDir::Files).first()), 5);
    QCOMPARE(dialogs.count(), 0);
}

void TestReportViewDb::printTwoOfFivePagesToCups()
{
    const QString printer = qEnvironmentVariable("TALVERN_TEST_PRINTER");
    const QString pdfDir = qEnvironmentVariable("TALVERN_TEST_PDF_DIR");
    if (printer.isEmpty() || pdfDir.isEmpty())
        QSKIP("no CUPS test queue (scripts/test.sh starts one when run as root)");
    QScopedPointer<ReportView> view(configuredView());
    // The job's title is the template's name: unique for this run.
    const QString name = QString("rvprint%1x%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(m_prog->writeFile("reports/" + name + ".xml", sqlTemplate("select item, qty from orders order by id", true)));
    view->renderReport(name);
    QVERIFY(view->output());
    QCOMPARE(view->output()->pageCount(), 5);

    QSignalSpy ok(view.data(), &ReportView::sPrintOk);
    // Asks for pages 2 to 3 of five, so the job must hold two pages, with the second and third row
    // of the table.
    answerPrintDialog({true, printer, 2, 3, nullptr});
    view->print();
    QCOMPARE(printDialogsSeen(), 1);
    QCOMPARE(ok.count(), 1);

    // The queue works outside this process, so print() returning does not mean that the file is
    // there yet; it is found by the job's title.
    const QString file = PdfFiles::waitForPrinted(pdfDir, name);
    QVERIFY2(!file.isEmpty(), qPrintable("no PDF of the job in " + pdfDir));
    QCOMPARE(pdfPages(file), 2);
    const QString text = pdfText(file);
    // A form feed ends each page in the extracted text. Skipping empty parts drops the piece after
    // the last one, so the index is the page within the job and not within the report.
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 2, qPrintable(text));
    QVERIFY2(pages.at(0).simplified() == "window 5", qPrintable(pages.at(0)));
    QVERIFY2(pages.at(1).simplified() == "frame 1", qPrintable(pages.at(1)));
    // The queue's directory is not part of the temporary program directory, so cleanup would leave
    // this file behind.
    QFile::remove(file);
}

void TestReportViewDb::mailTheReport()
{
    SmtpTestServer smtp;
    QVERIFY2(smtp.start("reports@talvern.test", "m4il-secret"), qPrintable(smtp.error()));
    useMailServer(smtp, "reports@talvern.test", "m4il-secret");

    QScopedPointer<ReportView> view(configuredView());
    QVERIFY(m_prog->writeFile("reports/orders.xml", sqlTemplate("select item, qty from orders order by id")));
    view->renderReport("orders");
    // Connected after the render and before sendMail; the signal is expected once, with true, by
    // the time sendMail returns.
    QSignalSpy sent(view.data(), &ReportView::sMailSend);
    view->sendMail("boss@talvern.test", "订单 orders");
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().first().toBool(), true);
    QVERIFY(smtp.waitForMessages(1));
    const SmtpTestServer::Message m = smtp.messages().first();
    QCOMPARE(m.login, QString("reports@talvern.test"));
    QCOMPARE(m.mailFrom, QString("reports@talvern.test"));
    QCOMPARE(m.rcptTos, QStringList{"boss@talvern.test"});
    const QString text = QString::fromUtf8(m.data);
    QVERIFY(text.contains("Content-Type: text/html;\r\n  charset=utf-8\r\n"));
    QVERIFY(text.contains(QString::fromUtf8("\r\n\r\n<h1>请查看附件!</h1>\r\n")));
    // Captures the attachment's body, from the blank line after its headers up to the next
    // boundary. A base64 body has no "-", so the capture stops before the "--"; the option lets
    // ".*" run over the header lines in between.
    const QString base64 = QRegularExpression("Content-Type: application/pdf;  name=\"1.pdf\"\\r\\n.*filename=\"1.pdf\";"
                                              "\\r\\n  size=\"\\d+\";\\r\\n\\r\\n([A-Za-z0-9+/=\\r\\n]+)\\r\\n--",
                                              QRegularExpression::DotMatchesEverythingOption)
                               .match(text)
                               .captured(1);
    // fromBase64 skips characters outside the alphabet, so the line breaks of the mail need not be
    // taken out first.
    const QByteArray pdf = QByteArray::fromBase64(base64.toLatin1());
    QVERIFY(pdf.startsWith("%PDF"));
    QVERIFY(m_prog->exists("reports/tmp.pdf"));
    // The attachment must equal, byte for byte, the file the view leaves in reports, so nothing
    // was changed on the way through encoding and sending.
    QCOMPARE(m_prog->readFile("reports/tmp.pdf"), pdf);
    QVERIFY(!text.contains("m4il-secret"));
}

void TestReportViewDb::temporaryTableRewrite_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("renders");
    QTest::newRow("uid 7: table order_tmp_7") << "7" << true;
    QTest::newRow("uid 8: no table") << "8" << false;
}

// The template names order_tmp, which does not exist, so the first run fails. The view then
// changes the name to order_tmp_$P{uid}, saves the template and runs it again: uid 7 reads
// order_tmp_7, uid 8 asks for order_tmp_8 and fails for good.
void TestReportViewDb::temporaryTableRewrite()
{
    QFETCH(QString, uid);
    QFETCH(bool, renders);
    const QString designer = m_prog->filePath("Plandor.exe");
    // Stands in for the designer program and records how it is called, so the uid 8 row can check
    // that "yes" opens the template's file.
    QVERIFY(ProgramStub::create(designer));
    QScopedPointer<ReportView> view(configuredView());
    view->addReportParam("uid", uid);
    QVERIFY(m_prog->writeFile("reports/tmp.xml", sqlTemplate("select item, qty from order_tmp order by id")));
    DialogAnswerer dialogs;
    dialogs.accept();   // "yes" to the edit question, should it come
    view->renderReport("tmp");
    const QString rewritten = QString::fromUtf8(m_prog->readFile("reports/tmp.xml"));
    QVERIFY(rewritten.contains("from order_tmp_$P{uid} order by id"));
    if (renders) {
        // The failure of the first run must stay silent when the retry succeeds; the user sees no
        // message for it.
        QCOMPARE(dialogs.count(), 0);
        QVERIFY(view->output());
        view->exportPdf();
        const QString pdf = m_prog->filePath("pdf/") + QDir(m_prog->filePath("pdf")).entryList(QDir::Files).first();
        QCOMPARE(pdfText(pdf).simplified(), QString("temp-seven 7"));
    } else {
        // One dialog for two failed runs: its text names order_tmp_8, so it comes from the retry
        // and not from the first attempt.
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.last().className, QString("XErrorDlg"));
        QVERIFY2(dialogs.last().text.contains("order_tmp_8"), qPrintable(dialogs.last().text));
        QVERIFY(!view->output());
        // The designer is a process of its own, so its call has to be waited for before the
        // arguments are read.
        QVERIFY(ProgramStub::waitForCalls(designer, 1));
        QCOMPARE(ProgramStub::calls(designer).first().args, QStringList{m_prog->filePath("reports/tmp.xml")});
    }
}

void TestReportViewDb::wrongPasswordMessage()
{
    const QString wrong = "Not-The-Password-91";
    // Replaces the reply set in init, and has to come before configuredView, which fetches the
    // configuration at once.
    m_backend->setCommand("load_report_config", FakeBackend::json(configReply(wrong)));
    QScopedPointer<ReportView> view(configuredView());
    QVERIFY(m_prog->writeFile("reports/orders.xml", sqlTemplate("select item, qty from orders")));
    DialogAnswerer dialogs;   // OK to the message, "no" to the question
    view->renderReport("orders");
    // First the message about the connection, then the question about the template. Both texts are
    // searched for the password, which is odd enough not to turn up by chance.
    QCOMPARE(dialogs.count(), 2);
    QCOMPARE(dialogs.seen().at(0).title, QString("连接错误"));
    const QString text = dialogs.seen().at(0).text;
    const QString first = QString("连接设置参数有问题. %1, %2, %3 ,%4\r\n")
                              .arg(QString::fromLatin1(database), TestDb::user())
                              .arg(TestDb::port())
                              .arg(TestDb::host());
    // The settings come first, without the password, and the server's own reason follows directly
    // after the line break.
    QVERIFY2(text.startsWith(first + "Access denied for user"), qPrintable(text));
    QVERIFY(text.contains("\r\n网速太慢,连接打印数据失败. \r\n请联系Brenwick获取技术支持  "));
    QVERIFY(!text.contains(wrong));
    QCOMPARE(dialogs.seen().at(1).className, QString("XErrorDlg"));
    QVERIFY(!dialogs.seen().at(1).text.contains(wrong));
    QVERIFY(!view->output());
}

void TestReportViewDb::renderQuickPrintExportRender()
{
    QScopedPointer<ReportView> view(configuredView());
    QVERIFY(m_prog->writeFile("reports/orders.xml", sqlTemplate("select item, qty from orders order by id")));
    view->renderReport("orders");
    XReportPreviewOutput *first = view->output();
    QVERIFY(first);
    {
        // No printer here: the failure is shown and answered.
        DialogAnswerer dialogs;
        view->printQuick();
    }
    view->exportPdf();
    // The same template again renders anew once the guard against a repeated
    // request has run out; the bound only ends a hang.
    QSignalSpy rendered(view.data(), &ReportView::sReportRendered);
    // The check is repeated until a render is reported, since a request that comes too soon is
    // dropped without a signal. Looking at the spy before asking avoids a further render once one
    // is done.
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (rendered.isEmpty())
                view->renderReport("orders");
            return !rendered.isEmpty();
        },
        30000));
    QVERIFY(view->output());
    QCOMPARE(view->output()->pageCount(), 1);
    view->exportPdf();
    const QStringList files = QDir(m_prog->filePath("pdf")).entryList(QDir::Files);
    // One PDF from before the second render and one from after it: the later export must not
    // overwrite the earlier.
    QCOMPARE(files.size(), 2);
    for (const QString &f : files)
        QVERIFY(pdfText(m_prog->filePath("pdf/" + f)).contains("hinge"));
}

// Both views use the one connection named "Vostra". A request that arrives while a run is using it
// must wait, because closing or removing the connection would take it away from the running
// report.
void TestReportViewDb::connectionKeptDuringRun()
{
    // "slow" reads the database and, first, rows over HTTP that come late.
    FakeBackend::Reply late = FakeBackend::text("late row");
    // The delay keeps the run open long enough for the requests and for a number of looks at 20 ms
    // intervals; the test needs at least one.
    late.delayMs = 700;
    m_backend->setPath("/rows", late);
    const QString slow = QString("<XReport version='2.0'><options><pagesize>A4</pagesize></options>"
                                 "<datasources><datasource id='d' type='txt' source='http'>%1</datasource>"
                                 "<datasource id='o' type=\"sql\" connID='Vostra'>select item, qty from orders order by id"
                                 "</datasource></datasources>"
                                 "<details><detail datasource='d' height='8'><items>"
                                 "<field id='f' posX='0' posY='0' width='60' height='6'>d.col0</field></items></detail>"
                                 "<detail datasource='o' height='8'><items>"
                                 "<field id='i' posX='0' posY='0' width='60' height='6'>o.item</field></items></detail>"
                                 "</details></XReport>")
                             .arg(m_backend->url("/rows"));
    QVERIFY(m_prog->writeFile("reports/slow.xml", slow.toUtf8()));
    QVERIFY(m_prog->writeFile("reports/orders.xml", sqlTemplate("select item, qty from orders where qty > 4 order by id")));
    QScopedPointer<ReportView> view(configuredView());
    QScopedPointer<ReportView> other(configuredView());

    // While "slow" waits: the same view and another view ask for the
    // other sql template; a watch looks at the connection all the while.
    bool asked = false;
    int looks = 0;
    QStringList broken;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        // Looks count only while the view is busy, since a closed connection is right once the run
        // is over.
        if (!view->isBusy())
            return;
        ++looks;
        // Asked first because database() on an unknown name yields an invalid connection, which
        // would be recorded as "closed" rather than "removed".
        if (!QSqlDatabase::contains("Vostra"))
            broken << "removed";
        else if (!QSqlDatabase::database("Vostra", false).isOpen())
            broken << "closed";
    });
    connect(m_backend, &FakeBackend::requestReceived, this, [&](int index) {
        if (m_backend->requests().value(index).path != "/rows" || asked)
            return;
        asked = true;
        // Puts the requests off until the back-end's signal handler has returned. They are then
        // made from the event loop that runs while "slow" waits for its rows.
        QTimer::singleShot(0, this, [&] {
            view->renderReport("orders");
            other->renderReport("orders");
            if (!QSqlDatabase::contains("Vostra") || !QSqlDatabase::database("Vostra", false).isOpen())
                broken << "after the requests";
            watch.start(20);
        });
    });
    view->renderReport("slow");
    // Checked right after renderReport returns: if the rows had not been asked for during the
    // call, the checks on the connection would prove nothing.
    QVERIFY(asked);
    QVERIFY(looks > 0);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(", ")));
    watch.stop();

    // Both requests follow once the run is over: each view ends with "orders".
    QTRY_COMPARE(view->shownReportName(), QString("orders"));
    QTRY_COMPARE(other->shownReportName(), QString("orders"));
    QTRY_VERIFY(!view->isBusy() && !other->isBusy());
    for (ReportView *v : {view.data(), other.data()}) {
        QVERIFY(v->output());
        QVERIFY2(!v->engine()->hasError(), qPrintable(v->engine()->lastErrorMsg()));
    }
}

void TestReportViewDb::stalledDatabase_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("orders") << "orders";
    // A failed run of such a template is otherwise rewritten and run again.
    QTest::newRow("old template of the shared temporary table") << "order_tmp";
}

void TestReportViewDb::stalledDatabase()
{
    QFETCH(QString, table);
    // The server is stopped as a process, so it has to run on this machine.
    const pid_t pid = ServerStop::serverPid(TestDb::port());
    QVERIFY2(pid > 0, "the test server's process was not found");

    // The program's own setting: a short read time-out.
    XSetting().setValue(QStringLiteral("database/readTimeout"), ReadTimeoutSeconds);
    const auto settingBack = qScopeGuard([] { QSettings().remove(QStringLiteral("database")); });
    // Guards run in reverse order of declaration. As this one stands before endWatch, the server
    // is running again when the table is dropped; on a stopped server the statement would hang.
    const auto dropTable = qScopeGuard([] {
        {
            QSqlDatabase setup = QSqlDatabase::database(QStringLiteral("stall_setup"), false);
            if (setup.isOpen())
                QSqlQuery(setup).exec(QStringLiteral("drop table if exists order_tmp"));
            setup.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("stall_setup"));
    });
    {
        // Leaving the block does not close this connection: Qt keeps it under its name, and
        // dropTable picks it up there.
        QSqlDatabase setup = testConnection(QStringLiteral("stall_setup"));
        QVERIFY2(setup.open(), qPrintable(setup.lastError().text()));
        QSqlQuery q(setup);
        QVERIFY(q.exec("drop table if exists order_tmp"));
        if (table == "order_tmp") {
            QVERIFY(q.exec("create table order_tmp (id int primary key, item varchar(40), qty int)"));
            QVERIFY(q.exec("insert into order_tmp values (1, 'shared', 1)"));
        }
    }
    // The template's query waits for a lock the test holds, so that it is
    // surely still waiting for its rows when the server is stopped.
    static int runs = 0;
    // Process id and run number make the name unique, so neither the other data row nor a parallel
    // run can hold the same lock.
    const QString lock = QString("talvern_stall_%1_%2").arg(QCoreApplication::applicationPid()).arg(++runs);
    const QByteArray definition =
        sqlTemplate(QString("select get_lock('%1', 60) as got, item, qty from %2 order by id").arg(lock, table), true);
    QVERIFY(m_prog->writeFile("reports/stalled.xml", definition));
    QScopedPointer<ReportView> view(configuredView());
    view->show();

    // On a thread of its own (the GUI thread waits in the database client):
    // once the view's query waits, the server is stopped; it is resumed when
    // the test has looked, and at the latest after the bound, so that a
    // program without time-outs ends too.
    ServerStop stop(pid);
    QElapsedTimer clock;
    clock.start();
    // These are shared by the watcher and the GUI thread, hence atomic; -1 means that the event
    // has not happened. watchError is a plain string, read after the semaphore or after wait().
    std::atomic<bool> finish{false};
    std::atomic<qint64> stoppedAt{-1};
    std::atomic<qint64> closedAt{-1};
    QSemaphore holding;
    QString watchError;
    const QPointer<ReportView> shown(view.data());
    std::unique_ptr<QThread> watcher(QThread::create([&] {
        const QString name = QStringLiteral("stall_watch");
        {
            QSqlDatabase db = testConnection(name);
            QSqlQuery q(db);
            // A time-out of 0 makes get_lock answer at once, with 1 if the lock was taken. The
            // lock belongs to this connection, which must stay open until the view's query has
            // been seen waiting.
            if (!db.open() || !q.exec(QString("select get_lock('%1', 0)").arg(lock)) || !q.next() || q.value(0).toInt() != 1) {
                watchError = "the lock was not taken: " + db.lastError().text() + q.lastError().text();
                holding.release();
                return;
            }
            // Released only now that the lock is held, so the render, which starts after this, is
            // bound to find it taken.
            holding.release();
            QElapsedTimer waiting;
            waiting.start();
            bool waits = false;
            while (!waits && !finish && waiting.elapsed() < 60000) {
                // "%%1%" becomes the lock's name between two wildcards, as in
                // '%talvern_stall_4711_1%'. This query contains the name too, so its own
                // connection has to be left out or it would find itself.
                waits = q.exec(QString("select count(*) from information_schema.processlist "
                                       "where id <> connection_id() and info like '%%1%'")
                                   .arg(lock))
                        && q.next() && q.value(0).toInt() > 0;
                if (!waits)
                    QThread::msleep(10);
            }
            if (!waits) {
                watchError = "the view's query did not reach the server";
            } else if (stop.stop()) {
                stoppedAt = clock.elapsed();
                // The user closes the window while it waits.
                QMetaObject::invokeMethod(
                    shown.data(),
                    [&closedAt, &clock, shown] {
                        // Runs on the GUI thread, so the time noted is when that thread got round
                        // to its events, not when the close was asked for.
                        closedAt = clock.elapsed();
                        if (shown)
                            shown->close();
                    },
                    Qt::QueuedConnection);
                QElapsedTimer stopped;
                stopped.start();
                // Ends as soon as the test sets finish after the render has returned, or else when
                // the bound is over.
                while (!finish && stopped.elapsed() < StallBoundMs)
                    QThread::msleep(10);
                stop.resume();
            } else {
                watchError = "the server could not be stopped";
            }
            // Has to follow resume(), as a stopped server would not answer it.
            q.exec(QString("select release_lock('%1')").arg(lock));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }));
    // Covers the early returns of the checks below. The flag comes before wait(), which would
    // otherwise last up to the bound, and the thread must have ended before its QThread is
    // destroyed.
    const auto endWatch = qScopeGuard([&] {
        finish = true;
        watcher->wait();
        stop.resume();
    });
    watcher->start();
    QVERIFY(holding.tryAcquire(1, 30000));
    QVERIFY2(watchError.isEmpty(), qPrintable(watchError));

    // A timer of the window's: it fires whenever the GUI thread answers.
    QList<qint64> ticks;
    QTimer probe;
    // The ticks come only if the view keeps handling events while it waits for the database; a
    // render that blocks the GUI thread leaves none between its start and its end.
    connect(&probe, &QTimer::timeout, this, [&] { ticks << clock.elapsed(); });
    probe.start(100);
    DialogAnswerer dialogs;   // OK to the message, "no" to editing the template
    view->renderReport("stalled");
    const qint64 returnedAt = clock.elapsed();
    probe.stop();
    // Lets the watcher resume the server now; after wait() its error text can be read without a
    // race.
    finish = true;
    watcher->wait();
    QVERIFY2(watchError.isEmpty(), qPrintable(watchError));
    QVERIFY2(stoppedAt >= 0, "the server was not stopped during the run");

    // The run ended by itself while the server was stopped, with the
    // time-out as the error the user is shown; no second run waited again.
    const qint64 stall = returnedAt - stoppedAt;
    QVERIFY2(stall <= StallBoundMs, qPrintable(QString("the view waited %1 ms for the stopped server").arg(stall)));
    // A second run would have waited for another time-out. For order_tmp this shows that a
    // time-out is not taken for a missing table, and the unchanged template below confirms that no
    // rewrite took place.
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().className, QString("XErrorDlg"));
    const QString text = dialogs.last().text;
    QVERIFY2(text.contains("read time-out") && text.contains(QString("within %1 s").arg(ReadTimeoutSeconds)), qPrintable(text));
    QVERIFY(text.contains(QString::fromUtf8("报表模板错误，是否编辑模板，修改错误")));
    QVERIFY(!view->output());
    QCOMPARE(m_prog->readFile("reports/stalled.xml"), definition);

    // The window answered within the bound: its timer fired and the close
    // asked for while it waited was done.
    const auto answered = std::find_if(ticks.cbegin(), ticks.cend(), [&](qint64 t) { return t > stoppedAt; });
    QVERIFY2(answered != ticks.cend(), "the timer did not fire after the server stopped");
    QVERIFY2(*answered - stoppedAt <= StallBoundMs, qPrintable(QString::number(*answered - stoppedAt)));
    QVERIFY2(closedAt >= 0 && closedAt - stoppedAt <= StallBoundMs, qPrintable(QString::number(closedAt - stoppedAt)));
    QVERIFY(!view->isVisible());

    // The server answers again: the view renders the next template.
    QVERIFY(m_prog->writeFile("reports/orders.xml", sqlTemplate("select item, qty from orders order by id", true)));
    // The close above only hid the window; the same view object is shown again and has to recover
    // with a new run.
    view->show();
    view->renderReport("orders");
    // The count still includes the time-out message, so 1 means that this render brought no
    // further dialog.
    QCOMPARE(dialogs.count(), 1);
    QVERIFY(view->output());
    QCOMPARE(view->output()->pageCount(), 5);
    QCOMPARE(view->shownReportName(), QString("orders"));
}

QTEST_MAIN(TestReportViewDb)
#include "tst_reportview_db.moc"
