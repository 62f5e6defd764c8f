// The browser part of Casora: web view, tabs, address dialog, main window,
// bridge attachment with its origin rule, pop-up windows and the upgrade
// check. Pages are served by the fake back-end on 127.0.0.1.
#include "appconfig.h"
#include "bridgechannel.h"
#include "dialoganswerer.h"
#include "fakebackend.h"
#include "inputurldlg.h"
#include "mainwindow.h"
#include "mynetwork.h"
#include "newview.h"
#include "programstub.h"
#include "newwindow.h"
#include "smalldisk.h"
#include "tabbar.h"
#include "tabwidget.h"
#include "tempprogramdir.h"
#include "tiplabel.h"
#include "toolbarwidget.h"
#include "upgradedlg.h"
#include "vqjavascript.h"
#include "webpage.h"
#include "webview.h"
#include "xsetting.h"
#include "testmain.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWebChannel>

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// The page that tells whether it can reach `vq`: its title becomes
// "vq:<version>" when the bridge answers and "novq" when there is none.
const QByteArray kProbePage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>start</title></head><body>
<script>
function report(t) { document.title = t; }
function __scannerDataRecieved(code) { window.lastCode = code; }
if (typeof qt === 'undefined' || !qt.webChannelTransport) {
  report('novq');
} else {
  (function setup() {
    if (typeof QWebChannel === 'undefined') { setTimeout(setup, 50); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var vq = channel.objects.vq;
      if (!vq) { report('novq'); return; }
      vq.version(function (v) { report('vq:' + v); });
    });
  })();
}
</script></body></html>)";

// The type from text() is replaced with HTML and an explicit charset, so the engine parses the
// body as a UTF-8 document and runs its script. The title checks depend on that script running.
FakeBackend::Reply page(const QByteArray &html)
{
    FakeBackend::Reply r = FakeBackend::text(html);
    r.contentType = "text/html; charset=utf-8";
    return r;
}

// runJavaScript() answers later through a callback, so this helper turns the event loop until the
// answer has arrived and then hands it back as a plain return value. World 0 is the main world,
// where the page's own scripts and variables live. After 10 seconds without an answer the result
// is an invalid QVariant, which reads as an empty string and fails the comparisons made with it.
QVariant evalJs(QWebEnginePage *page, const QString &script, quint32 world = 0)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, world, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000)
        QTest::qWait(20);
    return result;
}

// Closes the next modal dialog that opens and tells what it was.
struct ModalWatcher {
    // These texts stay empty until a dialog has been seen, so an empty className after a wait
    // means that no dialog opened.
    QString className;
    QString title;
    QString text;
    // Filled only when the dialog is an UpgradeDlg.
    QString upgradeNew, upgradeOld, upgradeNote;
    QTimer timer;

    // A modal dialog blocks the test function inside the call that opens it, so nothing after that
    // call can close it. The timer still fires in the dialog's own event loop. A watcher therefore
    // has to exist before the call that may open a dialog.
    ModalWatcher()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            // Everything is read before the dialog is dismissed, because the code that opened it
            // may destroy it as soon as it is closed.
            className = QString::fromLatin1(w->metaObject()->className());
            title = w->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(w))
                text = box->text();
            if (auto *up = qobject_cast<UpgradeDlg *>(w)) {
                upgradeNew = up->newVersion();
                upgradeOld = up->oldVersion();
                upgradeNote = up->note();
            }
            // reject() ends a QDialog's exec() with the negative answer, so an upgrade prompt is
            // declined here and no download begins. A modal window that is no QDialog can only be
            // closed.
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            else
                w->close();
            // One watcher answers one dialog. Stopping the timer also keeps the recorded texts
            // from being overwritten by a later one.
            timer.stop();
        });
        timer.start();
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each test from the slot
// of the same name ending in _data. All tests share one program folder, two servers and the stored
// settings, so a test that changes the configuration, the portal entry or the update base puts the
// usual value back for those that follow.
class TestBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // origin rule and bridge attachment
    void bridgeOrigin_data();
    void bridgeOrigin();
    void pageGetsBridgeOnlyOnAllowedOrigins_data();
    void pageGetsBridgeOnlyOnAllowedOrigins();
    void bridgeLeavesAndComesBackWithTheOrigin();
    void gateChecksEachMessageAgainstTheCommittedPage();
    void redirectFromAnotherOriginSetsReportBaseFromTheSite();
    void welcomePageGetsNoBridgeButTheSiteDoes();
    void reportBaseText_data();
    void reportBaseText();
    void scannedCodeReachesPageUnchanged();

    // web view
    void javascriptUrlIsRefused();
    void sameUrlWhileLoadingIsDropped();
    void overlayHiddenAfterLoad();

    // tabs
    void newTabShowsWelcomePage();
    void closeOtherTabs_data();
    void closeOtherTabs();
    void closingLastTabSignals();
    void middleClickOnLastTabLeavesFreshTab();
    void tabTitles_data();
    void tabTitles();
    void tabSizeIsFixed();
    void toolBarStartState();
    void pageOpensTabsOnlyForBrowserTabs();
    void scriptWindowOpenGoesToNewTab();

    // address dialog and main window
    void addressDialogTrimsAndHides();
    void ctrlLShowsAddressDialogAndOpensTab();
    void goUrlKeepsScheme_data();
    void goUrlKeepsScheme();
    void urlFromUserInput_data();
    void urlFromUserInput();
    void escTwiceClosesCurrentTab();
    void clearCacheReports();
    void f12OpensSettings();
    void chineseTranslationIsEmbedded();
    void serviceButtonOnMakerSiteOpensDownloadFolder();

    // pop-up window
    void popupWindowLoadsAndHidesOnClose();

    // start-up of the program
    void startUpOpensSiteStartsStackAndChecksVersion();

    // upgrade
    void isNewerVersion_data();
    void isNewerVersion();
    void versionReply_data();
    void versionReply();
    void upgradeDownloadsButDoesNotRun();
    void upgradeOnAFullDisk();
    void removeDirRemovesEverything();

private:
    void writeConfig(const QString &serverUrl, int webPort);
    void setPortal(const QString &entry);
    WebView *loadedView(const QUrl &url, const QString &expectedTitle);

    // Made in initTestCase() and deleted in cleanupTestCase(), together with the two servers.
    TempProgramDir *m_prog = nullptr;
    // The server written into the configuration, so its origin is the one that gets the bridge.
    FakeBackend *m_site = nullptr;
    // It listens on the same address as m_site but on another port. That makes it a different
    // origin, and a foreign one unless a test names it as the portal.
    FakeBackend *m_other = nullptr;
    // The file addresses the program asked the desktop to open, in order. init() empties the list.
    QList<QUrl> m_opened;
};

