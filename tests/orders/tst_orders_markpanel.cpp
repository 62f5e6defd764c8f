// The out-item mark panel and its photo zoomer: the stored product photo on
// screen, "编辑" handing the file to the desktop, and photo ids that would
// leave the photo folder.
#include "labelbutton.h"
#include "outitemmarkpanel.h"
#include "photozoomer.h"
#include "tempprogramdir.h"
#include "ui_outitemmarkpanel.h"
#include "windowtesting.h"

#include <QDesktopServices>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QTest>

// Each test function, and each row of a data-driven one, runs between its own init() and
// cleanup(). A photo written by one run is therefore never seen by the next, and tests may reuse
// ids such as 77.
class TestMarkPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formTexts();
    void showsTheStoredPhoto();
    void nothingToShow_data();
    void nothingToShow();
    void photoPaths_data();
    void photoPaths();
    void editOpensThePhotoThroughTheDesktop();
    void zoomerKeepsItemsUntilCleared();

private:
    // Returns whether the save worked, so callers wrap it in QVERIFY and a failed setup stops the
    // test before the panel is checked.
    bool writePhoto(const QString &id, const QColor &colour, const QSize &size, const char *format);

    TempProgramDir *m_prog = nullptr;
    // Lives as long as the test object, so the URLs of one test stay in it until init() clears
    // them.
    UrlRecorder m_recorder;
};

void TestMarkPanel::init()
{
    m_prog = new TempProgramDir;
    m_recorder.urls.clear();
    // Sends file URLs to the recorder's "open" slot instead of starting a desktop program.
    // QDesktopServices does not own the handler, so it has to be unset while the recorder still
    // exists.
    QDesktopServices::setUrlHandler("file", &m_recorder, "open");
}

void TestMarkPanel::cleanup()
{
    QDesktopServices::unsetUrlHandler("file");
    delete m_prog;
    m_prog = nullptr;
}

bool TestMarkPanel::writePhoto(const QString &id, const QColor &colour, const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // QImage::save() creates no folders, so the path must exist first.
    m_prog->mkpath("photo/resize");
    // The format is passed explicitly because the name always ends in .jpg. Without it QImage
    // would pick the encoder from the suffix, and no test could store PNG data under that name.
    return image.save(m_prog->filePath("photo/resize/" + id + ".jpg"), format);
}

void TestMarkPanel::formTexts()
{
    OutitemMarkPanel panel;
    QCOMPARE(panel.size(), QSize(485, 425));
    Ui::OutitemMarkPanel *ui = panel.form();
    QCOMPARE(ui->lbChange->text(), QString("更换图片"));
    QCOMPARE(ui->lbEdit->text(), QString("编辑"));
    QCOMPARE(ui->lbViewOld->text(), QString("查看原图..."));
    QVERIFY(ui->lbEdit->styleSheet().contains("color:blue"));
    QCOMPARE(ui->view->frameShape(), QFrame::NoFrame);
    // The scene already has its fixed rectangle before any photo is shown, while a plain
    // OutitemMarkView starts without a scene.
    QCOMPARE(ui->view->scene()->sceneRect(), QRectF(0, 0, 410, 490));
    OutitemMarkView bare;
    QVERIFY(!bare.scene());
}

void TestMarkPanel::showsTheStoredPhoto()
{
    // A PNG under the ".jpg" name shows as well.
    QVERIFY(writePhoto("77", Qt::red, QSize(300, 480), "PNG"));
    QVERIFY(writePhoto("78", Qt::blue, QSize(60, 40), "JPG"));
    OutitemMarkPanel panel;
    panel.show();
    // The pixel checks below need a window that is laid out and on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.showPhoto("77");
    PhotoZoomer *view = panel.form()->view;
    QCOMPARE(view->scene()->items().size(), 1);
    auto *item = qgraphicsitem_cast<QGraphicsPixmapItem *>(view->scene()->items().first());
    QVERIFY(item);
    QCOMPARE(item->pixmap().size(), QSize(300, 480));
    QCOMPARE(item->pos(), QPointF(0, 0));
    QVERIFY(item->flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(item->flags() & QGraphicsItem::ItemIsSelectable);

    // What the user sees: the photo on the left of the view, the empty
    // scene to its right.
    const QImage shot = view->viewport()->grab().toImage();
    // The photo covers x 0 to 300 and y 0 to 480 in the scene, so (150, 240) is its centre. At x
    // 360 the point is past the photo but still within the 410 wide scene.
    const QPoint inside = view->mapFromScene(QPointF(150, 240));
    const QPoint outside = view->mapFromScene(QPointF(360, 240));
    // Reading a pixel outside the image gives no usable colour, so both points are checked against
    // the grabbed area first.
    QVERIFY(shot.rect().contains(inside) && shot.rect().contains(outside));
    // An exact colour match is possible because this photo is stored as PNG, which is lossless;
    // JPEG could shift the red slightly.
    QCOMPARE(QColor(shot.pixel(inside)), QColor(Qt::red));
    QVERIFY(QColor(shot.pixel(outside)) != QColor(Qt::red));

    // Another photo replaces the first.
    panel.showPhoto("78");
    QCOMPARE(view->scene()->items().size(), 1);
    QCOMPARE(qgraphicsitem_cast<QGraphicsPixmapItem *>(view->scene()->items().first())->pixmap().size(), QSize(60, 40));
    QCOMPARE(panel.photoId(), QString("78"));
}

void TestMarkPanel::nothingToShow_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("content");   // null: no file
    QTest::newRow("missing") << "5" << QByteArray();
    QTest::newRow("not an image") << "6" << QByteArray("<html>error</html>");
    // Two steps up from photo/resize is the program folder, so this id would lead to the
    // secret.jpg that the test puts there.
    QTest::newRow("outside the folder") << "../../secret" << QByteArray();
}

