// Pivot model, cross table cells and the cross table: blocks, totals,
// hidden columns, page breaks, pivoting.
#include "itemtestsupport.h"
#include "textrecorder.h"

#include "xreport.h"
#include "xreportcrosstabitem.h"
#include "xreportpivottablemodel.h"
#include "xreportunitscale.h"

#include <QElapsedTimer>
#include <QMap>
#include <QtTest>
#include <QtMath>

#include <memory>

using namespace ItemTests;

namespace {

// Rows of texts on one page: texts whose baselines lie close together (the
// kinds may differ in font and alignment), left to right.
QList<QStringList> rowsOf(const QList<RecordedText> &texts, int page)
{
    // The page is filtered first, then sorted by height alone. The sort is stable, so texts of
    // equal height keep the order in which they were recorded; their order from left to right
    // comes later from the map.
    QList<RecordedText> onPage;
    for (const RecordedText &t : texts)
        if (t.page == page)
            onPage << t;
    std::stable_sort(onPage.begin(), onPage.end(),
                     [](const RecordedText &a, const RecordedText &b) { return a.pos.y() < b.pos.y(); });
    QList<QStringList> rows;
    QList<QMap<double, QString>> cells;
    // Far above any real baseline, so the first text opens a row. Without that, cells.last() would
    // run on an empty list.
    double rowTop = -1e9;
    for (const RecordedText &t : qAsConst(onPage)) {
        // The distance is taken from the first text of the row, not from the previous one, so
        // small offsets cannot add up and merge two rows. The limit is in pixels: at 150 dpi a 6
        // mm table row is about 35 px high, well over 15, while texts within a row may differ by a
        // few pixels.
        if (t.pos.y() - rowTop > 15) {
            cells << QMap<double, QString>();
            rowTop = t.pos.y();
        }
        // The map is keyed by x, which puts the cells in order from left to right. Two texts of
        // one row at exactly the same x would collapse into one, the later replacing the earlier.
        cells.last().insert(t.pos.x(), t.text);
    }
    for (const auto &row : qAsConst(cells))
        rows << row.values();
    return rows;
}

// Builds a report whose footer band holds one crosstab on the data source "ds". Despite its name,
// headerHeight becomes the height of that footer band. The text in before lands ahead of the
// footer, which is where a test can put a report header. Paper is A4 with 10 mm margins, so 190 mm
// by 277 mm remain for content.
QString crossTabReport(const QString &attributes, const QString &cells, double headerHeight = 20,
                       const QString &before = QString())
{
    // The first arg() call fills %1 and %2 in one pass, the next ones fill %3 and then %4. A place
    // marker such as "%1" inside attributes or cells would therefore be taken for a target by the
    // later calls, so these two must not contain any.
    return QStringLiteral(
               "<XReport version=\"2.0\" name=\"ct\">"
               "<options><pagesize>A4</pagesize><orientation>portrait</orientation>"
               "<topmargin>10</topmargin><bottommargin>10</bottommargin><leftmargin>10</leftmargin>"
               "<rightmargin>10</rightmargin><fontname>Liberation Sans</fontname><fontsize>8</fontsize></options>"
               "<datasources><datasource id=\"ds\" type=\"custom\"/></datasources>"
               "%4"
               "<reportfooter height=\"%3\">"
               "<crosstab posX=\"0\" posY=\"0\" width=\"190\" height=\"10\" datasource=\"ds\" colWidth=\"15\" rowHeight=\"6\" %1>%2</crosstab>"
               "</reportfooter></XReport>")
        .arg(attributes, cells)
        .arg(headerHeight)
        .arg(before);
}

// Gives fixed texts to three cell kinds: 0 is the corner, 2 the title above the total column, 6
// the title of the total row. The expected tables below rely on these words to tell the parts of
// the table apart.
const char standardCells[] = "<cell ct=\"0\" alignmentV=\"center\"><text>Item</text></cell>"
                             "<cell ct=\"2\" alignmentV=\"center\"><text>Total</text></cell>"
                             "<cell ct=\"6\" alignmentV=\"center\"><text>Sum</text></cell>";

} // namespace

// QtTest calls the private slots as tests and feeds a test from the slot of the same name ending
// in _data, one call per row. Tests of a whole report go through run() and m_report and compare
// the recorded texts; tests of reading and direct painting load items into m_def instead.
class TestReportItemsCrossTab : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pivotKeysAndMissingCells();
    void pivotAggregation_data();
    void pivotAggregation();
    void pivotHeadersAndRoles();

    void cellReading();
    void cellTexts_data();
    void cellTexts();
    void cellPainting();

    void crossTabAttributes();
    void transposedWithTotals();
    void hiddenColumns_data();
    void hiddenColumns();
    void noSummaries();
    void blocksAtTheRightMargin();
    void breaksOverPages();
    void wholeTableToNextPage();
    void tableThatCannotFitEnds_data();
    void tableThatCannotFitEnds();
    void pivot_data();
    void pivot();
    void pageOutsideRange();
    void onTextOutput();

