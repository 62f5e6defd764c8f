// Rich text item: reading, content sources, sizing, line-by-line breaking.
#include "itemtestsupport.h"

#include "fakebackend.h"
#include "xreportevaluator.h"
#include "xreporttextitem.h"
#include "xreportunitscale.h"

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <memory>

using namespace ItemTests;

// Each test parses a small XML report into m_def, then calls the text item directly in the order a
// real run would: updateValue() for evaluated content, adjustSize() to measure, breakHeight() to
// choose the lines that fit, and renderTo() or renderSkipped() to use them up. ImageOutput stands
// in for the output device; it records what was reported to it and keeps a picture whose ink can
// be measured.
class TestReportItemsText : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void attributes();
    void plainToHtml();
    void plainItemKeepsMarkup();
    void useFont();
    void fromFile();
    void missingFile();
    void fromUrl();
    void fromDataSourceAndParameter();
    void flowModeValue();
    void emptinessAndExport_data();
    void emptinessAndExport();
    void sizing();
    void sizingPinnedAndFixed();
    void breaksLineByLine();
    void skippedPageStepsOver();
    void lineTallerThanSpace();
    void paintsDocument();
    void outputDeviceNotKept();

private:
    XReportTextItem *single(const QString &element);
    static QString tenLines();

    // QtTest runs init() and cleanup() around every test function and every data row, so
    // parameters, data sources and loaded sections never carry over. Some tests call single()
    // several times on the same definition.
    XReportDef *m_def = nullptr;
};

void TestReportItemsText::init()
{
    m_def = new XReportDef;
}

void TestReportItemsText::cleanup()
{
    // QtTest calls this even when a QVERIFY has left the test early, so the definition is freed on
    // failure too.
    delete m_def;
    m_def = nullptr;
}

// The element is wrapped into a full report and loaded, and the first item is returned. Null means
// that nothing was loaded or that the first item is of another type, which is why callers check it
// with QVERIFY before use. The string may hold further elements, as in attributes(), but they are
// not returned.
XReportTextItem *TestReportItemsText::single(const QString &element)
{
    const QList<XReportItem *> items = load(m_def, report(element));
    return items.isEmpty() ? nullptr : dynamic_cast<XReportTextItem *>(items.first());
}

