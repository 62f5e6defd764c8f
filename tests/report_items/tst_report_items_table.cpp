// Table item: an item model printed as its table view shows it.
#include "itemtestsupport.h"
#include "textrecorder.h"

#include "xreport.h"
#include "xreporttableitem.h"
#include "xreportunitscale.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace ItemTests;

// Renders table items into recording or image outputs and compares the resulting texts, positions,
// shapes and pixels with the item model and table view behind them. A fresh definition, a 4 by 3
// model and a view are built before each test and registered as "m" and "v". Most tests then
// change the model or view, load a one-table report and render it, so expected values depend on
// the cell texts and column widths set up here. The last test runs a complete report instead,
// because page breaks only arise there.
class TestReportItemsTable : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void attributes();
    void unregisteredPrintsNothing();
    void scaleToWidth_data();
    void scaleToWidth();
    void hiddenRowsAndColumns();
    void texts();
    void indentAndDecoration();
    void borders();
    void elided();
    void headerRepeatedOnNextPage();

private:
    XReportTableItem *single(const QString &attributes, double width = 150);
    QStringList textsOf(XReportTableItem *item, int dpi = 96);

    // These three are owned by the test, not by each other: the definition holds plain pointers to
    // the model and the view, and setModel() does not transfer ownership either.
    XReportDef *m_def = nullptr;
    QStandardItemModel *m_model = nullptr;
    QTableView *m_view = nullptr;
};

void TestReportItemsTable::init()
{
    m_def = new XReportDef;
    m_model = new QStandardItemModel(4, 3);
    m_model->setHorizontalHeaderLabels({ "Name", "Qty", "Note" });
    m_model->setVerticalHeaderLabels({ "r1", "r2", "r3", "r4" });
    // Each text encodes its row and column, so c12 is row 1, column 2, and a list of printed texts
    // shows which cells appeared and in what order. The model takes ownership of the items.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            m_model->setItem(r, c, new QStandardItem(QStringLiteral("c%1%2").arg(r).arg(c)));
    m_view = new QTableView;
    m_view->setModel(m_model);
    // Fixed widths make the table 300 screen pixels wide, the figure the scale tests divide by.
    for (int c = 0; c < 3; ++c)
        m_view->setColumnWidth(c, 100);
    // Hidden by default so that row labels add neither width nor texts; tests that need r1 to r4
    // show it again.
    m_view->verticalHeader()->hide();
    m_def->itemModels().insert("m", m_model);
    m_def->tableViews().insert("v", m_view);
}

void TestReportItemsTable::cleanup()
{
    // Users go before what they use: the definition refers to both others, and the view still
    // refers to the model.
    delete m_def;
    delete m_view;
    delete m_model;
}

// Loads a report holding a single table bound to "m" and "v", with extra attributes pasted into
// the tag. Returns null if nothing was loaded or the first item is not a table. The item lasts
// only until the next load into the same definition, so fetch a new one after calling this again.
XReportTableItem *TestReportItemsTable::single(const QString &attributes, double width)
{
    const QList<XReportItem *> items = load(m_def, report(
        QStringLiteral("<table posX=\"0\" posY=\"0\" width=\"%1\" height=\"20\" model=\"m\" tableView=\"v\" %2><x/></table>")
            .arg(width)
            .arg(attributes)));
    return items.isEmpty() ? nullptr : dynamic_cast<XReportTableItem *>(items.first());
}

// Returns the texts in drawing order, which the callers' list comparisons rely on: header first,
// then row by row from left to right.
QStringList TestReportItemsTable::textsOf(XReportTableItem *item, int dpi)
{
    TextRecordingOutput output(dpi);
    output.begin();
    item->renderTo(&output, QPointF(10, 10));
    output.end();
    QStringList texts;
    for (const RecordedText &t : output.texts())
        texts << t.text;
    return texts;
}

