// XML attribute reader, definition reader and report source.

#include "probes.h"
#include "testsuites.h"

#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportgroup.h"
#include "xreportsection.h"
#include "xreportsource.h"
#include "xreportunitscale.h"
#include "xreportvariable.h"
#include "xreportxmldefreader.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// A reader positioned on the first start element of the text.
struct ElementReader
{
    // The reader is handed the address of def in the initializer list, so def must already be
    // constructed at that point.
    explicit ElementReader(const QString &xml)
        : reader(&def)
    {
        // The whole text is added in one go, so running out of input means the document has really
        // ended and not that more data is awaited.
        reader.addData(xml);
        // Steps over the start of the document and any XML declaration. With no start element in
        // the text the loop ends at the end of input or on a parse error, and the attribute calls
        // then find nothing.
        while (!reader.atEnd() && !reader.isStartElement())
            reader.readNext();
    }
    // Declared before reader because members are constructed in declaration order and destroyed in
    // reverse: the reader gets a finished definition and is gone before it.
    XReportDef def;
    XReportXMLDefReader reader;
};

QString report(const QString &body, const QString &rootAttributes = QStringLiteral("version=\"2.0\""))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XReport %1>%2</XReport>")
        .arg(rootAttributes, body);
}

// Runs the full path through XReportSource and not the reader alone, so error texts come out as
// the source and reader leave them in def. The definition is not reset here, which lets a test
// preload it or load into it twice. The optional error receives the message held by def after the
// load, whether or not the load failed.
bool load(XReportDef &def, const QString &xml, QString *error = nullptr)
{
    XReportSource source;
    source.setReportDef(&def);
    source.setSourceType(XReportSource::XmlString);
    source.setXmlString(xml);
    XReportXMLDefReader reader(&def);
    const bool ok = source.load(&reader);
    if (error)
        *error = def.error()->errorMsg();
    return ok;
}

// The two spaces after "file" are intended: load() sets no file name, so the name between them is
// empty.
const QString parseErrorPrefix = QStringLiteral("Parse error in file  at line ");

}

// Qt Test runs the private slots in declaration order and calls a slot with the suffix _data first
// to supply the rows for the slot of the same name. Each test builds its own definitions, so apart
// from static registries and named database connections nothing carries over.
class TestReportReader : public QObject
{
    Q_OBJECT

private slots:
    void attributes();
    void alignment_data();
    void alignment();
    void fillAndPen_data();
    void fillAndPen();
    void fonts();
    void parameters_data();
    void parameters();
    void sectionAttributes();
    void lengthsClamped_data();
    void lengthsClamped();
    void skipUnknownElement();

    void versions_data();
    void versions();
    void rootAttributes();
    void bandsAndItems();
    void itemsOfUnknownOrReservedKinds();
    void detailsAndGroups();
    void detailBeforeDataSources();
    void dataSourceAttributes();
    void dataSourceRegisteredByApplication();
    void dataSourceFromParameter();
    void dataSourceErrors_data();
    void dataSourceErrors();
    void dataSourceKindNotAvailable();
    void customDataSource();
    void childDataSources();
    void variablesAndParameters();
    void malformedXml();

    void sourceString();
    void sourceFile();
    void sourceOtherKinds();
    void sourceSubstitution();
    void sourceDatabaseSqlite();
};

// Pins down how attribute text is converted. Text that does not convert gives false or zero and
// raises no error, so a caller cannot tell "4x" from "0" by the result.
void TestReportReader::attributes()
{
    ElementReader r(QStringLiteral("<e a='true' b='True' c='yes' d='1' n='42' m='4x' x='2.5' y='' posY='3'/>"));
    XReportXMLReader &reader = r.reader;
    QVERIFY(reader.attribToBool(QStringLiteral("a")));
    // Only the exact texts "true" and "1" among those tried here count as true; "True" and "yes"
    // are false, as is a missing attribute.
    QVERIFY(!reader.attribToBool(QStringLiteral("b")));
    QVERIFY(!reader.attribToBool(QStringLiteral("c")));
    QVERIFY(reader.attribToBool(QStringLiteral("d")));
    QVERIFY(!reader.attribToBool(QStringLiteral("missing")));
    QCOMPARE(reader.attribToInt(QStringLiteral("n")), 42);
    // A number followed by letters is rejected as a whole: "4x" gives 0, not 4.
    QCOMPARE(reader.attribToInt(QStringLiteral("m")), 0);
    QCOMPARE(reader.attribToDouble(QStringLiteral("x")), 2.5);
    QCOMPARE(reader.attribToDouble(QStringLiteral("m")), 0.0);
    QVERIFY(reader.isAttrib(QStringLiteral("n")));
    // An attribute that is present but empty counts as absent, so y='' gives false.
    QVERIFY(!reader.isAttrib(QStringLiteral("y")));
    QCOMPARE(reader.attribValue(QStringLiteral("n")).toString(), QStringLiteral("42"));
    // posX is missing and becomes 0 while posY is still read, so the coordinates are independent
    // of each other.
    QCOMPARE(reader.readPos(), QPointF(0, 3));
    QCOMPARE(reader.readSize(), QSizeF(0, 0));
}

// Expected values are Qt alignment flags combined by OR: left is 1, right 2, horizontal centre 4,
// top 0x20, bottom 0x40 and vertical centre 0x80. With no attribute at all the result is 1, which
// is left.
void TestReportReader::alignment_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("expected");
    QTest::newRow("none") << "" << 1;
    QTest::newRow("integer") << "alignment='129'" << 129;
    // A recognised alignmentH discards the whole integer and not just its horizontal part: 129 is
    // 0x81, and the outcome is 2, not 0x82. The vertical flag has to be given again through
    // alignmentV, as the next row does to reach 0x42.
    QTest::newRow("H replaces") << "alignment='129' alignmentH='right'" << 2;
    QTest::newRow("H and V") << "alignment='129' alignmentH='right' alignmentV='bottom'" << 0x42;
    // An unrecognised word leaves the integer as it was, here 33, which is left plus top.
    QTest::newRow("unknown H keeps") << "alignment='33' alignmentH='middle'" << 33;
    QTest::newRow("center both") << "alignmentH='center' alignmentV='center'" << 0x84;
}

// The attributes are pasted into the element as text, so each row controls exactly which of them
// are present.
void TestReportReader::alignment()
{
    QFETCH(QString, attributes);
    QFETCH(int, expected);
    ElementReader r(QStringLiteral("<e %1/>").arg(attributes));
    QCOMPARE(int(r.reader.readAlignment()), expected);
}

