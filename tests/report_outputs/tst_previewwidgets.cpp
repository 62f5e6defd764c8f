// The preview widgets offscreen: page widgets per layout, layout geometry,
// zoom limits, page turning in the container and by keyboard through a
// preview window, page painting.

#include "outputstest.h"
#include "testsuites.h"

#include "xreportpreviewoutput.h"
#include "xreportpreviewpage.h"
#include "xreportpreviewpagecontainer.h"
#include "xreportpreviewscrollarea.h"
#include "xreportpreviewwindow.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

typedef XReportPreviewPageContainer Container;

// Pages are counted in two ways here: loadPage(), showPage() and currentPage() use page numbers
// from 1, while page(i) and pages().at(i) use indexes from 0. page(i) is the i-th widget of the
// layout, which is not always the i-th page of the report.
class TestPreviewWidgets : public QObject
{
    Q_OBJECT

private slots:
    void pageWidgetsPerShowType_data();
    void pageWidgetsPerShowType();
    void layoutGeometry_data();
    void layoutGeometry();
    void loadPageInDoubleLayout();
    void loadPageIgnoredWhenContinuous();
    void zoomLimits_data();
    void zoomLimits();
    void showTypeKeepsZoomNewOutputResetsIt();
    void pageIndexOutsideIsNull();
    void allPageSize();
    void pagePaintsItsPicture();
    void shadowAndKeysAndDoubleClick();
    void scrollAreaTurnsPages();
    void scrollAreaDoubleAndContinuous();
    void scrollAreaWithoutWindowIgnoresKeys();

private:
    // An output with `pages` A4 pages; page n has a black square at
    // (10 n, 10) pixels.
    static XReportPreviewOutput *makeOutput(int pages, QObject *parent);
};

// The output belongs to the parent passed in. It is recorded completely before it is returned, so
// the tests can compare widget contents with pages() at once.
XReportPreviewOutput *TestPreviewWidgets::makeOutput(int pages, QObject *parent)
{
    XReportPreviewOutput *out = new XReportPreviewOutput(parent);
    // Leaves the lifetime to the parent, as the tests hand outputs to containers and windows,
    // replace them there and still read their pages.
    out->setAutoDelete(false);
    // begin() would open a first page at once, so an output without pages must never be started.
    if (pages == 0)
        return out;
    out->begin();
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            out->newPage();
        // The square is 8 pixels wide: page 2 has it at x 20 to 27, y 10 to 17.
        out->painter()->fillRect(QRect(10 * i, 10, 8, 8), Qt::black);
    }
    out->end();
    return out;
}

// The numbers in showType are cast to Container::ShowType: 0 is one page, 1 two pages side by
// side, 2 all pages in a column.
void TestPreviewWidgets::pageWidgetsPerShowType_data()
{
    QTest::addColumn<int>("showType");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("widgets");
    QTest::newRow("single of five") << 0 << 5 << 1;
    QTest::newRow("double of five") << 1 << 5 << 2;
    // A report of one page gets one widget even in the double layout, not a second empty one.
    QTest::newRow("double of one") << 1 << 1 << 1;
    QTest::newRow("continuous of five") << 2 << 5 << 5;
    QTest::newRow("single of none") << 0 << 0 << 0;
    QTest::newRow("continuous of none") << 2 << 0 << 0;
}

void TestPreviewWidgets::pageWidgetsPerShowType()
{
    QFETCH(int, showType);
    QFETCH(int, pages);
    QFETCH(int, widgets);
    // Declared before the container, so it is destroyed after it: the output outlives the widgets
    // that show it.
    QObject owner;
    Container container;
    container.setShowType(Container::ShowType(showType));
    container.setOutput(makeOutput(pages, &owner));
    QCOMPARE(container.pageWidgetCount(), widgets);
    // Counting the real children as well catches page widgets that were dropped from the
    // container's list but still exist.
    QCOMPARE(container.findChildren<XReportPreviewPage *>().size(), widgets);
    for (int i = 0; i < widgets; ++i) {
        QVERIFY(container.page(i));
        QCOMPARE(container.page(i)->pageBytes(), container.output()->pages().at(i));
        // The container is never shown, so isVisible() would be false for its pages; isHidden()
        // tells only whether a page was hidden explicitly.
        QVERIFY(!container.page(i)->isHidden());
    }
    // Back to a single page: the widgets are rebuilt.
    container.setShowType(Container::SinglePage);
    QCOMPARE(container.pageWidgetCount(), pages > 0 ? 1 : 0);
    // No events are processed in between, so the old widgets must be gone as soon as setShowType()
    // returns; a deferred deletion would still be counted here.
    QCOMPARE(container.findChildren<XReportPreviewPage *>().size(), pages > 0 ? 1 : 0);
}

