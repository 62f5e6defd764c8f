/*
 * Exercises MyNetwork by sending HTTP requests to a FakeBackend created inside the test and then
 * checking both the reply and the request the backend recorded. MyNetwork objects are fetched by
 * name and shared between callers, so most tests use a name of their own and set its URL first.
 * The toolkit flavour is shared state that changes how URLs are handled; init and cleanup reset it
 * around every test. Asynchronous replies are awaited with waitFinished, while getSync waits by
 * itself.
 */
#include <QtTest>
#include <QApplication>
#include <QTcpServer>

#include "fakebackend.h"
#include "mynetwork.h"
#include "toolkitflavour.h"

namespace {

// A Qt message handler is a plain function without a context argument, so the recorded lines and
// the handler to restore have to live in globals.
QStringList g_debugLines;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_debugLines << text;
    // Passing the message on keeps Qt Test's own output and message handling working while the
    // recorder is installed.
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

bool waitFinished(QNetworkReply *reply)
{
    if (!reply)
        return false;
    // A reply that has already finished won't emit the signal again, so waiting for it would run
    // into the timeout. Otherwise the spy runs the event loop for up to five seconds, which also
    // lets a backend in this thread answer.
    if (reply->isFinished())
        return true;
    QSignalSpy spy(reply, &QNetworkReply::finished);
    return spy.wait(5000);
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. The number is read before the local server is
    // destroyed on return, and the destruction closes the port again.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class TestMyNetwork : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Toolkit::setFlavour(Toolkit::Flavour::Casora);
    }
    void cleanup()
    {
        // A failed check returns from the test function at once, so a reset at the end of a test
        // could be skipped. Qt Test still calls cleanup in that case.
        Toolkit::setFlavour(Toolkit::Flavour::Casora);
    }

    void registryByName()
    {
        // Null and empty names both give no object, unlike the call without an argument, which has
        // an instance of its own.
        QVERIFY(MyNetwork::instance(QString()) == nullptr);
        QVERIFY(MyNetwork::instance("") == nullptr);
        MyNetwork *a = MyNetwork::instance("report_base_url");
        QVERIFY(a);
        QCOMPARE(MyNetwork::instance("report_base_url"), a);
        QVERIFY(MyNetwork::instance("app_index") != a);
        QCOMPARE(a->name(), QString("report_base_url"));
        QVERIFY(a->parent() == nullptr);
        QVERIFY(MyNetwork::instance() == MyNetwork::instance());
        QVERIFY(MyNetwork::instance() != a);
    }

