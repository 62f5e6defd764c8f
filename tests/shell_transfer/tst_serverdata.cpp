/*
 * Drives SynServDb downloads and uploads against a fake HTTP back-end, with the local files in a
 * temporary program folder. A transfer blocks its caller and shows a progress dialog meanwhile, so
 * tests that cancel must register their action with whenDialogOpens() before they start it.
 * Success is judged by the return value, the finish signal, the follow-up request and the file
 * contents. A failure must give none of these signs and leave an older local file as it was.
 */
#include "testsuites.h"

#include "fakebackend.h"
#include "smalldisk.h"
#include "synservdb.h"
#include "tempprogramdir.h"
#include "xhttpfile.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Finds the dialog among the application's top-level windows, since the tests get no pointer to it
// from SynServDb. A dialog that is hidden but not yet deleted is passed over. Returns null when
// none is open.
QProgressDialog *openProgressDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QProgressDialog *>(w))
            if (d->isVisible())
                return d;
    return nullptr;
}

// Runs `action` on the transfer's progress dialog once it is open.
void whenDialogOpens(std::function<void(QProgressDialog *)> action)
{
    // The timer has no parent and lives on the heap because it must outlast this function: it
    // fires later, inside the event loop of the blocking transfer. It deletes itself only after a
    // dialog has been found.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action]() {
        if (QProgressDialog *d = openProgressDialog()) {
            // Stopped before the action runs, so an action that lets events through cannot be
            // started twice. Deletion is deferred because this code runs in the timer's own
            // signal.
            timer->stop();
            timer->deleteLater();
            action(d);
        }
    });
    timer->start();
}

} // namespace

class TestServerData : public QObject
{
    Q_OBJECT

private slots:
    void plainFileNames_data();
    void plainFileNames();
    void downloadsIntoFolder_data();
    void downloadsIntoFolder();
    void failedDownloadKeepsOldFile_data();
    void failedDownloadKeepsOldFile();
    void cancelledDownloadIsNull();
    void downloadRefusesBadName();
    void unwritableTargetIsNull();
    void uploadsSourceFile();
    void uploadFailures_data();
    void uploadFailures();
    void cancelledUploadIsFalse();
};

void TestServerData::plainFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("name") << "report.pdf" << true;
    // The question mark is accepted as part of the name and nothing is cut off.
    QTest::newRow("query kept") << "get.php?id=3" << true;
    QTest::newRow("chinese") << "订单.xls" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("folder") << "a/b.txt" << false;
    QTest::newRow("climbing") << "../../etc/passwd" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    // The backslash is refused even on systems where it is an ordinary character in file names.
    QTest::newRow("backslash") << "..\\x.exe" << false;
}

void TestServerData::plainFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(SynServDb::isPlainFileName(name), plain);
}

void TestServerData::downloadsIntoFolder_data()
{
    QTest::addColumn<QString>("folder"); // relative to the program folder; "" for the default
    QTest::addColumn<QString>("expected");
    QTest::newRow("default folder") << "" << "server/www/src/report.pdf";
    QTest::newRow("given folder") << "d" << "d/report.pdf";
    // None of the three folders exists beforehand, so the download has to create them all.
    QTest::newRow("missing parents") << "x/y/z" << "x/y/z/report.pdf";
}

void TestServerData::downloadsIntoFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    TempProgramDir prog;
    FakeBackend backend;
    backend.setPath(QStringLiteral("/files/report.pdf"), FakeBackend::text("%PDF-1.4 body"));
    backend.setPath(QStringLiteral("/done"), FakeBackend::text("ok"));

    SynServDb db(QStringLiteral("report.pdf"));
    QSignalSpy finished(&db, &SynServDb::downloadFinish);
    // A null folder selects the default one; a given folder is passed as an absolute path.
    const QString path = db.download(backend.url(QStringLiteral("/files/report.pdf")),
                                     folder.isEmpty() ? QString() : prog.filePath(folder),
                                     backend.url(QStringLiteral("/done?id=7")));
    QCOMPARE(QDir::cleanPath(path), prog.filePath(expected));
    QCOMPARE(prog.readFile(expected), QByteArray("%PDF-1.4 body"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toString(), path);
    // One request for the file and one for the follow-up address, in that order, as the last
    // request shows.
    QCOMPARE(backend.requestCount(), 2);
    QCOMPARE(backend.lastRequest().path, QStringLiteral("/done"));
    QCOMPARE(backend.lastRequest().queryValue(QStringLiteral("id")), QStringLiteral("7"));
    QVERIFY(!openProgressDialog());
}

void TestServerData::failedDownloadKeepsOldFile_data()
{
    QTest::addColumn<int>("status"); // 0: the connection drops
    QTest::addColumn<int>("bytes");  // of the body; 0: an error page
    QTest::addColumn<int>("freeKb"); // left on a small disk under the folder; -1: no small disk
    QTest::newRow("not found") << 404 << 0 << -1;
    QTest::newRow("server error") << 500 << 0 << -1;
    QTest::newRow("connection dropped") << 0 << 0 << -1;
    // The server answers these rows with 200 and a full body, so the failure can only come from
    // writing to the small disk.
    for (const SmallDisk::Case &c : SmallDisk::cases())
        QTest::addRow("full disk, %s", c.name) << 200 << c.bytes << c.freeKb;
}

