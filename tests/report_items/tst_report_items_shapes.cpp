// Shape, image and graph items: reading, geometry on an output, pixels.
#include "itemtestsupport.h"

#include "fakebackend.h"
#include "hugepng.h"
#include "xreportevaluator.h"
#include "xreportgraphitem.h"
#include "xreportimageitem.h"
#include "xreportshapeitem.h"
#include "xreportunitscale.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using namespace ItemTests;

namespace {

// Encodes a picture of one colour in memory. The colour tells pictures apart in pixel checks, and
// the unusual sizes the tests pass in tell which source an item loaded from.
QByteArray pngBytes(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32);
    // A QImage made from a size starts with undefined pixels, so it is filled before saving.
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A renderer that records how the item used it.
class RecordingRenderer : public XReportGraphRenderer
{
public:
    // Names in the order of the calls, so a test can check both which methods were asked and which
    // came first.
    QStringList calls;
    QRectF paintedRect;
    QString paintedText;
    // Negative sizes stand for no answer and make the graph ask the next method; graphSizing()
    // replaces one of them to stop the chain early.
    QSizeF sizeAnswer = QSizeF(-1, -1);
    QSizeF sizeMMAnswer = QSizeF(-1, -1);
    // Differs from the 20 mm height in the test's XML, so a height taken from here can be
    // recognised.
    double heightAnswer = 33;
    // Matches the id of the TableSource in graphRendererLookup(), which expects the graph to hand
    // that source to the renderer.
    QString sourceId = QStringLiteral("ds");

    // Keeps the arguments for comparison and fills the rectangle, so the test can also prove by a
    // blue pixel that the painter passed in was the output's own.
    void renderOutput(QPainter *painter, XReportOutput *, const QRectF &rect, const QString &text) override
    {
        calls << QStringLiteral("renderOutput");
        paintedRect = rect;
        paintedText = text;
        painter->fillRect(rect, Qt::blue);
    }
    void renderDesign(QPainter *, const QRectF &, const QString &) override { calls << QStringLiteral("renderDesign"); }
    double calculateHeight(XReportOutput *) override
    {
        calls << QStringLiteral("calculateHeight");
        return heightAnswer;
    }
    QSizeF calculateSize(XReportOutput *, const QSizeF &, const QString &) override
    {
        calls << QStringLiteral("calculateSize");
        return sizeAnswer;
    }
    QSizeF calculateSizeMM(XReportOutput *, const QSizeF &) override
    {
        calls << QStringLiteral("calculateSizeMM");
        return sizeMMAnswer;
    }
    QString dataSourceID() const override { return sourceId; }
};

} // namespace

// The tests load items from short XML elements, or build one directly, and drive them without
// running a report. They check the values read, the rectangles collected in ImageOutput::rendered
// and the pixels of the finished image. As no report run prepares the items, a test sets area
// sizes, opens data sources and calls updateValue() itself before it looks at the result. The
// definition in m_def is new for each test, so parameters, sources and renderers do not carry
// over.
class TestReportItemsShapes : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shapeAttributes();
    void shapeGeometry_data();
    void shapeGeometry();
    void penWidths_data();
    void penWidths();
    void rectanglePixels();
    void shapesOnOtherOutputs_data();
    void shapesOnOtherOutputs();
    void lineOffsetMovesBothEnds();

    void imageAttributes();
    void imageStaticLoads_data();
    void imageStaticLoads();
    void imageFromFiles();
    void imageFromDataSource();
    void imageFromParameter();
    void imageFromUrl();
    void imagePlacement_data();
    void imagePlacement();
    void imagePixels();
    void imageNullPixmapReporting();
    void imageHtml();
    void imageBrokenData();
    void imageOverThePixelLimit();

    void graphWithoutRenderer();
    void graphRendererLookup();
    void graphSizing();
    void graphParameters();

private:
    // Wraps the element in a report, loads it into m_def and returns the first item. The result is
    // null when nothing was loaded or the item has another type, so a test checks the pointer
    // before using it.
    template <typename T>
    T *single(const QString &element, double headerHeight = 40)
    {
        const QList<XReportItem *> items = load(m_def, report(element, headerHeight));
        return items.isEmpty() ? nullptr : dynamic_cast<T *>(items.first());
    }

    XReportDef *m_def = nullptr;
    // A red picture of 20 by 10 pixels as base64. The 2:1 shape matters: imagePlacement() derives
    // its expected rectangles from it.
    QString m_png64;
};

void TestReportItemsShapes::init()
{
    m_def = new XReportDef;
    m_png64 = QString::fromLatin1(pngBytes(QSize(20, 10), Qt::red).toBase64());
}

void TestReportItemsShapes::cleanup()
{
    delete m_def;
    m_def = nullptr;
}

