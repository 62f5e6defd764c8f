// The HTML output driven through the output interface: document structure,
// sections, rows, cells, spacers, CSS rules and their placement, escaping,
// pictures, failures.

#include "outputstest.h"
#include "testsuites.h"

#include "xreportfielditem.h"
#include "xreporthtmloutput.h"
#include "xreportlabelitem.h"
#include "xreportpageoption.h"
#include "xreportsection.h"
#include "xreporttextitem.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace OutputsTest;

namespace {

// Makes three inherited members callable from the tests by re-declaring them public. Nothing is
// overridden, so a test that uses this class still exercises the real output. The full report run
// needs no such access and uses the plain output class.
class ProbeHtmlOutput : public XReportHtmlOutput
{
public:
    using XReportHtmlOutput::imageTag;
    using XReportHtmlOutput::cleanHtml;
    using XReportHtmlOutput::itemId;
};

// Expected CSS width for an item of the given millimetres, taken through the same unit scale class
// the output uses, so its rounding follows that class. The dpi must match the 96 set in start(),
// and the height of 1 only fills the size and is dropped.
QString px(double mm)
{
    XReportUnitScale scale;
    scale.setDpi(96);
    return QString::number(scale.mmToPixelSize(QSizeF(mm, 1)).width());
}

} // namespace

// Drives the HTML output as a report run would and then reads the written files back as text. A
// typical test builds sections and items with a Band, calls start() for setup and begin, renders
// sections one by one, calls end(), and compares the body and the style rules separately through
// bodyOf() and styleOf(). The order matters, since the document is read only after end(). Each
// test function and each data row works in its own temporary folder, so no file of one run can
// satisfy another.
class TestHtmlOutput : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before every test function and again before every data row; it is
    // not a test itself.
    void init();
    void wholeDocument();
    void tablePerRow();
    void oddAndEvenRows();
    void sectionBlocks();
    void rowsByPosition();
    // A slot ending in _data only fills the table for the slot of the same name. It runs once,
    // before init() is called for the rows, so it can't use the folder of a row.
    void spacerCells_data();
    void spacerCells();
    void widePagePositions();
    void labelStyle_data();
    void labelStyle();
    void fullStyleAndOptions();
    void ruleWrittenOnce();
    void sectionOptionsRule();
    void formatCodeRulePerRow();
    void bodyStyle_data();
    void bodyStyle();
    void dataIsEscaped_data();
    void dataIsEscaped();
    void cssPlacement_data();
    void cssPlacement();
    void embeddedPicture();
    void pictureFiles();
    void cleanHtmlStripsDocument();
    void richTextItems();
    void setupFails_data();
    void setupFails();

private:
    void start(XReportHtmlOutput &out, const QString &name = QStringLiteral("r.html"));
    // The newline after the opening tag belongs to the marker, so the result starts directly with
    // the first section comment.
    QString bodyOf(const QString &html) const { return between(html, QStringLiteral("<body>\n"), QStringLiteral("</body>")); }
    // Only of use when the rules are written into the document; with a separate style sheet the
    // rules are read from that file instead.
    QString styleOf(const QString &html) const
    {
        return between(html, QStringLiteral("<style type=\"text/css\">\n"), QStringLiteral("</style>"));
    }

    // Owns the folder of the current run. Replacing the pointer deletes the old object, which also
    // removes its folder from disk.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestHtmlOutput::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Common opening of a run. The file name has to be set before setup(), which fails without a
// usable one, and begin() follows only a successful setup. Options, style sheet name and table
// mode are set by the caller before this call.
void TestHtmlOutput::start(XReportHtmlOutput &out, const QString &name)
{
    // Fixes the resolution so that pixel widths don't depend on the screen of the machine: 10 mm
    // is 37.8 pixels at 96 dpi and is expected as 38.
    out.scale().setDpi(96);
    out.setFileName(m_dir->filePath(name));
    QVERIFY(out.setup());
    out.begin();
}

