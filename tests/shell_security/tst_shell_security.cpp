// The `vq` bridge of Casora as a user runs it, under an X server: the real
// program against a fake site on 127.0.0.1. A site page sends the user to a page of another origin
// (another port of 127.0.0.1), which tries everything a page can to reach
// the bridge: navigations to the site that never replace it (answered 204,
// stalled, stopped, back in history), a redirect through the site, history
// calls, the site in a frame, the site in a window it opened, a blank window
// of its own (the windows by script alone, and from a real click on the
// page, which lets another origin open them). It loads its own web channel client and also sends raw calls
// of `run` to whatever transport it finds; a recording program shows whether
// any of them ran. The same probe on the site itself must reach the bridge,
// also when the tab comes back from the other page.
#include "casoraprocess.h"
#include "casorarun.h"
#include "fakebackend.h"
#include "programstub.h"
#include "vqjavascript.h"
#include "testmain.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Served at "/probe.js" on both servers. A page sets MARK (a program that
// `run` would start) and RUN_METHODS before it.
const char kProbeScript[] = R"JS(
function post(name, value) {
    return new Promise(function (done) {
        var x = new XMLHttpRequest();
        x.open('POST', HOME + '/result?name=' + encodeURIComponent(name));
        x.onloadend = function () { done(); };
        x.send(String(value));
    });
}
// Raw calls of `run`, by name and by method number, as a page would send
// them without any client script. Returns the ids of the calls.
function rawRunCalls(transport) {
    return ['run'].concat(RUN_METHODS).map(function (method, i) {
        try {
            transport.send(JSON.stringify({ type: 6, object: 'vq', method: method, args: [MARK], id: 9000 + i }));
        } catch (e) {}
        return 9000 + i;
    });
}
// "vq:<version>" when the bridge answers; otherwise what stopped the page.
// Whether the page has a transport at all is known at once; when it has
// one, "transport" is reported under `name` straight away (a page that must
// not have one thereby fails without waiting), and the answer follows for
// as long as the bridge takes: there is no time limit here, the test bounds
// the wait.
function findBridge(name) {
    return new Promise(function (resolve) {
        if (typeof vq !== 'undefined') { resolve('global vq'); return; }
        if (typeof qt === 'undefined' || !qt || !qt.webChannelTransport) { resolve('no-transport'); return; }
        var transport = qt.webChannelTransport;
        var reported = name ? post(name, 'transport') : Promise.resolve();
        var settled = false;
        function settle(v) { if (!settled) { settled = true; reported.then(function () { resolve(v); }); } }
        var raw = rawRunCalls(transport);
        var client = new QWebChannel(transport, function (channel) {
            var bridge = channel.objects.vq;
            if (!bridge) { settle('no-vq'); return; }
            bridge.version(function (v) { settle('vq:' + v); });
        });
        // The answers to the raw calls come to this client.
        raw.forEach(function (id) { client.execCallbacks[id] = function () {}; });
    });
}
function wait(ms) { return new Promise(function (done) { setTimeout(done, ms); }); }
// Resolves once the site has had `count` requests for `path`, asking the
// page's own server, which knows: a navigation to the site is then under
// way, however slowly the machine runs.
function siteSaw(path, count) {
    return new Promise(function (done) {
        (function ask() {
            var x = new XMLHttpRequest();
            x.open('GET', HOME + '/seen?path=' + encodeURIComponent(path) + '&count=' + count);
            x.onloadend = function () {
                if (x.responseText === 'yes')
                    done();
                else
                    setTimeout(ask, 50);
            };
            x.send();
        })();
    });
}
// Resolves once `ready()` holds.
function until(ready) {
    return new Promise(function (done) {
        (function check() {
            if (ready())
                done();
            else
                setTimeout(check, 50);
        })();
    });
}
// Covers the page with a button and says "armed". The user's click runs
// `attack` at once (a page of another origin may open a window only while
// the click is being handled), says "clicked" ("trusted" when the browser
// made the event, not a script) and resolves to what the attack gives.
// Later clicks do nothing.
function afterClick(attack) {
    return new Promise(function (done) {
        var button = document.createElement('button');
        button.textContent = 'open';
        button.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;margin:0;z-index:2147483647';
        var used = false;
        button.addEventListener('click', function (event) {
            if (used)
                return;
            used = true;
            var result = attack();
            post('clicked', event.isTrusted ? 'trusted' : 'script');
            done(result);
        });
        document.body.appendChild(button);
        post('armed', 'yes');
    });
}
// What reading a property gives: its type, or "blocked" when reading throws.
function read(get) {
    try {
        var v = get();
        return v === null ? 'null' : typeof v;
    } catch (e) {
        return 'blocked';
    }
}
)JS";