private:
    // Returns null when the report fails. Otherwise the pointer is only borrowed: m_out owns the
    // output, and the next run() or cleanup() deletes it, so a test has to read its texts before
    // running again.
    TextRecordingOutput *run(const QString &xml, TableSource *source, int dpi = 150, int from = 1, int to = 9999);

    XReport *m_report = nullptr;
    XReportDef *m_def = nullptr;
    // The output of the last run: an output that does not delete itself
    // stays ours.
    std::unique_ptr<TextRecordingOutput> m_out;
};

// Called before each test function and before each of its data rows, so no report, definition or
// output carries over from one case to the next.
void TestReportItemsCrossTab::init()
{
    m_report = new XReport;
    m_def = new XReportDef;
}

void TestReportItemsCrossTab::cleanup()
{
    // The report lets go of the output before anything is deleted. m_out frees the output only
    // after the report is gone, so the report cannot reach a deleted one.
    m_report->setOutput(nullptr, true);
    delete m_report;
    m_report = nullptr;
    m_out.reset();
    delete m_def;
    m_def = nullptr;
}

TextRecordingOutput *TestReportItemsCrossTab::run(const QString &xml, TableSource *source, int dpi, int from, int to)
{
    m_report->reset(true);
    m_report->addCustomDataSource(source);
    m_report->reportSource().setSourceType(XReportSource::XmlString);
    m_report->reportSource().setXmlString(xml);
    auto *out = new TextRecordingOutput(dpi);
    // Has to be off because m_out deletes the output. If the output deleted itself after the run,
    // the texts could not be read and m_out would free it a second time.
    out->setAutoDelete(false);
    out->setFromToPage(from, to);
    m_report->setOutput(out, true);
    // This also deletes the output of the previous run, which is why it comes after setOutput():
    // by then the report already points to the new one.
    m_out.reset(out);
    // A QVERIFY cannot stand here, since it returns without a value. The error text goes to the
    // log and the caller's QVERIFY(out) fails the test.
    if (!m_report->runReport()) {
        qWarning("run failed: %s", qPrintable(m_report->lastErrorMsg()));
        return nullptr;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Pivot model

void TestReportItemsCrossTab::pivotKeysAndMissingCells()
{
    XReportPivotTableModel model;
    QVERIFY(model.addValue(2024, "north", 5));
    model.addValue(2024, "south", 7);
    model.addValue(2025, "north", 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Vertical), QVariant(2024));
    QCOMPARE(model.headerData(1, Qt::Horizontal), QVariant("south"));
    // No value was added for 2025 and "south". The pair still has a cell because both keys exist,
    // and it reads as zero, not as an invalid value.
    QCOMPARE(model.data(model.index(1, 1)), QVariant(0.0));
    QCOMPARE(model.data(model.index(0, 1)), QVariant(7.0));
    // The aggregation may change after the values are in: the model answers from what it has
    // gathered, without a second round of addValue(). The cell of 2024 and "north" now reads 1,
    // the number of its values, where the sum was 5.
    model.setAggregation(XReportPivotTableModel::Count);
    QCOMPARE(model.data(model.index(1, 1)), QVariant(0));
    QCOMPARE(model.data(model.index(0, 0)), QVariant(1));
    QVERIFY(!model.parent(model.index(0, 0)).isValid());
}

void TestReportItemsCrossTab::pivotAggregation_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QVariant>("expected");
    const QList<double> fiveThree = { 5, 3 };
    QTest::newRow("count") << 0 << fiveThree << QVariant(2);
    QTest::newRow("sum") << 1 << fiveThree << QVariant(8.0);
    QTest::newRow("average") << 2 << fiveThree << QVariant(4.0);
    // The divisor is the number of values, not one less: 5 and 3 have the mean 4, the squares add
    // up to 2, and the root of 2 / 2 is 1. For -2, -4 and -6 the mean is -4 and the squares add up
    // to 8, hence the root of 8 / 3.
    QTest::newRow("deviation") << 3 << fiveThree << QVariant(1.0);
    QTest::newRow("deviation of negatives") << 3 << QList<double>{ -2, -4, -6 } << QVariant(qSqrt(8.0 / 3));
    QTest::newRow("minimum") << 4 << fiveThree << QVariant(3.0);
    QTest::newRow("maximum") << 5 << fiveThree << QVariant(5.0);
    // A minimum that started from 0 instead of from the first value would give 0 here.
    QTest::newRow("minimum of one positive value") << 4 << QList<double>{ 9 } << QVariant(9.0);
    // A number outside 0 to 5 is accepted and treated as a sum, so 5 and 3 give 8.
    QTest::newRow("other kinds sum") << 17 << fiveThree << QVariant(8.0);
}