void TestPreviewWidgets::layoutGeometry_data()
{
    QTest::addColumn<int>("showType");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<QSize>("containerSize");
    // An A4 page widget at zoom 1.0: 799 x 1128 on a 96 dpi desktop.
    const XReportUnitScale screen;
    // The widget is 5 pixels larger than the sheet in both directions. At 96 dpi 210 mm gives 794
    // pixels, plus 5 makes 799.
    const int w = screen.mmToPixel(210) + 5;
    const int h = screen.mmToPixel(297) + 5;
    // The literal size checks the formula itself, but it holds for 96 dpi only; at other
    // resolutions the expected values follow the screen.
    if (screen.dpi() == 96)
        QCOMPARE(QSize(w, h), QSize(799, 1128));
    // The margins are 20 pixels left and right and 10 above and below, so at 96 dpi the container
    // measures 839 x 1148.
    QTest::newRow("single") << 0 << QList<QPoint>{QPoint(20, 10)} << QSize(20 + w + 20, 10 + h + 10);
    // Every page brings a gap of 10 pixels after it, the last one too, so the width at 96 dpi is
    // 20 + 2 * 809 + 20 = 1658.
    QTest::newRow("double") << 1 << QList<QPoint>{QPoint(20, 10), QPoint(20 + w + 10, 10)}
                            << QSize(20 + 2 * (w + 10) + 20, 10 + h + 10);
    // The gap after the last page counts here as well: the height at 96 dpi is 10 + 3 * 1138 + 10
    // = 3434. The single layout has no such extra gap.
    QTest::newRow("continuous") << 2
                                << QList<QPoint>{QPoint(20, 10), QPoint(20, 10 + h + 10), QPoint(20, 10 + 2 * (h + 10))}
                                << QSize(20 + w + 20, 10 + 3 * (h + 10) + 10);
}

void TestPreviewWidgets::layoutGeometry()
{
    QFETCH(int, showType);
    QFETCH(QList<QPoint>, positions);
    QFETCH(QSize, containerSize);
    QObject owner;
    Container container;
    container.setShowType(Container::ShowType(showType));
    // Three pages fill all the layouts: the single one shows one of them, the double one two, the
    // continuous one all three.
    container.setOutput(makeOutput(3, &owner));
    QCOMPARE(container.pageWidgetCount(), positions.size());
    for (int i = 0; i < positions.size(); ++i) {
        QCOMPARE(container.page(i)->size(), QSize(XReportUnitScale().mmToPixel(210) + 5, XReportUnitScale().mmToPixel(297) + 5));
        QCOMPARE(container.page(i)->pos(), positions.at(i));
    }
    QCOMPARE(container.size(), containerSize);
}

void TestPreviewWidgets::loadPageInDoubleLayout()
{
    QObject owner;
    Container container;
    container.setShowType(Container::DoublePage);
    XReportPreviewOutput *out = makeOutput(5, &owner);
    container.setOutput(out);
    // Page number 3 goes to the first widget and page 4 to the second, which are indexes 2 and 3
    // in pages().
    container.loadPage(3);
    QCOMPARE(container.page(0)->pageBytes(), out->pages().at(2));
    QCOMPARE(container.page(1)->pageBytes(), out->pages().at(3));
    QVERIFY(!container.page(0)->isHidden());
    QVERIFY(!container.page(1)->isHidden());

    // The fifth page has no partner. The second widget is emptied and hidden but stays in the
    // layout, ready for a later pair.
    container.loadPage(5);
    QCOMPARE(container.page(0)->pageBytes(), out->pages().at(4));
    QVERIFY(container.page(1)->pageBytes().isEmpty());
    QVERIFY(container.page(1)->isHidden());

    // Back at the start the second widget shows again.
    container.loadPage(1);
    QCOMPARE(container.page(1)->pageBytes(), out->pages().at(1));
    QVERIFY(!container.page(1)->isHidden());
}