QString TestReportItemsText::tenLines()
{
    // Joining puts line feeds only between the lines, nine for ten lines. A trailing one would
    // become an extra <br> and upset the line counts below.
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

void TestReportItemsText::attributes()
{
    // The content is escaped so that the XML reader sees text and not child elements. sizeFix is
    // given as "1" and the other flags as "true"; both spellings have to be read as true.
    XReportTextItem *item = single(
        "<text posX=\"1\" posY=\"2\" width=\"80\" height=\"10\" fontName=\"Liberation Serif\" fontSize=\"14\" "
        "useFont=\"false\" sizeFix=\"1\" defPosAndSize=\"true\" plain=\"true\" markdown=\"true\" forecolor=\"#112233\">&lt;b&gt;x&lt;/b&gt;</text>"
        "<label posX=\"0\" posY=\"0\" width=\"10\" height=\"5\">after</label>");
    QVERIFY(item);
    const XReportTextData *d = item->textData();
    QCOMPARE(d->font.family(), QString("Liberation Serif"));
    QCOMPARE(d->font.pointSize(), 14);
    QVERIFY(!d->useFont);
    QVERIFY(d->sizeFix);
    QVERIFY(d->defPosAndSize);
    QVERIFY(d->plain);
    QVERIFY(d->markdown);
    QCOMPARE(d->foreColor, QColor("#112233"));
    QCOMPARE(item->contentText(), QString("<b>x</b>"));
    // The label behind the text is counted too. Had the reader stopped at the wrong end tag, the
    // section would hold one item.
    QCOMPARE(m_def->reportHeader()->reportItems().size(), 2); // the reader went on after the item
    QCOMPARE(item->itemType(), int(XReportItemData::TextType));
    QVERIFY(!item->hasBreak());
}

void TestReportItemsText::plainToHtml()
{
    // The whole text goes into one paragraph and each line feed becomes a <br>, the last one
    // included: "a\nb\n" has two feeds and gives two breaks. Empty input still gives an empty
    // paragraph.
    QCOMPARE(XReportTextItem::plainToHtml("a\nb\n"), QString("<p>a<br>b<br></p>"));
    QCOMPARE(XReportTextItem::plainToHtml(""), QString("<p></p>"));
}

void TestReportItemsText::plainItemKeepsMarkup()
{
    XReportTextItem *item = single("<text plain=\"true\" width=\"80\" height=\"10\">x &lt;b&gt;bold&lt;/b&gt;\nnext</text>");
    QVERIFY(item);
    // Only line feeds are converted: the tag stays markup.
    QCOMPARE(item->document()->toPlainText(), QString("x bold\nnext"));
    // A <br> separates lines inside a block and does not start a new one. The breaking tests below
    // depend on this: they find all ten lines in the layout of the first block.
    QCOMPARE(item->document()->blockCount(), 1);
}

void TestReportItemsText::useFont()
{
    XReportTextItem *item = single("<text forecolor=\"#ff0000\" fontName=\"Liberation Mono\" fontSize=\"12\" width=\"80\" height=\"10\">&lt;p&gt;red&lt;/p&gt;</text>");
    QVERIFY(item);
    QCOMPARE(item->document()->defaultFont().family(), QString("Liberation Mono"));
    // The colour reaches the text through the default style sheet, which QTextDocument applies
    // only to HTML set after it. It therefore has to be in place before the content is.
    QCOMPARE(item->document()->defaultStyleSheet(), QString("body, a, p { color: #ff0000; }"));
    // The format is taken from the first fragment of the first block, so this checks the colour
    // the text really got and not just the style sheet.
    const QTextCharFormat format = item->document()->begin().begin().fragment().charFormat();
    QCOMPARE(format.foreground().color(), QColor(Qt::red));

    XReportTextItem *off = single("<text useFont=\"false\" forecolor=\"#ff0000\" fontName=\"Liberation Mono\" width=\"80\" height=\"10\">&lt;p&gt;x&lt;/p&gt;</text>");
    QVERIFY(off->document()->defaultStyleSheet().isEmpty());
    // Only the difference is checked, because the family a document falls back to depends on the
    // machine.
    QVERIFY(off->document()->defaultFont().family() != QString("Liberation Mono"));
}

void TestReportItemsText::fromFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.html");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString::fromUtf8("<p>Grüße aus der Datei</p>").toUtf8());
    // Closing flushes the buffered bytes, so the file is complete before the item reads it.
    file.close();
    XReportTextItem *item = single(QStringLiteral("<text resource=\"file\" width=\"80\" height=\"10\">%1</text>").arg(path));
    QVERIFY(item);
    // text() keeps the path as written in the report, while the document holds what was read from
    // it. The umlauts show that the bytes are decoded as UTF-8.
    QCOMPARE(item->text(), path);
    QCOMPARE(item->document()->toPlainText(), QString::fromUtf8("Grüße aus der Datei"));
}

void TestReportItemsText::missingFile()
{
    // This has to be registered before the load. The text must match exactly, and the test also
    // fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, "TextItem: File not found: /nowhere/t.html");
    XReportTextItem *item = single("<text resource=\"file\" width=\"80\" height=\"10\">/nowhere/t.html</text>");
    QVERIFY(item);
    QVERIFY(item->contentText().isEmpty());
    QVERIFY(item->document()->isEmpty());
    // A missing file is not fatal: the item exists, but counts as empty in its content, its
    // document and isEmpty().
    QVERIFY(item->isEmpty());
}

void TestReportItemsText::fromUrl()
{
    FakeBackend backend;
    backend.setPath("/note.html", FakeBackend::text(QString::fromUtf8("<p>来自网络</p>").toUtf8()));
    XReportTextItem *item = single(QStringLiteral("<text resource=\"url\" width=\"80\" height=\"10\">%1</text>").arg(backend.url("/note.html")));
    QVERIFY(item);
    QCOMPARE(item->document()->toPlainText(), QString::fromUtf8("来自网络"));
    // No answer was set for this path, so the request brings no page and the item ends up with
    // empty content.
    XReportTextItem *failed = single(QStringLiteral("<text resource=\"url\" width=\"80\" height=\"10\">%1</text>").arg(backend.url("/none")));
    QVERIFY(failed->contentText().isEmpty());
}

