/*
 * Runs the photo cache against a fake backend and a temporary program folder, then looks at what
 * ended up on disk, which requests went out and whether the download signal fired. A typical test
 * builds a PhotoTestSite, picks the flavour, starts a download with fetch() and waits for a file,
 * a signal or an answered reply before it compares. The flavour and the PhotoManager instance are
 * shared by the whole process, so the flavour has to be chosen before a test takes the instance
 * pointer or asks for a path. Tests that expect nothing to happen wait for the handled reply or a
 * short pause, since no file or signal will come. The last tests turn from downloads to path
 * names, the pixel limit, rewriting of files and the rows of PhotoModel.
 */
#include <QtTest>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QIcon>
#include <QStandardItem>

#include "hugepng.h"
#include "imagelimits.h"
#include "phototest.h"
#include "photomanager.h"
#include "photomodel.h"
#include "smalldisk.h"
#include "toolkitflavour.h"

using namespace PhotoTest;

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// How a photo reaches the cache.
enum Kind { MainPhoto, ExtraPhoto, ExtraThumb, TivolenCommand };

// The enumerator's value is used as the index, so the array must keep the order and the length of
// Kind; ExtraThumb, for example, is 2 and gives "extra thumbnail".
QString kindName(Kind kind)
{
    static const char *const names[] = {"main photo", "extra photo", "extra thumbnail", "Tivolen command"};
    return QString::fromLatin1(names[kind]);
}

// The flavour is set first and the instance deleted after it, so that the next
// PhotoManager::instance() is constructed under the new flavour. Pointers taken from instance()
// before this call must not be used afterwards.
void useFlavour(Kind kind)
{
    Toolkit::setFlavour(kind == TivolenCommand ? Toolkit::Flavour::Tivolen : Toolkit::Flavour::Casora);
    PhotoManager::deleteInstance();
}

// Serves `reply` for photo `id` the way `kind` fetches it and starts the download.
void fetch(PhotoTestSite &site, Kind kind, const QString &id, const FakeBackend::Reply &reply)
{
    // The reply is registered before the download starts, so the backend has it when the request
    // arrives. The three URL kinds share one path scheme, and id "55" is served at
    // /photo/2/files/55.bin; the command kind is matched by its command name instead.
    PhotoManager *cache = PhotoManager::instance();
    const QString relative = QStringLiteral("files/%1.bin").arg(id);
    switch (kind) {
    case MainPhoto:
        site.backend.setPath("/photo/2/" + relative, reply);
        cache->getPhotoFile(id, "photo/2/" + relative);
        break;
    case ExtraPhoto:
        site.backend.setPath("/photo/2/" + relative, reply);
        cache->getExtraPhotoFile(id, "photo/2/" + relative);
        break;
    case ExtraThumb:
        site.backend.setPath("/photo/2/" + relative, reply);
        cache->getExtraThumbPhotoFile(id, "photo/2/" + relative);
        break;
    case TivolenCommand:
        site.backend.setCommand("download_photo", reply);
        // downloadPhoto() returns false here because the file is not there yet. A failing QVERIFY
        // in this helper leaves just the helper; the calling test runs on, though it is already
        // marked as failed.
        QVERIFY(!cache->downloadPhoto(cache->filePath(id)));
        break;
    }
}

// MainPhoto and TivolenCommand both end in filePath(), so they share the default branch. Asking
// for a path can also create its folder under Casora, as pathOperationsRecreateTheirFolders()
// checks.
QString target(Kind kind, const QString &id)
{
    PhotoManager *cache = PhotoManager::instance();
    switch (kind) {
    case ExtraPhoto: return cache->extraFilePath(id);
    case ExtraThumb: return cache->extraThumbPath(id);
    default: return cache->filePath(id);
    }
}

// The content type says JPEG whatever the body holds, so a PNG or BMP body arrives with a label
// that does not match and the cache has to go by the bytes.
FakeBackend::Reply imageReply(const QByteArray &body)
{
    FakeBackend::Reply reply = FakeBackend::text(body);
    reply.contentType = "image/jpeg";
    return reply;
}

// A file that is missing or cannot be opened gives an empty array, the same as an empty file. The
// full-disk test uses this to compare a photo that was not cached before.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits until `requests` requests have been answered and their replies handled.
void waitForReplies(PhotoTestSite &site, int requests)
{
    // The count is the total since the site was built, not the number of new requests: a test that
    // fetches twice waits for 1 and then for 2. Waiting for the answer as well matters to tests
    // that expect no change, because before that point the cache has not yet had the chance to
    // make one.
    QVERIFY(site.backend.waitForRequests(requests, kHangMs));
    QVERIFY(site.waitForAnswered(requests));
}

} // namespace

