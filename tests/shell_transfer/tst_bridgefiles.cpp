#include "testsuites.h"

#include "../shell_bridge/testhelpers.h"
#include "dialoganswerer.h"
#include "fakebackend.h"
#include "fakeobjectstorage.h"
#include "programstub.h"
#include "smalldisk.h"
#include "tempprogramdir.h"
#include "vqjavascript.h"
#include "xsetting.h"

#include <JlCompress.h>

#include <QDesktopServices>
#include <QDir>
#include <QtTest>

namespace {

// Cleaning the path drops trailing and doubled separators, so "downloads/" and "downloads" give
// the same URL text.
QString folderUrl(const QString &path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(path)).toString();
}

// Brings the recorded URLs into the form that folderUrl() produces, so that a comparison fails on
// a different folder and not on a different spelling of it. Order and duplicates are kept, which
// lets a test notice a folder that was opened twice.
QStringList opened(const UrlRecorder &recorder)
{
    QStringList list;
    for (const QUrl &url : recorder.urls)
        list << QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())).toString();
    return list;
}

// Names of the entries below a folder, recursively.
QStringList entries(const QString &folder)
{
    QStringList list;
    // Folders and hidden files count as well, so an empty working folder left behind makes a
    // comparison fail. A folder that does not exist gives an empty list.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        list << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order.
    list.sort();
    return list;
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data supplies the rows for the test
// of the same name, and init() and cleanup() surround each row.
class TestBridgeFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void downloadFileOpensFolder_data();
    void downloadFileOpensFolder();
    void downloadFileRefusesOutsideFolders_data();
    void downloadFileRefusesOutsideFolders();
    void failedDownloadOpensNothing();
    void optimizeMaterialDownloadFileOpensNothing();
    void downloadFileFromUrlList();
    void uploadFileSendsSourceFile();
    void mergePictureWritesArgsFile();
    void mergePictureOnAFullDisk();
    void downloadPictureStartsTessary();
    void optimizeMaterialHandsContentToQuerrin();
    void optimizeMaterialKeepsFileWhenQuerrinMissing();
    void upgradeOpensInstallerFolder();
    void upgradeReportsFailedDownload();
    void upgradeAppShowsBothMessages_data();
    void upgradeAppShowsBothMessages();
    void uploadZipSendsArchive();
    void uploadZipFailures_data();
    void uploadZipFailures();

private:
    // These pointers are owned here: created in init(), deleted in cleanup().
    TempProgramDir *m_prog = nullptr;
    FakeBackend *m_backend = nullptr;
    // Held by value because QDesktopServices keeps a plain pointer to it while the handler is set.
    // It lives through the whole run, so init() has to empty it.
    UrlRecorder m_recorder;
    VqJavascript *m_vq = nullptr;
};

void TestBridgeFiles::init()
{
    m_prog = new TempProgramDir;
    QVERIFY(m_prog->enter());
    m_backend = new FakeBackend;
    m_backend->setPath(QStringLiteral("/callback"), FakeBackend::text("ok"));
    m_recorder.urls.clear();
    // From here on, QDesktopServices::openUrl() with a file URL ends in the recorder's open slot
    // and no file manager appears on the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_recorder, "open");
    m_vq = new VqJavascript;
}

void TestBridgeFiles::cleanup()
{
    // The handler goes first so that Qt holds no pointer to the recorder between tests. The rest
    // is deleted in reverse order of creation, the object under test before the server and the
    // folder it works with.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    delete m_vq;
    delete m_backend;
    delete m_prog;
}

void TestBridgeFiles::downloadFileOpensFolder_data()
{
    QTest::addColumn<QString>("dstDir");
    QTest::addColumn<QString>("expected");
    // An empty folder argument selects server/www/src; a relative one is taken from the program
    // folder.
    QTest::newRow("default folder") << "" << "server/www/src/report.pdf";
    QTest::newRow("page folder") << "files/2024" << "files/2024/report.pdf";
}