// Compares a small report nearly byte for byte, so that a change to any part of the skeleton shows
// here first. The narrower tests below then look at one aspect each.
void TestHtmlOutput::wholeDocument()
{
    Band band;
    XReportSection *rh = band.section(QStringLiteral("RH"));
    XReportSection *detail = band.section(QStringLiteral("Detail1"));
    XReportLabelItem *title = band.label(rh, QStringLiteral("title"), QStringLiteral("Hello"), QPointF(0, 0));
    // Placed 10 mm from the left edge so that its rows need a spacer cell, while the title at 0
    // needs none.
    XReportFieldItem *item = band.field(detail, QStringLiteral("item"), QStringLiteral("A-1"), 0, QStringLiteral("A-1"),
                                        QPointF(10, 0));

    XReportHtmlOutput out;
    QCOMPARE(out.outputType(), 9);
    QCOMPARE(out.renderingMode(), 1);
    XReportPageOption option;
    option.setReportName(QStringLiteral("Orders"));
    out.setOption(option);
    start(out);
    Band::renderSection(&out, rh, {title});
    Band::renderSection(&out, detail, {item});
    // The text changes between two renders of the same item. The first row must keep A-1, which
    // shows that the text is taken when the section is rendered and not when the document is
    // finished.
    item->setDisplayText(QStringLiteral("A-2"));
    Band::renderSection(&out, detail, {item});
    out.end();
    QVERIFY(!out.writeFailed());

    const QString html = readFile(out.fileName());
    // The head is checked up to the opening style tag; the rules that follow are compared
    // separately below, since their order is not part of the check.
    QVERIFY(html.startsWith(
        QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                       "<html>\n<head>\n<meta charset=\"UTF-8\">\n<title>Orders</title>\n"
                       "<style type=\"text/css\">\n")));
    // Together with the check above this pins everything around the rules and the body, so stray
    // text before or after either of them fails.
    QVERIFY(html.endsWith(QStringLiteral("</style>\n</head>\n<body>\n") + bodyOf(html) + QStringLiteral("</body>\n</html>")));
    // The marker holds the place of the rules while the document is being written. It must be gone
    // from the finished file, because the rules are known only once the items have been rendered.
    QVERIFY(!html.contains(QStringLiteral("##CSS##")));

    // Two renders of Detail1 share one block and one table, and the row class switches from odd to
    // even. The spacer class ends in row0 both times: the number counts rows within one render,
    // not in the table.
    QCOMPARE(bodyOf(html),
             QStringLiteral("<!-- SECTION: RH -->\n"
                            "<div class=\"RH\">\n"
                            "<table class=\"xrp section_RH\">\n"
                            "<tr class=\"r_RH_odd\"><td class=\"RH_item_title\">Hello</td></tr>\n"
                            "</table>\n"
                            "</div>\n"
                            "<!-- SECTION: Detail1 -->\n"
                            "<div class=\"Detail1\">\n"
                            "<table class=\"xrp section_Detail1\">\n"
                            "<tr class=\"r_Detail1_odd\"><td class=\"Detail1_spc_row0\">&nbsp;</td>"
                            "<td class=\"Detail1_item_item\">A-1</td></tr>\n"
                            "<tr class=\"r_Detail1_even\"><td class=\"Detail1_spc_row0\">&nbsp;</td>"
                            "<td class=\"Detail1_item_item\">A-2</td></tr>\n"
                            "</table>\n"
                            "</div>\n"));

    // 170 mm printable width, margins of 20 and 15 mm at 96 dpi.
    const QMap<QString, QString> rules = cssRules(styleOf(html));
    // The widths are rounded to the nearest pixel: 170 mm is 642.5 and gives 643, 20 mm is 75.6
    // and gives 76, 15 mm is 56.7 and gives 57.
    QMap<QString, QString> expected;
    expected.insert(QStringLiteral("body"), QStringLiteral("width:643px;font-family:Arial;font-size:10pt;"
                                                           "margin-left:76px;margin-right:76px;margin-top:57px;"
                                                           "margin-bottom:57px;"));
    expected.insert(QStringLiteral("table.xrp"), QStringLiteral("width:643px;border-spacing:3px;"));
    // Items made without a size are expected to be 30 mm wide. No font is listed, because a font
    // equal to the page default is left to the body rule.
    expected.insert(QStringLiteral("td.RH_item_title"), QStringLiteral("width:%1px;vertical-align:top;").arg(px(30)));
    expected.insert(QStringLiteral("td.Detail1_spc_row0"), QStringLiteral("width:38px;"));
    expected.insert(QStringLiteral("td.Detail1_item_item"), QStringLiteral("width:%1px;vertical-align:top;").arg(px(30)));
    // Comparing the selectors first catches a rule too many as well as one missing; the loop alone
    // would overlook extra rules. Both lists are sorted by the map, so the order in the file plays
    // no part.
    QCOMPARE(rules.keys(), expected.keys());
    for (const QString &selector : expected.keys())
        QCOMPARE(rules.value(selector), expected.value(selector));
}

void TestHtmlOutput::tablePerRow()
{
    Band band;
    XReportSection *detail = band.section(QStringLiteral("Detail 1"));
    XReportLabelItem *a = band.label(detail, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0));
    // 8 mm lower than the first label, so that a single render yields two rows.
    XReportLabelItem *b = band.label(detail, QStringLiteral("b"), QStringLiteral("B"), QPointF(0, 8));

    XReportHtmlOutput out;
    // Each row now closes its table and opens a new one with the same classes, while the div still
    // encloses the whole section. The switch is set before begin().
    out.setTablePerRow(1);
    start(out);
    Band::renderSection(&out, detail, {a, b});
    out.end();
    const QString html = readFile(out.fileName());
    // Spaces in ids become underscores.
    QCOMPARE(bodyOf(html), QStringLiteral("<!-- SECTION: Detail_1 -->\n"
                                          "<div class=\"Detail_1\">\n"
                                          "<table class=\"xrp section_Detail_1\">\n"
                                          "<tr class=\"r_Detail_1_odd\"><td class=\"Detail_1_item_a\">A</td></tr></table>\n"
                                          "<table class=\"xrp section_Detail_1\">\n"
                                          "<tr class=\"r_Detail_1_odd\"><td class=\"Detail_1_item_b\">B</td></tr></table>\n"
                                          "</div>\n"));
}

// The row class alternates with each render of a section, not with each row inside a render: four
// renders of one row give odd, even, odd, even.
void TestHtmlOutput::oddAndEvenRows()
{
    Band band;
    XReportSection *detail = band.section(QStringLiteral("D"));
    XReportLabelItem *a = band.label(detail, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0));
    XReportHtmlOutput out;
    start(out);
    for (int i = 0; i < 4; ++i)
        Band::renderSection(&out, detail, {a});
    out.end();
    const QString body = bodyOf(readFile(out.fileName()));
    // Consecutive renders of the same section stay in the block already open, so the opening
    // comment appears once for all four.
    QCOMPARE(count(body, QStringLiteral("<!-- SECTION: D -->")), 1);
    const QRegularExpression row(QStringLiteral("<tr class=\"(r_D_\\w+)\">"));
    QStringList classes;
    for (QRegularExpressionMatchIterator it = row.globalMatch(body); it.hasNext();)
        classes << it.next().captured(1);
    QCOMPARE(classes, QStringList({"r_D_odd", "r_D_even", "r_D_odd", "r_D_even"}));
}