void TestServerData::failedDownloadKeepsOldFile()
{
    QFETCH(int, status);
    QFETCH(int, bytes);
    QFETCH(int, freeKb);
    TempProgramDir prog;
    // Declared after prog and therefore destroyed before it, while the folder it is mounted on
    // still exists.
    std::unique_ptr<SmallDisk> disk;
    if (freeKb >= 0) {
        // Mounted before the old file is written, because a mount hides what its folder held
        // before.
        disk.reset(new SmallDisk(prog.filePath(QStringLiteral("server/www/src")), 256));
        // Mounting depends on rights that the test process may lack, so the row is skipped rather
        // than failed.
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->error()));
    }
    QVERIFY(prog.writeFile(QStringLiteral("server/www/src/a.xls"), "old"));
    if (disk)
        QVERIFY(disk->leaveFree(freeKb));
    FakeBackend backend;
    // A body size of 0 selects the short error page.
    FakeBackend::Reply reply = FakeBackend::status(status, bytes ? QByteArray(bytes, 'x') : QByteArray("error page"));
    reply.drop = status == 0;
    backend.setPath(QStringLiteral("/a.xls"), reply);

    SynServDb db(QStringLiteral("a.xls"));
    QSignalSpy finished(&db, &SynServDb::downloadFinish);
    const QString path = db.download(backend.url(QStringLiteral("/a.xls")), QString(),
                                     backend.url(QStringLiteral("/callback")));
    QVERIFY(path.isNull());
    QCOMPARE(prog.readFile(QStringLiteral("server/www/src/a.xls")), QByteArray("old"));
    // The old file must be the only entry: a partly written download may not stay behind under
    // another name.
    if (disk)
        QCOMPARE(disk->entries(), QStringList{"a.xls"});
    QCOMPARE(finished.count(), 0);
    for (const auto &r : backend.requests())
        QVERIFY(r.path != QLatin1String("/callback"));
}

void TestServerData::cancelledDownloadIsNull()
{
    TempProgramDir prog;
    QVERIFY(prog.writeFile(QStringLiteral("server/www/src/big.bin"), "old"));
    FakeBackend backend;
    FakeBackend::Reply stall;
    // The server does not answer, so cancelling is what ends the transfer.
    stall.stall = true;
    backend.setPath(QStringLiteral("/big.bin"), stall);

    QString title;
    Qt::WindowFlags flags;
    // Starts at -1 so that the 0 expected below can only come from the dialog.
    int busyMaximum = -1;
    QString speedTitle;
    SynServDb db(QStringLiteral("big.bin"));
    whenDialogOpens([&](QProgressDialog *d) {
        // Read before the progress step below, which replaces the title with the speed.
        title = d->windowTitle();
        flags = d->windowFlags();
        // A progress step without a total shows a busy dialog with the speed.
        QMetaObject::invokeMethod(&db, "updateDataReadProgress", Q_ARG(qint64, 4096), Q_ARG(qint64, 0));
        busyMaximum = d->maximum();
        speedTitle = d->windowTitle();
        emit d->canceled(); // as the dialog's cancel button does
    });
    const QString path = db.download(backend.url(QStringLiteral("/big.bin")), QString(), QString());
    QVERIFY(path.isNull());
    QCOMPARE(title, QStringLiteral("下载服务器数据"));
    QVERIFY(flags & Qt::Tool);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QCOMPARE(busyMaximum, 0);
    QVERIFY2(speedTitle.startsWith(QStringLiteral("速度：")) && speedTitle.endsWith(QStringLiteral("KB/sec")),
             qPrintable(speedTitle));
    QCOMPARE(prog.readFile(QStringLiteral("server/www/src/big.bin")), QByteArray("old"));
    // The dialog may close only when events are next handled, so its absence is waited for.
    QTRY_VERIFY(!openProgressDialog());
}

void TestServerData::downloadRefusesBadName()
{
    TempProgramDir prog;
    FakeBackend backend;
    backend.setPath(QStringLiteral("/x"), FakeBackend::text("x"));
    SynServDb db(QStringLiteral(".."));
    QVERIFY(db.download(backend.url(QStringLiteral("/x")), QString(), QString()).isNull());
    // The name is checked before anything is sent.
    QCOMPARE(backend.requestCount(), 0);
}

void TestServerData::unwritableTargetIsNull()
{
    TempProgramDir prog;
    // A folder stands where the file should go.
    QVERIFY(prog.mkpath(QStringLiteral("server/www/src/a.txt")));
    FakeBackend backend;
    backend.setPath(QStringLiteral("/a.txt"), FakeBackend::text("new"));
    SynServDb db(QStringLiteral("a.txt"));
    // The server's answer is good, so the null path stems from the local target alone.
    QVERIFY(db.download(backend.url(QStringLiteral("/a.txt")), QString(), QString()).isNull());
}