// QDesktopServices calls a URL handler by slot name on a QObject, so a plain function would not do
// here.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Borrowed from the test object. It must be set before the first address arrives, since open()
    // uses it unchecked.
    QList<QUrl> *list = nullptr;
public slots:
    void open(const QUrl &url) { list->append(url); }
};

static UrlRecorder *g_recorder = nullptr;

void TestBrowser::initTestCase()
{
    m_prog = new TempProgramDir;
    QVERIFY(m_prog->isValid());
    // The probe page does not load this script itself. It only waits until QWebChannel is defined,
    // so the shell needs the file in its program folder for the bridge tests to get past "start".
    const QString script = QDir(qEnvironmentVariable("TALVERN_BUILD_BIN")).filePath("qwebchannel.js");
    QVERIFY2(QFile::copy(script, m_prog->filePath("qwebchannel.js")), qPrintable(script));

    m_site = new FakeBackend;
    m_other = new FakeBackend;
    QVERIFY(m_site->isListening() && m_other->isListening());
    // Both servers give the same page on the same paths. A different title can then only come from
    // how the shell treats the origin, not from the content.
    for (FakeBackend *b : {m_site, m_other}) {
        b->setPath("/", page(kProbePage));
        b->setPath("/app/", page(kProbePage));
        b->setPath("/appindex/index.php", page(kProbePage));
    }
    writeConfig(QStringLiteral("http://127.0.0.1"), m_site->port());
    // The portal starts out as an origin that neither server uses. The origin table relies on this
    // exact host and port for its "portal origin" row.
    setPortal(QStringLiteral("http://127.0.0.1:1/appindex/index.php"));

    // Folders and files are opened through the desktop; record them instead.
    g_recorder = new UrlRecorder;
    g_recorder->list = &m_opened;
    // The last argument is the slot's name as text, so renaming UrlRecorder::open() would break
    // this without a compile error.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), g_recorder, "open");
}

void TestBrowser::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    delete m_site;
    delete m_other;
    delete m_prog;
}

// Runs before each test function and before each of its data rows, so addresses recorded by one
// row do not count in the next.
void TestBrowser::init()
{
    m_opened.clear();
}

// Starts from a new AppConfig, so everything except the address and the port goes back to the
// constructor's values. A failed QVERIFY marks the test as failed but leaves only this helper, and
// the caller goes on.
void TestBrowser::writeConfig(const QString &serverUrl, int webPort)
{
    AppConfig config;
    config.setServerUrl(serverUrl);
    config.webPort = webPort;
    QVERIFY(config.write());
}

// The entry decides which second origin is allowed the bridge. Tests that point it at m_other set
// it back to port 1 at their end.
void TestBrowser::setPortal(const QString &entry)
{
    XSetting().setValue(QStringLiteral("maker/portalEntry"), entry);
}

// Returns a view whose page has reached the expected title, which for the probe page means that
// the bridge question has been settled. The caller owns the view.
WebView *TestBrowser::loadedView(const QUrl &url, const QString &expectedTitle)
{
    auto *view = new WebView;
    view->resize(400, 300);
    view->loadUrl(url);
    // On a timeout the QTRY macro executes a bare return, which would not compile in a function
    // that returns a pointer. The lambda takes that return instead. The view is still handed back,
    // with the test already marked as failed.
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(view->title(), expectedTitle, 20000); }();
    return view;
}

// ---------------------------------------------------------------- origin rule

void TestBrowser::bridgeOrigin_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    const QString site = m_site->baseUrl();
    const QString port = QString::number(m_site->port());
    QTest::newRow("site root") << site + "/" << true;
    QTest::newRow("site, other path and query") << site + "/x/y.php?r=a" << true;
    QTest::newRow("local server by name") << "http://LOCALHOST:" + port + "/" << true;
    // Host and port match here, so this row fails the rule on the scheme alone.
    QTest::newRow("https on the site's port") << "https://127.0.0.1:" + port + "/" << false;
    QTest::newRow("other port") << m_other->baseUrl() + "/" << false;
    QTest::newRow("other host") << "http://example.org/" << false;
    // Without a port an http address means port 80, which is a different origin from the port the
    // fake site listens on.
    QTest::newRow("site host without port") << "http://127.0.0.1/" << false;
    // Allowed by the portal entry from initTestCase(). Only the origin counts, so the path need
    // not be that of the entry.
    QTest::newRow("portal origin") << "http://127.0.0.1:1/anything" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("empty") << "" << false;
}

// The rule is a static function of the address and the stored settings, so it is tested here
// without loading a page.
void TestBrowser::bridgeOrigin()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(WebPage::isBridgeOrigin(QUrl(url)), allowed);
}

void TestBrowser::pageGetsBridgeOnlyOnAllowedOrigins_data()
{
    QTest::addColumn<bool>("otherIsPortal");
    QTest::addColumn<bool>("useOther");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // The 7 is what the bridge's version() returns. The title therefore proves a whole round trip
    // from the page to the bridge and back, not just that an object is present.
    QTest::newRow("configured site") << false << false << "/app/" << "vq:7";
    // The server is the same one that yields "novq" in the last row. The portal entry makes the
    // difference.
    QTest::newRow("maker's portal") << true << true << "/appindex/index.php" << "vq:7";
    QTest::newRow("other origin") << false << true << "/" << "novq";
}

void TestBrowser::pageGetsBridgeOnlyOnAllowedOrigins()
{
    QFETCH(bool, otherIsPortal);
    QFETCH(bool, useOther);
    QFETCH(QString, path);
    QFETCH(QString, title);
    // The entry has to be in place before the page loads, because the title is settled during the
    // load.
    if (otherIsPortal)
        setPortal(m_other->url("/appindex/index.php"));
    FakeBackend *server = useOther ? m_other : m_site;
    QScopedPointer<WebView> view(loadedView(QUrl(server->url(path)), title));
    // bridge() tells whether the object has ever been made, hasBridge() whether the page can use
    // it now. On a first load the two agree; they part once a page moves to a foreign origin.
    QCOMPARE(view->webPage()->bridge() != nullptr, title != QLatin1String("novq"));
    QCOMPARE(view->webPage()->hasBridge(), title != QLatin1String("novq"));
    // The next rows and tests count on m_other being a foreign origin again.
    setPortal(QStringLiteral("http://127.0.0.1:1/appindex/index.php"));
}