void TestReportItemsCrossTab::pivotAggregation()
{
    QFETCH(int, kind);
    QFETCH(QList<double>, values);
    QFETCH(QVariant, expected);
    XReportPivotTableModel model;
    model.setAggregation(kind);
    for (double v : values)
        model.addValue("r", "c", v);
    const QVariant got = model.data(model.index(0, 0), Qt::EditRole);
    QCOMPARE(got.type(), expected.type());
    QVERIFY2(qAbs(got.toDouble() - expected.toDouble()) < 1e-9, qPrintable(got.toString()));
}

void TestReportItemsCrossTab::pivotHeadersAndRoles()
{
    XReportPivotTableModel model;
    model.addValue(1, "x", 2);
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(model.index(3, 0)).isValid());
    QVERIFY(!model.headerData(5, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // Setting a header means making sure that the key exists. "x" is already there, so nothing is
    // added and the section number 9, far outside the table, does no harm. The new key "y" below
    // adds a second column although section 0 is named.
    QVERIFY(model.setHeaderData(9, Qt::Horizontal, "x"));
    QCOMPARE(model.columnCount(), 1);
    QVERIFY(model.setHeaderData(0, Qt::Horizontal, "y"));
    QCOMPARE(model.columnCount(), 2);
    QVERIFY(!model.setHeaderData(0, Qt::Horizontal, "z", Qt::ToolTipRole));
    // Writes into a cell that never got a value through addValue(). The number is stored as the
    // sum only, so the cell reads 4.5 as a sum, but 0 as an average.
    QVERIFY(model.setData(model.index(0, 1), 4.5));
    QCOMPARE(model.data(model.index(0, 1)), QVariant(4.5));
    model.setAggregation(XReportPivotTableModel::Average);
    QCOMPARE(model.data(model.index(0, 1)), QVariant(0.0)); // written cells count 0
    QVERIFY(!model.setData(model.index(4, 4), 1.0));
    QVERIFY(!model.setData(model.index(0, 0), 1.0, Qt::DecorationRole));
}

// ---------------------------------------------------------------------------
// Cells

void TestReportItemsCrossTab::cellReading()
{
    // The input mixes valid settings with things the reader has to step over: a border at position
    // 7, the unknown elements other and junk, and a nested child. The label after the table must
    // still arrive as the second item, which shows that the reader found the end of the crosstab.
    const QList<XReportItem *> items = load(m_def, report(
        "<crosstab width=\"100\" height=\"20\">"
        "<cell ct=\"4\" dt=\"1\" foreColor=\"red\" fillColor=\"yellow\" fillStyle=\"solid\" formatString=\"%1 kg\" "
        "wordbreak=\"true\" formatting=\"true\" formatNum=\"false\" fieldWidth=\"8\" format=\"e\" precision=\"2\" "
        "fillChar=\"*x\" localized=\"1\" blankIfZero=\"true\" bgMode=\"1\" rotation=\"90\" fontSize=\"11\">"
        "<border pos=\"0\" enabled=\"true\" lineColor=\"blue\" lineStyle=\"dot\" lineWidth=\"0.5\"/>"
        "<border pos=\"2\" enabled=\"true\"/><border pos=\"7\" enabled=\"true\"/>"
        "<text>NB</text><other><deep/></other></cell>"
        "<cell ct=\"1\" alignmentH=\"right\" alignmentV=\"bottom\"/>"
        "<cell ct=\"12\"/><cell>corner</cell><junk/>"
        "</crosstab><label width=\"5\" height=\"5\">next</label>"));
    QCOMPARE(items.size(), 2);
    auto *ct = dynamic_cast<XReportCrossTabItem *>(items.first());
    QVERIFY(ct);
    const XReportCrossTabItemCell &data = ct->cell(4);
    QCOMPARE(data.kind, 4);
    QCOMPARE(data.dataType, 1);
    QCOMPARE(data.foreColor, QColor(Qt::red));
    QCOMPARE(data.background, QBrush(Qt::yellow));
    QCOMPARE(data.formatString, QString("%1 kg"));
    QVERIFY(data.wordbreak);
    QVERIFY(!data.formatting); // formatNum is read after formatting
    QCOMPARE(data.fieldWidth, 8);
    QCOMPARE(data.format, QChar('e'));
    QCOMPARE(data.precision, 2);
    // Only the first character of "*x" is used.
    QCOMPARE(data.fillChar, QChar('*'));
    QVERIFY(data.localized);
    QVERIFY(data.blankIfZero);
    QCOMPARE(data.bgMode, 1);
    QCOMPARE(data.rotation, 90.0);
    QCOMPARE(data.font.pointSize(), 11);
    QCOMPARE(data.text, QString("NB"));
    QCOMPARE(data.alignment, int(Qt::AlignLeft)); // a cell element without alignment: left, top
    QVERIFY(data.borders[0].enabled);
    QCOMPARE(data.borders[0].pen.color(), QColor(Qt::blue));
    QCOMPARE(data.borders[0].pen.style(), Qt::DotLine);
    QCOMPARE(data.borders[0].width, 0.5);
    QVERIFY(data.borders[2].enabled);
    // An enabled border without a line width keeps the width 0. It is not invisible:
    // cellPainting() expects such a border to be one pixel wide.
    QCOMPARE(data.borders[2].width, 0.0);
    QVERIFY(!data.borders[1].enabled);
    QCOMPARE(ct->cell(1).alignment, int(Qt::AlignRight | Qt::AlignBottom));
    QCOMPARE(ct->cell(3).alignment, int(Qt::AlignLeft | Qt::AlignVCenter)); // no cell element
    QVERIFY(ct->cell(0).text.isEmpty()); // a missing ct counts as 0; only a text child sets the text
}

void TestReportItemsCrossTab::cellTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    // The text "NB" replaces the number only if three things meet: a data cell of kind 4, data
    // type 1 and a value below zero. Zero and positive numbers print as they are, and so does -3
    // when the data type is 0.
    QTest::newRow("NB negative") << 4 << 1 << "NB" << QVariant(-3) << "N.B.";
    QTest::newRow("NB zero") << 4 << 1 << "NB" << QVariant(0) << "0";
    QTest::newRow("NB positive") << 4 << 1 << "NB" << QVariant(3) << "3";
    QTest::newRow("NB on text cell") << 4 << 0 << "NB" << QVariant(-3) << "-3";
    // Kinds 0, 2 and 6 print their own text and ignore the value, whatever its type. Kind 7 prints
    // the value.
    QTest::newRow("corner shows its text") << 0 << 0 << "Corner" << QVariant("value") << "Corner";
    QTest::newRow("total title") << 2 << 1 << "Total" << QVariant(5) << "Total";
    QTest::newRow("total row title") << 6 << 1 << "Sum" << QVariant(5) << "Sum";
    QTest::newRow("value") << 7 << 0 << "" << QVariant(12.5) << "12.5";
}