// The rows separate three outcomes: a known name selects its style, an unknown name falls back to
// NoBrush or SolidLine, and a missing attribute leaves the caller's style alone.
void TestReportReader::fillAndPen_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("brushStyle");
    QTest::addColumn<int>("penStyle");
    QTest::newRow("solid") << "fillStyle='solid' lineStyle='dash'" << int(Qt::SolidPattern) << int(Qt::DashLine);
    // Style names are case-sensitive, so "Solid" is as unknown as "dotted" and both take their
    // fallback.
    QTest::newRow("capital S") << "fillStyle='Solid' lineStyle='dotted'" << int(Qt::NoBrush) << int(Qt::SolidLine);
    QTest::newRow("patterns") << "fillStyle='dense7' lineStyle='none'" << int(Qt::Dense7Pattern) << int(Qt::NoPen);
    QTest::newRow("diagcross") << "fillStyle='diagcross' lineStyle='dashdotdot'" << int(Qt::DiagCrossPattern) << int(Qt::DashDotDotLine);
    QTest::newRow("absent keeps") << "" << int(Qt::Dense1Pattern) << int(Qt::DotLine);
}

// Colours and line width are the same for all rows, which shows that they are applied whatever
// happens to the style.
void TestReportReader::fillAndPen()
{
    QFETCH(QString, attributes);
    QFETCH(int, brushStyle);
    QFETCH(int, penStyle);
    ElementReader r(QStringLiteral("<e fillColor='#ff0000' lineColor='blue' lineWidth='0.3' %1/>").arg(attributes));
    // The starting styles differ from both fallbacks, so a style that was kept can be told from
    // one that was reset.
    QBrush brush(Qt::Dense1Pattern);
    QPen pen(Qt::DotLine);
    r.reader.readFill(brush);
    r.reader.readPen(pen);
    QCOMPARE(int(brush.style()), brushStyle);
    QCOMPARE(int(pen.style()), penStyle);
    QCOMPARE(brush.color(), QColor(Qt::red));
    QCOMPARE(pen.color(), QColor(Qt::blue));
    QCOMPARE(r.reader.readLineWidth(), 0.3);
    QColor colour(Qt::green);
    // A missing colour attribute must leave the passed colour as it was, so callers can put their
    // default in it beforehand.
    r.reader.readColor(QStringLiteral("nothere"), colour);
    QCOMPARE(colour, QColor(Qt::green));
}

// Each block reads one element into a fresh font. The first covers fallbacks and conversions, the
// second plain recognised values.
void TestReportReader::fonts()
{
    {
        ElementReader r(QStringLiteral("<e fontName='' fontSize='10.5' fontWeight='heavy' fontItalic='1' capital='3' letterSpacing='1.5'/>"));
        QFont font(QStringLiteral("Courier"), 7);
        r.reader.readFont(font);
        // An empty fontName takes the report's default font.
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        // The fractional size 10.5 is cut to 10, since point sizes are whole numbers here.
        QCOMPARE(font.pointSize(), 10);
        // The unknown weight "heavy" becomes 50, the normal weight on this scale; demibold below
        // is 63.
        QCOMPARE(font.weight(), 50);
        QVERIFY(font.italic());
        // The capital attribute is the numeric value of QFont::Capitalization, where 3 is
        // SmallCaps.
        QCOMPARE(font.capitalization(), QFont::SmallCaps);
        QCOMPARE(font.letterSpacingType(), QFont::AbsoluteSpacing);
        QCOMPARE(font.letterSpacing(), 1.5);
    }
    {
        ElementReader r(QStringLiteral("<e fontName='Liberation Sans' fontSize='14' fontWeight='demibold' fontUnderline='true' fontStrikeOut='1'/>"));
        QFont font;
        r.reader.readFont(font);
        QCOMPARE(font.family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(font.pointSize(), 14);
        QCOMPARE(font.weight(), 63);
        QVERIFY(font.underline());
        QVERIFY(font.strikeOut());
    }
}

// The expected QVariant carries the type as well as the value, so the C++ type of each literal
// matters: 1.5f expects a float and 2.25 a double.
void TestReportReader::parameters_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("string") << "string" << "a b" << QVariant(QStringLiteral("a b"));
    QTest::newRow("QString") << "QString" << "x" << QVariant(QStringLiteral("x"));
    QTest::newRow("int") << "int" << "42" << QVariant(42);
    // Conversion is all or nothing: "42abc" gives 0, not 42, and the parameter is still stored.
    QTest::newRow("int with letters") << "int" << "42abc" << QVariant(0);
    QTest::newRow("bool true") << "bool" << "true" << QVariant(true);
    QTest::newRow("bool yes") << "bool" << "yes" << QVariant(false);
    QTest::newRow("float") << "float" << "1.5" << QVariant(1.5f);
    QTest::newRow("double") << "double" << "2.25" << QVariant(2.25);
    QTest::newRow("numeric") << "numeric" << "3" << QVariant(3.0);
    // The type name long gives an ordinary int. Values beyond 32 bits need longlong, as 9000000000
    // in the next row does.
    QTest::newRow("long") << "long" << "-7" << QVariant(-7);
    QTest::newRow("longlong") << "longlong" << "9000000000" << QVariant(9000000000LL);
    // A date is not converted and stays a string, the same outcome as when the type is empty.
    QTest::newRow("date stays text") << "date" << "2024-01-02" << QVariant(QStringLiteral("2024-01-02"));
    QTest::newRow("no type") << "" << "t" << QVariant(QStringLiteral("t"));
}

// Reads one parameter element into a table that already has an entry under the same id.
void TestReportReader::parameters()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    ElementReader r(QStringLiteral("<parameter id='p' type='%1'>%2</parameter>").arg(type, text));
    QHash<QString, QVariant> table;
    // The old entry shows that reading a parameter overwrites an existing value and does not keep
    // the first one.
    table.insert(QStringLiteral("p"), QStringLiteral("old"));
    r.reader.readParameter(table);
    QVERIFY(!r.reader.hasError());
    QCOMPARE(table.value(QStringLiteral("p")), expected);
    // Compared separately because QVariant equality may convert between types, so a double could
    // otherwise pass for a float.
    QCOMPARE(table.value(QStringLiteral("p")).type(), expected.type());
    // The reader must stop on the closing tag of the parameter; a calling loop that reads on from
    // there then reaches the next sibling.
    QVERIFY(r.reader.isEndElement());
}

// One element sets nearly everything at once and a second sets little, so that both the explicit
// values and the defaults are covered.
void TestReportReader::sectionAttributes()
{
    ElementReader r(QStringLiteral("<detail id='D' orphanedTolerance='2.5' breakRole='spd' autoHeight='true' hideIfBlank='1'"
                                   " printWhen='x' startsOnNewPage='true' anchorToPageFooter='1' notAlone='true' htmlOpt='h'/>"));
    XReportSection section;
    r.reader.readSectionAttributes(&section);
    // The same word "spd" gives 2 on a detail but 1 on the pageheader below, so the meaning of
    // breakRole depends on the element that carries it.
    QCOMPARE(section.breakRole(), 2);
    QCOMPARE(section.orphanedTolerance(), 2.5);
    // The element has no height, which reads as 0 and not as an error.
    QCOMPARE(section.heightMM(), 0.0);
    QCOMPARE(section.id(), QStringLiteral("D"));
    // The tag is taken from the element name and not from an attribute, so the reader must still
    // be on the start element when this is called.
    QCOMPARE(section.tag(), QStringLiteral("detail"));
    QVERIFY(section.autoHeight());
    QVERIFY(section.hideIfBlank());
    QCOMPARE(section.printWhen(), QStringLiteral("x"));
    QVERIFY(section.startsOnNewPage());
    QVERIFY(section.anchorToPageFooter());
    QVERIFY(section.notAlone());
    QCOMPARE(section.htmlOptions(), QStringLiteral("h"));

    ElementReader s(QStringLiteral("<pageheader height='12.5' breakRole='spd'/>"));
    XReportSection plain;
    s.reader.readSectionAttributes(&plain);
    QCOMPARE(plain.breakRole(), 1);
    QCOMPARE(plain.heightMM(), 12.5);
}