void TestReportItemsText::fromDataSourceAndParameter()
{
    auto *ds = new TableSource("ds", { "note" }, { { "<p>first</p>" }, { "<p>second</p>" } }, m_def);
    const QList<XReportItem *> items = load(m_def, report(
        "<text resource=\"datasource\" width=\"80\" height=\"10\">ds.note</text>"
        "<text resource=\"param\" width=\"80\" height=\"10\">greeting</text>"
        "<text resource=\"param\" width=\"80\" height=\"10\">absent</text>"
        "<text resource=\"tpl\" width=\"80\" height=\"10\">Hello $P{greeting}</text>"));
    QCOMPARE(items.size(), 4);
    // No next() is needed for the first row: straight after open() the item already reads "first".
    ds->open();
    m_def->addDataSource(ds);
    m_def->addParameter("greeting", "world");
    XReportEvaluator evaluator;
    evaluator.setReportDef(m_def);
    ImageOutput paged(XReportOutput::PreviewOutput, 96);
    // Evaluation takes the row that is current at the time of the call. That is why the first item
    // is updated again after next(), which turns "first" into "second".
    for (XReportItem *item : items)
        item->updateValue(&paged, &evaluator);
    // The static cast relies on all four elements above being text items.
    auto text = [&](int i) { return static_cast<XReportTextItem *>(items.at(i))->document()->toPlainText(); };
    QCOMPARE(text(0), QString("first"));
    QCOMPARE(text(1), QString("world"));
    // An unknown parameter puts a visible message into the document instead of leaving it empty.
    QCOMPARE(text(2), QString("Parameter not found: absent"));
    QCOMPARE(text(3), QString("Hello world"));
    ds->next();
    items.at(0)->updateValue(&paged, &evaluator);
    QCOMPARE(text(0), QString("second"));
}

void TestReportItemsText::flowModeValue()
{
    m_def->addParameter("greeting", "world");
    XReportTextItem *item = single("<text resource=\"tpl\" width=\"80\" height=\"10\">Hello $P{greeting}</text>");
    XReportEvaluator evaluator;
    evaluator.setReportDef(m_def);
    ImageOutput flow(XReportOutput::HtmlOutput, 96);
    // The mode is set before updateValue(), because it decides where the result goes: here it is
    // read back from the item's value and from exportText(), not from the document as in the test
    // above.
    flow.setRenderingMode(1);
    item->updateValue(&flow, &evaluator);
    QCOMPARE(item->itemData()->value().value(), QVariant("Hello world"));
    QCOMPARE(item->exportText(), QString("Hello world"));
}

void TestReportItemsText::emptinessAndExport_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("exported");
    QTest::newRow("static with text") << "<text width=\"8\" height=\"8\">abc</text>" << false << "abc";
    QTest::newRow("static without text") << "<text width=\"8\" height=\"8\"></text>" << true << "";
    // exportText() is empty although the template has content, since nothing has evaluated it yet.
    // After updateValue() it returns the evaluated text, as flowModeValue() shows.
    QTest::newRow("template with text") << "<text resource=\"tpl\" width=\"8\" height=\"8\">abc</text>" << false << "";
    QTest::newRow("empty template") << "<text template=\"true\" width=\"8\" height=\"8\"></text>" << true << "";
}

void TestReportItemsText::emptinessAndExport()
{
    QFETCH(QString, element);
    QFETCH(bool, empty);
    QFETCH(QString, exported);
    XReportTextItem *item = single(element);
    QVERIFY(item);
    QCOMPARE(item->isEmpty(), empty);
    QCOMPARE(item->exportText(), exported);
}