// Takes one view from the site to a foreign origin and back. The bridge object is made once and
// kept, while its attachment follows the origin of the page being shown.
void TestBrowser::bridgeLeavesAndComesBackWithTheOrigin()
{
    QScopedPointer<WebView> view(loadedView(QUrl(m_site->url("/")), "vq:7"));
    VqJavascript *bridge = view->webPage()->bridge();
    QVERIFY(bridge);

    view->loadUrl(QUrl(m_other->url("/")));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString("novq"), 20000);
    QVERIFY(!view->webPage()->hasBridge());
    // The page's script has no transport at all there.
    QCOMPARE(evalJs(view->page(), "typeof qt").toString(), QString("undefined"));

    // Scanned codes do not go to a page of another origin.
    evalJs(view->page(), "window.lastCode = 'none'");
    // The bridge object still exists although it is detached, so its signal can be sent by hand.
    // Whatever passes codes on to the page has to hold this one back.
    emit bridge->sRunScannerBack(QStringLiteral("4711"));
    // That nothing happens cannot be polled for, so the test gives a wrong delivery half a second
    // to show up.
    QTest::qWait(500);
    QCOMPARE(evalJs(view->page(), "window.lastCode").toString(), QString("none"));

    view->loadUrl(QUrl(m_site->url("/app/")));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString("vq:7"), 20000);
    // One bridge object for the page's whole life.
    QCOMPARE(view->webPage()->bridge(), bridge);
}

void TestBrowser::gateChecksEachMessageAgainstTheCommittedPage()
{
    // Messages reach the bridge only through the shell's relay, which runs
    // in a script world of its own; here the test plays a relay that lies
    // about its document, as a broken renderer might. The gate compares what
    // it is told with the page's committed address.
    const QString mark = m_prog->filePath("marks/gate.exe");
    QVERIFY(ProgramStub::create(mark));
    // The forged call has to run in the relay's world, because that is where the transport and the
    // gate object can be reached. A script in the page's world would not test the gate.
    const quint32 world = quint32(BridgeChannel::worldId());
    // Posts a method call that asks vq to run the stub program, under a claimed origin. If the
    // gate lets it through, the stub records a call, so the number of calls counts the accepted
    // messages. The two-argument arg() fills both places in one pass, so a percent sign in the
    // origin is not expanded again. The path goes into a quoted script string and must hold no
    // quotes or backslashes.
    auto forge = [&](WebView *view, const QString &origin) {
        const QString script = QStringLiteral(
            "new QWebChannel(qt.webChannelTransport, function (channel) {"
            "  channel.objects.gate.post('%1', JSON.stringify({ type: 6, object: 'vq', method: 'run',"
            "                                                   args: ['%2'], id: 77 }));"
            "}); 'sent'").arg(origin, mark);
        // The text 'sent' is the value of the script's last expression. It shows that the script
        // ran through, not that the gate accepted anything.
        QCOMPARE(evalJs(view->page(), script, world).toString(), QString("sent"));
        // The channel is set up and the message delivered after the script has returned, so the
        // calls are counted only after a second.
        QTest::qWait(1000);
    };
    const QString site = m_site->baseUrl();
    const QString other = m_other->baseUrl();

    QScopedPointer<WebView> view(loadedView(QUrl(m_site->url("/")), "vq:7"));
    // The way works: a message from the site's document on the site page.
    forge(view.data(), site);
    QVERIFY(ProgramStub::waitForCalls(mark, 1, 10000));
    // Another origin, an origin that is not the page's, a malformed one.
    forge(view.data(), other);
    // localhost with this port would pass isBridgeOrigin(), but the page was loaded as 127.0.0.1.
    // The message is refused because the claim is compared with the page itself and not only with
    // the list of allowed origins.
    forge(view.data(), QStringLiteral("http://localhost:%1").arg(m_site->port()));
    // An origin has no path, so the site's own address with "/app" added does not match either.
    forge(view.data(), site + QStringLiteral("/app"));
    // Still the one call from the honest message above.
    QCOMPARE(ProgramStub::calls(mark).size(), 1);

    // Once the page has committed another origin, nothing claims the site.
    view->loadUrl(QUrl(m_other->url("/")));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString("novq"), 20000);
    // The first claim names an allowed origin that is no longer the page's. The second tells the
    // truth, but about an origin that has no right to the bridge. Either way the count must stay
    // at one.
    forge(view.data(), site);
    forge(view.data(), other);
    QCOMPARE(ProgramStub::calls(mark).size(), 1);
}

void TestBrowser::redirectFromAnotherOriginSetsReportBaseFromTheSite()
{
    FakeBackend::Reply redirect = FakeBackend::status(302);
    redirect.headers.append(qMakePair(QByteArray("Location"), m_site->url("/app/").toUtf8()));
    m_other->setPath("/to-site", redirect);
    // A value that no page could produce, so the check below can tell a new base from one left
    // over by an earlier test.
    MyNetwork::instance(QStringLiteral("report_base_url"))->setUrl(QStringLiteral("http://unset/?r=appPrint"));
    // The load begins on the foreign server and ends on the site. Waiting for "vq:7" shows that
    // the bridge follows the address the redirect leads to, not the one that was asked for.
    QScopedPointer<WebView> view(loadedView(QUrl(m_other->url("/to-site")), "vq:7"));
    QCOMPARE(MyNetwork::instance(QStringLiteral("report_base_url"))->url(),
             QString("http://127.0.0.1:%1/app/?r=appPrint").arg(m_site->port()));
}

void TestBrowser::welcomePageGetsNoBridgeButTheSiteDoes()
{
    MyNetwork::instance(QStringLiteral("report_base_url"))->setUrl(QStringLiteral("http://unset/?r=appPrint"));
    TabWidget tabs;
    WebView *view = tabs.newTab();
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString("Brenwick门窗软件"), 20000);
    // No bridge object has been made yet, in contrast to a page that had one and left its origin,
    // where bridge() stays set.
    QVERIFY(!view->webPage()->bridge());
    // The welcome page has no site address to offer, so the stored report base must stay
    // untouched.
    QCOMPARE(MyNetwork::instance(QStringLiteral("report_base_url"))->url(),
             QString("http://unset/?r=appPrint"));

    view->loadUrl(QUrl(m_site->url("/app/")));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString("vq:7"), 20000);
    QVERIFY(view->webPage()->bridge());
    QCOMPARE(MyNetwork::instance(QStringLiteral("report_base_url"))->url(),
             QString("http://127.0.0.1:%1/app/?r=appPrint").arg(m_site->port()));
}

