/*
 * Checks an in-process HTTP server, a temporary program folder and a recording stub program
 * against known input. Requests made through the shared network manager are waited for in a
 * running event loop, then compared both as the client saw the answer and as the server recorded
 * the request. The helpers are built inside the tests that use them, so canned replies and request
 * counts start fresh there. The program folder changes process-wide state, the environment and the
 * current directory, and its test checks that both come back.
 */
#include <QtTest>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include "fakebackend.h"
#include "programdir.h"
#include "programstub.h"
#include "tempprogramdir.h"

// The shared test helpers: every other area's tests rely on them.
class TestSupport : public QObject
{
    Q_OBJECT
private:
    QNetworkAccessManager m_manager;

    // Returns the same reply it was given, finished or not: after five seconds it gives up
    // silently, so the caller's comparisons have to catch a timeout. The caller deletes the reply.
    QNetworkReply *waitFor(QNetworkReply *reply)
    {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that has already finished does not emit finished() again, so waiting for it
        // would cost the full five seconds.
        if (!reply->isFinished())
            finished.wait(5000);
        return reply;
    }
    // Hands over ownership of the reply, which is why the tests keep it in a unique_ptr and reset
    // that for the next request.
    QNetworkReply *get(const QString &url)
    {
        return waitFor(m_manager.get(QNetworkRequest(QUrl(url))));
    }

private slots:
    void dispatchesByCommandRouteAndPath()
    {
        FakeBackend backend;
        QVERIFY(backend.isListening());
        // The key is compared with the r parameter of the query; the further type=0 in the request
        // below does not disturb the match.
        backend.setRoute("appQt/getVersion", FakeBackend::json("{\"version\":\"1\"}"));
        backend.setCommand("load_report_config", FakeBackend::text("config"));
        backend.setPath("/files/a.txt", FakeBackend::text("file a"));

        std::unique_ptr<QNetworkReply> r(get(backend.url("/index.php?r=appQt/getVersion&type=0")));
        QCOMPARE(r->readAll(), QByteArray("{\"version\":\"1\"}"));
        QCOMPARE(r->header(QNetworkRequest::ContentTypeHeader).toString(), QString("application/json; charset=utf-8"));

        // No route is set for appPrint, so the cmd parameter picks the reply here.
        r.reset(get(backend.url("/?r=appPrint&cmd=load_report_config&app_key=k")));
        QCOMPARE(r->readAll(), QByteArray("config"));

        r.reset(get(backend.url("/files/a.txt")));
        QCOMPARE(r->readAll(), QByteArray("file a"));

        // With no route, command, path or default reply to match, the server answers 404 instead
        // of leaving the client waiting.
        r.reset(get(backend.url("/elsewhere")));
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(r->error(), QNetworkReply::ContentNotFoundError);

        // The same address that just gave 404 is now answered by the handler, which builds its
        // reply from the recorded request.
        backend.setHandler([](const FakeBackend::Request &req) { return FakeBackend::text("echo " + req.path.toUtf8()); });
        r.reset(get(backend.url("/elsewhere")));
        QCOMPARE(r->readAll(), QByteArray("echo /elsewhere"));
        // Unmatched requests count too: three canned replies, one 404 and one handler reply make
        // five.
        QCOMPARE(backend.requestCount(), 5);
    }

