// The more-information dialog at class level against the fake back-end: the
// extra attributes as plain editors, read-only, the photo path asked for
// synchronously and the photo fetched from the back-end's root into the photo
// cache (file and thumbnail only for a good image), and the write-back.
#include "fakebackend.h"
#include "hugepng.h"
#include "mynetwork.h"
#include "moreinfodlg.h"
#include "orderattrwidget.h"
#include "orderdata.h"
#include "photomanager.h"
#include "smalldisk.h"
#include "tempprogramdir.h"
#include "windowtesting.h"
#include "toolkitflavour.h"
#include "ui_moreinfodlg.h"
#include "xcombobox.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using namespace WindowTesting;

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// The records keep a reference to their alias table.
const QMap<QString, QString> Aliases;

// The order holds one ordinary attribute (颜色) and two extra ones. 把手 comes with a value list and
// parallel prices, so 银 costs 5 and 金 costs 8; 锁 has neither list and stands for free text. The
// parent owns the order, so a test need not delete it.
OrderData *makeOrder(QObject *parent, const QString &photoId)
{
    auto *order = new OrderData(Aliases, parent);
    order->set_photo_id(photoId);
    order->addAttr("颜色", "yanse", {"白", "黑"}, "白", {"10", "20"}, "10");
    order->addExtraAttr("把手", "bashou", {"银", "金"}, "银", {"5", "8"}, "5");
    order->addExtraAttr("锁", "suo", {}, "A型", {}, "");
    return order;
}


} // namespace

// The back-end lives for the whole run, while the program folder and the owner of the orders are
// made anew around each test. That is why init() has to set the default replies again.
class TestMoreInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void extraAttributes();
    void readOnly();
    void photoStored();
    void photoStoredAsItCame_data();
    void photoStoredAsItCame();
    void photoNotStored_data();
    void photoNotStored();
    void photoOnAFullDisk_data();
    void photoOnAFullDisk();
    void laterRequestWins();
    void writeBack();

private:
    FakeBackend *m_backend = nullptr;
    TempProgramDir *m_prog = nullptr;
    QObject *m_owner = nullptr;
};

void TestMoreInfo::initTestCase()
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    m_backend = new FakeBackend(this);
    // The dialog's requests build on this address: a command is appended to its query as &cmd=...,
    // and a photo path is resolved against its folder, so upload/p/55.png becomes
    // /app/upload/p/55.png.
    MyNetwork::instance()->setUrl(m_backend->url("/app/index.php?uid=7&uname=zs"));
}

// The new program folder has to exist before the photo cache is dropped, because the next cache to
// be made should settle in it. Replies are cleared first and then set to the good case: a valid
// path and a green picture of 800 x 200.
void TestMoreInfo::init()
{
    m_prog = new TempProgramDir;
    m_owner = new QObject;
    PhotoManager::deleteInstance();   // a cache in this test's program folder
    m_backend->clearReplies();
    m_backend->clearRequests();
    m_backend->setCommand("load_photo_url", FakeBackend::text("upload/p/55.png"));
    m_backend->setPath("/app/upload/p/55.png", FakeBackend::text(imageBytes(Qt::green, "PNG", QSize(800, 200))));
}

// The order of the steps matters: traffic has to end first, then the orders go, then the cache,
// and the program folder last, since the cache works with files inside it.
void TestMoreInfo::cleanup()
{
    QTRY_VERIFY(settled());
    QTest::qWait(100);   // requests still on their way are not counted in the next test
    delete m_owner;
    PhotoManager::deleteInstance();
    delete m_prog;
}