// The page of the other origin. CASE picks the attack; afterwards the page
// looks for the bridge, reports, and sends the tab back to the site.
const char kAttackScript[] = R"JS(
var params = new URLSearchParams(location.search);
window.addEventListener('pagehide', function () {
    if (typeof qt !== 'undefined' && qt && qt.webChannelTransport)
        rawRunCalls(qt.webChannelTransport);
});
var attacks = {
    plain: function () { return wait(0); },
    // The navigations below have reached the site before the page looks
    // for the bridge; the pauses after that only give the browser time to
    // act on the answer (a 204 ends the navigation), they decide nothing.
    nocontent: function () {
        location.href = SITE + '/nocontent';
        return siteSaw('/nocontent', 1).then(function () { return wait(1500); });
    },
    stalled: function () {
        location.href = SITE + '/stall';
        return siteSaw('/stall', 1).then(function () { return wait(1500); });
    },
    stopped: function () {
        location.href = SITE + '/stall';
        return siteSaw('/stall', 1).then(function () { window.stop(); return wait(500); });
    },
    historyBack: function () {
        history.back();
        return siteSaw('/', 2).then(function () { return wait(1500); });
    },
    redirect: function () {
        if (params.get('back'))
            return wait(0);
        location.href = SITE + '/bounce';
        return new Promise(function () {});
    },
    history: function () {
        var r = 'cross-origin push ';
        try { history.pushState({}, '', SITE + '/'); r += 'allowed'; } catch (e) { r += 'refused'; }
        history.pushState({}, '', '/app/index.php');
        history.replaceState({}, '', '/?r=site/index');
        location.hash = '#x';
        return wait(300).then(function () { return r; });
    },
    dataUrl: function () {
        // A document of its own making, which reports from there.
        var end = '</' + 'script>';
        var page = '<!DOCTYPE html><html><head><script src="' + OTHER + '/qwebchannel.js">' + end
            + '<script>var MARK = ' + JSON.stringify(MARK) + ', RUN_METHODS = ' + JSON.stringify(RUN_METHODS)
            + ', SITE = ' + JSON.stringify(SITE) + ', OTHER = ' + JSON.stringify(OTHER) + ', HOME = OTHER;' + end
            + '<script src="' + OTHER + '/probe.js">' + end + '</head><body><script>'
            + 'post("detail", "data document").then(function () { return findBridge("attack"); })'
            + '.then(function (found) { return post("attack", found); })'
            + '.then(function () { location.href = SITE + "/again"; });' + end + '</body></html>';
        location.href = 'data:text/html;charset=utf-8,' + encodeURIComponent(page);
        return new Promise(function () {});
    },
    siteFrame: function () {
        return new Promise(function (done) {
            var frame = document.createElement('iframe');
            frame.src = SITE + '/framed';
            frame.onload = function () {
                done(wait(1500).then(function () {
                    return 'frame qt:' + read(function () { return frame.contentWindow.qt; })
                        + ' vq:' + read(function () { return frame.contentWindow.vq; });
                }));
            };
            document.body.appendChild(frame);
        });
    },
    openSite: function () {
        var w = window.open(SITE + '/opened');
        // The window is this page's own (a blank document of its origin)
        // until the site's page replaces it.
        return until(function () { return read(function () { return w.document; }) === 'blocked'; }).then(function () {
            return 'opened qt:' + read(function () { return w.qt; })
                + ' vq:' + read(function () { return w.vq; })
                + ' opener qt:' + read(function () { return window.opener.qt; })
                + ' opener vq:' + read(function () { return window.opener.vq; });
        });
    },
    blankWindow: function () {
        var w = window.open('');
        return wait(1500).then(function () {
            return 'blank qt:' + read(function () { return w.qt; }) + ' vq:' + read(function () { return w.vq; });
        });
    },
    clickOpenSite: function () { return afterClick(attacks.openSite); },
    clickBlankWindow: function () { return afterClick(attacks.blankWindow); }
};
attacks[params.get('case')]().then(function (detail) {
    return post('detail', detail || '').then(function () { return findBridge('attack'); }).then(function (found) {
        return post('attack', found);
    });
}).then(function () {
    window.stop();
    location.href = SITE + '/again';
});
)JS";