void TestBrowser::reportBaseText_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("text");
    // Query and fragment are dropped and replaced by the fixed r=appPrint: "?r=x#f" disappears,
    // while host, port and path stay.
    QTest::newRow("local with port") << "http://127.0.0.1:7877/vesk2015/index.php?r=x#f" << true
                                     << "127.0.0.1:7877/vesk2015/index.php?r=appPrint";
    QTest::newRow("local without port") << "http://localhost/vesk/" << true << "localhost/vesk/?r=appPrint";
    QTest::newRow("remote drops port") << "http://10.1.2.3:8080/a/" << false << "10.1.2.3/a/?r=appPrint";
    QTest::newRow("https stays https") << "https://site.example/app/" << false
                                       << "https://site.example/app/?r=appPrint";
    // The percent-encoded path comes out as readable characters.
    QTest::newRow("decoded path") << "http://h/%E8%AE%A2%E5%8D%95/" << false << "h/订单/?r=appPrint";
    QTest::newRow("empty") << "" << false << "?r=appPrint";
}

void TestBrowser::reportBaseText()
{
    QFETCH(QString, url);
    QFETCH(bool, local);
    QFETCH(QString, text);
    QCOMPARE(WebPage::reportBaseText(QUrl(url), local), text);
    // The endpoint keeps an https address as it is.
    MyNetwork *endpoint = MyNetwork::instance(QStringLiteral("report_base_test"));
    endpoint->setUrl(WebPage::reportBaseText(QUrl(url), local));
    QVERIFY(!endpoint->url().contains(QLatin1String("http://https://")));
}

void TestBrowser::scannedCodeReachesPageUnchanged()
{
    QScopedPointer<WebView> view(loadedView(QUrl(m_site->url("/")), "vq:7"));
    // Each part would break a careless hand-over: the quotes, the backslash and the line ends
    // inside a script literal, %1 in a QString::arg() call, the closing tag in inline HTML, and
    // the Chinese characters in a narrow encoding.
    const QString code = QStringLiteral("a'b\\c\"d\ne\r%1</script>订单");
    emit view->webPage()->bridge()->sRunScannerBack(code);
    QTRY_COMPARE_WITH_TIMEOUT(evalJs(view->page(), "window.lastCode").toString(), code, 10000);
}

// ------------------------------------------------------------------ web view

void TestBrowser::javascriptUrlIsRefused()
{
    WebView view;
    QSignalSpy titles(&view, &QWebEngineView::titleChanged);
    view.loadUrl(QUrl(QStringLiteral("javascript:document.title='x'")));
    // An accepted address announces itself with a loading title at once, so no title at all means
    // the address was turned away before anything was started. The empty lastUrl() below confirms
    // that it was not remembered either.
    QCOMPARE(titles.count(), 0);
    QVERIFY(view.lastUrl().isEmpty());
    QVERIFY(!view.overlay()->isVisible());
}

void TestBrowser::sameUrlWhileLoadingIsDropped()
{
    FakeBackend::Reply slow = page(kProbePage);
    // The reply is held back for 1.5 seconds so that the load is still running when the same
    // address is asked for again.
    slow.delayMs = 1500;
    m_site->setPath("/slow", slow);
    WebView view;
    view.resize(300, 200);
    view.show();
    const QUrl url(m_site->url("/slow"));
    QSignalSpy titles(&view, &QWebEngineView::titleChanged);
    // Each accepted loadUrl() emits the loading title once, so counting that title counts the
    // requests that were not dropped.
    auto requested = [&titles]() {
        int n = 0;
        for (const auto &args : titles)
            n += args.at(0).toString() == QStringLiteral("正在加载...");
        return n;
    };
    view.loadUrl(url);
    QVERIFY2(requested() == 1, qPrintable(titles.isEmpty() ? QString("none") : titles.first().first().toString()));
    // The loading state is reported through the event loop, some time after loadUrl() has
    // returned. Without this wait the second call could come before the view counts as loading.
    QTRY_VERIFY_WITH_TIMEOUT(view.isLoading(), 10000);
    view.loadUrl(url);
    QCOMPARE(requested(), 1); // dropped
    QTRY_COMPARE_WITH_TIMEOUT(view.title(), QString("vq:7"), 20000);
    // The script sets the title while the load may still be running. Asking again before the load
    // has ended would be dropped and fail the last check.
    QTRY_VERIFY(!view.isLoading());
    // After the load finished the same address loads again.
    view.loadUrl(url);
    QCOMPARE(requested(), 2);
}

void TestBrowser::overlayHiddenAfterLoad()
{
    WebView view;
    view.resize(400, 300);
    // A child widget is visible only when its window is shown, so the overlay check needs this.
    view.show();
    view.loadUrl(QUrl(m_site->url("/")));
    QVERIFY(view.overlay()->isVisible());
    // The overlay is centred in the view and the result cut to whole pixels. An overlay 100 wide
    // in this 400 wide view would stand at 200 - 50 = 150.
    QCOMPARE(view.overlay()->pos(), QPoint(int(400 * 0.5 - view.overlay()->width() * 0.5),
                                           int(300 * 0.5 - view.overlay()->height() * 0.5)));
    QTRY_COMPARE_WITH_TIMEOUT(view.title(), QString("vq:7"), 20000);
    QTRY_VERIFY(!view.overlay()->isVisible());
}

// ---------------------------------------------------------------------- tabs

void TestBrowser::newTabShowsWelcomePage()
{
    TabWidget tabs;
    WebView *view = tabs.newTab();
    QVERIFY(view);
    QCOMPARE(tabs.count(), 1);
    QCOMPARE(tabs.currentWebView(), view);
    QVERIFY(TabWidget::welcomeHtml().contains(QStringLiteral("门窗管理软件")));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString("Brenwick门窗软件"), 20000);
    // Tab texts carry two blanks on each side of the title.
    QTRY_COMPARE(tabs.tabText(0), QString("  Brenwick门窗软件  "));
}

void TestBrowser::closeOtherTabs_data()
{
    QTest::addColumn<int>("keep");
    QTest::newRow("first of five") << 0;
    QTest::newRow("middle of five") << 2;
    QTest::newRow("last of five") << 4;
}

void TestBrowser::closeOtherTabs()
{
    QFETCH(int, keep);
    TabWidget tabs;
    QList<WebView *> views;
    for (int i = 0; i < 5; ++i)
        views << tabs.newTab();
    // The spy is set up after the tabs are opened and sees only what closing does.
    QSignalSpy last(&tabs, &TabWidget::lastTabClosed);
    tabs.closeOtherTabs(keep);
    QCOMPARE(tabs.count(), 1);
    // Closing tabs to the left moves the kept one: with keep = 2 it goes from index 2 to index 0.
    // The test therefore compares the view itself and not its position.
    QCOMPARE(tabs.webView(0), views.at(keep));
    QCOMPARE(last.count(), 0);
    // An index outside the tabs leaves everything as it is, rather than closing the one tab that
    // is left.
    tabs.closeOtherTabs(-1);
    QCOMPARE(tabs.count(), 1);
}