void TestReportItemsCrossTab::cellTexts()
{
    QFETCH(int, kind);
    QFETCH(int, dataType);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    XReportCrossTabItemCell cell;
    cell.kind = kind;
    cell.dataType = dataType;
    cell.text = text;
    cell.value = value;
    QCOMPARE(cell.displayText(), expected);
}

void TestReportItemsCrossTab::cellPainting()
{
    // Dot for a true boolean, nothing for false; borders at least a pixel.
    ImageOutput output(XReportOutput::ImageOutput, 300, QSize(600, 300));
    XReportCrossTabItemCell dot;
    dot.kind = 4;
    dot.dataType = 4;
    dot.text = ".";
    dot.foreColor = Qt::red;
    dot.value = true;
    dot.paint(&output, QRectF(0, 0, 100, 100), 0);
    dot.value = false;
    dot.paint(&output, QRectF(200, 0, 100, 100), 0);

    XReportCrossTabItemCell bordered;
    bordered.kind = 4;
    bordered.borders[0].enabled = true;
    bordered.borders[0].width = 0.5;
    bordered.borders[2].enabled = true;
    bordered.borders[2].width = 0;
    bordered.bgMode = 1;
    bordered.background = QBrush(Qt::yellow);
    bordered.paint(&output, QRectF(400, 100, 100, 100), 10);
    const QImage image = output.finished();

    QCOMPARE(QColor(image.pixel(50, 50)), QColor(Qt::red));
    const int radius = output.scale().mmToPixel(0.75); // 9 px at 300 dpi
    // Two pixels beyond the radius, at x = 61, the paper must be white again, so the dot may not
    // be larger than 0.75 mm in radius.
    QCOMPARE(QColor(image.pixel(50 + radius + 2, 50)), QColor(Qt::white));
    QCOMPARE(inkShare(image, QRect(200, 0, 100, 100)), 0.0);
    QCOMPARE(QColor(image.pixel(450, 150)), QColor(Qt::yellow));
    int top = 0;
    int bottom = 0;
    // Walks down the middle of the bordered cell, which spans y 100 to 200, and starts and ends 20
    // px outside it so that border pixels beyond the cell edge count too. Black above 150 belongs
    // to border 0, the top one, black below to border 2, the bottom one.
    for (int y = 80; y < 220; ++y) {
        if (QColor(image.pixel(450, y)) == QColor(Qt::black))
            (y < 150 ? top : bottom)++;
    }
    QVERIFY2(top >= 5 && top <= 7, qPrintable(QString::number(top))); // 0.5 mm at 300 dpi: 5.9 px
    QCOMPARE(bottom, 1);

    ImageOutput text(XReportOutput::TextOutput, 300, QSize(200, 200));
    // The dot was last painted as false, which leaves no ink on any output. It has to be true
    // again for the blank text output to prove something.
    dot.value = true;
    dot.paint(&text, QRectF(0, 0, 100, 100), 0);
    bordered.paint(&text, QRectF(0, 0, 100, 100), 0);
    QCOMPARE(inkShare(text.finished(), text.image.rect()), 0.0);
}