void TestBridgeFiles::downloadFileOpensFolder()
{
    QFETCH(QString, dstDir);
    QFETCH(QString, expected);
    m_backend->setPath(QStringLiteral("/x/report.pdf"), FakeBackend::text("pdf"));
    const QString path = m_vq->downloadFile(m_backend->url(QStringLiteral("/x/report.pdf")), dstDir,
                                            m_backend->url(QStringLiteral("/callback")));
    // The returned path is compared in its clean form, since only the place matters and not how
    // the separators were joined.
    QCOMPARE(QDir::cleanPath(path), m_prog->filePath(expected));
    QCOMPARE(m_prog->readFile(expected), QByteArray("pdf"));
    // The folder is opened, not the file: for files/2024/report.pdf the URL ends in files/2024.
    QCOMPARE(opened(m_recorder), QStringList{folderUrl(QFileInfo(path).absolutePath())});
    // The callback is the last request, so it is sent after the file has been fetched.
    QCOMPARE(m_backend->lastRequest().path, QStringLiteral("/callback"));
}

// Each row is a folder that must be refused, written in a different way. "a/../../b" begins
// harmlessly but cleans to "../b". "d:/files" and the backslash row count as plain relative names
// where the platform has no drives and uses only the forward slash, so a check with QDir alone
// would let them through there.
void TestBridgeFiles::downloadFileRefusesOutsideFolders_data()
{
    QTest::addColumn<QString>("dstDir");
    QTest::newRow("absolute") << QDir::tempPath();
    QTest::newRow("climbing") << "../elsewhere";
    QTest::newRow("climbing inside") << "a/../../b";
    QTest::newRow("drive") << "d:/files";
    QTest::newRow("backslashes") << "..\\..\\x";
}

void TestBridgeFiles::downloadFileRefusesOutsideFolders()
{
    QFETCH(QString, dstDir);
    m_backend->setPath(QStringLiteral("/a.txt"), FakeBackend::text("a"));
    // A refusal is reported as a null string, not merely an empty one.
    QVERIFY(m_vq->downloadFile(m_backend->url(QStringLiteral("/a.txt")), dstDir).isNull());
    // The folder is checked before anything is fetched: the file is available on the server, yet
    // no request arrives.
    QCOMPARE(m_backend->requestCount(), 0);
    QVERIFY(m_recorder.urls.isEmpty());
}

void TestBridgeFiles::failedDownloadOpensNothing()
{
    m_backend->setPath(QStringLiteral("/a.txt"), FakeBackend::status(404));
    QVERIFY(m_vq->downloadFile(m_backend->url(QStringLiteral("/a.txt"))).isNull());
    QVERIFY(m_recorder.urls.isEmpty());
    // A name with a query is still a plain name.
    m_backend->setPath(QStringLiteral("/get.php"), FakeBackend::text("q"));
    // The server finds its answer by the path /get.php, while the saved name keeps the query,
    // giving "get.php?id=3".
    const QString path = m_vq->downloadFile(m_backend->url(QStringLiteral("/get.php?id=3")));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("get.php?id=3"));
}

// Saves to the same default folder as downloadFile() but must leave the desktop alone, since the
// file is meant for further processing.
void TestBridgeFiles::optimizeMaterialDownloadFileOpensNothing()
{
    m_backend->setPath(QStringLiteral("/m.txt"), FakeBackend::text("m"));
    const QString path = m_vq->optimizeMaterialDownloadFile(m_backend->url(QStringLiteral("/m.txt")));
    QCOMPARE(QDir::cleanPath(path), m_prog->filePath(QStringLiteral("server/www/src/m.txt")));
    QVERIFY(m_recorder.urls.isEmpty());
}

void TestBridgeFiles::downloadFileFromUrlList()
{
    m_backend->setPath(QStringLiteral("/a.xls"), FakeBackend::text("A"));
    m_backend->setPath(QStringLiteral("/b.xls"), FakeBackend::text("B"));
    // The doubled comma yields three pieces, the middle one empty. The request count of 2 below
    // shows that the empty piece is skipped and does not end the list.
    m_vq->downloadFileFromUrl(m_backend->url(QStringLiteral("/a.xls")) + QStringLiteral(",,")
                              + m_backend->url(QStringLiteral("/b.xls")));
    QCOMPARE(m_prog->readFile(QStringLiteral("下载/a.xls")), QByteArray("A"));
    QCOMPARE(m_prog->readFile(QStringLiteral("下载/b.xls")), QByteArray("B"));
    QCOMPARE(m_backend->requestCount(), 2);
    // One entry for two files: the folder is opened once for the whole list.
    QCOMPARE(opened(m_recorder), QStringList{folderUrl(m_prog->filePath(QStringLiteral("下载")))});
}

