// Pages that close their own tab, pile up dialogs or open tabs in a loop.
// The real casora runs under the X server against the fake back-end as its
// configured site (with the local server stack as recording launchers) and
// a second fake back-end as a page of another origin; xdotool plays the
// user, and the tabs are counted on screen by their close buttons. The
// finer rules run in the test's own process on the same classes.
#include "appconfig.h"
#include "casoraprocess.h"
#include "fakebackend.h"
#include "mainwindow.h"
#include "programstub.h"
#include "tabbar.h"
#include "tabwidget.h"
#include "tempprogramdir.h"
#include "testmain.h"
#include "toolbarwidget.h"
#include "webpage.h"
#include "webview.h"
#include "xsetting.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>

namespace {

FakeBackend::Reply html(const QByteArray &title, const QByteArray &script)
{
    FakeBackend::Reply r = FakeBackend::text("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title
                                             + "</title></head><body><h1>" + title + "</h1><script>\n"
                                             "function ping(what) {\n"
                                             "  var x = new XMLHttpRequest();\n"
                                             "  x.open('GET', '/ping?what=' + what, false);\n"
                                             "  try { x.send(); } catch (e) {}\n"
                                             "}\n"
                                             + script + "\n</script></body></html>");
    r.contentType = "text/html; charset=utf-8";
    return r;
}

// A page script that closes its tab once nothing stands before the page in
// the tab's history, saying "<name>-1" and then "closing". The browser tells
// a page that its history was cleared a moment after the page is there: the
// script looks again until then. Where an entry stays before it, the page
// never closes.
QByteArray closeWhenAlone(const QByteArray &name)
{
    return "window.addEventListener('load', function alone() {\n"
           "  if (history.length !== 1) { setTimeout(alone, 50); return; }\n"
           "  ping('" + name + "-1');\n"
           "  setTimeout(function () { ping('closing'); window.close(); }, 500);\n"
           "});";
}

QStringList pings(const FakeBackend &backend)
{
    QStringList list;
    for (const FakeBackend::Request &r : backend.requestsOnPath(QStringLiteral("/ping")))
        list << r.queryValue(QStringLiteral("what"));
    return list;
}

// The real program with its local server stack: the database and web
// servers keep running until they are ended, the control tool records its
// calls.
struct CasoraRun {
    FakeBackend site;
    FakeBackend other;
    CasoraProcess casora{site};
    QString mysqladmin;

    bool prepare()
    {
        TempProgramDir &prog = casora.prog();
        mysqladmin = prog.filePath(QStringLiteral("server/Mysql/bin/mysqladmin.exe"));
        return casora.isValid() && site.isListening() && other.isListening()
               && ProgramStub::create(prog.filePath(QStringLiteral("server/Mysql/bin/k_mysqld.exe")), 0, QByteArray(), 60)
               && ProgramStub::create(prog.filePath(QStringLiteral("server/Apache/bin/k_apache.exe")), 0, QByteArray(), 60)
               && ProgramStub::create(mysqladmin);
    }
};

// The largest viewable window of the process: the main window.
QString mainWindow(qint64 pid)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QString best;
        int bestArea = 0;
        for (const auto &w : XDesktop::windows(pid)) {
            const QString geometry =
                XDesktop::xdotool({"getwindowgeometry", w.second}).section(QStringLiteral("Geometry: "), 1).trimmed();
            const int area = geometry.section(QLatin1Char('x'), 0, 0).toInt() * geometry.section(QLatin1Char('x'), 1).toInt();
            if (area > bestArea) {
                bestArea = area;
                best = w.second;
            }
        }
        if (bestArea > 400 * 300) {
            // Without a window manager "maximised" is no size: room for
            // every tab of the test.
            const QSize screen = QGuiApplication::primaryScreen()->size();
            XDesktop::xdotool({"windowmove", "--sync", best, "0", "0"});
            XDesktop::xdotool({"windowsize", "--sync", best, QString::number(screen.width()),
                               QString::number(screen.height())});
            return best;
        }
        QTest::qWait(200);
    }
    return QString();
}

