// The Excel-HTML output driven through the output interface: the worksheet
// head, sections and rows, cell attributes and styles, numbers with their
// full precision, escaping, pictures as files.

#include "outputstest.h"
#include "testsuites.h"

#include "xreportexcelhtmloutput.h"
#include "xreportfielditem.h"
#include "xreportlabelitem.h"
#include "xreportpageoption.h"
#include "xreportsection.h"
#include "xreporttextitem.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace OutputsTest;

namespace {

// Makes imageTag() public, so that pictureFiles() can ask for picture tags directly, without an
// image item.
class ProbeExcelOutput : public XReportExcelHtmlOutput
{
public:
    using XReportExcelHtmlOutput::imageTag;
};

} // namespace

// The tests build items with Band, take an output through setup(), begin(), the sections and
// end(), and then compare the text of the file it wrote. Most go through renderOne() and look for
// one cell; wholeDocument() compares everything, and pictureFiles() looks at the picture files
// written beside the document.
class TestExcelHtmlOutput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void wholeDocument();
    void cellAttributes_data();
    void cellAttributes();
    void numbers_data();
    void numbers();
    void fontTags();
    void dataIsEscaped();
    void htmlOptionsAreAttributes();
    void pictureFiles();
    void richText();
    void alignNames_data();
    void alignNames();
    void setupFails();

private:
    // Renders the items as one section D and answers the document.
    QString renderOne(const QList<XReportItem *> &items, XReportSection *section);

    // Replacing the directory removes the old one with its files. Tests that list its content need
    // a fresh one each time.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestExcelHtmlOutput::init()
{
    m_dir.reset(new QTemporaryDir);
    // When this fails, QtTest does not run the test function itself.
    QVERIFY(m_dir->isValid());
}

QString TestExcelHtmlOutput::renderOne(const QList<XReportItem *> &items, XReportSection *section)
{
    XReportExcelHtmlOutput out;
    // The fixed resolution makes widths predictable: 10 mm are 10 / 25.4 * 96 = 37.8, written as
    // 38.
    out.scale().setDpi(96);
    out.setFileName(m_dir->filePath(QStringLiteral("r.xls")));
    if (!out.setup())
        return QString();
    out.begin();
    Band::renderSection(&out, section, items);
    // The file is read only after end(), when the closing tags have been written.
    out.end();
    return readFile(out.fileName());
}

void TestExcelHtmlOutput::wholeDocument()
{
    Band band;
    XReportSection *header = band.section(QStringLiteral("GH_customer"));
    XReportSection *detail = band.section(QStringLiteral("Detail1"));
    XReportLabelItem *cust = band.label(header, QStringLiteral("cust"), QStringLiteral("Acme"), QPointF(0, 0));
    // The item starts 10 mm from the left, which is why its rows begin with a blank cell 38 px
    // wide. The header label at 0 has no such cell.
    XReportFieldItem *item = band.field(detail, QStringLiteral("item"), QStringLiteral("A-1"), 0, QStringLiteral("A-1"),
                                        QPointF(10, 0));

    XReportExcelHtmlOutput out;
    QCOMPARE(out.outputType(), 11);
    QCOMPARE(out.imageMode(), 1);
    QCOMPARE(out.tablePerRow(), 0);
    out.scale().setDpi(96);
    XReportPageOption option;
    // The report name comes out as the title in the document head.
    option.setReportName(QStringLiteral("Orders"));
    out.setOption(option);
    out.setFileName(m_dir->filePath(QStringLiteral("r.xls")));
    QVERIFY(out.setup());
    out.begin();
    Band::renderSection(&out, header, {cust});
    Band::renderSection(&out, detail, {item});
    // The same field object is rendered again with a new text, like the next record of a detail
    // section. Both instances of Detail1 have to share one table as two rows, while the change
    // from GH_customer to Detail1 starts a new table.
    item->setDisplayText(QStringLiteral("A-2"));
    Band::renderSection(&out, detail, {item});
    out.end();

    const QString expected = QStringLiteral(
        "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
        "xmlns=\"http://www.w3.org/TR/REC-html40\">\n"
        "<head>\n"
        "<title>Orders</title>\n"
        "<meta content='application/vnd.ms-excel;charset=UTF-8' http-equiv=Content-type />\n"
        "<meta name=ProgId content=Excel.Sheet />\n"
        "<meta name=Generator content=\"Microsoft Excel 11\">\n"
        "<style type=\"text/css\">\n"
        "<!--table\n"
        "@page{}\n"
        "-->\n"
        "</style>\n"
        "<!--[if gte mso 9]><xml>\n"
        "  <x:ExcelWorkbook><x:ExcelWorksheets><x:ExcelWorksheet>\n"
        "    <x:Name>Sheet1</x:Name>\n"
        "    <x:WorksheetOptions><x:Panes>\n"
        "    </x:Panes></x:WorksheetOptions>\n"
        "    </x:ExcelWorksheet></x:ExcelWorksheets>\n"
        "  </x:ExcelWorkbook>\n"
        "</xml>\n"
        "<![endif]-->\n"
        "</head>\n"
        "<body>\n"
        "<!-- SECTION: GH_customer -->\n"
        "<table class=\"GH_customer\">\n"
        "<tr>\n"
        "<td nowrap=\"nowrap\" align=\"left\">Acme</td>\n"
        "</tr>\n"
        "</table>\n"
        "<!-- SECTION: Detail1 -->\n"
        "<table class=\"Detail1\">\n"
        "<tr>\n"
        "<td width=\"38\">&nbsp;</td>\n"
        "<td nowrap=\"nowrap\" align=\"left\">A-1</td>\n"
        "</tr>\n"
        "<tr>\n"
        "<td width=\"38\">&nbsp;</td>\n"
        "<td nowrap=\"nowrap\" align=\"left\">A-2</td>\n"
        "</tr>\n"
        "</table>\n"
        "</body>\n"
        "</html>");
    // The whole file is compared, so line feeds and the order of attributes count as well.
    QCOMPARE(readFile(out.fileName()), expected);
    // No style rules and no style sheet.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"r.xls"});
}