void TestBridgeFiles::uploadFileSendsSourceFile()
{
    QVERIFY(m_prog->writeFile(QStringLiteral("server/www/src/a.xls"), "data"));
    QVERIFY(m_prog->writeFile(QStringLiteral("secret.txt"), "secret"));
    m_backend->setPath(QStringLiteral("/up"), FakeBackend::text("ok"));
    // The bare name is looked up in server/www/src, the folder where downloadFile() saves by
    // default.
    QVERIFY(m_vq->uploadFile(m_backend->url(QStringLiteral("/up")), QStringLiteral("a.xls"),
                             m_backend->url(QStringLiteral("/callback"))));
    // The upload comes first and the callback after it. The body is only searched for the content,
    // so the wrapping around it is free to change.
    QVERIFY(m_backend->requests().first().body.contains("data"));
    QCOMPARE(m_backend->lastRequest().path, QStringLiteral("/callback"));

    // Without this the two requests above would still be counted below.
    m_backend->clearRequests();
    QVERIFY(!m_vq->uploadFile(m_backend->url(QStringLiteral("/up")), QStringLiteral("../../secret.txt")));
    QCOMPARE(m_backend->requestCount(), 0);
}

// The seven arguments travel twice: in args.temp, as UTF-8 lines separated by CR LF with none
// after the last, and on the command line of the started program.
void TestBridgeFiles::mergePictureWritesArgsFile()
{
    const QString tessary = m_prog->filePath(QStringLiteral("Tessary.exe"));
    QVERIFY(ProgramStub::create(tessary));
    // The old text has 39 bytes and the new one 26, so writing over it without truncating would
    // leave 13 old bytes at the end and fail the comparison.
    QVERIFY(m_prog->writeFile(QStringLiteral("args.temp"), "an older, longer file that must go away"));
    m_vq->mergePicture(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                       QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("相册 g"));
    QCOMPARE(m_prog->readFile(QStringLiteral("args.temp")),
             QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n") + QStringLiteral("相册 g").toUtf8());
    // The stub runs as a process of its own, so its record may not exist yet when mergePicture()
    // returns. Waiting also ensures that first() below has an element.
    QVERIFY(ProgramStub::waitForCalls(tessary, 1));
    QCOMPARE(ProgramStub::calls(tessary).first().args,
             (QStringList{"a", "b", "c", "d", "e", "f", QStringLiteral("相册 g")}));
}

// The current folder is on a full disk: the earlier hand-over file stays as
// it was, and the user is told.
void TestBridgeFiles::mergePictureOnAFullDisk()
{
    SmallDisk disk(m_prog->filePath(QStringLiteral("work")), 256);
    // Not every machine lets a test mount a disk, so the test is skipped there and not failed.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    // args.temp is written to the current folder, so that folder has to be on the small disk.
    QVERIFY(QDir::setCurrent(disk.path()));
    // The earlier file must be written before the space is used up; afterwards it would not fit
    // either.
    QVERIFY(m_prog->writeFile(QStringLiteral("work/args.temp"), "an earlier file"));
    QVERIFY(disk.leaveFree(0));
    // Has to exist before the call, because the message appears while mergePicture() is still
    // running.
    DialogAnswerer dialogs;
    m_vq->mergePicture(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                       QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"));
    // Leaves the disk before it goes out of scope, as a file system that is some process's current
    // folder counts as in use. It also comes before the comparisons, which return from the
    // function when they fail.
    QVERIFY(QDir::setCurrent(m_prog->path()));
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("无法写入 %1: %2").arg(disk.path() + QStringLiteral("/args.temp"),
                                                                             SmallDisk::noSpaceText())});
    QCOMPARE(m_prog->readFile(QStringLiteral("work/args.temp")), QByteArray("an earlier file"));
    // No half-written helper file may remain beside args.temp.
    QCOMPARE(disk.entries(), QStringList{"args.temp"});
}

