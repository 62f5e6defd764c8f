// The order form and the quick notes against the fake back-end, offscreen:
// attribute columns, the Enter walk, the cached product photo, the quick-note
// menu and settings dialog, the filling by product with its photo download,
// the write-back, and the order table opening the form and the results.
#include "dialoganswerer.h"
#include "fakebackend.h"
#include "hugepng.h"
#include "json.h"
#include "labelbutton.h"
#include "mynetwork.h"
#include "orderattrwidget.h"
#include "orderdata.h"
#include "orderdelegate.h"
#include "orderform.h"
#include "ordermodel.h"
#include "orderview.h"
#include "outitemdlg.h"
#include "outitempanels.h"
#include "quicknote.h"
#include "tempprogramdir.h"
#include "windowtesting.h"
#include "toolkitflavour.h"
#include "xcombobox.h"
#include "ui_orderform.h"
#include "ui_quicknotesettingdlg.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QHeaderView>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

namespace {

using namespace WindowTesting;

// The default answer to load_quick_note. The repeated note shows that duplicates are kept, and the
// ampersand that a menu text needs escaping while the inserted note does not.
const QByteArray QuickNotes = R"([{"content":"加急"},{"content":"送货上门"},{"content":"加急"},{"content":"A&B"}])";

// The colour in the middle of the photo shown, or black when none is.
QRgb shownColour(const OrderForm &form)
{
    // Qt::ReturnByValue picks the overload that returns a pixmap, null when the label has none,
    // instead of a pointer.
    const QPixmap pixmap = form.form()->view->pixmap(Qt::ReturnByValue);
    if (pixmap.isNull())
        return qRgb(0, 0, 0);
    const QImage image = pixmap.toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

// One attribute in the form that addAttr() takes. plist runs parallel to list: with {"白", "黑"} and
// {"10", "20"}, 黑 costs 20. An attribute with an empty list is edited in a line edit, one with
// options in a combo box.
struct Attr {
    QString label, name, value;
    QStringList list, plist;
};

// Builds an order owned by `parent`. Attributes in `column` end up in the form's saBasic area,
// those in `extra` in saMore. Tests pass m_owner, so cleanup() frees the orders after the test's
// own form is gone.
OrderData *makeOrder(QObject *parent, const QString &photoId, const QList<Attr> &column, const QList<Attr> &extra)
{
    // Static, so that the map outlives the orders built with it.
    static const QMap<QString, QString> aliases;
    auto *order = new OrderData(aliases, parent);
    order->set_photo_id(photoId);
    for (const Attr &a : column)
        order->addAttr(a.label, a.name, a.list, a.value, a.plist, QString());
    for (const Attr &a : extra)
        order->addExtraAttr(a.label, a.name, a.list, a.value, a.plist, QString());
    return order;
}

// Labels come in child order, so comparing the result with a list checks the sequence of the
// editors too.
QStringList labelsIn(QScrollArea *area)
{
    QStringList labels;
    for (OrderAttrWidget *w : area->widget()->findChildren<OrderAttrWidget *>())
        labels.append(w->label());
    return labels;
}


} // namespace

// Runs real forms and tables against one fake back-end that lives as long as the test object.
// Around each test function and data row, init() and cleanup() give a new program folder, a new
// owner for orders and an empty request log. Replies must be set before the window that asks for
// them is created, because forms and tables load their data by themselves. Forms are held in
// scoped pointers inside the tests, so they are destroyed before cleanup() deletes the orders they
// point to.
class TestForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void formAtStart();
    void columnsOfAnOrder();
    void enterWalk();
    void photoPath_data();
    void photoPath();
    void cachedPhoto();
    void photoFollowsTheOrder();
    void photoKeepsTheFormSize();
    void photoOverThePixelLimit();
    void reloadsFreeEarlierRecords();
    void quickNoteMenu();
    void quickNoteMenuBadReply_data();
    void quickNoteMenuBadReply();
    void quickNotesAppend();
    void quickNoteSettings();
    void quickNoteViewRows();
    void loadProduct();
    void productPhotoDownload_data();
    void productPhotoDownload();
    void writeBack();
    void tableOpensFormAndResults();

private:
    // The caller owns the returned form.
    OrderForm *newForm();
    // An order table in `window`, shown once its two-column header is in;
    // null when the header does not come.
    OrderView *showOrderView(QWidget &window);
    // Created once in initTestCase() as a child of this object; init() only resets its replies and
    // requests.
    FakeBackend *m_backend = nullptr;
    // Holds the photo cache, photo/resize. A new one for each test keeps a photo stored by one
    // test from sparing the next a download.
    TempProgramDir *m_prog = nullptr;
    // Parent of the orders that makeOrder() builds.
    QObject *m_owner = nullptr;
};

void TestForm::initTestCase()
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    m_backend = new FakeBackend(this);
    QVERIFY(m_backend->isListening());
    // The address already carries a query, so a command is added with "&": the quick notes are
    // asked for as "/index.php?uid=7&uname=zs&cmd=load_quick_note".
    MyNetwork::instance()->setUrl(m_backend->url("/index.php?uid=7&uname=zs"));
}

void TestForm::init()
{
    m_prog = new TempProgramDir;
    m_owner = new QObject;
    m_backend->clearReplies();
    m_backend->clearRequests();
    // Each form asks for the quick notes when it is created. Tests that need another answer
    // replace this one before they call newForm().
    m_backend->setCommand("load_quick_note", FakeBackend::json(QuickNotes));
}

void TestForm::cleanup()
{
    // Arriving photos are written into the program folder, so it must not be deleted while a
    // download is still under way.
    QTRY_VERIFY(settled());
    delete m_owner;
    delete m_prog;
}

void TestForm::cleanupTestCase()
{
    // The network thread must not be busy with a request when the program ends.
    QTest::qWait(300);
}

// The view is a child of `window`, which therefore has to outlive its use. Callers check the
// result for null before they go on.
OrderView *TestForm::showOrderView(QWidget &window)
{
    // Set before the view exists, since nothing here asks for the header explicitly. The two
    // entries are the two columns waited for below.
    m_backend->setCommand("load_order_header", FakeBackend::json(
        R"([{"label":"订单号","name":"order_code"},{"label":"颜色","name":"yanse"}])"));
    auto *view = new OrderView(&window);
    window.resize(800, 400);
    view->resize(800, 400);
    window.show();
    // The 30 seconds are an upper bound; the wait ends as soon as both columns are in.
    return QTest::qWaitFor([view] { return view->orderModel()->columnCount() == 2; }, 30000) ? view : nullptr;
}

