// The page bridge as a page's script reaches it: through the web channel of
// a page that the fake back-end serves, under a real X server.
#include "fakebackend.h"
#include "programstub.h"
#include "tempprogramdir.h"
#include "mainwindow.h"
#include "newview.h"
#include "newwindow.h"
#include "tabwidget.h"
#include "vqjavascript.h"
#include "webview.h"
#include "testmain.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QtTest>

namespace {

// Drives a VqJavascript bridge from two sides and judges it by what comes out. One test loads a
// page from a FakeBackend, registers the bridge on the page's QWebChannel as vq, runs a script
// against it and reads the script's collected answers back with evaluate(). The other two call the
// bridge straight from C++ and watch the windows listed by popups() or the requests counted by
// requestsFor(). Since popups() looks through the whole application, a window left over from one
// test would disturb the next.
const QByteArray ProbePage = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>probe</title></head>"
                             "<body><p>bridge probe</p></body></html>";

// Calls the bridge the way the web application does and collects the
// answers in window.results; window.done turns true when all arrived.
const char ProbeScript[] = R"JS(
window.results = {};
window.done = false;
new QWebChannel(qt.webChannelTransport, function (channel) {
    var vq = channel.objects.vq;
    window.vq = vq;
    var r = window.results;
    r.hasAppAtStart = vq.hasApp;
    var pending = 1;
    function finished() { if (--pending === 0) window.done = true; }
    function ask(key, call) { pending++; call(function (v) { r[key] = v; finished(); }); }

    r.quitCallbackType = typeof vq.runQuitCallback;
    r.scanned = [];
    vq.sRunScannerBack.connect(function (code) { r.scanned.push(code); });

    vq.run(HELPER, "a,,b");
    vq.run(HELPER + ' "c d" e');
    vq.getConfig("web", "port");
    vq.setApp("tools/helper.exe");
    vq.newWindow(location.href);
    ask("version", function (cb) { vq.version(cb); });
    ask("name", function (cb) { vq.name(cb); });
    ask("confirm", function (cb) { vq.confirm("sure?", cb); });
    ask("prompt", function (cb) { vq.prompt("name", "x", cb); });
    ask("select", function (cb) { vq.select("pick", ["a", "b"], cb); });
    ask("configValue", function (cb) { vq["ConfigValue()"](cb); });
    ask("hasApp", function (cb) { vq["hasApp()"](cb); });
    ask("urlAndPath", function (cb) { vq["urlAndPath()"](cb); });
    ask("isLocal", function (cb) { vq.isLocal(cb); });
    ask("appVersion", function (cb) { vq.appVersion("/nonexistent.exe", cb); });
    finished();
});
)JS";

// Turns the asynchronous runJavaScript into a plain call by running the event loop until the
// callback has set done. After ten seconds without an answer it returns an invalid QVariant, which
// callers read as false, 0 or an empty string.
QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // The callback arrives through this thread's event loop, so the wait has to keep that loop
    // turning; a blocking sleep would hold the answer back.
    while (!done && timer.elapsed() < 10000)
        QTest::qWait(10);
    return result;
}

// Hidden windows are found too, because topLevelWidgets() lists widgets whether or not they are
// shown. The checks on a popup that was loaded but not shown depend on this.
QList<NewWindow *> popups()
{
    QList<NewWindow *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *popup = qobject_cast<NewWindow *>(w))
            found << popup;
    }
    return found;
}

// The recorded path carries no query: a load of /site/list?r=order is counted under /site/list.
int requestsFor(const FakeBackend &backend, const QString &path)
{
    int n = 0;
    for (const auto &r : backend.requests())
        n += r.path == path ? 1 : 0;
    return n;
}

// Reads the JavaScript client that Qt WebChannel keeps in its resources. An empty string means the
// resource could not be opened, so the caller checks for that before running it.
QString channelScript()
{
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

}

class TestBridgeWeb : public QObject
{
    Q_OBJECT

private slots:
    void pageCallsBridge();
    void newWindow();
    void refreshTab();
};