// Each text is tried as every kind of length. Negative values are allowed down to minus the bound,
// and text that yields no number gives 0.
void TestReportReader::lengthsClamped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    const double bound = XReportXMLReader::maxLengthMM;
    QTest::newRow("ordinary") << "12.5" << 12.5;
    QTest::newRow("negative") << "-3" << -3.0;
    // The limit itself is legal, and this row also fixes maxLengthMM at 100000.
    QTest::newRow("bound") << "100000" << bound;
    QTest::newRow("huge") << "1e37" << bound;
    QTest::newRow("huge negative") << "-1e37" << -bound;
    // 1e400 does not fit in a double, so the conversion fails and gives 0, whereas the word "inf"
    // converts to infinity and is then clamped to the bound.
    QTest::newRow("beyond double") << "1e400" << 0.0;
    QTest::newRow("infinity") << "inf" << bound;
    // NaN compares false with either limit, so comparisons alone would not bring it into range;
    // the required result is 0.
    QTest::newRow("nan") << "nan" << 0.0;
    QTest::newRow("text") << "wide" << 0.0;
}

void TestReportReader::lengthsClamped()
{
    // Sizes and positions stay within what a page can hold, so every later
    // conversion to device pixels is in range.
    QFETCH(QString, text);
    QFETCH(double, expected);
    // One arg call replaces every "%1" in the text, so all seven attributes receive the same
    // value.
    ElementReader r(QStringLiteral("<e posX='%1' posY='%1' width='%1' height='%1' fromX='%1' toY='%1' lineWidth='%1'/>")
                        .arg(text));
    XReportXMLReader &reader = r.reader;
    QCOMPARE(reader.readPos(), QPointF(expected, expected));
    QCOMPARE(reader.readSize(), QSizeF(expected, expected));
    QCOMPARE(reader.readFrom().x(), expected);
    QCOMPARE(reader.readTo().y(), expected);
    QCOMPARE(reader.readLineWidth(), expected);
    // Starts at -1, which no row expects, so a call that leaves the variable untouched is noticed.
    double optional = -1;
    reader.readOptional("width", optional);
    QCOMPARE(optional, expected);

    XReportSection section;
    reader.readSectionAttributes(&section);
    QCOMPARE(section.heightMM(), expected);

    XReportDef def;
    // Page lengths arrive partly as attributes of pagesize and partly as element text, and both
    // routes must obey the same limit. Unusable text does not make the load fail.
    QVERIFY(load(def, report(QStringLiteral("<options><pagesize width='%1' height='%1'>CUSTOM</pagesize>"
                                            "<topmargin>%1</topmargin><leftmargin>%1</leftmargin>"
                                            "<columnspace>%1</columnspace></options>").arg(text))));
    QCOMPARE(def.option().pageWidth(), expected);
    QCOMPARE(def.option().pageHeight(), expected);
    QCOMPARE(def.option().topMargin(), expected);
    QCOMPARE(def.option().leftMargin(), expected);
    QCOMPARE(def.option().columnSpace(), expected);

    // The largest length still converts at a printer's resolution.
    XReportUnitScale scale;
    scale.setDpi(1200);
    // Rounds to the nearest pixel with 25.4 mm to the inch: 12.5 mm at 1200 dpi is 590.55 and
    // gives 591. The bound of 100000 mm gives 4724409, which is far inside the range of int.
    QCOMPARE(scale.mmToPixel(expected), int(std::floor(1200 * expected / 25.4 + 0.5)));
}

// The skipped element contains a child with text and an empty child of the same name, so stopping
// at the first closing tag met would be wrong.
void TestReportReader::skipUnknownElement()
{
    ElementReader r(QStringLiteral("<a><b><c>t</c><c/></b><d/></a>"));
    r.reader.readNext(); // <b>
    QCOMPARE(r.reader.name().toString(), QStringLiteral("b"));
    r.reader.skipUnknownElement();
    // The reader stops on the closing tag of the skipped element itself, so the next step is the
    // sibling d. Stopping any later would lose that sibling.
    QVERIFY(r.reader.isEndElement());
    QCOMPARE(r.reader.name().toString(), QStringLiteral("b"));
    r.reader.readNext();
    QCOMPARE(r.reader.name().toString(), QStringLiteral("d"));
}

// The accepted rows are those whose text sorts at or after "2.0" character by character: "2.14.0"
// and "3" do, while "10.0" starts with a lower character and "2" is a shorter prefix. A missing
// version and a different root element are refused too.
void TestReportReader::versions_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("ok");
    QTest::newRow("2.0") << "<XReport version='2.0'/>" << true;
    QTest::newRow("2.14.0") << "<XReport version='2.14.0'/>" << true;
    QTest::newRow("2.5") << "<XReport version='2.5'/>" << true;
    QTest::newRow("3") << "<XReport version='3'/>" << true;
    QTest::newRow("1.9") << "<XReport version='1.9'/>" << false;
    QTest::newRow("10.0") << "<XReport version='10.0'/>" << false;
    QTest::newRow("2") << "<XReport version='2'/>" << false;
    QTest::newRow("missing") << "<XReport/>" << false;
    QTest::newRow("other root") << "<Report version='2.0'/>" << false;
}

// Every refusal must give the same message, whether the version or the root element is at fault.
void TestReportReader::versions()
{
    QFETCH(QString, root);
    QFETCH(bool, ok);
    XReportDef def;
    QString error;
    QCOMPARE(load(def, root, &error), ok);
    if (!ok) {
        // The message is the prefix, the line and column, then a colon, a line break and the
        // reason. The position is left out of the check by testing the two ends separately.
        QVERIFY2(error.startsWith(parseErrorPrefix), qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral(":\nUncompatible XReport file version.")), qPrintable(error));
    }
}

// Loads twice into the same definition to show that a second load replaces what the first one set.
void TestReportReader::rootAttributes()
{
    XReportDef def;
    // Set beforehand so that a missing name attribute is seen to clear the report name and not
    // keep it.
    def.option().setReportName(QStringLiteral("before"));
    QVERIFY(load(def, report(QString(), QStringLiteral("version='2.0' type='TEXTDOC'"))));
    QCOMPARE(def.option().reportName(), QString());
    // The type is recognised in capitals here, unlike most other keywords in these tests, and the
    // second load takes it from 1 back to 0.
    QCOMPARE(def.option().reportType(), 1);
    QVERIFY(load(def, report(QStringLiteral("<options><pagesize>A5</pagesize></options>"),
                             QStringLiteral("version='2.0' name='Order' type='report'"))));
    QCOMPARE(def.option().reportName(), QStringLiteral("Order"));
    QCOMPARE(def.option().reportType(), 0);
    // A5 is stored as 9, its value in Qt's page size enumeration.
    QCOMPARE(def.option().paperSize(), 9);
}