OrderForm *TestForm::newForm()
{
    // Taken before the form is built, so that its request cannot slip in uncounted.
    const int requests = m_backend->requestCount();
    auto *form = new OrderForm;
    // Every form asks for the quick notes once.
    m_backend->waitForRequests(requests + 1);
    // The request has reached the back-end by now, but the reply may still be on its way. Tests
    // that use the menu wait for quickNoteMenu() to become non-null.
    return form;
}

void TestForm::formAtStart()
{
    QScopedPointer<OrderForm> form(newForm());
    // init() emptied the log, so the form's own request is expected first.
    QCOMPARE(m_backend->requests().at(0).target, QByteArray("/index.php?uid=7&uname=zs&cmd=load_quick_note"));
    QCOMPARE(form->windowTitle(), QString("订单信息"));
    QCOMPARE(form->size(), QSize(857, 601));
    const Qt::WindowFlags flags = form->windowFlags();
    // The window type shares its integer with the button hints and has to be masked out before
    // comparing.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    form->show();
    // isVisible() is false for every child of a hidden window. Only after show() does it tell the
    // hidden OK button from the visible cancel button.
    QVERIFY(!form->form()->pbOk->isVisible());
    QVERIFY(form->form()->pbCancel->isVisible());
    QCOMPARE(form->form()->lbOutItem->text(), QString("查看后台(计算结果)"));
    QCOMPARE(form->form()->tbNote->text(), QString("快捷备注"));

    // The link asks for the calculation results; cancel only hides.
    QSignalSpy outItem(form.data(), &OrderForm::sOutItem);
    QTest::mouseClick(form->form()->lbOutItem, Qt::LeftButton);
    QCOMPARE(outItem.count(), 1);
    QTest::mouseClick(form->form()->pbCancel, Qt::LeftButton);
    QVERIFY(!form->isVisible());
}

void TestForm::columnsOfAnOrder()
{
    QScopedPointer<OrderForm> form(newForm());
    OrderData *first = makeOrder(m_owner, "1",
        {{"颜色", "yanse", "白", {"白", "黑"}, {"10", "20"}}, {"宽", "kuan", "900", {}, {}}},
        {{"把手", "bashou", "银", {"银", "金"}, {"5", "8"}}});
    form->setOrder(first);
    form->show();
    QCOMPARE(form->order(), first);
    QCOMPARE(labelsIn(form->form()->saBasic), (QStringList{"颜色", "宽"}));
    QCOMPARE(labelsIn(form->form()->saMore), (QStringList{"把手"}));
    // attrWidgets() lists the basic editors first and the extra ones after them, so index 2 below
    // is 把手.
    QCOMPARE(form->attrWidgets().size(), 3);
    for (OrderAttrWidget *w : form->attrWidgets())
        QCOMPARE(w->caption()->styleSheet(), QString("font-weight:bold;"));
    OrderAttrWidget *handle = form->attrWidgets().at(2);
    // An entry's text joins option and price, while value() gives the bare option.
    QCOMPARE(handle->comboBox()->itemText(1), QString("金       8元"));
    QCOMPARE(handle->value(), QString("银"));
    QVERIFY(handle->comboBox()->isVisible());
    QVERIFY(form->attrWidgets().at(1)->lineEdit()->isVisible());

    // The second order replaces every editor of the first.
    OrderData *second = makeOrder(m_owner, "2", {{"高", "gao", "2000", {}, {}}}, {});
    form->setOrder(second);
    QCOMPARE(labelsIn(form->form()->saBasic), (QStringList{"高"}));
    QCOMPARE(labelsIn(form->form()->saMore), QStringList());
    // Checked without a turn of the event loop in between: the replaced editors must stop being
    // children of the form within setOrder() itself.
    QCOMPARE(form->findChildren<OrderAttrWidget *>().size(), 1);
    // Neither order has a cached photo, so the requests for both have to finish while the form
    // still exists.
    QTRY_VERIFY(settled());
}

void TestForm::enterWalk()
{
    QScopedPointer<OrderForm> form(newForm());
    form->setOrder(makeOrder(m_owner, "1", {{"a", "a", "1", {}, {}}, {"b", "b", "x", {"x", "y"}, {}}},
                             {{"c", "c", "3", {}, {}}}));
    // The order above exists to be replaced. The walk has to follow these four editors and must
    // not stumble over the earlier three.
    form->setOrder(makeOrder(m_owner, "1",
        {{"颜色", "yanse", "白", {"白", "黑"}, {}}, {"宽", "kuan", "900", {}, {}}},
        {{"把手", "bashou", "银", {"银", "金"}, {}}, {"锁", "suo", "", {}, {}}}));
    form->show();
    form->activateWindow();
    // Keyboard focus is given only in the active window, so the walk cannot start before this.
    QVERIFY(QTest::qWaitForWindowActive(form.data()));

    const QList<OrderAttrWidget *> widgets = form->attrWidgets();
    QCOMPARE(widgets.size(), 4);
    // An editable combo box keeps the focus itself and hands keys to its line edit.
    const QList<QWidget *> inputs = {widgets.at(0)->comboBox(), widgets.at(1)->lineEdit(),
                                     widgets.at(2)->comboBox(), widgets.at(3)->lineEdit()};
    widgets.at(0)->focusInput();
    QTRY_COMPARE(QApplication::focusWidget(), inputs.at(0));
    // Each key goes to whatever has the focus, so every step starts where the last one ended: 颜色,
    // 宽, then across from the basic to the extra area to 把手, and 锁.
    for (int i = 1; i < inputs.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), inputs.at(i));
    }
    // After the last editor, the notes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    // Reached with the keypad's Enter, while the steps above used Return, so both keys are
    // covered.
    QTRY_COMPARE(QApplication::focusWidget(), form->form()->teNote);
    // A QDialog may take Enter as a click on its default button; here the key must move the focus
    // and leave the form open.
    QVERIFY(form->isVisible());

    // A signal from anything but an editor walks nowhere.
    form->moveToNext();
    QCOMPARE(QApplication::focusWidget(), form->form()->teNote);
}