    void setUrl_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("casora");
        QTest::addColumn<QString>("tivolen");
        QTest::newRow("no scheme") << "h:7877/?r=appPrint" << "http://h:7877/?r=appPrint" << "h:7877/?r=appPrint";
        QTest::newRow("http") << "http://h/?r=appPrint" << "http://h/?r=appPrint" << "http://h/?r=appPrint";
        QTest::newRow("https kept") << "https://h/x" << "https://h/x" << "https://h/x";
        QTest::newRow("upper-case scheme kept") << "HTTP://h/x" << "HTTP://h/x" << "HTTP://h/x";
        QTest::newRow("empty") << "" << "http://" << "";
    }
    void setUrl()
    {
        QFETCH(QString, given);
        QFETCH(QString, casora);
        QFETCH(QString, tivolen);
        MyNetwork *net = MyNetwork::instance("setUrl");
        net->setUrl(given);
        QCOMPARE(net->url(), casora);
        // The flavour is switched between the two halves of the row, so the same text is checked
        // under both rules.
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        MyNetwork::instance()->setUrl(given);
        QCOMPARE(MyNetwork::instance()->url(), tivolen);
    }

    void userFromQuery_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("uname");
        QTest::newRow("both") << "http://h/i.php?r=appOrder&uid=17&uname=%E5%BC%A0%E4%B8%89" << "17" << QString("\u5f20\u4e09");
        QTest::newRow("missing") << "http://h/i.php?r=appOrder" << "-1" << "";
        // An empty uid is treated like a missing one and gives "-1", whereas a missing uname
        // simply gives an empty text.
        QTest::newRow("empty uid") << "http://h/i.php?uid=&uname=a" << "-1" << "a";
    }
    void userFromQuery()
    {
        QFETCH(QString, url);
        QFETCH(QString, uid);
        QFETCH(QString, uname);
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        MyNetwork::instance()->setUrl(url);
        QCOMPARE(MyNetwork::instance()->uid(), uid);
        QCOMPARE(MyNetwork::instance()->uname(), uname);
    }

    void rootUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("root");
        QTest::newRow("no query") << "http://h/a/index.php" << "http://h/a";
        QTest::newRow("path ends in slash") << "http://h:7877/vesk/?r=appPrint" << "http://h:7877/vesk";
        QTest::newRow("empty path, two slashes") << "http://h:7877//?r=appPrint" << "http://h:7877/";
        QTest::newRow("script") << "http://h/index.php?r=appPrint" << "http://h";
        QTest::newRow("slash only in query") << "http://h/i.php?r=a/b" << "http://h";
        QTest::newRow("no path at all") << "http://h?r=appPrint" << "http://h";
    }
    void rootUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, root);
        MyNetwork *net = MyNetwork::instance("rootUrl");
        net->setUrl(url);
        QCOMPARE(net->rootUrl(), root);
    }

    void encodeValue()
    {
        // Letters, digits and the four marks - . _ ~ stay as they are. A space becomes %20 rather
        // than a plus, and the Chinese character becomes the three bytes of its UTF-8 form.
        QCOMPARE(MyNetwork::encodeValue("a&b=c+d#e%f g/h?\u4e2d-._~"),
                 QString("a%26b%3Dc%2Bd%23e%25f%20g%2Fh%3F%E4%B8%AD-._~"));
        QCOMPARE(MyNetwork::param("app_key", "k 1"), QString("&app_key=k%201"));
        QCOMPARE(MyNetwork::formBody({{"data", "{ \"a\" : 1 }"}, {"n", "x&y"}}),
                 QByteArray("data=%7B%20%22a%22%20%3A%201%20%7D&n=x%26y"));
        QCOMPARE(MyNetwork::formBody({}), QByteArray());
    }

    void getDataAppendsPathAsText()
    {
        FakeBackend backend;
        backend.setCommand("load_report_config", FakeBackend::json("{\"ok\":1}"));
        MyNetwork *net = MyNetwork::instance("getData");
        net->setUrl(backend.url("/index.php?r=appPrint"));

        const QString value = "a&b=c+d#e%f \u4e2d";
        QNetworkReply *reply = net->getData("&cmd=load_report_config" + MyNetwork::param("app_key", value));
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("{\"ok\":1}"));
        // The reply is a child of the long-lived network object, so without the delete it would
        // stay in memory for as long as that object.
        QCOMPARE(reply->parent(), net);
        delete reply;

        const FakeBackend::Request got = backend.lastRequest();
        QCOMPARE(got.method, QByteArray("GET"));
        QVERIFY(got.target.startsWith("/index.php?r=appPrint&cmd=load_report_config&app_key="));
        // Exactly three parameters arrive, which shows that the & and = inside the value were
        // encoded and didn't split it into more.
        QCOMPARE(got.query.size(), 3);
        QCOMPARE(got.queryValue("r"), QString("appPrint"));
        QCOMPARE(got.queryValue("cmd"), QString("load_report_config"));
        QCOMPARE(got.queryValue("app_key"), value);
    }

    void getDataAbsoluteAndErrors()
    {
        FakeBackend backend;
        backend.setPath("/callback", FakeBackend::text("done"));
        MyNetwork *net = MyNetwork::instance("absolute");
        // The instance's own URL points elsewhere on purpose: with true as second argument the
        // given address is used whole, so the request must still reach the backend.
        net->setUrl("http://127.0.0.1:1/never");
        QNetworkReply *reply = net->getData(backend.url("/callback?x=1"), true);
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->readAll(), QByteArray("done"));
        QCOMPARE(backend.lastRequest().queryValue("x"), QString("1"));
        delete reply;

        // An HTTP error status still finishes; the caller sees the error.
        reply = net->getData(backend.url("/missing"), true);
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->error(), QNetworkReply::ContentNotFoundError);
        delete reply;
    }

    void getFromRoot_data()
    {
        QTest::addColumn<QString>("serviceUrl");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("root without final slash") << "/vesk/?r=appPrint" << "/vesk/photo/a.jpg";
        // The service URL with two slashes leaves a root that ends in a slash. The join must not
        // add another, or the path would be "//photo/a.jpg".
        QTest::newRow("root with final slash") << "//?r=appPrint" << "/photo/a.jpg";
        QTest::newRow("script") << "/index.php?r=appPrint" << "/photo/a.jpg";
    }
    void getFromRoot()
    {
        QFETCH(QString, serviceUrl);
        QFETCH(QString, expectedPath);
        FakeBackend backend;
        backend.setPath(expectedPath, FakeBackend::text("jpeg"));
        MyNetwork *net = MyNetwork::instance("defalut");
        net->setUrl(backend.url(serviceUrl));
        QNetworkReply *reply = net->getFromRoot("photo/a.jpg");
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->readAll(), QByteArray("jpeg"));
        QCOMPARE(QString::fromLatin1(backend.lastRequest().target), expectedPath);
        delete reply;
    }

    void postSendsForm()
    {
        FakeBackend backend;
        backend.setCommand("save_order", FakeBackend::text("yes"));
        MyNetwork *net = MyNetwork::instance("post");
        net->setUrl(backend.url("/?r=appOrder"));
        const QString data = "{ \"\u95e8\u7a97\" : \"a&b\" }";
        const QByteArray body = MyNetwork::formBody({{"data", data}});
        QNetworkReply *reply = net->post("&cmd=save_order", body);
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->readAll(), QByteArray("yes"));
        delete reply;

        const FakeBackend::Request got = backend.lastRequest();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.queryValue("cmd"), QString("save_order"));
        QCOMPARE(got.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(got.header("Content-Length").toInt(), body.size());
        QCOMPARE(got.body, body);
        QCOMPARE(got.formValue("data"), data);
    }

    void postContentLengthCountsBytes()
    {
        FakeBackend backend;
        backend.setDefaultReply(FakeBackend::text("ok"));
        MyNetwork *net = MyNetwork::instance("postRaw");
        net->setUrl(backend.url("/?r=a/b"));
        // The text has four characters but eight bytes: two for "n=" and three for each Chinese
        // character. A length counted in characters would cut the body short.
        const QByteArray body = QString("n=\u4e2d\u6587").toUtf8();
        QNetworkReply *reply = net->post(QString(), body);
        QVERIFY(waitFinished(reply));
        delete reply;
        QCOMPARE(backend.lastRequest().header("Content-Length"), QByteArray("8"));
        QCOMPARE(backend.lastRequest().body, body);
    }

    void getSync()
    {
        FakeBackend backend;
        backend.setCommand("check", FakeBackend::text("\u662f yes"));
        FakeBackend::Reply slow = FakeBackend::text("late");
        // The delay is much longer than the 20 ms timer below, so the timer can only fire in time
        // if getSync keeps processing events while it waits.
        slow.delayMs = 200;
        backend.setCommand("slow", slow);
        backend.setCommand("broken", FakeBackend::status(500, "error page"));
        MyNetwork *net = MyNetwork::instance("sync");
        net->setUrl(backend.url("/?r=appPrint"));

        QCOMPARE(net->getSync("&cmd=check"), QString("\u662f yes"));
        QCOMPARE(backend.lastRequest().target, QByteArray("/?r=appPrint&cmd=check"));

        // Other events run while it waits.
        bool timerRan = false;
        QTimer::singleShot(20, [&timerRan] { timerRan = true; });
        QCOMPARE(net->getSync("&cmd=slow"), QString("late"));
        QVERIFY(timerRan);

        const QString failed = net->getSync("&cmd=broken");
        QVERIFY(failed.isEmpty());
        // A failed request gives an empty text that isn't null, and the error page sent by the
        // server isn't returned.
        QVERIFY(!failed.isNull());
    }

    void getSyncUnreachable()
    {
        MyNetwork *net = MyNetwork::instance("unreachable");
        net->setUrl(QString("http://127.0.0.1:%1/?r=appPrint").arg(closedPort()));
        const QString text = net->getSync("&cmd=x");
        QVERIFY(text.isEmpty());
    }

    void tivolenSingleEndpoint()
    {
        FakeBackend backend;
        backend.setDefaultReply(FakeBackend::text("[]"));
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        MyNetwork *net = MyNetwork::instance();
        net->setUrl(backend.url("/index.php?r=appOrder&uid=3&uname=x"));
        // The parameter is encoded and added to the stored URL, so it is sent with every later
        // request; both getSync and getData below must carry it.
        net->appendParam("day", "2016-12-14 & more");
        QCOMPARE(net->url(), backend.url("/index.php?r=appOrder&uid=3&uname=x&day=2016-12-14%20%26%20more"));

        bool cursorShown = false;
        // The zero timer can't fire before an event loop runs, so its check happens inside
        // getSync, while the override cursor should be set. The line after the call checks that it
        // has been removed again.
        QTimer::singleShot(0, [&cursorShown] { cursorShown = QGuiApplication::overrideCursor() != nullptr; });
        QCOMPARE(net->getSync("&cmd=list_orders"), QString("[]"));
        QVERIFY(cursorShown);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);

        const FakeBackend::Request got = backend.lastRequest();
        QCOMPARE(got.queryValue("day"), QString("2016-12-14 & more"));
        QCOMPARE(got.queryValue("cmd"), QString("list_orders"));

        QNetworkReply *reply = net->getData("&cmd=other");
        QVERIFY(waitFinished(reply));
        QCOMPARE(backend.lastRequest().queryValue("day"), QString("2016-12-14 & more"));
        delete reply;
    }

    void debugLinesHidePasswords()
    {
        FakeBackend backend;
        backend.setDefaultReply(FakeBackend::text("ok"));
        MyNetwork *net = MyNetwork::instance("app_index");
        net->setUrl(backend.url("/appindex/index.php"));
        g_debugLines.clear();
        g_previousHandler = qInstallMessageHandler(recordMessage);
        net->getSync("?r=appShare/login&user=u&password=s3cret&x=1");
        QNetworkReply *reply = net->getData("?r=appShare/login&pwd=s3cret");
        // The handler is restored before any further check, so a failure can't leave the recorder
        // installed. The line for getData must therefore be written during the call itself, not
        // when the reply arrives.
        qInstallMessageHandler(g_previousHandler);
        QVERIFY(waitFinished(reply));
        delete reply;

        QVERIFY(!g_debugLines.isEmpty());
        for (const QString &line : qAsConst(g_debugLines))
            QVERIFY2(!line.contains("s3cret"), qPrintable(line));
        QVERIFY(g_debugLines.join("\n").contains("getData:"));
        // The parameter name is matched regardless of case and keeps its spelling; only the value
        // is replaced, up to the next ampersand.
        QCOMPARE(MyNetwork::loggable("http://h/?r=a&user=u&PassWord=x&y=2"), QString("http://h/?r=a&user=u&PassWord=***&y=2"));
        // The password itself still reaches the server.
        QCOMPARE(backend.requests().first().queryValue("password"), QString("s3cret"));
    }
};

// This main creates a full application object instead of a core one, which the override cursor
// check needs.
QTEST_MAIN(TestMyNetwork)
#include "tst_mynetwork.moc"