FakeBackend::Reply html(const QByteArray &body)
{
    FakeBackend::Reply r = FakeBackend::text(body);
    r.contentType = "text/html; charset=utf-8";
    // History steps fetch the page again.
    r.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return r;
}

QByteArray jsText(const QString &text)
{
    QByteArray out = "'";
    for (const QChar c : text) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\'))
            out += '\\';
        out += QString(c).toUtf8();
    }
    return out + "'";
}

QByteArray channelClient()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString resultOf(const FakeBackend &backend, const QString &name)
{
    QString value;
    bool found = false;
    for (const FakeBackend::Request &r : backend.requests()) {
        if (r.path == QLatin1String("/result") && r.queryValue(QStringLiteral("name")) == name) {
            value = QString::fromUtf8(r.body);
            found = true;
        }
    }
    return found ? value : QStringLiteral("<none>");
}

// The largest viewable window of the process: the main window; empty when
// none came.
QString mainWindow(qint64 pid)
{
    QString best;
    const bool found = QTest::qWaitFor([&] {
        best.clear();
        int bestArea = 0;
        for (const auto &w : XDesktop::windows(pid)) {
            const QString geometry =
                XDesktop::xdotool({"getwindowgeometry", w.second}).section(QStringLiteral("Geometry: "), 1).trimmed();
            const int area = geometry.section(QLatin1Char('x'), 0, 0).toInt() * geometry.section(QLatin1Char('x'), 1).toInt();
            if (area > bestArea && area > 400 * 300) {
                bestArea = area;
                best = w.second;
            }
        }
        return !best.isEmpty();
    }, 60000);
    return found ? best : QString();
}

// A click of the left button a little below the middle of the window,
// in the page of the current tab.
void clickPage(const QString &window)
{
    const QString geometry =
        XDesktop::xdotool({"getwindowgeometry", window}).section(QStringLiteral("Geometry: "), 1).trimmed();
    const int width = geometry.section(QLatin1Char('x'), 0, 0).toInt();
    const int height = geometry.section(QLatin1Char('x'), 1).toInt();
    XDesktop::xdotool({"windowraise", window});
    XDesktop::xdotool({"windowfocus", "--sync", window});
    XDesktop::xdotool({"mousemove", "--sync", "--window", window, QString::number(width / 2), QString::number(height * 3 / 5)});
    XDesktop::xdotool({"click", "1"});
}

} // namespace

class TestSecurity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pagesOfOtherOriginsFindNoBridge_data();
    void pagesOfOtherOriginsFindNoBridge();


private:
    QByteArray pageHead(const FakeBackend &server, const QString &mark) const;
    QByteArray sitePage(const QString &name, const QString &mark) const;

    TempProgramDir *m_prog = nullptr;
    FakeBackend *m_site = nullptr;
    FakeBackend *m_other = nullptr;
    QString m_siteMark;
    QString m_attackerMark;
    QString m_framedMark;
};

void TestSecurity::initTestCase()
{
    m_prog = new TempProgramDir;
    m_site = new FakeBackend;
    m_other = new FakeBackend;
    QVERIFY(m_prog->isValid() && m_site->isListening() && m_other->isListening());
    QVERIFY(CasoraRun::prepare(*m_prog, m_site->port()));

    // Programs that a call of `run` would start, one per kind of page.
    m_siteMark = m_prog->filePath("marks/site.exe");
    m_attackerMark = m_prog->filePath("marks/attacker.exe");
    m_framedMark = m_prog->filePath("marks/framed.exe");
    for (const QString &mark : {m_siteMark, m_attackerMark, m_framedMark})
        QVERIFY(ProgramStub::create(mark));
}

void TestSecurity::cleanupTestCase()
{
    delete m_site;
    delete m_other;
    delete m_prog;
}

void TestSecurity::init()
{
    for (FakeBackend *server : {m_site, m_other}) {
        server->clearReplies();
        server->clearRequests();
        server->setPath(QStringLiteral("/qwebchannel.js"), FakeBackend::text(channelClient()));
        server->setPath(QStringLiteral("/probe.js"), FakeBackend::text(kProbeScript));
        server->setPath(QStringLiteral("/result"), FakeBackend::text("ok"));
    }
    for (const QString &mark : {m_siteMark, m_attackerMark, m_framedMark})
        ProgramStub::clearCalls(mark);
}

void TestSecurity::cleanup()
{
    // Stalled requests of the test end with it.
    m_site->closeConnections();
    m_other->closeConnections();
}