// Ids of letters, digits, underscore and minus give a path. The empty id and those with a dot,
// slash, backslash or blank give an empty one.
void TestForm::photoPath_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("names");
    QTest::newRow("number") << "77" << true;
    // The id is kept as text: this must name 007.jpg, where a number would turn into 7.jpg.
    QTest::newRow("leading zero") << "007" << true;
    QTest::newRow("letters") << "ab1" << true;
    QTest::newRow("letters first") << "P1001" << true;
    QTest::newRow("underscore and minus") << "p_1-2" << true;
    QTest::newRow("negative") << "-1" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "P1001.png" << false;
    // Joined to the folder, this would mean photo/77.jpg, one level above the cache.
    QTest::newRow("parent folder") << "../77" << false;
    QTest::newRow("dots") << ".." << false;
    QTest::newRow("separator") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("blank") << "7 7" << false;
}

void TestForm::photoPath()
{
    QFETCH(QString, id);
    QFETCH(bool, names);
    const QString path = OrderForm::photoPath(id);
    if (names) {
        QCOMPARE(path, m_prog->filePath("photo/resize/" + id + ".jpg"));
        // The folder must exist once a path has been handed out, so that a download can be written
        // there.
        QVERIFY(QFileInfo(m_prog->filePath("photo/resize")).isDir());
    } else {
        QVERIFY(path.isEmpty());
    }
}

void TestForm::cachedPhoto()
{
    QVERIFY(m_prog->writeFile("photo/resize/77.jpg", imageBytes(Qt::green, "JPG")));
    QVERIFY(m_prog->writeFile("photo/resize/78.jpg", imageBytes(Qt::blue, "PNG")));   // any format reads
    // A cached file that does not decode counts as missing, so order 79 leads to a download.
    QVERIFY(m_prog->writeFile("photo/resize/79.jpg", "<html>not found</html>"));
    // A decoy for the id "../77": if the form followed that path, it would show red instead of
    // nothing.
    QVERIFY(m_prog->writeFile("photo/77.jpg", imageBytes(Qt::red, "JPG")));

    m_backend->setCommand("download_photo", FakeBackend::status(404, "<html>not found</html>"));
    QScopedPointer<OrderForm> form(newForm());
    form->setOrder(makeOrder(m_owner, "77", {}, {}));
    // JPEG is lossy, so colours are compared with near() and not for equality.
    QVERIFY(near(shownColour(*form), Qt::green));
    form->setOrder(makeOrder(m_owner, "78", {}, {}));
    QVERIFY(near(shownColour(*form), Qt::blue));

    // No readable photo: none is shown (never the last order's), and the
    // order's own is asked for.
    const int requests = m_backend->requestCount();
    form->setOrder(makeOrder(m_owner, "79", {}, {}));
    // Photo 78 was on show just before, so black proves that it was taken down and not merely left
    // unreplaced.
    QCOMPARE(shownColour(*form), qRgb(0, 0, 0));
    // True when a photo request for `pid` was logged with exactly the expected target; false when
    // there was none.
    auto asked = [this](const QString &pid) {
        for (const FakeBackend::Request &r : m_backend->requests()) {
            if (r.queryValue("cmd") == "download_photo" && r.queryValue("pid") == pid)
                return r.target == "/index.php?uid=7&uname=zs&cmd=download_photo&pid=" + pid.toUtf8();
        }
        return false;
    };
    QVERIFY(m_backend->waitForRequests(requests + 1));
    QTRY_VERIFY(asked("79"));
    form->setOrder(makeOrder(m_owner, "78", {}, {}));
    QVERIFY(near(shownColour(*form), Qt::blue));
    form->setOrder(makeOrder(m_owner, "80", {}, {}));
    QCOMPARE(shownColour(*form), qRgb(0, 0, 0));
    // Still counted from before order 79: one request for 79 and one for 80, with none for the
    // cached 78 in between.
    QVERIFY(m_backend->waitForRequests(requests + 2));
    QTRY_VERIFY(asked("80"));
    QTRY_VERIFY(settled());
    // An id that climbs out of the photo folder reads and asks for nothing.
    form->setOrder(makeOrder(m_owner, "78", {}, {}));
    form->setOrder(makeOrder(m_owner, "../77", {}, {}));
    QCOMPARE(shownColour(*form), qRgb(0, 0, 0));
    // Gives a request that should not have been sent time to reach the log.
    QTest::qWait(50);
    // Two photos asked for, each once (a request of an earlier test may still
    // come in: only this test's photos count).
    QStringList sent;
    for (const FakeBackend::Request &r : m_backend->requests()) {
        const QString pid = r.queryValue("pid");
        // Ids of this test begin with 7 or 8. "../77" begins with a dot, so the slash is what
        // would catch it; the ids 1 and 2 of earlier tests are passed over.
        if (r.queryValue("cmd") == "download_photo" && (pid.startsWith("7") || pid.startsWith("8") || pid.contains('/')))
            sent << pid;
    }
    QCOMPARE(sent, (QStringList{"79", "80"}));
    // The failed downloads stored nothing.
    QCOMPARE(QDir(m_prog->filePath("photo/resize")).entryList(QDir::Files).size(), 3);
}

void TestForm::photoFollowsTheOrder()
{
    // Photo 91 arrives at once, 92 late.
    m_backend->setHandler([](const FakeBackend::Request &request) {
        if (request.queryValue("cmd") != "download_photo")
            return FakeBackend::status(404);
        const QString pid = request.queryValue("pid");
        FakeBackend::Reply reply = FakeBackend::text(imageBytes(pid == "92" ? Qt::red : Qt::blue, "PNG"));
        // The delay leaves time to switch to another order before photo 92 arrives.
        reply.delayMs = pid == "92" ? 600 : 0;
        return reply;
    });
    QVERIFY(m_prog->writeFile("photo/resize/77.jpg", imageBytes(Qt::green, "JPG")));
    QScopedPointer<OrderForm> form(newForm());
    form->show();
    form->setOrder(makeOrder(m_owner, "77", {}, {}));
    QVERIFY2(near(shownColour(*form), Qt::green), qPrintable(QStringLiteral("%1 %2x%3").arg(shownColour(*form), 0, 16)
        .arg(form->form()->view->pixmap(Qt::ReturnByValue).width()).arg(form->form()->view->pixmap(Qt::ReturnByValue).height())));

    // An order whose photo is not cached: nothing until its photo arrives.
    form->setOrder(makeOrder(m_owner, "91", {}, {}));
    // No events have been processed since setOrder(), so the reply cannot have been handled yet,
    // however fast it was.
    QCOMPARE(shownColour(*form), qRgb(0, 0, 0));
    QTRY_VERIFY(near(shownColour(*form), Qt::blue));
    QVERIFY(m_prog->exists("photo/resize/91.jpg"));

    // A photo that arrives after the form moved on fills the cache only.
    form->setOrder(makeOrder(m_owner, "92", {}, {}));
    QCOMPARE(shownColour(*form), qRgb(0, 0, 0));
    form->setOrder(makeOrder(m_owner, "77", {}, {}));
    QVERIFY(near(shownColour(*form), Qt::green));
    // The file's appearance proves that the late reply was handled. Only then does the check for
    // green below say that it left the display alone.
    QTRY_VERIFY(m_prog->exists("photo/resize/92.jpg"));
    QTRY_VERIFY(settled());
    QVERIFY(near(shownColour(*form), Qt::green));
    // Opened again, it comes from the cache.
    const int requests = m_backend->requestCount();
    form->setOrder(makeOrder(m_owner, "92", {}, {}));
    // Shown at once, without waiting, which a download could not achieve.
    QVERIFY(near(shownColour(*form), Qt::red));
    QTest::qWait(50);
    // The log has not grown: the cached file made a second request for 92 needless.
    QCOMPARE(m_backend->requestCount(), requests);
}