void TestReportItemsShapes::shapeAttributes()
{
    auto *line = single<XReportLineItem>(
        "<line fromX=\"10\" fromY=\"5\" toX=\"50\" toY=\"7\" lineColor=\"red\" lineStyle=\"dash\" "
        "fillColor=\"blue\" fillStyle=\"solid\" fitTo=\"zone\">ignored</line>");
    QVERIFY(line);
    QCOMPARE(line->startPoint(), QPointF(10, 5));
    QCOMPARE(line->endPoint(), QPointF(50, 7));
    QCOMPARE(line->lineWidth(), 0.0); // absent: 0, not the constructor's 0.2
    QCOMPARE(line->pen().color(), QColor(Qt::red));
    QCOMPARE(line->pen().style(), Qt::DashLine);
    QCOMPARE(line->brush().style(), Qt::NoBrush); // lines read no fill
    // The checks in this test fix the numbers behind the words: page is 0, section is 1 and zone
    // is 2.
    QCOMPARE(line->itemData()->fitTo(), 2);
    QVERIFY(!line->isSizable());

    auto *rect = single<XReportRectItem>(
        "<rectangle posX=\"1\" posY=\"2\" width=\"30\" height=\"20\" lineWidth=\"0.5\" lineStyle=\"none\" "
        "fillColor=\"#00ff00\" fillStyle=\"solid\" roundX=\"0\" roundY=\"20\" fitTo=\"section\"/>");
    QVERIFY(rect);
    QCOMPARE(rect->lineWidth(), 0.5);
    // The style alone switches the outline off; the width of 0.5 is still kept.
    QCOMPARE(rect->pen().style(), Qt::NoPen);
    QCOMPARE(rect->brush().color(), QColor(0, 255, 0));
    QCOMPARE(rect->roundY(), 20);
    QCOMPARE(rect->itemData()->fitTo(), 1);
    QCOMPARE(rect->sizeMM(), QSizeF(30, 20));

    // fitTo="page" reads as 0. The ellipse has no text and yet must not count as empty.
    auto *ellipse = single<XReportEllipseItem>("<ellipse posX=\"1\" posY=\"2\" width=\"3\" height=\"4\" fitTo=\"page\"/>");
    QVERIFY(ellipse);
    QCOMPARE(ellipse->itemData()->fitTo(), 0);
    QCOMPARE(ellipse->itemType(), int(XReportItemData::EllipseType));
    QVERIFY(!ellipse->isEmpty());

    // The stream stays on the item's end: the next item is read too.
    const QList<XReportItem *> two = load(m_def, report(
        "<line fromX=\"0\" fromY=\"0\" toX=\"1\" toY=\"1\">x<b>y</b></line><rectangle posX=\"4\" posY=\"4\" width=\"2\" height=\"2\"/>"));
    // The first element holds text and a nested tag. If the line's reading stopped at the inner
    // end tag, the rectangle would be lost or misread.
    QCOMPARE(two.size(), 2);
    QCOMPARE(two.at(1)->itemType(), int(XReportItemData::RectType));
}

// Area and zone are sizes in millimetres, with -1 by -1 for no zone. The fit rectangle and the
// expected rectangle are in output pixels.
void TestReportItemsShapes::shapeGeometry_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QSizeF>("zone");
    QTest::addColumn<QRectF>("fit");
    QTest::addColumn<QRectF>("expected");

    const QSizeF area(190, 30);
    const QSizeF noZone(-1, -1);
    // 96 dpi: 5 mm = 19 px, 10 mm = 38, 50 mm = 189, 25 mm = 94, 12 mm = 45,
    // right margin at 200 mm = 755.9 px.
    const double right = 200 * 96 / 25.4;
    // Positions are rounded to whole pixels: 10 mm is 37.8 and becomes 38, 5 mm is 18.9 and
    // becomes 19.
    QTest::newRow("line") << "<line fromX=\"10\" fromY=\"5\" toX=\"50\" toY=\"5\"/>" << area << noZone << QRectF()
                          << QRectF(QPointF(38, 19), QPointF(189, 19));
    // The end given in the XML gives way to the bottom of the area: 30 mm less the start at 5 mm
    // leaves 25 mm, or 94 pixels.
    QTest::newRow("line to the section's bottom")
        << "<line fromX=\"10\" fromY=\"5\" toX=\"10\" toY=\"8\" autoHeight=\"true\" fitTo=\"section\"/>"
        << area << noZone << QRectF() << QRectF(QPointF(38, 19), QPointF(38, 19 + 94));
    // The line starts at the upper of its two ends, 5 mm or 19 pixels. Its length of 83 pixels is
    // the 22 mm from the fromY of 8 down to the bottom at 30.
    QTest::newRow("upward line to the section's bottom")
        << "<line fromX=\"10\" fromY=\"8\" toX=\"10\" toY=\"5\" autoHeight=\"true\"/>"
        << area << noZone << QRectF() << QRectF(QPointF(38, 19), QPointF(38, 19 + 83));
    // The zone's height is taken whole: 12 mm are 45 pixels, counted from the line's own top, with
    // nothing taken off for the 5 mm above it.
    QTest::newRow("line over the zone")
        << "<line fromX=\"10\" fromY=\"5\" toX=\"10\" toY=\"8\" autoHeight=\"true\" fitTo=\"zone\"/>"
        << area << QSizeF(190, 12) << QRectF() << QRectF(QPointF(38, 19), QPointF(38, 19 + 45));
    // Top and height come from the fit rectangle, 100 to 140, and are used as pixels without
    // conversion; the x position stays the line's own.
    QTest::newRow("line over the fit rectangle")
        << "<line fromX=\"10\" fromY=\"5\" toX=\"10\" toY=\"8\" autoHeight=\"true\"/>"
        << area << noZone << QRectF(0, 100, 50, 40) << QRectF(QPointF(38, 100), QPointF(38, 140));
    // The far end moves to the right margin, the 10 mm left margin plus the 190 mm area. It is not
    // rounded, so the expected value is a fraction.
    QTest::newRow("line pinned right")
        << "<line fromX=\"10\" fromY=\"5\" toX=\"50\" toY=\"5\" pinToRight=\"true\"/>"
        << area << noZone << QRectF() << QRectF(QPointF(38, 19), QPointF(right, 19));
    // The width is 40 mm or 151.2 pixels, the height 20 mm or 75.6; they round to 151 and 76.
    QTest::newRow("rectangle") << "<rectangle posX=\"10\" posY=\"5\" width=\"40\" height=\"20\"/>"
                               << area << noZone << QRectF() << QRectF(38, 19, 151, 76);
    QTest::newRow("rectangle to the section's bottom")
        << "<rectangle posX=\"10\" posY=\"5\" width=\"40\" height=\"2\" autoHeight=\"true\"/>"
        << area << noZone << QRectF() << QRectF(38, 19, 151, 94);
    QTest::newRow("rectangle over the zone")
        << "<rectangle posX=\"10\" posY=\"5\" width=\"40\" height=\"2\" autoHeight=\"true\" fitTo=\"zone\"/>"
        << area << QSizeF(190, 12) << QRectF() << QRectF(38, 19, 151, 45);
    // As with the line, the fit rectangle sets the vertical extent only: x 38 and width 151 are
    // the item's own.
    QTest::newRow("rectangle over the fit rectangle")
        << "<rectangle posX=\"10\" posY=\"5\" width=\"40\" height=\"2\" autoHeight=\"true\"/>"
        << area << noZone << QRectF(0, 100, 50, 40) << QRectF(38, 100, 151, 40);
    // With both pins the left edge stays at 38 and the width grows to reach the margin, about
    // 717.9 pixels, instead of the whole box moving right.
    QTest::newRow("rectangle pinned both sides")
        << "<rectangle posX=\"10\" posY=\"5\" width=\"40\" height=\"20\" pinToRight=\"true\" pinToLeft=\"true\"/>"
        << area << noZone << QRectF() << QRectF(38, 19, right - 38, 76);
    // Neither autoHeight nor pinToRight changes an ellipse; the result equals that of the plain
    // rectangle above.
    QTest::newRow("ellipse keeps its size")
        << "<ellipse posX=\"10\" posY=\"5\" width=\"40\" height=\"20\" autoHeight=\"true\" pinToRight=\"true\"/>"
        << area << noZone << QRectF() << QRectF(38, 19, 151, 76);
}

