// Casora as a user sees it: a page of the web application, served by the fake
// back-end and shown in the real web view under an X server, moves files
// through its `vq` bridge; and the main window shows a page, kept as a
// screenshot for a person to look at.
#include "appconfig.h"
#include "fakebackend.h"
#include "fakeobjectstorage.h"
#include "mainwindow.h"
#include "tabwidget.h"
#include "tempprogramdir.h"
#include "webpage.h"
#include "webview.h"
#include "xsetting.h"
#include "testmain.h"

#include <JlCompress.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The page's script: waits for the web channel, calls the transfer methods
// one after the other (each returns when its transfer is over) and posts
// what they returned to "/result" as JSON.
const char kTransferScript[] = R"JS(
var r = {};
function call(vq, name, args) {
    return new Promise(function (resolve) {
        vq[name].apply(vq, args.concat([function (v) { resolve(v === undefined ? '<undefined>' : v); }]));
    });
}
async function run(vq) {
    var B = location.origin;
    var report = B + '/files/report.pdf';
    r.download = await call(vq, 'downloadFile', [report, '', B + '/callback?after=download']);
    r.downloadPageFolder = await call(vq, 'downloadFile', [report, 'files/2024', '']);
    r.downloadClimbing = await call(vq, 'downloadFile', [report, '../outside', '']);
    r.downloadClimbingInside = await call(vq, 'downloadFile', [report, 'a/../../outside', '']);
    r.downloadAbsolute = await call(vq, 'downloadFile', [report, CFG.absDir, '']);
    r.downloadMissing = await call(vq, 'downloadFile', [B + '/files/missing.pdf', '', '']);
    r.optimize = await call(vq, 'optimizeMaterialDownloadFile', [B + '/files/m.txt', '', '']);
    r.optimizeClimbing = await call(vq, 'optimizeMaterialDownloadFile', [B + '/files/m.txt', '../x', '']);
    r.upload = await call(vq, 'uploadFile', [B + '/up', 'a.xls', B + '/callback?after=upload']);
    r.uploadClimbing = await call(vq, 'uploadFile', [B + '/up', '../../secret.txt', '']);
    r.uploadAbsolute = await call(vq, 'uploadFile', [B + '/up', CFG.secret, '']);
    r.uploadMissing = await call(vq, 'uploadFile', [B + '/up', 'nothere.xls', '']);
    r.fromUrl = await call(vq, 'downloadFileFromUrl', [B + '/files/a.xls,,' + B + '/files/b.xls']);
    r.zip = await call(vq, 'uploadZipFromBROV', [CFG.zipSources, CFG.zipUrl]);
    r.ossRet = await call(vq, 'uploadOssRet()', []);
    // Property changes reach the page in batches, some time after the call:
    // the page waits for the change however long it takes (the test bounds
    // the wait; a change that never comes leaves the page without a result).
    while (String(vq.uploadOssRet) !== r.ossRet)
        await new Promise(function (done) { setTimeout(done, 20); });
    r.ossRetProperty = String(vq.uploadOssRet);
    r.zipBadName = await call(vq, 'uploadZipFromBROV', [CFG.zipSources, 'http://files.example/up/..']);
    r.ossRetAfterBadName = await call(vq, 'uploadOssRet()', []);
}
(function setup() {
    if (typeof QWebChannel === 'undefined') { setTimeout(setup, 50); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
        var vq = channel.objects.vq;
        if (!vq) { document.title = 'novq'; return; }
        run(vq).catch(function (e) { r.error = String(e); }).then(function () {
            var x = new XMLHttpRequest();
            x.open('POST', '/result');
            x.setRequestHeader('Content-Type', 'application/json');
            x.onloadend = function () { document.title = 'done'; };
            x.send(JSON.stringify(r));
        });
    });
})();
)JS";

// Replaces the content type of a plain text reply so that the view renders the body as a page. The
// charset matters because the pages contain Chinese text.
FakeBackend::Reply html(const QByteArray &body)
{
    FakeBackend::Reply r = FakeBackend::text(body);
    r.contentType = "text/html; charset=utf-8";
    return r;
}

// Records the folders the desktop is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of the calls, with repeats, so a test can compare the whole sequence.
    QStringList opened;
public slots:
    // Has to be a slot, because the desktop services call it by its name. Cleaning the path
    // removes a trailing slash that would upset the comparison.
    void open(const QUrl &url) { opened << QDir::cleanPath(url.toLocalFile()); }
};