void TestReportItemsText::sizing()
{
    XReportTextItem *item = single(QStringLiteral("<text plain=\"true\" autoHeight=\"true\" posX=\"10\" posY=\"0\" width=\"60\" height=\"5\">%1</text>")
                                       .arg(tenLines()));
    QVERIFY(item);
    ImageOutput counting(XReportOutput::NullOutput, 96);
    item->adjustSize(&counting);
    // A null output leaves the latch open, so the same item can still be measured by the preview
    // output that follows.
    QVERIFY(!item->itemData()->sizeAdjusted());

    ImageOutput output(XReportOutput::PreviewOutput, 96);
    item->adjustSize(&output);
    QVERIFY(item->itemData()->sizeAdjusted());
    const QSizeF docSize = item->document()->size();
    QCOMPARE(docSize.width(), double(output.scale().mmToPixel(60)));
    // The height is that of the laid out document, converted from pixels to millimetres, plus a
    // fixed 0.7 mm. The tolerance only absorbs floating-point error.
    QVERIFY(qAbs(item->currentSizeMM().height() - (output.scale().pixelToMm(docSize.height()) + 0.7)) < 1e-9);
    QVERIFY(item->currentSizeMM().height() > 30); // ten lines

    // A new content clears the latch.
    item->setHtmlWithColor("one");
    // With the latch cleared the next adjustSize() measures again: one line has to come out below
    // 10 mm where ten lines took more than 30.
    QVERIFY(!item->itemData()->sizeAdjusted());
    item->adjustSize(&output);
    QVERIFY(item->currentSizeMM().height() < 10);

    // Without autoHeight the designed size stays what is reported.
    XReportTextItem *fixed = single("<text posX=\"10\" posY=\"0\" width=\"60\" height=\"5\">a<br>b<br>c</text>");
    // Three lines do not fit into 5 mm, yet measuring must not enlarge an item that has no
    // autoHeight.
    fixed->adjustSize(&output);
    QCOMPARE(fixed->currentSizeMM(), QSizeF(60, 5));
}

void TestReportItemsText::sizingPinnedAndFixed()
{
    // Pinned to the right, the text may run from the item's left edge to the right page margin. It
    // gets 160 mm, about 604.7 px at 96 dpi, instead of the designed 20 mm.
    XReportTextItem *item = single("<text pinToRight=\"true\" posX=\"30\" posY=\"0\" width=\"20\" height=\"5\">abc</text>");
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    item->adjustSize(&output);
    // page 210 - margins 10 + 10 - x 30
    QVERIFY(qAbs(item->document()->textWidth() - output.scale().mmToRealPixel(160)) < 1e-9);
    item->renderTo(&output, QPointF(0, 0));
    // The reported rectangle takes its width from the current size that adjustSize() left behind,
    // so measuring has to come before rendering.
    QVERIFY(qAbs(output.rendered.first().second.width() - output.scale().mmToPixel(item->currentSizeMM().width())) < 1e-9);

    XReportTextItem *fixed = single("<text sizeFix=\"true\" autoHeight=\"true\" width=\"40\" height=\"30\">abc</text>");
    fixed->adjustSize(&output);
    // sizeFix wins over autoHeight here: the document page is held at the designed 40 by 30 mm,
    // however short the text is.
    QCOMPARE(fixed->document()->pageSize(), QSizeF(output.scale().mmToPixel(40), output.scale().mmToPixel(30)));
}