void TestMoreInfo::extraAttributes()
{
    MoreInfoDlg dlg;
    QCOMPARE(dlg.windowTitle(), QString("更多信息"));
    QCOMPARE(dlg.size(), QSize(618, 472));
    QCOMPARE(dlg.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    dlg.setOrder(makeOrder(m_owner, "55"), false);
    dlg.show();
    // The OK button stays hidden even though this order is editable, so a write-back has to be
    // started through doSave(), as writeBack() does.
    QVERIFY(dlg.form()->tbOk->isHidden());
    QVERIFY(dlg.form()->tbCancel->isVisible());

    // The extra attributes only, with plain captions.
    QList<OrderAttrWidget *> widgets = dlg.attrWidgets();
    // The order has three attributes, but 颜色 is an ordinary one and must not turn up here.
    QCOMPARE(widgets.size(), 2);
    QCOMPARE(widgets.at(0)->label(), QString("把手"));
    QCOMPARE(widgets.at(1)->label(), QString("锁"));
    // Entry 1 joins the second value with the second price, 金 and 8, which shows that the two
    // lists are paired by index.
    QCOMPARE(widgets.at(0)->comboBox()->itemText(1), QString("金       8元"));
    for (OrderAttrWidget *w : widgets) {
        QVERIFY(w->caption()->styleSheet().isEmpty());
        QVERIFY(dlg.form()->view->widget()->isAncestorOf(w));
    }

    // Enter walks nowhere.
    dlg.activateWindow();
    // QApplication::focusWidget() gives a widget only while a window of the application is active,
    // so the focus checks below have to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    widgets.at(1)->focusInput();
    QTRY_COMPARE(QApplication::focusWidget(), widgets.at(1)->lineEdit());
    // Return in a QDialog can press a default button. Here it must neither move the focus nor
    // close the dialog.
    QTest::keyClick(widgets.at(1)->lineEdit(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), widgets.at(1)->lineEdit());
    QVERIFY(dlg.isVisible());

    // A second order replaces the editors.
    auto *other = new OrderData(Aliases, m_owner);
    other->addExtraAttr("高", "gao", {}, "2000", {}, "");
    dlg.setOrder(other, false);
    QCOMPARE(dlg.attrWidgets().size(), 1);
    // The list of editors alone would not show whether the two old widgets still exist. Searching
    // the children does: they must be gone by the time setOrder() returns, not just dropped from
    // the list.
    QCOMPARE(dlg.findChildren<OrderAttrWidget *>().size(), 1);

    // Cancel hides it.
    QTest::mouseClick(dlg.form()->tbCancel, Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

void TestMoreInfo::readOnly()
{
    MoreInfoDlg dlg;
    dlg.setOrder(makeOrder(m_owner, "55"), true);
    dlg.show();
    OrderAttrWidget *handle = dlg.attrWidgets().at(0);
    OrderAttrWidget *lock = dlg.attrWidgets().at(1);
    // Typing must leave both kinds of editor alone, the line edit of 锁 as well as the combo box of
    // 把手.
    QTest::keyClicks(lock->lineEdit(), "x");
    QCOMPARE(lock->value(), QString("A型"));
    QTest::keyClicks(handle->comboBox(), "x");
    QCOMPARE(handle->value(), QString("银"));
    // The list still chooses.
    handle->comboBox()->setCurrentIndex(1);
    // QComboBox sends activated() for a choice made by the user, not for setCurrentIndex(), so the
    // test sends it by hand to act as the user. The price then has to follow the value, from 5 to
    // 8.
    emit handle->comboBox()->activated(1);
    QCOMPARE(handle->value(), QString("金"));
    QCOMPARE(handle->price(), QString("8"));
}

void TestMoreInfo::photoStored()
{
    MoreInfoDlg dlg;
    dlg.setOrder(makeOrder(m_owner, "55"), false);
    // The path was asked for before setOrder() returned, then the photo
    // (its request may already be in while setOrder() waited for the path,
    // and on a busy machine even its reply).
    QVERIFY(m_backend->requestCount() >= 1);
    QCOMPARE(m_backend->requests().at(0).target, QByteArray("/app/index.php?uid=7&uname=zs&cmd=load_photo_url&pid=55"));
    // Pending downloads are kept by photo id. The entry for 55 is there until its reply has been
    // dealt with, so an empty map is also right if the reply was quick.
    QVERIFY(dlg.photoRequests().isEmpty() || dlg.photoRequests().keys() == QStringList{"55"});
    QVERIFY(m_backend->waitForRequests(2));
    QCOMPARE(m_backend->requests().at(1).target, QByteArray("/app/upload/p/55.png"));
    QTRY_VERIFY(dlg.photoRequests().isEmpty());

    // The cached file is called .jpg whatever its format. QImage::fromData() goes by the content,
    // so the PNG bytes can still be read back.
    const QImage file = QImage::fromData(m_prog->readFile("photo/file/55.jpg"));
    QCOMPARE(file.size(), QSize(800, 200));
    // The server's bytes, not encoded again.
    QCOMPARE(m_prog->readFile("photo/file/55.jpg"), imageBytes(Qt::green, "PNG", QSize(800, 200)));
    QVERIFY(near(file.pixel(10, 10), Qt::green));
    const QImage thumb = QImage::fromData(m_prog->readFile("photo/thumb/55.jpg"));
    // The thumbnail is 300 wide and keeps the proportions: 300 / 800 = 0.375, and 200 * 0.375 =
    // 75. The label shows a picture of the same size.
    QCOMPARE(thumb.size(), QSize(300, 75));
    const QPixmap shown = dlg.form()->lPhoto->pixmap(Qt::ReturnByValue);
    QCOMPARE(shown.size(), QSize(300, 75));
    QVERIFY(settled());

    // The next filling clears the photo until its own arrives.
    m_backend->setCommand("load_photo_url", FakeBackend::text("x/none.png"));
    dlg.setOrder(makeOrder(m_owner, "56"), false);
    QVERIFY(dlg.form()->lPhoto->pixmap(Qt::ReturnByValue).isNull());
}

// Small pictures are enlarged for the thumbnail: 300 / 64 = 4.6875, and 48 * 4.6875 = 225. The
// last row shows that a photo id need not be a number.
void TestMoreInfo::photoStoredAsItCame_data()
{
    QTest::addColumn<QString>("photoId");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("JPEG") << "55" << imageBytes(Qt::red, "JPG", QSize(64, 48));
    QTest::newRow("PNG") << "55" << imageBytes(Qt::red, "PNG", QSize(64, 48));
    QTest::newRow("BMP") << "55" << imageBytes(Qt::red, "BMP", QSize(64, 48));
    QTest::newRow("id with letters") << "P55" << imageBytes(Qt::red, "JPG", QSize(64, 48));
}

void TestMoreInfo::photoStoredAsItCame()
{
    QFETCH(QString, photoId);
    QFETCH(QByteArray, body);
    // The address ends in .png for all the rows, so neither it nor the .jpg name of the cached
    // file tells the real format.
    m_backend->setPath("/app/upload/p/55.png", FakeBackend::text(body));
    MoreInfoDlg dlg;
    dlg.setOrder(makeOrder(m_owner, photoId), false);
    QVERIFY(m_backend->waitForRequests(2));
    QCOMPARE(m_backend->requests().at(0).queryValue("pid"), photoId);
    QTRY_VERIFY(dlg.photoRequests().isEmpty());
    QTRY_COMPARE(m_prog->readFile("photo/file/" + photoId + ".jpg"), body);
    const QImage thumb = QImage::fromData(m_prog->readFile("photo/thumb/" + photoId + ".jpg"));
    QCOMPARE(thumb.size(), QSize(300, 225));
    // The point lies well inside the 300 x 225 picture. The colour is compared with near() because
    // JPEG and scaling may shift it a little.
    QVERIFY(near(dlg.form()->lPhoto->pixmap(Qt::ReturnByValue).toImage().pixel(150, 100), Qt::red));
}

void TestMoreInfo::photoNotStored_data()
{
    QTest::addColumn<QString>("photoId");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("kind");   // 0 error page, 1 HTTP error with an image, 2 dropped, 3 no path, 4 huge picture
    QTest::addColumn<int>("requests");
    QTest::newRow("error page") << "55" << QByteArray("upload/p/55.png") << 0 << 2;
    QTest::newRow("server error") << "55" << QByteArray("upload/p/55.png") << 1 << 2;
    QTest::newRow("no answer") << "55" << QByteArray("upload/p/55.png") << 2 << 2;
    // An empty path resolves to the folder of the back-end address, /app/, so a second request
    // still goes out and brings the error page.
    QTest::newRow("no path: the root") << "55" << QByteArray() << 0 << 2;
    // An id with a path in it is turned down before anything is sent: even the question for the
    // photo path stays out, hence 0 requests.
    QTest::newRow("id that names no file") << "../55" << QByteArray("upload/p/55.png") << 3 << 0;
    QTest::newRow("picture over the pixel limit") << "55" << QByteArray("upload/p/55.png") << 4 << 2;
}

void TestMoreInfo::photoNotStored()
{
    QFETCH(QString, photoId);
    QFETCH(QByteArray, path);
    QFETCH(int, kind);
    QFETCH(int, requests);
    // An earlier photo is put in place without a thumbnail. A failed download that overwrites the
    // file, or one that makes a thumbnail, then shows up in the checks at the end.
    const QByteArray old = imageBytes(Qt::blue, "JPG", QSize(20, 20));
    QVERIFY(m_prog->writeFile("photo/file/55.jpg", old));
    FakeBackend::Reply reply = FakeBackend::text("<html>not found</html>");
    // The body is a proper picture here, so only the HTTP status 500 can keep it out of the cache.
    if (kind == 1)
        reply = FakeBackend::status(500, imageBytes(Qt::red, "PNG", QSize(20, 20)));
    if (kind == 2)
        reply.drop = true;
    // 20000 x 20000 is 400 million pixels, about 1.6 GB at four bytes each if the picture were
    // decoded.
    if (kind == 4)
        reply = FakeBackend::text(hugePng(QSize(20000, 20000)));
    // Measured after the reply has been built, so that the memory for making the huge PNG is not
    // counted against the dialog.
    const qint64 before = residentKilobytes();
    m_backend->setCommand("load_photo_url", FakeBackend::text(path));
    m_backend->setPath("/app/upload/p/55.png", reply);
    m_backend->setPath("/app/", reply);

    MoreInfoDlg dlg;
    dlg.setOrder(makeOrder(m_owner, photoId), false);
    m_backend->waitForRequests(requests);
    QTRY_VERIFY(dlg.photoRequests().isEmpty());
    // Leaves time for a request that should not be sent to reach the back-end before the count is
    // checked.
    QTest::qWait(100);
    QCOMPARE(m_backend->requestCount() >= requests, true);
    if (requests == 0)
        QCOMPARE(m_backend->requestCount(), 0);
    if (path.isEmpty() && requests)
        QCOMPARE(m_backend->requests().at(1).path, QString("/app/"));
    QCOMPARE(m_prog->readFile("photo/file/55.jpg"), old);
    QVERIFY(!m_prog->exists("photo/thumb/55.jpg"));
    QVERIFY(dlg.form()->lPhoto->pixmap(Qt::ReturnByValue).isNull());
    // One file means the old one and nothing beside it, such as a half-written download.
    QCOMPARE(QDir(m_prog->filePath("photo/file")).entryList(QDir::Files).size(), 1);
    const qint64 grown = residentKilobytes() - before;
    // The bound is 200 MB, far below the 1.6 GB a decoded huge picture would take, yet wide enough
    // for ordinary growth.
    QVERIFY2(grown < 200 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
}

// The photo arrives whole but the disk has no room for it: the cached files
// stay as they were, nothing else is left behind, the cache tells it as a
// warning, and the photo is shown all the same.
void TestMoreInfo::photoOnAFullDisk_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("freeKb");
    for (const SmallDisk::Case &c : SmallDisk::cases())
        QTest::newRow(c.name) << c.bytes << c.freeKb;
}

void TestMoreInfo::photoOnAFullDisk()
{
    QFETCH(int, bytes);
    QFETCH(int, freeKb);
    // The small disk goes over the photo folder before the old files are written, since a mount
    // hides what was in the folder until then. Where mounting is not possible the test is skipped.
    SmallDisk disk(m_prog->filePath("photo"), 256);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QByteArray old = imageBytes(Qt::blue, "JPG", QSize(20, 20));
    QVERIFY(m_prog->writeFile("photo/file/55.jpg", old));
    QVERIFY(m_prog->writeFile("photo/thumb/55.jpg", old));
    const QStringList before = disk.entries();
    const QByteArray body = noiseImageBytes("JPEG", bytes);   // stored as it comes
    // Guards the test itself: if the photo fitted into the free space, the failure under test
    // would not happen.
    QVERIFY(body.size() > freeKb * 1024);
    m_backend->setPath("/app/upload/p/55.png", FakeBackend::text(body));
    QVERIFY(disk.leaveFree(freeKb));

    // Has to be announced before setOrder(). QTest also fails the test if the expected message
    // does not come, so this checks the warning and does not merely silence it.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("photo file not stored, the earlier one stays: %1: %2")
                                                      .arg(m_prog->filePath("photo/file/55.jpg"), SmallDisk::noSpaceText())));
    MoreInfoDlg dlg;
    dlg.setOrder(makeOrder(m_owner, "55"), false);
    QVERIFY(m_backend->waitForRequests(2));
    QTRY_VERIFY(dlg.photoRequests().isEmpty());
    QCOMPARE(m_prog->readFile("photo/file/55.jpg"), old);
    QCOMPARE(m_prog->readFile("photo/thumb/55.jpg"), old);
    QCOMPARE(disk.entries(), before);
    // Neither cached file was replaced, so the photo shown comes from the bytes received and does
    // not depend on storing them.
    QCOMPARE(dlg.form()->lPhoto->pixmap(Qt::ReturnByValue).size(), QSize(300, 300));
}

// Both orders carry photo id 55, so the two downloads aim at the same cache file and the same
// label. Red comes 400 ms late, green at once; red must not replace green afterwards.
void TestMoreInfo::laterRequestWins()
{
    FakeBackend::Reply slow = FakeBackend::text(imageBytes(Qt::red, "PNG", QSize(30, 30)));
    slow.delayMs = 400;
    m_backend->setPath("/app/slow.png", slow);
    m_backend->setPath("/app/fast.png", FakeBackend::text(imageBytes(Qt::green, "PNG", QSize(30, 30))));

    MoreInfoDlg dlg;
    m_backend->setCommand("load_photo_url", FakeBackend::text("slow.png"));
    dlg.setOrder(makeOrder(m_owner, "55"), false);
    QNetworkReply *first = dlg.photoRequests().value("55");
    // The path is asked for synchronously, so the first setOrder() has already taken slow.png and
    // this change reaches only the second.
    m_backend->setCommand("load_photo_url", FakeBackend::text("fast.png"));
    dlg.setOrder(makeOrder(m_owner, "55"), false);
    // One entry for the name, holding the later reply.
    QCOMPARE(dlg.photoRequests().size(), 1);
    QVERIFY(dlg.photoRequests().value("55") != first);

    QTRY_VERIFY(dlg.photoRequests().isEmpty());
    // Longer than the 400 ms delay, so a slow reply that still had an effect would have shown it
    // by now.
    QTest::qWait(700);   // the slow reply has come and gone
    QVERIFY(near(QImage::fromData(m_prog->readFile("photo/file/55.jpg")).pixel(5, 5), Qt::green));
    QVERIFY(near(dlg.form()->lPhoto->pixmap(Qt::ReturnByValue).toImage().pixel(5, 5), Qt::green));
}

void TestMoreInfo::writeBack()
{
    OrderData *order = makeOrder(m_owner, "");
    MoreInfoDlg dlg;
    dlg.setOrder(order, false);
    QCOMPARE(m_backend->requestCount(), 0);   // no photo id, nothing asked
    dlg.show();
    QSignalSpy accepted(&dlg, &QDialog::accepted);

    OrderAttrWidget *handle = dlg.attrWidgets().at(0);
    handle->comboBox()->setCurrentIndex(1);
    emit handle->comboBox()->activated(1);
    dlg.attrWidgets().at(1)->lineEdit()->setText("B型");
    // Called directly because the OK button is hidden. It has to store the editors' values in the
    // order and accept the dialog exactly once.
    dlg.doSave();

    QCOMPARE(accepted.count(), 1);
    // The ordinary attribute has no editor here, so its value and price must come through the
    // saving untouched.
    QCOMPARE(order->columnAttrs().size(), 1);
    QCOMPARE(order->columnAttrs().at(0).value, QString("白"));
    QCOMPARE(order->columnAttrs().at(0).price, QString("10"));
    const QList<OrderAttr> extra = order->extraAttrs();
    QCOMPARE(extra.size(), 2);
    QCOMPARE(extra.at(0).value, QString("金"));
    QCOMPARE(extra.at(0).price, QString("8"));
    QCOMPARE(extra.at(1).value, QString("B型"));
    // The price was empty when the attribute was added; after the write-back it reads 0.
    QCOMPARE(extra.at(1).price, QString("0"));
    QCOMPARE(order->attrList().size(), 3);
    QCOMPARE(order->labelValues().value("锁"), QString("B型"));
}

QTEST_MAIN(TestMoreInfo)
#include "tst_orders_moreinfo.moc"