// In the column each widget keeps its own page for good, so loading page 3 must not put it into
// the first widget.
void TestPreviewWidgets::loadPageIgnoredWhenContinuous()
{
    QObject owner;
    Container container;
    container.setShowType(Container::Continuous);
    XReportPreviewOutput *out = makeOutput(3, &owner);
    container.setOutput(out);
    container.loadPage(3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(container.page(i)->pageBytes(), out->pages().at(i));
}

// The zoom is held between 0.1 and 7.0; values within the range pass unchanged.
void TestPreviewWidgets::zoomLimits_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("expected");
    QTest::newRow("above the limit") << 10.0 << 7.0;
    QTest::newRow("below the limit") << 0.01 << 0.1;
    QTest::newRow("double") << 2.0 << 2.0;
    QTest::newRow("half") << 0.5 << 0.5;
}

void TestPreviewWidgets::zoomLimits()
{
    QFETCH(double, zoom);
    QFETCH(double, expected);
    QObject owner;
    Container container;
    container.setShowType(Container::DoublePage);
    container.setOutput(makeOutput(2, &owner));
    container.scale(zoom);
    QCOMPARE(container.scaleFactor(), expected);
    const XReportUnitScale screen;
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(container.page(i)->zoom(), expected);
        // The zoom applies to the millimetres before rounding, and the extra 5 pixels do not grow
        // with it. At 96 dpi and zoom 0.5 the width is 105 mm = 397 pixels plus 5, so 402 and not
        // half of 799.
        QCOMPARE(container.page(i)->size(),
                 QSize(screen.mmToPixel(210 * expected) + 5, screen.mmToPixel(297 * expected) + 5));
    }
    // The container follows the zoomed pages.
    QCOMPARE(container.size().width(), 20 + 2 * (container.page(0)->width() + 10) + 20);
}

// Changing the show type rebuilds the page widgets, so the zoom has to be carried over to the new
// ones. It belongs to the output being viewed, not to the layout.
void TestPreviewWidgets::showTypeKeepsZoomNewOutputResetsIt()
{
    QObject owner;
    Container container;
    container.setOutput(makeOutput(3, &owner));
    container.scale(1.5);
    QCOMPARE(container.scaleFactor(), 1.5);
    container.setShowType(Container::Continuous);
    QCOMPARE(container.pageWidgetCount(), 3);
    QCOMPARE(container.scaleFactor(), 1.5);
    QCOMPARE(container.page(2)->zoom(), 1.5);
    // The container must be laid out with the zoomed page height, not with the size the new
    // widgets start with.
    QCOMPARE(container.size().height(), 10 + 3 * (container.page(0)->height() + 10) + 10);

    // The same output again changes nothing; a new one resets the zoom.
    container.setOutput(container.output());
    QCOMPARE(container.scaleFactor(), 1.5);
    container.setOutput(makeOutput(2, &owner));
    QCOMPARE(container.scaleFactor(), 1.0);
    QCOMPARE(container.page(0)->zoom(), 1.0);
    // The show type survives the change of output: still continuous, so both pages get a widget.
    QCOMPARE(container.pageWidgetCount(), 2);

    // No output: no page widgets.
    container.setOutput(nullptr);
    QCOMPARE(container.pageWidgetCount(), 0);
    // Without an output the zoom request is ignored, and the factor stays at the 1.0 it was reset
    // to.
    container.scale(2.0);
    QCOMPARE(container.scaleFactor(), 1.0);
}

// The index counts widgets, not pages: the default single layout has just one widget, so page(1)
// is null although the output has two pages.
void TestPreviewWidgets::pageIndexOutsideIsNull()
{
    QObject owner;
    Container container;
    QVERIFY(!container.page(0));
    container.setOutput(makeOutput(2, &owner));
    QVERIFY(container.page(0));
    QVERIFY(!container.page(1));
    QVERIFY(!container.page(-1));
}

