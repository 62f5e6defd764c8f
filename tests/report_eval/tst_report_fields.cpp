// Label and field items: attributes, languages, format codes, variable
// assignments, field values by source type, formatting, emptiness and what
// they hand an output.
#include "testdatasource.h"

#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreportfielditem.h"
#include "xreportlabelitem.h"
#include "xreportoutput.h"
#include "xreportsection.h"
#include "xreportsource.h"
#include "xreportvariable.h"
#include "xreportxmldefreader.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <memory>

namespace {

// Paints into an image and records what items report.
class TestOutput : public XReportOutput
{
public:
    // The painter is active from construction on, so a test can hand the output straight to
    // renderTo() or adjustSize() without begin(). The type code decides how the items treat the
    // output.
    explicit TestOutput(int type) : image(400, 200, QImage::Format_ARGB32)
    {
        setOutputType(type);
        scale().setDpi(96);
        image.fill(Qt::white);
        setPainter(new QPainter(&image));
    }
    // The image is a member and is destroyed right after this body, so the painter has to let go
    // of it here.
    ~TestOutput() override
    {
        if (painter())
            painter()->end();
    }
    bool setup() override { return true; }
    void cleanup() override {}
    void begin() override {}
    void end() override {}
    void newPage() override {}
    // Keeps the item and its rectangle in device pixels without drawing. Any colour found in the
    // image therefore comes from the item's own painting.
    void renderItem(XReportItem *item, const QRectF &rect) override { rendered << qMakePair(item, rect); }

    // Counts exact matches only, so the blended pixels at the edges of smoothed letters are left
    // out. The painter is closed while the pixels are read and then opened again on the same
    // image, which resets its pen, font and transformation.
    int countColor(const QColor &color)
    {
        painter()->end();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == color)
                    ++n;
        painter()->begin(&image);
        return n;
    }

    QImage image;
    QList<QPair<XReportItem *, QRectF>> rendered;
};

// Places the element in a report header 20 mm high, where loadSingle() picks it up as the first
// item.
QString report(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XReport version=\"2.0\">"
                          "<reportheader height=\"20\">%1</reportheader></XReport>").arg(body);
}

} // namespace

// A slot with a matching "_data" slot runs once per data row, and init() and cleanup() surround
// each of these runs. No row sees variables or parameters left by another.
class TestReportFields : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void labelAttributes();
    void labelBackgroundMode_data();
    void labelBackgroundMode();
    void labelLanguages();
    void labelLanguageFallback_data();
    void labelLanguageFallback();
    void labelChildElementIsAnError();
    void labelFormatCode();
    void labelAssignmentsRunWhenVisible();

    void fieldAttributes();
    void fieldResourceTypes_data();
    void fieldResourceTypes();
    void fieldEmptyFormatCharacters();
    void fieldFormatting_data();
    void fieldFormatting();
    void fieldColumnCache();
    void fieldColumnReadByName();
    void fieldFailedReadKeepsValue();
    void fieldParameterConstant();
    void fieldSources_data();
    void fieldSources();
    void fieldEmptyText();
    void fieldUnsupportedSource();
    void fieldFormatRoles();
    void fieldEmptiness_data();
    void fieldEmptiness();
    void fieldHideRepeated();
    void fieldPrintWhen();

    void assignments_data();
    void assignments();
    void assignmentBlock();

    void renderOnOutputs_data();
    void renderOnOutputs();
    void autoHeight();
    void rotation();

private:
    // Every call resets the definition, so an item returned by an earlier call must not be used
    // after the next one.
    XReportItem *loadSingle(const QString &element);
    // Gives null if the element did not load as a field. The definition is reset as in
    // loadSingle(), which does the work.
    XReportFieldItem *field(const QString &attributes, const QString &text);

    XReportDef *m_def = nullptr;
    XReportEvaluator *m_eval = nullptr;
    TestDataSource *m_ds = nullptr;
};

void TestReportFields::init()
{
    m_def = new XReportDef;
    // Amount 0 and flag false in the middle row let one pass over the data give true, false, true.
    // The quotation marks in the third column test the escaping in scripts and templates.
    m_ds = new TestDataSource("ds", { "name", "amount", "quote", "flag" },
                              { { "Alice", 5, "say \"hi\"", true },
                                { "Bob", 0, "it's", false },
                                { "Carol", 7, "plain", true } },
                              m_def);
    m_eval = new XReportEvaluator;
    m_eval->setReportDef(m_def);
}

void TestReportFields::cleanup()
{
    // The evaluator holds a pointer to the definition and goes before it. The data source is not
    // deleted here, as init() handed it the definition.
    delete m_eval;
    delete m_def;
    m_eval = nullptr;
    m_def = nullptr;
}