// A block ends when a different section is rendered, and a section that returns later starts a new
// one. Five renders of D, D, GH_customer, D and E therefore give four blocks.
void TestHtmlOutput::sectionBlocks()
{
    Band band;
    XReportSection *detail = band.section(QStringLiteral("D"));
    XReportSection *header = band.section(QStringLiteral("GH_customer"));
    XReportSection *empty = band.section(QStringLiteral("E"));
    XReportLabelItem *a = band.label(detail, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0));
    XReportLabelItem *h = band.label(header, QStringLiteral("h"), QStringLiteral("H"), QPointF(0, 0));
    XReportHtmlOutput out;
    start(out);
    Band::renderSection(&out, detail, {a});
    Band::renderSection(&out, detail, {a});
    Band::renderSection(&out, header, {h});
    Band::renderSection(&out, detail, {a});
    // Renders no items at all, and as the last section its block can only be closed by end().
    Band::renderSection(&out, empty, {});
    out.end();
    const QString body = bodyOf(readFile(out.fileName()));
    const QRegularExpression block(QStringLiteral("<!-- SECTION: (\\w+) -->"));
    QStringList blocks;
    for (QRegularExpressionMatchIterator it = block.globalMatch(body); it.hasNext();)
        blocks << it.next().captured(1);
    QCOMPARE(blocks, QStringList({"D", "GH_customer", "D", "E"}));
    // Equal numbers of opening and closing tags show that each change of section closes what it
    // opened. Labels write no div of their own, so only the section blocks are counted.
    QCOMPARE(count(body, QStringLiteral("<div")), 4);
    QCOMPARE(count(body, QStringLiteral("</div>")), 4);
    QCOMPARE(count(body, QStringLiteral("</table>")), 4);
    // A section without items still has its row.
    QVERIFY(body.endsWith(QStringLiteral("<tr class=\"r_E_odd\"></tr>\n</table>\n</div>\n")));
}

// Items are passed in mixed order and must come out sorted by row and then from left to right.
// Rows are told apart by the vertical position in whole hundredths of a millimetre.
void TestHtmlOutput::rowsByPosition()
{
    Band band;
    XReportSection *s = band.section(QStringLiteral("S"));
    // 4.35 mm times 100 is just below 435: the same row as 4.349 mm.
    XReportLabelItem *right = band.label(s, QStringLiteral("right"), QStringLiteral("R"), QPointF(50, 4.35));
    XReportLabelItem *left = band.label(s, QStringLiteral("left"), QStringLiteral("L"), QPointF(0, 4.349));
    // One hundredth more starts a new row: 4.36 mm becomes 436, while 4.35 and 4.349 both become
    // 434 once the fraction is cut off.
    XReportLabelItem *lower = band.label(s, QStringLiteral("lower"), QStringLiteral("W"), QPointF(0, 4.36));
    XReportLabelItem *top = band.label(s, QStringLiteral("top"), QStringLiteral("T"), QPointF(0, 0));
    // Equal positions: the later one first.
    XReportLabelItem *first = band.label(s, QStringLiteral("first"), QStringLiteral("1"), QPointF(0, 9));
    XReportLabelItem *second = band.label(s, QStringLiteral("second"), QStringLiteral("2"), QPointF(0, 9));
    XReportHtmlOutput out;
    start(out);
    Band::renderSection(&out, s, {right, left, lower, top, first, second});
    out.end();
    const QString body = bodyOf(readFile(out.fileName()));
    // Starts at the first row, because the comment, div and table before it are covered by other
    // tests.
    const QString rows = body.mid(body.indexOf(QStringLiteral("<tr")));
    // All four rows are odd because they come from one render. None has a spacer, as the leftmost
    // item of each row sits at 0.
    QCOMPARE(rows, QStringLiteral("<tr class=\"r_S_odd\"><td class=\"S_item_top\">T</td></tr>\n"
                                  "<tr class=\"r_S_odd\"><td class=\"S_item_left\">L</td><td class=\"S_item_right\">R</td></tr>\n"
                                  "<tr class=\"r_S_odd\"><td class=\"S_item_lower\">W</td></tr>\n"
                                  "<tr class=\"r_S_odd\"><td class=\"S_item_second\">2</td><td class=\"S_item_first\">1</td></tr>\n"
                                  "</table>\n</div>\n"));
}

// The position is first cut to whole millimetres and then turned into pixels: 25.4 becomes 25,
// which is 94.49 pixels and gives 94. Without the cut it would be 96. In the same way 12.7 becomes
// 12 and gives 45.
void TestHtmlOutput::spacerCells_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("width");
    // A width of -1 stands for no spacer at all. That differs from 0: an item at 0.99 mm still
    // gets a spacer cell, only with no width.
    QTest::newRow("25.4 mm is 25 whole millimetres") << 25.4 << 94;
    QTest::newRow("12.7 mm") << 12.7 << 45;
    QTest::newRow("just below 1 mm") << 0.99 << 0;
    QTest::newRow("at the left edge") << 0.0 << -1;
}