void TestBrowser::closingLastTabSignals()
{
    TabWidget tabs;
    tabs.newTab();
    tabs.newTab();
    QSignalSpy last(&tabs, &TabWidget::lastTabClosed);
    tabs.closeTab(7); // past the end: nothing
    QCOMPARE(tabs.count(), 2);
    tabs.closeTab(); // the current one
    QCOMPARE(tabs.count(), 1);
    QCOMPARE(last.count(), 0);
    // Takes the way of the tab's close button. The signal for the last tab comes exactly once,
    // when the count goes from one to zero.
    emit tabs.browserTabBar()->tabCloseRequested(0);
    QCOMPARE(tabs.count(), 0);
    QCOMPARE(last.count(), 1);
    tabs.closeTab(); // nothing left: nothing happens
    QCOMPARE(last.count(), 1);
}

void TestBrowser::middleClickOnLastTabLeavesFreshTab()
{
    TabWidget tabs;
    tabs.resize(600, 400);
    tabs.show();
    WebView *first = tabs.newTab();
    QSignalSpy last(&tabs, &TabWidget::lastTabClosed);
    TabBar *bar = tabs.browserTabBar();
    // The tab's rectangle comes from the bar's layout, which is why the widget is given a size and
    // shown first.
    QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(0).center());
    QCOMPARE(tabs.count(), 1);
    // A middle click on the only tab replaces it, so the widget is never left empty and
    // lastTabClosed() stays silent. The close button on the last tab behaves differently.
    QVERIFY(tabs.webView(0) != first);
    QCOMPARE(last.count(), 0);
}

void TestBrowser::tabTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tabText");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("homeIcon");
    QTest::newRow("plain") << "订单" << "  订单  " << "订单" << false;
    // A single ampersand in a tab text marks a shortcut key and is not drawn, so it is doubled.
    // The tooltip gets the same doubled text, but without the blanks.
    QTest::newRow("ampersand") << "A&B" << "  A&&B  " << "A&&B" << false;
    QTest::newRow("home") << "首页" << "  首页  " << "首页" << true;
}

void TestBrowser::tabTitles()
{
    QFETCH(QString, title);
    QFETCH(QString, tabText);
    QFETCH(QString, toolTip);
    QFETCH(bool, homeIcon);
    TabWidget tabs;
    // This first tab is left alone, to show that the icon goes to the tab whose title changed and
    // to no other.
    tabs.newTab();
    WebView *view = tabs.newTab();
    // The signal is sent by hand and handled at once. The event loop does not turn before the
    // checks, so the welcome page's own title cannot come in between.
    emit view->titleChanged(title);
    QCOMPARE(tabs.tabText(1), tabText);
    QCOMPARE(tabs.tabToolTip(1), toolTip);
    QCOMPARE(!tabs.tabIcon(1).isNull(), homeIcon);
    QVERIFY(tabs.tabIcon(0).isNull());
}

void TestBrowser::tabSizeIsFixed()
{
    TabWidget tabs;
    tabs.resize(800, 400);
    tabs.newTab();
    WebView *view = tabs.newTab();
    // A title far wider than a tab. The tab must keep its size and cut the text off at the right
    // instead of growing.
    emit view->titleChanged(QString(200, QLatin1Char('x')));
    tabs.show();
    QTabBar *bar = tabs.browserTabBar();
    QCOMPARE(bar->tabRect(0).size(), QSize(160, 27));
    QCOMPARE(bar->tabRect(1).size(), QSize(160, 27));
    QCOMPARE(tabs.browserTabBar()->elideMode(), Qt::ElideRight);
}

void TestBrowser::toolBarStartState()
{
    TabWidget tabs;
    ToolBarWidget *bar = tabs.toolBar();
    QCOMPARE(tabs.cornerWidget(Qt::TopLeftCorner), bar);
    QVERIFY(!bar->backButton()->isEnabled());
    QVERIFY(!bar->forwardButton()->isEnabled());
    QVERIFY(bar->reloadButton()->isEnabled());
    QVERIFY(bar->homeButton()->isHidden());
    QCOMPARE(bar->backButton()->toolTip(), QString("后退"));
}

void TestBrowser::pageOpensTabsOnlyForBrowserTabs()
{
    MainWindow window;
    TabWidget *tabs = window.tabWidget();
    WebView *view = tabs->newTab();
    // createWindow() is protected in the page class. The using-declaration makes it nameable, and
    // the member pointer taken through Probe still has the base class's type, so it can be called
    // on the real page without a cast.
    struct Probe : WebPage {
        using WebPage::createWindow;
    };
    WebPage *page = view->webPage();
    const auto createWindow = &Probe::createWindow;
    QCOMPARE((page->*createWindow)(QWebEnginePage::WebBrowserWindow), nullptr);
    QCOMPARE((page->*createWindow)(QWebEnginePage::WebDialog), nullptr);
    QCOMPARE((page->*createWindow)(QWebEnginePage::WebBrowserBackgroundTab), nullptr);
    // The three refused kinds must not leave a tab behind either.
    QCOMPARE(tabs->count(), 1);
    QWebEnginePage *created = (page->*createWindow)(QWebEnginePage::WebBrowserTab);
    QVERIFY(created);
    QCOMPARE(tabs->count(), 2);
    // The engine loads the new address into the page that is returned, so this has to be the page
    // of the new tab and not one beside it.
    QCOMPARE(tabs->webView(1)->page(), created);
}

void TestBrowser::scriptWindowOpenGoesToNewTab()
{
    // The opened address belongs to the other server, so the new tab also shows that it gets no
    // bridge from the page that opened it.
    m_site->setPath("/opener", page("<html><head><title>opener</title></head><body><script>window.open('"
                                    + m_other->url("/").toUtf8() + "');</script></body></html>"));
    MainWindow window;
    TabWidget *tabs = window.tabWidget();
    WebView *view = tabs->newTab();
    view->loadUrl(QUrl(m_site->url("/opener")));
    QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(tabs->webView(1)->title(), QString("novq"), 20000);
    QCOMPARE(tabs->webView(1)->url(), QUrl(m_other->url("/")));
}

// ------------------------------------------------- address dialog, main window

