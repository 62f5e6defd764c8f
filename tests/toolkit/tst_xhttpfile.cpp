/*
 * Drives file transfers against a local fake server and checks the result, the files on disk, the
 * requests sent, the signals and the progress dialog. Transfers block their caller while an event
 * loop runs inside them, so whatever must happen during one is installed beforehand as a timer
 * callback. Failures follow one pattern: an empty path or false comes back, an earlier file keeps
 * its content and no follow-up request goes out. The upload body is also tested alone, as a
 * readable device made of a head, a file and a tail.
 */
#include <QtTest>
#include <QApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpServer>

#include "fakebackend.h"
#include "qupfile.h"
#include "smalldisk.h"
#include "tempprogramdir.h"
#include "toolkitflavour.h"
#include "xhttpfile.h"

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// Looks among the top-level windows and skips hidden ones, so nullptr means that no progress
// dialog is on screen, not that none exists.
QProgressDialog *progressDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dlg = qobject_cast<QProgressDialog *>(w)) {
            if (dlg->isVisible())
                return dlg;
        }
    }
    return nullptr;
}

// Runs `action` once a visible progress dialog exists.
void whenProgressShown(std::function<void(QProgressDialog *)> action)
{
    // Has to be set up before the blocking transfer call, whose own event loop then delivers the
    // timeouts. The action runs inside that call, so locals it captures by reference are still
    // alive.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QProgressDialog *dlg = progressDialog()) {
            // Stopped before the action, because an action may run the event loop itself, as
            // progressStep does with qWait, and a timer still running would start it again.
            timer->stop();
            timer->deleteLater();
            action(dlg);
        }
    });
    timer->start();
}

// The cancel button is taken to be the dialog's first push button. A failed check here returns
// from this helper only, so the calling test goes on.
void clickCancel(QProgressDialog *dlg)
{
    auto *button = dlg->findChild<QPushButton *>();
    QVERIFY(button);
    button->click();
}

// Port 0 lets the system pick a free port. The server is destroyed on return, so nothing listens
// there any more and a connection is refused at once instead of timing out.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Goes through the step sizes in a circle: {7, 1, 13} asks for 7, 1, 13, 7 and so on. End of data
// and a read error both end the loop, so the caller must compare the whole result. The list must
// not be empty, as its size is the divisor.
QByteArray readAllInSteps(QUpFile &device, const QList<int> &steps)
{
    QByteArray out;
    int i = 0;
    for (;;) {
        const int step = steps.at(i % steps.size());
        ++i;
        QByteArray chunk(step, '\0');
        const qint64 n = device.read(chunk.data(), step);
        if (n <= 0)
            break;
        // A read may give less than was asked for; the unused rest of the chunk must not reach the
        // output.
        out += chunk.left(int(n));
    }
    return out;
}

// A reply the server holds back, so a transfer stays waiting until it is cancelled or the program
// quits.
FakeBackend::Reply stalled()
{
    FakeBackend::Reply r;
    r.stall = true;
    return r;
}

} // namespace

