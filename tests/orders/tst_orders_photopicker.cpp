// The product photo picker against the fake back-end: the catalogue tree,
// the photos of a catalogue with their thumbnails fetched once, typing while
// thumbnails are on their way, picking a photo and Wirrel's design page.
#include "fakebackend.h"
#include "mynetwork.h"
#include "photodlg.h"
#include "photomanager.h"
#include "photomodel.h"
#include "photoview.h"
#include "programstub.h"
#include "tempprogramdir.h"
#include "toolkitflavour.h"
#include "treemodel.h"
#include "ui_photodlg.h"
#include "windowtesting.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeView>

using namespace WindowTesting;

namespace {

// One line per node: the name, a tab, the id. A leading blank puts a node one level down, so
// Hinged (11) and Sliding (12) go under Doors, and Fittings, with no blank, is back at the top.
const QByteArray Catalogue = "Doors\t1\n Hinged\t11\n Sliding\t12\nFittings\t2\n";

// Tests compare a cached thumbnail with a fresh call of this, so the same colour has to give the
// same bytes.
QByteArray png(const QColor &colour)
{
    return imageBytes(colour, "PNG", QSize(24, 24));
}

// Reads the model the view shows, after filtering. The unfiltered list is photoModel(), which can
// have more rows than this returns.
QStringList shownNames(PhotoView *view)
{
    QStringList names;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        names.append(view->model()->index(r, 0).data().toString());
    return names;
}

// Joins column 0 and column 1 of the direct children, giving "Doors/1". A node without an id keeps
// its slash, as in "A/", and grandchildren are left out.
QStringList childNames(const QAbstractItemModel *model, const QModelIndex &parent)
{
    QStringList names;
    for (int r = 0; r < model->rowCount(parent); ++r)
        names.append(model->index(r, 0, parent).data().toString() + "/" + model->index(r, 1, parent).data().toString());
    return names;
}

} // namespace

// The back-end lives for the whole run, while the program folder and the dialog are made anew for
// a test. init() puts replies, requests and delay back to their defaults, so the tests don't
// depend on their order.
class TestPhotoPicker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void catalogueTreeAndClick();
    void treeFromText_data();
    void treeFromText();
    void treeModelEdges();
    void missingThumbnailsFetchedOnce();
    void typingWhileThumbnailsArePending();
    void filterMatchesNamesOnly();
    void olderListIsDropped();
    void searchButton();
    void doubleClickPicks();
    void scriptMenuOpensWirrel();
    void photoFilesOfTheList();

private:
    PhotoDlg *openDialog();
    void setPhotos(const QByteArray &json);
    // Takes a command name or a path, because commands share /index.php and differ in cmd, while
    // thumbnails are told apart by path.
    QList<FakeBackend::Request> requests(const QString &cmdOrPath) const;

    FakeBackend *m_backend = nullptr;
    TempProgramDir *m_prog = nullptr;
    PhotoDlg *m_dlg = nullptr;
    QHash<QString, QByteArray> m_photoLists;   // cid -> reply
    int m_thumbDelay = 0;
};

void TestPhotoPicker::initTestCase()
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    m_backend = new FakeBackend(this);
    QVERIFY(m_backend->isListening());
    // The address already has a query, so the program adds its own parameters with "&", as in
    // "&cmd=load_photo&cid=11".
    MyNetwork::instance()->setUrl(m_backend->url("/index.php?uid=7&uname=zs"));
}