// The close buttons of the tabs on screen, left to right.
QList<QPoint> tabCloseButtons(const QString &window)
{
    static const QImage icon = QImage(QStringLiteral(":/images/tabClose.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage shot = XDesktop::grab(window);
    // The last look, for a person to check.
    const QString dir = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/../screenshots"));
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/casora-tabs-%1.png").arg(QString::fromLatin1(QTest::currentTestFunction())));
    QList<QPoint> found;
    QRect area(0, 0, shot.width(), qMin(shot.height(), 140));
    for (;;) {
        const QPoint at = XDesktop::findIcon(shot, icon, area);
        if (at.x() < 0)
            break;
        found << at + QPoint(icon.width() / 2, icon.height() / 2);
        area.setLeft(at.x() + icon.width());
    }
    return found;
}

int tabCount(const QString &window)
{
    return tabCloseButtons(window).size();
}

void click(const QString &window, const QPoint &at)
{
    XDesktop::xdotool({"windowraise", window});
    XDesktop::xdotool({"windowfocus", "--sync", window});
    XDesktop::xdotool({"mousemove", "--sync", "--window", window, QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(150);
    XDesktop::xdotool({"click", "1"});
}

// The page dialog shown over a view, if any.
QFrame *pageDialog(WebView *view)
{
    return view->findChild<QFrame *>(QStringLiteral("pageDialog"));
}

void answerPageDialog(QFrame *dialog, bool silence = false)
{
    if (auto *box = dialog->findChild<QCheckBox *>())
        box->setChecked(silence);
    dialog->findChild<QDialogButtonBox *>()->buttons().first()->click();
}

} // namespace

class TestShellPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // The real program.
    void pageClosesTheOnlyTab();
    void pageClosesItsOwnTab();
    void alertLoopTabClosesWithItsCloseButton();
    void windowOpenFloodIsCapped_data();
    void windowOpenFloodIsCapped();

    // The same classes in this process.
    void welcomePageIsNoHistory();
    void dialogRunOffersSilence();
    void tabClosesWhileItsDialogWaits();
    void scriptTabsAreCapped();

private:
    TempProgramDir *m_prog = nullptr;
    FakeBackend *m_site = nullptr;
};

void TestShellPages::cleanupTestCase()
{
    delete m_prog;
    m_prog = nullptr;
}

void TestShellPages::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is needed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under an X server");
    m_prog = new TempProgramDir;
    m_site = new FakeBackend(this);
    QVERIFY(m_prog->isValid() && m_site->isListening());
    QVERIFY(QFile::copy(QDir(qEnvironmentVariable("TALVERN_BUILD_BIN")).filePath(QStringLiteral("qwebchannel.js")),
                        m_prog->filePath(QStringLiteral("qwebchannel.js"))));
    AppConfig config;
    config.setServerUrl(QStringLiteral("http://127.0.0.1"));
    config.webPort = m_site->port();
    QVERIFY(config.write());
    XSetting().setValue(QStringLiteral("maker/portalEntry"), QStringLiteral("http://127.0.0.1:1/appindex/index.php"));
}

void TestShellPages::pageClosesTheOnlyTab()
{
    CasoraRun run;
    QVERIFY(run.prepare());
    // The configured site's start page closes its window once nothing
    // stands before it in the tab's history.
    run.site.setPath(QStringLiteral("/vesk2015"), html("site", closeWhenAlone("history")));
    QVERIFY(run.casora.start());
    // Nothing before the site's page to go back to.
    QTRY_VERIFY_WITH_TIMEOUT(pings(run.site).contains(QStringLiteral("closing")), 60000);

    QVERIFY2(run.casora.process().waitForFinished(60000), "casora is still running");
    QCOMPARE(run.casora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.casora.process().exitCode(), 0);
    // The local stack was shut down on the way out.
    const QList<ProgramStub::Call> admin = ProgramStub::calls(run.mysqladmin);
    QVERIFY(!admin.isEmpty());
    QCOMPARE(admin.last().args.last(), QStringLiteral("shutdown"));
}

void TestShellPages::pageClosesItsOwnTab()
{
    CasoraRun run;
    QVERIFY(run.prepare());
    run.site.setPath(QStringLiteral("/vesk2015"),
                     html("site", "document.addEventListener('visibilitychange', function () {\n"
                                  "  ping('start-' + document.visibilityState);\n"
                                  "});\nwindow.addEventListener('load', function () { ping('start-loaded'); });"));
    run.site.setPath(QStringLiteral("/closer"), html("closer", closeWhenAlone("closer-history")));
    QVERIFY(run.casora.start());
    QTRY_VERIFY_WITH_TIMEOUT(pings(run.site).contains(QStringLiteral("start-loaded")), 60000);
    const QString window = mainWindow(run.casora.pid());
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(window), 1, 30000);

    // A second tab on the site, typed into the address dialog (Ctrl+L).
    XDesktop::xdotool({"windowraise", window});
    XDesktop::xdotool({"windowfocus", "--sync", window});
    XDesktop::xdotool({"key", "ctrl+l"});
    QTRY_VERIFY_WITH_TIMEOUT(!XDesktop::windowsNamed(QStringLiteral("输入网址..."), run.casora.pid()).isEmpty(), 15000);
    const QString dialog = XDesktop::windowsNamed(QStringLiteral("输入网址..."), run.casora.pid()).first();
    XDesktop::xdotool({"windowfocus", "--sync", dialog});
    XDesktop::xdotool({"type", "--delay", "20", run.site.url(QStringLiteral("/closer"))});
    XDesktop::xdotool({"key", "Return"});

    // It loads, the first tab goes to the background, then the page closes
    // its own tab: the first comes back and the program keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(pings(run.site).contains(QStringLiteral("closing")), 60000);
    QVERIFY(pings(run.site).contains(QStringLiteral("start-hidden")));
    QTRY_VERIFY_WITH_TIMEOUT(pings(run.site).contains(QStringLiteral("start-visible")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(window), 1, 30000);
    QCOMPARE(run.casora.process().state(), QProcess::Running);
    QVERIFY(ProgramStub::calls(run.mysqladmin).isEmpty());
}

void TestShellPages::alertLoopTabClosesWithItsCloseButton()
{
    CasoraRun run;
    QVERIFY(run.prepare());
    // The site opens a page of another origin that shows one alert after
    // another, saying so before each.
    run.site.setPath(QStringLiteral("/vesk2015"),
                     html("site", "document.addEventListener('visibilitychange', function () {\n"
                                  "  ping('start-' + document.visibilityState);\n"
                                  "});\nwindow.open('" + run.other.url(QStringLiteral("/alerts")).toUtf8() + "');"));
    run.other.setPath(QStringLiteral("/alerts"),
                      html("alerts", "var n = 0;\nfunction next() { n++; ping('alert-' + n); alert('第 ' + n + ' 次'); "
                                     "setTimeout(next, 0); }\nwindow.addEventListener('load', next);"));
    QVERIFY(run.casora.start());
    QTRY_VERIFY_WITH_TIMEOUT(pings(run.other).contains(QStringLiteral("alert-1")), 60000);
    const QString window = mainWindow(run.casora.pid());
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(window), 2, 30000);

    // The alert waits; the second tab's close button closes the tab.
    QList<QPoint> buttons = tabCloseButtons(window);
    QCOMPARE(buttons.size(), 2);
    click(window, buttons.at(1));
    QTRY_VERIFY2_WITH_TIMEOUT(pings(run.site).contains(QStringLiteral("start-visible")),
                              qPrintable(QStringLiteral("tabs on screen: %1; site: %2; alerts: %3")
                                             .arg(tabCount(window))
                                             .arg(pings(run.site).join(QLatin1Char(',')))
                                             .arg(pings(run.other).size())),
                              30000);
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(window), 1, 30000);
    QCOMPARE(run.casora.process().state(), QProcess::Running);

    // The program still answers: the last tab's close button ends it.
    buttons = tabCloseButtons(window);
    QCOMPARE(buttons.size(), 1);
    click(window, buttons.first());
    QVERIFY2(run.casora.process().waitForFinished(60000), "casora is still running");
    QCOMPARE(run.casora.process().exitCode(), 0);
}

