/*
 * Drives a photo list widget against a fake back-end and checks four things: the requests it
 * sends, the rows it shows, the files it caches and the dialogs it raises. Each test builds its
 * own fixture, which owns the back-end, a program folder and the view, so nothing carries over
 * except application-wide state such as the cursor. A test first installs the replies and queues
 * the dialog answers, then calls the view, because the view's dialogs open inside that call.
 * Uploads, renames, moves and deletions are checked as soon as the call returns, while list loads
 * and photo downloads finish later and have to be waited for.
 */
#include <QtTest>
#include <QAction>
#include <QApplication>
#include <QMenu>

#include "dialoganswerer.h"
#include "extraphotoview.h"
#include "hugepng.h"
#include "json.h"
#include "photomanager.h"
#include "photomodel.h"
#include "phototest.h"

using namespace PhotoTest;

namespace {

// The catalogue name under which the whole order is listed. A photo moved to another catalogue
// stays in the list while this one is on show, and the insert action is then labelled as adding.
const QString kAll = QStringLiteral("全部");

// Both cached files of the main photo come from file_url. The fixture serves nothing under
// m/t42.png, and the request total in loadsTheOrdersPhotos leaves no room for a request to it.
QVariantMap mainPhoto()
{
    // The record's id differs from the order's pid: the cache goes by the pid.
    return {{"id", 900}, {"name", "主图"}, {"file_url", "m/42.png"}, {"thumb_url", "m/t42.png"}};
}

// Order 42: the main photo and four extras with the priorities 1 to 4.
QVariantList fourExtras()
{
    // With this list an extra's row number is its id minus 100: row 0 is the main photo, row 2 is
    // 102, and row 5 is the add item behind the last extra.
    return {extraPhoto(101, "门", 1), extraPhoto(102, "窗", 2), extraPhoto(103, "墙", 3), extraPhoto(104, "顶", 4)};
}

// Passing an empty list gives a valid reply for an order that has only its main photo, which the
// view shows as two rows: the photo and the add item.
QByteArray listReply(const QVariantList &extras, const QVariantMap &main = mainPhoto())
{
    return Json::serialize(QVariantMap{{"photos", main}, {"extra_photos", extras}});
}

// Reads the display text of every row, the add item included, so four extras give six texts.
QStringList rowTexts(const ExtraPhotoView &view)
{
    QStringList texts;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        texts << view.model()->index(row, 0).data().toString();
    return texts;
}

// The texts of a menu's actions; a sub-menu shows as "title>" followed by its actions.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    // A sub-menu takes a single entry however many actions it holds, because the recursive result
    // is joined before it is appended: two catalogues under "转移至" give "转移至>客厅|卧室".
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            texts << "-";
        else if (action->menu())
            texts << action->text() + ">" + menuTexts(action->menu()).join("|");
        else
            texts << action->text();
    }
    return texts;
}

// The photo list of order 42 against the fake back-end, with every photo file served.
struct ListFixture
{
    // Serves two files for each extra, named after its id, but one for the main photo. Red, green
    // and blue tell the main photo, the thumbnails and the full pictures apart in later pixel
    // checks. A test that wants another reply or picture sets it after construction, which
    // replaces the one given here.
    explicit ListFixture(const QVariantList &extras = fourExtras())
    {
        setList(extras);
        site.servePhoto("m/42.png", imageBytes(Qt::red, "PNG", QSize(60, 40)));
        for (const QVariant &value : extras) {
            const QString id = value.toMap().value("id").toString();
            site.servePhoto("e/t" + id + ".png", imageBytes(Qt::green, "PNG", QSize(20, 20)));
            site.servePhoto("e/" + id + ".png", imageBytes(Qt::blue, "PNG", QSize(40, 30)));
        }
        // The view is sized but not shown. Tests that grab its pixels or open its menu must show
        // it and wait for the window first.
        view.resize(200, 900);
    }

    void setList(const QVariantList &extras)
    {
        site.backend.setCommand("load_all_photo", FakeBackend::json(listReply(extras)));
    }

    // Loads the list and waits for its rows.
    bool load(const QString &catalog = kAll)
    {
        // Taken before the call so that a second load is not satisfied by the first one's request.
        // The request count proves that this load reached the back-end, and the released wait
        // cursor that its reply was handled. Photo files may still be on their way when this
        // returns.
        const int before = site.commands("load_all_photo").size();
        view.loadAllPhoto("42", catalog);
        return waitUntil([&] {
            return site.commands("load_all_photo").size() > before && QApplication::overrideCursor() == nullptr;
        });
    }