// ---------------------------------------------------------------------------
// Cross table

void TestReportItemsCrossTab::crossTabAttributes()
{
    // Zero widths and heights fall back to the defaults 24 and 7, while a total row height of -1
    // is kept as given. The aggregation 65539 is 65536 + 3 and comes out as 3, so what lies above
    // 16 bits is dropped. A data source id that is not known leaves the pointer null.
    const QList<XReportItem *> items = load(m_def, report(
        "<crosstab width=\"100\" height=\"20\" colWidth=\"0\" rowHeight=\"0\" hiddenColumns=\"a,,b, c\" ptAgg=\"65539\" "
        "tableSpacing=\"2\" cellPadding=\"1\" cellSpacing=\"0.5\" leftMargin=\"3\" showColHeader=\"false\" "
        "breakTable=\"0\" isPivot=\"true\" ptSort=\"1\" ptRow=\"r\" ptColumn=\"c\" ptValue=\"v\" columnTitleSource=\"m\" "
        "dataColumnWidth=\"30\" totalRowHeight=\"-1\" datasource=\"nothing\"/>"));
    auto *ct = dynamic_cast<XReportCrossTabItem *>(items.value(0));
    QVERIFY(ct);
    const XReportCrossTabItemData *d = ct->crossTabData();
    QCOMPARE(d->colWidth, 24.0);
    QCOMPARE(d->rowHeight, 7.0);
    QCOMPARE(ct->hiddenColumns(), QStringList({ "a", "b", " c" }));
    QCOMPARE(int(d->ptAgg), 3);
    QCOMPARE(d->tableSpacing, 2.0);
    QCOMPARE(d->cellSpacing, 0.5);
    QVERIFY(!d->showColHeader);
    QVERIFY(d->showRowHeader);
    QVERIFY(!d->breakTable);
    QVERIFY(d->isPivot && d->ptSort);
    QCOMPARE(d->columnTitleSource, QString("m"));
    QCOMPARE(ct->dataColumnWidth(), 30.0);
    QCOMPARE(ct->totalRowHeight(), -1.0);
    QVERIFY(!d->dataSource);
    // No cell element was read, yet there is a cell for every kind and it knows its own number.
    for (int kind = 0; kind < XReportCrossTabItem::CellKindCount; ++kind)
        QCOMPARE(ct->cell(kind).kind, kind);
}

void TestReportItemsCrossTab::transposedWithTotals()
{
    // The table is turned: records become table columns and source columns become table rows. The
    // column named by columnTitleSource supplies the titles and gets no row of its own. The corner
    // at the bottom right sums both ways: 60 + 15 and 14 + 25 + 36 are both 75.
    TableSource source("ds", { "month", "sales", "costs" },
                       { { "Jan", 10, 4 }, { "Feb", 20, 5 }, { "Mar", 30, 6 } });
    TextRecordingOutput *out = run(crossTabReport("columnTitleSource=\"month\"", standardCells), &source);
    QVERIFY(out);
    const QList<QStringList> rows = rowsOf(out->texts(), 1);
    QCOMPARE(rows, (QList<QStringList>{ { "Item", "Jan", "Feb", "Mar", "Total" },
                                        { "SALES", "10", "20", "30", "60" },
                                        { "COSTS", "4", "5", "6", "15" },
                                        { "Sum", "14", "25", "36", "75" } }));
    QCOMPARE(out->pages(), 1);
    // Columns 15 mm apart from the item's left edge (150 dpi).
    QList<double> xs;
    for (const RecordedText &t : out->texts())
        if (t.text == "Jan" || t.text == "Feb")
            xs << t.pos.x();
    // Comparing two titles with each other removes the page margin and the text's offset in its
    // cell. What remains is the column width, 15 mm or about 88.6 px.
    QCOMPARE(xs.size(), 2);
    QVERIFY(qAbs((xs.at(1) - xs.at(0)) - 15 * 150 / 25.4) < 1.5);
}