// Checks which band wins when one is repeated, how items are linked to their section and
// definition, and which items are listed as fields or as dynamic.
void TestReportReader::bandsAndItems()
{
    XReportDef def;
    const QString xml = report(QStringLiteral(
        "<options><fontname>Liberation Serif</fontname><fontsize>11</fontsize></options>"
        "<pageheader height='20'><label id='L1' posX='1' posY='2' width='30' height='5'/>"
        "<field id='F1' resource='param'><child/></field><probe fontName='Liberation Mono'/></pageheader>"
        "<pageheader height='15'><label id='L2'/></pageheader>"
        "<pagefooter><probe resource='tfile'/></pagefooter>"
        "<reportheader height='3'/><reportfooter height='4'><field id='F2'/></reportfooter>"));
    QVERIFY(load(def, xml));
    QVERIFY(def.pageHeader());
    // The second pageheader replaces the first completely: its height and single label remain and
    // nothing is merged from the earlier band.
    QCOMPARE(def.pageHeader()->heightMM(), 15.0);
    QCOMPARE(def.pageHeader()->reportItems().size(), 1);
    QCOMPARE(def.pageHeader()->reportItems().at(0)->id(), QStringLiteral("L2"));
    QCOMPARE(def.pageFooter()->heightMM(), 0.0);
    QCOMPARE(def.reportHeader()->heightMM(), 3.0);
    // value(0) gives null on an empty list where at(0) would assert, so a missing item shows up as
    // an ordinary test failure.
    XReportItem *footerField = def.reportFooter()->reportItems().value(0);
    QVERIFY(footerField);
    QCOMPARE(footerField->section(), def.reportFooter());
    QCOMPARE(footerField->reportDef(), &def);

    // Fields are registered in reading order, also those of a replaced band.
    QCOMPARE(def.fieldItems().size(), 2);
    QCOMPARE(def.fieldItems().at(1), footerField);
    // Dynamic: the field of the replaced header (param), the footer probe
    // (template file) and the footer field (data source).
    QCOMPARE(def.dynamicItems().size(), 3);
    QVERIFY(def.dynamicItems().contains(footerField));

    // The cast is unchecked, so the first item of the page footer in the text above has to remain
    // the probe element.
    auto *probe = static_cast<ProbeItem *>(def.pageFooter()->reportItems().at(0));
    // This probe names no font and so takes the one from options. The options element stands
    // before the bands, so its values are known when the item is read.
    QCOMPARE(probe->font.family(), QStringLiteral("Liberation Serif"));
    QCOMPARE(probe->font.pointSize(), 11);
    QCOMPARE(probe->itemData()->resourceType(), 2);
    QVERIFY(probe->itemData()->isTemplate());
}

// Elements that are not supported are skipped with all their content and without an error, at item
// level as well as at band level.
void TestReportReader::itemsOfUnknownOrReservedKinds()
{
    XReportDef def;
    const QString xml = report(QStringLiteral(
        "<pageheader><chart a='1'><series><point/></series></chart><label id='a'/>"
        "<hologram><nested><deeper/></nested></hologram><label id='b'/></pageheader>"
        "<htmltext><p>x</p></htmltext><page><frame/></page>"
        "<unknownband><label id='c'/></unknownband>"
        "<reportfooter><label id='d'/></reportfooter>"));
    QString error;
    QVERIFY2(load(def, xml, &error), qPrintable(error));
    const QList<XReportItem *> items = def.pageHeader()->reportItems();
    // Only the labels beside the skipped elements are counted. Their ids a and b show that reading
    // resumed at the right sibling after each skip.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0)->id(), QStringLiteral("a"));
    QCOMPARE(items.at(1)->id(), QStringLiteral("b"));
    // The footer follows the unknown band, so finding it with its one label shows that neither the
    // band nor its label c disturbed the reading.
    QVERIFY(def.reportFooter());
    QCOMPARE(def.reportFooter()->reportItems().size(), 1);
}

// Covers default ids, order keys, the link from detail to data source and the structure of groups
// in one definition with three details.
void TestReportReader::detailsAndGroups()
{
    XReportDef def;
    const QString xml = report(QStringLiteral(
        "<datasources><datasource id='ds' type='txt'>a\tb</datasource></datasources>"
        "<details>"
        " <detail datasource='ds' datasource2='ds2' pageBreakExp='pb' height='8'>"
        "  <items><label id='i1'/><field id='i2'/></items>"
        "  <groups>"
        "   <group id='g' groupExp='0' resetVariables='v1,v2' reprintHeader='true'>"
        "    <groupheader height='5'><label id='h'/></groupheader>"
        "    <groupfooter id='MyFooter'/>"
        "   </group>"
        "   <group id='g2' groupExp='$D{ds.a}' startsOnNewPage='1' pageBreakExp='x'><groupheader/></group>"
        "  </groups>"
        "  <junk><items><label/></items></junk>"
        " </detail>"
        " <detail id='Second'/>"
        " <detail/>"
        "</details>"));
    QString error;
    QVERIFY2(load(def, xml, &error), qPrintable(error));
    QCOMPARE(def.details().size(), 3);
    XReportSection *d = def.details().at(0);
    QCOMPARE(d->id(), QStringLiteral("Detail1"));
    QCOMPARE(def.details().at(1)->id(), QStringLiteral("Second"));
    // A default id uses the position among all details, not among the unnamed ones: the third
    // detail is Detail3 although only the first was unnamed before it.
    QCOMPARE(def.details().at(2)->id(), QStringLiteral("Detail3"));
    // Each detail has its own hundred of order keys. In the first detail, group headers count up
    // from 101 and the footer of the first group is at 199, while the third detail itself sits at
    // 350, which leaves room on both sides.
    QCOMPARE(def.details().at(2)->orderKey(), 350);
    QCOMPARE(d->dataSourceID(), QStringLiteral("ds"));
    QCOMPARE(d->dataSource2ID(), QStringLiteral("ds2"));
    QCOMPARE(d->pageBreakExpression(), QStringLiteral("pb"));
    QCOMPARE(d->dataSource(), def.dataSource(QStringLiteral("ds")));
    // The comparison above would also hold if both pointers were null, so the link is checked to
    // exist.
    QVERIFY(d->dataSource());
    QCOMPARE(d->heightMM(), 8.0);
    // The label inside the unknown junk element is not counted, although it sits in an items
    // element like the real ones.
    QCOMPARE(d->reportItems().size(), 2);
    QCOMPARE(d->groups().size(), 2);

    XReportGroup *g = d->groups().at(0);
    QCOMPARE(g->groupId(), QStringLiteral("g"));
    // A group expression of "0" is turned into "%CONST"; other expressions, like the one of the
    // second group, are kept as written.
    QCOMPARE(g->groupExpression(), QStringLiteral("%CONST"));
    QCOMPARE(g->resetVariables(), QStringLiteral("v1,v2"));
    QVERIFY(g->reprintHeader());
    QVERIFY(!g->startsOnNewPage());
    // A group header without an id is named "GH_" plus the group id, while an id that is given,
    // like MyFooter, is kept.
    QCOMPARE(g->header()->id(), QStringLiteral("GH_g"));
    QCOMPARE(g->header()->orderKey(), 101);
    QCOMPARE(g->header()->heightMM(), 5.0);
    QCOMPARE(g->header()->reportItems().size(), 1);
    QCOMPARE(g->footer()->id(), QStringLiteral("MyFooter"));
    QCOMPARE(g->footer()->orderKey(), 199);
    XReportGroup *g2 = d->groups().at(1);
    QCOMPARE(g2->groupExpression(), QStringLiteral("$D{ds.a}"));
    QVERIFY(g2->startsOnNewPage());
    QCOMPARE(g2->pageBreakExpression(), QStringLiteral("x"));
    QCOMPARE(g2->header()->id(), QStringLiteral("GH_g2"));
    QCOMPARE(g2->header()->orderKey(), 102);
    // A group without a groupfooter element has a null footer, so code that walks the groups has
    // to check for it.
    QCOMPARE(g2->footer(), nullptr);
    // The three are the header and footer of the first group and the header of the second.
    QCOMPARE(def.groupSections().size(), 3);
}