// Compares the path without its query, so "/callback?after=upload" is found under "/callback". The
// matches are copies in order of arrival, and the caller must keep the list while it refers to an
// element.
QList<FakeBackend::Request> requestsFor(const FakeBackend &backend, const QString &path)
{
    QList<FakeBackend::Request> found;
    for (const auto &r : backend.requests()) {
        if (r.path == path)
            found << r;
    }
    return found;
}

// Entries below a folder, recursively, relative to it.
QStringList entries(const QString &folder)
{
    QStringList list;
    // Hidden entries are included so that a leftover dot file is noticed as well. A folder that
    // does not exist gives an empty list.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        list << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted to make it comparable.
    list.sort();
    return list;
}

// Creates the parent folders first. If that fails, opening the file fails too and the result is
// false.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

// Both tests share one program folder, one back-end and one recorder, set up once in
// initTestCase(). Qt Test runs the slots in the order of their declaration, and this matters: the
// transfer test compares the back-end's whole request log, which would also hold "/hello" if the
// window test ran before it.
class TestWebTests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageTransfersFilesThroughBridge();
    void mainWindowShowsPage();

private:
    // Both objects exist from initTestCase() to cleanupTestCase(). The pointers start as null, so
    // cleaning up also works when the set-up stopped early.
    TempProgramDir *m_prog = nullptr;
    FakeBackend *m_backend = nullptr;
    UrlRecorder m_recorder;
};

void TestWebTests::initTestCase()
{
    m_prog = new TempProgramDir;
    // The list download writes below the current folder, and its files are later looked for under
    // this program folder.
    QVERIFY(m_prog->enter());
    // The environment variable must name the folder that holds qwebchannel.js. The script defines
    // QWebChannel, and the test page keeps polling until that name exists, so a missing copy would
    // otherwise show only as a timeout.
    const QString script = QDir(qEnvironmentVariable("TALVERN_BUILD_BIN")).filePath("qwebchannel.js");
    QVERIFY2(QFile::copy(script, m_prog->filePath("qwebchannel.js")), qPrintable(script));

    m_backend = new FakeBackend;
    QVERIFY(m_backend->isListening());
    // The fake back-end is the configured (local) site, so its pages get `vq`.
    AppConfig config;
    config.setServerUrl(QStringLiteral("http://127.0.0.1"));
    // The port is stored apart from the address and is known only once the back-end listens, so
    // the back-end has to be started before the configuration is written.
    config.webPort = m_backend->port();
    QVERIFY(config.write());
    // Checked here to fail early: a page that is not given the bridge would never set the title
    // "done" and would use up the whole wait in the transfer test.
    QVERIFY(WebPage::isBridgeOrigin(QUrl(m_backend->url("/"))));

    // Folders are opened through the desktop; record them instead.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_recorder, "open");
}

void TestWebTests::cleanupTestCase()
{
    // The handler refers to m_recorder, so it is removed while that object still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    delete m_backend;
    delete m_prog;
}