// Two items in the upper row and one in the lower show that the spacer goes by the first cell of
// each row, and that each row has a spacer class of its own.
void TestHtmlOutput::spacerCells()
{
    QFETCH(double, x);
    QFETCH(int, width);
    Band band;
    XReportSection *s = band.section(QStringLiteral("S"));
    XReportLabelItem *a = band.label(s, QStringLiteral("a"), QStringLiteral("A"), QPointF(x, 0));
    // 40 mm further right in the same row. The gap between the two items must not produce a second
    // spacer.
    XReportLabelItem *b = band.label(s, QStringLiteral("b"), QStringLiteral("B"), QPointF(x + 40, 0));
    XReportLabelItem *c = band.label(s, QStringLiteral("c"), QStringLiteral("C"), QPointF(x, 10));
    XReportHtmlOutput out;
    start(out);
    Band::renderSection(&out, s, {a, b, c});
    out.end();
    const QString html = readFile(out.fileName());
    const QString body = bodyOf(html);
    const QMap<QString, QString> rules = cssRules(styleOf(html));
    // Only the first cell of a row gets a spacer.
    if (width < 0) {
        // At the left edge there are neither spacer cells nor spacer rules to compare, so the test
        // ends here.
        QVERIFY(!body.contains(QStringLiteral("_spc_")));
        return;
    }
    QVERIFY(body.contains(QStringLiteral("<tr class=\"r_S_odd\"><td class=\"S_spc_row0\">&nbsp;</td>"
                                         "<td class=\"S_item_a\">A</td><td class=\"S_item_b\">B</td></tr>")));
    QVERIFY(body.contains(QStringLiteral("<tr class=\"r_S_odd\"><td class=\"S_spc_row1\">&nbsp;</td>"
                                         "<td class=\"S_item_c\">C</td></tr>")));
    // Both rows start at the same position, so the widths agree although the rules are separate.
    QCOMPARE(rules.value(QStringLiteral("td.S_spc_row0")), QStringLiteral("width:%1px;").arg(width));
    QCOMPARE(rules.value(QStringLiteral("td.S_spc_row1")), QStringLiteral("width:%1px;").arg(width));
}

// In hundredths of a millimetre 350 mm is 35000, beyond the 32767 that fits in 16 bits. Wrapped
// round it would be -30536, which would sort the far item before the near one.
void TestHtmlOutput::widePagePositions()
{
    // An A3 landscape page is 420 mm wide: positions past 327.67 mm keep
    // their row and order.
    Band band;
    XReportSection *s = band.section(QStringLiteral("S"));
    XReportLabelItem *far = band.label(s, QStringLiteral("far"), QStringLiteral("F"), QPointF(350, 0));
    XReportLabelItem *near = band.label(s, QStringLiteral("near"), QStringLiteral("N"), QPointF(10, 0));
    // Past the limit in both directions: wrapped round, 340 mm down would place this row above the
    // one at 0.
    XReportLabelItem *alone = band.label(s, QStringLiteral("alone"), QStringLiteral("A"), QPointF(400, 340));
    XReportHtmlOutput out;
    start(out);
    // Passed out of order on purpose, so that the expected order can only come from sorting.
    Band::renderSection(&out, s, {far, alone, near});
    out.end();
    const QString html = readFile(out.fileName());
    const QString body = bodyOf(html);
    QVERIFY2(body.contains(QStringLiteral("<tr class=\"r_S_odd\"><td class=\"S_spc_row0\">&nbsp;</td>"
                                          "<td class=\"S_item_near\">N</td><td class=\"S_item_far\">F</td></tr>\n"
                                          "<tr class=\"r_S_odd\"><td class=\"S_spc_row1\">&nbsp;</td>"
                                          "<td class=\"S_item_alone\">A</td></tr>\n")),
             qPrintable(body));
    // 400 is already a whole number of millimetres, so cutting the fraction changes nothing and
    // the scale of the output gives the expected width directly.
    QCOMPARE(cssRules(styleOf(html)).value(QStringLiteral("td.S_spc_row1")),
             QStringLiteral("width:%1px;").arg(out.scale().mmToPixel(400)));
}

// Left is the default of a table cell and writes no text-align, whereas the vertical alignment is
// always among the expected declarations, with top used when no vertical flag is set.
void TestHtmlOutput::labelStyle_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("declarations");
    QTest::newRow("left top") << int(Qt::AlignLeft | Qt::AlignTop) << "vertical-align:top;";
    QTest::newRow("no flags") << 0 << "vertical-align:top;";
    QTest::newRow("left bottom") << int(Qt::AlignLeft | Qt::AlignBottom) << "vertical-align:bottom;";
    QTest::newRow("centre") << int(Qt::AlignHCenter | Qt::AlignVCenter) << "text-align:center;vertical-align:middle;";
    QTest::newRow("right") << int(Qt::AlignRight) << "text-align:right;vertical-align:top;";
    QTest::newRow("justify bottom") << int(Qt::AlignJustify | Qt::AlignBottom)
                                    << "text-align:justify;vertical-align:bottom;";
    // With both flags set the left one decides, so nothing is written for the horizontal
    // direction.
    QTest::newRow("left wins") << int(Qt::AlignLeft | Qt::AlignRight) << "vertical-align:top;";
}

void TestHtmlOutput::labelStyle()
{
    QFETCH(int, alignment);
    QFETCH(QString, declarations);
    Band band;
    XReportSection *s = band.section(QStringLiteral("S"));
    XReportLabelItem *a = band.label(s, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0));
    // The page default font keeps font declarations out of the rule, so only the width and the
    // alignment remain to compare.
    a->setFont(XReportPageOption().defaultFont());
    a->setAlignment(alignment);
    XReportHtmlOutput out;
    start(out);
    Band::renderSection(&out, s, {a});
    out.end();
    QCOMPARE(cssRules(styleOf(readFile(out.fileName()))).value(QStringLiteral("td.S_item_a")),
             QStringLiteral("width:%1px;").arg(px(30)) + declarations);
}