void TestReportItemsShapes::shapeGeometry()
{
    QFETCH(QString, element);
    QFETCH(QSizeF, area);
    QFETCH(QSizeF, zone);
    QFETCH(QRectF, fit);
    QFETCH(QRectF, expected);

    const QList<XReportItem *> items = load(m_def, report(element));
    QCOMPARE(items.size(), 1);
    XReportItem *item = items.first();
    // These sizes are set after loading and before renderTo(), which works out the final rectangle
    // from them.
    item->itemData()->setAreaSize(area);
    item->itemData()->setZoneSize(zone);
    item->itemData()->setFitRect(fit);
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    item->renderTo(&output, QPointF(0, 0));
    QCOMPARE(output.rendered.size(), 1);
    const QRectF got = output.rendered.first().second;
    // The tolerance lets the fractional right margin through but still catches a value rounded to
    // the neighbouring pixel.
    QVERIFY2(qAbs(got.left() - expected.left()) < 0.01 && qAbs(got.top() - expected.top()) < 0.01
                 && qAbs(got.width() - expected.width()) < 0.01 && qAbs(got.height() - expected.height()) < 0.01,
             qPrintable(QStringLiteral("got %1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
}

void TestReportItemsShapes::penWidths_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("rows");

    QTest::newRow("0.2 mm at 600 dpi") << "<line fromX=\"2\" fromY=\"5\" toX=\"20\" toY=\"5\" lineWidth=\"0.2\"/>" << 600 << 5;
    QTest::newRow("no width: cosmetic") << "<line fromX=\"2\" fromY=\"5\" toX=\"20\" toY=\"5\"/>" << 600 << 1;
    QTest::newRow("thin: cosmetic") << "<line fromX=\"2\" fromY=\"5\" toX=\"20\" toY=\"5\" lineWidth=\"0.1\"/>" << 96 << 1;
    QTest::newRow("1 mm at 96 dpi") << "<line fromX=\"2\" fromY=\"5\" toX=\"20\" toY=\"5\" lineWidth=\"1\"/>" << 96 << 4;
}

void TestReportItemsShapes::penWidths()
{
    QFETCH(QString, element);
    QFETCH(int, dpi);
    QFETCH(int, rows);
    auto *line = single<XReportLineItem>(element);
    QVERIFY(line);
    // At 600 dpi the line ends at pixel 472 and lies near row 118, so it fits the 800 by 300
    // image.
    ImageOutput output(XReportOutput::ImageOutput, dpi, QSize(800, 300));
    line->renderTo(&output, QPointF(0, 0));
    const QImage image = output.finished();
    // The column crosses the line at 10 mm, well inside its ends at 2 and 20 mm, so the shape of
    // the line's caps cannot affect the count.
    const int x = XReportUnitScale().mmToPixel(0) + output.scale().mmToPixel(10);
    int ink = 0;
    // Every pixel that is not pure white counts, so a blended edge would raise the number and fail
    // the test.
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) != qRgb(255, 255, 255))
            ++ink;
    QCOMPARE(ink, rows);
}

void TestReportItemsShapes::rectanglePixels()
{
    const QList<XReportItem *> items = load(m_def, report(
        "<rectangle posX=\"10\" posY=\"10\" width=\"40\" height=\"20\" fillColor=\"red\" fillStyle=\"solid\" lineStyle=\"none\"/>"
        "<rectangle posX=\"60\" posY=\"10\" width=\"40\" height=\"20\" roundX=\"30\" roundY=\"40\" fillColor=\"blue\" fillStyle=\"solid\" lineStyle=\"none\"/>"
        "<ellipse posX=\"110\" posY=\"10\" width=\"40\" height=\"20\" fillColor=\"#00ff00\" fillStyle=\"solid\"/>"));
    QCOMPARE(items.size(), 3);
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    for (XReportItem *item : items)
        item->renderTo(&output, QPointF(0, 0));
    const QImage image = output.finished();
    const XReportUnitScale &s = output.scale();
    // Reads through the output's own scale, so a sample is rounded the same way as the item's
    // position.
    auto at = [&](double xmm, double ymm) { return QColor(image.pixel(s.mmToPixel(xmm), s.mmToPixel(ymm))); };
    QCOMPARE(at(30, 20), QColor(Qt::red));
    // Half a millimetre is two pixels in from the edge. The same kind of point on the rounded
    // rectangle and the ellipse must stay white, which tells the three outlines apart.
    QCOMPARE(at(10.5, 10.5), QColor(Qt::red));    // a plain corner is filled
    QCOMPARE(at(80, 20), QColor(Qt::blue));
    QCOMPARE(at(60.3, 10.3), QColor(Qt::white));  // a rounded corner is not
    QCOMPARE(at(130, 20), QColor(Qt::green));
    QCOMPARE(at(110.5, 10.5), QColor(Qt::white)); // outside the ellipse
    // The gap between the first rectangle, ending at 50 mm, and the second, starting at 60.
    QCOMPARE(at(55, 20), QColor(Qt::white));
}