void TestExcelHtmlOutput::cellAttributes_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("wordbreak");
    QTest::addColumn<QColor>("fore");
    QTest::addColumn<int>("bgMode");
    QTest::addColumn<QColor>("back");
    QTest::addColumn<QString>("cell");
    // Black text on a transparent background needs no style attribute at all.
    QTest::newRow("plain") << int(Qt::AlignLeft | Qt::AlignTop) << false << QColor(Qt::black) << 0 << QColor(Qt::white)
                           << "<td nowrap=\"nowrap\" align=\"left\">";
    QTest::newRow("right, may wrap") << int(Qt::AlignRight) << true << QColor(Qt::black) << 0 << QColor(Qt::white)
                                     << "<td align=\"right\">";
    // With only a vertical flag the align attribute is still written, but empty.
    QTest::newRow("no horizontal flag") << int(Qt::AlignVCenter) << false << QColor(Qt::black) << 0
                                        << QColor(Qt::white) << "<td nowrap=\"nowrap\" align=\"\">";
    QTest::newRow("centre") << int(Qt::AlignHCenter) << true << QColor(Qt::black) << 0 << QColor(Qt::white)
                            << "<td align=\"center\">";
    QTest::newRow("justify") << int(Qt::AlignJustify) << true << QColor(Qt::black) << 0 << QColor(Qt::white)
                             << "<td align=\"justify\">";
    // A white background is left out even when the item is opaque, and in the next row a grey one
    // is left out because the item is transparent. Only an opaque colour other than white is
    // written.
    QTest::newRow("opaque white") << int(Qt::AlignLeft) << true << QColor(Qt::black) << 1 << QColor(Qt::white)
                                  << "<td align=\"left\">";
    QTest::newRow("transparent grey") << int(Qt::AlignLeft) << true << QColor(Qt::black) << 0 << QColor(Qt::gray)
                                      << "<td align=\"left\">";
    QTest::newRow("colours") << int(Qt::AlignLeft) << true << QColor(Qt::red) << 1 << QColor(Qt::yellow)
                             << "<td align=\"left\" style=\"color:#ff0000;background-color:#ffff00\">";
}

void TestExcelHtmlOutput::cellAttributes()
{
    QFETCH(int, alignment);
    QFETCH(bool, wordbreak);
    QFETCH(QColor, fore);
    QFETCH(int, bgMode);
    QFETCH(QColor, back);
    QFETCH(QString, cell);
    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    XReportLabelItem *a = band.label(s, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0));
    a->setAlignment(alignment);
    a->setWordbreak(wordbreak);
    a->setForeColor(fore);
    a->setBgMode(bgMode);
    a->setBackColor(back);
    const QString html = renderOne({a}, s);
    // The text searched for spans the whole row, so it also shows that an item at position 0 gets
    // no blank cell in front.
    QVERIFY2(html.contains(QStringLiteral("<tr>\n") + cell + QStringLiteral("A</td>\n</tr>\n")), qPrintable(html));
}