// One label with every look set and one with almost none. The declarations are compared as a
// single string, so their order counts: own options first, then width, alignment, colours and
// font.
void TestHtmlOutput::fullStyleAndOptions()
{
    Band band;
    XReportSection *s = band.section(QStringLiteral("S"));
    XReportLabelItem *a = band.label(s, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0), QSizeF(50, 6));
    a->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    a->setForeColor(Qt::red);
    a->setBgMode(1);
    a->setBackColor(Qt::yellow);
    QFont font(QStringLiteral("Liberation Serif"), 14);
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    font.setStrikeOut(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    font.setCapitalization(QFont::SmallCaps);
    a->setFont(font);
    // Has no closing semicolon; the output must add one, or the width after it would become part
    // of the border value.
    a->itemData()->setHtmlOptions(QStringLiteral("border:1px solid"));
    XReportLabelItem *b = band.label(s, QStringLiteral("b"), QStringLiteral("B"), QPointF(60, 0));
    b->setFont(XReportPageOption().defaultFont());
    // Already ends in a semicolon, and a second one must not be added.
    b->itemData()->setHtmlOptions(QStringLiteral("padding:0;"));
    XReportHtmlOutput out;
    start(out);
    Band::renderSection(&out, s, {a, b});
    out.end();
    const QMap<QString, QString> rules = cssRules(styleOf(readFile(out.fileName())));
    QCOMPARE(rules.value(QStringLiteral("td.S_item_a")),
             QStringLiteral("border:1px solid;width:%1px;text-align:right;vertical-align:middle;color:#ff0000;"
                            "background-color:#ffff00;font-family:Liberation Serif;font-size:14pt;font-weight:bold;"
                            "font-style:italic;text-decoration:underline;letter-spacing:2px;"
                            "text-decoration:line-through;font-variant:small-caps;")
                 .arg(px(50)));
    QCOMPARE(rules.value(QStringLiteral("td.S_item_b")),
             QStringLiteral("padding:0;width:%1px;vertical-align:top;").arg(px(30)));
}

// A rule belongs to the class name of a cell and is written when that class first appears. Later
// rows only refer to it, which keeps the style sheet small for long reports.
void TestHtmlOutput::ruleWrittenOnce()
{
    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    XReportFieldItem *f = band.field(s, QStringLiteral("f"), 1, 0, QStringLiteral("1"), QPointF(0, 0));
    XReportHtmlOutput out;
    start(out);
    // Blue for the first row and red for the other two, so the colour in the rule tells which
    // render it was taken from.
    for (int i = 0; i < 3; ++i) {
        // A later row with a different look does not change the rule.
        f->setForeColor(i == 0 ? QColor(Qt::blue) : QColor(Qt::red));
        Band::renderSection(&out, s, {f});
    }
    out.end();
    const QString html = readFile(out.fileName());
    // The brace is part of the search text, so that a longer class name with the same beginning
    // isn't counted.
    QCOMPARE(count(styleOf(html), QStringLiteral("td.D_item_f{")), 1);
    QVERIFY(cssRules(styleOf(html)).value(QStringLiteral("td.D_item_f")).contains(QStringLiteral("color:#0000ff;")));
    QCOMPARE(count(bodyOf(html), QStringLiteral("<td class=\"D_item_f\">")), 3);
}

// Options of a section become a rule for its plain class, the one carried by the div around the
// block and not by the table or the rows.
void TestHtmlOutput::sectionOptionsRule()
{
    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    s->setHtmlOptions(QStringLiteral("page-break-after:always;"));
    XReportLabelItem *a = band.label(s, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0));
    XReportHtmlOutput out;
    start(out);
    Band::renderSection(&out, s, {a});
    out.end();
    QCOMPARE(cssRules(styleOf(readFile(out.fileName()))).value(QStringLiteral(".D")),
             QStringLiteral("page-break-after:always;"));
}

void TestHtmlOutput::formatCodeRulePerRow()
{
    // A label with a format code changes its look per row: each row gets
    // its own rule.
    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    XReportLabelItem *a = band.label(s, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0));
    a->setFormatCode(QStringLiteral("color:red"));
    // The flag is separate from the code text. The check below makes sure the label really counts
    // as having a code, since the row suffix depends on it.
    a->labelData()->hasFormatCode = true;
    ProbeHtmlOutput out;
    QVERIFY(a->hasFormatCode());
    // Nothing has been rendered yet, so the row number is 0. The id also serves as class name, and
    // a different id per row is what gives each row its own rule.
    QCOMPARE(out.itemId(a), QStringLiteral("D_item_a_row0"));
    XReportLabelItem *b = band.label(s, QStringLiteral("b c"), QStringLiteral("B"), QPointF(0, 0));
    // Without a format code there is no suffix, so all rows share one class. The space in the name
    // becomes an underscore, since a space would split a class attribute into two classes.
    QCOMPARE(out.itemId(b), QStringLiteral("D_item_b_c"));
}