// The output kind is given as its number; the second column says whether shapes leave ink on that
// kind.
void TestReportItemsShapes::shapesOnOtherOutputs_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("draws");
    QTest::newRow("preview") << 0 << true;
    QTest::newRow("printer") << 2 << true;
    QTest::newRow("pdf") << 3 << true;
    QTest::newRow("image") << 6 << true;
    QTest::newRow("kind 4") << 4 << false;
    QTest::newRow("text") << 7 << false;
    QTest::newRow("html") << 9 << false;
    QTest::newRow("spreadsheet html") << 11 << false;
    QTest::newRow("counting pass") << 14 << false;
}

void TestReportItemsShapes::shapesOnOtherOutputs()
{
    QFETCH(int, type);
    QFETCH(bool, draws);
    const QList<XReportItem *> items = load(m_def, report(
        "<rectangle posX=\"10\" posY=\"10\" width=\"40\" height=\"20\" fillColor=\"red\" fillStyle=\"solid\"/>"
        "<line fromX=\"10\" fromY=\"40\" toX=\"50\" toY=\"40\" lineWidth=\"1\"/>"
        "<ellipse posX=\"60\" posY=\"10\" width=\"40\" height=\"20\" fillColor=\"red\" fillStyle=\"solid\"/>"));
    ImageOutput output(type, 96);
    for (XReportItem *item : items)
        item->renderTo(&output, QPointF(0, 0));
    // All three shapes are reported to the output on every kind listed, also where none is
    // painted. The drawing below is the part that depends on the kind.
    QCOMPARE(output.rendered.size(), 3);
    const QImage image = output.finished();
    QCOMPARE(inkShare(image, image.rect()) > 0, draws);
}

void TestReportItemsShapes::lineOffsetMovesBothEnds()
{
    auto *line = single<XReportLineItem>("<line fromX=\"10\" fromY=\"5\" toX=\"50\" toY=\"6\"/>");
    QVERIFY(line);
    // The offset is stored first and has no effect until applyOffset() adds it: 10, 5 becomes 11,
    // 7. removeOffset() takes the same amount off, so it has to follow an apply with the offset
    // unchanged.
    line->itemData()->setOffset(QPointF(1, 2));
    line->applyOffset();
    QCOMPARE(line->startPoint(), QPointF(11, 7));
    QCOMPARE(line->endPoint(), QPointF(51, 8));
    line->removeOffset();
    QCOMPARE(line->startPoint(), QPointF(10, 5));
    QCOMPARE(line->endPoint(), QPointF(50, 6));
}

// ---------------------------------------------------------------------------
// Image

void TestReportItemsShapes::imageAttributes()
{
    auto *image = single<XReportImageItem>(
        QStringLiteral("<image posX=\"1\" posY=\"2\" width=\"30\" height=\"20\" aspectRatio=\"expand\" "
                       "transformMode=\"smooth\" format=\"b64\" htmlAlign=\"2\" htmlWidth=\"50%\" htmlHeight=\"12\">%1</image>")
            .arg(m_png64));
    QVERIFY(image);
    QCOMPARE(image->aspectRatioMode(), int(Qt::KeepAspectRatioByExpanding));
    QCOMPARE(image->transformMode(), 1);
    QCOMPARE(image->format(), 1);
    QCOMPARE(image->alignment(), int(Qt::AlignLeft)); // htmlAlign is overwritten by the alignment reading
    QCOMPARE(image->htmlWidth(), QByteArray("50%"));
    QCOMPARE(image->htmlHeight(), QByteArray("12"));

    // Words that are not known fall back to keeping the aspect ratio and to 0 for transform mode
    // and format. The element has no content either, and the item is still created.
    image = single<XReportImageItem>(QStringLiteral("<image aspectRatio=\"odd\" transformMode=\"odd\" format=\"odd\" "
                                                    "alignmentH=\"center\" alignmentV=\"bottom\"/>"));
    QVERIFY(image);
    QCOMPARE(image->aspectRatioMode(), int(Qt::KeepAspectRatio));
    QCOMPARE(image->transformMode(), 0);
    QCOMPARE(image->format(), 0);
    QCOMPARE(image->alignment(), int(Qt::AlignHCenter | Qt::AlignBottom));
}

// Content written inside the element is base64 in any case; the format may be a word or its
// number.
void TestReportItemsShapes::imageStaticLoads_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("bin still expects base64") << "bin";
    QTest::newRow("b64") << "b64";
    QTest::newRow("numeric") << "1";
}

void TestReportItemsShapes::imageStaticLoads()
{
    QFETCH(QString, format);
    auto *image = single<XReportImageItem>(
        QStringLiteral("<image width=\"10\" height=\"10\" format=\"%1\">%2</image>").arg(format, m_png64));
    QVERIFY(image);
    QCOMPARE(image->image().size(), QSize(20, 10));
    // The encoded text is not kept on the item once the picture is decoded.
    QVERIFY(image->text().isEmpty());
}