void TestBrowser::addressDialogTrimsAndHides()
{
    InputUrlDlg dialog;
    QCOMPARE(dialog.windowTitle(), QString("输入网址..."));
    dialog.show();
    QSignalSpy go(&dialog, &InputUrlDlg::sGo);
    dialog.lineEdit()->setText(QStringLiteral("  example.org/a  "));
    QTest::keyClick(dialog.lineEdit(), Qt::Key_Return);
    QCOMPARE(go.count(), 1);
    QCOMPARE(go.at(0).at(0).toString(), QString("example.org/a"));
    // The dialog is only hidden and keeps the text as typed. The blanks are removed from what is
    // sent, not from the line edit.
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.lineEdit()->text(), QString("  example.org/a  "));
}

void TestBrowser::ctrlLShowsAddressDialogAndOpensTab()
{
    MainWindow window;
    // The dialog is made the first time it is asked for.
    QVERIFY(!window.inputUrlDlg());
    window.showInputUrlDlg();
    InputUrlDlg *dialog = window.inputUrlDlg();
    QVERIFY(dialog && dialog->isVisible());
    window.showInputUrlDlg();
    QCOMPARE(window.inputUrlDlg(), dialog); // kept for reuse
    dialog->lineEdit()->setText(m_site->url("/app/"));
    dialog->go();
    // The window starts without tabs, so this one comes from the address.
    QCOMPARE(window.tabWidget()->count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->webView(0)->title(), QString("vq:7"), 20000);
}

void TestBrowser::goUrlKeepsScheme_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::newRow("bare host") << "example.org" << "http://example.org";
    QTest::newRow("http") << "http://example.org/a" << "http://example.org/a";
    QTest::newRow("https") << "https://example.org/a" << "https://example.org/a";
    QTest::newRow("upper-case scheme") << "HTTPS://example.org" << "https://example.org";
}

void TestBrowser::goUrlKeepsScheme()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    MainWindow window;
    window.goUrl(text);
    QCOMPARE(window.tabWidget()->count(), 1);
    // lastUrl() is set as soon as the address is accepted, so the test needs no reply from these
    // hosts.
    QCOMPARE(window.tabWidget()->webView(0)->lastUrl(), QUrl(url));
}

void TestBrowser::urlFromUserInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::newRow("host") << "example.org" << "http://example.org";
    // A host name that begins with "ftp." gets the ftp scheme instead of http.
    QTest::newRow("ftp host") << "ftp.example.org" << "ftp://ftp.example.org";
    QTest::newRow("blanks") << "  example.org/x  " << "http://example.org/x";
    QTest::newRow("https kept") << "https://example.org" << "https://example.org";
    QTest::newRow("host and port") << "localhost:8080" << "localhost:8080";
    QTest::newRow("no dot") << "intranet" << "http://intranet";
}

void TestBrowser::urlFromUserInput()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    QCOMPARE(MainWindow::urlFromUserInput(text), QUrl(url));

    // A path is taken as a local file here only with the file in place, so an empty one is created
    // first.
    QTemporaryDir dir;
    const QString file = dir.filePath("page.html");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(MainWindow::urlFromUserInput(file), QUrl::fromLocalFile(file));
}

void TestBrowser::escTwiceClosesCurrentTab()
{
    MainWindow window;
    TabWidget *tabs = window.tabWidget();
    tabs->newTab();
    tabs->newTab();
    tabs->newTab();
    // The pair is a time window held by a 200 ms timer of the window's own,
    // which can only run out while the event loop runs. Presses with no
    // event-loop turn between them are within the window however busy the
    // machine is; presses with the timer's timeout between them are not.
    auto runningTimers = [&window]() {
        QList<QTimer *> running;
        for (QTimer *timer : window.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->isActive())
                running << timer;
        }
        return running;
    };
    // The window may own other timers. Comparing the running ones before and after the first press
    // singles out the timer that the press started.
    const QList<QTimer *> before = runningTimers();
    QTest::keyClick(&window, Qt::Key_Escape);
    QList<QTimer *> started = runningTimers();
    for (QTimer *timer : before)
        started.removeAll(timer);
    QCOMPARE(started.size(), 1);
    QTimer *escTimer = started.first();
    QCOMPARE(escTimer->interval(), 200);
    QCOMPARE(tabs->count(), 3);
    QTest::keyClick(&window, Qt::Key_Escape);
    QCOMPARE(tabs->count(), 2);
    // A completed pair stops the timer, so a third press begins a new pair and does not close
    // another tab by itself.
    QVERIFY(!escTimer->isActive());

    // A second press after the window ran out starts a new pair.
    QSignalSpy ranOut(escTimer, &QTimer::timeout);
    // This press is left alone until the timer has run out. Had it still counted, the next one
    // would close a tab, yet the count below stays at two.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(escTimer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(ranOut.count(), 1, 20000);
    QVERIFY(!escTimer->isActive());
    QTest::keyClick(&window, Qt::Key_Escape); // starts a new pair
    QCOMPARE(tabs->count(), 2);
    QTest::keyClick(&window, Qt::Key_Escape);
    QCOMPARE(tabs->count(), 1);
    // The timer ran out once, for the single press. The pair that closed the tab ended it before
    // its timeout.
    QCOMPARE(ranOut.count(), 1);
}

void TestBrowser::clearCacheReports()
{
    MainWindow window;
    ModalWatcher watcher;
    // Returns only after the watcher has dismissed the message box, so the text can be compared
    // straight away.
    window.clearCache();
    QCOMPARE(watcher.text, QString("清除成功"));
}

void TestBrowser::f12OpensSettings()
{
    MainWindow window;
    ModalWatcher watcher;
    // The key press opens the dialog modally, so this call too returns only once the watcher has
    // closed it.
    QTest::keyClick(&window, Qt::Key_F12);
    QCOMPARE(watcher.className, QString("ConfigDialog"));
    QCOMPARE(watcher.title, QString("系统设置"));
}

void TestBrowser::chineseTranslationIsEmbedded()
{
    QTranslator translator;
    // Loaded from the program's resources, so the translation does not depend on a Qt installation
    // on the machine.
    QVERIFY(translator.load(QStringLiteral(":/tr/qt_zh_CN.qm")));
    QCOMPARE(translator.translate("QPlatformTheme", "Cancel"), QString("取消"));
}