void TestHtmlOutput::bodyStyle_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("body");
    // The expected text starts from a page width of 210 mm: two margins of 20 mm leave 170 mm, or
    // 643 pixels.
    const QString defaults = QStringLiteral("width:643px;font-family:Arial;font-size:10pt;margin-left:76px;"
                                            "margin-right:76px;margin-top:57px;margin-bottom:57px;");
    QTest::newRow("default") << QString() << defaults;
    // The marker is replaced by the default declarations, and the text after it is kept behind
    // them.
    QTest::newRow("marker in lower case and more") << "<htmlBodyStyle>{default}color:red;</htmlBodyStyle>"
                                                   << defaults + "color:red;";
    // Without the marker the given text replaces the defaults entirely, including the width and
    // the font.
    QTest::newRow("no marker") << "<htmlBodyStyle>margin:0;</htmlBodyStyle>" << "margin:0;";
    // Margins of 10 mm leave 190 mm, which is 718 pixels, and become 38 pixels themselves. The top
    // and bottom margins stay as they were.
    QTest::newRow("narrow page") << "<leftmargin>10</leftmargin><rightmargin>10</rightmargin>"
                                 << "width:718px;font-family:Arial;font-size:10pt;margin-left:38px;"
                                    "margin-right:38px;margin-top:57px;margin-bottom:57px;";
}

// No section is rendered: the body rule comes from the page options alone and must be there in an
// empty document too.
void TestHtmlOutput::bodyStyle()
{
    QFETCH(QString, options);
    QFETCH(QString, body);
    XReportHtmlOutput out;
    out.setOption(pageOptions(options));
    start(out);
    out.end();
    QCOMPARE(cssRules(styleOf(readFile(out.fileName()))).value(QStringLiteral("body")), body);
}

// Single quotes stay as they are, which is what Qt's own HTML escaping does. In cells the blanks
// and line breaks around the text are removed as well.
void TestHtmlOutput::dataIsEscaped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("markup") << "<script>alert(1)</script>" << "&lt;script&gt;alert(1)&lt;/script&gt;";
    QTest::newRow("ampersand and quotes") << "Smith & \"Sons\" 'Ltd'" << "Smith &amp; &quot;Sons&quot; 'Ltd'";
    QTest::newRow("trimmed") << "  <b> \n" << "&lt;b&gt;";
}

// The same value goes through the three places where plain text enters the document: a field, a
// label and the report name in the title.
void TestHtmlOutput::dataIsEscaped()
{
    QFETCH(QString, value);
    QFETCH(QString, written);
    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    XReportFieldItem *f = band.field(s, QStringLiteral("f"), value, 0, value, QPointF(0, 0));
    XReportLabelItem *l = band.label(s, QStringLiteral("l"), value, QPointF(40, 0));
    XReportHtmlOutput out;
    XReportPageOption option;
    option.setReportName(value);
    out.setOption(option);
    start(out);
    Band::renderSection(&out, s, {f, l});
    out.end();
    const QString html = readFile(out.fileName());
    QVERIFY(html.contains(QStringLiteral("<td class=\"D_item_f\">") + written + QStringLiteral("</td>")));
    QVERIFY(html.contains(QStringLiteral("<td class=\"D_item_l\">") + written + QStringLiteral("</td>")));
    // The title is escaped but not trimmed, so it is compared with the escaped value and not with
    // the text expected in the cells.
    QVERIFY(html.contains(QStringLiteral("<title>") + value.toHtmlEscaped() + QStringLiteral("</title>")));
    // Searches the whole document, so unescaped markup would be found wherever it was written, not
    // just in the two cells.
    QVERIFY(!html.contains(QStringLiteral("<script")));
    QVERIFY(!html.contains(QStringLiteral("<b>")));
}

// The columns hold the name as set, the file expected below the temporary folder, and whether the
// link is a file URL. An empty second column means that no separate file is written.
void TestHtmlOutput::cssPlacement_data()
{
    QTest::addColumn<QString>("cssFile");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("absoluteHref");
    QTest::newRow("inside the document") << QString() << QString() << false;
    // The sign stands for the name of the document with the ending css, so out/report.html leads
    // to out/report.css.
    QTest::newRow("beside the document") << "@" << "out/report.css" << true;
    // A relative name is resolved against the folder of the document, not the working directory,
    // and is used unchanged in the link, so both files can be moved together.
    QTest::newRow("relative name") << "style.css" << "out/style.css" << false;
    // ABS is a placeholder for the temporary folder, which doesn't exist yet when the table is
    // filled.
    QTest::newRow("absolute name") << "ABS/css/site.css" << "css/site.css" << true;
}