// Loads a definition whose report header holds the element, then puts the
// test data source and variables in (a load resets the definition).
XReportItem *TestReportFields::loadSingle(const QString &element)
{
    XReportSource source;
    source.setReportDef(m_def);
    source.setSourceType(XReportSource::XmlString);
    source.setXmlString(report(element));
    XReportXMLDefReader reader(m_def);
    // The result is not checked here. Tests that care whether a load succeeds build their own
    // XReportSource.
    source.load(&reader);
    m_ds->open();
    m_def->addDataSource(m_ds);
    // A second load in one test finds "x" already there: the entered one
    // takes the fields and this one stays ours.
    auto x = std::make_unique<XReportVariable>();
    x->setId("x");
    x->setFunction("SUM");
    // The assignment tests count from this 10, for example 10 + 5 = 15.
    x->setNumber(10);
    // Has to be asked before the add, since "x" is present afterwards in either case.
    const bool known = m_def->variables().contains(x->id());
    m_def->addVariable(x.get());
    if (!known)
        x.release();
    m_def->addParameter("price", 3.14159);
    m_def->addParameter("text", "plain words");
    // Unlike the two parameters above, this one holds a reference to the data, so its text changes
    // with the record. fieldParameterConstant() needs both kinds.
    m_def->addParameter("live", "row $D{ds.name}");
    // Null if the definition has no report header or the header holds no item.
    return m_def->reportHeader() ? m_def->reportHeader()->reportItems().value(0) : nullptr;
}

XReportFieldItem *TestReportFields::field(const QString &attributes, const QString &text)
{
    // Both strings go into the XML as they are, so the caller has to escape special characters in
    // the text. The two-argument arg() replaces both places in one pass, which keeps a "%1" inside
    // the attributes, as in arg="%1 kg", from being filled with the text.
    XReportItem *item = loadSingle(QStringLiteral("<field id=\"f\" %1>%2</field>").arg(attributes, text));
    return item && item->itemType() == XReportItemData::FieldType ? static_cast<XReportFieldItem *>(item) : nullptr;
}

void TestReportFields::labelAttributes()
{
    auto *label = static_cast<XReportLabelItem *>(loadSingle(
        "<label id=\"L\" posX=\"1\" posY=\"2\" width=\"30\" height=\"5\" alignmentH=\"center\" alignmentV=\"bottom\""
        " rotation=\"90\" wordbreak=\"true\" forecolor=\"#ff0000\" backcolor=\"nosuchcolour\" fontSize=\"14\""
        " fontWeight=\"bold\" hideRepeated=\"1\" bgDesign=\"true\">Hello</label>"));
    QVERIFY(label);
    QCOMPARE(label->itemType(), int(XReportItemData::LabelType));
    QCOMPARE(label->itemData()->tagName(), QString("label"));
    QCOMPARE(label->id(), QString("L"));
    // 0x04 for the horizontal centre plus 0x40 for the bottom, as in Qt's alignment flags.
    QCOMPARE(label->alignment(), 0x44);
    QCOMPARE(label->rotation(), 90);
    QVERIFY(label->wordbreak());
    QVERIFY(label->hideRepeated());
    QVERIFY(label->bgDesign());
    QCOMPARE(label->foreColor(), QColor(Qt::red));
    // A colour name that Qt does not know leaves the colour invalid. It does not fall back to the
    // white that a label without the attribute gets.
    QVERIFY(!label->backColor().isValid());
    QCOMPARE(label->bgMode(), 0);
    QCOMPARE(label->font().pointSize(), 14);
    QVERIFY(label->font().bold());
    QCOMPARE(label->text(), QString("Hello"));
    QCOMPARE(label->displayText(), QString("Hello"));
    QVERIFY(!label->isEmpty());
    QCOMPARE(label->posMM(), QPointF(1, 2));
    // The designed style is kept for restoring.
    QCOMPARE(label->savedStyle().foreColor, QColor(Qt::red));
    QCOMPARE(label->savedStyle().alignment, 0x44);

    // This load resets the definition, so the first label is not touched from here on.
    auto *plain = static_cast<XReportLabelItem *>(loadSingle("<label/>"));
    // 1 is left alignment alone, with no vertical flag set.
    QCOMPARE(plain->alignment(), 1);
    QCOMPARE(plain->foreColor(), QColor(Qt::black));
    QCOMPARE(plain->backColor(), QColor(Qt::white));
    QVERIFY(plain->isEmpty());
}

void TestReportFields::labelBackgroundMode_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("mode");
    QTest::newRow("transparent") << "bgMode=\"tr\"" << 0;
    // Any text but "tr" gives mode 1, while a missing attribute counts as transparent.
    QTest::newRow("any other text") << "bgMode=\"op\"" << 1;
    QTest::newRow("absent") << "" << 0;
}

void TestReportFields::labelBackgroundMode()
{
    QFETCH(QString, attribute);
    QFETCH(int, mode);
    auto *label = static_cast<XReportLabelItem *>(loadSingle(QString("<label %1>x</label>").arg(attribute)));
    QCOMPARE(label->bgMode(), mode);
}

void TestReportFields::labelLanguages()
{
    // The language codes are two letters each and run together. Setting the list twice makes the
    // current language, zh, differ from the first one, en, so the test can tell which of the two
    // is used.
    m_def->option().setLanguages("zhen");
    m_def->option().setLanguages("enzh"); // current stays zh, first is en
    auto *label = static_cast<XReportLabelItem *>(loadSingle(
        "<label tr=\"true\"><tr>default</tr><other>ignored</other><tr lang=\"zh\">中文</tr></label>"));
    // A text without a lang attribute is stored under "00". The current language wins over it when
    // it has a text of its own, and the unknown element between the two is skipped without an
    // error.
    QCOMPARE(label->langTexts().value("00"), QString("default"));
    QCOMPARE(label->text(), QString::fromUtf8("中文"));
    // The next item is still read.
    QCOMPARE(m_def->reportHeader()->reportItems().size(), 1);
}

void TestReportFields::labelLanguageFallback_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("expected");
    // The current language zh has no text in this label. Role 0 then takes the text of the first
    // language, en, whereas role 1 leaves the label empty.
    QTest::newRow("role 0 falls back") << "" << "english";
    QTest::newRow("other role prints nothing") << "<options><langrole>1</langrole></options>" << "";
}