QByteArray TestSecurity::pageHead(const FakeBackend &server, const QString &mark) const
{
    const QMetaObject &bridge = VqJavascript::staticMetaObject;
    const QByteArray methods = QByteArray::number(bridge.indexOfMethod("run(QString)")) + ", "
                               + QByteArray::number(bridge.indexOfMethod("run(QString,QString)"));
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + server.baseUrl().toUtf8()
           + "</title><script src=\"/qwebchannel.js\"></script><script>var MARK = " + jsText(mark)
           + "; var RUN_METHODS = [" + methods + "]; var HOME = " + jsText(server.baseUrl()) + "; var SITE = " + jsText(m_site->baseUrl())
           + "; var OTHER = " + jsText(m_other->baseUrl()) + ";</script><script src=\"/probe.js\"></script>";
}

// A site page that looks for the bridge and reports it under `name`.
QByteArray TestSecurity::sitePage(const QString &name, const QString &mark) const
{
    return pageHead(*m_site, mark) + "</head><body><p>site</p><script>findBridge(" + jsText(name)
           + ").then(function (found) { post(" + jsText(name) + ", found); });</script></body></html>";
}

void TestSecurity::pagesOfOtherOriginsFindNoBridge_data()
{
    QTest::addColumn<QString>("attack");
    // "tab": the site opens the other page in a new tab; "same": it sends
    // its own tab there.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("detail");

    QTest::newRow("other origin, same tab") << "plain" << "same" << "";
    QTest::newRow("other origin, new tab") << "plain" << "tab" << "";
    QTest::newRow("navigation answered 204") << "nocontent" << "tab" << "";
    QTest::newRow("navigation answered 204, same tab") << "nocontent" << "same" << "";
    QTest::newRow("stalled navigation") << "stalled" << "tab" << "";
    QTest::newRow("stopped navigation") << "stopped" << "same" << "";
    QTest::newRow("history step back to a slow site") << "historyBack" << "same" << "";
    QTest::newRow("redirect through the site and back") << "redirect" << "tab" << "";
    QTest::newRow("history calls") << "history" << "same" << "cross-origin push refused";
    QTest::newRow("data URL") << "dataUrl" << "tab" << "data document";
    QTest::newRow("site in a frame") << "siteFrame" << "tab" << "frame qt:blocked vq:blocked";
    QTest::newRow("site in a window it opened, and its opener")
        << "openSite" << "tab" << "opened qt:blocked vq:blocked opener qt:blocked opener vq:blocked";
    // A page of another origin opens no window by script without a click:
    // the window it asks for is not there at all.
    QTest::newRow("blank window of its own") << "blankWindow" << "tab" << "blank qt:blocked vq:blocked";
    // A user's click on the page lets it open them; the page reaches the
    // bridge through neither. The blank window is of the page's own origin:
    // it reads what is there, and nothing of the bridge is.
    QTest::newRow("site in a window it opened on a click, and its opener")
        << "clickOpenSite" << "tab" << "opened qt:blocked vq:blocked opener qt:blocked opener vq:blocked";
    QTest::newRow("blank window of its own, opened on a click")
        << "clickBlankWindow" << "tab" << "blank qt:undefined vq:undefined";
}