void TestBridgeFiles::downloadPictureStartsTessary()
{
    const QString tessary = m_prog->filePath(QStringLiteral("Tessary.exe"));
    QVERIFY(ProgramStub::create(tessary));
    m_vq->downloadPicture(QStringLiteral("SO-42 x"));
    QVERIFY(ProgramStub::waitForCalls(tessary, 1));
    // The space does not split the value: "SO-42 x" arrives as one argument.
    QCOMPARE(ProgramStub::calls(tessary).first().args, QStringList{QStringLiteral("SO-42 x")});
}

void TestBridgeFiles::optimizeMaterialHandsContentToQuerrin()
{
    const QString querrin = m_prog->filePath(QStringLiteral("Querrin.exe"));
    QVERIFY(ProgramStub::create(querrin));
    // Quotes, a space and non-Latin text are in the content because it is passed on a command
    // line, where each of them could be damaged by wrong quoting or encoding.
    m_backend->setPath(QStringLiteral("/cut.json"), FakeBackend::text("{\"bars\":[6000,6000]} 型材"));
    m_vq->optimizeMaterial(m_backend->url(QStringLiteral("/cut.json")));
    QVERIFY(ProgramStub::waitForCalls(querrin, 1));
    QCOMPARE(ProgramStub::calls(querrin).first().args,
             (QStringList{QStringLiteral("{\"bars\":[6000,6000]} 型材"), "0", "0"}));
    // The download is only a means of transport and is gone once the program has been started with
    // its content.
    QVERIFY(!m_prog->exists(QStringLiteral("server/www/src/cut.json")));
    QVERIFY(m_recorder.urls.isEmpty());
}

void TestBridgeFiles::optimizeMaterialKeepsFileWhenQuerrinMissing()
{
    m_backend->setPath(QStringLiteral("/cut.json"), FakeBackend::text("data"));
    // The program has not been created at this point, so starting it fails. The downloaded file
    // then stays, as nothing has received its content.
    m_vq->optimizeMaterial(m_backend->url(QStringLiteral("/cut.json")));
    QCOMPARE(m_prog->readFile(QStringLiteral("server/www/src/cut.json")), QByteArray("data"));

    // A failed download starts nothing.
    const QString querrin = m_prog->filePath(QStringLiteral("Querrin.exe"));
    QVERIFY(ProgramStub::create(querrin));
    m_vq->optimizeMaterial(m_backend->url(QStringLiteral("/missing.json")));
    // There is no event to wait for when nothing should happen, so a program started by mistake
    // gets 200 ms to leave a record.
    QTest::qWait(200);
    QVERIFY(ProgramStub::calls(querrin).isEmpty());
}

void TestBridgeFiles::upgradeOpensInstallerFolder()
{
    m_backend->setPath(QStringLiteral("/update/setup.exe"), FakeBackend::text("MZ installer"));
    // Watches from before the call, so a box shown during upgrade() is noted.
    BoxWatcher boxes;
    m_vq->upgrade(m_backend->url(QStringLiteral("/update/setup.exe")));
    QCOMPARE(m_prog->readFile(QStringLiteral("downloads/setup.exe")), QByteArray("MZ installer"));
    QCOMPARE(opened(m_recorder), QStringList{folderUrl(m_prog->filePath(QStringLiteral("downloads")))});
    QVERIFY(boxes.texts.isEmpty());
    // The downloaded program is not made runnable, let alone run.
    QVERIFY(!(QFileInfo(m_prog->filePath(QStringLiteral("downloads/setup.exe"))).permissions()
              & QFile::ExeOwner));
}

void TestBridgeFiles::upgradeReportsFailedDownload()
{
    m_backend->setPath(QStringLiteral("/update/setup.exe"), FakeBackend::status(500));
    BoxWatcher boxes;
    m_vq->upgrade(m_backend->url(QStringLiteral("/update/setup.exe")));
    // Exactly one message is expected, and its trailing space is part of the comparison.
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("升级出错，原因:下载升级文件出错 ")});
    QVERIFY(m_recorder.urls.isEmpty());
}

void TestBridgeFiles::upgradeAppShowsBothMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("downloaded") << 200 << QStringLiteral("升级成功,可以使用了,请继续！ ");
    QTest::newRow("failed") << 404 << QStringLiteral("升级出错，原因:下载升级文件出错 ");
}