    void recordsDecodedQueryHeadersAndBody()
    {
        FakeBackend backend;
        // The escaped &, + and = must reach the server still encoded. Decoding the query before
        // splitting it would cut the value of v at its first character.
        QNetworkRequest request(QUrl(backend.url("/p%20q/x.php?r=a/b&v=%26%2B%3D%E4%B8%AD&empty=")));
        request.setRawHeader("X-Test", "yes");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        std::unique_ptr<QNetworkReply> r(waitFor(m_manager.post(request, QByteArray("data=%7B%22a%22%3A1%7D&b=x+y"))));

        const FakeBackend::Request got = backend.lastRequest();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, QString("/p q/x.php"));
        QCOMPARE(got.target, QByteArray("/p%20q/x.php?r=a/b&v=%26%2B%3D%E4%B8%AD&empty="));
        QCOMPARE(got.queryValue("r"), QString("a/b"));
        // %26%2B%3D gives &+= and the three bytes %E4%B8%AD give the one character U+4E2D.
        QCOMPARE(got.queryValue("v"), QString("&+=\u4e2d"));
        // A parameter with an empty value is still present, which the value alone could not tell
        // from a missing one.
        QVERIFY(got.hasQueryItem("empty"));
        QVERIFY(!got.hasQueryItem("missing"));
        QCOMPARE(got.header("x-test"), QByteArray("yes"));
        QCOMPARE(got.body, QByteArray("data=%7B%22a%22%3A1%7D&b=x+y"));
        QCOMPARE(got.formValue("data"), QString("{\"a\":1}"));
        // In a form body a plus sign means a space, so x+y is read as "x y", while body above
        // keeps the raw bytes.
        QCOMPARE(got.formValue("b"), QString("x y"));
    }

    void parsesMultipartBodies()
    {
        FakeBackend backend;
        QNetworkRequest request(QUrl(backend.url("/up")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=\"b-1\"");
        // The file part contains a line break followed by --b-, the start of the delimiter --b-1
        // but not all of it. A parser that stops at the shorter match would cut the data after
        // <x>.
        const QByteArray body = "--b-1\r\n"
                                "Content-Disposition: form-data; name=\"name\"\r\n\r\n"
                                "\xe9\x97\xa8\r\n"
                                "--b-1\r\n"
                                "Content-Disposition: form-data; name=\"file\"; filename=\"a.xml\"\r\n"
                                "Content-Type: text/xml\r\n\r\n"
                                "<x>\r\n--b-</x>\r\n"
                                "--b-1--\r\n";
        std::unique_ptr<QNetworkReply> r(waitFor(m_manager.post(request, body)));
        const QList<FakeBackend::Request::Part> parts = backend.lastRequest().multipartParts();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].name, QString::fromUtf8("name"));
        // A null file name marks a plain form field, as opposed to a file part.
        QVERIFY(parts[0].fileName.isNull());
        QCOMPARE(parts[0].data, QByteArray("\xe9\x97\xa8"));
        QCOMPARE(parts[1].fileName, QString("a.xml"));
        QCOMPARE(parts[1].contentType, QByteArray("text/xml"));
        QCOMPARE(parts[1].data, QByteArray("<x>\r\n--b-</x>"));
        QCOMPARE(backend.lastRequest().multipartValue("file"), QByteArray("<x>\r\n--b-</x>"));
        QVERIFY(backend.lastRequest().multipartValue("none").isNull());

        // Not multipart: no parts.
        r.reset(waitFor(m_manager.post(QNetworkRequest(QUrl(backend.url("/f"))), QByteArray("a=1"))));
        QVERIFY(backend.lastRequest().multipartParts().isEmpty());
    }

    void statusDelayStallAndDrop()
    {
        FakeBackend backend;
        backend.setPath("/error", FakeBackend::status(500, "boom"));
        FakeBackend::Reply slow = FakeBackend::text("late");
        // The check below accepts 250 ms, leaving 50 ms for timer inaccuracy.
        slow.delayMs = 300;
        backend.setPath("/slow", slow);
        FakeBackend::Reply stall;
        stall.stall = true;
        backend.setPath("/stall", stall);
        FakeBackend::Reply drop;
        drop.drop = true;
        backend.setPath("/drop", drop);

        std::unique_ptr<QNetworkReply> r(get(backend.url("/error")));
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
        QCOMPARE(r->readAll(), QByteArray("boom"));

        QElapsedTimer timer;
        timer.start();
        r.reset(get(backend.url("/slow")));
        QVERIFY(timer.elapsed() >= 250);
        QCOMPARE(r->readAll(), QByteArray("late"));

        r.reset(get(backend.url("/drop")));
        QVERIFY(r->error() != QNetworkReply::NoError);

        // The network layer sends a request again after a dropped connection,
        // so the stalled one is waited for by its path, not by a count.
        QNetworkReply *stalled = m_manager.get(QNetworkRequest(QUrl(backend.url("/stall"))));
        QVERIFY(backend.waitForRequestOnPath("/stall"));
        // Gives a wrongly sent answer time to arrive before the reply is found unfinished.
        QTest::qWait(100);
        QVERIFY(!stalled->isFinished());
        // Closing the connection from the server's side is what ends the stalled request, and the
        // client sees it as an error.
        backend.closeConnections();
        waitFor(stalled);
        QVERIFY(stalled->isFinished());
        QVERIFY(stalled->error() != QNetworkReply::NoError);
        delete stalled;
    }

    void waitsForARequestByWhatItAsks()
    {
        FakeBackend backend;
        backend.setDefaultReply(FakeBackend::text("ok"));
        std::unique_ptr<QNetworkReply> r(get(backend.url("/a?cmd=one")));
        // One that arrived before the call counts.
        QVERIFY(backend.waitForRequestWith("cmd", "one"));
        QVERIFY(backend.waitForRequestOnPath("/a"));

        // Others arriving meanwhile do not end the wait for the one asked for.
        std::unique_ptr<QNetworkReply> other(m_manager.get(QNetworkRequest(QUrl(backend.url("/b?cmd=two&pid=1")))));
        // Both requests share path and command and differ in pid alone, so a wait that looked at
        // cmd only could end on the wrong one.
        std::unique_ptr<QNetworkReply> wanted(m_manager.get(QNetworkRequest(QUrl(backend.url("/b?cmd=two&pid=2")))));
        QVERIFY(backend.waitForRequest([](const FakeBackend::Request &request) {
            return request.queryValue("cmd") == "two" && request.queryValue("pid") == "2";
        }));
        QCOMPARE(backend.requestsWith("pid", "2").size(), 1);

        // None comes: false once the bound is over.
        QVERIFY(!backend.waitForRequestWith("cmd", "three", 200));
        QVERIFY(!backend.waitForRequestOnPath("/c", 200));
    }

    void servesFiles()
    {
        QTemporaryFile f;
        QVERIFY(f.open());
        // The length is given because the first byte is zero and would otherwise end the literal.
        // The file has 70003 bytes.
        const QByteArray bytes = QByteArray(70000, 'x') + QByteArray("\0\1\2", 3);
        f.write(bytes);
        f.close();
        FakeBackend backend;
        backend.setPath("/f.bin", FakeBackend::file(f.fileName()));
        std::unique_ptr<QNetworkReply> r(get(backend.url("/f.bin")));
        QCOMPARE(r->readAll(), bytes);
        // A file that can't be read becomes a 404 reply rather than an empty 200.
        QCOMPARE(FakeBackend::file("/nonexistent/file").status, 404);
    }

    void tempProgramDir()
    {
        const QByteArray before = qgetenv("TALVERN_PROGRAM_DIR");
        const QString cwd = QDir::currentPath();
        QString path;
        {
            // Lives in a block of its own so that its destructor runs before the checks below:
            // variable and current directory restored, folder removed.
            TempProgramDir prog;
            QVERIFY(prog.isValid());
            path = prog.path();
            QCOMPARE(ProgramDir::path(), path);
            QVERIFY(prog.writeFile("a/b/c.txt", "abc"));
            QCOMPARE(prog.readFile("a/b/c.txt"), QByteArray("abc"));
            QVERIFY(prog.readFile("missing").isNull());
            QVERIFY(prog.writeFile("empty", QByteArray()));
            // An empty file reads as empty but not null; null is kept for a missing file, as
            // checked above.
            QVERIFY(!prog.readFile("empty").isNull());
            QVERIFY(prog.enter());
            // The current directory is reported with symbolic links resolved, and the temporary
            // folder may lie behind one.
            QCOMPARE(QDir::currentPath(), QDir(path).canonicalPath());
        }
        QCOMPARE(qgetenv("TALVERN_PROGRAM_DIR"), before);
        QCOMPARE(QDir::currentPath(), cwd);
        QVERIFY(!QFileInfo::exists(path));
    }

    void programStubRecordsCalls()
    {
        TempProgramDir prog;
        const QString stub = prog.filePath("helper dir/Tessary.exe");
        QVERIFY(ProgramStub::create(stub, 3, "out text"));
        QVERIFY(ProgramStub::calls(stub).isEmpty());

        QProcess p;
        p.setWorkingDirectory(prog.path());
        // A space, an empty argument, a quote, a line break and a non-ASCII character would each
        // break a record that joins arguments carelessly.
        p.start(stub, {"a b", "", "it's", "line1\nline2", "\u4e2d"});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 3);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("out text"));

        // startDetached returns without waiting for the program, so its record has to be awaited
        // before the calls are read.
        QVERIFY(QProcess::startDetached(stub, {"second"}, prog.filePath("helper dir")));
        QVERIFY(ProgramStub::waitForCalls(stub, 2));
        const QList<ProgramStub::Call> calls = ProgramStub::calls(stub);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].workingDir, QDir(prog.path()).canonicalPath());
        QCOMPARE(calls[0].args, (QStringList{"a b", "", "it's", "line1\nline2", "\u4e2d"}));
        QCOMPARE(calls[1].workingDir, QDir(prog.filePath("helper dir")).canonicalPath());
        QCOMPARE(calls[1].args, QStringList{"second"});

        ProgramStub::clearCalls(stub);
        QVERIFY(ProgramStub::calls(stub).isEmpty());
    }
};

// Runs with a QCoreApplication, enough for the event loop that sockets and processes need, and no
// display.
QTEST_GUILESS_MAIN(TestSupport)
#include "tst_testsupport.moc"