void TestReportItemsText::breaksLineByLine()
{
    XReportTextItem *item = single(QStringLiteral("<text plain=\"true\" canBreak=\"true\" autoHeight=\"true\" posX=\"10\" posY=\"0\" width=\"60\" height=\"5\">%1</text>")
                                       .arg(tenLines()));
    QVERIFY(item);
    // The picture is tall enough for all three parts: the last one is drawn at 200 mm, which is
    // about 756 px at 96 dpi.
    ImageOutput output(XReportOutput::PreviewOutput, 96, QSize(800, 2000));
    item->adjustSize(&output);
    QTextDocument *doc = item->document();
    QCOMPARE(doc->blockCount(), 1);
    // The layout has lines only once the document has been laid out, so it is read after
    // adjustSize().
    QTextLayout *layout = doc->begin().layout();
    QCOMPARE(layout->lineCount(), 10);
    const XReportUnitScale &scale = output.scale();
    // The first part starts at the top of the document, so the document margin above line one
    // counts towards its height.
    double four = scale.pixelToMm(doc->documentMargin());
    for (int l = 0; l < 4; ++l)
        four += scale.pixelToMm(layout->lineAt(l).height());

    // Room for four lines (and a little): lines 1-4.
    const double available = four + 0.01;
    // The answer is the height the whole lines take up, not the space that was offered.
    QCOMPARE(item->breakHeight(available, &output), four);
    QVERIFY(item->hasBreak());
    QCOMPARE(item->startBlock(), 0);
    QCOMPARE(item->startLine(), 0);
    // Line numbers count from 0 and the end is inclusive, so 0 to 3 are four lines.
    QCOMPARE(item->endLine(), 3);
    item->renderTo(&output, QPointF(0, 0));
    // Rendering uses up the chosen range: the start moves to the old end plus one (3 + 1 = 4) and
    // the end goes back to -1. Each further part therefore needs a new breakHeight() before its
    // renderTo().
    QCOMPARE(item->startLine(), 4); // the next page starts with line five
    QCOMPARE(item->endLine(), -1);
    QVERIFY(qAbs(item->itemData()->fitRect().height() - scale.mmToRealPixel(four)) < 0.05);
    // fitRect is in output pixels and includes the item's own position, here 10 mm from the left.
    QCOMPARE(item->itemData()->fitRect().topLeft(), scale.mmToPixelPoint(QPointF(10, 0)));

    // Lines 5-8 on the next page, then 9-10; then the break is over.
    QVERIFY(item->breakHeight(available, &output) > 0);
    QCOMPARE(item->startLine(), 4);
    QCOMPARE(item->endLine(), 7);
    item->renderTo(&output, QPointF(0, 100));
    QCOMPARE(item->startLine(), 8);
    const double rest = item->breakHeight(available, &output);
    QVERIFY(rest > 0 && rest < four);
    QCOMPARE(item->endLine(), 9);
    item->renderTo(&output, QPointF(0, 200));
    // Rendering the last line ends the break; hasBreak() is what tells a caller that no further
    // page is needed.
    QVERIFY(!item->hasBreak());

    // Line 1 in the first part, line 5 at the top of the second.
    const QImage image = output.finished();
    const QPoint first = scale.mmToPixelPoint(QPointF(10, 0)).toPoint();
    const QPoint second = scale.mmToPixelPoint(QPointF(10, 100)).toPoint();
    const int lineHeight = int(layout->lineAt(0).height());
    QVERIFY(inkShare(image, QRect(first, QSize(200, lineHeight + 4))) > 0);
    QVERIFY(inkShare(image, QRect(second, QSize(200, lineHeight + 4))) > 0);
    const int partHeight = int(scale.mmToRealPixel(four)) + 2;
    // The strip right below the second part has to stay blank. If painting were not limited to the
    // chosen lines, line nine would leave ink there.
    QCOMPARE(inkShare(image, QRect(second.x(), second.y() + partHeight, 400, 200)), 0.0);
}

void TestReportItemsText::skippedPageStepsOver()
{
    XReportTextItem *item = single(QStringLiteral("<text plain=\"true\" canBreak=\"true\" autoHeight=\"true\" posX=\"10\" posY=\"0\" width=\"60\" height=\"5\">%1</text>")
                                       .arg(tenLines()));
    ImageOutput output(XReportOutput::PreviewOutput, 96, QSize(800, 2000));
    item->adjustSize(&output);
    QTextLayout *layout = item->document()->begin().layout();
    const XReportUnitScale &scale = output.scale();
    double four = scale.pixelToMm(item->document()->documentMargin());
    for (int l = 0; l < 4; ++l)
        four += scale.pixelToMm(layout->lineAt(l).height());

    item->breakHeight(four + 0.01, &output);
    item->renderSkipped(&output, QPointF(0, 0));
    // The item moves on exactly as after renderTo(), so the following page starts with line five
    // although this one was neither reported nor painted.
    QCOMPARE(item->startLine(), 4);
    QVERIFY(output.rendered.isEmpty());
    QCOMPARE(inkShare(output.finished(), output.image.rect()), 0.0);
    // The rectangle of the skipped part is still recorded.
    QVERIFY(item->itemData()->fitRect().height() > 0);

    // Without a pending break nothing happens.
    XReportTextItem *plain = single("<text width=\"60\" height=\"5\">x</text>");
    plain->renderSkipped(&output, QPointF(0, 0));
    QVERIFY(!plain->hasBreak());
}