// QTestLib runs each private slot, taking the rows for a slot from the one with the same name and
// the ending _data. Kind goes through those tables as int, which needs no metatype declaration,
// and is cast back after QFETCH.
class TestPhotoCache : public QObject
{
    Q_OBJECT

private slots:
    // Called by QTestLib after each row. A test that leaves the override cursor set fails here
    // instead of disturbing the next one.
    void cleanup()
    {
        // Comes before the check because a failing QCOMPARE returns at once, and the next test
        // would then start in the wrong flavour.
        Toolkit::setFlavour(Toolkit::Flavour::Casora);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // ---- downloads --------------------------------------------------------

    void everyImageFormatIsStoredAsJpeg_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("body");
        // Eight by six puts the pixel at (4, 3) in the middle of the picture, which is the one
        // compared later. The GIF comes from a helper of its own since Qt reads that format but
        // does not write it; it has to have the same size.
        const QSize size(8, 6);
        for (Kind kind : {MainPhoto, ExtraPhoto, ExtraThumb, TivolenCommand}) {
            const QByteArray name = kindName(kind).toLatin1();
            QTest::newRow(name + ", PNG") << int(kind) << imageBytes(Qt::blue, "PNG", size);
            QTest::newRow(name + ", BMP") << int(kind) << imageBytes(Qt::blue, "BMP", size);
            QTest::newRow(name + ", GIF") << int(kind) << blueGif();
            QTest::newRow(name + ", TIFF") << int(kind) << imageBytes(Qt::blue, "TIFF", size);
            QTest::newRow(name + ", JPEG") << int(kind) << imageBytes(Qt::blue, "JPEG", size);
        }
    }

    void everyImageFormatIsStoredAsJpeg()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        PhotoTestSite site;
        useFlavour(Kind(kind));

        fetch(site, Kind(kind), "55", imageReply(body));
        const QString path = target(Kind(kind), "55");
        // Stored whole or not at all: once there, the file is complete.
        QVERIFY2(waitUntil([&] { return QFileInfo::exists(path); }), qPrintable(path));