void TestReportFields::labelLanguageFallback()
{
    QFETCH(QString, options);
    QFETCH(QString, expected);
    m_def->option().setLanguages("zhen");
    m_def->option().setLanguages("enzh");
    // loadSingle() is not used because the options have to stand outside the report header and the
    // load result is checked.
    XReportSource source;
    source.setReportDef(m_def);
    source.setSourceType(XReportSource::XmlString);
    // Puts the options in front of the header. The closing tag has a slash after its bracket and
    // is not matched, so the options go in once.
    source.setXmlString(report("<label tr=\"1\"><tr lang=\"en\">english</tr></label>").replace(
        "<reportheader", options + "<reportheader"));
    XReportXMLDefReader reader(m_def);
    QVERIFY(source.load(&reader));
    auto *label = static_cast<XReportLabelItem *>(m_def->reportHeader()->reportItems().value(0));
    QCOMPARE(label->text(), expected);
    QCOMPARE(label->isEmpty(), expected.isEmpty());
    // An item without text is not printed, even though the label has no print condition.
    QCOMPARE(m_eval->evaluateItemPrintWhen(label), !expected.isEmpty());
}

void TestReportFields::labelChildElementIsAnError()
{
    XReportSource source;
    source.setReportDef(m_def);
    source.setSourceType(XReportSource::XmlString);
    // Child elements belong only in a label that announces them with an attribute such as tr. In a
    // plain label they make the whole load fail.
    source.setXmlString(report("<label>before<b>bold</b></label>"));
    XReportXMLDefReader reader(m_def);
    QVERIFY(!source.load(&reader));
}

void TestReportFields::labelFormatCode()
{
    // The code has three kinds of line: a colour taken from the data, an assignment to a variable,
    // and a colour computed by the script in braces. The designed green is what the label falls
    // back to.
    auto *label = static_cast<XReportLabelItem *>(loadSingle(
        "<label cf=\"true\" tr=\"true\" forecolor=\"green\"><tr>Hi</tr>"
        "<cf>color: $D{ds.name}\n$V{x} += 1\nbackground-color: {'yellow'}</cf></label>"));
    QVERIFY(label->hasFormatCode());
    QCOMPARE(label->text(), QString("Hi"));
    QVERIFY(label->formatCode().startsWith("color:"));

    // The colour comes from the data: "Alice" is no colour, so it stays.
    label->updateValue(nullptr, m_eval);
    QCOMPARE(label->foreColor(), QColor("green"));
    // The script in braces returns the text yellow. The line takes effect although the colour line
    // before it did not.
    QCOMPARE(label->backColor(), QColor(Qt::yellow));

    m_ds->roleValues.clear();
    label->setFormatCode("color: blue");
    label->updateValue(nullptr, m_eval);
    QCOMPARE(label->foreColor(), QColor(Qt::blue));
    QCOMPARE(label->backColor(), QColor(Qt::yellow)); // what the code does not set stays

    // A misspelt tag shows the designed style.
    label->setFormatCode("colour: red");
    label->updateValue(nullptr, m_eval);
    // Both colours go back, including the yellow background set by earlier code, which a valid
    // "color:" line had left alone.
    QCOMPARE(label->foreColor(), QColor("green"));
    QCOMPARE(label->backColor(), QColor(Qt::white));

    // Without an evaluator nothing changes.
    label->setFormatCode("color: red");
    label->updateValue(nullptr, nullptr);
    QCOMPARE(label->foreColor(), QColor("green"));
}

void TestReportFields::labelAssignmentsRunWhenVisible()
{
    auto *label = static_cast<XReportLabelItem *>(loadSingle(
        "<label cf=\"1\" tr=\"1\" printWhen=\"$D{ds.amount} > 0\"><tr>t</tr>"
        "<cf>$V{x} += $D{ds.amount}\n  $V{x} = 0\n</cf></label>"));
    XReportVariable *x = m_def->variables().value("x");
    QList<bool> visible;
    // Row -1 lies before the first record, so the loop's first next() lands on row 0 and no record
    // is missed.
    m_ds->seek(-1);
    while (m_ds->next())
        visible << m_eval->evaluateItemPrintWhen(label);
    // The print condition is checked first, and the assignments run only when it holds. For Bob,
    // with amount 0, nothing is added.
    QCOMPARE(visible, QList<bool>({ true, false, true }));
    QCOMPARE(x->value().toDouble(), 22.0); // 10 + 5 + 7; the indented line is skipped
}