void TestWebTests::pageTransfersFilesThroughBridge()
{
    // The bucket, key id and secret must equal the settings written below, or the storage would
    // find the request signatures wrong.
    FakeObjectStorage storage(QStringLiteral("b"), QStringLiteral("id"), QStringLiteral("secret"));
    QVERIFY(storage.start());
    XSetting s;
    s.setValue(QStringLiteral("ObjectStorage/endpoint"), storage.endpoint());
    s.setValue(QStringLiteral("ObjectStorage/bucket"), QStringLiteral("b"));
    s.setValue(QStringLiteral("ObjectStorage/accessKeyId"), QStringLiteral("id"));
    s.setValue(QStringLiteral("ObjectStorage/accessKeySecret"), QStringLiteral("secret"));

    // Files on the local machine: a source file to upload, one outside the
    // source folder that must not leave, and two to archive.
    QVERIFY(m_prog->writeFile(QStringLiteral("server/www/src/a.xls"), "sheet data"));
    // Lies in the program folder but outside server/www/src. The page gets its absolute path and
    // tries to upload it.
    QVERIFY(m_prog->writeFile(QStringLiteral("secret.txt"), "secret"));
    // The archive sources lie outside the program folder, one of them in a subfolder, to show
    // which names end up in the archive.
    QTemporaryDir elsewhere;
    QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("one/p.txt")), "first"));
    QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("照片.jpg")), QByteArray(20000, 'j')));
    // The folder exists and can be written to, so an absolute target can only fail because it is
    // refused. It must still be empty at the end.
    QTemporaryDir absDir;

    // No reply is set for "/files/missing.pdf", which the page requests as its failing download.
    m_backend->setPath(QStringLiteral("/files/report.pdf"), FakeBackend::text("%PDF report"));
    m_backend->setPath(QStringLiteral("/files/m.txt"), FakeBackend::text("material list"));
    m_backend->setPath(QStringLiteral("/files/a.xls"), FakeBackend::text("A"));
    m_backend->setPath(QStringLiteral("/files/b.xls"), FakeBackend::text("B"));
    m_backend->setPath(QStringLiteral("/up"), FakeBackend::text("ok"));
    m_backend->setPath(QStringLiteral("/callback"), FakeBackend::text("ok"));
    m_backend->setPath(QStringLiteral("/result"), FakeBackend::text("ok"));

    // These paths are known only at run time, so they are handed to the page script as the global
    // CFG.
    QJsonObject cfg;
    cfg.insert(QStringLiteral("absDir"), absDir.path());
    cfg.insert(QStringLiteral("secret"), m_prog->filePath(QStringLiteral("secret.txt")));
    // Two semicolons separate the files to archive, whereas the list download in the script
    // separates its addresses with two commas.
    cfg.insert(QStringLiteral("zipSources"), elsewhere.filePath(QStringLiteral("one/p.txt")) + QStringLiteral(";;")
                                                 + elsewhere.filePath(QStringLiteral("照片.jpg")));
    // Only the path of this address is used, as the object name up/pack.zip; the data goes to the
    // endpoint in the settings.
    cfg.insert(QStringLiteral("zipUrl"), QStringLiteral("http://files.example/up/pack.zip"));
    // CFG is defined in the same script element, ahead of the code that reads it. The JSON is
    // UTF-8, which matches the page's declared charset.
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>transfers</title></head>"
                            "<body><h1>transfers</h1><script>var CFG = "
                            + QJsonDocument(cfg).toJson(QJsonDocument::Compact) + ";\n" + kTransferScript
                            + "</script></body></html>";
    m_backend->setPath(QStringLiteral("/transfers"), html(page));
    // The recorder is shared, so the list is emptied to hold the folders of this test alone.
    m_recorder.opened.clear();

    WebView view;
    view.resize(800, 600);
    view.show();
    view.loadUrl(QUrl(m_backend->url(QStringLiteral("/transfers"))));
    // The page sets this title when its request to "/result" has ended, so the back-end has
    // recorded the results by then. A page without the bridge shows "novq" instead and runs into
    // the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(view.title(), QStringLiteral("done"), 60000);

    const QList<FakeBackend::Request> posted = requestsFor(*m_backend, QStringLiteral("/result"));
    QCOMPARE(posted.size(), 1);
    QJsonParseError error;
    const QVariantMap r = QJsonDocument::fromJson(posted.first().body, &error).object().toVariantMap();
    // Prints the raw body when it is no valid JSON, as the map is then empty and would say nothing
    // about the cause.
    QVERIFY2(error.error == QJsonParseError::NoError, posted.first().body.constData());
    // The script adds this key only when one of its steps threw an exception, and later results
    // are then missing.
    QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));

    // Downloads: the local path comes back; a refused folder or a failed
    // transfer gives an empty text.
    const QString src = m_prog->filePath(QStringLiteral("server/www/src"));
    QCOMPARE(QDir::cleanPath(r.value("download").toString()), src + QStringLiteral("/report.pdf"));
    QCOMPARE(m_prog->readFile(QStringLiteral("server/www/src/report.pdf")), QByteArray("%PDF report"));
    QCOMPARE(QDir::cleanPath(r.value("downloadPageFolder").toString()),
             m_prog->filePath(QStringLiteral("files/2024/report.pdf")));
    QCOMPARE(m_prog->readFile(QStringLiteral("files/2024/report.pdf")), QByteArray("%PDF report"));
    for (const char *key : {"downloadClimbing", "downloadClimbingInside", "downloadAbsolute", "downloadMissing",
                            "optimizeClimbing"}) {
        // A missing key also reads as an empty text and would pass for a refusal, so the call must
        // be shown to have returned.
        QVERIFY2(r.contains(key), key);
        QVERIFY2(r.value(key).toString().isEmpty(), qPrintable(key + QStringLiteral(": ") + r.value(key).toString()));
    }
    // Both climbing folders lead here: in "a/../../outside" the first two steps cancel each other,
    // which leaves "../outside", next to the program folder.
    QVERIFY(!QFileInfo::exists(QDir(m_prog->path()).filePath(QStringLiteral("../outside"))));
    QVERIFY(entries(absDir.path()).isEmpty());
    // A failed download must not leave an empty or partial file under the final name.
    QVERIFY(!m_prog->exists(QStringLiteral("server/www/src/missing.pdf")));

    QCOMPARE(QDir::cleanPath(r.value("optimize").toString()), src + QStringLiteral("/m.txt"));
    QCOMPARE(m_prog->readFile(QStringLiteral("server/www/src/m.txt")), QByteArray("material list"));

    // The list download: both files into 下载 of the current folder.
    QCOMPARE(m_prog->readFile(QStringLiteral("下载/a.xls")), QByteArray("A"));
    QCOMPARE(m_prog->readFile(QStringLiteral("下载/b.xls")), QByteArray("B"));

    // Folders opened: both downloadFile successes and the list; not the
    // material download nor the refused or failed ones.
    QCOMPARE(m_recorder.opened, (QStringList{src, m_prog->filePath(QStringLiteral("files/2024")),
                                             m_prog->filePath(QStringLiteral("下载"))}));

    // Upload: true for the source file, false for names outside the source
    // folder and for a missing file; only the good one reached the server.
    QCOMPARE(r.value("upload").toBool(), true);
    QCOMPARE(r.value("uploadClimbing").toBool(), false);
    QCOMPARE(r.value("uploadAbsolute").toBool(), false);
    QCOMPARE(r.value("uploadMissing").toBool(), false);
    const QList<FakeBackend::Request> uploads = requestsFor(*m_backend, QStringLiteral("/up"));
    // The page made four upload calls, and three of them had to be stopped before any request.
    QCOMPARE(uploads.size(), 1);
    const FakeBackend::Request &up = uploads.first();
    QCOMPARE(up.method, QByteArray("POST"));
    QVERIFY2(up.header("Content-Type").startsWith("multipart/form-data"), up.header("Content-Type").constData());
    // The server finds the file by the form field "sfile", and the file name is sent without its
    // folder.
    QVERIFY(up.body.contains("name=\"sfile\"; filename=\"a.xls\""));
    QVERIFY(up.body.contains("file_upload"));
    // In a multipart body an empty line separates the part's headers from its content, and a line
    // break precedes the next boundary. This shows that the content was sent unchanged.
    QVERIFY(up.body.contains("\r\n\r\nsheet data\r\n"));
    QVERIFY(!up.body.contains("secret"));

    // What the server saw, in order: transfers and their follow-up requests.
    QStringList seen;
    for (const auto &req : m_backend->requests()) {
        // The page itself, its result and the icon that the browser may ask for on its own are
        // left out, as they are no transfers.
        if (req.path != QLatin1String("/transfers") && req.path != QLatin1String("/result")
            && req.path != QLatin1String("/favicon.ico"))
            seen << QString::fromLatin1(req.method) + QLatin1Char(' ') + QString::fromLatin1(req.target);
    }
    // Refused calls leave no trace here: of five calls for report.pdf two reach the server, one
    // for the default folder and one for files/2024. The missing file is requested, but no
    // follow-up comes after it. The target is compared with its query, so each follow-up can be
    // matched to its transfer.
    QCOMPARE(seen, (QStringList{"GET /files/report.pdf", "GET /callback?after=download", "GET /files/report.pdf",
                                "GET /files/missing.pdf", "GET /files/m.txt", "POST /up",
                                "GET /callback?after=upload", "GET /files/a.xls", "GET /files/b.xls"}));

    // The zip upload: the archive reached object storage, nothing is left
    // behind, and the page reads the outcome after the call.
    QCOMPARE(r.value("ossRet").toString(), QStringLiteral("0"));
    QVERIFY(storage.objects().contains(QStringLiteral("up/pack.zip")));
    // The archive is read by path, so the received bytes are first written to a file outside the
    // program folder, whose working folders are checked below.
    const QString received = elsewhere.filePath(QStringLiteral("received.zip"));
    QVERIFY(writeFile(received, storage.objects().value(QStringLiteral("up/pack.zip"))));
    QStringList names = JlCompress::getFileList(received);
    names.sort();
    // The archive holds bare file names: one/p.txt is stored as p.txt.
    QCOMPARE(names, (QStringList{QStringLiteral("p.txt"), QStringLiteral("照片.jpg")}));
    // The working folders may be empty or gone altogether; both give an empty list.
    QVERIFY(entries(m_prog->filePath(QStringLiteral("temp"))).isEmpty());
    QVERIFY(entries(m_prog->filePath(QStringLiteral("tmpzip"))).isEmpty());
    // An archive name that is no file name fails with "-1".
    QCOMPARE(r.value("ossRetAfterBadName").toString(), QStringLiteral("-1"));
    // Read as a property, the page sees the outcome too: the change signal
    // keeps the page's copy current.
    QCOMPARE(r.value("ossRetProperty").toString(), QStringLiteral("0"));
}