// The first box is the same in both rows and comes before the outcome is known; the second one
// depends on the download.
void TestBridgeFiles::upgradeAppShowsBothMessages()
{
    QFETCH(int, status);
    QFETCH(QString, outcome);
    // The body "patch" is sent with the 404 as well, so the file check at the end also proves that
    // the body of an error answer is not saved.
    m_backend->setPath(QStringLiteral("/patch.dat"), FakeBackend::text("patch", status));
    BoxWatcher boxes;
    m_vq->upgradeApp(m_backend->url(QStringLiteral("/patch.dat")));
    // A wrong count ends the test here, so first() and last() are never called on an empty list
    // and always mean two different boxes.
    QCOMPARE(boxes.texts.size(), 2);
    QCOMPARE(boxes.texts.first(), QStringLiteral("升级前请确保360、QQ管家或其他杀毒软件,防止意外阻止.\nBrenwick确保本升级安全!"));
    QCOMPARE(boxes.texts.last(), outcome);
    QCOMPARE(m_prog->exists(QStringLiteral("patch.dat")), status == 200);
}

void TestBridgeFiles::uploadZipSendsArchive()
{
    FakeObjectStorage storage(QStringLiteral("b"), QStringLiteral("id"), QStringLiteral("secret"));
    QVERIFY(storage.start());
    XSetting s;
    // The endpoint is read after start(), when the store is running. Bucket, id and secret repeat
    // the values given to the store's constructor, so the upload is made with the credentials it
    // was set up with.
    s.setValue(QStringLiteral("ObjectStorage/endpoint"), storage.endpoint());
    s.setValue(QStringLiteral("ObjectStorage/bucket"), QStringLiteral("b"));
    s.setValue(QStringLiteral("ObjectStorage/accessKeyId"), QStringLiteral("id"));
    s.setValue(QStringLiteral("ObjectStorage/accessKeySecret"), QStringLiteral("secret"));

    // Sources lie outside the program folder, and two of them share the name a.txt to show what
    // happens when names collide in the archive.
    QTemporaryDir elsewhere;
    const QString one = elsewhere.filePath(QStringLiteral("one/a.txt"));
    const QString two = elsewhere.filePath(QStringLiteral("two/a.txt"));
    const QString photo = elsewhere.filePath(QStringLiteral("照片.jpg"));
    QDir().mkpath(elsewhere.filePath(QStringLiteral("one")));
    QDir().mkpath(elsewhere.filePath(QStringLiteral("two")));
    for (const auto &f : {qMakePair(one, QByteArray("first")), qMakePair(two, QByteArray("second")),
                          qMakePair(photo, QByteArray(300000, 'p'))}) {
        QFile file(f.first);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(f.second);
    }
    // Work of others in the shared folders stays as it is.
    QVERIFY(m_prog->writeFile(QStringLiteral("temp/keep.txt"), "keep"));
    // Has the same name as the archive about to be sent, so building the new one directly at
    // tmpzip/pack.zip would destroy it.
    QVERIFY(m_prog->writeFile(QStringLiteral("tmpzip/pack.zip"), "older archive"));

    // Sources are separated by semicolons and the empty piece in ";;" is ignored. The target URL
    // only supplies the object name: its path /up/pack.zip becomes the key "up/pack.zip", while
    // the data goes to the configured endpoint and not to the host in the URL.
    m_vq->uploadZipFromBROV(one + QLatin1Char(';') + photo + QStringLiteral(";;") + two,
                            QStringLiteral("http://files.example/up/pack.zip"));
    QCOMPARE(m_vq->uploadOssRet(), QStringLiteral("0"));

    QVERIFY(storage.objects().contains(QStringLiteral("up/pack.zip")));
    const QString received = elsewhere.filePath(QStringLiteral("received.zip"));
    QFile out(received);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(storage.objects().value(QStringLiteral("up/pack.zip")));
    // Closing flushes the buffered bytes; the archive is read again through its path right after
    // this.
    out.close();
    QStringList names = JlCompress::getFileList(received);
    names.sort();
    // Three sources give two entries: the archive is flat, with file names only, and the later
    // a.txt replaces the earlier one. That is why "second" is unpacked below.
    QCOMPARE(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("照片.jpg")}));
    const QString unpacked = elsewhere.filePath(QStringLiteral("unpacked"));
    JlCompress::extractDir(received, unpacked);
    QFile a(unpacked + QStringLiteral("/a.txt"));
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), QByteArray("second"));

    // Only what was there before remains, so the call removes its own working files and nothing
    // else.
    QCOMPARE(entries(m_prog->filePath(QStringLiteral("temp"))), QStringList{QStringLiteral("keep.txt")});
    QCOMPARE(entries(m_prog->filePath(QStringLiteral("tmpzip"))), QStringList{QStringLiteral("pack.zip")});
    QCOMPARE(m_prog->readFile(QStringLiteral("tmpzip/pack.zip")), QByteArray("older archive"));
}