void TestReportFields::fieldAttributes()
{
    // The values also test the parsing: the type is in capitals, and the fill attribute has two
    // characters, of which the first is kept. The template's "%1" has to reach the field
    // unchanged.
    XReportFieldItem *f = field("type=\"NUM\" ftype=\"par\" formatting=\"1\" localized=\"true\" blankifzero=\"1\""
                                " numwidth=\"8\" precision=\"3\" numChars=\"12\" format=\"e\" fillchar=\"*x\""
                                " dateFormat=\"yyyy\" arg=\"%1 kg\" alignmentH=\"right\"",
                                "price");
    QVERIFY(f);
    XReportFieldData *d = f->fieldData();
    QCOMPARE(d->itemType(), int(XReportItemData::FieldType));
    QCOMPARE(d->tagName(), QString("field"));
    QCOMPARE(d->value().displayType(), 1);
    QCOMPARE(d->resourceType(), int(XReportItemData::Param));
    QVERIFY(d->formatting);
    QVERIFY(d->localized);
    QVERIFY(d->blankifzero);
    QCOMPARE(d->numwidth, 8);
    QCOMPARE(d->precision, 3);
    QCOMPARE(d->numChars, 12);
    QCOMPARE(d->format, 'e');
    QCOMPARE(d->fillchar, QChar('*'));
    QCOMPARE(f->dateFormat(), QString("yyyy"));
    QCOMPARE(f->argFormat(), QString("%1 kg"));
    // 2 is Qt's flag for right alignment.
    QCOMPARE(f->alignment(), 2);
    QCOMPARE(f->text(), QString("price"));
    QCOMPARE(m_def->fieldItems().value(0), static_cast<XReportItem *>(f));

    // The load resets the definition, so the first field and its data are not used below. This
    // field shows the defaults.
    XReportFieldItem *plain = field("", "ds.name");
    XReportFieldData *p = plain->fieldData();
    QCOMPARE(p->value().displayType(), 0);
    QCOMPARE(p->resourceType(), int(XReportItemData::DataSource));
    // -1 stands for no precision given, so 0 remains a real setting.
    QCOMPARE(p->precision, -1);
    QCOMPARE(p->format, 'f');
    QCOMPARE(p->fillchar, QChar(' '));
    // Fields have their own default background, where labels use white. fieldFormatRoles() expects
    // the same colour when a field returns to its designed style.
    QCOMPARE(plain->backColor(), QColor(210, 210, 255));
    // The same codes that the ftype values map to in fieldResourceTypes_data().
    QCOMPARE(plain->sourceTypes(), QList<int>({ 1, 4, 8, 9, 10, 11 }));
}

void TestReportFields::fieldResourceTypes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("type");
    QTest::newRow("ds") << "ftype=\"ds\"" << 1;
    QTest::newRow("sql") << "ftype=\"sql\"" << 1;
    QTest::newRow("par") << "ftype=\"par\"" << 4;
    QTest::newRow("var") << "ftype=\"var\"" << 8;
    QTest::newRow("sys") << "ftype=\"sys\"" << 9;
    QTest::newRow("exp") << "ftype=\"exp\"" << 10;
    QTest::newRow("tpl") << "ftype=\"tpl\"" << 11;
    // An ftype that is present decides alone: unknown text means a data source, and the resource
    // attribute beside it is not looked at. The next row shows that resource counts when ftype is
    // missing.
    QTest::newRow("other text") << "ftype=\"whatever\" resource=\"param\"" << 1;
    QTest::newRow("resource only") << "resource=\"param\"" << 4;
    QTest::newRow("nothing") << "" << 1;
}

void TestReportFields::fieldResourceTypes()
{
    QFETCH(QString, attributes);
    QFETCH(int, type);
    QCOMPARE(field(attributes, "x")->fieldData()->resourceType(), type);
}

void TestReportFields::fieldEmptyFormatCharacters()
{
    // An empty attribute is not the same as a missing one. It gives zero characters here, where a
    // field without these attributes gets 'f' and a space.
    XReportFieldData *d = field("format=\"\" fillchar=\"\"", "x")->fieldData();
    QCOMPARE(d->format, char(0));
    QCOMPARE(d->fillchar, QChar(0));
}

void TestReportFields::fieldFormatting_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    // 3.14 has four characters, so six spaces go in front to reach the width of 10.
    QTest::newRow("precision and width") << "type=\"num\" formatting=\"1\" precision=\"2\" numwidth=\"10\""
                                         << QVariant(3.14159) << "      3.14";
    QTest::newRow("fill") << "type=\"num\" formatting=\"1\" precision=\"1\" numwidth=\"6\" fillchar=\"0\""
                          << QVariant(2.24) << "0002.2";
    // The precision has no effect unless formatting is switched on.
    QTest::newRow("formatting off") << "type=\"num\" precision=\"2\"" << QVariant(3.14159) << "3.14159";
    // A blanked zero ends the formatting: neither the unit from the template nor the filling to
    // five characters is added.
    QTest::newRow("blank if zero") << "type=\"num\" blankifzero=\"1\" arg=\"%1 kg\" numChars=\"5\""
                                   << QVariant(0) << "";
    QTest::newRow("template") << "type=\"num\" arg=\"%1 kg\"" << QVariant(12) << "12 kg";
    // With right alignment the fill characters go in front: six zeros and "42" make eight. Left
    // alignment puts them behind, and centred text is not filled at all.
    QTest::newRow("justify right") << "numChars=\"8\" fillchar=\"0\" alignmentH=\"right\"" << QVariant(42)
                                   << "00000042";
    QTest::newRow("justify left") << "numChars=\"5\" fillchar=\".\"" << QVariant("ab") << "ab...";
    QTest::newRow("justify centre") << "numChars=\"5\" alignmentH=\"center\"" << QVariant("ab") << "ab";
    QTest::newRow("date") << "type=\"date\" dateFormat=\"dd.MM.yyyy\"" << QVariant(QDate(2024, 5, 6))
                          << "06.05.2024";
    // A plain number is taken as seconds since midnight: 3661 = 3600 + 60 + 1, one hour, one
    // minute and one second.
    QTest::newRow("time of seconds") << "type=\"datetime\" dateFormat=\"hh:mm:ss\"" << QVariant(3661)
                                     << "01:01:01";
    QTest::newRow("bool") << "type=\"bool\"" << QVariant(true) << "true";
    // A custom field has no display text even when its value is valid.
    QTest::newRow("custom") << "type=\"cust\"" << QVariant("x") << "";
}