void TestPreviewWidgets::allPageSize()
{
    QObject owner;
    Container container;
    container.setShowType(Container::DoublePage);
    container.setOutput(makeOutput(2, &owner));
    // The pages were recorded as A4. The size given here replaces that for all widgets, and the
    // container has to move and resize to match.
    container.setAllPageSize(QSizeF(148, 210));
    const XReportUnitScale screen;
    // A5 gives 564 x 799 at 96 dpi, so the second page starts at x = 20 + 564 + 10 = 594 and the
    // container is 1188 x 819.
    const QSize a5(screen.mmToPixel(148) + 5, screen.mmToPixel(210) + 5);
    QCOMPARE(container.page(0)->size(), a5);
    QCOMPARE(container.page(1)->size(), a5);
    QCOMPARE(container.page(1)->pos(), QPoint(20 + a5.width() + 10, 10));
    QCOMPARE(container.size(), QSize(20 + 2 * (a5.width() + 10) + 20, 10 + a5.height() + 10));
}

void TestPreviewWidgets::pagePaintsItsPicture()
{
    QObject owner;
    XReportPreviewOutput *out = makeOutput(2, &owner);
    // Painting directly and painting through a buffer must give the same pixels.
    for (bool buffered : {false, true}) {
        XReportPreviewPage page;
        // Keeps the shadow effect out of the grabbed image, so the pixels checked are the page's
        // own.
        page.setShadow(false);
        page.setBufferedPainting(buffered);
        page.setPageSize(QSizeF(50, 30));
        page.setPageBytes(out->pages().at(1));
        QImage image = page.grab().toImage();
        QCOMPARE(image.size(), page.size());
        // Page 2's square at (20, 10), the sheet white, the outline gray.
        QCOMPARE(image.pixelColor(24, 14), QColor(Qt::black));
        // Page 1 has its square here, so white shows that the right page was painted.
        QCOMPARE(image.pixelColor(14, 14), QColor(Qt::white));
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::gray));

        // At zoom 2 the square covers x 40 to 55 and y 20 to 35. Its middle is now (48, 28), and
        // the old middle at (24, 14) has become white.
        page.setZoom(2.0);
        image = page.grab().toImage();
        QCOMPARE(image.pixelColor(48, 28), QColor(Qt::black));
        QCOMPARE(image.pixelColor(24, 14), QColor(Qt::white));
    }
}

void TestPreviewWidgets::shadowAndKeysAndDoubleClick()
{
    XReportPreviewPage page;
    QVERIFY(page.shadow());
    // The shadow is on by default and exists as a graphics effect; switching it off removes the
    // effect instead of disabling it.
    QVERIFY(qobject_cast<QGraphicsDropShadowEffect *>(page.graphicsEffect()));
    page.setShadow(false);
    QVERIFY(!page.graphicsEffect());
    page.setShadow(true);
    QVERIFY(page.graphicsEffect());

    // Sent straight to the widget, so neither focus nor a visible window is needed. The page
    // accepts R and leaves A unaccepted, which lets a parent widget handle such keys.
    QKeyEvent r(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    QApplication::sendEvent(&page, &r);
    QVERIFY(r.isAccepted());
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&page, &a);
    QVERIFY(!a.isAccepted());

    // The page must be large enough to contain the point clicked below.
    page.setPageSize(QSizeF(50, 50));
    QSignalSpy spy(&page, &XReportPreviewPage::pageDoubleClicked);
    QTest::mouseDClick(&page, Qt::LeftButton, Qt::NoModifier, QPoint(12, 34));
    QCOMPARE(spy.count(), 1);
    // The signal carries the click position in the page widget's own coordinates.
    QCOMPARE(spy.at(0).at(0).toPoint(), QPoint(12, 34));
}

