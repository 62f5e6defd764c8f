// The preview output driven through the output interface: pages recorded
// as pictures with their sizes, batches, rotation.

#include "outputstest.h"
#include "testsuites.h"

#include "xreportpreviewoutput.h"
#include "xreportpreviewpage.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QtTest>

using namespace OutputsTest;

// The slots share no state: each builds what it needs as locals. record() drives an output through
// a complete run, and replay() turns a recorded page back into pixels that a slot can compare.
class TestPreviewOutput : public QObject
{
    Q_OBJECT

private slots:
    void newOutputDefaults();
    void pagesAndSizes();
    void singlePageWithoutNewPage();
    void picturesReplayTheirPage();
    void pageSizeFollowsOptionsPerPage();
    void batchAppendsPages();
    void rotatedFirstPageLikeTheOthers();
    void loadPictureRejectsGarbage();

private:
    // Runs begin, `pages` pages each with a filled rectangle whose left
    // edge is 10 mm times the page number, and end.
    static void record(XReportPreviewOutput &out, int pages);
    static QImage replay(const QByteArray &bytes, const QSize &size);
};

// begin() already opens page 1, so newPage() is called only from the second page on; calling it
// for page 1 too would record one page too many. The painter is fetched again for each page
// instead of being kept across newPage().
void TestPreviewOutput::record(XReportPreviewOutput &out, int pages)
{
    out.begin();
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            out.newPage();
        QPainter *p = out.painter();
        QVERIFY(p && p->isActive());
        // The offset makes pages tell apart: at 96 dpi the left edges are about 38, 76 and 113
        // pixels for pages 1 to 3.
        const int x = out.scale().mmToPixel(10.0 * i);
        p->fillRect(QRect(x, 20, 10, 10), Qt::black);
    }
    out.end();
}

// Returns a null image when the bytes do not load, which callers can test with isNull(). The white
// fill gives unpainted pixels a known colour.
QImage TestPreviewOutput::replay(const QByteArray &bytes, const QSize &size)
{
    QPicture picture;
    if (!loadPicture(&picture, bytes))
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawPicture(0, 0, picture);
    // The painter has to let go of the image before the image is returned.
    p.end();
    return image;
}

// setup() alone starts no page: the list stays empty and there is no painter until begin().
void TestPreviewOutput::newOutputDefaults()
{
    XReportPreviewOutput out;
    QCOMPARE(out.outputType(), 0);
    QVERIFY(out.setup());
    QVERIFY(out.pages().isEmpty());
    QCOMPARE(out.pageSize(1), QSizeF(-1, -1));
    QVERIFY(!out.painter());
}

void TestPreviewOutput::pagesAndSizes()
{
    XReportPreviewOutput out;
    record(out, 3);
    QCOMPARE(out.pages().size(), 3);
    QCOMPARE(out.pageCount(), 3);
    for (const QByteArray &page : out.pages())
        QVERIFY(!page.isEmpty());
    // Page numbers start at 1 and sizes are in millimetres, here the default A4. Numbers outside 1
    // to 3 give (-1, -1), checked on both sides of the range.
    QCOMPARE(out.pageSize(1), QSizeF(210, 297));
    QCOMPARE(out.pageSize(3), QSizeF(210, 297));
    QCOMPARE(out.pageSize(0), QSizeF(-1, -1));
    QCOMPARE(out.pageSize(4), QSizeF(-1, -1));
    QCOMPARE(out.pageSize(-2), QSizeF(-1, -1));
    // After the end the painter is gone.
    QVERIFY(!out.painter());
}

void TestPreviewOutput::singlePageWithoutNewPage()
{
    XReportPreviewOutput out;
    record(out, 1);
    QCOMPARE(out.pages().size(), 1);
    QCOMPARE(out.pageSize(1), QSizeF(210, 297));
}

void TestPreviewOutput::picturesReplayTheirPage()
{
    XReportPreviewOutput out;
    // A fixed resolution keeps the three squares inside the 900 pixel wide replay image.
    out.scale().setDpi(96);
    record(out, 3);
    const QSize size(900, 200);
    for (int i = 1; i <= 3; ++i) {
        const QImage image = replay(out.pages().at(i - 1), size);
        QVERIFY(!image.isNull());
        // The page's own rectangle is there, the other pages' are not.
        for (int j = 1; j <= 3; ++j) {
            // Five pixels in from the left edge is the middle of the 10 pixel square; y = 25 is
            // likewise the middle of rows 20 to 29.
            const int x = out.scale().mmToPixel(10.0 * j) + 5;
            const QColor expected = (i == j) ? QColor(Qt::black) : QColor(Qt::white);
            QCOMPARE(image.pixelColor(x, 25), expected);
        }
    }
}

void TestPreviewOutput::pageSizeFollowsOptionsPerPage()
{
    // Each page keeps the size the options had when it was started.
    XReportPreviewOutput out;
    out.begin();
    // Page 1 was started by begin() with the default size, so this change may only show on the
    // page that newPage() starts.
    out.option().setPageSize(QStringLiteral("A5"), QSizeF());
    out.newPage();
    out.end();
    QCOMPARE(out.pageSize(1), QSizeF(210, 297));
    QCOMPARE(out.pageSize(2), out.option().pageSize());
    QVERIFY(out.pageSize(2) != QSizeF(210, 297));
}

void TestPreviewOutput::batchAppendsPages()
{
    XReportPreviewOutput out;
    // In batch mode a second begin() keeps the pages already recorded, so the runs of 2 and 3
    // pages add up to 5, numbered through.
    out.setBatchMode(true);
    record(out, 2);
    record(out, 3);
    QCOMPARE(out.pages().size(), 5);
    QCOMPARE(out.pageSize(5), QSizeF(210, 297));
    QCOMPARE(out.pageSize(6), QSizeF(-1, -1));
}

// begin() starts the first page and newPage() the second, so the rotation has to be applied on
// both paths. The same drawing on both pages must give identical images.
void TestPreviewOutput::rotatedFirstPageLikeTheOthers()
{
    XReportPreviewOutput out;
    out.scale().setDpi(96);
    out.setRotation(180);
    out.begin();
    out.painter()->fillRect(QRect(0, 0, 10, 10), Qt::black);
    out.newPage();
    out.painter()->fillRect(QRect(0, 0, 10, 10), Qt::black);
    out.end();
    QCOMPARE(out.pages().size(), 2);
    // The page size is the options' size whatever the rotation.
    QCOMPARE(out.pageSize(1), QSizeF(210, 297));

    // The replay image covers the whole sheet, about 794 x 1123 pixels at 96 dpi, because the
    // rotated square ends up at the far corner.
    const QSize size(out.scale().mmToPixel(210), out.scale().mmToPixel(297));
    const QImage first = replay(out.pages().at(0), size);
    const QImage second = replay(out.pages().at(1), size);
    QCOMPARE(first, second);
    // Rotated by 180 degrees the square sits in the bottom right corner.
    QCOMPARE(first.pixelColor(size.width() - 5, size.height() - 5), QColor(Qt::black));
    QCOMPARE(first.pixelColor(5, 5), QColor(Qt::white));
}

// Unreadable bytes, empty bytes and a null picture are all reported by returning false.
void TestPreviewOutput::loadPictureRejectsGarbage()
{
    QPicture picture;
    QVERIFY(!loadPicture(&picture, QByteArray("not a picture")));
    QVERIFY(!loadPicture(&picture, QByteArray()));
    QVERIFY(!loadPicture(nullptr, QByteArray("x")));
}

int runPreviewOutputTests(int argc, char **argv)
{
    TestPreviewOutput t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_preview.moc"