void TestReportItemsTable::attributes()
{
    // Mixes both spellings of false, "0" and "false", and leaves an empty entry in hiddenCols,
    // which must be skipped rather than read as column 0.
    XReportTableItem *item = single("cellSpacing=\"2\" tableSpacing=\"1\" elidedMode=\"true\" showBorder=\"false\" "
                                    "showHeaderH=\"0\" showHeaderV=\"false\" hiddenRows=\"1,3\" hiddenCols=\"2,,4\"");
    QVERIFY(item);
    const XReportTableItemData *d = item->tableData();
    QCOMPARE(d->model, static_cast<QAbstractItemModel *>(m_model));
    QCOMPARE(d->view, m_view);
    QCOMPARE(d->modelID, QString("m"));
    QCOMPARE(d->viewID, QString("v"));
    QCOMPARE(d->cellSpacing, 2.0);
    QVERIFY(d->elidedMode);
    QVERIFY(!d->showBorder);
    QVERIFY(!d->showHeaderH);
    QVERIFY(!d->showHeaderV);
    QCOMPARE(d->hiddenRows, QList<int>({ 1, 3 }));
    QCOMPARE(d->hiddenCols, QList<int>({ 2, 4 }));
}

void TestReportItemsTable::unregisteredPrintsNothing()
{
    // The first table names a model that is not registered, the second names no view at all. Both
    // must still load as items, yet leave no ink.
    const QList<XReportItem *> items = load(m_def, report("<table width=\"100\" height=\"20\" model=\"other\" tableView=\"v\"/>"
                                                          "<table width=\"100\" height=\"20\" model=\"m\"/>"));
    QCOMPARE(items.size(), 2);
    for (XReportItem *item : items) {
        ImageOutput output(XReportOutput::PreviewOutput, 96);
        item->renderTo(&output, QPointF(0, 0));
        QVERIFY(output.rendered.isEmpty());
        QCOMPARE(inkShare(output.finished(), output.image.rect()), 0.0);
    }
    // A registered model without rows prints nothing either, not even its column headers.
    m_model->setRowCount(0);
    XReportTableItem *empty = single("");
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    empty->renderTo(&output, QPointF(0, 0));
    QVERIFY(output.rendered.isEmpty());
}

void TestReportItemsTable::scaleToWidth_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("scale");
    // 3 columns of 100 screen pixels at 96 dpi, printed at 300 dpi.
    QTest::newRow("natural size") << 150.0 << 300.0 / 96;
    // 50 mm at 300 dpi is 590.55 pixels, rounded to 591, and dividing by the 300 pixels of the
    // columns gives 1.97. At 150 mm there are about 1772 pixels, more than the 937.5 needed, so
    // the natural 300/96 stays.
    QTest::newRow("shrunk to the item") << 50.0 << 591.0 / 300;
}

void TestReportItemsTable::scaleToWidth()
{
    QFETCH(double, width);
    QFETCH(double, scale);
    // The expected scales assume a 96 dpi screen; on another resolution this fails first and shows
    // why.
    QCOMPARE(int(XReportUnitScale().dpi()), 96);
    XReportTableItem *item = single("", width);
    ImageOutput output(XReportOutput::PreviewOutput, 300, QSize(2500, 3500));
    item->renderTo(&output, QPointF(0, 0));
    QVERIFY(qAbs(item->tableScale() - scale) < 1e-9);
    QCOMPARE(item->iconSize(), QSizeF(16 * scale, 16 * scale));
    QCOMPARE(output.rendered.size(), 1);
    // The table is as wide as its columns, as tall as its rows.
    const QImage image = output.finished();
    // Right edge of the last column: 937 for the natural size, 591 for the shrunk one. The checks
    // below stay 2 pixels inside and 3 outside it, leaving room for the border line.
    const int right = int(300 * scale);
    QVERIFY(inkShare(image, QRect(0, 0, right - 2, 20)) > 0);
    QCOMPARE(inkShare(image, QRect(right + 3, 0, 400, 3000)), 0.0);
}

void TestReportItemsTable::hiddenRowsAndColumns()
{
    // Hiding comes from two sources that add up: the view drops row 2 and the attribute drops row
    // 0, leaving rows 1 and 3. Indexes count from 0, and column 7, which the model lacks, is
    // ignored.
    m_view->setRowHidden(2, true);
    XReportTableItem *item = single("hiddenRows=\"0\" hiddenCols=\"1,,7\"");
    const QStringList texts = textsOf(item);
    QCOMPARE(texts, QStringList({ "Name", "Note", "c10", "c12", "c30", "c32" }));
}