void TestReportFields::fieldFormatting()
{
    QFETCH(QString, attributes);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    XReportFieldItem *f = field("ftype=\"par\" " + attributes, "v");
    // Must follow field(), whose load resets the definition.
    m_def->addParameter("v", value);
    f->updateValue(nullptr, m_eval);
    QCOMPARE(f->displayText(), expected);
}

void TestReportFields::fieldColumnCache()
{
    XReportFieldItem *f = field("", "ds.name");
    XReportFieldData *d = f->fieldData();
    m_ds->first();
    // The first evaluation resolves the reference by name and stores the source and column index
    // in the field data.
    QVERIFY(m_eval->evaluateField(f));
    QCOMPARE(f->displayText(), QString("Alice"));
    QCOMPARE(d->cachedDataSource, static_cast<XReportDataSource *>(m_ds));
    QCOMPARE(d->cachedColumn, 0);
    QCOMPARE(d->cachedColumnDetail, -1);

    // Later rows read the cached cell; the reference is not parsed again.
    f->setText("nothing.here");
    m_ds->next();
    // Taken before the second evaluation, so the count can show that exactly one read was needed
    // for the new row.
    const int reads = m_ds->reads;
    QVERIFY(m_eval->evaluateField(f));
    QCOMPARE(f->displayText(), QString("Bob"));
    QCOMPARE(m_ds->reads, reads + 1);
    QVERIFY(!d->sizeAdjusted());
}

void TestReportFields::fieldColumnReadByName()
{
    XReportFieldItem *f = field("", "ds.name");
    // The source now answers by name, so there is no column index to keep. The value still
    // arrives, but the cache must stay empty.
    m_ds->readsByName = true;
    m_ds->first();
    QVERIFY(m_eval->evaluateField(f));
    QCOMPARE(f->displayText(), QString("Alice"));
    QVERIFY(!f->fieldData()->cachedDataSource);

    // The method has to be applied for each record: LEFT(2) turns "Alice" into "Al", and a cached
    // cell would give the full name.
    XReportFieldItem *g = field("", "ds.name.LEFT(2)");
    m_ds->first();
    QVERIFY(m_eval->evaluateField(g));
    QCOMPARE(g->displayText(), QString("Al"));
    QVERIFY(!g->fieldData()->cachedDataSource);
}

void TestReportFields::fieldFailedReadKeepsValue()
{
    XReportFieldItem *f = field("type=\"num\" formatting=\"1\" precision=\"1\"", "ds.amount");
    m_ds->first();
    QVERIFY(m_eval->evaluateField(f));
    QCOMPARE(f->displayText(), QString("5.0"));
    m_ds->setRow(7); // no such row: the read fails
    // A failed read reports false but leaves the last good value and its text in place, here the 5
    // from the first row.
    QVERIFY(!m_eval->evaluateField(f));
    QCOMPARE(f->fieldData()->value().value().toInt(), 5);
    QCOMPARE(f->displayText(), QString("5.0"));

    XReportFieldItem *missing = field("", "ds.nope");
    QVERIFY(!m_eval->evaluateField(missing));
    // A column that was not found must not leave a source behind, or later evaluations would read
    // through a wrong cache entry.
    QVERIFY(!missing->fieldData()->cachedDataSource);
}

void TestReportFields::fieldParameterConstant()
{
    XReportFieldItem *f = field("ftype=\"par\"", "text");
    QVERIFY(m_eval->evaluateField(f));
    QCOMPARE(f->displayText(), QString("plain words"));
    // Text without references cannot change during a run, so the first evaluation marks the value
    // as fixed. Later calls succeed without reading the parameter again, which is why the changed
    // text below is not seen.
    QVERIFY(f->itemData()->fixedValue());
    m_def->addParameter("text", "changed");
    QVERIFY(m_eval->evaluateField(f));
    QCOMPARE(f->displayText(), QString("plain words"));

    XReportFieldItem *live = field("ftype=\"par\"", "live");
    m_ds->first();
    QVERIFY(m_eval->evaluateField(live));
    QCOMPARE(live->displayText(), QString("row Alice"));
    // The text contains a $D reference, so it is evaluated anew for each record and must not be
    // marked as fixed.
    QVERIFY(!live->itemData()->fixedValue());
    m_ds->next();
    QVERIFY(m_eval->evaluateField(live));
    QCOMPARE(live->displayText(), QString("row Bob"));

    XReportFieldItem *number = field("ftype=\"par\" type=\"num\"", "price");
    QVERIFY(m_eval->evaluateField(number));
    QVERIFY(number->itemData()->fixedValue());
}