void TestPhotoPicker::init()
{
    m_prog = new TempProgramDir;
    QVERIFY(ProgramStub::create(m_prog->filePath("Wirrel.exe")));
    m_backend->clearReplies();
    m_backend->clearRequests();
    m_thumbDelay = 0;
    m_photoLists.clear();
    // The catalogue comes in pieces, so a tree built from the first piece alone would fail the
    // tests.
    m_backend->setCommand("load_catelog", FakeBackend::chunked(FakeBackend::text(Catalogue), 3));
    // The handler looks up m_photoLists and m_thumbDelay when a request arrives, so a test can
    // still change them after init(), as long as it does so before the request.
    m_backend->setHandler([this](const FakeBackend::Request &r) {
        // Lists are answered before the delay is applied, so m_thumbDelay holds back thumbnails
        // but not photo lists. An unknown catalogue id gets an empty list.
        if (r.queryValue("cmd") == "load_photo")
            return FakeBackend::json(m_photoLists.value(r.queryValue("cid"), "[]"));
        // The 404 page is the default. Photos 5 and 7 end up with it, while 6 gets a red image and
        // 8 a blue one, under photo/t/ as well as photo/u/, since just the start and the end of
        // the path are compared.
        FakeBackend::Reply reply = FakeBackend::status(404, "<html>not here</html>");
        if (r.path.startsWith("/photo/") && r.path.endsWith("/6.png"))
            reply = FakeBackend::text(png(Qt::red));
        if (r.path.startsWith("/photo/") && r.path.endsWith("/8.png"))
            reply = FakeBackend::text(png(Qt::blue));
        reply.delayMs = m_thumbDelay;
        return reply;
    });
    m_photoLists.insert("11", R"([{"id":"5","name":"平开门","thumb_url":"photo/t/5.png"},
                                  {"id":"6","name":"推拉门","thumb_url":"photo/t/6.png"},
                                  {"id":"7","name":"Door broken","thumb_url":"photo/t/7.png"}])");
    // The same photos under thumbnail addresses of their own.
    m_photoLists.insert("21", QByteArray(m_photoLists.value("11")).replace("photo/t/", "photo/u/"));
    // The id -1 stands for all photos. The third entry has a path for an id and borrows the
    // thumbnail address of photo 6, so a request made for it would show up in the count for that
    // address.
    m_photoLists.insert("-1", R"([{"id":"6","name":"推拉门","thumb_url":"photo/t/6.png"},
                                  {"id":"8","name":"Window","thumb_url":"photo/t/8.png"},
                                  {"id":"../9","name":"门 bad id","thumb_url":"photo/t/6.png"}])");
}

// The order matters: the dialog goes first, then outstanding replies run out, then the photo
// manager is deleted, and the folder goes last because the cached thumbnails are in it. Dropping
// the manager makes the next test start with a new one. Tests without a dialog leave m_dlg null,
// which delete accepts.
void TestPhotoPicker::cleanup()
{
    delete m_dlg;
    m_dlg = nullptr;
    QTRY_VERIFY(settled());
    // Requests already on their way reach the fake back-end before the next test.
    QTest::qWait(100);
    PhotoManager::deleteInstance();
    delete m_prog;
    m_prog = nullptr;
}

// The dialog belongs to m_dlg and is deleted in cleanup(), also when a check fails halfway through
// a test. Call this once per test, since a second call would overwrite the pointer.
PhotoDlg *TestPhotoPicker::openDialog()
{
    m_dlg = new PhotoDlg;
    m_dlg->show();
    return m_dlg;
}

// Keeps the order of the back-end's own record, so first() and last() on the result mean the
// earliest and the latest matching request.
QList<FakeBackend::Request> TestPhotoPicker::requests(const QString &cmdOrPath) const
{
    QList<FakeBackend::Request> list;
    for (const FakeBackend::Request &r : m_backend->requests()) {
        if (r.queryValue("cmd") == cmdOrPath || r.path == cmdOrPath)
            list.append(r);
    }
    return list;
}

void TestPhotoPicker::catalogueTreeAndClick()
{
    PhotoDlg *dlg = openDialog();
    QCOMPARE(dlg->windowTitle(), QString("选择图片"));
    QVERIFY(dlg->windowFlags() & Qt::WindowMinimizeButtonHint);
    QTreeView *tree = dlg->form()->tvCatelog;
    // The catalogue is loaded without blocking, so the row count is polled until the reply has
    // been turned into nodes.
    QTRY_COMPARE(tree->model()->rowCount(), 2);
    QCOMPARE(requests("load_catelog").size(), 1);
    const QAbstractItemModel *model = tree->model();
    QCOMPARE(childNames(model, QModelIndex()), QStringList({"Doors/1", "Fittings/2"}));
    QCOMPARE(childNames(model, model->index(0, 0)), QStringList({"Hinged/11", "Sliding/12"}));
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("产品目录"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("Id"));
    // The id column is hidden but stays in the model, where the click below finds the id to ask
    // for.
    QVERIFY(tree->isColumnHidden(1));
    QVERIFY(tree->isExpanded(model->index(0, 0)));

    // The user clicks "Hinged": its id, not its name, asks for the photos.
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    // The inner index is Doors, the outer one its first child. Doors has to be expanded, or
    // visualRect() would be empty and the click would miss.
    const QModelIndex hinged = model->index(0, 0, model->index(0, 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(hinged).center());
    // The catalogue was request one, so the second is the one the click caused.
    QVERIFY(m_backend->waitForRequests(2));
    QCOMPARE(requests("load_photo").size(), 1);
    QVERIFY(requests("load_photo").first().target.endsWith("&cmd=load_photo&cid=11"));
    QTRY_COMPARE(shownNames(dlg->form()->photoView), QStringList({"平开门", "推拉门", "Door broken"}));
    QTRY_COMPARE(dlg->form()->photoView->pendingThumbs(), 0);
}

void TestPhotoPicker::treeFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("top");
    QTest::addColumn<QStringList>("firstChildren");
    QTest::newRow("two levels") << QString(Catalogue) << QStringList({"Doors/1", "Fittings/2"})
                                << QStringList({"Hinged/11", "Sliding/12"});
    // The first line counts as top level however far it is indented. B has no indent and becomes
    // its sibling, so A has no children.
    QTest::newRow("indented first line") << "  A\t1\nB\t2\n" << QStringList({"A/1", "B/2"}) << QStringList();
    // Lines that are empty or blank are skipped, and two tabs in a row still lead to the id 2.
    QTest::newRow("empty lines and blanks") << "\nA\t1\n   \n B\t\t2\n\n" << QStringList({"A/1"}) << QStringList({"B/2"});
    // D goes from depth 2 straight back to depth 0, so two open levels have to be closed at once.
    QTest::newRow("back out of two levels") << "A\t1\n B\t2\n  C\t3\nD\t4\n" << QStringList({"A/1", "D/4"})
                                            << QStringList({"B/2"});
    QTest::newRow("name only") << "A\n B\n" << QStringList({"A/"}) << QStringList({"B/"});
}

