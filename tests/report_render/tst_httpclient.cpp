// The engine's blocking HTTP client against a fake server on 127.0.0.1.

#include "fakebackend.h"
#include "testsuites.h"

#include "xreporthttpclient.h"

#include <QElapsedTimer>
#include <QtTest>

// Checks what a caller of the client sees after a download: the bytes, the error code, the error
// text and the final address. Most tests give a local fake server a reply for a path, call
// download() and read the results right after it, which works because the call blocks until the
// transfer has ended. Code 0 stands for success, -3 for a request for credentials and -1 for the
// other failures tested here. Failed downloads must leave no data behind.
class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void plainDownload();
    void relativeRedirect();
    void notFound();
    void authenticationRequired();
    void secondDownloadReturnsOnlyItsBytes();
    void redirectToOtherSchemeRefused_data();
    void redirectToOtherSchemeRefused();
    void endlessRedirectsEnd();
    void silentServerTimesOut();
    void unsupportedScheme();
};

void TestHttpClient::plainDownload()
{
    FakeBackend backend;
    backend.setPath("/a.txt", FakeBackend::text("alpha"));
    XReportHttpClient client;
    client.download(backend.url("/a.txt"));
    QCOMPARE(client.data(), QByteArray("alpha"));
    QCOMPARE(client.errorCode(), 0);
    client.clearData();
    QVERIFY(client.data().isEmpty());
}

void TestHttpClient::relativeRedirect()
{
    FakeBackend backend;
    FakeBackend::Reply moved = FakeBackend::status(302);
    // Resolved against /a/start.txt, the relative target becomes /b/final.txt. The client must
    // report that address afterwards, and the server must have seen two requests.
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("../b/final.txt")));
    backend.setPath("/a/start.txt", moved);
    backend.setPath("/b/final.txt", FakeBackend::text("final bytes"));
    XReportHttpClient client;
    client.download(backend.url("/a/start.txt"));
    QCOMPARE(client.data(), QByteArray("final bytes"));
    QCOMPARE(client.url().path(), QString("/b/final.txt"));
    QCOMPARE(backend.requestCount(), 2);
}

// No reply is set for this path, so the server's error answer must turn into an error code and not
// into downloaded data.
void TestHttpClient::notFound()
{
    FakeBackend backend;
    XReportHttpClient client;
    client.download(backend.url("/nothing"));
    QVERIFY(client.data().isEmpty());
    QCOMPARE(client.errorCode(), -1);
    QVERIFY(client.errorText().startsWith("Download failed: "));
}

void TestHttpClient::authenticationRequired()
{
    FakeBackend backend;
    // The reply has a body so that the test can show it is not handed out as data. The realm
    // "reports" from the header and the host make up the expected error text.
    FakeBackend::Reply denied = FakeBackend::status(401, "secret");
    denied.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"reports\"")));
    backend.setPath("/private", denied);
    XReportHttpClient client;
    QElapsedTimer timer;
    timer.start();
    client.download(backend.url("/private"));
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(client.data().isEmpty());
    QCOMPARE(client.errorCode(), -3);
    QCOMPARE(client.errorText(), QString("Authentication required: reports at 127.0.0.1"));
}

// One client is used twice without clearData() in between; if the buffer were kept, the second
// result would read "firstsecond".
void TestHttpClient::secondDownloadReturnsOnlyItsBytes()
{
    FakeBackend backend;
    backend.setPath("/one", FakeBackend::text("first"));
    backend.setPath("/two", FakeBackend::text("second"));
    XReportHttpClient client;
    client.download(backend.url("/one"));
    QCOMPARE(client.data(), QByteArray("first"));
    client.download(backend.url("/two"));
    QCOMPARE(client.data(), QByteArray("second"));
}

// Qt's network classes can open these schemes themselves, so a redirect that was followed could
// succeed; the data address, for example, would deliver "hello".
void TestHttpClient::redirectToOtherSchemeRefused_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("file") << QByteArray("file:///etc/passwd");
    QTest::newRow("qrc") << QByteArray("qrc:/anything");
    QTest::newRow("data") << QByteArray("data:text/plain,hello");
}

void TestHttpClient::redirectToOtherSchemeRefused()
{
    QFETCH(QByteArray, location);
    FakeBackend backend;
    FakeBackend::Reply moved = FakeBackend::status(302);
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray(location)));
    backend.setPath("/go", moved);
    XReportHttpClient client;
    client.download(backend.url("/go"));
    QVERIFY(client.data().isEmpty());
    QCOMPARE(client.errorCode(), -1);
}

void TestHttpClient::endlessRedirectsEnd()
{
    FakeBackend backend;
    FakeBackend::Reply moved = FakeBackend::status(302);
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/loop")));
    // The path redirects to itself, so the client's own limit is what ends the chain.
    backend.setPath("/loop", moved);
    XReportHttpClient client;
    client.download(backend.url("/loop"));
    QVERIFY(client.data().isEmpty());
    QCOMPARE(client.errorCode(), -1);
    // The first request is not a redirect, hence the extra one: a limit of 5 would mean 6
    // requests.
    QCOMPARE(backend.requestCount(), XReportHttpClient::maxRedirects + 1);
}

void TestHttpClient::silentServerTimesOut()
{
    FakeBackend backend;
    FakeBackend::Reply silent;
    silent.stall = true;
    backend.setPath("/slow", silent);
    // The time limit is static and shared by all clients, so the old value is kept for the tests
    // that follow.
    const int saved = XReportHttpClient::timeLimit();
    XReportHttpClient::setTimeLimit(300);
    XReportHttpClient client;
    QElapsedTimer timer;
    timer.start();
    client.download(backend.url("/slow"));
    // Restored before the checks, because a failing QVERIFY returns from the function at once and
    // would leave the short limit in place.
    XReportHttpClient::setTimeLimit(saved);
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(client.data().isEmpty());
    QCOMPARE(client.errorCode(), -1);
    backend.closeConnections();
}

// The scheme rule also covers the address passed in by the caller, not just redirect targets, so
// no server is needed here.
void TestHttpClient::unsupportedScheme()
{
    XReportHttpClient client;
    client.download("file:///etc/hostname");
    QVERIFY(client.data().isEmpty());
    QCOMPARE(client.errorCode(), -1);
}

int runHttpClientTests(int argc, char **argv)
{
    TestHttpClient t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_httpclient.moc"