void TestReportFields::fieldSources_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    QTest::newRow("variable") << "ftype=\"var\"" << "x" << true << "10";
    // An unknown variable counts as a success and shows a marker text, whereas an unknown column
    // in a template makes the evaluation fail.
    QTest::newRow("unknown variable") << "ftype=\"var\"" << "nope" << true << "#VAR#";
    QTest::newRow("system variable") << "ftype=\"sys\"" << "appname" << true << "XReport";
    QTest::newRow("expression") << "ftype=\"exp\"" << "$D{ds.amount} * 2" << true << "10";
    // The quotation marks inside the value are escaped before it enters the script, otherwise they
    // would end the string early. The escapes are not counted: say "hi" has eight characters.
    QTest::newRow("expression with quote in value") << "ftype=\"exp\"" << "\"$D{ds.quote}\".length" << true << "8";
    QTest::newRow("expression with own quotes") << "ftype=\"exp\"" << "'a' + \"b\"" << true << "ab";
    // The error message becomes the display text. Its wording is the script engine's own, so this
    // row depends on the engine in use.
    QTest::newRow("failing expression") << "ftype=\"exp\"" << "nosuch + 1" << false
                                        << "ReferenceError: Can't find variable: nosuch";
    // The value keeps its escaping backslashes in the output, since a template inserts it without
    // running it as a script. The part between the percent brackets is run and gives 2.
    QTest::newRow("template") << "ftype=\"tpl\"" << "Q: $D{ds.quote} <% 1 + 1 %>" << true << "Q: say \\\"hi\\\" 2";
    QTest::newRow("template with failing token") << "ftype=\"tpl\"" << "$D{ds.nope}" << false << "N/A";
}

void TestReportFields::fieldSources()
{
    QFETCH(QString, attributes);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    // The texts contain quotation marks and angle brackets, which would break the definition
    // unescaped. The next check shows that the reader restores them.
    XReportFieldItem *f = field(attributes, text.toHtmlEscaped());
    QCOMPARE(f->text(), text);
    m_ds->first();
    QCOMPARE(m_eval->evaluateField(f), ok);
    QCOMPARE(f->displayText(), expected);
}

void TestReportFields::fieldEmptyText()
{
    XReportFieldItem *f = field("", "");
    // The text and the flag set here are markers: an empty field text must end the evaluation
    // before either of them is touched.
    f->setDisplayText("kept");
    f->itemData()->setSizeAdjusted(true);
    QVERIFY(!m_eval->evaluateField(f));
    QCOMPARE(f->displayText(), QString("kept"));
    QVERIFY(f->itemData()->sizeAdjusted());
}

void TestReportFields::fieldUnsupportedSource()
{
    XReportFieldItem *f = field("resource=\"file\" type=\"num\" formatting=\"1\" precision=\"2\"", "a.txt");
    f->itemData()->valueRef().setValue(1.5);
    // The evaluator has no way to read this source type and returns false. The value already in
    // the field is formatted all the same, so 1.5 appears with two decimals.
    QVERIFY(!m_eval->evaluateField(f));
    QCOMPARE(f->displayText(), QString("1.50"));
}

void TestReportFields::fieldFormatRoles()
{
    XReportFieldItem *f = field("forecolor=\"green\" alignmentH=\"left\"", "ds.name");
    m_ds->setUseFormatRoles(true);
    // Formatting is asked for by Qt's item data roles: 6 font, 7 alignment, 8 background, 9
    // foreground. Role 3 is announced too but never given a value.
    for (int role : { 6, 7, 8, 9, 3 })
        m_ds->addFormatRole(role);
    QFont bold;
    bold.setBold(true);
    // The key is row and role, so the formatting applies to row 0 and the following row has none.
    m_ds->roleValues.insert(qMakePair(0, 6), bold);
    m_ds->roleValues.insert(qMakePair(0, 7), int(Qt::AlignRight | Qt::AlignVCenter));
    // The background comes as a brush and the foreground as a plain colour, so both forms have to
    // be understood.
    m_ds->roleValues.insert(qMakePair(0, 8), QBrush(Qt::yellow));
    m_ds->roleValues.insert(qMakePair(0, 9), QColor(Qt::red));

    m_ds->first();
    QVERIFY(m_eval->evaluateField(f));
    QVERIFY(f->font().bold());
    QCOMPARE(f->alignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(f->backColor(), QColor(Qt::yellow));
    QCOMPARE(f->foreColor(), QColor(Qt::red));

    // The next cell has no formatting: the field returns to its own style.
    m_ds->next();
    QVERIFY(m_eval->evaluateField(f));
    // Without this return to the designed style, the formatting of one record would carry over to
    // the records after it.
    QVERIFY(!f->font().bold());
    QCOMPARE(f->alignment(), int(Qt::AlignLeft));
    QCOMPARE(f->backColor(), QColor(210, 210, 255));
    QCOMPARE(f->foreColor(), QColor("green"));
}

void TestReportFields::fieldEmptiness_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("empty");
    QTest::newRow("text empty") << "txt" << QVariant("") << true;
    QTest::newRow("text") << "txt" << QVariant("a") << false;
    // The text closes the type attribute early and opens a second one, giving type="num"
    // blankifzero="1" once it is inserted. The following row has the same zero without blanking,
    // and it is not empty.
    QTest::newRow("number blank zero") << "num\" blankifzero=\"1" << QVariant(0) << true;
    QTest::newRow("number zero") << "num" << QVariant(0) << false;
    QTest::newRow("date invalid") << "date" << QVariant(QDate()) << true;
    QTest::newRow("bool false") << "bool" << QVariant(false) << false;
    // A bool field counts as filled even without a valid value. For dates, custom values and
    // images an invalid value means empty.
    QTest::newRow("bool invalid") << "bool" << QVariant() << false;
    QTest::newRow("custom valid") << "cust" << QVariant(1) << false;
    QTest::newRow("custom invalid") << "cust" << QVariant() << true;
    QTest::newRow("image invalid") << "img" << QVariant() << true;
}