// The order matters: files and backend first, then the channel, then the page load, and only then
// the scripts, each of which needs what the one before it defined.
void TestBridgeWeb::pageCallsBridge()
{
    TempProgramDir prog;
    QVERIFY(prog.enter());
    QVERIFY(prog.writeFile(QStringLiteral("config.dll"),
                           "<!DOCTYPE hall>\n<hallinfo>\n"
                           "    <server url=\"http://127.0.0.1\" hid=\"0\" isoffline=\"0\" path=\"vesk2015\"/>\n"
                           "    <web port=\"7877\"/>\n</hallinfo>\n"));
    // The script names this program in two ways: setApp gets the relative tools/helper.exe, while
    // run gets the path built here.
    const QString helper = prog.filePath(QStringLiteral("tools/helper.exe"));
    QVERIFY(ProgramStub::create(helper));

    FakeBackend backend;
    FakeBackend::Reply page = FakeBackend::text(ProbePage);
    // Makes the web engine take the reply as an HTML document in UTF-8.
    page.contentType = "text/html; charset=utf-8";
    backend.setPath(QStringLiteral("/vesk2015/index.php"), page);

    QWebEnginePage webPage;
    // Bridge and channel are children of webPage and go with it. As webPage is declared after prog
    // and backend, it is destroyed before them.
    auto *bridge = new VqJavascript(&webPage);
    auto *channel = new QWebChannel(&webPage);
    channel->registerObject(QStringLiteral("vq"), bridge);
    // Set before the load, so that the document has qt.webChannelTransport by the time the probe
    // script asks for it.
    webPage.setWebChannel(channel);

    // The spy has to exist before load() is called, or a loadFinished could pass unseen.
    QSignalSpy loaded(&webPage, &QWebEnginePage::loadFinished);
    webPage.load(QUrl(backend.url(QStringLiteral("/vesk2015/index.php?r=site/index"))));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    QCOMPARE(loaded.first().first().toBool(), true);

    const QString client = channelScript();
    QVERIFY(!client.isEmpty());
    evaluate(&webPage, client);
    // A JSON document here needs an array around the string, so the path is wrapped and [0] takes
    // it out again. JSON does the quoting and escaping, and the top-level var leaves HELPER
    // visible to the next script.
    evaluate(&webPage, QStringLiteral("var HELPER = %1[0];")
                           .arg(QString::fromUtf8(QJsonDocument(QJsonArray{helper}).toJson(QJsonDocument::Compact))));
    evaluate(&webPage, QString::fromUtf8(ProbeScript));
    // The script's pending counter starts at 1 and its last finished() takes that one off, so done
    // cannot turn true while questions are still being asked. Ten calls to ask() raise it to 11,
    // and eleven calls to finished() bring it to 0.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(&webPage, QStringLiteral("window.done")).toBool(), 15000);

    const QVariantMap r = evaluate(&webPage, QStringLiteral("window.results")).toMap();
    QCOMPARE(r.value("version").toInt(), 7);
    QCOMPARE(r.value("name").toString(), QStringLiteral("factory"));
    // These three answers are fixed: confirm gives false, prompt gives an empty string and not its
    // default "x", and select gives neither of its choices.
    QCOMPARE(r.value("confirm").toBool(), false);
    QCOMPARE(r.value("prompt").toString(), QString());
    QCOMPARE(r.value("select").toString(), QString());
    QCOMPARE(r.value("configValue").toString(), QStringLiteral("7877"));
    // In the page the plain name hasApp stands for the property, so the script reaches the method
    // through its full signature, "hasApp()".
    QCOMPARE(r.value("hasApp").toString(), QStringLiteral("yes"));
    QCOMPARE(r.value("urlAndPath").toString(), QStringLiteral("http://127.0.0.1,vesk2015"));
    QCOMPARE(r.value("isLocal").toBool(), true);
    // A program file that does not exist has version 0.
    QCOMPARE(r.value("appVersion").toInt(), 0);
    // The page's copies of the properties follow the values: hasApp was
    // empty when the channel opened, and a new server path shows up too.
    QCOMPARE(r.value("hasAppAtStart").toString(), QString());
    // Property changes travel to the page asynchronously, so the expression is evaluated again
    // until the new value has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(&webPage, QStringLiteral("vq.hasApp")).toString(), QStringLiteral("yes"), 10000);
    QCOMPARE(evaluate(&webPage, QStringLiteral("vq.urlAndPath")).toString(), QStringLiteral("http://127.0.0.1,vesk2015"));
    evaluate(&webPage, QStringLiteral("vq.setConfig('server', 'path', 'vesk2016')"));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(&webPage, QStringLiteral("vq.urlAndPath")).toString(),
                              QStringLiteral("http://127.0.0.1,vesk2016"), 10000);
    // A call with fewer arguments takes the defaults: a blank title, shown.
    QCOMPARE(popups().size(), 1);
    // This window was opened by the script's vq.newWindow(location.href).
    QVERIFY(popups().first()->isVisible());
    QCOMPARE(popups().first()->windowTitle(), QStringLiteral(" "));
    // The private slot is not part of what the page sees.
    QCOMPARE(r.value("quitCallbackType").toString(), QStringLiteral("undefined"));

    // Both forms of run reached the helper, with argument lists.
    QVERIFY(ProgramStub::waitForCalls(helper, 2));
    // Joining with | makes the argument borders visible. "a,,b" arrives as a|b, its empty part
    // dropped, and the quotes in "c d" e keep the space inside one argument.
    QStringList seen;
    for (const auto &call : ProgramStub::calls(helper))
        seen << call.args.join(QLatin1Char('|'));
    // The two helper runs are separate processes and may record themselves in either order.
    seen.sort();
    QCOMPARE(seen, (QStringList{"a|b", "c d|e"}));

    // Scanned codes reach the page's script exactly.
    emit bridge->sRunScannerBack(QStringLiteral("20'15\\07\n15"));
    // The code holds a quote, a backslash and a line break, which would not survive being pasted
    // into a script literal. Its arrival is awaited first, since reading scanned[0] too early
    // would give nothing.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(&webPage, QStringLiteral("window.results.scanned.length")).toInt(), 1, 10000);
    QCOMPARE(evaluate(&webPage, QStringLiteral("window.results.scanned[0]")).toString(),
             QStringLiteral("20'15\\07\n15"));
}