void TestReportItemsShapes::imageFromFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pngPath = dir.filePath("pic.png");
    {
        // The file object lives in its own block, so its destructor closes the file and the bytes
        // are on disk before an item reads them.
        QFile f(pngPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(QSize(8, 6), Qt::blue));
    }
    const QString b64Path = dir.filePath("pic.b64");
    {
        QFile f(b64Path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray b64 = pngBytes(QSize(8, 6), Qt::blue).toBase64();
        // Blank lines are dropped by the text reading.
        f.write(b64.left(20) + "\n\n" + b64.mid(20) + "\n");
    }
    const QString svgPath = dir.filePath("pic.svg");
    {
        QFile f(svgPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<svg width=\"4\" height=\"4\"/>\n");
    }

    auto *bin = single<XReportImageItem>(QStringLiteral("<image resource=\"file\" format=\"bin\">%1</image>").arg(pngPath));
    QVERIFY(bin);
    QCOMPARE(bin->image().size(), QSize(8, 6));
    // For a binary file the item's value is the path, not the picture's bytes.
    QCOMPARE(bin->itemData()->value().value().toString(), pngPath);

    auto *b64 = single<XReportImageItem>(QStringLiteral("<image resource=\"file\" format=\"b64\">%1</image>").arg(b64Path));
    QVERIFY(b64);
    QCOMPARE(b64->image().size(), QSize(8, 6));

    auto *svg = single<XReportImageItem>(QStringLiteral("<image resource=\"file\" format=\"svg\">%1</image>").arg(svgPath));
    QVERIFY(svg);
    // An SVG is not turned into a pixmap. Its bytes are kept unchanged in svgData(), down to the
    // final newline, so an empty image() does not mean that loading failed.
    QVERIFY(svg->image().isNull());
    QCOMPARE(svg->svgData(), QByteArray("<svg width=\"4\" height=\"4\"/>\n"));

    auto *missing = single<XReportImageItem>(
        QStringLiteral("<image resource=\"file\" format=\"b64\">%1</image>").arg(dir.filePath("none.b64")));
    QVERIFY(missing);
    // The two formats report a missing file differently: base64 returns false, while the binary
    // format returns true and leaves a null picture. A caller has to look at image() to know.
    QVERIFY(!missing->loadImage());
    auto *missingBin = single<XReportImageItem>(
        QStringLiteral("<image resource=\"file\" format=\"bin\">%1</image>").arg(dir.filePath("none.png")));
    QVERIFY(missingBin->loadImage());
    QVERIFY(missingBin->image().isNull());

    // filefromds: the column's path is read on the row.
    auto *fromDs = single<XReportImageItem>("<image resource=\"filefromds\">ds.path</image>");
    QVERIFY(fromDs);
    // The order counts: the source is opened and registered with the definition before
    // updateValue(), which looks the column up through the evaluator.
    auto *ds = new TableSource("ds", { "path" }, { { pngPath } }, m_def);
    ds->open();
    m_def->addDataSource(ds);
    XReportEvaluator evaluator;
    evaluator.setReportDef(m_def);
    fromDs->updateValue(nullptr, &evaluator);
    QCOMPARE(fromDs->image().size(), QSize(8, 6));
}

void TestReportItemsShapes::imageFromDataSource()
{
    const QByteArray png = pngBytes(QSize(5, 7), Qt::green);
    QPixmap pixmap(3, 3);
    pixmap.fill(Qt::black);
    // A single row with a column for each form a picture can take: encoded bytes, a ready pixmap,
    // base64 text and SVG source.
    auto *ds = new TableSource("ds", { "raw", "pix", "b64", "svg", "none" },
                               { { png, QVariant::fromValue(pixmap), QString::fromLatin1(png.toBase64()),
                                   QByteArray("<svg/>"), QVariant() } },
                               m_def);
    const QList<XReportItem *> items = load(m_def, report(
        "<image resource=\"datasource\">ds.raw</image>"
        "<image resource=\"datasource\">ds.pix</image>"
        "<image resource=\"datasource\" format=\"b64\">ds.b64</image>"
        "<image resource=\"datasource\" format=\"svg\">ds.svg</image>"
        "<image resource=\"datasource\">ds.b64</image>"));
    QCOMPARE(items.size(), 5);
    ds->open();
    m_def->addDataSource(ds);
    XReportEvaluator evaluator;
    evaluator.setReportDef(m_def);
    // The items were loaded before the source was registered, and the pictures are read here, from
    // the current row.
    for (XReportItem *item : items)
        item->updateValue(nullptr, &evaluator);
    auto image = [&](int i) { return static_cast<XReportImageItem *>(items.at(i)); };
    QCOMPARE(image(0)->image().size(), QSize(5, 7));
    QCOMPARE(image(1)->image().size(), QSize(3, 3));
    QCOMPARE(image(2)->image().size(), QSize(5, 7));
    QVERIFY(image(3)->image().isNull());
    QCOMPARE(image(3)->svgData(), QByteArray("<svg/>"));
    // The SVG bytes move to svgData() and the item's value is left invalid.
    QVERIFY(!image(3)->itemData()->value().value().isValid());
    QVERIFY(image(4)->image().isNull()); // base64 text needs format b64
}

void TestReportItemsShapes::imageFromParameter()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.png");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(QSize(9, 4), Qt::red));
    }
    QPixmap pixmap(6, 6);
    pixmap.fill(Qt::red);
    m_def->addParameter("file", path);
    m_def->addParameter("pix", QVariant::fromValue(pixmap));
    m_def->addParameter("number", 3);

    // Built directly instead of loaded, so nothing has read its content yet and loadImage() is
    // called by hand. It lives on the stack and is gone before cleanup() deletes the definition.
    XReportImageItem byPath(m_def);
    byPath.itemData()->setResourceType(XReportItemData::Param);
    byPath.itemData()->setText("file");
    byPath.loadImage();
    QCOMPARE(byPath.image().size(), QSize(9, 4));

    // The parameter may hold a file path or a pixmap; changing the text takes effect with
    // refreshContent().
    byPath.itemData()->setText("pix");
    byPath.refreshContent();
    QCOMPARE(byPath.image().size(), QSize(6, 6));

    // The item still holds the 6 by 6 picture when the first of these names is tried, so the test
    // shows that a parameter of an unsuitable type clears the old picture. An absent one leaves
    // none either.
    for (const char *name : { "number", "absent" }) {
        byPath.itemData()->setText(QLatin1String(name));
        byPath.refreshContent();
        QVERIFY(byPath.image().isNull());
    }
}