void TestHtmlOutput::cssPlacement()
{
    QFETCH(QString, cssFile);
    QFETCH(QString, written);
    QFETCH(bool, absoluteHref);
    // Both folders must exist before setup(), which fails for a missing one and doesn't create it.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("css")));
    cssFile.replace(QStringLiteral("ABS"), m_dir->path());

    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    XReportLabelItem *a = band.label(s, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0));
    XReportHtmlOutput out;
    out.setCssFile(cssFile);
    start(out, QStringLiteral("out/report.html"));
    Band::renderSection(&out, s, {a});
    out.end();
    QVERIFY(!out.writeFailed());
    const QString html = readFile(out.fileName());
    QVERIFY(!html.contains(QStringLiteral("##CSS##")));
    if (written.isEmpty()) {
        QVERIFY(cssRules(styleOf(html)).contains(QStringLiteral("td.D_item_a")));
        QVERIFY(!html.contains(QStringLiteral("<link")));
        // The document must be the only file in its folder, so neither a style sheet nor a working
        // file may be left beside it.
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList{"report.html"});
        return;
    }
    const QString cssPath = m_dir->filePath(written);
    const QString href = absoluteHref ? QUrl::fromLocalFile(cssPath).toString() : cssFile;
    // A path that already begins with a slash could end up with four slashes if the scheme were
    // put in front by hand.
    if (absoluteHref)
        QVERIFY(href.startsWith(QStringLiteral("file:///")) && !href.startsWith(QStringLiteral("file:////")));
    // Passing both texts in one arg() call fills the places in a single pass, so a percent sign in
    // the report name can't disturb the second one. The name is the default one, because no option
    // was set.
    QVERIFY2(html.contains(QStringLiteral("<meta charset=\"UTF-8\">\n<title>%1</title>\n"
                                          "<link rel=\"stylesheet\" type=\"text/css\" href=\"%2\">\n</head>")
                               .arg(XReportPageOption().reportName(), href)),
             qPrintable(html));
    QVERIFY(!html.contains(QStringLiteral("<style")));
    // The separate file must hold the general rules and those of the items, the same kinds that
    // otherwise go into the head.
    const QMap<QString, QString> rules = cssRules(readFile(cssPath));
    QVERIFY(rules.contains(QStringLiteral("body")));
    QVERIFY(rules.contains(QStringLiteral("table.xrp")));
    QVERIFY(rules.contains(QStringLiteral("td.D_item_a")));
}

// With 0 as the last argument the picture goes into the tag itself as base64 data. No setup() or
// begin() is needed, since nothing is written to disk.
void TestHtmlOutput::embeddedPicture()
{
    ProbeHtmlOutput out;
    out.setFileName(m_dir->filePath(QStringLiteral("r.html")));
    QPixmap pixmap(12, 7);
    pixmap.fill(Qt::red);
    // The size is the one shown on the page and differs from the 12 by 7 pixels of the picture, so
    // the two can't be confused in the checks.
    const QByteArray tag = out.imageTag(pixmap, QSize(40, 20), 0);
    QVERIFY(tag.startsWith("<img width=\"40\" height=\"20\" src=\"data:image/png;base64,"));
    QVERIFY(tag.endsWith("\"/>"));
    const QByteArray data = tag.mid(tag.indexOf("base64,") + 7);
    // Cuts off the three characters that close the tag, a quote, a slash and a bracket, which are
    // not part of the data.
    const QImage image = QImage::fromData(QByteArray::fromBase64(data.left(data.size() - 3)), "PNG");
    // The data keeps the original pixels; the picture is not scaled to the size in the tag.
    QCOMPARE(image.size(), QSize(12, 7));
    QCOMPARE(image.pixelColor(3, 3), QColor(Qt::red));

    // No size: no width and height.
    QVERIFY(out.imageTag(pixmap, QSize(-1, -1), 0).startsWith("<img src=\"data:image/png;base64,"));
    // Embedded pictures use up no file number and create no folder.
    QCOMPARE(out.imageCounter(), 0);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("r.html_files"))));
}

// With 1 as the last argument each picture becomes a numbered file in a folder named after the
// document plus _files. This needs an open document, hence setup() and begin() first.
void TestHtmlOutput::pictureFiles()
{
    ProbeHtmlOutput out;
    out.setImageMode(1);
    const QString file = m_dir->filePath(QStringLiteral("r.html"));
    out.setFileName(file);
    QVERIFY(out.setup());
    out.begin();
    QPixmap pixmap(5, 6);
    pixmap.fill(Qt::blue);
    // The number has four digits and starts at 1. The same pixmap is passed twice and gets two
    // files, so pictures are not shared between tags.
    QCOMPARE(out.imageTag(pixmap, QSize(5, 6), 1),
             QByteArray("<img width=\"5\" height=\"6\" src=\"") + (file + "_files/image0001.png").toUtf8() + "\"/>");
    QCOMPARE(out.imageTag(pixmap, QSize(-1, -1), 1),
             QByteArray("<img src=\"") + (file + "_files/image0002.png").toUtf8() + "\"/>");
    // The pictures are put in place with the document.
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("_files/image0001.png")));
    out.end();
    QVERIFY(!out.writeFailed());
    // Hidden files are listed too, so a working file left behind in the folder would fail the
    // comparison.
    QCOMPARE(QDir(file + QStringLiteral("_files")).entryList(QDir::Files | QDir::Hidden),
             QStringList({"image0001.png", "image0002.png"}));
    for (const QString &name : {QStringLiteral("image0001.png"), QStringLiteral("image0002.png")}) {
        // Reads format and size from the content, so the ending of the name alone is not enough to
        // pass.
        QImageReader reader(file + QStringLiteral("_files/") + name);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(5, 6));
    }
    // setup starts counting again.
    QVERIFY(out.setup());
    QCOMPARE(out.imageCounter(), 0);
}

// Turns a whole document into a fragment that fits inside a cell. The tags are matched in upper
// and lower case alike: doctype, html and head tags go, their content stays, and body becomes a
// div that keeps its attributes. The newline after the doctype remains.
void TestHtmlOutput::cleanHtmlStripsDocument()
{
    ProbeHtmlOutput out;
    QString html = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                                  "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
                                  "<HTML><head><meta name=\"qrichtext\" content=\"1\" /></HEAD>"
                                  "<body style=\"x\"><p>Hi</p></BODY></html>");
    out.cleanHtml(html);
    QCOMPARE(html, QStringLiteral("\n<meta name=\"qrichtext\" content=\"1\" /><div style=\"x\"><p>Hi</p></div>"));
}