void TestReportFields::fieldEmptiness()
{
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    QFETCH(bool, empty);
    XReportFieldItem *f = field(QString("ftype=\"par\" type=\"%1\"").arg(type), "v");
    m_def->addParameter("v", value);
    f->updateValue(nullptr, m_eval);
    QCOMPARE(f->isEmpty(), empty);
    // Emptiness alone hides an item, as these fields have no print condition. The result is also
    // stored in the item, which the next check reads.
    QCOMPARE(m_eval->evaluateItemPrintWhen(f), !empty);
    QCOMPARE(f->itemData()->isVisible(), !empty);
}

void TestReportFields::fieldHideRepeated()
{
    XReportFieldItem *f = field("ftype=\"par\" hideRepeated=\"true\"", "v");
    QStringList shown;
    for (const char *text : { "A", "A", "B", "B", "A" }) {
        m_def->addParameter("v", QString::fromLatin1(text));
        // The first update marks the parameter text as fixed. Without clearing that, the field
        // would keep showing the first "A".
        f->itemData()->setFixedValue(false);
        f->updateValue(nullptr, m_eval);
        shown << (m_eval->evaluateItemPrintWhen(f) ? f->displayText() : QString());
    }
    // The value is compared with the one just before it, not with all earlier ones, so the last
    // "A" is shown again.
    QCOMPARE(shown, QStringList({ "A", "", "B", "", "A" }));
}

void TestReportFields::fieldPrintWhen()
{
    XReportFieldItem *f = field("printWhen=\"false\"", "ds.name");
    m_ds->first();
    f->updateValue(nullptr, m_eval);
    // The field has a text, so it is the print condition alone that hides it.
    QVERIFY(!f->isEmpty());
    QVERIFY(!m_eval->evaluateItemPrintWhen(f));
    XReportFieldItem *g = field("printWhen=\"$D{ds.flag}\"", "ds.name");
    QList<bool> visible;
    m_ds->seek(-1);
    while (m_ds->next()) {
        // The value is updated before the condition is checked, because the check also looks at
        // whether the field is empty.
        g->updateValue(nullptr, m_eval);
        visible << m_eval->evaluateItemPrintWhen(g);
    }
    QCOMPARE(visible, QList<bool>({ true, false, true }));
}

void TestReportFields::assignments_data()
{
    QTest::addColumn<QString>("line");
    // Tells whether the line was a usable assignment to a known variable. It does not tell whether
    // the script on the right succeeded.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");
    QTest::newRow("add") << "$V{x} += $D{ds.amount}" << true << 15.0;
    QTest::newRow("subtract") << "$V{x} -= 4" << true << 6.0;
    // The right side is worked out as a whole before the operator applies: 10 * (5 + 1) = 60, not
    // 10 * 5 + 1.
    QTest::newRow("multiply") << "$V{x} *= $D{ds.amount} + 1" << true << 60.0;
    QTest::newRow("divide") << "$V{x} /= 4" << true << 2.5;
    QTest::newRow("assign") << "$V{x} = $P{price} * 2" << true << 6.28318;
    // The right side ends at the next equals sign, so the script sees just "3 " and no comparison.
    QTest::newRow("assign cut at next equals") << "$V{x} = 3 == 3" << true << 3.0;
    QTest::newRow("assign from variable") << "$V{x} = $V{x} * 3" << true << 30.0;
    // A failing script leaves the variable at 10 and still returns true, so the rest of a block
    // goes on. The four rows after this one return false.
    QTest::newRow("script fails") << "$V{x} += nosuch" << true << 10.0;
    QTest::newRow("unknown variable") << "$V{y} += 1" << false << 10.0;
    QTest::newRow("no operator") << "$V{x} 5" << false << 10.0;
    QTest::newRow("empty right side") << "$V{x} +=   " << false << 10.0;
    QTest::newRow("empty left side") << "+= 3" << false << 10.0;
}

void TestReportFields::assignments()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    QFETCH(double, expected);
    // The label itself is not used. The load is needed because it puts the data source, "x" and
    // the parameters in place.
    loadSingle("<label/>");
    m_ds->first();
    QCOMPARE(XReportFieldItem::applyAssignment(line, m_eval), ok);
    QCOMPARE(m_def->variables().value("x")->value().toDouble(), expected);
}

void TestReportFields::assignmentBlock()
{
    loadSingle("<label/>");
    m_ds->first();
    XReportVariable *x = m_def->variables().value("x");
    // Lines that do not start with the variable reference are passed over: the colour, the blank
    // line and the indented one. Both kinds of line ending work. The result is (10 + 1) * 2 = 22.
    QVERIFY(XReportFieldItem::evaluateAssignment("color: red\r\n$V{x} += 1\r\n\r\n $V{x} += 100\n$V{x} *= 2", m_eval));
    QCOMPARE(x->value().toDouble(), 22.0);
    // The block stops at the first line that fails. The line before it has taken effect, 22 + 1 =
    // 23, and the 1000 after it is never added.
    QVERIFY(!XReportFieldItem::evaluateAssignment("$V{x} += 1\n$V{nope} += 1\n$V{x} += 1000", m_eval));
    QCOMPARE(x->value().toDouble(), 23.0);
}