void TestReportItemsShapes::imageFromUrl()
{
    FakeBackend backend;
    backend.setPath("/pic.png", FakeBackend::Reply{ 200, pngBytes(QSize(11, 3), Qt::red), "image/png", {}, 0, false, false });
    auto *image = single<XReportImageItem>(QStringLiteral("<image resource=\"url\">%1</image>").arg(backend.url("/pic.png")));
    QVERIFY(image);
    QCOMPARE(image->image().size(), QSize(11, 3));
    // Loading the item and asking for its picture took one request, not one for each.
    QCOMPARE(backend.requests().size(), 1);

    // No reply was set for this path; the item is still created and has no picture.
    auto *missing = single<XReportImageItem>(QStringLiteral("<image resource=\"url\">%1</image>").arg(backend.url("/none.png")));
    QVERIFY(missing);
    QVERIFY(missing->image().isNull());

    // urlfromds: the column holds the address.
    auto *ds = new TableSource("ds", { "address" }, { { backend.url("/pic.png") } }, m_def);
    auto *fromDs = single<XReportImageItem>("<image resource=\"urlfromds\">ds.address</image>");
    ds->open();
    m_def->addDataSource(ds);
    XReportEvaluator evaluator;
    evaluator.setReportDef(m_def);
    // The request is made here, when the row's address is known, not while the item is read.
    fromDs->updateValue(nullptr, &evaluator);
    QCOMPARE(fromDs->image().size(), QSize(11, 3));
}

void TestReportItemsShapes::imagePlacement_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QRectF>("expected");
    // 96 dpi: item at 10 mm (38 px), 40 x 40 mm (151 px); the picture is 2:1.
    const double right = 200 * 96 / 25.4;
    // The 2:1 picture fills the 151 pixel width and is 75.5 high. That leaves 75.5 pixels free
    // below it: centring moves it down by half, 37.75, and bottom alignment by all of it.
    QTest::newRow("keep, top left") << "" << QRectF(38, 38, 151, 75.5);
    QTest::newRow("keep, centred vertically") << "alignmentV=\"center\"" << QRectF(38, 38 + 37.75, 151, 75.5);
    QTest::newRow("keep, bottom") << "alignmentV=\"bottom\"" << QRectF(38, 38 + 75.5, 151, 75.5);
    QTest::newRow("ignore") << "aspectRatio=\"ignore\"" << QRectF(38, 38, 151, 151);
    // Expanding fills the 151 pixel height and lets the width run to 302, past the item's own box.
    QTest::newRow("expand") << "aspectRatio=\"expand\"" << QRectF(38, 38, 302, 151);
    // The box moves so that its right edge meets the margin, and the picture inside keeps its
    // size.
    QTest::newRow("pinned right") << "pinToRight=\"true\"" << QRectF(right - 151, 38, 151, 75.5);
}