void TestBridgeWeb::newWindow()
{
    FakeBackend backend;
    FakeBackend::Reply page = FakeBackend::text(ProbePage);
    page.contentType = "text/html; charset=utf-8";
    backend.setPath(QStringLiteral("/a"), page);
    backend.setPath(QStringLiteral("/b"), page);
    // The counts below only hold if no popup is left from an earlier test.
    QVERIFY(popups().isEmpty());

    // A QPointer turns null when its window is deleted, so the end of the test can check for that
    // without touching a dead object.
    QPointer<NewWindow> popup;
    {
        // The inner block limits the bridge's life, so that its destruction can be observed from
        // outside.
        VqJavascript bridge;
        // Loaded and titled, not shown.
        bridge.newWindow(backend.url(QStringLiteral("/a")), QStringLiteral("订单"), false);
        QCOMPARE(popups().size(), 1);
        popup = popups().first();
        QVERIFY(!popup->isVisible());
        QCOMPARE(popup->windowTitle(), QStringLiteral("订单"));
        QCOMPARE(popup->view()->url(), QUrl(backend.url(QStringLiteral("/a"))));
        // Shows that a window which is not visible still fetches its page.
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(backend, QStringLiteral("/a")), 1, 15000);

        // The same window takes the next address, shown at the given place.
        bridge.newWindow(backend.url(QStringLiteral("/b")), QStringLiteral("t2"), true,
                         QStringLiteral("10,20,800,600"));
        QCOMPARE(popups().size(), 1);
        QCOMPARE(popups().first(), popup.data());
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->windowTitle(), QStringLiteral("t2"));
        QCOMPARE(popup->view()->url(), QUrl(backend.url(QStringLiteral("/b"))));
        // The four numbers are x, y, width and height.
        QCOMPARE(popup->pos(), QPoint(10, 20));
        QCOMPARE(popup->size(), QSize(800, 600));

        // Without four numbers the window keeps its place and size.
        for (const QString &pos : {QStringLiteral("800,600"), QString(), QStringLiteral("1,2,3,4,5")}) {
            // Two parts, an empty string and five parts are tried in turn; each time the geometry
            // from the earlier "10,20,800,600" has to stand.
            bridge.newWindow(backend.url(QStringLiteral("/a")), QStringLiteral("t3"), true, pos);
            QCOMPARE(popup->pos(), QPoint(10, 20));
            QCOMPARE(popup->size(), QSize(800, 600));
        }
        // The defaults: a blank title, shown.
        popup->hide();
        // The window was hidden and titled t3 just before, so both the blank title and the
        // visibility must come from this call.
        bridge.newWindow(backend.url(QStringLiteral("/b")));
        QCOMPARE(popup->windowTitle(), QStringLiteral(" "));
        QVERIFY(popup->isVisible());
        // Parts that are no numbers read as 0.
        bridge.newWindow(backend.url(QStringLiteral("/b")), QStringLiteral("t4"), true,
                         QStringLiteral("x,30,640,y"));
        // "x" becomes 0 while 30 and 640 are kept. The last part asks for height 0, and only the
        // width is compared.
        QCOMPARE(popup->pos(), QPoint(0, 30));
        QCOMPARE(popup->width(), 640);

        // Another page has a window of its own.
        VqJavascript other;
        other.newWindow(backend.url(QStringLiteral("/a")), QStringLiteral("o"), false);
        QCOMPARE(popups().size(), 2);
    }
    // The windows go with their bridges.
    QVERIFY(popup.isNull());
    // No event loop runs between the end of the block and these checks, so the windows must be
    // deleted at once; a deleteLater() would come too late.
    QVERIFY(popups().isEmpty());
}