void TestShellPages::windowOpenFloodIsCapped_data()
{
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<int>("newTabs");
    // Another origin opens nothing without a click; the configured site
    // opens tabs by script, a few at a time.
    QTest::newRow("page of another origin") << true << 0;
    QTest::newRow("configured site") << false << int(WebPage::kScriptTabLimit);
}

void TestShellPages::windowOpenFloodIsCapped()
{
    QFETCH(bool, foreign);
    QFETCH(int, newTabs);
    CasoraRun run;
    QVERIFY(run.prepare());
    FakeBackend &flooder = foreign ? run.other : run.site;
    const QByteArray flood = "window.addEventListener('load', function () {\n"
                             "  for (var i = 0; i < 150; ++i) window.open('" + run.site.url(QStringLiteral("/opened")).toUtf8()
                             + "?i=' + i);\n  ping('flooded');\n});";
    run.site.setPath(QStringLiteral("/opened"), html("opened", "ping('opened');"));
    run.site.setPath(QStringLiteral("/vesk2015"),
                     html("site", foreign ? "window.open('" + run.other.url(QStringLiteral("/flood")).toUtf8() + "');"
                                          : flood));
    run.other.setPath(QStringLiteral("/flood"), html("flood", flood));
    QVERIFY(run.casora.start());
    QTRY_VERIFY_WITH_TIMEOUT(pings(flooder).contains(QStringLiteral("flooded")), 60000);
    const QString window = mainWindow(run.casora.pid());
    QVERIFY(!window.isEmpty());

    const int tabs = 1 + (foreign ? 1 : 0) + newTabs;
    QTRY_COMPARE_WITH_TIMEOUT(pings(run.site).count(QStringLiteral("opened")), newTabs, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(window), tabs, 30000);
    QCOMPARE(run.site.requestsOnPath(QStringLiteral("/opened")).size(), newTabs);

    // The program answers: the current tab closes with its close button.
    const QList<QPoint> buttons = tabCloseButtons(window);
    QCOMPARE(buttons.size(), tabs);
    click(window, buttons.last());
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(window), tabs - 1, 30000);
    QCOMPARE(pings(run.site).count(QStringLiteral("opened")), newTabs);
}