// Three items, one for each way a text is treated. They lie 20 mm apart so that each gets a row of
// its own, and their ids tell the cells and the inner divs apart.
void TestHtmlOutput::richTextItems()
{
    Band band;
    XReportSection *s = band.section(QStringLiteral("RF"));
    // Formatted text of the definition is written as it is.
    XReportTextItem *own = new XReportTextItem(nullptr);
    own->itemData()->valueRef().setId(QStringLiteral("own"));
    own->textData()->font = XReportPageOption().defaultFont();
    own->setContentText(QStringLiteral("<p>Hello <b>you</b></p>"));
    own->itemData()->setSize(QSizeF(80, 10));
    s->addReportItem(own);
    // Formatted text from data keeps its formatting, not its scripts.
    XReportTextItem *data = new XReportTextItem(nullptr);
    data->itemData()->valueRef().setId(QStringLiteral("data"));
    data->itemData()->setResourceType(XReportItemData::DataSource);
    data->textData()->font = XReportPageOption().defaultFont();
    data->textData()->foreColor = Qt::blue;
    // Contains formatting that must survive and two ways to run a script, an element and an event
    // attribute on a picture, which must not.
    data->setContentText(QStringLiteral("<b>Bold</b><script>alert(1)</script><img src=x onerror=\"alert(2)\">"));
    data->setPosMM(QPointF(0, 20));
    data->itemData()->setSize(QSizeF(80, 10));
    s->addReportItem(data);
    // Plain text from data is shown as written.
    XReportTextItem *plain = new XReportTextItem(nullptr);
    plain->itemData()->valueRef().setId(QStringLiteral("plain"));
    plain->itemData()->setResourceType(XReportItemData::Param);
    // The flag makes the text count as plain, so its signs are escaped instead of being read as
    // markup.
    plain->textData()->plain = true;
    plain->textData()->font = XReportPageOption().defaultFont();
    plain->setContentText(QStringLiteral("a < b & c"));
    plain->setPosMM(QPointF(0, 40));
    plain->itemData()->setSize(QSizeF(80, 10));
    s->addReportItem(plain);

    XReportHtmlOutput out;
    start(out);
    Band::renderSection(&out, s, {own, data, plain});
    out.end();
    const QString html = readFile(out.fileName());
    const QString body = bodyOf(html);
    QVERIFY2(body.contains(QStringLiteral("<td class=\"RF_item_own\"><div class=\"textown\">\n<p>Hello <b>you</b></p>\n</div>\n</td>")),
             qPrintable(body));
    const QString fromData = between(body, QStringLiteral("<div class=\"textdata\">"), QStringLiteral("</td>"));
    QVERIFY2(fromData.contains(QStringLiteral("Bold")), qPrintable(fromData));
    // Bold text comes back as an inline weight, not as a b tag. Qt 5 writes 600 and Qt 6 writes
    // 700, so either is accepted.
    QVERIFY(fromData.contains(QStringLiteral("font-weight:600")) || fromData.contains(QStringLiteral("font-weight:700")));
    QVERIFY(!fromData.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    // The content of the script element must go too, not just its tags, or the code would show up
    // as text in the cell.
    QVERIFY(!fromData.contains(QStringLiteral("alert")));
    QVERIFY(!fromData.contains(QStringLiteral("onerror")));
    // Formatted text is produced as a complete document first, so its outer tags have to be
    // removed before it is put into the cell.
    QVERIFY(!fromData.contains(QStringLiteral("<html"), Qt::CaseInsensitive));
    QVERIFY(!fromData.contains(QStringLiteral("<body"), Qt::CaseInsensitive));
    const QString plainText = between(body, QStringLiteral("<div class=\"textplain\">"), QStringLiteral("</td>"));
    QVERIFY2(plainText.contains(QStringLiteral("a &lt; b &amp; c")), qPrintable(plainText));

    const QMap<QString, QString> rules = cssRules(styleOf(html));
    // The inner div has a rule of its own under the item id. The colour appears only for the item
    // where one was set.
    QCOMPARE(rules.value(QStringLiteral("div.textown")), QStringLiteral("width:%1px;").arg(px(80)));
    QCOMPARE(rules.value(QStringLiteral("div.textdata")), QStringLiteral("width:%1px;color:#0000ff;").arg(px(80)));
}

// Each row names a target that can't be opened for writing. The last two have a usable document
// name, so only the style sheet can be the cause.
void TestHtmlOutput::setupFails_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cssFile");
    QTest::newRow("missing folder") << "missing/r.html" << QString();
    QTest::newRow("no file name") << QString() << QString();
    QTest::newRow("a folder") << "folder" << QString();
    QTest::newRow("style sheet in a missing folder") << "r.html" << "nothere/r.css";
    QTest::newRow("style sheet is a folder") << "r.html" << "folder";
}

// The error has to be reported by setup() itself, before any section is rendered. That is why
// start(), which expects success, isn't used here.
void TestHtmlOutput::setupFails()
{
    QFETCH(QString, file);
    QFETCH(QString, cssFile);
    // Created for each row, because each row begins with an empty folder.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("folder")));
    XReportHtmlOutput out;
    // An empty name is passed on as it is. Joined with the folder it would become the path of the
    // folder and test a different case.
    out.setFileName(file.isEmpty() ? QString() : m_dir->filePath(file));
    out.setCssFile(cssFile);
    QVERIFY(!out.setup());
}

// Entry point for the shared test program. The arguments go on to Qt Test, so single tests can be
// picked by name, and the result is the number of failed tests, 0 when all pass.
int runHtmlOutputTests(int argc, char **argv)
{
    TestHtmlOutput t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_htmloutput.moc"