void TestReportItemsShapes::imagePlacement()
{
    QFETCH(QString, attributes);
    QFETCH(QRectF, expected);
    auto *image = single<XReportImageItem>(
        QStringLiteral("<image posX=\"10\" posY=\"10\" width=\"40\" height=\"40\" %1>%2</image>").arg(attributes, m_png64));
    QVERIFY(image);
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    image->renderTo(&output, QPointF(0, 0));
    QCOMPARE(output.rendered.size(), 1);
    const QRectF got = output.rendered.first().second;
    QVERIFY2(qAbs(got.x() - expected.x()) < 0.01 && qAbs(got.y() - expected.y()) < 0.01
                 && qAbs(got.width() - expected.width()) < 0.01 && qAbs(got.height() - expected.height()) < 0.01,
             qPrintable(QStringLiteral("got %1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
}

void TestReportItemsShapes::imagePixels()
{
    for (const char *mode : { "fast", "smooth" }) {
        auto *image = single<XReportImageItem>(
            QStringLiteral("<image posX=\"10\" posY=\"10\" width=\"40\" height=\"40\" alignmentV=\"center\" transformMode=\"%1\">%2</image>")
                .arg(QLatin1String(mode), m_png64));
        ImageOutput output(XReportOutput::PdfOutput, 96);
        image->renderTo(&output, QPointF(0, 0));
        const QImage painted = output.finished();
        // The middle of the 151 pixel box. The centred picture covers rows from about 76 to 151,
        // so row 113 is inside it and row 48 below is in the empty strip above it.
        QCOMPARE(QColor(painted.pixel(38 + 75, 38 + 75)), QColor(Qt::red));
        QCOMPARE(QColor(painted.pixel(38 + 75, 38 + 10)), QColor(Qt::white)); // above the centred picture
    }
}

void TestReportItemsShapes::imageNullPixmapReporting()
{
    // The element's content gives no picture, yet the item itself is created.
    auto *image = single<XReportImageItem>("<image posX=\"10\" posY=\"10\" width=\"40\" height=\"40\">bm90IGFuIGltYWdl</image>");
    QVERIFY(image);
    QVERIFY(image->image().isNull());
    ImageOutput paged(XReportOutput::PreviewOutput, 96);
    image->renderTo(&paged, QPointF(0, 0));
    // A paged output is told nothing about an item without a picture, while the HTML output is
    // told, although there is no image to show.
    QVERIFY(paged.rendered.isEmpty());
    ImageOutput html(XReportOutput::HtmlOutput, 96);
    image->renderTo(&html, QPointF(0, 0));
    QCOMPARE(html.rendered.size(), 1);
}

void TestReportItemsShapes::imageHtml()
{
    auto *invalid = single<XReportImageItem>("<image id=\"logo\" width=\"4\" height=\"4\"/>");
    // The id goes into the comment, so the item can be found from the HTML alone.
    QCOMPARE(invalid->toHtml(), QByteArray("<!-- Invalid image. Item ID: logo -->"));

    auto *image = single<XReportImageItem>(
        QStringLiteral("<image id=\"logo\" htmlAlign=\"1\" htmlWidth=\"40\" width=\"4\" height=\"4\">%1</image>").arg(m_png64));
    const QByteArray html = image->toHtml();
    QVERIFY(html.startsWith("<div style=\"margin-top: 10px; margin-bottom: 10px;\" align=\"left\">"));
    // Width and height appear only when given. The spacing before the closing slash differs
    // between a tag with a width and one with a height, and both forms are compared literally.
    QVERIFY(html.contains("<img src=\"data:image/png;base64," + image->toBase64() + "\" width=\"40\" /></div>"));
    QImage back;
    // Decodes the embedded data again: the size must be the picture's own 20 by 10, whatever the
    // htmlWidth says.
    QVERIFY(back.loadFromData(QByteArray::fromBase64(image->toBase64()), "PNG"));
    QCOMPARE(back.size(), QSize(20, 10));

    auto *centred = single<XReportImageItem>(
        QStringLiteral("<image alignmentH=\"center\" htmlHeight=\"7\" width=\"4\" height=\"4\">%1</image>").arg(m_png64));
    QVERIFY(centred->toHtml().contains("align=\"center\""));
    QVERIFY(centred->toHtml().endsWith(" height=\"7\"/></div>"));
}

void TestReportItemsShapes::imageBrokenData()
{
    // Bad base64, bytes that are no picture, a picture cut short: no crash,
    // no picture, nothing drawn.
    const QByteArray png = pngBytes(QSize(20, 10), Qt::red);
    // Half of the PNG still starts with a valid header that announces 20 by 10 pixels; the end of
    // the data is missing.
    const QStringList texts = { "!!!not base64!!!", QString::fromLatin1(QByteArray("hello").toBase64()),
                                QString::fromLatin1(png.left(png.size() / 2).toBase64()) };
    for (const QString &text : texts) {
        auto *image = single<XReportImageItem>(QStringLiteral("<image width=\"10\" height=\"10\">%1</image>").arg(text));
        QVERIFY(image);
        QVERIFY(image->image().isNull());
        ImageOutput output(XReportOutput::PreviewOutput, 96);
        image->renderTo(&output, QPointF(0, 0));
        QCOMPARE(inkShare(output.finished(), output.image.rect()), 0.0);
    }
}

void TestReportItemsShapes::imageOverThePixelLimit()
{
    // Small files announcing huge pictures, from every source that decodes
    // bytes: each is refused from its header, leaves a null picture and
    // draws nothing; the memory stays as it was.
    const QByteArray bomb = hugePng(QSize(20000, 20000));
    const QByteArray bits = hugePng(QSize(100000, 100000), 1);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bombPath = dir.filePath("bomb.png");
    {
        QFile f(bombPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bits);
    }
    FakeBackend backend;
    backend.setPath("/bomb.png", FakeBackend::Reply{ 200, bomb, "image/png", {}, 0, false, false });
    m_def->addParameter("file", bombPath);
    auto *ds = new TableSource("ds", { "raw", "path", "address" }, { { bits, bombPath, backend.url("/bomb.png") } }, m_def);

    // Measured before load(), because the inline, file and URL pictures are read while the
    // definition is loaded; the three data source items follow in updateValue().
    const qint64 before = residentKilobytes();
    const QList<XReportItem *> items = load(m_def, report(
        QStringLiteral("<image width=\"10\" height=\"10\">%1</image>"
                       "<image resource=\"file\" format=\"bin\">%2</image>"
                       "<image resource=\"url\">%3</image>"
                       "<image resource=\"datasource\">ds.raw</image>"
                       "<image resource=\"filefromds\">ds.path</image>"
                       "<image resource=\"urlfromds\">ds.address</image>")
            .arg(QString::fromLatin1(bomb.toBase64()), bombPath, backend.url("/bomb.png"))));
    QCOMPARE(items.size(), 6);
    ds->open();
    m_def->addDataSource(ds);
    XReportEvaluator evaluator;
    evaluator.setReportDef(m_def);
    // The parameter is one more source, tried on an item outside the loaded report.
    XReportImageItem byParameter(m_def);
    byParameter.itemData()->setResourceType(XReportItemData::Param);
    byParameter.itemData()->setText("file");
    byParameter.loadImage();
    QVERIFY(byParameter.image().isNull());
    for (XReportItem *item : items) {
        item->updateValue(nullptr, &evaluator);
        auto *image = static_cast<XReportImageItem *>(item);
        QVERIFY(image->image().isNull());
        ImageOutput output(XReportOutput::PreviewOutput, 96);
        image->renderTo(&output, QPointF(0, 0));
        QCOMPARE(inkShare(output.finished(), output.image.rect()), 0.0);
    }
    // Taken after every source has been tried. The limit of 200 MB leaves room for the output
    // images, while a single decoded picture would exceed it several times.
    const qint64 grown = residentKilobytes() - before;
    QVERIFY2(grown < 200 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));

    // A picture of an ordinary size from the same sources still loads.
    auto *small = single<XReportImageItem>(QStringLiteral("<image width=\"10\" height=\"10\">%1</image>")
                                               .arg(QString::fromLatin1(hugePng(QSize(300, 200), 1).toBase64())));
    QVERIFY(small);
    QCOMPARE(small->image().size(), QSize(300, 200));
}

// ---------------------------------------------------------------------------
// Graph

void TestReportItemsShapes::graphWithoutRenderer()
{
    auto *graph = single<XReportGraphItem>("<graph posX=\"10\" posY=\"10\" width=\"30\" height=\"20\">static text</graph>");
    QVERIFY(graph);
    // A graph without a classID attribute gets the class "none", which is also the key under which
    // a fallback renderer is looked up.
    QCOMPARE(graph->classID(), QString("none"));
    QCOMPARE(graph->graphText(), QString("static text"));
    QVERIFY(!graph->renderer());
    graph->itemData()->setAutoHeight(true);
    const QSizeF before = graph->itemData()->currentSize();
    // Even with automatic height there is nobody to ask for a size, so the size stays and is not
    // marked as adjusted. The output may be null here.
    graph->adjustSize(nullptr);
    QCOMPARE(graph->itemData()->currentSize(), before);
    QVERIFY(!graph->itemData()->sizeAdjusted());
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    graph->renderTo(&output, QPointF(0, 0));
    QCOMPARE(output.rendered.size(), 1);
    // The place is reported although nothing is drawn in it: 10 mm is 38 pixels, 30 mm is 113 and
    // 20 mm is 76.
    QCOMPARE(output.rendered.first().second, QRectF(38, 38, 113, 76));
    QCOMPARE(inkShare(output.finished(), output.image.rect()), 0.0);
}

void TestReportItemsShapes::graphRendererLookup()
{
    RecordingRenderer byType;
    RecordingRenderer byClass;
    RecordingRenderer byNone;
    // One map serves for type ids, class names and the fallback, all as string keys.
    m_def->graphRenderers().insert("5", &byType);
    m_def->graphRenderers().insert("pie", &byClass);
    m_def->graphRenderers().insert("none", &byNone);
    auto *ds = new TableSource("ds", { "v" }, { { 1 } }, m_def);
    m_def->addDataSource(ds);

    const QList<XReportItem *> items = load(m_def, report(
        "<graph typeId=\"5\" classID=\"pie\" posX=\"10\" posY=\"10\" width=\"30\" height=\"20\">a</graph>"
        "<graph classID=\"pie\" posX=\"10\" posY=\"10\" width=\"30\" height=\"20\">b</graph>"
        "<graph posX=\"10\" posY=\"10\" width=\"30\" height=\"20\">c</graph>"));
    m_def->addDataSource(ds);
    QCOMPARE(items.size(), 3);
    auto graph = [&](int i) { return static_cast<XReportGraphItem *>(items.at(i)); };
    // The first graph has both a typeId and a classID with a renderer for each, and the typeId
    // wins. The second falls to its class and the third, with neither, to "none".
    QCOMPARE(graph(0)->renderer(), &byType);
    QCOMPARE(graph(1)->renderer(), &byClass);
    QCOMPARE(graph(2)->renderer(), &byNone);

    ImageOutput output(XReportOutput::ImageOutput, 96);
    graph(1)->renderTo(&output, QPointF(0, 0));
    // Drawing calls the painting method alone; sizes are not asked for.
    QCOMPARE(byClass.calls, QStringList({ "renderOutput" }));
    QCOMPARE(byClass.paintedRect, QRectF(38, 38, 113, 76));
    QCOMPARE(byClass.paintedText, QString("b"));
    // By the time it paints, the renderer knows its item and the data source named by its
    // dataSourceID().
    QCOMPARE(byClass.item(), graph(1));
    QCOMPARE(byClass.dataSource(), static_cast<XReportDataSource *>(ds));
    // Pixel 60, 60 lies inside the painted area, which runs from 38 to 151 across and to 114 down.
    QCOMPARE(QColor(output.finished().pixel(60, 60)), QColor(Qt::blue));

    // Not painted on markup outputs, but reported.
    ImageOutput text(XReportOutput::TextOutput, 96);
    graph(0)->renderTo(&text, QPointF(0, 0));
    QVERIFY(byType.calls.isEmpty());
    QCOMPARE(text.rendered.size(), 1);
}

void TestReportItemsShapes::graphSizing()
{
    RecordingRenderer renderer;
    m_def->graphRenderers().insert("none", &renderer);
    // Without typeId and classID the graph uses the renderer registered as "none".
    auto *graph = single<XReportGraphItem>("<graph autoHeight=\"true\" posX=\"0\" posY=\"0\" width=\"30\" height=\"20\"/>");
    QVERIFY(graph);

    ImageOutput counting(XReportOutput::NullOutput, 96);
    graph->adjustSize(&counting);
    // The methods are asked from the most to the least specific, each one because the answer
    // before it was negative. The height comes last and replaces the 20 mm, while the width of 30
    // stays.
    QCOMPARE(renderer.calls, QStringList({ "calculateSize", "calculateSizeMM", "calculateHeight" }));
    QCOMPARE(graph->currentSizeMM(), QSizeF(30, 33));
    QVERIFY(!graph->itemData()->sizeAdjusted()); // a counting pass does not latch

    renderer.calls.clear();
    // A valid answer in millimetres ends the chain, so calculateHeight() is not called and its 33
    // is not used.
    renderer.sizeMMAnswer = QSizeF(12, 14);
    ImageOutput real(XReportOutput::PdfOutput, 96);
    graph->adjustSize(&real);
    QCOMPARE(renderer.calls, QStringList({ "calculateSize", "calculateSizeMM" }));
    QCOMPARE(graph->currentSizeMM(), QSizeF(12, 14));
    QVERIFY(graph->itemData()->sizeAdjusted());

    renderer.calls.clear();
    // The size was settled on the real output, so a second call returns without asking the
    // renderer again.
    graph->adjustSize(&real);
    QVERIFY(renderer.calls.isEmpty());
}

void TestReportItemsShapes::graphParameters()
{
    auto *graph = single<XReportGraphItem>(
        "<graph hasParameters=\"true\" posX=\"0\" posY=\"0\" width=\"30\" height=\"20\">"
        "<par id=\"title\" type=\"string\">Sales $P{year}</par><par id=\"n\" type=\"int\">4</par>"
        "<other>x</other></graph>");
    QVERIFY(graph);
    QVERIFY(graph->isDynamic());
    // With hasParameters the content is read as parameters, not as the graph's text.
    QVERIFY(graph->graphText().isEmpty());
    // The declared type is applied on reading, so this is the number 4 and not a string. The
    // reference in the title stays as written until updateValue() puts in the report parameter.
    QCOMPARE(graph->parameters().value("n"), QVariant(4));
    QCOMPARE(graph->parameters().value("title"), QVariant("Sales $P{year}"));

    m_def->addParameter("year", "2024");
    XReportEvaluator evaluator;
    evaluator.setReportDef(m_def);
    graph->updateValue(nullptr, &evaluator);
    QCOMPARE(graph->parameters().value("title"), QVariant("Sales 2024"));
    m_def->addParameter("year", "2025");
    graph->updateValue(nullptr, &evaluator);
    QCOMPARE(graph->parameters().value("title"), QVariant("Sales 2024")); // evaluated once, for good
}

// QTEST_MAIN starts a GUI application before the tests run, which the QPixmap objects above need.
QTEST_MAIN(TestReportItemsShapes)
#include "tst_report_items_shapes.moc"