void TestWebTests::mainWindowShowsPage()
{
    m_backend->setPath(QStringLiteral("/hello"),
                       html("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Casora test page</title>"
                            "</head><body style=\"margin:0;background:#ffffff\">"
                            "<h1 style=\"margin:0;padding:40px;background:#1e8c5a;color:#ffffff;"
                            "font:bold 48px sans-serif\">Casora 门窗 test page</h1>"
                            "<p style=\"padding:20px;font:20px sans-serif\">Served by the fake back-end.</p>"
                            "</body></html>"));
    MainWindow window;
    window.resize(1024, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.openUrl(m_backend->url(QStringLiteral("/hello")));
    QCOMPARE(window.tabWidget()->count(), 1);
    WebView *view = window.tabWidget()->webView(0);
    // Attached before control returns to the event loop, which the waits below run.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("Casora test page"), 30000);
    // The title can arrive before the page has finished loading, so the end of the load is awaited
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    // The signal's argument tells whether the load succeeded. The last one counts if there were
    // several.
    QVERIFY(loaded.last().first().toBool());

    // The heading's colour shows up in the window once the page is painted.
    const QRgb heading = qRgb(0x1e, 0x8c, 0x5a);
    QImage shot;
    int headingPixels = 0;
    // Painting happens some time after loading, so the window is grabbed again every 200 ms, up to
    // 50 times or about 10 seconds, until enough of the heading is visible. The last grab is the
    // one that gets saved.
    for (int attempt = 0; attempt < 50 && headingPixels < 5000; ++attempt) {
        QTest::qWait(200);
        // This format stores each pixel as one 32-bit QRgb, which the cast of the scan line below
        // relies on.
        shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Reset for each grab; otherwise small counts would add up over the attempts and reach the
        // limit.
        headingPixels = 0;
        for (int y = 0; y < shot.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
            for (int x = 0; x < shot.width(); ++x)
                headingPixels += qAbs(qRed(line[x]) - qRed(heading)) + qAbs(qGreen(line[x]) - qGreen(heading))
                                         + qAbs(qBlue(line[x]) - qBlue(heading)) < 24;
        }
    }

    const QString dir = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/../screenshots"));
    QVERIFY(QDir().mkpath(dir));
    const QString file = dir + QStringLiteral("/casora-main.png");
    // Without this, a picture from an earlier run could be taken for the new one if saving failed.
    QFile::remove(file);
    QVERIFY(shot.save(file));
    qInfo() << "screenshot:" << file;

    // Read back from disk, so the checks apply to the picture a person will open.
    QImage saved(file);
    QVERIFY(!saved.isNull());
    // The grab is in device pixels: a window of 1024 x 700 gives 2048 x 1400 at a ratio of 2.
    QCOMPARE(saved.size(), window.size() * window.devicePixelRatioF());
    QSet<QRgb> colours;
    // Looks at every third pixel in both directions and starts no further row once 50 colours are
    // found. A blank window would yield a single colour, fewer than the 10 required.
    for (int y = 0; y < saved.height() && colours.size() < 50; y += 3) {
        for (int x = 0; x < saved.width(); x += 3)
            colours.insert(saved.pixel(x, y));
    }
    QVERIFY2(colours.size() >= 10, qPrintable(QString::number(colours.size())));
    // Checked only after saving, so a failing run still leaves its screenshot to look at.
    QVERIFY2(headingPixels >= 5000, qPrintable(QString::number(headingPixels)));
}

TALVERN_TEST_MAIN_OWN_SETTINGS(TestWebTests)

#include "tst_shell_webtests.moc"