// A detail is linked to its data source while the detail is being read and not afterwards. With
// the elements in this order the source exists in the end, but the detail's pointer stays null.
void TestReportReader::detailBeforeDataSources()
{
    XReportDef def;
    QVERIFY(load(def, report(QStringLiteral("<details><detail datasource='ds'/></details>"
                                            "<datasources><datasource id='ds' type='txt'/></datasources>"))));
    QCOMPARE(def.details().at(0)->dataSource(), nullptr);
    QVERIFY(def.dataSource(QStringLiteral("ds")));
}

// One source per combination: the location keywords, the roles, the two spellings of the rule for
// empty data, and where the element text ends up.
void TestReportReader::dataSourceAttributes()
{
    XReportDef def;
    // Set before loading, because each source is expected to receive the default connection id
    // when it is read.
    def.setDefaultConnectionID(QStringLiteral("reports"));
    const QString xml = report(QStringLiteral(
        "<datasources>"
        "<datasource id='a' type='txt' source='' openRole='Child' briefDesc='brief' primaryKeyColumn='2' probeAttr='k'>\n  inline rows \n</datasource>"
        "<datasource id='b' type='sql' source='FILE' openRole='sub' emptyIsForbidden='true' allowEmpty='true'>q</datasource>"
        "<datasource id='c' type='txt' source='file' openRole='group' emptyIsForbidden='1'>  data/rows.txt </datasource>"
        "<datasource id='d' type='txt' source='http' openRole='begin'>http://h/x?u=$P{uid}</datasource>"
        "<datasource id='e' type='txt' source='ftp'>ftp://h/f</datasource>"
        "<other/>"
        "</datasources>"));
    QString error;
    QVERIFY2(load(def, xml, &error), qPrintable(error));
    auto *a = dynamic_cast<MemoryDataSource *>(def.dataSource(QStringLiteral("a")));
    QVERIFY(a);
    QCOMPARE(a->locationType(), 0);
    // Roles are case-sensitive: "Child" is not recognised and gives 0, the same as no role.
    QCOMPARE(a->openRole(), 0);
    QCOMPARE(a->briefDescription(), QStringLiteral("brief"));
    QCOMPARE(a->primaryKeyColumn(), 2);
    QCOMPARE(a->kindAttribute, QStringLiteral("k"));
    // Surrounding white space and line breaks are trimmed from the text, so definitions can be
    // indented freely.
    QCOMPARE(a->sourceText(), QStringLiteral("inline rows"));
    QCOMPARE(a->connectionID(), QStringLiteral("reports"));
    QCOMPARE(a->parent(), &def);
    // Empty data is allowed unless the definition forbids it.
    QVERIFY(a->allowEmpty());

    XReportDataSource *b = def.dataSource(QStringLiteral("b"));
    QCOMPARE(b->dataSourceType(), 0);
    QCOMPARE(b->locationType(), 0); // "FILE" is not a location name
    QCOMPARE(b->openRole(), 3);
    // This source sets both emptyIsForbidden and allowEmpty to true, and allowEmpty wins. Source c
    // has only the former and ends up forbidding empty data.
    QVERIFY(b->allowEmpty());
    QCOMPARE(b->sourceText(), QStringLiteral("q"));

    XReportDataSource *c = def.dataSource(QStringLiteral("c"));
    QCOMPARE(c->locationType(), 1);
    QCOMPARE(c->openRole(), 2);
    QVERIFY(!c->allowEmpty());
    // For a file the element text is the location and not the data, so the source text stays empty
    // until something reads the file.
    QCOMPARE(c->sourceText(), QString());
    QCOMPARE(c->location(), QStringLiteral("data/rows.txt"));

    XReportDataSource *d = def.dataSource(QStringLiteral("d"));
    QCOMPARE(d->locationType(), 2);
    // The parameter placeholder in the address is kept as written; loading the definition does not
    // expand it.
    QCOMPARE(d->location(), QStringLiteral("http://h/x?u=$P{uid}"));
    QCOMPARE(def.dataSource(QStringLiteral("e"))->locationType(), 3);
}

// A source that the application registered before loading takes precedence over definition entries
// with the same id, which are ignored as a whole.
void TestReportReader::dataSourceRegisteredByApplication()
{
    XReportDef def;
    MemoryDataSource app(nullptr, XReportDataSource::Custom);
    app.setID(QStringLiteral("orders"));
    app.setSourceText(QStringLiteral("mine"));
    def.addDataSource(&app);
    // The first entry has the type "bogus", which would make the load fail for any new id. That it
    // succeeds shows the id is looked up before the type is judged.
    QVERIFY(load(def, report(QStringLiteral(
        "<datasources><datasource id='orders' type='bogus' source='file' openRole='child' parentID='x'>theirs</datasource>"
        "<datasource id='orders' type='txt'>second</datasource></datasources>"))));
    QCOMPARE(def.dataSource(QStringLiteral("orders")), &app);
    QCOMPARE(app.sourceText(), QStringLiteral("mine"));
    QCOMPARE(app.locationType(), 0);
    QCOMPARE(app.openRole(), 0);
    QCOMPARE(app.parentID(), QString());
    // app is declared after def and would be destroyed first, so the definition is reset while
    // both still exist.
    def.reset(false);
}