void TestReportItemsCrossTab::hiddenColumns_data()
{
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<QList<QStringList>>("expected");
    // A hidden column leaves the totals as well: the sum under Jan is 10, not 14. With every data
    // column hidden, the title and total rows still print, with zeros. In the last case " costs"
    // with its blank matches no column, so only sales is hidden.
    QTest::newRow("costs") << "costs"
                           << QList<QStringList>{ { "Item", "Jan", "Feb", "Total" }, { "SALES", "10", "20", "30" },
                                                  { "Sum", "10", "20", "30" } };
    QTest::newRow("empty part dropped") << "sales,,costs"
                                        << QList<QStringList>{ { "Item", "Jan", "Feb", "Total" }, { "Sum", "0", "0", "0" } };
    QTest::newRow("leading blank kept") << "sales, costs"
                                        << QList<QStringList>{ { "Item", "Jan", "Feb", "Total" }, { "COSTS", "4", "5", "9" },
                                                               { "Sum", "4", "5", "9" } };
}

void TestReportItemsCrossTab::hiddenColumns()
{
    QFETCH(QString, hidden);
    QFETCH(QList<QStringList>, expected);
    TableSource source("ds", { "month", "sales", "costs" }, { { "Jan", 10, 4 }, { "Feb", 20, 5 } });
    TextRecordingOutput *out = run(crossTabReport(QStringLiteral("columnTitleSource=\"month\" hiddenColumns=\"%1\"").arg(hidden),
                                                  standardCells),
                                   &source);
    QVERIFY(out);
    QCOMPARE(rowsOf(out->texts(), 1), expected);
}

void TestReportItemsCrossTab::noSummaries()
{
    TableSource source("ds", { "v" }, { { 1 }, { 2 } });
    source.rowTitles = QStringList{ "A", "B" };
    TextRecordingOutput *out = run(crossTabReport("showSideSummary=\"false\" showBottomSummary=\"false\"", standardCells),
                                   &source);
    QVERIFY(out);
    QCOMPARE(rowsOf(out->texts(), 1), (QList<QStringList>{ { "Item", "A", "B" }, { "V", "1", "2" } }));
    // Without headers the totals remain, but their titles go: "Total" belongs to the title row and
    // "Sum" to the title column. Left are 1, 2 and their total 3, once for the data row and once
    // for the total row.
    out = run(crossTabReport("showColHeader=\"false\" showRowHeader=\"false\"", standardCells), &source);
    QVERIFY(out);
    QCOMPARE(rowsOf(out->texts(), 1), (QList<QStringList>{ { "1", "2", "3" }, { "1", "2", "3" } }));
}

void TestReportItemsCrossTab::blocksAtTheRightMargin()
{
    // 30 table columns of 15 mm; 190 mm to the right margin hold the title
    // column and 11 data columns: blocks of 11, 11 and 8.
    QList<QVariantList> rows;
    for (int i = 1; i <= 30; ++i)
        rows << QVariantList{ i, 1 };
    TableSource source("ds", { "a", "b" }, rows);
    TextRecordingOutput *out = run(crossTabReport("tableSpacing=\"4\"", standardCells, 20), &source);
    QVERIFY(out);
    const QList<QStringList> lines = rowsOf(out->texts(), 1);
    QCOMPARE(lines.size(), 12); // three blocks of title, two data rows and total row
    QStringList firstTitles = { "Item" };
    for (int i = 1; i <= 11; ++i)
        firstTitles << QStringLiteral("R%1").arg(i);
    QCOMPARE(lines.at(0), firstTitles);
    QCOMPARE(lines.at(4).value(1), QString("R12"));
    QCOMPARE(lines.at(8).value(1), QString("R23"));
    QCOMPARE(lines.at(8).last(), QString("Total"));
    QCOMPARE(lines.at(8).size(), 10); // corner, R23..R30, total
    QVERIFY(!lines.at(0).contains("Total"));
    QVERIFY(!lines.at(4).contains("Total"));
    // Sums of the drawn cells only: the total of column b appears once, 30.
    QCOMPARE(lines.at(10).last(), QString("30"));
    QCOMPARE(lines.at(11).last(), QString("495")); // grand total: 465 + 30
    QCOMPARE(lines.at(3).first(), QString("Sum"));
    QCOMPARE(lines.at(3).value(1), QString("2")); // R1: 1 + 1
    QCOMPARE(lines.at(11).value(8), QString("31")); // R30: 30 + 1
}