        const QByteArray stored = readFile(path);
        // The name ends in .jpg for every kind, so the bytes are examined to prove that the
        // picture was converted and not just saved as received.
        QVERIFY(isJpeg(stored));
        const QImage image = QImage::fromData(stored);
        QCOMPARE(image.size(), QSize(8, 6));
        // JPEG is lossy, so the colour is compared with some tolerance; an exact comparison could
        // fail on a correct file.
        QVERIFY(near(image.pixelColor(4, 3), Qt::blue));
        QCOMPARE(path, site.program.path() + (kind == ExtraPhoto   ? "/photo/Extrafile/55.jpg"
                                              : kind == ExtraThumb ? "/photo/Extrathumb/55.jpg"
                                                                   : "/photo/file/55.jpg"));
    }

    void mainPhotoGetsAThumbnail_data()
    {
        QTest::addColumn<bool>("tivolen");
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("thumbnail");
        // The thumbnail fits a square of 400 and keeps the proportions. The wide photo is halved,
        // 800 x 200 to 400 x 100; the tall one is scaled by 400/900, which makes its width 300 *
        // 400 / 900 = 133.3, stored as 133.
        for (bool tivolen : {false, true}) {
            const QByteArray flavour = tivolen ? "Tivolen, " : "Casora, ";
            QTest::newRow(flavour + "wide") << tivolen << QSize(800, 200) << QSize(400, 100);
            QTest::newRow(flavour + "tall") << tivolen << QSize(300, 900) << QSize(133, 400);
            QTest::newRow(flavour + "square") << tivolen << QSize(1000, 1000) << QSize(400, 400);
        }
    }

    void mainPhotoGetsAThumbnail()
    {
        QFETCH(bool, tivolen);
        QFETCH(QSize, photo);
        QFETCH(QSize, thumbnail);
        PhotoTestSite site;
        // The kind serves just to select the flavour here. Both flavours then fetch through
        // getPhotoFile(), so the Tivolen rows cover its URL download and not its command.
        useFlavour(tivolen ? TivolenCommand : MainPhoto);

        site.servePhoto("m/42.png", imageBytes(Qt::red, "PNG", photo));
        PhotoManager *cache = PhotoManager::instance();
        cache->getPhotoFile("42", "photo/2/m/42.png");
        const QString thumb = site.program.filePath("photo/thumb/42.jpg");
        QVERIFY(waitUntil([&] { return QFileInfo::exists(thumb); }));
        settle(50);   // a second request, were one sent with the first, is in by now

        // One request for two files: the thumbnail is made from the photo that was downloaded, not
        // fetched separately.
        QCOMPARE(site.photoRequests("m/42.png"), 1);
        const QImage full(site.program.filePath("photo/file/42.jpg"));
        QCOMPARE(full.size(), photo);
        QVERIFY(isJpeg(readFile(thumb)));
        const QImage small(thumb);
        QCOMPARE(small.size(), thumbnail);
        // The middle of the thumbnail is sampled, (200, 50) for the wide one, away from the edges
        // where scaling could blend colours.
        QVERIFY(near(small.pixelColor(small.width() / 2, small.height() / 2), Qt::red));
    }

    void failedDownloadLeavesTheCacheAlone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("cachedBefore");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray errorPage = "<html><body><h1>404 Not Found</h1></body></html>";
        // A picture that decodes well. Sent with status 500 it must still be refused, so that row
        // fails if the cache looks at the body alone; the garbage and empty rows have status 200
        // and fail if it looks at the status alone.
        const QByteArray png = imageBytes(Qt::green, "PNG", QSize(8, 6));
        for (Kind kind : {MainPhoto, ExtraPhoto, ExtraThumb, TivolenCommand}) {
            for (bool cached : {false, true}) {
                if (cached && kind == TivolenCommand)
                    continue;   // it asks only for photos that are missing
                const QByteArray name = kindName(kind).toLatin1() + (cached ? ", cached" : ", not cached");
                QTest::newRow(name + ", error page") << int(kind) << cached << 404 << errorPage;
                QTest::newRow(name + ", image with an error status") << int(kind) << cached << 500 << png;
                QTest::newRow(name + ", garbage") << int(kind) << cached << 200 << QByteArray("\x01\x02garbage\xff", 11);
                QTest::newRow(name + ", empty") << int(kind) << cached << 200 << QByteArray();
            }
        }
    }

    void failedDownloadLeavesTheCacheAlone()
    {
        QFETCH(int, kind);
        QFETCH(bool, cachedBefore);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        PhotoTestSite site;
        useFlavour(Kind(kind));
        const QString path = target(Kind(kind), "9");
        // Differs from the served PNG in colour, size and format, so an overwritten file cannot be
        // mistaken for the old one.
        const QByteArray old = imageBytes(Qt::yellow, "JPEG", QSize(4, 4));
        // writeFile() takes a path relative to the program folder, while target() gives the full
        // one, hence the conversion.
        if (cachedBefore)
            QVERIFY(site.program.writeFile(QDir(site.program.path()).relativeFilePath(path), old));

        // The spy has to exist before the download starts, or an early signal would be missed and
        // the count of 0 would prove nothing.
        QSignalSpy downloaded(PhotoManager::instance(), &PhotoManager::sDownloaded);
        FakeBackend::Reply reply = FakeBackend::text(body, status);
        PhotoManager *cache = PhotoManager::instance();
        fetch(site, Kind(kind), "9", reply);
        waitForReplies(site, 1);

        // The bytes are compared and not the picture, so even re-encoding the old photo would
        // count as a change.
        if (cachedBefore)
            QCOMPARE(readFile(path), old);
        else
            QVERIFY(!QFileInfo::exists(path));
        // No kind stored a thumbnail before, so one found here would have been made from the
        // failed reply.
        QVERIFY(!QFileInfo::exists(cache->thumbPath("9")));
        QCOMPARE(downloaded.count(), 0);

        // Asked again, a good reply is stored.
        QFile::remove(path);
        // A failed download must not block its id. The old file was removed just before, because
        // the wait for the path to exist would otherwise succeed at once on the cached rows.
        fetch(site, Kind(kind), "9", imageReply(imageBytes(Qt::blue, "PNG", QSize(8, 6))));
        QVERIFY(waitUntil([&] { return QFileInfo::exists(path); }));
    }

    // The photo arrives whole but the disk has no room for it: the cached
    // files stay as they were, nothing else is left behind, and it is told
    // as a warning for whoever looks after the machine.
    void downloadOnAFullDiskLeavesTheCacheAlone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("freeKb");
        for (Kind kind : {MainPhoto, ExtraPhoto, ExtraThumb, TivolenCommand}) {
            for (const SmallDisk::Case &c : SmallDisk::cases())
                QTest::addRow("%s, %s", qPrintable(kindName(kind)), c.name) << int(kind) << c.bytes << c.freeKb;
        }
    }
    void downloadOnAFullDiskLeavesTheCacheAlone()
    {
        QFETCH(int, kind);
        QFETCH(int, bytes);
        QFETCH(int, freeKb);
        PhotoTestSite site;
        // Mounted over the photo folder before useFlavour() drops the old instance, so that the
        // new manager creates its folders on the small disk and not beneath the mount.
        SmallDisk disk(site.program.filePath("photo"), 512);
        // Without the mount there is no full disk to test, so the row is reported as skipped with
        // the reason and does not fail.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        useFlavour(Kind(kind));
        PhotoManager *cache = PhotoManager::instance();
        const QString path = target(Kind(kind), "9");
        const QString thumb = cache->thumbPath("9");
        // Tivolen asks only for photos that are missing.
        const bool cached = kind != TivolenCommand;
        const QByteArray old = imageBytes(Qt::yellow, "JPEG", QSize(4, 4));
        if (cached)
            QVERIFY(site.program.writeFile(QDir(site.program.path()).relativeFilePath(path), old));
        // A main photo also produces a thumbnail, so an old one is put in place to show that it
        // survives together with the photo.
        if (kind == MainPhoto)
            QVERIFY(site.program.writeFile(QDir(site.program.path()).relativeFilePath(thumb), old));
        // Listed once the old files are in place and before the download, so a partial or
        // temporary file left by the failed write shows up as a difference at the end.
        const QStringList before = disk.entries();
        QVERIFY(disk.leaveFree(freeKb));
        // What the cache writes is the photo encoded again as a JPEG: it is
        // larger than the room left, and on the same side of 16 KB as `bytes`.
        const QByteArray body = noiseImageBytes("JPEG", bytes);
        QByteArray stored;
        {
            QBuffer buffer(&stored);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(QImage::fromData(body).save(&buffer, "JPEG"));
        }
        // Guards the test itself: if the encoded photo fitted into the free room, the write would
        // succeed and the row would no longer test a full disk. The free room is in kilobytes and
        // size() in bytes, hence the factor.
        QVERIFY(stored.size() > freeKb * 1024);
        QCOMPARE(stored.size() > 16 * 1024, bytes > 16 * 1024);

        // ignoreMessage() also demands the message: the test fails if this exact text, with path
        // and system error, is not printed. It must be set up before the download that triggers
        // it.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("photo file not stored, the earlier one stays: %1: %2")
                                                          .arg(path, SmallDisk::noSpaceText())));
        QSignalSpy downloaded(cache, &PhotoManager::sDownloaded);
        fetch(site, Kind(kind), "9", imageReply(body));
        waitForReplies(site, 1);
        // For Tivolen nothing was cached, so the file must be missing, which readFile() reports as
        // an empty array.
        QCOMPARE(readFile(path), cached ? old : QByteArray());
        if (kind == MainPhoto)
            QCOMPARE(readFile(thumb), old);
        QCOMPARE(disk.entries(), before);
        QCOMPARE(downloaded.count(), 0);
    }

    void onlyTheLatestRequestForAnIdIsStored_data()
    {
        // The command kind has no row because downloadPhoto() takes no URL, so two different
        // sources for one id cannot be given to it.
        QTest::addColumn<int>("kind");
        QTest::newRow("main photo") << int(MainPhoto);
        QTest::newRow("extra photo") << int(ExtraPhoto);
        QTest::newRow("extra thumbnail") << int(ExtraThumb);
    }

    void onlyTheLatestRequestForAnIdIsStored()
    {
        QFETCH(int, kind);
        PhotoTestSite site;
        PhotoManager *cache = PhotoManager::instance();
        // Starts a download for the fixed id "5", so that successive calls differ in nothing but
        // the URL and compete for the same file.
        auto start = [&](const QString &url) {
            if (kind == MainPhoto)
                cache->getPhotoFile("5", url);
            else if (kind == ExtraPhoto)
                cache->getExtraPhotoFile("5", url);
            else
                cache->getExtraThumbPhotoFile("5", url);
        };
        FakeBackend::Reply slow = imageReply(imageBytes(Qt::red, "PNG", QSize(8, 6)));
        // The delay makes the older request finish last. A cache that stored replies in order of
        // arrival would end with the red picture.
        slow.delayMs = 400;
        site.backend.setPath("/photo/2/old.png", slow);
        site.servePhoto("new.png", imageBytes(Qt::green, "PNG", QSize(8, 6)));
        const QString path = target(Kind(kind), "5");

        start("photo/2/old.png");
        // The first request must have reached the backend before the second starts; otherwise the
        // order of the two would be open.
        QVERIFY(site.backend.waitForRequests(1, kHangMs));
        start("photo/2/new.png");
        QVERIFY(site.waitForAnswered(2));   // both replies are in and handled

        // Both requests really went out, so the green picture shows that the late red reply was
        // dropped and not that it was never asked for.
        QCOMPARE(site.backend.requestCount(), 2);
        QVERIFY(near(QImage(path).pixelColor(4, 3), Qt::green));

        // Both entries are gone: the next request for the id is stored again.
        site.servePhoto("old.png", imageBytes(Qt::red, "PNG", QSize(8, 6)));
        // The old URL is now served without the delay. Red can appear only if this new request is
        // stored, since the file was green until here.
        start("photo/2/old.png");
        QVERIFY(waitUntil([&] { return near(QImage(path).pixelColor(4, 3), Qt::red); }));
    }

    // ---- folders and names ------------------------------------------------

    void constructionCreatesTheFolders_data()
    {
        QTest::addColumn<bool>("tivolen");
        QTest::addColumn<QStringList>("created");
        QTest::addColumn<QStringList>("absent");
        // The absent Casora folders are not unsupported: they appear when a path in them is first
        // asked for, as the next test shows.
        QTest::newRow("Casora") << false
                                << QStringList{"photo/thumb", "photo/file", "photo/swing", "photo/order", "photo/note"}
                                << QStringList{"photo/Extrathumb", "photo/Extrafile", "photo/painter"};
        QTest::newRow("Tivolen") << true << QStringList{"photo/thumb", "photo/file"}
                                 << QStringList{"photo/swing", "photo/order", "photo/note", "photo/Extrafile"};
    }

    void constructionCreatesTheFolders()
    {
        QFETCH(bool, tivolen);
        QFETCH(QStringList, created);
        QFETCH(QStringList, absent);
        PhotoTestSite site;
        useFlavour(tivolen ? TivolenCommand : MainPhoto);
        // Called for its side effect alone, as the constructor makes the folders. No path is asked
        // for, because that could create further ones.
        PhotoManager::instance();
        for (const QString &folder : created)
            QVERIFY2(QFileInfo(site.program.filePath(folder)).isDir(), qPrintable(folder));
        for (const QString &folder : absent)
            QVERIFY2(!site.program.exists(folder), qPrintable(folder));
    }

    void pathOperationsRecreateTheirFolders_data()
    {
        QTest::addColumn<bool>("tivolen");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("created");
        QTest::newRow("Casora thumb") << false << "photo/thumb" << true;
        QTest::newRow("Casora file") << false << "photo/file" << true;
        QTest::newRow("Casora Extrathumb") << false << "photo/Extrathumb" << true;
        QTest::newRow("Casora Extrafile") << false << "photo/Extrafile" << true;
        QTest::newRow("Casora painter") << false << "photo/painter" << true;
        // Tivolen does not bring a removed folder back when asked for a path, so both of its rows
        // expect the folder to stay away.
        QTest::newRow("Tivolen thumb") << true << "photo/thumb" << false;
        QTest::newRow("Tivolen file") << true << "photo/file" << false;
    }

    void pathOperationsRecreateTheirFolders()
    {
        QFETCH(bool, tivolen);
        QFETCH(QString, folder);
        QFETCH(bool, created);
        PhotoTestSite site;
        useFlavour(tivolen ? TivolenCommand : MainPhoto);
        PhotoManager *cache = PhotoManager::instance();
        // Removed after the instance exists, since the constructor would otherwise create the
        // folder again and hide what the path functions do. For folders Casora does not create at
        // start, this has nothing to remove.
        QDir(site.program.filePath(folder)).removeRecursively();

        // Building the map calls all five path functions, so their effect on the folders has
        // happened before the checks below.
        const QMap<QString, QString> paths = {{"photo/thumb", cache->thumbPath("12")},
                                              {"photo/file", cache->filePath("12")},
                                              {"photo/Extrathumb", cache->extraThumbPath("12")},
                                              {"photo/Extrafile", cache->extraFilePath("12")},
                                              {"photo/painter", cache->painterPath("12")}};
        // The path is returned whether or not the folder exists, so the Tivolen rows still get a
        // full name inside a missing folder.
        QCOMPARE(paths.value(folder), site.program.filePath(folder + "/12.jpg"));
        QCOMPARE(QFileInfo(site.program.filePath(folder)).isDir(), created);
    }

    void onlyPlainIdsNameFiles_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<bool>("painter");
        // Accepted ids consist of letters of any script shown here, digits, underscore and minus,
        // also with a minus in front. An empty id, dots, slashes, backslashes, blanks and NUL are
        // refused, which keeps an id such as "../../x" from naming a file outside its folder.
        QTest::newRow("number") << "42" << true << true;
        QTest::newRow("zero") << "0" << true << true;
        QTest::newRow("main photo copy") << "-77" << true << true;
        QTest::newRow("letters") << "12a" << true << true;
        QTest::newRow("letters first") << "P1001" << true << true;
        QTest::newRow("underscore and minus") << "p_10-2" << true << true;
        QTest::newRow("chinese") << "门1" << true << true;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("parent folder") << "../../x" << false << false;
        QTest::newRow("dots") << ".." << false << false;
        QTest::newRow("dot") << "a.b" << false << false;
        QTest::newRow("absolute") << "/tmp/x" << false << false;
        QTest::newRow("separator") << "1/2" << false << false;
        QTest::newRow("backslash") << "1\\2" << false << false;
        QTest::newRow("blank") << " 12" << false << false;
        // The literal is split because "\02" would be read as one octal escape. The length 3
        // counts '1', NUL and '2'; without it the string would end at the NUL and become the valid
        // id "1".
        QTest::newRow("nul") << QString::fromUtf8("1\0" "2", 3) << false << false;
    }

    void onlyPlainIdsNameFiles()
    {
        QFETCH(QString, id);
        QFETCH(bool, photo);
        QFETCH(bool, painter);
        PhotoTestSite site;
        PhotoManager *cache = PhotoManager::instance();
        // An empty path is how the cache says that an id names no file, so callers have to test
        // for it before using the result.
        for (const QString &path : {cache->thumbPath(id), cache->filePath(id), cache->extraThumbPath(id),
                                    cache->extraFilePath(id)})
            QCOMPARE(path.isEmpty(), !photo);
        QCOMPARE(cache->painterPath(id).isEmpty(), !painter);
        if (painter)
            QCOMPARE(cache->painterPath(id), site.program.filePath("photo/painter/" + id + ".jpg"));

        // Nothing is fetched for an id that names no file.
        site.servePhoto("x.png", imageBytes(Qt::red, "PNG", QSize(8, 6)));
        cache->getPhotoFile(id, "photo/2/x.png");
        cache->getExtraPhotoFile(id, "photo/2/x.png");
        cache->getExtraThumbPhotoFile(id, "photo/2/x.png");
        // The three getters keep their downloads apart, so one id gives three requests. For a
        // refused id there is no reply to wait for, so the test pauses to let a wrongly sent
        // request arrive.
        if (photo)
            QVERIFY(site.waitForAnswered(3));
        else
            settle(100);
        QCOMPARE(site.backend.requestCount(), photo ? 3 : 0);
    }

    // ---- Tivolen's command download ----------------------------------------

    void tivolenDownloadsByCommand()
    {
        PhotoTestSite site;
        useFlavour(TivolenCommand);
        PhotoManager *cache = PhotoManager::instance();
        site.backend.setCommand("download_photo", imageReply(imageBytes(Qt::red, "PNG", QSize(30, 20))));
        QSignalSpy downloaded(cache, &PhotoManager::sDownloaded);

        const QString path = cache->filePath("55");
        QCOMPARE(path, site.program.filePath("photo/file/55.jpg"));
        // False means that the photo is not available yet; here the download has been started and
        // sDownloaded will announce the end.
        QVERIFY(!cache->downloadPhoto(path));
        // The cursor is set during the call itself, before the event loop runs, and must be gone
        // again once the signal has been received.
        QVERIFY(QApplication::overrideCursor());
        QVERIFY(downloaded.wait());
        QCOMPARE(downloaded.first().first().toString(), path);
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        QCOMPARE(site.backend.requestCount(), 1);
        const FakeBackend::Request request = site.backend.lastRequest();
        QCOMPARE(request.queryValue("r"), QString("appTivolen"));
        QCOMPARE(request.queryValue("uid"), QString("3"));
        QCOMPARE(request.queryValue("cmd"), QString("download_photo"));
        // The caller passed a path, not an id: 55 is taken from the file name photo/file/55.jpg.
        QCOMPARE(request.queryValue("pid"), QString("55"));
        QVERIFY(isJpeg(readFile(path)));
        QCOMPARE(QImage(path).size(), QSize(30, 20));
        QVERIFY(cache->hasFile(55));
        // The command download stores the photo alone, unlike getPhotoFile(), which makes a
        // thumbnail under both flavours.
        QVERIFY(!cache->hasThumb("55"));
        QCOMPARE(PhotoManager::baseName(path), QString("55"));

        // Already there: nothing is sent.
        QVERIFY(cache->downloadPhoto(path));
        settle(100);
        QCOMPARE(site.backend.requestCount(), 1);
        QCOMPARE(downloaded.count(), 1);
    }

    void tivolenSendsNothingForAPathThatNamesNoPhoto()
    {
        PhotoTestSite site;
        useFlavour(TivolenCommand);
        // The blank makes "x 1" an id that names no file. The result is false although nothing was
        // sent, so false alone does not promise that a signal will follow.
        QVERIFY(!PhotoManager::instance()->downloadPhoto(site.program.filePath("photo/file/x 1.jpg")));
        settle(100);
        QCOMPARE(site.backend.requestCount(), 0);
    }

    void tivolenFetchesAnIdWithLetters()
    {
        PhotoTestSite site;
        useFlavour(TivolenCommand);
        PhotoManager *cache = PhotoManager::instance();
        site.backend.setCommand("download_photo", imageReply(imageBytes(Qt::red, "PNG", QSize(30, 20))));
        QSignalSpy downloaded(cache, &PhotoManager::sDownloaded);
        const QString path = cache->filePath("P1001");
        QCOMPARE(path, site.program.filePath("photo/file/P1001.jpg"));
        QVERIFY(!cache->downloadPhoto(path));
        QVERIFY(downloaded.wait());
        // The id travels as text. Turning it into a number on the way would lose "P1001".
        QCOMPARE(site.backend.lastRequest().queryValue("pid"), QString("P1001"));
        QCOMPARE(QImage(path).size(), QSize(30, 20));
    }

    // ---- pictures over the pixel limit --------------------------------------

    void picturesOverThePixelLimitAreRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("depth");
        for (Kind kind : {MainPhoto, ExtraPhoto, ExtraThumb, TivolenCommand}) {
            const QByteArray name = kindName(kind).toLatin1();
            // Decoded at one byte per pixel this picture needs 400 MB. The 1-bit one has 10,000
            // million pixels, about 1.25 GB even when packed, and 8000 x 8000 gives 64 million.
            QTest::newRow(name + ", 20000 x 20000 grey") << int(kind) << QSize(20000, 20000) << 8;
            QTest::newRow(name + ", 100000 x 100000 1-bit") << int(kind) << QSize(100000, 100000) << 1;
            QTest::newRow(name + ", 8000 x 8000, just over") << int(kind) << QSize(8000, 8000) << 8;
        }
    }

    // A small file announcing a huge picture: refused from its header,
    // nothing stored, no thumbnail, memory as it was; and asked again later,
    // it is refused again just as cheaply.
    void picturesOverThePixelLimitAreRefused()
    {
        QFETCH(int, kind);
        QFETCH(QSize, size);
        QFETCH(int, depth);
        const QByteArray bomb = hugePng(size, depth);
        QVERIFY(bomb.size() < 16 * 1024 * 1024);
        // decodeImage() returns a null image for data it cannot read too, so the flag is needed to
        // tell that the size was the reason.
        bool tooLarge = false;
        QVERIFY(PhotoManager::decodeImage(bomb, &tooLarge).isNull());
        QVERIFY(tooLarge);

        PhotoTestSite site;
        useFlavour(Kind(kind));
        PhotoManager *cache = PhotoManager::instance();
        QSignalSpy downloaded(cache, &PhotoManager::sDownloaded);
        const QString path = target(Kind(kind), "9");
        // Measured after the test's own PNG has been built, so that its bytes do not count as
        // growth.
        const qint64 before = residentKilobytes();
        for (int round = 1; round <= 2; ++round) {
            fetch(site, Kind(kind), "9", imageReply(bomb));
            // The round doubles as the running total of requests. Reaching 2 shows that the
            // refused photo was really fetched again and that its id was not left blocked.
            waitForReplies(site, round);
            // The command download sets an override cursor; a refusal has to restore it just as a
            // stored photo does.
            QVERIFY(waitUntil([] { return QApplication::overrideCursor() == nullptr; }));
        }
        const qint64 grown = residentKilobytes() - before;
        // The bound of 200 MB leaves room for the network and the PNG itself, yet decoding 20000 x
        // 20000 in grey would take about 400 MB and break it.
        QVERIFY2(grown < 200 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(cache->thumbPath("9")));
        QCOMPARE(downloaded.count(), 0);
    }

    void picturesAtTheLimitAreRead()
    {
        // The limit counts pixels: a long thin picture under it is read.
        const QSize size(Toolkit::MaxImagePixels / 1000, 1000);
        QVERIFY(Toolkit::isImageSizeAllowed(size));
        // One more column adds 1000 pixels. As the width was rounded down to whole thousands of
        // pixels, this passes the limit whatever its value.
        QVERIFY(!Toolkit::isImageSizeAllowed(size + QSize(1, 0)));
        // A small picture from the same generator decodes, so the refusals above come from the
        // size and not from a malformed PNG.
        const QImage small = PhotoManager::decodeImage(hugePng(QSize(300, 200), 1));
        QCOMPARE(small.size(), QSize(300, 200));
    }

    void cachedPicturesOverTheLimitGiveNoIcon()
    {
        PhotoTestSite site;
        PhotoManager *cache = PhotoManager::instance();
        // Asking for the path also creates the Extrathumb folder, which the open() below depends
        // on. The file is written directly because a download would refuse this picture.
        const QString path = cache->extraThumbPath("9");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hugePng(QSize(20000, 20000)));
        file.close();
        const qint64 before = residentKilobytes();
        QVERIFY(PhotoModel::iconFromFile(path).isNull());
        PhotoModel model;
        // The row is still added and returned; it just has no icon, so a refused picture does not
        // remove its entry from the model.
        QVERIFY(model.addItem("9", "bomb", path)->icon().isNull());
        const qint64 grown = residentKilobytes() - before;
        QVERIFY2(grown < 200 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
    }

    // ---- normalisation ----------------------------------------------------

    void normalizeRewritesAsTheSuffixSays_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");
        QTest::newRow("PNG") << imageBytes(Qt::blue, "PNG", QSize(8, 6)) << true;
        QTest::newRow("BMP") << imageBytes(Qt::blue, "BMP", QSize(8, 6)) << true;
        QTest::newRow("GIF") << blueGif() << true;
        QTest::newRow("TIFF") << imageBytes(Qt::blue, "TIFF", QSize(8, 6)) << true;
        QTest::newRow("JPEG") << imageBytes(Qt::blue, "JPEG", QSize(8, 6)) << true;
        // Nothing here can be decoded, so there is no picture to write back and the file has to
        // keep its bytes.
        QTest::newRow("garbage") << QByteArray("no image at all") << false;
    }

    void normalizeRewritesAsTheSuffixSays()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        PhotoTestSite site;
        // Each content is stored under a .jpg name whatever its format, so the name and the bytes
        // disagree in all readable rows but the JPEG one.
        QVERIFY(site.program.writeFile("photo/file/3.jpg", content));
        PhotoManager::normalizeImage(site.program.filePath("photo/file/3.jpg"));
        const QByteArray after = site.program.readFile("photo/file/3.jpg");
        if (!readable) {
            QCOMPARE(after, content);
            return;
        }
        QVERIFY(isJpeg(after));
        QVERIFY(near(QImage::fromData(after).pixelColor(4, 3), Qt::blue));
    }

    // ---- the model --------------------------------------------------------

    void modelRows_data()
    {
        QTest::addColumn<bool>("tivolen");
        QTest::newRow("Casora") << false;
        QTest::newRow("Tivolen") << true;
    }

    void modelRows()
    {
        QFETCH(bool, tivolen);
        PhotoTestSite site;
        useFlavour(tivolen ? TivolenCommand : MainPhoto);
        QVERIFY(site.program.writeFile("photo/thumb/8.jpg", imageBytes(Qt::red, "JPEG", QSize(20, 10))));
        const QString thumb = site.program.filePath("photo/thumb/8.jpg");
        const QVariantMap record = {{"id", 8}, {"name", "门"}, {"priority", 2.5}, {"extra", "kept"}};

        PhotoModel model;
        // The flavours use different overloads: Tivolen passes id, name and icon path, Casora
        // passes name, icon path and the whole record.
        QStandardItem *item = tivolen ? model.addItem("8", "门", thumb) : model.addItem("门", thumb, record);
        // No such thumbnail exists. The row must be added all the same, with a null icon.
        QStandardItem *missing = tivolen ? model.addItem("9", "窗", site.program.filePath("photo/thumb/9.jpg"))
                                         : model.addItem("窗", site.program.filePath("photo/thumb/9.jpg"), QVariantMap());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 1);
        QCOMPARE(item->text(), QString("门"));
        QVERIFY(!item->icon().isNull());
        // Asking for 20 x 10, the size of the file, avoids scaling, so (10, 5) is the middle of
        // the picture.
        QVERIFY(near(item->icon().pixmap(20, 10).toImage().pixelColor(10, 5), Qt::red));
        QVERIFY(missing->icon().isNull());
        QCOMPARE(item->sizeHint(), tivolen ? QSize(140, 140) : QSize(165, 165));
        if (tivolen) {
            // What UserRole holds depends on the flavour: the id as text under Tivolen, the full
            // record map under Casora. Code reading the role has to know which overload filled the
            // row. The icon path is kept in WhatsThisRole under Tivolen alone.
            QCOMPARE(item->data(Qt::UserRole).toString(), QString("8"));
            QCOMPARE(item->data(Qt::WhatsThisRole).toString(), thumb);
        } else {
            QCOMPARE(item->data(Qt::UserRole).toMap(), record);
            QVERIFY(!item->data(Qt::WhatsThisRole).isValid());
        }
    }
};

QTEST_MAIN(TestPhotoCache)
#include "tst_photocache.moc"