void TestExcelHtmlOutput::numbers_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("formatting");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("written");
    // Every digit of an amount reaches the sheet; the format shows it.
    QTest::newRow("money") << QVariant(1234567.891) << "1,234,567.89" << true << 2 << "#,##0.00" << "1234567.891";
    QTest::newRow("unformatted") << QVariant(1234567.891) << "1234567.891" << false << 2 << "#,##0" << "1234567.891";
    QTest::newRow("precision 0") << QVariant(42.0) << "42" << true << 0 << "#,##0" << "42";
    QTest::newRow("no precision") << QVariant(0.1) << "0.1" << true << -1 << "#,##0" << "0.1";
    // Qt's default of six significant digits would turn this into 1.23457e+14, so the value has to
    // be written with more.
    QTest::newRow("large integer") << QVariant(qlonglong(123456789012345)) << "123456789012345" << false << -1
                                   << "#,##0" << "123456789012345";
    // The format asks for three decimals, but the number is written without padding; showing
    // -0.070 is left to the sheet.
    QTest::newRow("negative cents") << QVariant(-0.07) << "-0.07" << true << 3 << "#,##0.000" << "-0.07";
    QTest::newRow("very large") << QVariant(1e20) << "1e+20" << false << -1 << "#,##0" << "1e+20";
    // Text that reads as a number is written as that number, so the trailing zero goes: "12.50"
    // becomes "12.5".
    QTest::newRow("number as text") << QVariant(QStringLiteral("12.50")) << "12.50" << true << 2 << "#,##0.00"
                                    << "12.5";
    // Text that is no number passes through unchanged, and its cell still carries the number
    // format.
    QTest::newRow("not a number") << QVariant(QStringLiteral("n/a")) << "n/a" << true << 2 << "#,##0.00" << "n/a";
}

void TestExcelHtmlOutput::numbers()
{
    QFETCH(QVariant, value);
    QFETCH(QString, display);
    QFETCH(bool, formatting);
    QFETCH(int, precision);
    QFETCH(QString, format);
    QFETCH(QString, written);
    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    XReportFieldItem *f = band.field(s, QStringLiteral("f"), value, XReportFieldValue::Num, display, QPointF(0, 0));
    f->setAlignment(Qt::AlignRight);
    // Neither of these settings may change the written number. The rows with formatting off expect
    // the full value and the number format just the same.
    f->fieldData()->formatting = formatting;
    f->fieldData()->precision = precision;
    // A text field beside it has no number format.
    XReportFieldItem *t = band.field(s, QStringLiteral("t"), value, XReportFieldValue::Txt, display, QPointF(0, 0));
    const QString html = renderOne({f, t}, s);
    QVERIFY2(html.contains(QStringLiteral("<td nowrap=\"nowrap\" align=\"right\" style=\"vnd.ms-excel.numberformat:%1\">%2</td>\n")
                               .arg(format, written)),
             qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("<td nowrap=\"nowrap\" align=\"left\">%1</td>\n").arg(display)));
}

void TestExcelHtmlOutput::fontTags()
{
    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    XReportLabelItem *a = band.label(s, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0));
    // Starting from the default font leaves the four style flags as the only difference.
    QFont font = XReportPageOption().defaultFont();
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    font.setStrikeOut(true);
    a->setFont(font);
    // At 40 mm this label starts to the right of the first, which ends at 30 mm, so the two fall
    // into separate cells.
    XReportLabelItem *b = band.label(s, QStringLiteral("b"), QStringLiteral("B"), QPointF(40, 0));
    font = XReportPageOption().defaultFont();
    font.setItalic(true);
    b->setFont(font);
    const QString html = renderOne({a, b}, s);
    // The tags nest in a fixed order, bold, italic, underline, strike-out, and close in reverse.
    QVERIFY(html.contains(QStringLiteral("<td nowrap=\"nowrap\" align=\"left\"><b><i><u><s>A</s></u></i></b></td>")));
    QVERIFY(html.contains(QStringLiteral("<td nowrap=\"nowrap\" align=\"left\"><i>B</i></td>")));
}

void TestExcelHtmlOutput::dataIsEscaped()
{
    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    const QString value = QStringLiteral("<img src=x onerror=\"alert(1)\"> & co");
    XReportFieldItem *f = band.field(s, QStringLiteral("f"), value, 0, value, QPointF(0, 0));
    const QString html = renderOne({f}, s);
    QVERIFY(html.contains(QStringLiteral(">&lt;img src=x onerror=&quot;alert(1)&quot;&gt; &amp; co</td>")));
    // The report has no pictures, so an image tag in the document could only have come from the
    // data.
    QVERIFY(!html.contains(QStringLiteral("<img")));
}