void TestBrowser::serviceButtonOnMakerSiteOpensDownloadFolder()
{
    // A server on the maker's own site is not a customer site.
    writeConfig(QStringLiteral("http://www.brenwick.cn"), 80);
    {
        MainWindow window;
        auto *service = window.findChild<QPushButton *>(QStringLiteral("btn_service"));
        QVERIFY(service);
        QCOMPARE(service->whatsThis(), QString("浏览下载文件"));
        QCOMPARE(service->width(), 80);
        // Removed first, so that finding the folder afterwards proves that the click created it.
        QDir(m_prog->filePath("下载")).removeRecursively();
        window.on_btn_service_clicked();
        QVERIFY(QFileInfo(m_prog->filePath("下载")).isDir());
        // The address comes from UrlRecorder, which stands in for the desktop's file manager.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_prog->filePath("下载"))});
    }
    // The first window is gone by now. A new one is needed to see the button under the customer's
    // configuration, where it has no download hint.
    writeConfig(QStringLiteral("http://127.0.0.1"), m_site->port());
    MainWindow window;
    auto *service = window.findChild<QPushButton *>(QStringLiteral("btn_service"));
    QVERIFY(service->whatsThis().isEmpty());
}

// -------------------------------------------------------------- pop-up window

void TestBrowser::popupWindowLoadsAndHidesOnClose()
{
    NewWindow window;
    window.setUrl(m_site->url("/"));
    // setUrl() loads the page without showing the window.
    QVERIFY(window.isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->title(), QString("vq:7"), 20000);
    window.show();
    window.close();
    QVERIFY(window.isHidden());
    // The page may ask for closing when the window is hidden already, and this must change
    // nothing.
    emit window.view()->sClose();
    QVERIFY(window.isHidden());
    // Closing only hides the window, so the same view can load another page.
    window.setUrl(m_other->url("/"));
    QTRY_COMPARE_WITH_TIMEOUT(window.view()->title(), QString("novq"), 20000);
}

// ------------------------------------------------------------------- start-up

void TestBrowser::startUpOpensSiteStartsStackAndChecksVersion()
{
    // The program runs from the test's program folder, with a local server
    // configured on the fake site's port and the portal on the other server.
    const QString program = m_prog->filePath("casora");
    // QFile::copy() does not overwrite, so a copy left in the folder would make the next line
    // fail.
    QFile::remove(program);
    QVERIFY(QFile::copy(QDir(qEnvironmentVariable("TALVERN_BUILD_BIN")).filePath("casora"), program));
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    writeConfig(QStringLiteral("http://127.0.0.1"), m_site->port());
    const QString mysqld = m_prog->filePath("server/Mysql/bin/k_mysqld.exe");
    const QString apache = m_prog->filePath("server/Apache/bin/k_apache.exe");
    // Stubs take the place of the two server programs and record that they were started.
    QVERIFY(ProgramStub::create(mysqld, 0, QByteArray(), 30));
    QVERIFY(ProgramStub::create(apache, 0, QByteArray(), 30));
    setPortal(m_other->url("/appindex/index.php"));
    m_other->setRoute(QStringLiteral("appQt/getVersion"),
                      FakeBackend::json(R"({"version":"2016.12.14"})"));
    // The lists are emptied before the start, so that the first request found below comes from the
    // started program and not from an earlier test.
    m_site->clearRequests();
    m_other->clearRequests();

    // The program is a process of its own and shares nothing in memory with the test. The
    // configuration, the portal entry and the stubs all have to be stored before it starts.
    QProcess first;
    first.start(program, QStringList());
    QVERIFY(first.waitForStarted());

    // The site opens in the first tab.
    QTRY_VERIFY_WITH_TIMEOUT(m_site->requestCount() > 0, 30000);
    QCOMPARE(m_site->requests().first().path, QString("/"));
    // The local server stack is started.
    QVERIFY(ProgramStub::waitForCalls(mysqld, 1, 10000));
    QVERIFY(ProgramStub::waitForCalls(apache, 1, 10000));
    // One second later the portal is asked for the current version. (A page
    // of the test before may still fetch its icon from the same server.)
    auto versionCheck = [this]() {
        for (const FakeBackend::Request &r : m_other->requests()) {
            if (r.path != QLatin1String("/favicon.ico"))
                return r;
        }
        return FakeBackend::Request();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!versionCheck().path.isEmpty(), 15000);
    const FakeBackend::Request check = versionCheck();
    QCOMPARE(check.path, QString("/appindex/index.php"));
    QCOMPARE(check.queryValue("r"), QString("appQt/getVersion"));
    QCOMPARE(check.queryValue("type"), QString("0"));

    // A second start hands over and ends at once, opening nothing.
    auto siteLoads = [this]() {
        int n = 0;
        for (const FakeBackend::Request &r : m_site->requests())
            n += r.path == QLatin1String("/");
        return n;
    };
    const int before = siteLoads();
    QProcess second;
    second.start(program, {QStringLiteral("hello")});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 0);
    // A short wait lets a wrongly opened page reach the server before the loads are counted again.
    QTest::qWait(300);
    QCOMPARE(siteLoads(), before);
    QCOMPARE(first.state(), QProcess::Running);

    // The program is asked to end first and killed only if it has not done so within 10 seconds,
    // so that it does not outlive the test.
    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(5000);
    }
    setPortal(QStringLiteral("http://127.0.0.1:1/appindex/index.php"));
}

// -------------------------------------------------------------------- upgrade

void TestBrowser::isNewerVersion_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    QTest::newRow("same") << "2016.12.14" << "2016.12.14" << false;
    QTest::newRow("newer day") << "2016.12.15" << "2016.12.14" << true;
    QTest::newRow("newer year") << "2017.01.05" << "2016.12.14" << true;
    QTest::newRow("older") << "2016.11.30" << "2016.12.14" << false;
    // As text "9" sorts after "14", but as numbers 9 is less than 14, so this candidate is older.
    QTest::newRow("numeric, not text order") << "2016.12.9" << "2016.12.14" << false;
    // A missing part counts as zero. The extra 1 makes this candidate newer, while the extra 0 in
    // the next row does not.
    QTest::newRow("extra part") << "2016.12.14.1" << "2016.12.14" << true;
    QTest::newRow("zero part") << "2016.12.14.0" << "2016.12.14" << false;
    QTest::newRow("empty") << "" << "2016.12.14" << false;
    QTest::newRow("not a version") << "latest" << "2016.12.14" << false;
    // The first number alone would make it newer. The text is refused as a whole, because the
    // version becomes part of a download address and a file name.
    QTest::newRow("path in version") << "2099.1.1/../x" << "2016.12.14" << false;
}

void TestBrowser::isNewerVersion()
{
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    // The leading colons reach the program's function. Without them the name would mean this test
    // method.
    QCOMPARE(::isNewerVersion(candidate, current), newer);
}