// The steps build on each other: each starts from the page and scroll position that the one before
// it left.
void TestPreviewWidgets::scrollAreaTurnsPages()
{
    XReportPreviewWindow window;
    XReportPreviewOutput *out = makeOutput(4, &window);
    window.setPreviewOutput(out);
    // Much smaller than an A4 page, so that there is something to scroll; a turn happens only from
    // the end of the scroll range.
    window.resize(600, 400);
    window.show();
    // The scroll range is settled only once the window has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    XReportPreviewScrollArea *area = window.scrollArea();
    QCOMPARE(area->previewWindow(), &window);
    QScrollBar *bar = area->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(window.currentPage(), 1);

    // Page Down inside the page scrolls.
    QTest::keyClick(area, Qt::Key_PageDown);
    QVERIFY(bar->value() > 0);
    QCOMPARE(window.currentPage(), 1);

    // At the bottom it turns to the top of the next page.
    bar->setValue(bar->maximum());
    QTest::keyClick(area, Qt::Key_PageDown);
    QCOMPARE(window.currentPage(), 2);
    // Turning forward lands at the top and turning back at the bottom, so that reading goes on
    // where it left off.
    QCOMPARE(bar->value(), bar->minimum());
    QCOMPARE(window.pageContainer()->page(0)->pageBytes(), out->pages().at(1));

    // At the top Page Up turns back to the bottom of the previous page.
    QTest::keyClick(area, Qt::Key_PageUp);
    QCOMPARE(window.currentPage(), 1);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(window.pageContainer()->page(0)->pageBytes(), out->pages().at(0));

    // Not before the first page.
    bar->setValue(0);
    // The bar is already at the top, where Page Up would turn back if there were an earlier page.
    QTest::keyClick(area, Qt::Key_PageUp);
    QCOMPARE(window.currentPage(), 1);

    QTest::keyClick(area, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(area, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);

    // Not past the last page.
    window.showPage(4, XReportPreviewScrollArea::PageTop);
    // PageTop put the bar at the top, where Page Down would only scroll; the last page's limit
    // shows only from the bottom.
    bar->setValue(bar->maximum());
    QTest::keyClick(area, Qt::Key_PageDown);
    QCOMPARE(window.currentPage(), 4);
}

void TestPreviewWidgets::scrollAreaDoubleAndContinuous()
{
    XReportPreviewWindow window;
    XReportPreviewOutput *out = makeOutput(5, &window);
    // Set before the output, so the window starts with pages 1 and 2 side by side.
    window.pageContainer()->setShowType(Container::DoublePage);
    window.setPreviewOutput(out);
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    XReportPreviewScrollArea *area = window.scrollArea();
    QScrollBar *bar = area->verticalScrollBar();

    bar->setValue(bar->maximum());
    QTest::keyClick(area, Qt::Key_PageDown);
    // The double layout turns by a pair: from page 1 to page 3, with page 4 (index 3) in the
    // second widget.
    QCOMPARE(window.currentPage(), 3);
    QCOMPARE(window.pageContainer()->page(1)->pageBytes(), out->pages().at(3));

    // All pages in a column: Page Down at the bottom turns nothing.
    window.pageContainer()->setShowType(Container::Continuous);
    QCOMPARE(window.pageContainer()->pageWidgetCount(), 5);
    // The rebuilt column is much taller. Pending layout events have to run first, or the maximum
    // read next could still be the old one.
    QApplication::processEvents();
    bar->setValue(bar->maximum());
    // The current page is compared with itself, as the test does not depend on which page the
    // switch to the column leaves current.
    const int before = window.currentPage();
    QTest::keyClick(area, Qt::Key_PageDown);
    QCOMPARE(window.currentPage(), before);
    QCOMPARE(bar->value(), bar->maximum());
    // Home, Page Down and End still scroll within the column; only the turning of pages is off.
    QTest::keyClick(area, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(area, Qt::Key_PageDown);
    QVERIFY(bar->value() > 0);
    QTest::keyClick(area, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
}

// The area's keys work through its preview window. Inside a plain widget there is none, so End and
// Page Down must leave the bar alone.
void TestPreviewWidgets::scrollAreaWithoutWindowIgnoresKeys()
{
    QWidget host;
    XReportPreviewScrollArea *area = new XReportPreviewScrollArea(&host);
    QVERIFY(!area->previewWindow());
    QWidget *tall = new QWidget;
    // Far taller than the area, so a bar that stays at 0 means ignored keys and not a lack of
    // anything to scroll.
    tall->resize(300, 3000);
    area->setWidget(tall);
    // The host has no layout, so the area has to be sized by hand.
    area->resize(300, 200);
    host.resize(300, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QScrollBar *bar = area->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QTest::keyClick(area, Qt::Key_End);
    QTest::keyClick(area, Qt::Key_PageDown);
    QCOMPARE(bar->value(), 0);
}

int runPreviewWidgetTests(int argc, char **argv)
{
    TestPreviewWidgets t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_previewwidgets.moc"