void TestReportItemsText::lineTallerThanSpace()
{
    XReportTextItem *item = single(QStringLiteral("<text plain=\"true\" canBreak=\"true\" width=\"60\" height=\"5\">%1</text>").arg(tenLines()));
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    item->adjustSize(&output);
    // One millimetre is less than a line. The answer -1 means that nothing fits, and no break is
    // begun, so the item is still whole for the next page. Negative space gets the same answer.
    QCOMPARE(item->breakHeight(1.0, &output), -1.0);
    QVERIFY(!item->hasBreak());
    QCOMPARE(item->breakHeight(-3, &output), -1.0);
}

void TestReportItemsText::paintsDocument()
{
    XReportTextItem *item = single("<text forecolor=\"#0000ff\" posX=\"10\" posY=\"10\" width=\"60\" height=\"20\" fontSize=\"20\">&lt;p&gt;WWWW&lt;/p&gt;</text>");
    ImageOutput output(XReportOutput::PdfOutput, 96);
    item->adjustSize(&output);
    item->renderTo(&output, QPointF(0, 0));
    QCOMPARE(output.rendered.size(), 1);
    const QRect rect = output.rendered.first().second.toRect();
    const QImage image = output.finished();
    QVERIFY(inkShare(image, rect) > 0.02);
    // Nothing may be drawn above the item, whose top edge lies 10 mm down, about 38 px.
    QCOMPARE(inkShare(image, QRect(0, 0, image.width(), rect.top())), 0.0);
    // Antialiased edges are blends of ink and paper, so the search looks for a single pixel of
    // exactly the text colour and stops both loops at the first one.
    bool blue = false;
    for (int y = rect.top(); y < rect.bottom() && !blue; ++y)
        for (int x = rect.left(); x < rect.right() && !blue; ++x)
            blue = QColor(image.pixel(x, y)) == QColor(Qt::blue);
    QVERIFY(blue);

    ImageOutput html(XReportOutput::HtmlOutput, 96);
    item->renderTo(&html, QPointF(0, 0));
    QCOMPARE(html.rendered.size(), 1);
    // For an HTML output the item is only reported; it must not paint anything itself.
    QCOMPARE(inkShare(html.finished(), html.image.rect()), 0.0);
}

void TestReportItemsText::outputDeviceNotKept()
{
    // An output's device can be gone by the next row (the preview draws each
    // page into a picture of its own): the document must not keep it, or the
    // next content is laid out on freed memory.
    XReportTextItem *item = single(QStringLiteral("<text plain=\"true\" canBreak=\"true\" autoHeight=\"true\" posX=\"0\" posY=\"0\" width=\"60\" height=\"5\">%1</text>")
                                       .arg(tenLines()));
    QVERIFY(item);
    // The pointer is kept across the change of content below, so the checks rely on the document
    // keeping the same layout object.
    QAbstractTextDocumentLayout *layout = item->document()->documentLayout();
    double height96 = 0;
    {
        // The output lives on the heap so that it is really destroyed at the end of this block,
        // while the item lives on.
        auto output = std::make_unique<ImageOutput>(XReportOutput::PreviewOutput, 96);
        item->adjustSize(output.get());
        // Measuring, painting, breaking and skipping are checked one by one, because each of them
        // has to leave the layout without a device.
        QVERIFY(!layout->paintDevice());
        height96 = item->currentSizeMM().height();
        item->renderTo(output.get(), QPointF(0, 0));
        QVERIFY(!layout->paintDevice());
        QVERIFY(item->breakHeight(20, output.get()) > 0);
        QVERIFY(!layout->paintDevice());
        // The breakHeight() call just before has left a range pending, so this really steps over
        // lines.
        item->renderSkipped(output.get(), QPointF(0, 0));
        QVERIFY(!layout->paintDevice());
    }
    // New content after the output is gone, measured on another one.
    item->setHtmlWithColor(tenLines() + QStringLiteral("\nLine 11"));
    ImageOutput fine(XReportOutput::PreviewOutput, 300, QSize(2500, 3500));
    item->adjustSize(&fine);
    QVERIFY(!layout->paintDevice());
    // Heights in millimetres can be compared across 96 and 300 dpi; the text with one more line
    // has to be the taller one.
    QVERIFY(item->currentSizeMM().height() > height96);
}

QTEST_MAIN(TestReportItemsText)
#include "tst_report_items_text.moc"