void TestBrowser::versionReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("same version") << QByteArray(R"({"version":"2016.12.14","note":"n"})") << 200 << false;
    QTest::newRow("newer version") << QByteArray(R"({"version":"2017.01.05","note":"修复"})") << 200 << true;
    QTest::newRow("older version") << QByteArray(R"({"version":"2015.01.01"})") << 200 << false;
    QTest::newRow("note without version") << QByteArray(R"({"note":"x"})") << 200 << false;
    QTest::newRow("not json") << QByteArray("<html>") << 200 << false;
    // The body names a newer version, but a reply with an error status is not evaluated.
    QTest::newRow("server error") << QByteArray(R"({"version":"2099.01.01"})") << 500 << false;
}

void TestBrowser::versionReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(bool, dialog);
    m_site->clearRequests();
    m_site->setRoute(QStringLiteral("appQt/getVersion"), FakeBackend::json(reply, status));
    // The endpoint is shared under its name throughout the process, so setting it here directs the
    // window's check to the fake site.
    MyNetwork::instance(QStringLiteral("app_index"))->setUrl(m_site->url("/appindex/index.php"));

    MainWindow window;
    // Set up before the check, because the prompt may open at any turn of the event loop from then
    // on.
    ModalWatcher watcher;
    window.checkUpgrade();
    QVERIFY(m_site->waitForRequests(1, 10000));
    const FakeBackend::Request request = m_site->lastRequest();
    QCOMPARE(request.path, QString("/appindex/index.php"));
    QCOMPARE(request.queryValue("r"), QString("appQt/getVersion"));
    QCOMPARE(request.queryValue("type"), QString("0"));
    if (dialog) {
        QTRY_COMPARE_WITH_TIMEOUT(watcher.className, QString("UpgradeDlg"), 10000);
        QCOMPARE(watcher.title, QString("升级提示!"));
        QCOMPARE(watcher.upgradeNew, QString("2017.01.05"));
        // The old version is the program's own build date and does not come from the reply.
        QCOMPARE(watcher.upgradeOld, QString("2016.12.14"));
        QCOMPARE(watcher.upgradeNote, QString("修复"));
    } else {
        // No dialog can only be shown by waiting for one, so the reply gets half a second to be
        // handled.
        QTest::qWait(500);
        QVERIFY(watcher.className.isEmpty());
    }
}

void TestBrowser::upgradeDownloadsButDoesNotRun()
{
    // An "installer" that would leave a mark if anything ran it.
    const QString mark = m_prog->filePath("installer-ran");
    const QByteArray installer = "#!/bin/sh\ntouch '" + mark.toUtf8() + "'\n";
    FakeBackend::Reply r = FakeBackend::text(installer);
    m_site->setPath("/update/update_vesk_2017.01.05.exe", r);
    XSetting().setValue(QStringLiteral("maker/updateBase"), m_site->baseUrl());
    // The version is placed into the file name, and the base address comes from the setting stored
    // just above.
    QCOMPARE(updateDownloadUrl("2017.01.05"), m_site->url("/update/update_vesk_2017.01.05.exe"));

    UpgradeDlg dialog;
    dialog.setNewVersion(QStringLiteral("2017.01.05"));
    dialog.setOldVersion(buildDate());
    // Returns when the download is done, so its result and the file can be checked at once.
    dialog.doUpgrade();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QString file = m_prog->filePath("下载/update_vesk_2017.01.05.exe");
    QCOMPARE(dialog.downloadedFile(), file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), installer);
    // Only the folder is opened. If the file itself had been passed on, the desktop might have
    // started it.
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_prog->filePath("下载"))});
    // A program started by mistake would need a moment to leave its mark.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(mark));

    // A failed download leaves nothing to run and still shows the folder.
    m_opened.clear();
    UpgradeDlg missing;
    // The site has no file for this version, so the download fails.
    missing.setNewVersion(QStringLiteral("2099.01.01"));
    missing.doUpgrade();
    QVERIFY(missing.downloadedFile().isEmpty());
    QCOMPARE(m_opened.size(), 1);
    XSetting().setValue(QStringLiteral("maker/updateBase"), QStringLiteral("http://127.0.0.1:1"));
}

// The installer arrives but the download folder's disk has no room for it:
// an earlier file of that name stays as it was, and the user is told why.
void TestBrowser::upgradeOnAFullDisk()
{
    // The small disk is mounted over the download folder, which needs the mount namespace entered
    // before main(). Where that is not possible, the test is skipped and not failed.
    SmallDisk disk(m_prog->filePath("下载"), 256);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    // The earlier file is written while there is still room. After the next line the free space is
    // too small for the 110 KiB installer.
    QVERIFY(m_prog->writeFile("下载/update_vesk_2017.01.05.exe", "earlier"));
    QVERIFY(disk.leaveFree(24));
    m_site->setPath("/update/update_vesk_2017.01.05.exe", FakeBackend::text(QByteArray(110 * 1024, 'i')));
    XSetting().setValue(QStringLiteral("maker/updateBase"), m_site->baseUrl());

    UpgradeDlg dialog;
    dialog.setNewVersion(QStringLiteral("2017.01.05"));
    DialogAnswerer dialogs;
    dialog.doUpgrade();
    // Put back before the checks, so that a failed one cannot leave the address behind for other
    // tests.
    XSetting().setValue(QStringLiteral("maker/updateBase"), QStringLiteral("http://127.0.0.1:1"));
    QVERIFY(dialog.downloadedFile().isEmpty());
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("升级出错，原因:下载升级文件出错 ") + SmallDisk::noSpaceText()});
    QCOMPARE(m_prog->readFile("下载/update_vesk_2017.01.05.exe"), QByteArray("earlier"));
    // The listing shows that no half-written or temporary file stays next to the earlier one.
    QCOMPARE(disk.entries(), QStringList{"update_vesk_2017.01.05.exe"});
}

void TestBrowser::removeDirRemovesEverything()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("template_c");
    QVERIFY(QDir().mkpath(root + "/a/b"));
    // The names include two that begin with a dot. A plain directory listing leaves such files
    // out, and a folder that still holds one cannot be removed.
    for (const QString &name : {QString("/x.php"), QString("/a/y.php"), QString("/a/b/.hidden"),
                                QString("/.htaccess")}) {
        QFile f(root + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(removeDir(root));
    QVERIFY(!QFileInfo::exists(root));
    // A folder that does not exist counts as removed, so callers need not check for it first.
    QVERIFY(removeDir(dir.filePath("missing")));
}

TALVERN_TEST_MAIN_OWN_SETTINGS(TestBrowser)

#include "tst_shell_browser.moc"