    // Loads and waits until every photo file has been stored.
    bool loadAndDownload(int extras = 4)
    {
        // The argument is the number of files expected in each of the two extra folders, not the
        // number of records in the list.
        if (!load())
            return false;
        // The counts must match exactly, so a file stored for a record that should have been
        // skipped makes the wait fail. With no extras, a folder that does not exist also passes,
        // because QDir lists it as empty.
        return waitUntil([&] {
            return QFileInfo::exists(site.program.filePath("photo/thumb/42.jpg"))
                   && QDir(site.program.filePath("photo/Extrathumb")).entryList(QDir::Files).size() == extras
                   && QDir(site.program.filePath("photo/Extrafile")).entryList(QDir::Files).size() == extras;
        });
    }

    // A negative row sets an invalid index, which leaves the view without a current item. The data
    // tables use -1 for that case.
    void setCurrentRow(int row)
    {
        view.setCurrentIndex(row < 0 ? QModelIndex() : view.model()->index(row, 0));
    }

    // Counts requests for photo files of whatever name, so a total also exposes a fetch that no
    // test asks about by path. It covers the fixture's whole life unless the requests are cleared.
    int photoRequestCount() const
    {
        int count = 0;
        for (const FakeBackend::Request &request : site.backend.requests())
            count += request.path.startsWith("/photo/2/") ? 1 : 0;
        return count;
    }

    // Must stay ahead of the view: members are built in this order and destroyed in reverse, so
    // the back-end and the program folder outlive the view that uses them.
    PhotoTestSite site;
    ExtraPhotoView view;
};