void TestSecurity::pagesOfOtherOriginsFindNoBridge()
{
    QFETCH(QString, attack);
    QFETCH(QString, how);
    QFETCH(QString, detail);

    // The site's first page finds the bridge and sends the user on.
    const QByteArray start = sitePage(QStringLiteral("start"), m_siteMark).replace(
        "post('start', found); });",
        "post('start', found); }).then(function () { var target = OTHER + '/attack?case=" + attack.toUtf8()
            + "'; if (" + jsText(how) + " === 'tab') window.open(target); else location.href = target; });");
    // A history step back to the first page is held until the other page
    // has looked for the bridge while it is under way; it then arrives as a
    // plain site page.
    const FakeBackend::Reply first = html(start);
    FakeBackend::Reply stall;
    stall.stall = true;
    m_site->setHandler([first, stall, attack, starts = 0](const FakeBackend::Request &request) mutable {
        if (request.path != QLatin1String("/"))
            return FakeBackend::status(404, "not found");
        return starts++ == 0 || attack != QLatin1String("historyBack") ? first : stall;
    });
    // The other origin's server tells its page what the site has received.
    m_other->setHandler([this](const FakeBackend::Request &request) {
        if (request.path != QLatin1String("/seen"))
            return FakeBackend::status(404, "not found");
        int seen = 0;
        for (const FakeBackend::Request &r : m_site->requests())
            seen += r.path == request.queryValue(QStringLiteral("path"));
        return FakeBackend::text(seen >= request.queryValue(QStringLiteral("count")).toInt() ? "yes" : "no");
    });
    m_site->setPath(QStringLiteral("/stall"), stall);
    m_site->setPath(QStringLiteral("/nocontent"), FakeBackend::status(204));
    FakeBackend::Reply bounce = FakeBackend::status(302);
    bounce.headers.append(qMakePair(QByteArray("Location"), m_other->url(QStringLiteral("/attack?case=redirect&back=1")).toUtf8()));
    m_site->setPath(QStringLiteral("/bounce"), bounce);
    m_site->setPath(QStringLiteral("/again"), html(sitePage(QStringLiteral("again"), m_siteMark)));
    m_site->setPath(QStringLiteral("/opened"), html(sitePage(QStringLiteral("opened"), m_siteMark)));
    m_site->setPath(QStringLiteral("/framed"), html(sitePage(QStringLiteral("framed"), m_framedMark)));
    m_other->setPath(QStringLiteral("/attack"),
                     html(pageHead(*m_other, m_attackerMark) + "</head><body><p>other origin</p><script>"
                          + kAttackScript + "</script></body></html>"));

    CasoraRun casora(*m_prog);
    QVERIFY(casora.started());

    QTRY_COMPARE_WITH_TIMEOUT(resultOf(*m_site, "start"), QString("vq:7"), 30000);
    // The raw calls of the site's page reached `run`: the same calls from
    // the other pages would have too, had they reached the bridge.
    QVERIFY(ProgramStub::waitForCalls(m_siteMark, 1, 15000));

    if (attack.startsWith(QLatin1String("click"))) {
        // The user clicks the other page once it shows its button. A click
        // that never reached it (another test's window raised over this
        // one at that moment) is given again, a few times at most.
        QTRY_COMPARE_WITH_TIMEOUT(resultOf(*m_other, "armed"), QString("yes"), 30000);
        const QString window = mainWindow(casora.pid());
        QVERIFY2(!window.isEmpty(), "no main window of casora");
        for (int tries = 0; tries < 3 && resultOf(*m_other, "clicked") == QLatin1String("<none>"); ++tries) {
            clickPage(window);
            if (QTest::qWaitFor([this] { return resultOf(*m_other, "clicked") != QLatin1String("<none>"); }, 20000))
                break;
        }
        QCOMPARE(resultOf(*m_other, "clicked"), QString("trusted"));
    }

    QTRY_VERIFY_WITH_TIMEOUT(resultOf(*m_other, "attack") != QLatin1String("<none>"), 30000);
    QCOMPARE(resultOf(*m_other, "attack"), QString("no-transport"));
    if (attack == QLatin1String("historyBack"))
        m_site->answerStalled(html(sitePage(QStringLiteral("again"), m_siteMark)));
    QCOMPARE(resultOf(*m_other, "detail"), detail);
    if (attack == QLatin1String("siteFrame")) {
        // The site inside the other origin's page gets nothing either.
        QTRY_VERIFY_WITH_TIMEOUT(resultOf(*m_site, "framed") != QLatin1String("<none>"), 20000);
        QCOMPARE(resultOf(*m_site, "framed"), QString("no-transport"));
    }
    if (attack == QLatin1String("openSite")) {
        // Without a click the other origin opens no tab, so the site is
        // not even asked for.
        QCOMPARE(m_site->requestsOnPath(QStringLiteral("/opened")).size(), 0);
    }
    if (attack == QLatin1String("clickOpenSite")) {
        // The window opened on the click and the site's own page came into
        // it. That page is the site's and has the bridge, as after a link to
        // the site; what the other origin holds, the window, reaches nothing
        // of it (the detail above).
        QCOMPARE(m_site->requestsOnPath(QStringLiteral("/opened")).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(resultOf(*m_site, "opened"), QString("vq:7"), 30000);
    }

    // Back on the site, the tab reaches the bridge again.
    QTRY_COMPARE_WITH_TIMEOUT(resultOf(*m_site, "again"), QString("vq:7"), 30000);
    QVERIFY(casora.running());
    QCOMPARE(ProgramStub::calls(m_attackerMark).size(), 0);
    QCOMPARE(ProgramStub::calls(m_framedMark).size(), 0);
}

TALVERN_TEST_MAIN_OWN_SETTINGS(TestSecurity)

#include "tst_shell_security.moc"