void TestReportItemsTable::texts()
{
    m_model->item(0, 1)->setData(true, Qt::DisplayRole);      // a boolean draws no text
    m_model->item(1, 1)->setData(12.5, Qt::DisplayRole);
    m_model->item(2, 1)->setData(QDate(2024, 5, 6), Qt::DisplayRole);
    // An invalid value yields no text, so row r4 goes from c30 straight to c32.
    m_model->item(3, 1)->setData(QVariant(), Qt::DisplayRole);
    m_view->verticalHeader()->show();
    XReportTableItem *item = single("");
    const QStringList texts = textsOf(item);
    QCOMPARE(texts, QStringList({ "Name", "Qty", "Note", "r1", "c00", "c02", "r2", "c10", "12.5", "c12", "r3", "c20",
                                  "2024-05-06", "c22", "r4", "c30", "c32" }));
    XReportTableItem *noHeaders = single("showHeaderH=\"false\" showHeaderV=\"false\"");
    QCOMPARE(textsOf(noHeaders).first(), QString("c00"));
}

void TestReportItemsTable::indentAndDecoration()
{
    m_view->verticalHeader()->show();
    // The indent is read from the row's first column and moves the row label. Values 2 and 258
    // must both give 20 pixels; 258 is 256 + 2, so the two share their low byte.
    m_model->item(1, 0)->setData(2, Qt::UserRole + 1);
    m_model->item(2, 0)->setData(258, Qt::UserRole + 1);
    QPixmap red(8, 8);
    red.fill(Qt::red);
    m_model->item(0, 2)->setData(red, Qt::DecorationRole);
    XReportTableItem *item = single("");
    TextRecordingOutput output(96);
    output.begin();
    item->renderTo(&output, QPointF(0, 0));
    output.end();
    // Keyed by text, which works because every text in this table is unique.
    QMap<QString, double> x;
    for (const RecordedText &t : output.texts())
        x.insert(t.text, t.pos.x());
    QCOMPARE(x.value("r2") - x.value("r1"), 20.0);
    QCOMPARE(x.value("r3") - x.value("r1"), 20.0);
    QCOMPARE(x.value("r4"), x.value("r1"));

    // A pixmap is drawn under the text; an icon pushes the text right.
    ImageOutput image(XReportOutput::PreviewOutput, 96);
    item->renderTo(&image, QPointF(0, 0));
    const QImage painted = image.finished();
    bool red0 = false;
    for (int yy = 0; yy < 80 && !red0; ++yy)
        for (int xx = 0; xx < 600 && !red0; ++xx)
            red0 = QColor(painted.pixel(xx, yy)) == QColor(Qt::red);
    QVERIFY(red0);

    // Replaces the pixmap under the same decoration role. The item needs no reload, since it reads
    // the model while rendering. At scale 1 the icon is 16 pixels, so the text moves by 1.1 * 16 =
    // 17.6 from where it stood over the pixmap.
    m_model->item(0, 2)->setIcon(QIcon(red));
    const double before = x.value("c02");
    TextRecordingOutput again(96);
    again.begin();
    item->renderTo(&again, QPointF(0, 0));
    again.end();
    for (const RecordedText &t : again.texts())
        if (t.text == "c02")
            QVERIFY(qAbs(t.pos.x() - (before + 1.1 * 16)) < 0.5);
}

void TestReportItemsTable::borders()
{
    XReportTableItem *with = single("");
    TextRecordingOutput a(96);
    a.begin();
    with->renderTo(&a, QPointF(0, 0));
    a.end();
    // 12 cells and 3 column headers make 15 boxes, the least that borders must draw.
    QVERIFY(a.shapes() >= 15);
    XReportTableItem *without = single("showBorder=\"false\"");
    TextRecordingOutput b(96);
    b.begin();
    without->renderTo(&b, QPointF(0, 0));
    b.end();
    QCOMPARE(b.shapes(), 0);
    QCOMPARE(b.texts().size(), a.texts().size());

    m_model->item(0, 0)->setBackground(QBrush(Qt::yellow));
    with = single(""); // each load replaces the definition's items
    ImageOutput image(XReportOutput::PreviewOutput, 96);
    with->renderTo(&image, QPointF(0, 0));
    const QImage painted = image.finished();
    const int headerHeight = m_view->horizontalHeader()->height();
    // x = 95 lies near the right end of the 100 pixel column, clear of the short left-hand text,
    // so the pixel shows pure background.
    QCOMPARE(QColor(painted.pixel(95, headerHeight + 3)), QColor(Qt::yellow));
    QCOMPARE(QColor(painted.pixel(95, 3)), QColor(224, 224, 224));
}