// Returns null unless the name is in the current catalogue list as well as on an action, so an
// unrelated action with the same text is not taken for a move action. Callers that trigger the
// result directly must have set the catalogues first.
QAction *moveAction(ExtraPhotoView &view, const QString &name)
{
    for (QAction *action : view.findChildren<QAction *>()) {
        if (action->text() == name && view.catalogs().contains(name))
            return action;
    }
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, apart from cleanup() and the slots ending in _data.
// Those fill the table for the test of the same name, which then runs once per row.
class TestPhotoList : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test and every data row. The override cursor and modal dialogs belong to
    // the application, so one left behind would upset the waits of the next test, which take a
    // null cursor to mean that loading is over.
    void cleanup()
    {
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // ---- the rows ---------------------------------------------------------

    void loadsTheOrdersPhotos()
    {
        ListFixture f;
        QVERIFY(f.loadAndDownload());

        const FakeBackend::Request request = f.site.commands("load_all_photo").first();
        QCOMPARE(request.queryValue("r"), QString("AppMarkPhoto"));
        QCOMPARE(request.queryValue("pid"), QString("42"));
        QCOMPARE(request.queryValue("name"), kAll);
        QCOMPARE(rowTexts(f.view), QStringList({"主图", "门", "窗", "墙", "顶", "添加图片"}));
        QCOMPARE(f.view.record(0), mainPhoto());
        QCOMPARE(f.view.record(2).value("id").toString(), QString("102"));
        // The add item has no photo record behind it, but it does carry an icon of its own.
        QVERIFY(f.view.record(5).isEmpty());
        QCOMPARE(f.view.firstIndex().row(), 0);
        QVERIFY(!f.view.model()->index(5, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

        // Each missing file was fetched once; the main photo is cached under the pid.
        QCOMPARE(f.site.photoRequests("m/42.png"), 1);
        for (const QString id : {"101", "102", "103", "104"}) {
            QCOMPARE(f.site.photoRequests("e/t" + id + ".png"), 1);
            QCOMPARE(f.site.photoRequests("e/" + id + ".png"), 1);
        }
        // One request for the main photo, which fills both photo/thumb and photo/file, and two for
        // each of the four extras: 1 + 4 * 2 = 9.
        QCOMPARE(f.photoRequestCount(), 9);
        QVERIFY(f.site.program.exists("photo/file/42.jpg"));
        QVERIFY(!f.site.program.exists("photo/file/900.jpg"));

        // With everything cached a reload fetches no file.
        QVERIFY(f.load());
        // The count runs on from the first load, so an unchanged 9 means that no further file was
        // requested.
        QCOMPARE(f.photoRequestCount(), 9);
        QCOMPARE(rowTexts(f.view).size(), 6);
    }

    void iconsShowOnScreenAfterARefresh()
    {
        ListFixture f({extraPhoto(101, "门", 1)});
        QVERIFY(f.loadAndDownload(1));
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));

        // The rows were built before the files arrived: their icons are empty
        // until "刷新图片" reads the cache again.
        QVERIFY(f.view.model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        f.view.doRefresh();
        // Grabbed after the refresh, since the image is a snapshot and would not pick up icons set
        // later.
        const QImage screen = f.view.viewport()->grab().toImage();
        // Samples every second pixel in both directions, which is dense enough for an area the
        // size of a thumbnail. The tolerance is needed because the pictures come back from .jpg
        // files, and JPEG does not keep colours exactly.
        auto shows = [&](const QColor &colour) {
            for (int y = 0; y < screen.height(); y += 2)
                for (int x = 0; x < screen.width(); x += 2)
                    if (near(screen.pixelColor(x, y), colour, 20))
                        return true;
            return false;
        };
        QVERIFY(shows(Qt::red));     // the main photo's thumbnail
        QVERIFY(shows(Qt::green));   // the extra photo's thumbnail
    }

    void recordsWhoseIdsAreNoPlainIdsAreSkipped()
    {
        QVariantList extras = {extraPhoto(101, "门", 1)};
        // A path that climbs out of the folder, a dot, a space and an empty id. All four records
        // share one picture address, so a single zero count at the end covers every one of them.
        for (const QString id : {"../../evil", "7.a", "7 a", ""}) {
            QVariantMap bad = extraPhoto(0, "坏", 2);
            bad["id"] = id;
            bad["thumb_url"] = "e/bad.png";
            bad["file_url"] = "e/bad.png";
            extras << bad;
        }
        ListFixture f(extras);
        // Five records are in the list, but only the one with a plain id may leave a file in each
        // folder.
        QVERIFY(f.loadAndDownload(1));
        QCOMPARE(rowTexts(f.view), QStringList({"主图", "门", "添加图片"}));
        QCOMPARE(f.site.photoRequests("e/bad.png"), 0);
    }

    void idsWithLettersAreListedAndFetched()
    {
        // The id is replaced after the record is built, and the addresses with it, so that they
        // match the paths the fixture serves for "P105". The id must then appear unchanged in the
        // cached file names.
        QVariantMap lettered = extraPhoto(0, "窗", 2);
        lettered["id"] = "P105";
        lettered["thumb_url"] = "e/tP105.png";
        lettered["file_url"] = "e/P105.png";
        ListFixture f({extraPhoto(101, "门", 1), lettered});
        QVERIFY(f.loadAndDownload(2));
        QCOMPARE(rowTexts(f.view), QStringList({"主图", "门", "窗", "添加图片"}));
        QVERIFY(f.site.program.exists("photo/Extrathumb/P105.jpg"));
        QVERIFY(f.site.program.exists("photo/Extrafile/P105.jpg"));
    }

    // Photos whose files announce a huge picture: refused from their header,
    // nothing cached, no icon, memory as it was; a later load asks again and
    // is refused again as cheaply.
    void picturesOverThePixelLimitAreNotCached()
    {
        ListFixture f({extraPhoto(101, "门", 1)});
        // 20000 * 20000 is 400 million pixels, about 1.6 GB at four bytes each. Decoding even one
        // such picture would go far beyond the growth allowed below.
        const QByteArray bomb = hugePng(QSize(20000, 20000));
        const QByteArray bits = hugePng(QSize(100000, 100000), 1);
        f.site.servePhoto("m/42.png", bomb);
        f.site.servePhoto("e/t101.png", bits);
        f.site.servePhoto("e/101.png", bomb);
        // Measured once the test pictures exist, so that their own bytes do not count as growth.
        const qint64 before = residentKilobytes();
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(f.load());
            // Nothing was cached, so each round has to ask for all three files again: 3 requests
            // after the first round and 6 after the second.
            QVERIFY(waitUntil([&] { return f.photoRequestCount() == 3 * round; }));
            // The list's reply and the three photos' replies are in and handled.
            QVERIFY(f.site.waitForAnswered(4 * round));
            f.view.doRefresh();
        }
        // Covers both rounds together. The limit is in kilobytes: 200 * 1024 kB is 200 MB.
        const qint64 grown = residentKilobytes() - before;
        QVERIFY2(grown < 200 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
        for (const char *folder : {"photo/thumb", "photo/file", "photo/Extrathumb", "photo/Extrafile"})
            QVERIFY2(QDir(f.site.program.filePath(folder)).entryList(QDir::Files).isEmpty(), folder);
        for (int row : {0, 1})
            QVERIFY(f.view.model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        QCOMPARE(rowTexts(f.view), QStringList({"主图", "门", "添加图片"}));
    }

    // The label follows the catalogue that was loaded, so the same action reads differently for
    // the whole order and for a single catalogue.
    void insertActionNamesWhatItDoes_data()
    {
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QString>("text");
        QTest::newRow("all catalogues") << kAll << "添加图片";
        QTest::newRow("one catalogue") << "客厅" << "插入图片";
    }

    void insertActionNamesWhatItDoes()
    {
        QFETCH(QString, catalog);
        QFETCH(QString, text);
        ListFixture f;
        QVERIFY(f.load(catalog));
        QCOMPARE(f.view.insertAction()->text(), text);
        QCOMPARE(f.site.commands("load_all_photo").first().queryValue("name"), catalog);
    }

    void unreadableListKeepsTheRows_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error page") << 200 << QByteArray("<html>Fatal error</html>");
        QTest::newRow("empty") << 200 << QByteArray();
        // The body is a valid list, so only the status can cause the refusal. Had it been
        // accepted, the view would hold two rows instead of six.
        QTest::newRow("server error") << 500 << listReply({});
    }

    void unreadableListKeepsTheRows()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        ListFixture f;
        QVERIFY(f.loadAndDownload());
        // Has to exist before the load, because the dialog it answers is raised while the reply is
        // being handled.
        DialogAnswerer dialogs;
        f.site.backend.setCommand("load_all_photo", FakeBackend::text(body, status));
        QVERIFY(f.load());
        QVERIFY(dialogs.waitForDialogs(1));
        QCOMPARE(dialogs.last().text, QString("解析错误"));
        QCOMPARE(rowTexts(f.view).size(), 6);
    }

    void anOlderListReplyIsDropped()
    {
        ListFixture f;
        // Drops the fixture's fixed replies so that the handler decides the answer to each
        // request.
        f.site.backend.clearReplies();
        f.site.backend.setHandler([](const FakeBackend::Request &request) {
            const QString pid = request.queryValue("pid");
            FakeBackend::Reply reply = FakeBackend::json(
                listReply({extraPhoto(pid == "41" ? 141 : 101, pid == "41" ? "旧" : "新", 1)}));
            // Holds back the reply for order 41, so the request sent first is answered last.
            reply.delayMs = pid == "41" ? 400 : 0;
            return reply;
        });
        f.view.loadAllPhoto("41", kAll);
        // The first request must have arrived before the second load starts. Otherwise the two
        // would not be under way together and nothing would be overtaken.
        QVERIFY(f.site.backend.waitForRequests(1));
        f.view.loadAllPhoto("42", kAll);
        QVERIFY(waitUntil([&] { return QApplication::overrideCursor() == nullptr; }));
        QCOMPARE(rowTexts(f.view), QStringList({"主图", "新", "添加图片"}));
        QCOMPARE(f.view.pid(), QString("42"));
    }

    void aFailedDownloadIsTriedAgainOnTheNextLoad()
    {
        ListFixture f({extraPhoto(101, "门", 1)});
        // Only the thumbnail fails. The full picture is still served, which shows that one failed
        // file does not hold up the other.
        f.site.backend.setPath("/photo/2/e/t101.png", FakeBackend::status(404, "<html>not found</html>"));
        QVERIFY(f.load());
        QVERIFY(waitUntil([&] { return f.site.program.exists("photo/Extrafile/101.jpg"); }));
        // The list's reply and the three photos' replies are in and handled.
        QVERIFY(f.site.waitForAnswered(4));
        QVERIFY(!f.site.program.exists("photo/Extrathumb/101.jpg"));

        f.site.servePhoto("e/t101.png", imageBytes(Qt::green, "PNG", QSize(20, 20)));
        QVERIFY(f.load());
        QVERIFY(waitUntil([&] { return f.site.program.exists("photo/Extrathumb/101.jpg"); }));
        // The thumbnail was asked for twice, once failing and once succeeding, while the full
        // picture was already cached and is not fetched again.
        QCOMPARE(f.site.photoRequests("e/t101.png"), 2);
        QCOMPARE(f.site.photoRequests("e/101.png"), 1);
    }

    // ---- upload -----------------------------------------------------------

    void uploadSendsThePhoto_data()
    {
        // The new photo's priority places it behind the current row: halfway between two
        // neighbours (2 and 3 give 2.5), or half a step past the last extra (4 gives 4.5). The
        // main photo puts it ahead of the first extra, and without a current item "0" is sent.
        QTest::addColumn<QVariantList>("extras");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<QString>("priority");
        QTest::newRow("add item: after the last") << fourExtras() << 5 << "4.5";
        QTest::newRow("last extra: after it") << fourExtras() << 4 << "4.5";
        QTest::newRow("between extras 2 and 3") << fourExtras() << 2 << "2.5";
        QTest::newRow("main photo: before the first") << fourExtras() << 0 << "0.5";
        QTest::newRow("no current item") << fourExtras() << -1 << "0";
        QTest::newRow("main photo, no extras") << QVariantList() << 0 << "0.5";
        QTest::newRow("add item, no extras") << QVariantList() << 1 << "0.5";
        // The midpoint of 1 and 1.0000000001 needs twelve significant digits. Qt's default of six
        // would send "1" and give the new photo the same priority as its neighbour.
        QTest::newRow("close priorities stay apart")
            << QVariantList({extraPhoto(101, "门", 1), extraPhoto(102, "窗", 1.0000000001)}) << 1 << "1.00000000005";
        // With six digits this would turn into "1.23457e+06", losing both the half step and the
        // plain notation.
        QTest::newRow("large priority") << QVariantList({extraPhoto(101, "门", 1234567)}) << 2 << "1234567.5";
    }

    void uploadSendsThePhoto()
    {
        QFETCH(QVariantList, extras);
        QFETCH(int, currentRow);
        QFETCH(QString, priority);
        ListFixture f(extras);
        QVERIFY(f.loadAndDownload(extras.size()));
        f.setCurrentRow(currentRow);

        const QByteArray png = imageBytes(Qt::magenta, "PNG", QSize(32, 24));
        QVERIFY(f.site.program.writeFile("in/门.png", png));
        // The reply to an upload is the bare id of the new photo, which then names the cached
        // files.
        f.site.backend.setCommand("add_extra_photo", FakeBackend::text("205"));
        DialogAnswerer dialogs;
        dialogs.chooseFile(f.site.program.filePath("in/门.png"));
        // Returns once the upload has been answered, so the checks below need no wait. The file
        // choice must therefore be queued beforehand.
        f.view.insertAction()->trigger();

        // The file dialog is the only one: a successful upload shows no message.
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.last().className, QString("QFileDialog"));
        QCOMPARE(dialogs.last().title, QString("请选择图片"));
        const QList<FakeBackend::Request> uploads = f.site.commands("add_extra_photo");
        QCOMPARE(uploads.size(), 1);
        const FakeBackend::Request &upload = uploads.first();
        QCOMPARE(upload.method, QByteArray("POST"));
        QCOMPARE(upload.queryValue("r"), QString("AppMarkPhoto"));
        QCOMPARE(upload.queryValue("pid"), QString("42"));
        // The name sent is the file name without its extension, while the file part of the form
        // keeps "门.png".
        QCOMPARE(upload.queryValue("name"), QString("门"));
        QCOMPARE(upload.queryValue("priority"), priority);
        QCOMPARE(upload.queryValue("catlog_name"), kAll);
        const QList<FakeBackend::Request::Part> parts = upload.multipartParts();
        QStringList names;
        for (const auto &part : parts)
            names << part.name;
        QCOMPARE(names, QStringList({"action", "sfile", "password", "description", "agree"}));
        QCOMPARE(parts.at(0).data, QByteArray("file_upload"));
        QCOMPARE(parts.at(1).fileName, QString("门.png"));
        // The server gets the chosen file byte for byte. Only the local copies are converted to
        // JPEG.
        QCOMPARE(parts.at(1).data, png);
        QCOMPARE(parts.at(4).data, QByteArray("1"));

        // The photo is cached under its new id, and the list reloads.
        for (const QString path : {"photo/Extrafile/205.jpg", "photo/painter/205.jpg"}) {
            QVERIFY2(isJpeg(f.site.program.readFile(path)), qPrintable(path));
            QVERIFY(near(QImage(f.site.program.filePath(path)).pixelColor(16, 12), Qt::magenta));
        }
        // The fixture's own load and the one started by the upload make two. The reload runs on
        // after the upload call has returned, so it is waited for, and so is its cursor, which
        // cleanup() would otherwise find still set.
        QVERIFY(waitUntil([&] { return f.site.commands("load_all_photo").size() == 2; }));
        QVERIFY(waitUntil([&] { return QApplication::overrideCursor() == nullptr; }));
    }

    // An upload counts as accepted only if the status is good and the whole reply is a positive
    // number. The last row has a usable id, so there it is the status alone that refuses it.
    void uploadRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::newRow("error text") << 200 << "error: too large";
        QTest::newRow("zero") << 200 << "0";
        QTest::newRow("negative") << 200 << "-3";
        QTest::newRow("number and text") << 200 << "12abc";
        QTest::newRow("path") << 200 << "../../x";
        QTest::newRow("empty") << 200 << "";
        QTest::newRow("server error") << 500 << "17";
    }

    void uploadRefused()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        ListFixture f;
        QVERIFY(f.loadAndDownload());
        QVERIFY(f.site.program.writeFile("in/门.png", imageBytes(Qt::magenta, "PNG", QSize(8, 8))));
        f.site.backend.setCommand("add_extra_photo", FakeBackend::text(reply.toUtf8(), status));
        // Listed before the attempt, so that the comparison afterwards reveals an added file as
        // well as a removed one.
        const QStringList extraFiles = QDir(f.site.program.filePath("photo/Extrafile")).entryList(QDir::Files);

        DialogAnswerer dialogs;
        dialogs.chooseFile(f.site.program.filePath("in/门.png"));
        f.view.addExtraPhoto();

        QCOMPARE(f.site.commands("add_extra_photo").size(), 1);
        // The file dialog and then the failure message, which has no answer queued and is left to
        // the answerer's default.
        QCOMPARE(dialogs.count(), 2);
        QCOMPARE(dialogs.last().title, QString("提示"));
        QVERIFY(dialogs.last().text.startsWith("上传图片失败"));
        // For the empty reply this holds trivially, since every string contains the empty one.
        // That case rests on the other checks.
        QVERIFY(dialogs.last().text.contains(reply));
        QCOMPARE(QDir(f.site.program.filePath("photo/Extrafile")).entryList(QDir::Files), extraFiles);
        QVERIFY(!f.site.program.exists("photo/painter"));
        // A reload of the list would hold the wait cursor until its reply.
        QVERIFY(waitUntil([] { return QApplication::overrideCursor() == nullptr; }));
        // Leaves time for a request sent late. Counted at once, a repeated upload or a reload
        // could be missed. The single list request is the fixture's own.
        settle(100);
        QCOMPARE(f.site.commands("add_extra_photo").size(), 1);
        QCOMPARE(f.site.commands("load_all_photo").size(), 1);
    }

    void cancellingTheFileDialogUploadsNothing()
    {
        ListFixture f;
        QVERIFY(f.load());
        DialogAnswerer dialogs;
        dialogs.reject();
        f.view.addExtraPhoto();
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(f.site.commands("add_extra_photo").size(), 0);
    }

    void valuesArriveAsTyped()
    {
        ListFixture f;
        // In a query, "&" separates values, "#" ends the address and "+" can be read as a space.
        // The literal "%20" must arrive as three characters, which fails if the percent sign is
        // not encoded itself.
        const QString catalog = "客厅&卧室#1+2 %20";
        QVERIFY(f.load(catalog));
        QCOMPARE(f.site.commands("load_all_photo").first().queryValue("name"), catalog);

        const QString fileName = "门#2 & 窗=3+";
        QVERIFY(f.site.program.writeFile("in/" + fileName + ".png", imageBytes(Qt::red, "PNG", QSize(8, 8))));
        f.site.backend.setCommand("add_extra_photo", FakeBackend::text("206"));
        DialogAnswerer dialogs;
        dialogs.chooseFile(f.site.program.filePath("in/" + fileName + ".png"));
        f.setCurrentRow(5);
        f.view.addExtraPhoto();
        // value(0) gives an empty request if none was sent, so the comparisons fail instead of
        // reading past the end of the list.
        const FakeBackend::Request upload = f.site.commands("add_extra_photo").value(0);
        QCOMPARE(upload.queryValue("name"), fileName);
        QCOMPARE(upload.queryValue("priority"), QString("4.5"));
        QCOMPARE(upload.queryValue("catlog_name"), catalog);

        // Row 1 is an extra photo. The add item made current for the upload cannot be renamed.
        f.setCurrentRow(1);
        f.site.backend.setCommand("rename_photo", FakeBackend::text("yes"));
        dialogs.inputText("a&b=c#d");
        f.view.renamePhoto();
        QCOMPARE(f.site.commands("rename_photo").value(0).queryValue("name"), QString("a&b=c#d"));
    }

    // ---- item actions -----------------------------------------------------

    void contextMenuOffersWhatTheRowAllows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("moveMenu");
        QTest::newRow("main photo") << 0 << false;
        QTest::newRow("extra photo") << 2 << true;
        QTest::newRow("add item") << 5 << false;
        QTest::newRow("no current item") << -1 << false;
    }

    void contextMenuOffersWhatTheRowAllows()
    {
        QFETCH(int, row);
        QFETCH(bool, moveMenu);
        ListFixture f;
        QVERIFY(f.load());
        // Supplies the two entries expected in the move sub-menu.
        f.view.setCatalogs({"客厅", "卧室"});
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        f.setCurrentRow(row);

        QStringList texts;
        // The point is the same in every case, so it is the current row that decides what the menu
        // holds. The texts are read while the menu is open, and closing it lets the call return.
        QVERIFY(contextMenuAt(f.view.viewport(), QPoint(20, 20), [&](QMenu *menu) {
            texts = menuTexts(menu);
            menu->close();
        }));

        // These entries are offered for every row, even where the action will be refused. Only the
        // move sub-menu depends on the row.
        QStringList expected = {"添加图片", "删除图片", "下载图片", "重命名", "-", "刷新图片(&V)"};
        if (moveMenu)
            expected << "转移至>客厅|卧室";
        QCOMPARE(texts, expected);
    }

    void refusedActionsSendNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete main photo") << "delete" << 0 << "改图片为原始图片,无法进行操作！";
        QTest::newRow("rename main photo") << "rename" << 0 << "产品图片无法修改!";
        // Four actions for each of the two rows without a photo. All of them are ignored silently,
        // whereas deleting or renaming the main photo explains itself. Downloading the main photo
        // is missing here because it is allowed.
        for (int row : {5, -1}) {
            const QByteArray where = row == 5 ? " add item" : " nothing";
            QTest::newRow("delete" + where) << "delete" << row << "";
            QTest::newRow("rename" + where) << "rename" << row << "";
            QTest::newRow("download" + where) << "download" << row << "";
            QTest::newRow("move" + where) << "move" << row << "";
        }
        QTest::newRow("move main photo") << "move" << 0 << "";
    }

    void refusedActionsSendNothing()
    {
        QFETCH(QString, action);
        QFETCH(int, row);
        QFETCH(QString, message);
        ListFixture f;
        QVERIFY(f.loadAndDownload());
        f.view.setCatalogs({"客厅"});
        // Forgets the requests of the initial load, so the count below has to stay at zero.
        f.site.backend.clearRequests();
        // Anything sent by mistake would be accepted and could change the rows, so a wrong request
        // cannot hide behind a failed reply.
        f.site.backend.setDefaultReply(FakeBackend::text("yes"));
        f.setCurrentRow(row);

        DialogAnswerer dialogs;
        // A confirmation that does open is answered with yes. The refusal must then come from the
        // view itself and not from a declined dialog.
        dialogs.setDefaultAccept(true);
        if (action == "delete")
            f.view.delExtraPhoto();
        else if (action == "rename")
            f.view.renamePhoto();
        else if (action == "download")
            f.view.reloadPhoto();
        else
            moveAction(f.view, "客厅")->trigger();
        settle(100);

        QCOMPARE(f.site.backend.requestCount(), 0);
        QCOMPARE(rowTexts(f.view).size(), 6);
        QCOMPARE(dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // Only an exact "yes" with a good status removes the row; "yes, but" counts as a refusal. The
    // unconfirmed case has a willing reply ready, so it is the dialog alone that stops it.
    void deletePhoto_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("yes") << true << 200 << "yes" << true;
        QTest::newRow("refused") << true << 200 << "no" << false;
        QTest::newRow("yes in a sentence") << true << 200 << "yes, but" << false;
        QTest::newRow("server error") << true << 500 << "yes" << false;
        QTest::newRow("not confirmed") << false << 200 << "yes" << false;
    }

    void deletePhoto()
    {
        QFETCH(bool, confirm);
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(bool, deleted);
        ListFixture f;
        QVERIFY(f.load());
        f.site.backend.setCommand("del_extra_photo", FakeBackend::text(reply.toUtf8(), status));
        f.setCurrentRow(2);
        // Connected before the call, because the signal has already been sent by the time deletion
        // returns. Its first argument is the name of the deleted photo.
        QSignalSpy deletedSpy(&f.view, &ExtraPhotoView::delPhotoOk);

        DialogAnswerer dialogs;
        if (confirm)
            dialogs.accept();
        else
            dialogs.reject();
        f.view.delExtraPhoto();

        QCOMPARE(dialogs.seen().first().title, QString("提示"));
        QCOMPARE(dialogs.seen().first().text, QString("确定删除？"));
        const QList<FakeBackend::Request> sent = f.site.commands("del_extra_photo");
        QCOMPARE(sent.size(), confirm ? 1 : 0);
        if (confirm) {
            QCOMPARE(sent.first().queryValue("pid"), QString("42"));
            QCOMPARE(sent.first().queryValue("extra_id"), QString("102"));
        }
        if (deleted) {
            QCOMPARE(rowTexts(f.view), QStringList({"主图", "门", "墙", "顶", "添加图片"}));
            QCOMPARE(deletedSpy.count(), 1);
            QCOMPARE(deletedSpy.first().first().toString(), QString("窗"));
            QCOMPARE(dialogs.count(), 1);
        } else {
            QCOMPARE(rowTexts(f.view).size(), 6);
            QCOMPARE(deletedSpy.count(), 0);
            // A refusal adds one message after the question. Without confirmation the question
            // stays alone.
            QCOMPARE(dialogs.texts(), confirm ? QStringList({"确定删除？", "删除失败"}) : QStringList({"确定删除？"}));
        }
    }

    void renamePhoto_data()
    {
        // A null string and an empty one differ in Qt, so null can mark the cancelled dialog
        // without ruling out typed text.
        QTest::addColumn<QString>("typed");   // null: cancelled
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("yes") << "后门" << "yes" << true << "后门" << "";
        QTest::newRow("refused") << "后门" << "no" << true << "窗" << "重命名失败";
        // The unchanged name is confirmed and the server would agree, yet no request is needed.
        QTest::newRow("unchanged") << "窗" << "yes" << false << "窗" << "";
        QTest::newRow("cancelled") << QString() << "yes" << false << "窗" << "";
    }

    void renamePhoto()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reply);
        QFETCH(bool, sent);
        QFETCH(QString, text);
        QFETCH(QString, message);
        ListFixture f;
        QVERIFY(f.load());
        f.site.backend.setCommand("rename_photo", FakeBackend::text(reply.toUtf8()));
        f.setCurrentRow(2);

        DialogAnswerer dialogs;
        if (typed.isNull())
            dialogs.reject();
        else
            dialogs.inputText(typed);
        f.view.renamePhoto();

        QCOMPARE(dialogs.seen().first().title, QString("重命名"));
        QCOMPARE(dialogs.seen().first().text, QString("输入名称"));
        const QList<FakeBackend::Request> requests = f.site.commands("rename_photo");
        QCOMPARE(requests.size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(requests.first().queryValue("id"), QString("102"));
            QCOMPARE(requests.first().queryValue("name"), typed);
        }
        QCOMPARE(rowTexts(f.view).at(2), text);
        if (!message.isEmpty()) {
            QCOMPARE(dialogs.last().title, QString("提示"));
            QCOMPARE(dialogs.last().text, message);
        } else {
            QCOMPARE(dialogs.count(), 1);
        }
    }

    // Two separate rules: nothing is sent if the target is the catalogue on show, and after a
    // "yes" the row goes only if a single catalogue is on show, since the photo still belongs to
    // the full list.
    void moveToCatalogue_data()
    {
        QTest::addColumn<QString>("onShow");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("message");
        QTest::newRow("moved away") << "客厅" << "卧室" << "yes" << true << true << "";
        QTest::newRow("moved while all are on show") << kAll << "卧室" << "yes" << true << false << "";
        QTest::newRow("to the catalogue on show") << "客厅" << "客厅" << "yes" << false << false << "";
        QTest::newRow("refused") << "客厅" << "卧室" << "no" << true << false << "转移失败!!";
        // The action is looked up by a text equal to the catalogue name, so the "&" must be kept
        // there as it is and also reach the server intact.
        QTest::newRow("target with signs") << "客厅" << "A&B#1" << "yes" << true << true << "";
    }

    void moveToCatalogue()
    {
        QFETCH(QString, onShow);
        QFETCH(QString, target);
        QFETCH(QString, reply);
        QFETCH(bool, sent);
        QFETCH(bool, removed);
        QFETCH(QString, message);
        ListFixture f;
        QVERIFY(f.load(onShow));
        f.view.setCatalogs({"客厅", "卧室", "A&B#1"});
        f.site.backend.setCommand("remove_photo_catlog", FakeBackend::text(reply.toUtf8()));
        // Row 3 is the extra with id 103, named "墙".
        f.setCurrentRow(3);

        DialogAnswerer dialogs;
        moveAction(f.view, target)->trigger();

        const QList<FakeBackend::Request> requests = f.site.commands("remove_photo_catlog");
        QCOMPARE(requests.size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(requests.first().queryValue("pid"), QString("42"));
            QCOMPARE(requests.first().queryValue("id"), QString("103"));
            QCOMPARE(requests.first().queryValue("name"), target);
        }
        QCOMPARE(rowTexts(f.view).contains("墙"), !removed);
        QCOMPARE(rowTexts(f.view).size(), removed ? 5 : 6);
        QCOMPARE(dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void setCatalogsReplacesTheMoveActions()
    {
        ListFixture f;
        f.view.setCatalogs({"客厅", "卧室"});
        f.view.setCatalogs({"厨房"});
        QCOMPARE(f.view.catalogs(), QStringList({"厨房"}));
        QVERIFY(moveAction(f.view, "厨房"));
        QVERIFY(!moveAction(f.view, "客厅"));
        int moveActions = 0;
        // Searches the actions directly, because moveAction() returns null for a name no longer in
        // the list even if its old action still exists. The old actions must be gone as soon as
        // setCatalogs() returns, as no events are processed in between.
        for (QAction *action : f.view.findChildren<QAction *>())
            moveActions += action->text() == "客厅" || action->text() == "卧室" ? 1 : 0;
        QCOMPARE(moveActions, 0);
    }

    // The main photo refreshes two cached files from one request, an extra photo refreshes each of
    // its two files from its own address.
    void downloadFetchesAfresh_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("fetched");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("main photo") << 0 << QStringList{"m/42.png"} << QStringList{"photo/thumb/42.jpg", "photo/file/42.jpg"};
        QTest::newRow("extra photo") << 3 << QStringList{"e/t103.png", "e/103.png"}
                                     << QStringList{"photo/Extrathumb/103.jpg", "photo/Extrafile/103.jpg"};
    }

    void downloadFetchesAfresh()
    {
        QFETCH(int, row);
        QFETCH(QStringList, fetched);
        QFETCH(QStringList, files);
        ListFixture f;
        // Everything is cached at this point, so an ordinary load would fetch nothing. Only the
        // explicit download can bring in the new pictures.
        QVERIFY(f.loadAndDownload());
        // Newer versions on the server.
        for (const QString &relative : fetched)
            f.site.servePhoto(relative, imageBytes(Qt::cyan, "PNG", QSize(10, 10)));
        f.setCurrentRow(row);
        f.view.reloadPhoto();
        // Waits on the content and not on the files' existence, since old versions are already
        // there. A file that cannot be read yet counts as not ready. Pixel (5, 5) lies in the
        // middle of the 10 by 10 picture.
        QVERIFY(waitUntil([&] {
            for (const QString &file : files) {
                const QImage image(f.site.program.filePath(file));
                if (image.isNull() || !near(image.pixelColor(5, 5), Qt::cyan))
                    return false;
            }
            return true;
        }));
        for (const QString &relative : fetched)
            QCOMPARE(f.site.photoRequests(relative), 2);
        // Nothing but the chosen photo is fetched: 9 + 1 = 10 requests for the main photo and 9 +
        // 2 = 11 for an extra.
        QCOMPARE(f.photoRequestCount(), 9 + fetched.size());
    }
};

// Creates the QApplication that widgets need before running the tests. The include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPhotoList)
#include "tst_photolist.moc"