void TestServerData::uploadsSourceFile()
{
    TempProgramDir prog;
    const QByteArray content(70000, 'q');
    QVERIFY(prog.writeFile(QStringLiteral("server/www/src/订单.xls"), content));
    FakeBackend backend;
    backend.setPath(QStringLiteral("/up"), FakeBackend::text("{\"ok\":1}"));
    backend.setPath(QStringLiteral("/done"), FakeBackend::text("ok"));

    SynServDb db(QStringLiteral("订单.xls"));
    QSignalSpy finished(&db, &SynServDb::uploadFinish);
    QVERIFY(db.upload(backend.url(QStringLiteral("/up")), backend.url(QStringLiteral("/done"))));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(backend.requestCount(), 2);

    const FakeBackend::Request post = backend.requests().first();
    QCOMPARE(post.method, QByteArray("POST"));
    const QByteArray type = post.header("Content-Type");
    // The boundary itself starts with two dashes, which the body's delimiter lines add to.
    QVERIFY(type.startsWith("multipart/form-data; boundary=--"));
    // Takes everything after the first equals sign: "multipart/form-data; boundary=--abc" gives
    // "--abc". The expected body is then built from the boundary that was really sent.
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    QCOMPARE(post.body, XHttpFile::uploadHead(boundary, QStringLiteral("订单.xls")) + content
                            + XHttpFile::uploadTail(boundary));
    QCOMPARE(post.header("Host"), QStringLiteral("127.0.0.1:%1").arg(backend.port()).toLatin1());
    QCOMPARE(backend.lastRequest().path, QStringLiteral("/done"));
}

void TestServerData::uploadFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status"); // 0: the connection drops
    // False means the name is refused locally, and then the status in that row plays no part.
    QTest::addColumn<bool>("sent");
    QTest::newRow("missing file") << "missing.xls" << 200 << false;
    QTest::newRow("name climbs out") << "../secret.txt" << 200 << false;
    QTest::newRow("absolute name") << "/etc/hostname" << 200 << false;
    QTest::newRow("folder as name") << "." << 200 << false;
    QTest::newRow("server error") << "a.xls" << 500 << true;
    QTest::newRow("not found") << "a.xls" << 404 << true;
    QTest::newRow("connection dropped") << "a.xls" << 0 << true;
}

void TestServerData::uploadFailures()
{
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(bool, sent);
    TempProgramDir prog;
    QVERIFY(prog.writeFile(QStringLiteral("server/www/src/a.xls"), "data"));
    // This file exists one level above the source folder, so "../secret.txt" fails because of its
    // name and not because the file is missing.
    QVERIFY(prog.writeFile(QStringLiteral("server/www/secret.txt"), "secret"));
    FakeBackend backend;
    FakeBackend::Reply reply = FakeBackend::status(status, "error");
    reply.drop = status == 0;
    backend.setPath(QStringLiteral("/up"), reply);

    SynServDb db(name);
    QSignalSpy finished(&db, &SynServDb::uploadFinish);
    QVERIFY(!db.upload(backend.url(QStringLiteral("/up")), backend.url(QStringLiteral("/done"))));
    QCOMPARE(finished.count(), 0);
    // For rows that do reach the server the number of requests is left open, since the network
    // layer may repeat one after a dropped connection.
    if (!sent)
        QCOMPARE(backend.requestCount(), 0);
    // A failed upload must not call the follow-up address.
    for (const auto &r : backend.requests())
        QCOMPARE(r.path, QStringLiteral("/up"));
}

void TestServerData::cancelledUploadIsFalse()
{
    TempProgramDir prog;
    QVERIFY(prog.writeFile(QStringLiteral("server/www/src/a.xls"), "data"));
    FakeBackend backend;
    FakeBackend::Reply stall;
    stall.stall = true;
    backend.setPath(QStringLiteral("/up"), stall);

    QString title;
    SynServDb db(QStringLiteral("a.xls"));
    // The captured variables stay valid because upload() does not return before the dialog has
    // been cancelled.
    whenDialogOpens([&](QProgressDialog *d) {
        title = d->windowTitle();
        emit d->canceled();
    });
    // The server reads the whole body and never answers: the dialog must
    // stay open to cancel the wait.
    QVERIFY(!db.upload(backend.url(QStringLiteral("/up")), backend.url(QStringLiteral("/done"))));
    // The first progress step may already have put the speed in the title.
    QVERIFY2(title == QStringLiteral("上传数据到服务器") || title.startsWith(QStringLiteral("速度：")),
             qPrintable(title));
    QTRY_VERIFY(!openProgressDialog());
}

int runServerDataTests(int argc, char **argv)
{
    TestServerData test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverdata.moc"