// A source of this kind takes its rows from a parameter, and the parameter is looked up at the
// moment the source is read.
void TestReportReader::dataSourceFromParameter()
{
    XReportDef def;
    const QString xml = report(QStringLiteral(
        "<datasources><datasource id='early' type='txt' source='parameter'>rows</datasource></datasources>"
        "<parameters><parameter id='rows' type='string'>1\t2</parameter></parameters>"
        "<datasources><datasource id='late' type='txt' source='parameter'>rows</datasource>"
        "<datasource id='missing' type='txt' source='parameter'>nothing</datasource></datasources>"));
    QVERIFY(load(def, xml));
    // The parameter is defined only after this source, so no text is found. The parameter name is
    // still kept as the location.
    QCOMPARE(def.dataSource(QStringLiteral("early"))->sourceText(), QString());
    QCOMPARE(def.dataSource(QStringLiteral("early"))->location(), QStringLiteral("rows"));
    QCOMPARE(def.dataSource(QStringLiteral("late"))->sourceText(), QStringLiteral("1\t2"));
    QCOMPARE(def.dataSource(QStringLiteral("late"))->location(), QStringLiteral("rows"));
    // An unknown parameter gives empty text and does not make the load fail.
    QCOMPARE(def.dataSource(QStringLiteral("missing"))->sourceText(), QString());
}

// A missing and an empty type give the same message, and type names are case-sensitive.
void TestReportReader::dataSourceErrors_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad type") << "<datasource id='x' type='csv'/>" << "Invalid datasource type: csv";
    QTest::newRow("no type") << "<datasource id='x'/>" << "Invalid datasource type: ";
    QTest::newRow("empty type") << "<datasource id='x' type=''/>" << "Invalid datasource type: ";
    QTest::newRow("type case") << "<datasource id='x' type='SQL'/>" << "Invalid datasource type: SQL";
}

// The faulty element is placed between two good sources and before a band, to show exactly where
// reading stops.
void TestReportReader::dataSourceErrors()
{
    QFETCH(QString, element);
    QFETCH(QString, message);
    XReportDef def;
    QString error;
    const QString xml = report(QStringLiteral("<datasources><datasource id='before' type='txt'/>%1"
                                              "<datasource id='after' type='txt'/></datasources>"
                                              "<pageheader/>").arg(element));
    QVERIFY(!load(def, xml, &error));
    QVERIFY2(error.startsWith(parseErrorPrefix), qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral(":\n") + message), qPrintable(error));
    // What was read before the error stays in the definition, and nothing after it is read. After
    // a failed load the definition is therefore partly filled.
    QVERIFY(def.dataSource(QStringLiteral("before")));
    QVERIFY(!def.dataSource(QStringLiteral("after")));
    QCOMPARE(def.pageHeader(), nullptr);
}

void TestReportReader::dataSourceKindNotAvailable()
{
    // A kind with no registered implementation yields no data source.
    XReportDef def;
    // The registration is static and not undone here, so a later test in the same process that
    // needs the XML kind has to register it again.
    XReportDataSourceFactory::registerKind(XReportDataSource::XML, nullptr);
    QVERIFY(!XReportDataSourceFactory::isKindRegistered(XReportDataSource::XML));
    QVERIFY(load(def, report(QStringLiteral("<datasources><datasource id='x' type='xml'>t</datasource>"
                                            "<datasource id='y' type='txt'/></datasources>"))));
    // In contrast to an unknown type name, a known type without an implementation is not an error:
    // the source is left out and the next one is still read.
    QCOMPARE(def.dataSource(QStringLiteral("x")), nullptr);
    QVERIFY(def.dataSource(QStringLiteral("y")));
}

// Records every id it is asked for and creates a source for just one of them, so a test can check
// both the requests and the refusals.
class ProbeFactory : public XReportDataSourceFactory
{
public:
    XReportDataSource *createCustomDataSource(const QString &id) override
    {
        asked.append(id);
        if (id != QLatin1String("made"))
            return nullptr;
        // Created without a parent, so whoever uses the factory has to delete it; the pointer is
        // kept for that purpose.
        made = new MemoryDataSource(nullptr, XReportDataSource::Custom);
        return made;
    }
    QStringList asked;
    MemoryDataSource *made = nullptr;
};

// First the default factory, which creates nothing, then one supplied by the application. A null
// result from either leaves the source out and the load still succeeds.
void TestReportReader::customDataSource()
{
    XReportDef def;
    QCOMPARE(def.dataSourceFactory(), XReportDummyDataSourceFactory::instance());
    QCOMPARE(XReportDummyDataSourceFactory::instance()->createCustomDataSource(QStringLiteral("x")), nullptr);
    QVERIFY(load(def, report(QStringLiteral("<datasources><datasource id='nobody' type='custom'>text</datasource>"
                                            "<datasource id='ok' type='txt'/></datasources>"))));
    QCOMPARE(def.dataSource(QStringLiteral("nobody")), nullptr);
    QVERIFY(def.dataSource(QStringLiteral("ok")));

    XReportDef other;
    ProbeFactory factory;
    other.setDataSourceFactory(&factory);
    QVERIFY(load(other, report(QStringLiteral("<datasources><datasource id='made' type='custom' source='file'>f.txt</datasource>"
                                              "<datasource id='unknown' type='custom'/></datasources>"))));
    // The factory is asked once for each custom entry, in reading order, including the one it
    // declines.
    QCOMPARE(factory.asked, (QStringList{QStringLiteral("made"), QStringLiteral("unknown")}));
    QCOMPARE(other.dataSource(QStringLiteral("made")), factory.made);
    // The factory only creates the object; its id and location are filled in from the definition
    // during the load.
    QCOMPARE(factory.made->id(), QStringLiteral("made"));
    QCOMPARE(factory.made->location(), QStringLiteral("f.txt"));
    other.reset(false);
    // Custom sources are the creator's: still alive after the reset.
    QCOMPARE(other.dataSource(QStringLiteral("made")), factory.made);
    delete factory.made;
    // After the object is deleted, the definition must no longer find it, or it would hand out a
    // dangling pointer.
    QCOMPARE(other.dataSource(QStringLiteral("made")), nullptr);
}

// Parents are given by id. The first child stands before its master, so the links cannot be
// settled while the individual sources are still being read.
void TestReportReader::childDataSources()
{
    XReportDef def;
    const QString xml = report(QStringLiteral(
        "<datasources>"
        "<datasource id='child' type='txt' openRole='child' parentID='master'/>"
        "<datasource id='master' type='txt'/>"
        "<datasource id='orphan' type='txt' openRole='child' parentID='none'/>"
        "<datasource id='notchild' type='txt' parentID='master'/>"
        "</datasources>"
        "<datasources><datasource id='late' type='txt' openRole='child' parentID='master'/></datasources>"));
    QVERIFY(load(def, xml));
    XReportDataSource *master = def.dataSource(QStringLiteral("master"));
    QCOMPARE(def.dataSource(QStringLiteral("child"))->parentDataSource(), master);
    // An unknown parent id leaves the pointer null and does not make the load fail, so users of a
    // child source have to check it.
    QCOMPARE(def.dataSource(QStringLiteral("orphan"))->parentDataSource(), nullptr);
    // A parent id counts only together with the role "child"; without that role it makes no link.
    QCOMPARE(def.dataSource(QStringLiteral("notchild"))->parentDataSource(), nullptr);
    // A second datasources element can refer to a master from an earlier one.
    QCOMPARE(def.dataSource(QStringLiteral("late"))->parentDataSource(), master);
}