// A picture of horizontal bands, black on top, white below: the bands show
// whether it was drawn stretched.
QByteArray bandedPhoto(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The upper half is dark red (200, 0, 0), which lies within the limits of the red count in
    // photoKeepsTheFormSize(): red above 150, green below 60.
    for (int y = 0; y < size.height() / 2; ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(200, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void TestForm::photoKeepsTheFormSize()
{
    // One photo larger than the window, one small and one very tall, so the fit is bound by
    // different sides. The content is PNG despite the file names, since the reader goes by
    // content.
    QVERIFY(m_prog->writeFile("photo/resize/81.jpg", bandedPhoto(QSize(2400, 1800))));
    QVERIFY(m_prog->writeFile("photo/resize/82.jpg", bandedPhoto(QSize(300, 200))));
    QVERIFY(m_prog->writeFile("photo/resize/83.jpg", bandedPhoto(QSize(200, 1600))));
    QScopedPointer<OrderForm> form(newForm());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.data()));
    QCOMPARE(form->size(), QSize(857, 601));
    QLabel *view = form->form()->view;
    // 81 comes round again at the end, to show that the photos in between left no lasting change
    // in the sizes.
    for (const char *id : {"81", "82", "83", "81"}) {
        form->setOrder(makeOrder(m_owner, id, {}, {}));
        const QSize photo = form->photo().size();
        QVERIFY(!photo.isEmpty());
        // A new pixmap changes the label's size hint, and the layout reacts through posted events.
        // Without this, a form that grows would still report its old size below.
        QCoreApplication::processEvents();
        QCOMPARE(form->size(), QSize(857, 601));
        // A larger minimum hint would let the layout push the window beyond its size, even if it
        // had not done so yet.
        QVERIFY(form->minimumSizeHint().width() <= 857 && form->minimumSizeHint().height() <= 601);
        // The whole photo fits the label, as large as it can, undistorted.
        const QSize shown = view->pixmap(Qt::ReturnByValue).size();
        const QSize room = view->contentsRect().size();
        QVERIFY2(shown.width() <= room.width() && shown.height() <= room.height(), id);
        // One side has to fill the label, with a pixel allowed for rounding. This also means that
        // a small photo is enlarged.
        QVERIFY2(shown.width() >= room.width() - 1 || shown.height() >= room.height() - 1, id);
        const double aspect = double(photo.width()) / photo.height();
        // The slack covers whole-pixel rounding, which weighs most on narrow photos: 200 x 1600
        // shown 400 high is 50 wide, and one pixel more or less is already 2 %.
        QVERIFY2(qAbs(double(shown.width()) / shown.height() - aspect) < aspect * 0.03,
                 qPrintable(QStringLiteral("%1: %2x%3 shown in %4x%5").arg(QLatin1String(id)).arg(shown.width())
                                .arg(shown.height()).arg(room.width()).arg(room.height())));
        // On screen: the red half of the painted photo is half its height.
        const QImage screen = view->grab().toImage();
        // A single column down the middle is enough, because the bands are horizontal and run
        // across the whole photo.
        const int x = screen.width() / 2;
        int red = 0, white = 0;
        for (int y = 0; y < screen.height(); ++y) {
            const QRgb p = screen.pixel(x, y);
            red += qRed(p) > 150 && qGreen(p) < 60 ? 1 : 0;
            white += qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230 ? 1 : 0;
        }
        // Equal counts mean that the halves kept their proportion, and a sum equal to the pixmap's
        // height means that the label painted it unscaled. The slack of two covers rows where the
        // bands blend.
        QVERIFY2(qAbs(red - white) <= 2 && qAbs(red + white - shown.height()) <= 2,
                 qPrintable(QStringLiteral("%1: %2 red, %3 white, %4 high").arg(QLatin1String(id)).arg(red).arg(white).arg(shown.height())));
    }
    // The form follows its own resizing, the photo with it.
    const QSize before = view->pixmap(Qt::ReturnByValue).size();
    // The photo on show is 81, at 4:3. In a label that grows both ways it must get wider, which
    // the last check relies on.
    form->resize(1000, 700);
    auto fitted = [view] {
        const QSize shown = view->pixmap(Qt::ReturnByValue).size();
        const QSize room = view->contentsRect().size();
        return shown.width() <= room.width() && shown.height() <= room.height()
               && (shown.width() >= room.width() - 1 || shown.height() >= room.height() - 1);
    };
    // The refit may come with later layout events, hence the retry. Asking for a greater width
    // keeps the old pixmap, which also fits the larger label, from passing.
    QTRY_VERIFY(fitted() && view->pixmap(Qt::ReturnByValue).width() > before.width());
}

void TestForm::photoOverThePixelLimit()
{
    // Cached or downloaded, a file that announces a huge picture shows
    // nothing, is not stored and takes no memory.
    QVERIFY(m_prog->writeFile("photo/resize/84.jpg", hugePng(QSize(20000, 20000))));
    m_backend->setCommand("download_photo", FakeBackend::text(hugePng(QSize(100000, 100000), 1)));
    QVERIFY(m_prog->writeFile("photo/resize/77.jpg", imageBytes(Qt::green, "JPG")));
    QScopedPointer<OrderForm> form(newForm());
    // Measured once the files and the form exist, so that the difference covers just the handling
    // of the photos.
    const qint64 before = residentKilobytes();
    // Puts a photo on show first, so that black after the next order means it was cleared.
    form->setOrder(makeOrder(m_owner, "77", {}, {}));
    form->setOrder(makeOrder(m_owner, "84", {}, {}));
    QCOMPARE(shownColour(*form), qRgb(0, 0, 0));
    const int requests = m_backend->requestCount();
    form->setOrder(makeOrder(m_owner, "85", {}, {}));
    QVERIFY(m_backend->waitForRequests(requests + 1));
    QTRY_VERIFY(settled());
    // Leaves time for a wrongly accepted photo to be shown or stored before the checks.
    QTest::qWait(100);
    QCOMPARE(shownColour(*form), qRgb(0, 0, 0));
    QVERIFY(!m_prog->exists("photo/resize/85.jpg"));
    const qint64 grown = residentKilobytes() - before;
    // At four bytes a pixel, the 20000 x 20000 picture alone would take 1.6 GB once decoded, so
    // staying below 200 MB shows that it never was.
    QVERIFY2(grown < 200 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
}

// Orders of one load: `count` orders with ids from `first`.
QVariantList ordersOfALoad(int first, int count)
{
    // The records have the shape of parsed JSON, as setOrders() takes it. Each has two attributes
    // and one part, enough for both the form and the results window to show something.
    QVariantList orders;
    for (int i = 0; i < count; ++i) {
        orders.append(QVariantMap{
            {"id", first + i}, {"order_code", QStringLiteral("A%1").arg(first + i)}, {"photo_id", QString::number(first + i)},
            {"attrs", QVariantList{QVariantMap{{"label", "颜色"}, {"name", "yanse"}, {"value", "白"}, {"list", QVariantList{"白", "黑"}}},
                                   QVariantMap{{"label", "把手"}, {"name", "bashou"}, {"value", "银"}}}},
            {"outitem", QVariantMap{{"boms", QVariantList{QVariantMap{{"name", "框"}, {"size", 1200 + i}, {"count", 2}}}}}}});
    }
    return orders;
}

void TestForm::reloadsFreeEarlierRecords()
{
    m_backend->setCommand("download_photo", FakeBackend::status(404));
    // The count covers the whole program, so the checks below use the difference from this
    // starting value.
    const int live = OrderData::liveCount();
    QWidget window;
    OrderView *view = showOrderView(window);
    QVERIFY(view);

    // The form opened on the first order of the first load, the results on the second.
    view->setOrders(ordersOfALoad(1, 100));
    view->setCurrentIndex(view->model()->index(0, 1));
    view->editOrder();
    // Also waits for the menu, so that the form's request for quick notes has been answered before
    // the loads begin.
    QTRY_VERIFY(view->orderForm() && view->orderForm()->isVisible() && view->orderForm()->quickNoteMenu());
    OrderForm *form = view->orderForm();
    // Kept to show later that the form still holds this very object after its load has been
    // replaced.
    OrderData *shown = form->order();
    QCOMPARE(shown->id(), QString("1"));
    view->setCurrentIndex(view->model()->index(1, 1));
    view->showOutItem();
    QTRY_VERIFY(view->outItemDlg() && view->outItemDlg()->isVisible());
    QCOMPARE(view->outItemDlg()->order()->id(), QString("2"));

    qint64 afterTen = 0;
    for (int load = 1; load <= 300; ++load) {
        // Ids are spread by 1000 a load and never repeat: load 1 starts at 1001 and load 300 at
        // 300001. A window's id therefore tells which load its order came from.
        view->setOrders(ordersOfALoad(1 + 1000 * load, 100));
        if (load == 10)
            afterTen = residentKilobytes();
    }
    const qint64 afterAll = residentKilobytes();
    // The memory is only reported. The check that decides is the exact count of live orders below.
    qInfo("memory (VmRSS) after 10 loads of 100 orders: %lld kB; after 300: %lld kB", afterTen, afterAll);
    // The 100 orders on show, the one in the form and the one in the results.
    QCOMPARE(OrderData::liveCount() - live, 100 + 2);
    // The two orders kept alive by the windows are no longer among the model's records.
    QCOMPARE(view->orderModel()->records().size(), 100);
    QCOMPARE(view->orderModel()->rowCount(), 100);

    // The open windows still work on their orders.
    QCOMPARE(form->order(), shown);
    QCOMPARE(form->order()->id(), QString("1"));
    OrderAttrWidget *colour = form->attrWidgets().at(0);
    colour->comboBox()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the signal is sent by hand.
    emit colour->comboBox()->activated(1);
    form->form()->teNote->setPlainText("改");
    form->doOk();
    // The write-back reaches the old order through the kept pointer, although the table has long
    // dropped it.
    QCOMPARE(shown->attrValue("yanse"), QString("黑"));
    QCOMPARE(shown->customer_note(), QString("改"));
    view->outItemDlg()->showCurrentPart();
    QCOMPARE(view->outItemDlg()->order()->outitem().boms.size(), 1);

    // A window that moves on lets its earlier order go.
    view->setCurrentIndex(view->model()->index(5, 1));
    view->editOrder();
    // Row 5 of load 300: 1 + 1000 * 300 + 5.
    QCOMPARE(form->order()->id(), QString("300006"));
    // Order 1 is gone and the form now shares one of the table's own hundred. The extra one is
    // order 2, which the results window still holds until the next call.
    QCOMPARE(OrderData::liveCount() - live, 100 + 1);
    view->showOutItem();
    QCOMPARE(OrderData::liveCount() - live, 100);

    // The model's own records go with it.
    delete view;
    // Being deleted takes the view out of `window`'s children, so the window does not delete it a
    // second time when the test returns.
    QCOMPARE(OrderData::liveCount(), live);
}

void TestForm::quickNoteMenu()
{
    QScopedPointer<OrderForm> form(newForm());
    // The menu is built when the reply arrives, not when the form is constructed.
    QTRY_VERIFY(form->quickNoteMenu());
    QMenu *menu = form->quickNoteMenu();
    QCOMPARE(form->form()->tbNote->menu(), menu);
    QStringList texts;
    for (QAction *a : menu->actions())
        texts.append(a->text());
    // In the reply's order, a repeated note twice, "&" shown as it is, settings last.
    QCOMPARE(texts, (QStringList{"加急", "送货上门", "加急", "A&&B", "设置..."}));
    // The icon is demanded only if the image can be loaded from the program's resources.
    QVERIFY(!menu->actions().last()->icon().isNull() || QIcon(":/images/add_s.png").isNull());
    QTRY_VERIFY(settled());
}

void TestForm::quickNoteMenuBadReply_data()
{
    QTest::addColumn<int>("kind");   // 0 not JSON, 1 dropped connection, 2 HTTP error
    QTest::newRow("not JSON") << 0;
    QTest::newRow("no answer") << 1;
    QTest::newRow("server error") << 2;
}

void TestForm::quickNoteMenuBadReply()
{
    QFETCH(int, kind);
    FakeBackend::Reply reply = FakeBackend::text("<html>error</html>");
    if (kind == 1)
        reply.drop = true;
    // The body is valid here, so this row shows that the HTTP status alone is enough to discard a
    // reply.
    if (kind == 2)
        reply = FakeBackend::json(QuickNotes, 500);
    m_backend->setCommand("load_quick_note", reply);
    QScopedPointer<OrderForm> form(newForm());
    // The expected outcome is that nothing appears, so there is no event to wait for, just a fixed
    // time for the reply to come in.
    QTest::qWait(200);
    QVERIFY(!form->quickNoteMenu());
    QVERIFY(!form->form()->tbNote->menu());
    form->showQuickNote();   // no menu: nothing happens
}

void TestForm::quickNotesAppend()
{
    QScopedPointer<OrderForm> form(newForm());
    QTRY_VERIFY(form->quickNoteMenu());
    form->show();
    QTextEdit *notes = form->form()->teNote;
    notes->setPlainText(QStringLiteral("原有"));
    QMenu *menu = form->quickNoteMenu();
    menu->actions().at(0)->trigger();
    menu->actions().at(0)->trigger();
    // The fourth entry is titled "A&&B" for the menu's sake; the text that goes into the notes has
    // the single ampersand.
    menu->actions().at(3)->trigger();
    QCOMPARE(notes->toPlainText(), QString("原有\n加急\n加急\nA&B"));
    // Each note starts a paragraph of its own: the original text and three notes make four.
    QCOMPARE(notes->document()->blockCount(), 4);

    // A note that looks like markup stays plain text.
    notes->clear();
    m_backend->setCommand("load_quick_note", FakeBackend::json(R"([{"content":"<b>粗</b>"}])"));
    QScopedPointer<OrderForm> other(newForm());
    QTRY_VERIFY(other->quickNoteMenu());
    other->quickNoteMenu()->actions().at(0)->trigger();
    // QTextEdit::append() would take such text for HTML and drop the tags, so the note has to be
    // inserted as plain text.
    QCOMPARE(other->form()->teNote->toPlainText(), QString("<b>粗</b>"));

    // Showing another order leaves the notes as they are.
    form->setOrder(makeOrder(m_owner, "1", {}, {}));
    QCOMPARE(notes->toPlainText(), QString());
}

void TestForm::quickNoteSettings()
{
    QScopedPointer<OrderForm> form(newForm());
    QTRY_VERIFY(form->quickNoteMenu());
    form->show();

    DialogAnswerer dialogs;
    QStringList listed;
    int rowsAfterAdd = -1;
    QString title;
    // Has to be set up before the menu entry is triggered: the checks right after trigger() rely
    // on the dialog having been opened, worked through and closed by then.
    dialogs.custom([&](QWidget *dialog) {
        // Any other dialog fails this cast and is merely closed, so the test goes on to the class
        // name check and does not hang.
        auto *settings = qobject_cast<QuickNoteSettingDlg *>(dialog);
        if (settings) {
            title = settings->windowTitle();
            QuickNoteView *view = settings->form()->view;
            // The dialog loads its own copy of the notes, and its table has no model until that
            // reply is in.
            QTRY_VERIFY(view->noteModel());
            for (int r = 0; r < view->noteModel()->rowCount(); ++r)
                listed.append(view->noteModel()->item(r, 0)->text());
            QTest::mouseClick(settings->form()->pbAdd, Qt::LeftButton);
            rowsAfterAdd = view->noteModel()->rowCount();
            QTest::mouseClick(settings->form()->pbDel, Qt::LeftButton);
            QTest::mouseClick(settings->form()->pbSave, Qt::LeftButton);
        }
        dialog->close();
    });
    const int requests = m_backend->requestCount();
    // "设置..." is the last entry of the menu.
    form->quickNoteMenu()->actions().last()->trigger();
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().className, QString("QuickNoteSettingDlg"));
    QCOMPARE(title, QString("设置描述"));
    QCOMPARE(listed, (QStringList{"加急", "送货上门", "加急", "A&B"}));
    // The four loaded notes and the new row, counted before delete and save were clicked.
    QCOMPARE(rowsAfterAdd, 5);
    // It asked again; the form's menu is as it was.
    QCOMPARE(m_backend->requestCount(), requests + 1);
    QCOMPARE(m_backend->lastRequest().queryValue("cmd"), QString("load_quick_note"));
    QCOMPARE(form->quickNoteMenu()->actions().size(), 5);
    // Closing is not enough: no settings dialog may remain as a child of the form, or one would
    // pile up with each use.
    QVERIFY(form->findChildren<QuickNoteSettingDlg *>().isEmpty());
}

void TestForm::quickNoteViewRows()
{
    // Before the reply "添加行" does nothing; an empty list gives a model.
    FakeBackend::Reply slow = FakeBackend::json("[]");
    // Keeps the reply back long enough for add() to meet a table without a model.
    slow.delayMs = 300;
    m_backend->setCommand("load_quick_note", slow);
    QuickNoteSettingDlg dlg;
    QuickNoteView *view = dlg.form()->view;
    QVERIFY(view->horizontalHeader()->isHidden());
    QVERIFY(view->verticalHeader()->isHidden());
    view->add();
    QVERIFY(!view->noteModel());
    QTRY_VERIFY(view->noteModel());
    QCOMPARE(view->noteModel()->rowCount(), 0);
    view->add();
    QCOMPARE(view->noteModel()->rowCount(), 1);
    // A new row may lack an item altogether or have one without text; both count as empty.
    QVERIFY(view->noteModel()->item(0, 0) == nullptr || view->noteModel()->item(0, 0)->text().isEmpty());
    view->del();
    QCOMPARE(view->noteModel()->rowCount(), 1);

    // Not JSON: the table stays empty and without a model.
    m_backend->setCommand("load_quick_note", FakeBackend::text("oops"));
    QuickNoteSettingDlg bad;
    // Counted since init(): the first dialog's request and this one's.
    m_backend->waitForRequests(2);
    QTest::qWait(200);
    QVERIFY(!bad.form()->view->noteModel());

    // Elements without "content" are empty rows.
    m_backend->setCommand("load_quick_note", FakeBackend::json(R"([{"x":1},{"content":"好"}])"));
    QuickNoteSettingDlg odd;
    QTRY_VERIFY(odd.form()->view->noteModel());
    // The incomplete element keeps its row, so row numbers still match positions in the reply.
    QCOMPARE(odd.form()->view->noteModel()->item(0, 0)->text(), QString());
    QCOMPARE(odd.form()->view->noteModel()->item(1, 0)->text(), QString("好"));
    QVERIFY(odd.form()->view->noteModel()->item(1, 0)->isEditable());
}

void TestForm::loadProduct()
{
    // Options and prices are split at the semicolon and matched by position. The three attributes
    // cover a list with a gap in its prices, a list of nothing but blanks, and a single option.
    m_backend->setCommand("load_attr", FakeBackend::json(R"([
        {"name":"yanse","label":"颜色","value":"白","combox_list":"白;黑;灰","price_list":"1;;3"},
        {"name":"kuan","label":"宽","value":"900","combox_list":"  ","price_list":""},
        {"name":"suo","label":"锁","value":"A","combox_list":"A","price_list":"9"}])"));
    m_backend->setCommand("download_photo", FakeBackend::text(imageBytes(Qt::green, "PNG")));
    QScopedPointer<OrderForm> form(newForm());
    form->setOrder(makeOrder(m_owner, "5", {{"旧", "old", "1", {}, {}}}, {{"旧2", "old2", "1", {}, {}}}));
    QVERIFY(m_backend->waitForRequests(2));   // the quick notes and photo 5
    QTRY_VERIFY(settled());
    // From here on the log holds just what loadProduct() asks for.
    m_backend->clearRequests();

    OrderData *order = makeOrder(m_owner, "88", {}, {});
    form->loadProduct(order);
    QVERIFY(m_backend->waitForRequests(2));
    QTRY_VERIFY(settled());
    // The product's attributes replace the editors of both areas and all go into the basic one.
    QTRY_COMPARE(labelsIn(form->form()->saBasic), (QStringList{"颜色", "宽", "锁"}));
    QCOMPARE(labelsIn(form->form()->saMore), QStringList());
    QStringList targets;
    for (const FakeBackend::Request &r : m_backend->requests())
        targets.append(QString::fromUtf8(r.target));
    // The photo and the attributes are asked for independently, so their order of arrival is not
    // fixed.
    targets.sort();
    QCOMPARE(targets, (QStringList{"/index.php?uid=7&uname=zs&cmd=download_photo&pid=88",
                                   "/index.php?uid=7&uname=zs&cmd=load_attr&pid=88"}));

    const QList<OrderAttrWidget *> widgets = form->attrWidgets();
    QCOMPARE(widgets.at(0)->options(), (QStringList{"白", "黑", "灰"}));
    // The empty price must keep its place. If it were dropped, 3 would slide to 黑 and 灰 would have
    // no price.
    QCOMPARE(widgets.at(0)->prices(), (QStringList{"1", "", "3"}));
    QCOMPARE(widgets.at(0)->comboBox()->itemText(2), QString("灰       3元"));
    QCOMPARE(widgets.at(1)->options(), QStringList());
    QCOMPARE(widgets.at(1)->value(), QString("900"));
    // Loading does not take the listed 9 as the price; it stays "0" as long as no option has been
    // chosen.
    QCOMPARE(widgets.at(2)->price(), QString("0"));

    // The photo arrived, was stored as a JPEG and is shown.
    QTRY_VERIFY(near(shownColour(*form), Qt::green));
    const QByteArray stored = m_prog->readFile("photo/resize/88.jpg");
    // Every JPEG starts with these two bytes. The reply was a PNG, so the photo is encoded anew
    // before it is stored.
    QVERIFY(stored.startsWith("\xFF\xD8"));
    QVERIFY(near(QImage::fromData(stored).pixel(5, 5), Qt::green));

    // A cached photo is shown without a download.
    m_backend->clearRequests();
    form->loadProduct(order);
    QVERIFY(m_backend->waitForRequests(1));
    QTest::qWait(100);
    // The attributes are loaded afresh each time; only the photo is spared.
    QCOMPARE(m_backend->requestCount(), 1);
    QCOMPARE(m_backend->lastRequest().queryValue("cmd"), QString("load_attr"));

    // An attribute reply that is not JSON leaves no editors.
    m_backend->setCommand("load_attr", FakeBackend::text("nope"));
    form->loadProduct(order);
    // The old editors stay until the bad reply is handled, so this has to be waited for.
    QTRY_VERIFY(form->attrWidgets().isEmpty());
    QTest::qWait(100);
    QVERIFY(form->findChildren<OrderAttrWidget *>().isEmpty());
    // The next fill brings the spacer back with the editors.
    form->setOrder(makeOrder(m_owner, "88", {{"x", "x", "1", {}, {}}}, {}));
    QCOMPARE(form->attrWidgets().size(), 1);
}

void TestForm::productPhotoDownload_data()
{
    QTest::addColumn<QString>("photoId");
    QTest::addColumn<int>("kind");        // 0 image, 1 error page, 2 HTTP error with an image, 3 dropped
    QTest::addColumn<bool>("stored");
    QTest::newRow("good image") << "61" << 0 << true;
    QTest::newRow("error page") << "62" << 1 << false;
    QTest::newRow("server error") << "63" << 2 << false;
    QTest::newRow("no answer") << "64" << 3 << false;
    QTest::newRow("id that names no file") << "../61" << 0 << false;
}

void TestForm::productPhotoDownload()
{
    QFETCH(QString, photoId);
    QFETCH(int, kind);
    QFETCH(bool, stored);
    const QString file = QStringLiteral("photo/resize/") + photoId + ".jpg";
    // BMP, so that the good row also shows that a download need not be a JPEG to be accepted.
    FakeBackend::Reply reply = FakeBackend::text(imageBytes(Qt::red, "BMP"));
    if (kind == 1)
        reply = FakeBackend::text("<html>404</html>");
    // The image itself stays good: only the status tells this row from the first one.
    if (kind == 2)
        reply.status = 500;
    if (kind == 3)
        reply.drop = true;
    m_backend->setCommand("download_photo", reply);
    m_backend->setCommand("load_attr", FakeBackend::json("[]"));

    QScopedPointer<OrderForm> form(newForm());
    // newForm() has already waited for the quick notes request, so the counts below start with
    // loadProduct().
    m_backend->clearRequests();
    form->loadProduct(makeOrder(m_owner, photoId, {}, {}));
    // An ordinary id leads to two requests, attributes and photo. An id that gives no path leads
    // to the attributes alone.
    m_backend->waitForRequests(photoId.contains('/') ? 1 : 2);
    QTest::qWait(200);
    QTRY_VERIFY(settled());
    if (photoId.contains('/')) {
        // Nothing is asked for a photo that could not be stored.
        QCOMPARE(m_backend->requestCount(), 1);
        // This is where photo/resize/../61.jpg would have ended up.
        QVERIFY(!m_prog->exists("photo/61.jpg"));
        return;
    }
    if (stored) {
        QVERIFY(near(QImage::fromData(m_prog->readFile(file)).pixel(3, 3), Qt::red));
        QVERIFY(near(shownColour(*form), Qt::red));
    } else {
        QVERIFY(!m_prog->exists(file));
        QCOMPARE(shownColour(*form), qRgb(0, 0, 0));
    }
    // The folder itself is counted, so a partial or temporary file left behind would show up as
    // well.
    QCOMPARE(QDir(m_prog->filePath("photo/resize")).entryList(QDir::Files).size(), stored ? 1 : 0);
}

void TestForm::writeBack()
{
    QScopedPointer<OrderForm> form(newForm());
    // The second attribute has no label, and 把手 has a price but is never touched; the checks below
    // depend on both.
    OrderData *order = makeOrder(m_owner, "1",
        {{"颜色", "yanse", "白", {"白", "黑"}, {"10", "20"}}, {"", "noname", "x", {}, {}}},
        {{"把手", "bashou", "银", {"银"}, {"5"}}});
    form->setOrder(order);
    form->show();
    QSignalSpy accepted(form.data(), &QDialog::accepted);

    OrderAttrWidget *colour = form->attrWidgets().at(0);
    colour->comboBox()->setCurrentIndex(1);
    emit colour->comboBox()->activated(1);
    form->form()->teNote->setPlainText(QStringLiteral("备注一\n备注二"));
    form->doOk();

    QCOMPARE(accepted.count(), 1);
    // doOk() writes the editors of both areas back as column attributes, so 把手 moves over and
    // nothing is left among the extra ones.
    QCOMPARE(order->extraAttrs().size(), 0);
    const QList<OrderAttr> attrs = order->columnAttrs();
    QCOMPARE(attrs.size(), 2);   // the one without a label is left out
    QCOMPARE(attrs.at(0).label, QString("颜色"));
    QCOMPARE(attrs.at(0).value, QString("黑"));
    // The price follows the chosen position: index 1 of {"10", "20"}.
    QCOMPARE(attrs.at(0).price, QString("20"));
    QCOMPARE(attrs.at(0).plist, (QStringList{"10", "20"}));
    QCOMPARE(attrs.at(1).label, QString("把手"));
    QCOMPARE(attrs.at(1).value, QString("银"));
    // No option was chosen here, so the price is "0" although the list says 5.
    QCOMPARE(attrs.at(1).price, QString("0"));
    QCOMPARE(order->customer_note(), QString("备注一\n备注二"));
    // The table reads values by label, and this lookup must follow the write-back too.
    QCOMPARE(order->labelValues().value("颜色"), QString("黑"));
}

void TestForm::tableOpensFormAndResults()
{
    QWidget window;
    OrderView *view = showOrderView(window);
    QVERIFY(view);
    QCOMPARE(qobject_cast<OrderDelegate *>(view->itemDelegate()), view->orderDelegate());
    bool ok = false;
    // Order 1 has two parts and order 2 has one, so the row count of the results tells which order
    // they belong to.
    view->setOrders(Json::parse(QString::fromUtf8(R"([
        {"id":1,"order_code":"A1","photo_id":"1","attrs":[{"label":"颜色","name":"yanse","value":"白","list":["白","黑"]},
                                                          {"label":"把手","name":"bashou","value":"银"}],
         "outitem":{"boms":[{"name":"框"},{"name":"扇"}]}},
        {"id":2,"order_code":"A2","outitem":{"boms":[{"name":"梃"}]}}])"), ok).toList());
    QVERIFY(ok);

    // Nothing current: nothing opens.
    view->editOrder();
    view->showOutItem();
    QVERIFY(!view->orderForm());
    QVERIFY(!view->outItemDlg());

    // A double-click opens the form on that order.
    const QRect cell = view->visualRect(view->model()->index(0, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTRY_VERIFY(view->orderForm() && view->orderForm()->isVisible());
    OrderForm *form = view->orderForm();
    QTRY_VERIFY(form->quickNoteMenu());   // its request is answered before the test ends
    QCOMPARE(form->parent(), view);
    QCOMPARE(form->order()->id(), QString("1"));
    QCOMPARE(labelsIn(form->form()->saBasic), QStringList{"颜色"});
    QCOMPARE(labelsIn(form->form()->saMore), QStringList{"把手"});

    // "订单信息(&E)" reuses it for the current order.
    view->setCurrentIndex(view->model()->index(1, 0));
    QAction *edit = nullptr;
    QAction *results = nullptr;
    // The actions are found by their full text, including the "&" that marks the shortcut letter.
    for (QAction *a : view->findChildren<QAction *>()) {
        if (a->text() == "订单信息(&E)")
            edit = a;
        if (a->text() == "计算结果(&B)")
            results = a;
    }
    QVERIFY(edit && results);
    edit->trigger();
    // The form from the double-click is used again. A second one would leave two editors open on
    // the same table.
    QCOMPARE(view->orderForm(), form);
    QCOMPARE(form->order()->id(), QString("2"));

    // The form's link opens the results of the table's current order.
    QTest::mouseClick(form->form()->lbOutItem, Qt::LeftButton);
    QTRY_VERIFY(view->outItemDlg() && view->outItemDlg()->isVisible());
    OutItemDlg *dlg = view->outItemDlg();
    QCOMPARE(dlg->windowTitle(), QString("后台运算明细"));
    // The one part of order 2, so the link took the table's current row.
    QCOMPARE(dlg->panel()->table()->rowCount(), 1);
    QCOMPARE(dlg->panel()->table()->item(0, 0)->text(), QString("梃"));

    // "计算结果(&B)" on the first order, same dialog.
    dlg->hide();
    view->setCurrentIndex(view->model()->index(0, 0));
    results->trigger();
    QCOMPARE(view->outItemDlg(), dlg);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->panel()->table()->rowCount(), 2);
    QTRY_VERIFY(settled());
}

// Widgets and pixmaps need a QApplication, which this macro sets up.
QTEST_MAIN(TestForm)
#include "tst_orders_form.moc"