void TestShellPages::welcomePageIsNoHistory()
{
    m_site->setPath(QStringLiteral("/app"), html("app", ""));
    m_site->setPath(QStringLiteral("/next"), html("next", ""));
    TabWidget tabs;
    tabs.resize(800, 600);
    tabs.show();
    WebView *view = tabs.newTab();
    view->loadUrl(QUrl(m_site->url(QStringLiteral("/app"))));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("app"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(view->history()->count(), 1, 10000);
    QVERIFY(!view->pageAction(QWebEnginePage::Back)->isEnabled());
    QVERIFY(!tabs.toolBar()->backButton()->isEnabled());

    // Later pages of the tab make history as usual.
    view->loadUrl(QUrl(m_site->url(QStringLiteral("/next"))));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("next"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(tabs.toolBar()->backButton()->isEnabled(), 10000);
    QCOMPARE(view->history()->count(), 2);
    tabs.goBack();
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("app"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!tabs.toolBar()->backButton()->isEnabled(), 10000);
}

void TestShellPages::dialogRunOffersSilence()
{
    m_site->clearRequests();
    m_site->setPath(QStringLiteral("/dialogs"),
                    html("dialogs", "var n = 0;\nfunction next() { n++; ping('dialog-' + n); "
                                    "if (n % 2) alert('a' + n); else confirm('c' + n); "
                                    "if (n < 40) setTimeout(next, 0); else ping('done'); }\n"
                                    "window.addEventListener('load', next);"));
    TabWidget tabs;
    tabs.resize(800, 600);
    tabs.show();
    WebView *view = tabs.newTab();

    // The user answers each dialog as it comes (the page waits in it); the
    // third one is answered with "no more dialogs".
    struct Seen {
        QString text;
        QString offer;
        bool visible;
    };
    QList<Seen> seen;
    QTimer user;
    user.setInterval(20);
    connect(&user, &QTimer::timeout, view, [&]() {
        QFrame *dialog = pageDialog(view);
        if (!dialog || dialog->property("answered").toBool())
            return;
        Seen s;
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        s.text = labels.isEmpty() ? QString() : labels.last()->text();
        auto *box = dialog->findChild<QCheckBox *>();
        s.offer = box ? box->text() : QString();
        s.visible = dialog->isVisible();
        seen << s;
        dialog->setProperty("answered", true);
        answerPageDialog(dialog, seen.size() == 3);
    });
    user.start();
    view->loadUrl(QUrl(m_site->url(QStringLiteral("/dialogs"))));

    // Silenced: the page runs on to its end without asking.
    QTRY_VERIFY_WITH_TIMEOUT(pings(*m_site).contains(QStringLiteral("done")), 60000);
    QCOMPARE(seen.size(), 3);
    const QString offer = QStringLiteral("阻止此页面继续显示对话框");
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(seen.at(i).text, QStringLiteral("%1%2").arg(i % 2 ? "c" : "a").arg(i + 1));
        QVERIFY(seen.at(i).visible);
        // The first two of a run are plain; from the third on the dialog
        // offers to stop the page's dialogs.
        QCOMPARE(seen.at(i).offer, i >= 2 ? offer : QString());
    }
    QVERIFY(!pageDialog(view));
}

void TestShellPages::tabClosesWhileItsDialogWaits()
{
    m_site->clearRequests();
    m_site->setPath(QStringLiteral("/prompt"),
                    html("prompt", "window.addEventListener('load', function () { prompt('名称', 'x'); ping('answered'); });"));
    TabWidget tabs;
    tabs.resize(800, 600);
    tabs.show();
    tabs.newTab();
    QPointer<WebView> view = tabs.newTab();
    QSignalSpy last(&tabs, &TabWidget::lastTabClosed);

    // The tab's close button while the prompt waits: the tab goes, and the
    // view with it once the page's call has returned.
    bool waited = false;
    QTimer user;
    user.setInterval(20);
    connect(&user, &QTimer::timeout, &tabs, [&]() {
        if (!view || !pageDialog(view))
            return;
        waited = view->isInPageDialog();
        user.stop();
        emit tabs.browserTabBar()->tabCloseRequested(1);
    });
    user.start();
    view->loadUrl(QUrl(m_site->url(QStringLiteral("/prompt"))));
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 60000);
    QVERIFY(waited);
    QCOMPARE(tabs.count(), 1);
    QCOMPARE(last.count(), 0);
}

void TestShellPages::scriptTabsAreCapped()
{
    MainWindow window;
    TabWidget *tabs = window.tabWidget();
    WebView *view = tabs->newTab();
    struct Probe : WebPage {
        using WebPage::createWindow;
    };
    const auto createWindow = &Probe::createWindow;
    for (int i = 0; i < WebPage::kScriptTabLimit; ++i)
        QVERIFY((view->webPage()->*createWindow)(QWebEnginePage::WebBrowserTab));
    QCOMPARE(tabs->count(), 1 + WebPage::kScriptTabLimit);
    QCOMPARE((view->webPage()->*createWindow)(QWebEnginePage::WebBrowserTab), nullptr);
    QCOMPARE(tabs->count(), 1 + WebPage::kScriptTabLimit);
    // The limit is the opening page's: another page still opens its own.
    QVERIFY((tabs->webView(1)->webPage()->*createWindow)(QWebEnginePage::WebBrowserTab));
}

TALVERN_TEST_MAIN_OWN_SETTINGS(TestShellPages)

#include "tst_shell_pages.moc"