// When an id is repeated, the last definition counts, for parameters as well as for variables.
void TestReportReader::variablesAndParameters()
{
    XReportDef def;
    def.addParameter(QStringLiteral("app"), QStringLiteral("from application"));
    def.addParameter(QStringLiteral("kept"), 1);
    const QString xml = report(QStringLiteral(
        "<parameters><parameter id='p' type='int'>1</parameter><parameter id='p' type='int'>2</parameter>"
        "<parameter id='app'>from definition</parameter><ignored/></parameters>"
        "<variables>"
        "<variable id='cnt' funcType='count' scope='page' initValue='2.7'>$D{ds.a}</variable>"
        "<variable id='total' funcType='Sum' scope='nonsense' initValue='1.5'>$D{ds.b}</variable>"
        "<variable id='total' funcType='max'>second</variable>"
        "<variable id='plain'/>"
        "</variables>"));
    QVERIFY(load(def, xml));
    QCOMPARE(def.parameterValue(QStringLiteral("p")), QVariant(2));
    // The definition overrides a value that the application set before loading, while application
    // values it does not mention are kept.
    QCOMPARE(def.parameterValue(QStringLiteral("app")), QVariant(QStringLiteral("from definition")));
    QCOMPARE(def.parameterValue(QStringLiteral("kept")), QVariant(1));

    QCOMPARE(def.variables().size(), 3);
    XReportVariable *cnt = def.variables().value(QStringLiteral("cnt"));
    QCOMPARE(cnt->function(), 0);
    QCOMPARE(cnt->scope(), 1);
    // The initial count is a whole number, so 2.7 is cut to 2.
    QCOMPARE(cnt->initCount(), 2);
    QCOMPARE(cnt->expression(), QStringLiteral("$D{ds.a}"));
    // The initial count does not show right after loading: the value is 0 until reset() puts 2 in
    // its place.
    QCOMPARE(cnt->value(), QVariant(0));
    cnt->reset();
    QCOMPARE(cnt->value().toDouble(), 2.0);
    XReportVariable *total = def.variables().value(QStringLiteral("total"));
    // The second variable named total supplies both the function and the expression, and the total
    // of three variables shows that it replaced the first.
    QCOMPARE(total->function(), int(XReportVariable::Max));
    QCOMPARE(total->expression(), QStringLiteral("second"));
    QCOMPARE(total->scope(), 0);
    QCOMPARE(def.variables().value(QStringLiteral("plain"))->function(), 0);
}

// Three ways of being malformed: a wrong closing tag, a child element where only text is allowed,
// and the same inside options with a known position.
void TestReportReader::malformedXml()
{
    XReportDef def;
    QString error;
    QVERIFY(!load(def, report(QStringLiteral("<pageheader><label id='a'></pageheader>")), &error));
    QVERIFY2(error.startsWith(parseErrorPrefix), qPrintable(error));
    // The message must not end at the line break after the position, which would mean that the
    // parser's reason is missing.
    QVERIFY(!error.endsWith(QStringLiteral("\n")));

    XReportDef def2;
    QVERIFY(!load(def2, report(QStringLiteral("<parameters><parameter id='p'>a<b/>c</parameter></parameters>")), &error));
    QVERIFY2(error.startsWith(parseErrorPrefix), qPrintable(error));

    // Line and column of the error are reported.
    XReportDef def3;
    QVERIFY(!load(def3, QStringLiteral("<XReport version='2.0'>\n<options>\n<encoding>x<y/></encoding>"), &error));
    QVERIFY2(error.startsWith(QStringLiteral("Parse error in file  at line 3, column ")), qPrintable(error));
}

// Covers a source with no text at all and then one with text that is malformed.
void TestReportReader::sourceString()
{
    XReportDef def;
    XReportSource source;
    source.setReportDef(&def);
    source.setSourceType(XReportSource::XmlString);
    XReportXMLDefReader reader(&def);
    // An empty text fails before any parsing, with its own message and the code -1.
    QVERIFY(!source.load(&reader));
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("Report definition XML string is undefined."));
    QCOMPARE(def.error()->errorCode(), -1);

    // The report still comes from the string; the file name only serves to identify it in the
    // error message.
    source.setFileName(QStringLiteral("/tmp/named.xml"));
    source.setXmlString(QStringLiteral("<XReport version='2.0'><oops></XReport>"));
    // Each parse gets a new reader, since one that has run into an error does not start afresh
    // with new data.
    XReportXMLDefReader reader2(&def);
    QVERIFY(!source.load(&reader2));
    QVERIFY2(def.error()->errorMsg().startsWith(QStringLiteral("Parse error in file /tmp/named.xml at line 1, column ")),
             qPrintable(def.error()->errorMsg()));
}

// Goes through a missing file, a file with a refused version and a good one, all with the same
// source and definition.
void TestReportReader::sourceFile()
{
    QTemporaryDir dir;
    XReportDef def;
    XReportSource source;
    source.setReportDef(&def);
    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    source.setFileName(missing);
    // Setting the file name publishes its directory as an application property at once, even
    // though the file does not exist. This needs a running application object.
    QCOMPARE(qApp->property("REPORT_PATH").toString(), dir.path());
    XReportXMLDefReader reader(&def);
    QVERIFY(!source.load(&reader));
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("Cannot open file %1").arg(missing));

    const QString old = dir.filePath(QStringLiteral("old.xml"));
    QFile file(old);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n<XReport version=\"1.0\"/>\n");
    // Closing flushes the buffered text, so the source finds the complete file when it opens it by
    // name.
    file.close();
    source.setFileName(old);
    XReportXMLDefReader reader2(&def);
    QVERIFY(!source.load(&reader2));
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("Parse error in file %1 at line 2, column 24:\nUncompatible XReport file version.").arg(old));

    // A good file in UTF-8 with Chinese text.
    const QString good = dir.filePath(QStringLiteral("good.xml"));
    QFile goodFile(good);
    QVERIFY(goodFile.open(QIODevice::WriteOnly));
    goodFile.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XReport version=\"2.0\" name=\"订单\">"
                                  "<pageheader height=\"5\"><label id=\"标签\"/></pageheader></XReport>").toUtf8());
    goodFile.close();
    // The message of the previous failure is still in the definition, so it is cleared here for
    // the isOK() check to speak for the new load alone.
    def.error()->setError(QString(), 0);
    source.setFileName(good);
    XReportXMLDefReader reader3(&def);
    QVERIFY(source.load(&reader3));
    QVERIFY(def.error()->isOK());
    QCOMPARE(def.option().reportName(), QStringLiteral("订单"));
    QCOMPARE(def.pageHeader()->reportItems().at(0)->id(), QStringLiteral("标签"));
}