void TestExcelHtmlOutput::htmlOptionsAreAttributes()
{
    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    XReportLabelItem *a = band.label(s, QStringLiteral("a"), QStringLiteral("A"), QPointF(0, 0));
    a->setWordbreak(true);
    a->setForeColor(Qt::blue);
    // The options go into the tag as they are, with their quotes unescaped, between the align and
    // style attributes. They are markup from the report definition and not cell text.
    a->itemData()->setHtmlOptions(QStringLiteral("colspan=\"2\""));
    const QString html = renderOne({a}, s);
    QVERIFY2(html.contains(QStringLiteral("<td align=\"left\" colspan=\"2\" style=\"color:#0000ff\">A</td>")),
             qPrintable(html));
}

void TestExcelHtmlOutput::pictureFiles()
{
    ProbeExcelOutput out;
    const QString file = m_dir->filePath(QStringLiteral("r.xls"));
    out.setFileName(file);
    QVERIFY(out.setup());
    out.begin();
    QPixmap pixmap(4, 3);
    pixmap.fill(Qt::green);
    // Pictures go into a folder named after the document with "_files" added, numbered from 0001,
    // and the tag holds that path.
    QVERIFY(out.imageTag(pixmap, QSize(4, 3), out.imageMode()).contains((file + "_files/image0001.png").toUtf8()));
    // The same picture asked for again gets a file of its own. A size of -1 by -1 gives no display
    // size; the file still has the picture's own 4 by 3 pixels, as checked below.
    QVERIFY(out.imageTag(pixmap, QSize(-1, -1), out.imageMode()).contains((file + "_files/image0002.png").toUtf8()));
    out.end();
    QVERIFY(!out.writeFailed());
    // Hidden files are listed too, so a leftover temporary file would be noticed. entryList()
    // sorts by name, which fixes the order compared here.
    QCOMPARE(QDir(file + QStringLiteral("_files")).entryList(QDir::Files | QDir::Hidden),
             QStringList({"image0001.png", "image0002.png"}));
    QCOMPARE(QImageReader(file + QStringLiteral("_files/image0002.png")).size(), QSize(4, 3));
}

void TestExcelHtmlOutput::richText()
{
    Band band;
    XReportSection *s = band.section(QStringLiteral("D"));
    // Band has no helper for text items, so this one is built by hand and handed to the section
    // the same way.
    XReportTextItem *text = new XReportTextItem(nullptr);
    text->itemData()->valueRef().setId(QStringLiteral("t"));
    text->setContentText(QStringLiteral("<i>note</i>"));
    text->itemData()->setSize(QSizeF(30, 6));
    s->addReportItem(text);
    const QString html = renderOne({text}, s);
    XReportUnitScale scale;
    // This must match the resolution in renderOne(); 30 mm are then about 113 px.
    scale.setDpi(96);
    // The content is written as markup, unlike the escaped field text in dataIsEscaped(), and the
    // cell has neither nowrap nor align.
    QVERIFY2(html.contains(QStringLiteral("<tr>\n<td><div width=\"%1\">\n<i>note</i>\n</div>\n</td>\n</tr>\n")
                               .arg(scale.mmToPixelSize(QSizeF(30, 6)).width())),
             qPrintable(html));
}

void TestExcelHtmlOutput::alignNames_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("name");
    QTest::newRow("left") << int(Qt::AlignLeft) << "left";
    // When several flags are set the first match counts: left goes before centre, and right before
    // justify.
    QTest::newRow("left and centre") << int(Qt::AlignLeft | Qt::AlignHCenter) << "left";
    QTest::newRow("centre") << int(Qt::AlignHCenter) << "center";
    QTest::newRow("right") << int(Qt::AlignRight) << "right";
    QTest::newRow("right and justify") << int(Qt::AlignRight | Qt::AlignJustify) << "right";
    QTest::newRow("justify") << int(Qt::AlignJustify) << "justify";
    // A purely vertical flag gives an empty name, which is where the empty align attribute in
    // cellAttributes_data() comes from.
    QTest::newRow("none") << int(Qt::AlignTop) << "";
}

void TestExcelHtmlOutput::alignNames()
{
    QFETCH(int, flags);
    QFETCH(QString, name);
    QCOMPARE(XReportExcelHtmlOutput::alignName(flags), name);
}

void TestExcelHtmlOutput::setupFails()
{
    XReportExcelHtmlOutput out;
    // The folder "missing" was never created. setup() has to report this by returning false, the
    // case renderOne() turns into an empty string.
    out.setFileName(m_dir->filePath(QStringLiteral("missing/r.xls")));
    QVERIFY(!out.setup());
}

int runExcelHtmlOutputTests(int argc, char **argv)
{
    // The caller must already have created the application object, since the tests use fonts and
    // pixmaps. qExec() returns the number of failed tests, so 0 means success.
    TestExcelHtmlOutput t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_excelhtmloutput.moc"