// A reload shows up as one more request for the same path. The first tab is the one to refresh;
// the second is there to show that other tabs are left alone.
void TestBridgeWeb::refreshTab()
{
    TempProgramDir prog;
    QVERIFY(prog.enter());
    FakeBackend backend;
    FakeBackend::Reply page = FakeBackend::text(ProbePage);
    page.contentType = "text/html; charset=utf-8";
    backend.setPath(QStringLiteral("/site/list"), page);
    backend.setPath(QStringLiteral("/site/other"), page);
    const QString list = backend.url(QStringLiteral("/site/list?r=order"));
    // Created ahead of the main window so that the first refreshTab() finds none. The count of 1
    // after both loads proves that this call fetched nothing.
    VqJavascript bridge;
    // Without a main window nothing happens.
    bridge.refreshTab(list);

    // The bridge is not handed this window; refreshTab() has to find it by itself.
    MainWindow window;
    WebView *view = window.tabWidget()->newTab();
    WebView *second = window.tabWidget()->newTab();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->load(QUrl(list));
    // Looks at the latest loadFinished, so an earlier unsuccessful one does not settle the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().first().toBool(), 20000);
    QSignalSpy secondLoaded(second, &QWebEngineView::loadFinished);
    second->load(QUrl(backend.url(QStringLiteral("/site/other"))));
    QTRY_VERIFY_WITH_TIMEOUT(!secondLoaded.isEmpty() && secondLoaded.last().first().toBool(), 20000);
    QCOMPARE(requestsFor(backend, QStringLiteral("/site/list")), 1);

    bridge.refreshTab(list);
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor(backend, QStringLiteral("/site/list")), 2, 15000);
    QCOMPARE(requestsFor(backend, QStringLiteral("/site/other")), 1);

    // Only the exact address counts.
    bridge.refreshTab(backend.url(QStringLiteral("/site/list")));
    // The call before lacks the query ?r=order and so differs from the open tab's address; this
    // address is open in no tab at all.
    bridge.refreshTab(QStringLiteral("http://127.0.0.1:1/nothing"));
    // An absent request cannot be waited for, so a wrong reload gets half a second to reach the
    // backend before the counts are compared.
    QTest::qWait(500);
    QCOMPARE(requestsFor(backend, QStringLiteral("/site/list")), 2);
    QCOMPARE(requestsFor(backend, QStringLiteral("/site/other")), 1);
}

TALVERN_TEST_MAIN_OWN_SETTINGS(TestBridgeWeb)

#include "tst_bridge_web.moc"