// The first part covers source kinds for which load() parses nothing, the second the conditions
// for building a database query.
void TestReportReader::sourceOtherKinds()
{
    for (int kind : {2, 3, 4}) {
        XReportDef def;
        XReportSource source;
        source.setReportDef(&def);
        source.setSourceType(XReportSource::ReportSourceType(kind));
        // This text is not XML, so a successful load shows that it was not parsed; it is also
        // expected to be cleared.
        source.setXmlString(QStringLiteral("kept?"));
        XReportXMLDefReader reader(&def);
        QVERIFY(source.load(&reader));
        QVERIFY(def.error()->isOK());
        QCOMPARE(def.pageHeader(), nullptr);
        QCOMPARE(source.xmlString(), QString());
    }
    XReportDef def;
    XReportSource source;
    source.setReportDef(&def);
    source.setSourceType(XReportSource::Database);
    XReportXMLDefReader reader(&def);
    QVERIFY(!source.load(&reader));
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("Report load sql query is undefined."));
    source.setColumn(QStringLiteral("body"));
    // A column alone is not enough. Table and key column are needed as well before a statement can
    // be built.
    QVERIFY(!source.load(&reader));
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("Report load sql query is undefined."));
    source.setTable(QStringLiteral("reports"));
    source.setKeyColumn(QStringLiteral("name"));
    // The key value appears as a placeholder and is bound on execution, while the column and table
    // names become part of the statement itself.
    QCOMPARE(source.loadQuery(), QStringLiteral("SELECT body FROM reports WHERE name=?"));
    source.setTable(QStringLiteral("reports; DROP TABLE x"));
    // Names cannot be bound like values, so a table name with characters outside a plain
    // identifier gives no statement at all.
    QCOMPARE(source.loadQuery(), QString());

    // Copies carry every setting.
    XReportSource copy = source;
    QCOMPARE(copy.column(), QStringLiteral("body"));
    QCOMPARE(copy.sourceType(), XReportSource::Database);
}

// Loads the same text first without and then with a substitution.
void TestReportReader::sourceSubstitution()
{
    XReportDef def;
    XReportSource source;
    source.setReportDef(&def);
    source.setSourceType(XReportSource::XmlString);
    const QString xml = QStringLiteral("<XReport version='2.0' name='{{title}}-$P{title}-$p{title}'/>");
    source.setXmlString(xml);
    XReportXMLDefReader reader(&def);
    QVERIFY(source.load(&reader));
    // Without substitutions the text comes through unchanged, including placeholders that have no
    // value.
    QCOMPARE(source.xmlString(), xml);
    source.substitutions().insert(QStringLiteral("title"), QStringLiteral("T"));
    XReportXMLDefReader reader2(&def);
    QVERIFY(source.load(&reader2));
    // Both the double-brace and the "$P{}" form are replaced, but "$p{}" is not, as case matters.
    // The stored text itself is changed, so the replaced placeholders are no longer there for
    // another load.
    QCOMPARE(source.xmlString(), QStringLiteral("<XReport version='2.0' name='T-T-$p{title}'/>"));
}

// Loads definitions from a table by key and covers a hit, no row, an empty body, a broken body and
// a failing statement.
void TestReportReader::sourceDatabaseSqlite()
{
    QTemporaryDir dir;
    {
        // The database and query handles live in this inner block because no copies may be left
        // when removeDatabase() is called at the end. The connection itself stays registered under
        // its name, which is how the source finds it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("core_sqlite"));
        db.setDatabaseName(dir.filePath(QStringLiteral("reports.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE reports (name TEXT, body TEXT)")));
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO reports VALUES (?, ?)")));
        q.addBindValue(QStringLiteral("order"));
        q.addBindValue(QStringLiteral("<XReport version='2.0' name='from db $P{x}'><reportheader height='7'/></XReport>"));
        QVERIFY(q.exec());
        // The prepared statement is reused: after exec() the next two bound values start again at
        // the first placeholder.
        q.addBindValue(QStringLiteral("blank"));
        // An empty but not null string, so the row holds an empty text and not an SQL NULL.
        q.addBindValue(QString(""));
        QVERIFY(q.exec());
        q.addBindValue(QStringLiteral("broken"));
        q.addBindValue(QStringLiteral("<XReport version='2.0'><x></XReport>"));
        QVERIFY(q.exec());
    }
    XReportSource source;
    source.setSourceType(XReportSource::Database);
    source.setConnectionName(QStringLiteral("core_sqlite"));
    source.setColumn(QStringLiteral("body"));
    source.setTable(QStringLiteral("reports"));
    source.setKeyColumn(QStringLiteral("name"));
    source.substitutions().insert(QStringLiteral("x"), QStringLiteral("y"));

    XReportDef def;
    source.setReportDef(&def);
    source.setKeyValue(QStringLiteral("order"));
    XReportXMLDefReader reader(&def);
    // SQLite reports no row count; the row must still be found.
    QVERIFY2(source.load(&reader), qPrintable(def.error()->errorMsg()));
    // The parsed name still has the placeholder, while the stored text checked below has it
    // replaced by "y".
    QCOMPARE(def.option().reportName(), QStringLiteral("from db $P{x}"));
    QCOMPARE(def.reportHeader()->heightMM(), 7.0);
    QVERIFY(source.xmlString().contains(QStringLiteral("from db y")));

    // A key without a row and a row with an empty body are different failures, each with its own
    // message.
    const struct { const char *key; const char *message; } failures[] = {
        {"none", "No report definition found!"},
        {"blank", "Report definition is empty!"},
    };
    for (const auto &f : failures) {
        XReportDef other;
        source.setReportDef(&other);
        source.setKeyValue(QLatin1String(f.key));
        XReportXMLDefReader r(&other);
        QVERIFY(!source.load(&r));
        QCOMPARE(other.error()->errorMsg(), QLatin1String(f.message));
    }
    XReportDef broken;
    source.setReportDef(&broken);
    source.setKeyValue(QStringLiteral("broken"));
    // The row is found and only its XML is at fault, so the failure has the form of a parse error,
    // with an empty file name.
    XReportXMLDefReader r(&broken);
    QVERIFY(!source.load(&r));
    QVERIFY(broken.error()->errorMsg().startsWith(parseErrorPrefix));

    // A failing statement reports the database's own error text.
    XReportDef wrong;
    source.setReportDef(&wrong);
    // A plain identifier, so the statement is built and it is the database that rejects it.
    source.setTable(QStringLiteral("nosuchtable"));
    XReportXMLDefReader r2(&wrong);
    QVERIFY(!source.load(&r2));
    QVERIFY2(wrong.error()->errorMsg().contains(QStringLiteral("nosuchtable")), qPrintable(wrong.error()->errorMsg()));
    // Possible only now that the handles from the inner block are gone; Qt warns about a
    // connection that is still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("core_sqlite"));
}

// Runs the tests of this class and returns the result of qExec, which is 0 when all pass and
// otherwise the number of failures, so a caller can add up several such results.
int runReaderTests(int argc, char **argv)
{
    TestReportReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reader.moc"