void TestBridgeFiles::uploadZipFailures_data()
{
    QTest::addColumn<QString>("sources"); // relative to a temporary folder; "|" separates
    QTest::addColumn<QString>("dstUrl");
    QTest::addColumn<bool>("storageFails");
    // Tells whether the store is contacted at all: true when the failure comes from the store,
    // false when the input is refused beforehand.
    QTest::addColumn<bool>("sent");
    QTest::newRow("storage refuses") << "a.txt" << "http://h/up/pack.zip" << true << true;
    QTest::newRow("missing source") << "a.txt|missing.txt" << "http://h/up/pack.zip" << false << false;
    // With its trailing slash this source has no file name to give the entry.
    QTest::newRow("source is a folder path") << "a.txt|sub/" << "http://h/up/pack.zip" << false << false;
    // The last part of the URL names the archive, and ".." would lead out of the working folder.
    QTest::newRow("archive name climbs") << "a.txt" << "http://h/up/.." << false << false;
    QTest::newRow("no archive name") << "a.txt" << "" << false << false;
}

void TestBridgeFiles::uploadZipFailures()
{
    QFETCH(QString, sources);
    QFETCH(QString, dstUrl);
    QFETCH(bool, storageFails);
    QFETCH(bool, sent);

    FakeObjectStorage storage(QStringLiteral("b"), QStringLiteral("id"), QStringLiteral("secret"));
    QVERIFY(storage.start());
    // The upload fails at its Complete step, so requests have arrived by then but no object may
    // exist.
    if (storageFails)
        storage.failStep(FakeObjectStorage::Complete, 500);
    XSetting s;
    s.setValue(QStringLiteral("ObjectStorage/endpoint"), storage.endpoint());
    s.setValue(QStringLiteral("ObjectStorage/bucket"), QStringLiteral("b"));
    s.setValue(QStringLiteral("ObjectStorage/accessKeyId"), QStringLiteral("id"));
    s.setValue(QStringLiteral("ObjectStorage/accessKeySecret"), QStringLiteral("secret"));

    QTemporaryDir elsewhere;
    QFile a(elsewhere.filePath(QStringLiteral("a.txt")));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("a");
    a.close();
    // The folder really exists, so that row fails because it is a folder and not because it is
    // missing.
    QDir().mkpath(elsewhere.filePath(QStringLiteral("sub")));
    QStringList paths;
    // "a.txt|missing.txt" becomes two absolute paths, joined with a semicolon for the call. One
    // bad source is enough to stop the whole upload, although a.txt is fine.
    for (const QString &part : sources.split(QLatin1Char('|')))
        paths << elsewhere.filePath(part);

    m_vq->uploadZipFromBROV(paths.join(QLatin1Char(';')), dstUrl);
    QCOMPARE(m_vq->uploadOssRet(), QStringLiteral("-1"));
    QVERIFY(storage.objects().isEmpty());
    QCOMPARE(!storage.requests().isEmpty(), sent);
    // Failure cleans up as success does. The program folder is new for each row, so both listings
    // must be empty.
    QVERIFY(entries(m_prog->filePath(QStringLiteral("temp"))).isEmpty());
    QVERIFY(entries(m_prog->filePath(QStringLiteral("tmpzip"))).isEmpty());
}

int runBridgeFilesTests(int argc, char **argv)
{
    // The result is 0 when all tests passed and can serve as an exit code.
    TestBridgeFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bridgefiles.moc"