void TestReportFields::renderOnOutputs_data()
{
    QTest::addColumn<int>("type");
    // Tells whether the item draws itself with the output's painter. The call to renderItem() is
    // expected for every type in the table.
    QTest::addColumn<bool>("painted");
    QTest::newRow("image") << 6 << true;
    QTest::newRow("preview") << 0 << true;
    QTest::newRow("pdf") << 3 << true;
    QTest::newRow("text") << 7 << false;
    QTest::newRow("html") << 9 << false;
    QTest::newRow("counting") << 14 << false;
    QTest::newRow("unused code 4") << 4 << false;
}

void TestReportFields::renderOnOutputs()
{
    QFETCH(int, type);
    QFETCH(bool, painted);
    auto *label = static_cast<XReportLabelItem *>(loadSingle(
        "<label posX=\"10\" posY=\"5\" width=\"40\" height=\"10\" bgMode=\"op\" backcolor=\"#00ff00\""
        " forecolor=\"#0000ff\" fontSize=\"20\">WWW</label>"));
    TestOutput output(type);
    // The point is an offset in mm that is added to the item's own position, here (5, 5) to (10,
    // 5).
    label->renderTo(&output, QPointF(5, 5));
    QCOMPARE(output.rendered.size(), 1);
    QCOMPARE(output.rendered.at(0).first, static_cast<XReportItem *>(label));
    // (5 + 10) mm and (5 + 5) mm at 96 dpi; 40 x 10 mm.
    QCOMPARE(output.rendered.at(0).second, QRectF(57, 38, 151, 38));
    // The background covers 151 x 38 = 5738 pixels less the letters, well above 1000. An unpainted
    // image is plain white and gives 0.
    QCOMPARE(output.countColor(QColor(0, 255, 0)) > 1000, painted);
    // The limit is low because only pixels in the pure text colour count, not the blended edges of
    // the letters.
    QCOMPARE(output.countColor(QColor(0, 0, 255)) > 10, painted);
}

void TestReportFields::autoHeight()
{
    XReportFieldItem *f = field("ftype=\"par\" autoHeight=\"1\" wordbreak=\"1\" width=\"20\" height=\"5\"", "long");
    m_def->addParameter("long", QString("word ").repeated(40));
    f->updateValue(nullptr, m_eval);

    TestOutput counting(14);
    // A counting output does no measuring, so the field must stay marked as not adjusted.
    // Otherwise the image output below would take the designed height as final.
    f->adjustSize(&counting);
    QVERIFY(!f->itemData()->sizeAdjusted());
    TestOutput image(6);
    f->adjustSize(&image);
    QVERIFY(f->itemData()->sizeAdjusted());
    const QSizeF grown = f->currentSizeMM();
    // 20 mm are 75.6 pixels at 96 dpi, rounded to 76, which is about 20.1 mm. The width therefore
    // differs slightly from the designed one.
    QCOMPARE(grown.width(), 76 * 25.4 / 96); // whole pixels back to mm
    QVERIFY(grown.height() > 15);

    // A new value is measured again.
    m_def->addParameter("long", "short");
    // The long text was marked as fixed by the first update, so the changed parameter is read only
    // after this.
    f->itemData()->setFixedValue(false);
    f->updateValue(nullptr, m_eval);
    // The new value has cleared the mark. If it stayed set, the field would keep the height of the
    // long text.
    QVERIFY(!f->itemData()->sizeAdjusted());
    f->adjustSize(&image);
    QVERIFY(f->currentSizeMM().height() < grown.height());

    // Without autoHeight or pins the designed size stays.
    XReportFieldItem *fixed = field("ftype=\"par\" width=\"20\" height=\"5\"", "long");
    fixed->updateValue(nullptr, m_eval);
    fixed->adjustSize(&image);
    // Exactly the designed numbers, without the rounding to whole pixels that a measured size goes
    // through.
    QCOMPARE(fixed->currentSizeMM(), QSizeF(20, 5));
}

void TestReportFields::rotation()
{
    auto *label = static_cast<XReportLabelItem *>(loadSingle(
        "<label posX=\"10\" posY=\"5\" width=\"40\" height=\"10\" forecolor=\"#0000ff\" fontSize=\"20\""
        " rotation=\"90\">WWW</label>"));
    TestOutput output(6);
    // The height of one line of text on this output, which is the width of the strip the turned
    // text may fill.
    const double h = label->textRectOn(&output).height();
    label->renderTo(&output, QPointF(5, 5));
    // The rectangle reported is the unrotated one.
    QCOMPARE(output.rendered.at(0).second, QRectF(57, 38, 151, 38));
    // Turned clockwise about (x + h/2, y + h/2): the text runs down from the
    // top left corner within a strip h wide.
    output.painter()->end();
    int inside = 0, outside = 0;
    for (int y = 0; y < output.image.height(); ++y) {
        for (int x = 0; x < output.image.width(); ++x) {
            if (output.image.pixelColor(x, y) != QColor(0, 0, 255))
                continue;
            // The square of side h at the top left corner (57, 38) turns onto itself, so the text
            // keeps that corner and runs downwards from it. Pixels left of 57, right of 57 + h or
            // above 38 would mean a wrong turning point or direction.
            if (x >= 57 && x <= 57 + h && y >= 38)
                ++inside;
            else
                ++outside;
        }
    }
    // Opened again so that the output's destructor finds an active painter to end.
    output.painter()->begin(&output.image);
    QVERIFY(inside > 50);
    QCOMPARE(outside, 0);
}

// The application object created by this macro has to exist before fonts are used, and the tests
// measure and paint text.
QTEST_MAIN(TestReportFields)
#include "tst_report_fields.moc"