void TestMarkPanel::nothingToShow()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, content);
    // Null and empty differ here: a null QByteArray leaves the file out altogether.
    if (!content.isNull())
        QVERIFY(m_prog->writeFile("photo/resize/" + id + ".jpg", content));
    // A photo placed where a bad id would point stays unread.
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.save(m_prog->filePath("secret.jpg"), "PNG");

    OutitemMarkPanel panel;
    panel.show();
    // A good photo is shown first, so the zero items at the end prove that a bad id empties the
    // view, not merely that nothing was ever added.
    QVERIFY(writePhoto("1", Qt::red, QSize(8, 8), "PNG"));
    panel.showPhoto("1");
    panel.showPhoto(id);
    QCOMPARE(panel.form()->view->scene()->items().size(), 0);
}

void TestMarkPanel::photoPaths_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("file");   // below the program folder; "" for none
    QTest::newRow("number") << "77" << "photo/resize/77.jpg";
    // An empty id is not rejected; it gives a file name made of the suffix alone.
    QTest::newRow("empty") << "" << "photo/resize/.jpg";
    QTest::newRow("parent") << "../x" << "";
    QTest::newRow("folder") << "a/b" << "";
    // The backslash counts as a separator whatever the platform, so the id is refused like the one
    // with a slash.
    QTest::newRow("backslash") << "a\\b" << "";
}

void TestMarkPanel::photoPaths()
{
    QFETCH(QString, id);
    QFETCH(QString, file);
    OutitemMarkPanel panel;
    panel.showPhoto(id);
    // A refused id leaves the path empty, even though showPhoto() was called with it.
    QCOMPARE(panel.photoPath(), file.isEmpty() ? QString() : m_prog->filePath(file));
    if (!file.isEmpty())
        QVERIFY(QDir(m_prog->filePath("photo/resize")).exists());
}

void TestMarkPanel::editOpensThePhotoThroughTheDesktop()
{
    QVERIFY(writePhoto("77", Qt::red, QSize(20, 20), "JPG"));
    OutitemMarkPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Before any photo is shown: the file of the empty id.
    QTest::mouseClick(panel.form()->lbEdit, Qt::LeftButton);
    panel.showPhoto("77");
    QTest::mouseClick(panel.form()->lbEdit, Qt::LeftButton);
    // The other links do nothing.
    QTest::mouseClick(panel.form()->lbChange, Qt::LeftButton);
    QTest::mouseClick(panel.form()->lbViewOld, Qt::LeftButton);
    // A refused id followed by edit() must add no URL. The final list holds exactly two entries,
    // which also proves that the clicks on the other two labels opened nothing.
    panel.showPhoto("../77");
    panel.edit();
    // The first URL is expected although no .jpg file was written for the empty id, so edit() does
    // not depend on the photo being there.
    QCOMPARE(m_recorder.urls, QList<QUrl>({QUrl::fromLocalFile(m_prog->filePath("photo/resize/.jpg")),
                                           QUrl::fromLocalFile(m_prog->filePath("photo/resize/77.jpg"))}));
}

void TestMarkPanel::zoomerKeepsItemsUntilCleared()
{
    PhotoZoomer zoomer;
    QPixmap red(10, 10);
    red.fill(Qt::red);
    zoomer.setPixmap(red);
    zoomer.setPixmap(red);
    // Loading a missing file still adds an item, which makes three with the two pixmaps above.
    // Replacing a photo therefore needs clear() before the next one is set.
    zoomer.loadFile(m_prog->filePath("none.jpg"));
    QCOMPARE(zoomer.scene()->items().size(), 3);
    QCOMPARE(zoomer.transform(), QTransform());
    zoomer.clear();
    QCOMPARE(zoomer.scene()->items().size(), 0);
    // Clearing removes the items but keeps the scene rectangle.
    QCOMPARE(zoomer.scene()->sceneRect(), QRectF(0, 0, 410, 490));
}

QTEST_MAIN(TestMarkPanel)
#include "tst_orders_markpanel.moc"