// The tests build their own server, program folder and transfer object. What outlives a test is
// the toolkit flavour, which cleanup() sets back.
class TestXHttpFile : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and data row, also when a check failed, so the
    // flavour chosen in progressStepTivolen does not reach later tests.
    void cleanup()
    {
        Toolkit::setFlavour(Toolkit::Flavour::Casora);
    }

    void fileNameFromUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("path") << "http://h/a/b.xls" << "b.xls";
        QTest::newRow("no slash") << "b.xls" << "tmp.xls";
        // A slash at position 0 counts as none, so the fixed name tmp.xls is used here as well.
        QTest::newRow("only leading slash") << "/b.xls" << "tmp.xls";
        // Gives an empty name, not tmp.xls; unusableNameFails shows that a download then fails.
        QTest::newRow("ends in slash") << "http://h/a/" << "";
        QTest::newRow("query kept") << "http://h/get.php?f=1" << "get.php?f=1";
    }
    void fileNameFromUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(XHttpFile::fileNameFromUrl(url), name);
    }

    // ---- upload body device -------------------------------------------------

    void upFileStream_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<QList<int>>("steps");
        const QList<int> sizes{0, 1, 7, 4096, 100000};
        // Seven patterns over five sizes give 35 rows. The row name shows just the first step, so
        // {7, 1, 13} appears as "reads 7". The largest step, 65536, is still smaller than the
        // largest file, so that one can't be read in a single step either.
        const QList<QList<int>> patterns{{1}, {3}, {9}, {10}, {11}, {7, 1, 13}, {1 << 16}};
        for (int size : sizes)
            for (const QList<int> &steps : patterns)
                QTest::newRow(qPrintable(QString("file %1, reads %2").arg(size).arg(steps.first()))) << size << steps;
    }
    void upFileStream()
    {
        QFETCH(int, fileSize);
        QFETCH(QList<int>, steps);
        QTemporaryFile file;
        QVERIFY(file.open());
        QByteArray bytes(fileSize, '\0');
        // 31 is odd, so the values repeat only after 256 bytes, and data shifted by fewer bytes
        // than that does not compare equal.
        for (int i = 0; i < fileSize; ++i)
            bytes[i] = char(i * 31 + 7);
        file.write(bytes);
        // The device opens the file by name for itself and would miss bytes still in this object's
        // buffer.
        file.flush();

        const QByteArray head = "HEAD-10-by"; // 10 bytes: reads of 9, 10, 11 end around it
        const QByteArray tail = "--tail--";
        QUpFile device(file.fileName(), head, tail);
        QVERIFY(device.openFile());
        // The size covers all three sections: a 7-byte file gives 10 + 7 + 8 = 25.
        QCOMPARE(device.size(), qint64(head.size() + fileSize + tail.size()));
        QVERIFY(!device.isSequential());
        const QByteArray expected = head + bytes + tail;
        QCOMPARE(readAllInSteps(device, steps), expected);
        QVERIFY(device.atEnd());

        // Rewinding (Qt does so to resend a request) gives the same stream again.
        QVERIFY(device.reset());
        QCOMPARE(readAllInSteps(device, steps), expected);
        // Lands in the middle of the file section. For 7 bytes that is position 10 + 3 = 13,
        // leaving 12 bytes to read; for an empty file it is the first byte of the tail.
        QVERIFY(device.seek(head.size() + fileSize / 2));
        QCOMPARE(readAllInSteps(device, steps), expected.mid(head.size() + fileSize / 2));
    }

    void upFileErrors()
    {
        QUpFile missing("/nonexistent/file.bin", "h", "t");
        QVERIFY(!missing.openFile());
        QVERIFY(!missing.isOpen());

        QTemporaryFile file;
        QVERIFY(file.open());
        // The file is empty, so head and tail meet directly and the stream is "ht".
        QUpFile device(file.fileName(), "h", "t");
        QVERIFY(device.openFile());
        QVERIFY(device.isReadable());
        QVERIFY(!device.isWritable());
        // The device is open for reading only, so a write is refused with -1.
        QCOMPARE(device.write("x"), qint64(-1));
        QCOMPARE(device.readAll(), QByteArray("ht"));
    }

    // ---- download -----------------------------------------------------------

    void downloadIntoSubfolder()
    {
        TempProgramDir prog;
        FakeBackend backend;
        const QByteArray bytes = QByteArray(200000, 'z') + "end";
        backend.setPath("/files/a b.xls", FakeBackend::text(bytes));
        backend.setPath("/done", FakeBackend::text("ok"));

        XHttpFile http(true);
        QSignalSpy finished(&http, &XHttpFile::downloadFinish);
        QString title;
        // The title is read through a callback because the dialog is gone again when download()
        // returns.
        whenProgressShown([&title](QProgressDialog *dlg) { title = dlg->windowTitle(); });
        const QString path = http.download(backend.url("/files/a%20b.xls"), "下载/sub", backend.url("/done?id=1"));
        // The name on disk is cut from the address as it stands, so %20 stays in it, while the
        // server matched the decoded path "a b.xls". Both levels of the subfolder are created on
        // the way.
        QCOMPARE(path, prog.path() + "/下载/sub/a%20b.xls");
        QCOMPARE(prog.readFile("下载/sub/a%20b.xls"), bytes);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toString(), path);
        // The poll may find the dialog before or after the first progress step, which replaces the
        // title with the speed.
        QVERIFY(title == "下载服务器数据" || title.startsWith("速度："));
        // One request for the file and one for the follow-up address, which comes last.
        QCOMPARE(backend.requestCount(), 2);
        QCOMPARE(backend.lastRequest().path, QString("/done"));
        QVERIFY(!progressDialog());
    }

    void downloadWithoutSubfolderAndProgress()
    {
        TempProgramDir prog;
        FakeBackend backend;
        backend.setPath("/x/report.xml", FakeBackend::text("<XReport/>"));
        XHttpFile http(false);
        // Without a subfolder the file goes straight into the program folder, and an empty
        // follow-up address sends no second request.
        const QString path = http.download(backend.url("/x/report.xml"), QString(), QString());
        QCOMPARE(path, prog.path() + "/report.xml");
        QCOMPARE(prog.readFile("report.xml"), QByteArray("<XReport/>"));
        QCOMPARE(backend.requestCount(), 1);
    }

    void downloadToFile()
    {
        TempProgramDir prog;
        QTemporaryDir elsewhere;
        FakeBackend backend;
        backend.setPath("/t.xml", FakeBackend::text("new"));
        const QString target = elsewhere.filePath("kept name.xml");
        QFile::remove(target);
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Longer than the new content, so leftovers would show if the file were overwritten in
            // place without being shortened.
            old.write("old and longer content");
        }
        XHttpFile http(true);
        QCOMPARE(http.downloadToFile(backend.url("/t.xml"), target, QString()), target);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
        // The given target replaces the name from the address; no copy lands in the program
        // folder.
        QVERIFY(!prog.exists("t.xml"));

        // The folder of the given path is not created: the download fails.
        XHttpFile again(true);
        QCOMPARE(again.downloadToFile(backend.url("/t.xml"), elsewhere.filePath("missing/t.xml"), QString()), QString());
    }

    void failedDownloadKeepsEarlierFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500 with a page") << 500 << false;
        // The status 0 of this row is not seen by the client, since the address leads to a closed
        // port instead of the server.
        QTest::newRow("refused") << 0 << true;
    }
    void failedDownloadKeepsEarlierFile()
    {
        QFETCH(int, status);
        QFETCH(bool, unreachable);
        TempProgramDir prog;
        QVERIFY(prog.writeFile("reports/a.xml", "earlier"));
        FakeBackend backend;
        backend.setPath("/reports/a.xml", FakeBackend::status(status, "<html>error page</html>"));
        backend.setPath("/follow", FakeBackend::text("x"));
        const QString url = unreachable ? QString("http://127.0.0.1:%1/reports/a.xml").arg(closedPort())
                                        : backend.url("/reports/a.xml");
        XHttpFile http(true);
        QSignalSpy finished(&http, &XHttpFile::downloadFinish);
        // QCOMPARE treats a null and an empty QString as equal, so this accepts either as the sign
        // of failure.
        QCOMPARE(http.download(url, "reports", backend.url("/follow")), QString());
        QCOMPARE(prog.readFile("reports/a.xml"), QByteArray("earlier"));
        // downloadFinish stands for success only; a caller waiting for this signal alone would not
        // hear of the failure.
        QCOMPARE(finished.count(), 0);
        // No follow-up request after a failure.
        for (const auto &r : backend.requests())
            QVERIFY(r.path != "/follow");
        QVERIFY(!progressDialog());
    }

    // The whole body arrived, but the disk has no room for it: the earlier
    // file stays as it was, nothing else is left behind, and the caller
    // learns why.
    void fullDiskKeepsEarlierFile_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("freeKb");
        for (const SmallDisk::Case &c : SmallDisk::cases())
            QTest::newRow(c.name) << c.bytes << c.freeKb;
    }
    void fullDiskKeepsEarlierFile()
    {
        QFETCH(int, bytes);
        QFETCH(int, freeKb);
        TempProgramDir prog;
        SmallDisk disk(prog.filePath("reports"), 256);
        // Where the small disk can't be mounted the row is skipped with the reason, not failed.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QByteArray earlier = QByteArray(3000, 'e') + "earlier";
        // Written after mounting, so that the file lies on the small disk and not in the folder
        // beneath it. The free space is set afterwards, because this file takes up room too.
        QVERIFY(prog.writeFile("reports/a.xml", earlier));
        QVERIFY(disk.leaveFree(freeKb));
        FakeBackend backend;
        backend.setPath("/reports/a.xml", FakeBackend::text(QByteArray(bytes, 'n')));
        backend.setPath("/follow", FakeBackend::text("x"));

        XHttpFile http(true);
        QSignalSpy finished(&http, &XHttpFile::downloadFinish);
        QCOMPARE(http.download(backend.url("/reports/a.xml"), "reports", backend.url("/follow")), QString());
        QCOMPARE(http.writeError(), SmallDisk::noSpaceText());
        QCOMPARE(prog.readFile("reports/a.xml"), earlier);
        // Just the earlier file may remain: a partly written temporary file would show up here.
        QCOMPARE(disk.entries(), QStringList{"a.xml"});
        QCOMPARE(finished.count(), 0);
        QCOMPARE(backend.requestsOnPath("/follow").size(), 0);

        // A transfer that fails before anything is written says nothing of writing.
        backend.setPath("/reports/a.xml", FakeBackend::status(404));
        // Uses the same object on purpose: the text left by the full disk must be gone after a
        // failure of another kind.
        QCOMPARE(http.download(backend.url("/reports/a.xml"), "reports", QString()), QString());
        QCOMPARE(http.writeError(), QString());
    }

    void cancelledDownloadKeepsEarlierFile()
    {
        TempProgramDir prog;
        QVERIFY(prog.writeFile("b.xls", "earlier"));
        FakeBackend backend;
        backend.setPath("/b.xls", stalled());
        XHttpFile http(true);
        QString title;
        Qt::WindowFlags flags;
        // Runs while download() below is blocked on the stalled reply; the click is what lets that
        // call return.
        whenProgressShown([&](QProgressDialog *dlg) {
            title = dlg->windowTitle();
            flags = dlg->windowFlags();
            clickCancel(dlg);
        });
        QCOMPARE(http.download(backend.url("/b.xls"), QString(), QString()), QString());
        QCOMPARE(title, QString("下载服务器数据"));
        // Qt::Tool is made of several bits shared with other window types, so the whole mask is
        // compared instead of testing for a non-zero result.
        QCOMPARE(flags & (Qt::Tool | Qt::WindowStaysOnTopHint), Qt::Tool | Qt::WindowStaysOnTopHint);
        QCOMPARE(prog.readFile("b.xls"), QByteArray("earlier"));
        // Gives the event loop a turn, so a dialog removed by a deferred delete is gone before the
        // check.
        QTest::qWait(20);
        QVERIFY(!progressDialog());
    }

    void closingProgressCancels()
    {
        TempProgramDir prog;
        FakeBackend backend;
        backend.setPath("/c.xls", stalled());
        XHttpFile http(true);
        // Closing the window makes QProgressDialog emit canceled(), the same signal as its button,
        // so both ways out end the transfer.
        whenProgressShown([](QProgressDialog *dlg) { dlg->close(); });
        QCOMPARE(http.download(backend.url("/c.xls"), QString(), QString()), QString());
        QVERIFY(!prog.exists("c.xls"));
    }

    // The program quits (QCoreApplication::exit, as Tivolen's 退出 does)
    // while a download waits: every event loop ends, the download's wait
    // too. Neither an unanswered request nor half a body is a file. The
    // program's end shuts its network down, so each case runs in a process
    // of its own (quitDuringDownloadChild below).
    void quitDuringDownloadKeepsEarlierFile_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("no answer yet") << "stall";
        QTest::newRow("half the body") << "half";
    }
    void quitDuringDownloadKeepsEarlierFile()
    {
        QFETCH(QString, reply);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child runs this same executable with one test function named on the command line;
        // the variable tells it which reply to set up.
        env.insert(QStringLiteral("TALVERN_QUIT_CHILD"), reply);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("quitDuringDownloadChild")});
        // Longer than the child's own 30-second guard, so a hanging wait is ended and reported by
        // the child first.
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // The exit code is not enough: a skipped test also ends with 0, so the PASS line has to be
        // in the output.
        QVERIFY2(output.contains("PASS   : TestXHttpFile::quitDuringDownloadChild()"), output.constData());
    }
    void quitDuringDownloadChild()
    {
        // Unset in an ordinary run of all tests, where this function skips itself.
        const QString reply = qEnvironmentVariable("TALVERN_QUIT_CHILD");
        if (reply.isEmpty())
            QSKIP("runs in the process that quitDuringDownloadKeepsEarlierFile starts");
        const bool halfBody = reply == QLatin1String("half");
        TempProgramDir prog;
        const QByteArray earlier = "<XReport version=\"2.0\" name=\"earlier\"/>\n";
        QVERIFY(prog.writeFile("report2/a.xml", earlier));
        FakeBackend backend;
        backend.setPath("/a.xml", halfBody ? FakeBackend::chunked(FakeBackend::text(QByteArray(4000, 'x')), 2, 60000)
                                           : stalled());
        backend.setPath("/follow", FakeBackend::text("x"));

        XHttpFile http(true);
        QSignalSpy finished(&http, &XHttpFile::downloadFinish);
        // Quits once the request arrived, or once the reply has its status
        // and the first half of the body.
        QTimer watch;
        // Polls every 10 ms from inside the download's own event loop. exit() ends the nested loop
        // as well as the outer one, which is the situation under test.
        connect(&watch, &QTimer::timeout, qApp, [&] {
            if (!halfBody) {
                if (backend.requestCount() > 0)
                    QCoreApplication::exit(0);
                return;
            }
            // The reply is found as a descendant of the transfer object. The check for unread
            // bytes relies on the download leaving the body in the reply; if it read the data as
            // it came, the condition might not hold and the guard would end the run with 1.
            const QNetworkReply *answer = http.findChild<QNetworkReply *>();
            if (answer && answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                && answer->bytesAvailable() > 0)
                QCoreApplication::exit(0);
        });
        watch.start(10);
        // A wait that is not ended must not hang the test.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(30000);

        // A value that is neither a path nor empty: if the download below did not run, the
        // comparison with an empty string would fail instead of passing by chance.
        QString result = QStringLiteral("not run");
        // Started from within exec(), because an exit() called before the main loop runs has no
        // effect.
        QTimer::singleShot(0, &http, [&] {
            result = http.downloadToFile(backend.url("/a.xml"), prog.filePath("report2/a.xml"), backend.url("/follow"));
        });
        // 0 comes from the watch timer and 1 from the guard, so this also proves that the intended
        // moment to quit was reached.
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(result, QString());
        QCOMPARE(prog.readFile("report2/a.xml"), earlier);
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        QCOMPARE(QDir(prog.filePath("report2")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.xml"});
        QCOMPARE(finished.count(), 0);
        QCOMPARE(backend.requestsOnPath("/follow").size(), 0);
        QVERIFY(!progressDialog());
    }

    // A failed transfer does not spoil the next one on the same object.
    void transferAfterAFailure()
    {
        TempProgramDir prog;
        FakeBackend backend;
        backend.setPath("/a.xml", FakeBackend::status(500, "<html>error</html>"));
        XHttpFile http(true);
        QCOMPARE(http.downloadToFile(backend.url("/a.xml"), prog.filePath("a.xml"), QString()), QString());
        QVERIFY(!prog.exists("a.xml"));
        // Replaces the reply for the same path while the server keeps running; the transfer object
        // is kept as well, since its state after a failure is what is tested.
        backend.setPath("/a.xml", FakeBackend::text("<XReport version=\"2.0\"/>"));
        QCOMPARE(http.downloadToFile(backend.url("/a.xml"), prog.filePath("a.xml"), QString()), prog.filePath("a.xml"));
        QCOMPARE(prog.readFile("a.xml"), QByteArray("<XReport version=\"2.0\"/>"));
    }

    void unusableNameFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("ends in slash") << "/files/";
        // As a file name this would mean the folder above the target.
        QTest::newRow("dot dot") << "/files/..";
    }
    void unusableNameFails()
    {
        QFETCH(QString, path);
        TempProgramDir prog;
        FakeBackend backend;
        // The server answers any address with data, so the failure can only come from the name.
        backend.setDefaultReply(FakeBackend::text("data"));
        XHttpFile http(false);
        QCOMPARE(http.download(backend.baseUrl() + path, "sub", QString()), QString());
        QCOMPARE(QDir(prog.path()).entryList(QDir::Files).size(), 0);
    }

    // ---- progress -----------------------------------------------------------

    void progressStep()
    {
        TempProgramDir prog;
        FakeBackend backend;
        // The stalled reply brings no data of its own, so the steps made by hand below are the
        // ones that show.
        backend.setPath("/p.bin", stalled());
        XHttpFile http(true);
        QSignalSpy progress(&http, &XHttpFile::sProgress);
        QString title, cancelText;
        int maximum = -1, value = -1;
        QString titleAfterZero;
        whenProgressShown([&](QProgressDialog *dlg) {
            QTest::qWait(5);
            // 50 of 200 sets the dialog's value and maximum as they are, while the signal carries
            // the percentage: 50 * 100 / 200 = 25.
            http.updateDataReadProgress(50, 200);
            title = dlg->windowTitle();
            maximum = dlg->maximum();
            value = dlg->value();
            // A marker: if the next step touched the title, this text would be gone.
            dlg->setWindowTitle("unchanged");
            // A total of 0 means that the size is unknown. This flavour ignores such a step, so
            // there is no division by zero, and the signal count stays at 1.
            http.updateDataReadProgress(10, 0);
            titleAfterZero = dlg->windowTitle();
            // Ends the wait on the stalled reply; without it download() would not return.
            http.cancelTransfer();
        });
        QCOMPARE(http.download(backend.url("/p.bin"), QString(), QString()), QString());
        QVERIFY(QRegularExpression("^速度：\\d+ KB/秒$").match(title).hasMatch());
        QCOMPARE(maximum, 200);
        QCOMPARE(value, 50);
        QCOMPARE(titleAfterZero, QString("unchanged"));
        QCOMPARE(progress.count(), 1);
        QVERIFY(QRegularExpression("^正在上传,速度：\\d+ KB/秒$").match(progress.first().at(0).toString()).hasMatch());
        QCOMPARE(progress.first().at(1).toInt(), 25);
    }

    void progressStepTivolen()
    {
        // Set before the transfer object is made; cleanup() takes it back.
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        TempProgramDir prog;
        FakeBackend backend;
        backend.setPath("/p.bin", stalled());
        XHttpFile http;
        QSignalSpy progress(&http, &XHttpFile::sProgress);
        QString title, titleAfterZero;
        whenProgressShown([&](QProgressDialog *dlg) {
            http.updateDataReadProgress(50, 200);
            title = dlg->windowTitle();
            dlg->setWindowTitle("unchanged");
            // Unlike the flavour above, this one still updates the title when the total is 0, so
            // the marker is overwritten.
            http.updateDataReadProgress(10, 0);
            titleAfterZero = dlg->windowTitle();
            http.cancelTransfer();
        });
        QCOMPARE(http.download(backend.url("/p.bin"), QString(), QString()), QString());
        QVERIFY(QRegularExpression("^速度：\\d+KB/sec$").match(title).hasMatch());
        QVERIFY(titleAfterZero.startsWith("速度："));
        // The sProgress signal is not emitted in this flavour, not even for the step with a known
        // total.
        QCOMPARE(progress.count(), 0);
    }

    // ---- upload -------------------------------------------------------------

    void uploadSendsTheForm_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("size");
        QTest::newRow("chinese name") << "订单 照片.jpg" << 1000;
        QTest::newRow("empty file") << "empty.bin" << 0;
        // 3145745 bytes, a size that is no round multiple of a usual buffer, so the last piece is
        // a short one.
        QTest::newRow("large file") << "big.bin" << 3 * 1024 * 1024 + 17;
    }
    void uploadSendsTheForm()
    {
        QFETCH(QString, fileName);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        QByteArray bytes(size, '\0');
        // The shifted index changes the pattern from one 256-byte block to the next, so swapped or
        // repeated blocks are noticed.
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 7) ^ (i >> 8));
        {
            // In a block of its own so that the file is closed, and thus fully written, before the
            // upload opens it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        FakeBackend backend;
        backend.setRoute("appFile/upload", FakeBackend::text("{\"ok\":\"上传成功\"}"));
        backend.setPath("/follow", FakeBackend::text("x"));

        XHttpFile http(true);
        QSignalSpy finished(&http, &XHttpFile::uploadFinish);
        QVERIFY(http.upload(backend.url("/index.php?r=appFile/upload"), path, backend.url("/follow")));
        QCOMPARE(http.content(), QString("{\"ok\":\"上传成功\"}"));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(backend.requestCount(), 2);
        QCOMPARE(backend.lastRequest().path, QString("/follow"));

        // The follow-up request is the last one recorded, so the upload has to be taken from the
        // front.
        const FakeBackend::Request got = backend.requests().first();
        QCOMPARE(got.method, QByteArray("POST"));
        const QByteArray contentType = got.header("Content-Type");
        // The boundary itself begins with two dashes. The delimiter puts two more in front, so a
        // separator line in the body starts with four.
        QVERIFY(contentType.startsWith("multipart/form-data; boundary=--"));
        const QByteArray boundary = contentType.mid(QByteArray("multipart/form-data; boundary=").size());
        QVERIFY(QRegularExpression("^--\\d+$").match(QString::fromLatin1(boundary)).hasMatch());

        const QByteArray b = "--" + boundary;
        QByteArray expected;
        // The form is compared byte for byte, so the order of the fields counts. The line break
        // before a delimiter belongs to the delimiter and not to the data, which is why an empty
        // file still has one after its headers.
        expected += b + "\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nfile_upload";
        expected += "\r\n" + b + "\r\nContent-Disposition: form-data; name=\"sfile\"; filename=\"" + fileName.toUtf8() + "\"\r\n";
        expected += "Content-Type: application/octet-stream\r\n\r\n";
        expected += bytes;
        expected += "\r\n" + b + "\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n";
        expected += "\r\n" + b + "\r\nContent-Disposition: form-data; name=\"description\"\r\n\r\n";
        expected += "\r\n" + b + "\r\nContent-Disposition: form-data; name=\"agree\"\r\n\r\n1";
        expected += "\r\n" + b + "--\r\n";
        // Sizes first, so that a mismatch is reported as two numbers; the comparison of the whole
        // bodies says just yes or no.
        QCOMPARE(got.body.size(), expected.size());
        QVERIFY(got.body == expected);
        // The length covers the whole form, not the file alone.
        QCOMPARE(got.header("Content-Length").toLongLong(), qint64(expected.size()));

        QCOMPARE(got.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(backend.port()));
        QCOMPARE(got.header("User-Agent"), QByteArray("Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.9.1.3) Gecko/20090824 Firefox/3.5.3 (.NET CLR 3.5.30729)"));
        QCOMPARE(got.header("Accept"), QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
        QCOMPARE(got.header("Accept-Language"), QByteArray("ru,en-us;q=0.7,en;q=0.3"));
        QCOMPARE(got.header("Accept-Charset"), QByteArray("windows-1251,utf-8;q=0.7,*;q=0.7"));
        QCOMPARE(got.header("Keep-Alive"), QByteArray("300"));
        QVERIFY(got.header("Connection").toLower().contains("keep-alive"));
        QVERIFY(got.header("Accept-Encoding").contains("gzip"));
    }

    void uploadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("500") << 500 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("refused") << 0 << true;
    }
    void uploadFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, unreachable);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("data");
        // The upload opens the file by its name, so the bytes have to leave this object's buffer
        // first.
        file.flush();
        FakeBackend backend;
        backend.setPath("/up", FakeBackend::status(status, "server error"));
        backend.setPath("/follow", FakeBackend::text("x"));
        const QString url = unreachable ? QString("http://127.0.0.1:%1/up").arg(closedPort()) : backend.url("/up");
        XHttpFile http(false);
        QVERIFY(!http.upload(url, file.fileName(), backend.url("/follow")));
        // The body of an error answer is still kept in content(), where a caller can read the
        // server's message. A refused connection has no body to compare.
        if (!unreachable)
            QCOMPARE(http.content(), QString("server error"));
        for (const auto &r : backend.requests())
            QVERIFY(r.path != "/follow");
        QVERIFY(!progressDialog());
    }

    void uploadMissingFileSendsNothing()
    {
        FakeBackend backend;
        backend.setDefaultReply(FakeBackend::text("ok"));
        XHttpFile http(true);
        QVERIFY(!http.upload(backend.url("/up"), "/nonexistent/file.jpg", QString()));
        // A request sent by mistake would need the event loop to reach the server, so it gets 50
        // ms before the count is checked.
        QTest::qWait(50);
        QCOMPARE(backend.requestCount(), 0);
        QVERIFY(!progressDialog());
    }

    void uploadCancelled()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("data");
        file.flush();
        FakeBackend backend;
        backend.setPath("/up", stalled());
        XHttpFile http(true);
        QString title;
        // Reads the title before the click, as the dialog does not outlive the cancelled transfer.
        whenProgressShown([&title](QProgressDialog *dlg) {
            title = dlg->windowTitle();
            clickCancel(dlg);
        });
        QVERIFY(!http.upload(backend.url("/up"), file.fileName(), QString()));
        // The body went out at once, so a progress step may have set the speed already.
        QVERIFY2(title == "上传数据到服务器" || title.startsWith("速度："), qPrintable(title));
        QTest::qWait(20);
        QVERIFY(!progressDialog());
    }

    void getString()
    {
        FakeBackend backend;
        backend.setPath("/t", FakeBackend::text("中文 text"));
        XHttpFile http(true);
        // The bytes are decoded as UTF-8, and the text is returned without a file being written.
        QCOMPARE(http.getString(backend.url("/t")), QString("中文 text"));
        // The same object is used after a success: a refused connection gives an empty string, not
        // the text from before.
        QCOMPARE(http.getString(QString("http://127.0.0.1:%1/t").arg(closedPort())), QString());
        QVERIFY(!progressDialog());
    }
};

// The progress dialogs are widgets, so a full QApplication is needed here.
QTEST_MAIN(TestXHttpFile)
#include "tst_xhttpfile.moc"