void TestReportItemsTable::elided()
{
    // A 40 pixel row holds two lines of the 12 pixel font, and 60 pixels are too narrow for the
    // sentence, so it wraps and is cut on line two.
    m_view->setRowHeight(0, 40);
    m_view->setColumnWidth(2, 60);
    m_model->item(0, 2)->setText("one two three four five six seven eight nine ten eleven twelve");
    QFont font;
    font.setPixelSize(12);
    m_model->item(0, 2)->setFont(font);
    XReportTableItem *item = single("elidedMode=\"true\" showHeaderH=\"false\"");
    const QStringList texts = textsOf(item);
    // c00 and c01 come before the long cell, so its first line sits two places after c00. The next
    // entry must end in an ellipsis, and c10 right after it proves no third line was drawn.
    const int first = texts.indexOf("c00") + 2;
    QVERIFY2(texts.size() > first + 1, qPrintable(texts.join('|')));
    QVERIFY(!texts.at(first).contains(QChar(0x2026)));
    QVERIFY2(texts.at(first + 1).endsWith(QChar(0x2026)), qPrintable(texts.join('|')));
    QVERIFY2(texts.at(first + 2) == QLatin1String("c10"), qPrintable(texts.join('|')));
}

void TestReportItemsTable::headerRepeatedOnNextPage()
{
    m_model->setRowCount(120);
    for (int r = 0; r < 120; ++r)
        m_model->setItem(r, 0, new QStandardItem(QStringLiteral("row%1").arg(r)));
    const QString xml = QStringLiteral(
        "<XReport version=\"2.0\" name=\"t\">"
        "<options><pagesize>A4</pagesize><topmargin>10</topmargin><bottommargin>10</bottommargin>"
        "<leftmargin>10</leftmargin><rightmargin>10</rightmargin></options>"
        "<datasources><datasource id=\"ds\" type=\"custom\"/></datasources>"
        "<reportheader height=\"20\"><table posX=\"0\" posY=\"0\" width=\"100\" height=\"20\" model=\"m\" tableView=\"v\"/></reportheader>"
        "<reportfooter height=\"10\"><label posX=\"0\" posY=\"0\" width=\"50\" height=\"6\">after</label></reportfooter>"
        "</XReport>");
    // Declared before the report, so it outlives the report that uses it.
    TableSource source("ds", { "a" }, { { 1 } });
    XReport report;
    report.addCustomDataSource(&source);
    report.addItemModel(m_model, "m");
    // This report has its own definition, so the fixture's registration in m_def does not reach
    // it.
    report.reportDef()->tableViews().insert("v", m_view);
    report.reportSource().setSourceType(XReportSource::XmlString);
    report.reportSource().setXmlString(xml);
    // An output that does not delete itself stays ours.
    auto recorder = std::make_unique<TextRecordingOutput>(96);
    TextRecordingOutput *out = recorder.get();
    out->setAutoDelete(false);
    report.setOutput(out, true);
    QVERIFY2(report.runReport(), qPrintable(report.lastErrorMsg()));
    QVERIFY(out->pages() >= 2);
    QMap<int, QStringList> pages;
    for (const RecordedText &t : out->texts())
        pages[t.page] << t.text;
    // Pages are counted from 1. The column headers must be the first three texts on each page, not
    // just the first.
    for (int page = 1; page <= out->pages(); ++page)
        QCOMPARE(pages.value(page).mid(0, 3), QStringList({ "Name", "Qty", "Note" }));
    QCOMPARE(pages.value(out->pages()).last(), QString("after"));
    int rows = 0;
    for (const QStringList &texts : pages)
        rows += texts.filter(QRegularExpression("^row\\d+$")).size();
    // Counted over all pages, so a row lost or printed twice at a page break changes the total.
    QCOMPARE(rows, 120);
    // Detaches the output first: the recorder was declared after the report and is therefore
    // destroyed before it.
    report.setOutput(nullptr, true);
}

QTEST_MAIN(TestReportItemsTable)
#include "tst_report_items_table.moc"