void TestPhotoPicker::treeFromText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, top);
    QFETCH(QStringList, firstChildren);
    TreeModel model;
    // The texts end in a newline, so split() also hands over an empty last entry, which must not
    // become a node.
    model.buildFromText(text.split('\n'));
    QCOMPARE(childNames(&model, QModelIndex()), top);
    QCOMPARE(childNames(&model, model.index(0, 0)), firstChildren);
}

void TestPhotoPicker::treeModelEdges()
{
    TreeModel model;
    model.buildFromText(QString("A\t1\n B\t2\n  C\t3\n").split('\n'));
    const QModelIndex a = model.index(0, 0);
    const QModelIndex b = model.index(0, 0, a);
    // This index is in column 1, so it reads the id "3". Its parent is still expected to be b in
    // column 0, as views compare parents by index.
    const QModelIndex c = model.index(0, 1, b);
    QCOMPARE(c.data().toString(), QString("3"));
    QCOMPARE(model.parent(c), b);
    QCOMPARE(model.parent(b), a);
    QCOMPARE(model.parent(a), QModelIndex());
    // Children hang on column 0 only. Asked through the id column, A has no rows although B is
    // under it.
    QCOMPARE(model.rowCount(model.index(0, 1)), 0);
    QVERIFY(!model.index(5, 0).isValid());
    QVERIFY(!model.index(0, 0, c).isValid());
    QCOMPARE(model.data(a, Qt::EditRole), QVariant());
    QCOMPARE(model.flags(a), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    QCOMPARE(model.headerData(0, Qt::Vertical), QVariant());
}

void TestPhotoPicker::missingThumbnailsFetchedOnce()
{
    // Photo 5's thumbnail is cached already.
    PhotoManager::instance();
    QImage cached(10, 10, QImage::Format_RGB32);
    cached.fill(Qt::green);
    QVERIFY(cached.save(m_prog->filePath("photo/thumb/5.jpg"), "JPG"));

    PhotoDlg *dlg = openDialog();
    PhotoView *view = dlg->form()->photoView;
    // List 21 has the photos of list 11 under photo/u/, so its requests can be counted apart from
    // those for photo/t/.
    view->loadPhoto("21");
    QTRY_COMPARE(view->model()->rowCount(), 3);
    QTRY_COMPARE(view->pendingThumbs(), 0);
    QTRY_VERIFY(settled());
    QCOMPARE(requests("/photo/u/5.png").size(), 0);
    QCOMPARE(requests("/photo/u/6.png").size(), 1);
    QCOMPARE(requests("/photo/u/7.png").size(), 1);

    // The image is stored as it came; the error page is not stored at all.
    QCOMPARE(m_prog->readFile("photo/thumb/6.jpg"), png(Qt::red));
    QVERIFY(!m_prog->exists("photo/thumb/7.jpg"));
    const QAbstractItemModel *model = view->model();
    QCOMPARE(model->index(0, 0).data(Qt::UserRole).toString(), QString("5"));
    QCOMPARE(model->index(0, 0).data(Qt::WhatsThisRole).toString(), m_prog->filePath("photo/thumb/5.jpg"));
    QVERIFY(!model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(model->index(2, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

    // Loaded again: only the thumbnail that failed is asked for once more
    // (once the list's reply is in, which may come after a first look).
    view->loadPhoto("21");
    QTRY_COMPARE(requests("/photo/u/7.png").size(), 2);
    QTRY_COMPARE(view->pendingThumbs(), 0);
    QTRY_VERIFY(settled());
    QCOMPARE(requests("/photo/u/6.png").size(), 1);
    QCOMPARE(requests("/photo/u/7.png").size(), 2);

    // An id that is no plain number names no cache file and fetches nothing.
    view->loadAllPhotos();
    // The former list has three rows too, so this may pass before the new reply is in. The
    // settled() check after it does the waiting.
    QTRY_COMPARE(view->model()->rowCount(), 3);
    QTRY_VERIFY(settled());
    QCOMPARE(requests("/photo/u/6.png").size(), 1);
    // Zero covers two rows: photo 6 is in the cache already, and the row with the bad id has the
    // same address but must not fetch it.
    QCOMPARE(requests("/photo/t/6.png").size(), 0);
    QCOMPARE(model->index(2, 0).data(Qt::WhatsThisRole).toString(), QString());
    // Put into a cache path unchecked, the id "../9" would lead from photo/thumb/ up to
    // photo/9.jpg.
    QVERIFY(!QFile::exists(m_prog->filePath("photo/9.jpg")));
}

void TestPhotoPicker::typingWhileThumbnailsArePending()
{
    // Keys follow about 40 ms apart and thumbnails take 150 ms, so several lists are replaced
    // while their thumbnails are still coming.
    m_thumbDelay = 150;
    PhotoDlg *dlg = openDialog();
    PhotoView *view = dlg->form()->photoView;
    view->loadAllPhotos();
    QTRY_COMPARE(view->model()->rowCount(), 3);
    QVERIFY(view->pendingThumbs() > 0);

    // Every character reloads the list while thumbnails are on their way.
    for (const QString &c : QStringList{"门", "x", "\b", "\b"}) {
        if (c == "\b")
            QTest::keyClick(dlg->form()->leKeywords, Qt::Key_Backspace);
        else
            typeText(dlg->form()->leKeywords, c);
        QTest::qWait(40);
    }
    typeText(dlg->form()->leKeywords, "推");
    QTRY_VERIFY(settled());
    QTRY_COMPARE(view->pendingThumbs(), 0);
    // One list from loadAllPhotos(), four from the keys in the loop, including the one that
    // empties the field, and one from the last character make six.
    QCOMPARE(requests("load_photo").size(), 6);
    QCOMPARE(shownNames(view), QStringList({"推拉门"}));
    // The last list's thumbnails arrived and show.
    QCOMPARE(m_prog->readFile("photo/thumb/6.jpg"), png(Qt::red));
    // Photo 8 is filtered out by "推" and yet its thumbnail is stored: fetching follows the whole
    // list, not the rows shown.
    QCOMPARE(m_prog->readFile("photo/thumb/8.jpg"), png(Qt::blue));
    QVERIFY(!view->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
}

void TestPhotoPicker::filterMatchesNamesOnly()
{
    PhotoDlg *dlg = openDialog();
    PhotoView *view = dlg->form()->photoView;
    typeText(dlg->form()->leKeywords, "WIN");
    // The source model keeps all three photos, while the filter leaves Window alone, matched by
    // "WIN" without regard to case.
    QTRY_COMPARE(view->photoModel()->rowCount(), 3);
    QTRY_VERIFY(settled());
    QCOMPARE(shownNames(view), QStringList({"Window"}));
    QCOMPARE(requests("load_photo").last().queryValue("cid"), QString("-1"));
    // The id is not looked at.
    view->filter("^8$");
    QTRY_VERIFY(settled());
    QCOMPARE(shownNames(view), QStringList());
    // The text is a pattern, not a plain word: "推拉门" ends in 门 and stays, "门 bad id" merely starts
    // with it and goes.
    view->filter("门$");
    QTRY_VERIFY(settled());
    QCOMPARE(shownNames(view), QStringList({"推拉门"}));
}

void TestPhotoPicker::olderListIsDropped()
{
    // This replaces the handler from init(). List 11 takes 300 ms and is overtaken by the list
    // asked for after it. Thumbnail requests have no cid and get "[]", which is no image, but the
    // names are all this test looks at.
    m_backend->setHandler([this](const FakeBackend::Request &r) {
        FakeBackend::Reply reply = FakeBackend::json(m_photoLists.value(r.queryValue("cid"), "[]"));
        reply.delayMs = r.queryValue("cid") == "11" ? 300 : 0;
        return reply;
    });
    PhotoDlg *dlg = openDialog();
    PhotoView *view = dlg->form()->photoView;
    view->loadPhoto("11");
    view->loadAllPhotos();
    QTRY_VERIFY(settled());
    // Gives a late reply the time to overwrite the newer list, should it still be accepted.
    QTest::qWait(100);
    QCOMPARE(shownNames(view), QStringList({"推拉门", "Window", "门 bad id"}));
}

void TestPhotoPicker::searchButton()
{
    PhotoDlg *dlg = openDialog();
    QTRY_VERIFY(requests("load_catelog").size() == 1);
    QTest::mouseClick(dlg->form()->tbSearch, Qt::LeftButton);
    QTRY_COMPARE(dlg->form()->photoView->model()->rowCount(), 3);
    QCOMPARE(requests("load_photo").last().queryValue("cid"), QString("-1"));
    QTRY_VERIFY(settled());

    // A keyword goes through the filter.
    dlg->form()->leKeywords->blockSignals(true);
    dlg->form()->leKeywords->setText("window");
    dlg->form()->leKeywords->blockSignals(false);
    QTest::mouseClick(dlg->form()->tbSearch, Qt::LeftButton);
    QTRY_VERIFY(settled());
    QCOMPARE(shownNames(dlg->form()->photoView), QStringList({"Window"}));
    QCOMPARE(requests("load_photo").size(), 2);

    // The unused keyword search encodes what it is given.
    dlg->form()->photoView->searchPhoto("a&b 门");
    QTRY_VERIFY(settled());
    // Without encoding, the "&" would end the parameter and the back-end would read the key as
    // "a".
    QCOMPARE(requests("search_photo").first().queryValue("key"), QString("a&b 门"));
}

void TestPhotoPicker::doubleClickPicks()
{
    PhotoDlg *dlg = openDialog();
    PhotoView *view = dlg->form()->photoView;
    view->loadAllPhotos();
    QTRY_COMPARE(view->model()->rowCount(), 3);
    QTRY_VERIFY(settled());
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    QSignalSpy spy(dlg, &PhotoDlg::selected);
    const QModelIndex window = view->model()->index(1, 0);
    // A list view lays out its items after the rows are in, and until then visualRect() is empty
    // and gives no point to click.
    QTRY_VERIFY(!view->visualRect(window).isEmpty());
    doubleClick(view->viewport(), view->visualRect(window).center());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), QVariantList({"8", "Window"}));
    QCOMPARE(dlg->photoId(), QString("8"));
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!dlg->isVisible());
}

void TestPhotoPicker::scriptMenuOpensWirrel()
{
    PhotoDlg *dlg = openDialog();
    PhotoView *view = dlg->form()->photoView;
    view->loadAllPhotos();
    QTRY_COMPARE(view->model()->rowCount(), 3);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));

    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view->viewport(), &event);
    // The menu is open without blocking, so the test can go on, find it among the view's children
    // and close it itself.
    QMenu *menu = view->findChild<QMenu *>();
    QVERIFY(menu);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->isSeparator() ? "-" : action->text());
    QCOMPARE(texts, QStringList({"公式(&S)", "-", "大图(&V)"}));

    // With no current photo the page gets an empty id.
    menu->actions().first()->trigger();
    menu->close();
    const QString wirrel = m_prog->filePath("Wirrel.exe");
    // Waiting for the first start before causing the second fixes the order of the recorded calls,
    // which are compared by position below.
    QVERIFY(ProgramStub::waitForCalls(wirrel, 1));
    view->setCurrentIndex(view->model()->index(1, 0));
    view->scriptAction()->trigger();
    QVERIFY(ProgramStub::waitForCalls(wirrel, 2));
    const QString address = m_backend->url("/index.php?uid=7&uname=zs") + "&cmd=jump&url=script/design&pid=";
    const QList<ProgramStub::Call> calls = ProgramStub::calls(wirrel);
    QCOMPARE(calls.at(0).args, QStringList{address});
    QCOMPARE(calls.at(1).args, QStringList{address + "8"});
}

void TestPhotoPicker::photoFilesOfTheList()
{
    PhotoDlg *dlg = openDialog();
    PhotoView *view = dlg->form()->photoView;
    view->loadPhoto("11");
    QTRY_COMPARE(view->model()->rowCount(), 3);
    QTRY_VERIFY(settled());
    // The files are named by id under photo/file, not photo/thumb. The test puts none there
    // itself, as a QFileInfo can name a path that doesn't exist.
    QFileInfoList files = view->photoFiles();
    QCOMPARE(files.size(), 3);
    QCOMPARE(files.at(1).absoluteFilePath(), m_prog->filePath("photo/file/6.jpg"));
}

QTEST_MAIN(TestPhotoPicker)
#include "tst_orders_photopicker.moc"