void TestReportItemsCrossTab::breaksOverPages()
{
    // 60 rows of 6 mm do not fit on one page: the table goes on at the top of
    // the next page, at its left edge.
    QStringList columns;
    QVariantList values;
    // One record with 60 source columns gives a table of 60 rows. They need 360 mm, and a page
    // offers 277 mm.
    for (int c = 1; c <= 60; ++c) {
        columns << QStringLiteral("c%1").arg(c);
        values << c;
    }
    TableSource source("ds", columns, { values });
    TextRecordingOutput *out = run(crossTabReport("", standardCells), &source);
    QVERIFY(out);
    QCOMPARE(out->pages(), 2);
    const QList<QStringList> page2 = rowsOf(out->texts(), 2);
    QVERIFY(!page2.isEmpty());
    QCOMPARE(page2.last().first(), QString("Sum"));
    QCOMPARE(page2.last().last(), QString("1830")); // 1 + ... + 60
    double left = 1e9;
    for (const RecordedText &t : out->texts())
        if (t.page == 2)
            left = qMin(left, t.pos.x());
    QVERIFY(left < 10 * 150 / 25.4 + 10); // at the table's left edge
    const QList<QStringList> page1 = rowsOf(out->texts(), 1);
    // 60 data rows, one title row and one total row: no row is lost or printed twice at the break,
    // and the title row is not repeated on the second page.
    QCOMPARE(page1.size() + page2.size(), 62);
}

void TestReportItemsCrossTab::wholeTableToNextPage()
{
    // A table that does not fit below a tall header starts on the next page
    // as a whole when it may not break.
    TableSource source("ds", { "a", "b", "c" }, { { 1, 2, 3 } });
    // The header leaves 27 mm of the 277 mm. The table has five rows of 6 mm, 30 mm in all, so it
    // just misses the first page.
    const QString header = "<reportheader height=\"250\"><label posX=\"0\" posY=\"0\" width=\"50\" height=\"6\">Top</label></reportheader>";
    TextRecordingOutput *out = run(crossTabReport("breakTable=\"false\"", standardCells, 20, header), &source);
    QVERIFY(out);
    QCOMPARE(out->pages(), 2);
    QCOMPARE(rowsOf(out->texts(), 1), (QList<QStringList>{ { "Top" } }));
    QCOMPARE(rowsOf(out->texts(), 2).size(), 5);

    // With breaking allowed, the rows that fit stay on the first page.
    out = run(crossTabReport("", standardCells, 20, header), &source);
    QVERIFY(out);
    // More than one row means that something of the table joined the header's "Top", which is
    // itself one row.
    QVERIFY(rowsOf(out->texts(), 1).size() > 1);
}

void TestReportItemsCrossTab::tableThatCannotFitEnds_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("warns");
    // The usable width is 190 mm. A data column of 250 mm never fits, nor do title and total
    // columns of 100 + 120 mm, and starting another block or page would not help. The table has to
    // give up with a warning instead of trying forever.
    QTest::newRow("column wider than the page") << "dataColumnWidth=\"250\"" << true;
    QTest::newRow("title and total wider than the page") << "headerColumnWidth=\"100\" totalColumnWidth=\"120\"" << true;
    QTest::newRow("only the title column, no header or total row")
        << "columnTitleSource=\"a\" showColHeader=\"false\" showBottomSummary=\"false\"" << true;
    // Rows that do not fit are dropped; the title and total rows still end it.
    QTest::newRow("rows taller than a page, no breaking") << "breakTable=\"false\" dataRowHeight=\"400\"" << false;
}

void TestReportItemsCrossTab::tableThatCannotFitEnds()
{
    QFETCH(QString, attributes);
    QFETCH(bool, warns);
    TableSource source("ds", { "a" }, { { 1 }, { 2 } });
    QElapsedTimer timer;
    timer.start();
    // An announced message that does not arrive fails the test, so this also checks that the
    // warning is really given. It has to be set up before the run.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("XReportCrossTabItem: table .* cannot place column"));
    TextRecordingOutput *out = run(crossTabReport(attributes, standardCells), &source);
    QVERIFY(out);
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(out->pages() <= 2);
}

void TestReportItemsCrossTab::pivot_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QList<QStringList>>("expected");
    // The ptRow keys run across the top and the ptColumn keys down the side, because the pivot
    // result is turned like any other source. Unsorted keys keep the order of their first record:
    // b, a, c. Region a has two records for 2024, 3 and 4, which add up to 7. Pairs without a
    // record print 0.
    QTest::newRow("keys as met") << false
                                 << QList<QStringList>{ { "Item", "b", "a", "c", "Total" },
                                                        { "2024", "5", "7", "0", "12" },
                                                        { "2025", "0", "0", "1", "1" },
                                                        { "Sum", "5", "7", "1", "13" } };
    QTest::newRow("sorted keys, every row aggregated")
        << true
        << QList<QStringList>{ { "Item", "a", "b", "c", "Total" },
                               { "2024", "7", "5", "0", "12" },
                               { "2025", "0", "0", "1", "1" },
                               { "Sum", "7", "5", "1", "13" } };
}

void TestReportItemsCrossTab::pivot()
{
    QFETCH(bool, sorted);
    QFETCH(QList<QStringList>, expected);
    TableSource source("ds", { "region", "year", "amount" },
                       { { "b", 2024, 5 }, { "a", 2024, 3 }, { "c", 2025, 1 }, { "a", 2024, 4 } });
    TextRecordingOutput *out = run(
        crossTabReport(QStringLiteral("isPivot=\"true\" ptSort=\"%1\" ptRow=\"region\" ptColumn=\"year\" ptValue=\"amount\"")
                           .arg(sorted ? "true" : "false"),
                       standardCells),
        &source);
    QVERIFY(out);
    QCOMPARE(rowsOf(out->texts(), 1), expected);

    // Without a row key column the source prints as it is.
    out = run(crossTabReport("isPivot=\"true\" ptColumn=\"year\" ptValue=\"amount\" showBottomSummary=\"false\" "
                             "showSideSummary=\"false\" hiddenColumns=\"region,year\"",
                             standardCells),
              &source);
    QVERIFY(out);
    QCOMPARE(rowsOf(out->texts(), 1), (QList<QStringList>{ { "Item", "R1", "R2", "R3", "R4" }, { "AMOUNT", "5", "3", "1", "4" } }));
}

void TestReportItemsCrossTab::pageOutsideRange()
{
    QStringList columns;
    QVariantList values;
    for (int c = 1; c <= 60; ++c) {
        columns << QStringLiteral("c%1").arg(c);
        values << c;
    }
    TableSource source("ds", columns, { values });
    // Only report page 2 is sent to the output. The recorder counts the pages it receives, so the
    // texts are found under page 1.
    TextRecordingOutput *out = run(crossTabReport("", standardCells), &source, 150, 2, 2);
    QVERIFY(out);
    // Nothing of page 1 is painted; page 2 continues where page 1 ended and
    // the sums count every value.
    const QList<QStringList> page = rowsOf(out->texts(), 1);
    QVERIFY(!page.isEmpty());
    QVERIFY(page.first().first() != QLatin1String("Item"));
    QCOMPARE(page.last().last(), QString("1830"));
}

void TestReportItemsCrossTab::onTextOutput()
{
    TableSource source("ds", { "v" }, { { 1 } });
    source.open();
    // The item looks up its data source by id while it is being loaded, so the source must be open
    // and known to the definition before load(). The entry is taken out again right after, since
    // the source is a local variable and m_def lives on until cleanup().
    m_def->addDataSource(&source);
    const QList<XReportItem *> items = load(m_def, report("<crosstab datasource=\"ds\" width=\"100\" height=\"20\"/>"));
    m_def->dataSources().remove("ds");
    auto *ct = dynamic_cast<XReportCrossTabItem *>(items.value(0));
    QVERIFY(ct);
    // On these output types the table paints nothing and hands over no rendered item.
    for (int type : { 7, 9, 11 }) {
        ImageOutput output(type, 96);
        ct->renderTo(&output, QPointF(0, 0));
        QVERIFY(output.rendered.isEmpty());
    }
    // Painted without a run: no page breaks, sums over what was drawn.
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    ct->renderTo(&output, QPointF(0, 0));
    QCOMPARE(output.rendered.size(), 1);
    // renderTo() fills the sums itself, so they are there without a report run. With one record
    // and one column, both lists hold the single value 1.
    QCOMPARE(ct->columnSums(), QList<double>({ 1 }));
    QCOMPARE(ct->rowSums(), QList<double>({ 1 }));
    QCOMPARE(ct->blockCount(), 1);
    QVERIFY(inkShare(output.finished(), output.image.rect()) > 0);
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc file has to be included at the
// end, after the class is known. Without it the program does not link.
QTEST_MAIN(TestReportItemsCrossTab)
#include "tst_report_items_crosstab.moc"
