// Definition model: bands and their order keys, tables and reset, sections,
// groups, variables, page options, unit scale and item style.

#include "probes.h"
#include "testsuites.h"

#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreportgroup.h"
#include "xreportitemstyle.h"
#include "xreportpageoption.h"
#include "xreportsection.h"
#include "xreportunitscale.h"
#include "xreportvariable.h"
#include "xreportxmldefreader.h"

#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <cmath>

// Qt Test runs the private slots in declaration order. A slot ending in _data fills the rows for
// the slot named without that ending, which then runs once per row. Each test builds its own
// objects, so no definition state passes from one to the next.
class TestReportModel : public QObject
{
    Q_OBJECT

private slots:
    void secondPageHeaderReplacesFirst();
    void bandKeysAndIds();
    void detailsAndGroupKeys();
    void resetKeepsApplicationTables();
    void destructorLeavesCustomDataSources();
    void deletedCustomDataSourceLeavesTable();
    void repeatedVariableTakesOverFields();
    void errorHolder();
    void parameters();

    void snapping_data();
    void snapping();
    void groupValues();

    void variables_data();
    void variables();
    void averageReplay();
    void countValueTypes();
    void setNumber();

    void pageOptionsDefaults();
    void pageOptionsRead_data();
    void pageOptionsRead();
    void pageOptionsLanguages();
    void pageOptionsKeptAcrossRuns();
    void paperTable();

    void unitScale_data();
    void unitScale();

    void itemStyle_data();
    void itemStyle();
    void itemStyleTags();
    void itemStyleWithEvaluator();
};

void TestReportModel::secondPageHeaderReplacesFirst()
{
    XReportDef def;
    // QPointer turns null when its object is destroyed, so the check below proves that the second
    // addPageHeader deletes the first band at once rather than merely unlinking it. No event loop
    // runs here that could carry out a deferred delete.
    QPointer<XReportSection> first = def.addPageHeader();
    XReportSection *second = def.addPageHeader();
    QVERIFY(first.isNull());
    QCOMPARE(def.pageHeader(), second);
    QCOMPARE(second->orderKey(), 1);
    QCOMPARE(second->id(), QStringLiteral("PH"));
    QCOMPARE(second->type(), int(XReportSection::PageHeader));
}

// The keys give the bands their order on the report whatever order they were added in: report
// header 5, details from 150 upwards, report footer 999995, page footer 999999. That is why the
// footer is deliberately added first here.
void TestReportModel::bandKeysAndIds()
{
    XReportDef def;
    XReportSection *pf = def.addPageFooter();
    XReportSection *rh = def.addReportHeader();
    XReportSection *rf = def.addReportFooter();
    QCOMPARE(pf->type(), 1);
    QCOMPARE(pf->id(), QStringLiteral("PF"));
    QCOMPARE(pf->orderKey(), 999999);
    QCOMPARE(rh->type(), 5);
    QCOMPARE(rh->id(), QStringLiteral("RH"));
    QCOMPARE(rh->orderKey(), 5);
    QCOMPARE(rf->type(), 6);
    QCOMPARE(rf->id(), QStringLiteral("RF"));
    QCOMPARE(rf->orderKey(), 999995);
    QCOMPARE(rf->parent(), &def);
}

// Detail n gets key 100 * n + 50, which leaves room on both sides for its groups. For detail 1,
// headers count up from 101 and footers count down from 199, so sorting gives 101, 102, 150, 198,
// 199 and the first group encloses the second.
void TestReportModel::detailsAndGroupKeys()
{
    XReportDef def;
    XReportSection *d1 = def.addDetail();
    XReportGroup *g0 = def.addGroup(d1);
    XReportGroup *g1 = def.addGroup(d1);
    XReportSection *h0 = def.addGroupHeader(g0);
    XReportSection *f0 = def.addGroupFooter(g0);
    XReportSection *h1 = def.addGroupHeader(g1);
    XReportSection *f1 = def.addGroupFooter(g1);
    // Added after four group bands, yet numbered Detail2 and Detail3: group headers and footers do
    // not use up detail numbers.
    XReportSection *d2 = def.addDetail();
    XReportSection *d3 = def.addDetail();

    QCOMPARE(d1->id(), QStringLiteral("Detail1"));
    QCOMPARE(d2->id(), QStringLiteral("Detail2"));
    QCOMPARE(d3->id(), QStringLiteral("Detail3"));
    QCOMPARE(d1->orderKey(), 150);
    QCOMPARE(d2->orderKey(), 250);
    QCOMPARE(d3->orderKey(), 350);
    QCOMPARE(d1->type(), 4);
    QCOMPARE(h0->orderKey(), 101);
    QCOMPARE(h1->orderKey(), 102);
    QCOMPARE(f0->orderKey(), 199);
    QCOMPARE(f1->orderKey(), 198);
    QCOMPARE(h0->type(), 2);
    QCOMPARE(f0->type(), 3);
    QCOMPARE(h0->group(), g0);
    QCOMPARE(g0->header(), h0);
    QCOMPARE(g1->footer(), f1);
    QCOMPARE(g0->detail(), d1);
    QCOMPARE(def.groupSections().size(), 4);
    QCOMPARE(d1->groups().size(), 2);
}

void TestReportModel::resetKeepsApplicationTables()
{
    XReportDef def;
    QStandardItemModel model;
    // Locals are destroyed in reverse order, so custom and model go before def does. The
    // definition must therefore cope with registered objects that die first, which
    // deletedCustomDataSourceLeavesTable checks directly.
    MemoryDataSource custom(nullptr, XReportDataSource::Custom);
    custom.setID(QStringLiteral("app"));
    def.addDataSource(&custom);
    // The definition is the parent of this source, and the guarded pointer shows whether the reset
    // destroys it or only drops it from the table.
    QPointer<MemoryDataSource> own = new MemoryDataSource(&def);
    own->setID(QStringLiteral("own"));
    def.addDataSource(own);
    def.addParameter(QStringLiteral("p"), 5);
    def.addItemModel(QStringLiteral("m"), &model);
    def.stringLists().insert(QStringLiteral("s"), QStringList{QStringLiteral("a")});
    def.addPageHeader();
    def.addDetail();
    XReportVariable *var = new XReportVariable;
    var->setId(QStringLiteral("v"));
    def.addVariable(var);
    def.addFieldItem(nullptr);

    // With false, what the application supplied stays: custom source, parameters, item models and
    // string lists. What belongs to the loaded definition goes: sections, variables, field items
    // and its own data source, which is also deleted.
    def.reset(false);
    QCOMPARE(def.dataSource(QStringLiteral("app")), &custom);
    QVERIFY(own.isNull());
    QCOMPARE(def.dataSource(QStringLiteral("own")), nullptr);
    QCOMPARE(def.parameterValue(QStringLiteral("p")), QVariant(5));
    QCOMPARE(def.itemModels().value(QStringLiteral("m")), &model);
    QCOMPARE(def.stringLists().size(), 1);
    QCOMPARE(def.pageHeader(), nullptr);
    QVERIFY(def.details().isEmpty());
    QVERIFY(def.variables().isEmpty());
    QVERIFY(def.fieldItems().isEmpty());

    // True empties the parameters and string lists as well. The custom source still stays, because
    // dropping it takes the last argument, as in destructorLeavesCustomDataSources.
    def.reset(true);
    QVERIFY(def.parameters().isEmpty());
    QVERIFY(def.stringLists().isEmpty());
    // Item models are never emptied by a reset.
    QCOMPARE(def.itemModels().size(), 1);
    QCOMPARE(def.dataSource(QStringLiteral("app")), &custom);
}

void TestReportModel::destructorLeavesCustomDataSources()
{
    // Declared outside the inner block so that it outlives the definition. It sits on the stack,
    // so a delete by the definition would be undefined behaviour.
    MemoryDataSource custom(nullptr, XReportDataSource::Custom);
    custom.setID(QStringLiteral("app"));
    // The count already includes custom, and comparing against it keeps the test independent of
    // sources created elsewhere.
    const int before = MemoryDataSource::alive;
    {
        XReportDef def;
        def.addDataSource(&custom);
        MemoryDataSource *own = new MemoryDataSource(&def);
        own->setID(QStringLiteral("own"));
        def.addDataSource(own);
        QCOMPARE(MemoryDataSource::alive, before + 1);
        // Even a reset that drops custom sources does not delete them.
        def.reset(true, true, true, true, false);
        QCOMPARE(def.dataSource(QStringLiteral("app")), nullptr);
        QCOMPARE(MemoryDataSource::alive, before);
        // Entered again so that the destructor, too, runs with a custom source in the table; the
        // reset just above has removed it.
        def.addDataSource(&custom);
    }
    QCOMPARE(MemoryDataSource::alive, before);
    QCOMPARE(custom.id(), QStringLiteral("app"));
}

void TestReportModel::deletedCustomDataSourceLeavesTable()
{
    XReportDef def;
    MemoryDataSource *custom = new MemoryDataSource(nullptr, XReportDataSource::Custom);
    custom->setID(QStringLiteral("app"));
    def.addDataSource(custom);
    QStandardItemModel *model = new QStandardItemModel;
    def.addItemModel(QStringLiteral("m"), model);
    // Deleting the objects from outside must remove their entries from both tables without any
    // call to the definition.
    delete custom;
    delete model;
    QCOMPARE(def.dataSource(QStringLiteral("app")), nullptr);
    QVERIFY(def.dataSources().isEmpty());
    QVERIFY(def.itemModels().isEmpty());
    // A reset goes over the same tables, so an entry left behind would make it touch a destroyed
    // object.
    def.reset(false);
}

void TestReportModel::repeatedVariableTakesOverFields()
{
    XReportDef def;
    XReportVariable *first = new XReportVariable;
    first->setId(QStringLiteral("total"));
    def.addVariable(first);
    // This one lives on the stack and the definition never takes it over. Adding an id that is
    // already present copies the fields into the variable entered first, so pointers to that one
    // stay valid and the table still holds one entry.
    XReportVariable second;
    second.setId(QStringLiteral("total"));
    second.setFunction(QStringLiteral("sum"));
    second.setScope(QStringLiteral("page"));
    second.setExpression(QStringLiteral("$D{ds.amount}"));
    second.setValue(QVariant(7.5), 1);
    def.addVariable(&second);
    QCOMPARE(def.variables().size(), 1);
    XReportVariable *entered = def.variables().value(QStringLiteral("total"));
    QCOMPARE(entered, first);
    QCOMPARE(entered->function(), int(XReportVariable::Sum));
    QCOMPARE(entered->scope(), int(XReportVariable::PageScope));
    QCOMPARE(entered->expression(), QStringLiteral("$D{ds.amount}"));
    // The current value is carried over too, not only the settings.
    QCOMPARE(entered->value(), QVariant(7.5));
}

void TestReportModel::errorHolder()
{
    XReportDef def;
    XReportError *error = def.error();
    QVERIFY(error->isOK());
    QCOMPARE(error->errorCode(), 0);
    error->setError(QStringLiteral("broken"), -1);
    QVERIFY(error->hasError());
    QCOMPARE(error->errorMsg(), QStringLiteral("broken"));
    QCOMPARE(error->errorCode(), -1);
    // An empty message means no error, even with code -1: the state follows the text and not the
    // code.
    error->setError(QString(), -1);
    QVERIFY(!error->hasError());
    QVERIFY(error->isOK());

    QSignalSpy spy(&def, &XReportDef::zintNotFound);
    def.notifyZintNotFound();
    QCOMPARE(spy.count(), 1);
}

void TestReportModel::parameters()
{
    XReportDef def;
    // An unknown name gives an invalid QVariant, which lets callers tell a missing parameter from
    // one that holds a value.
    QVERIFY(!def.parameterValue(QStringLiteral("never")).isValid());
    def.addParameter(QStringLiteral("a"), 1);
    // False merges: the existing a goes from 1 to 2 and b is added. True, used below, empties the
    // table first, so only c is left.
    def.addParameters({{QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}}, false);
    QCOMPARE(def.parameterValue(QStringLiteral("a")), QVariant(2));
    QCOMPARE(def.parameterValue(QStringLiteral("b")), QVariant(3));
    def.addParameters({{QStringLiteral("c"), 4}}, true);
    QCOMPARE(def.parameters().size(), 1);
}

// With snapping on, values go to the nearest multiple of 6, and a tie goes toward zero: 10 gives
// 12, while 9 lies midway between 6 and 12 and gives 6. With snapping off, the fraction is cut
// toward zero, so -3.7 gives -3 and not -4.
void TestReportModel::snapping_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("on 8") << true << 8.0 << 6.0;
    QTest::newRow("on 9 tie toward zero") << true << 9.0 << 6.0;
    QTest::newRow("on 10") << true << 10.0 << 12.0;
    QTest::newRow("on -10") << true << -10.0 << -12.0;
    QTest::newRow("on 8.9") << true << 8.9 << 6.0;
    QTest::newRow("off 8.9") << false << 8.9 << 8.0;
    QTest::newRow("off -3.7") << false << -3.7 << -3.0;
}

void TestReportModel::snapping()
{
    QFETCH(bool, on);
    QFETCH(double, value);
    QFETCH(double, expected);
    XReportSection section;
    // The two axes have separate switches. Both are set alike so that one expected value serves
    // snapX, snapY and the point version.
    section.setSnapHorizontal(on);
    section.setSnapVertical(on);
    QCOMPARE(section.snapX(value), expected);
    QCOMPARE(section.snapY(value), expected);
    QCOMPARE(section.snapToGrid(QPointF(value, value)), QPointF(expected, expected));
}

// A new group counts as changed before it has seen a value, so the first record can open it. After
// that, the flag only tells whether the latest value differs from the one before.
void TestReportModel::groupValues()
{
    XReportGroup group;
    QVERIFY(group.isChanged());
    QCOMPARE(group.currentValue(), QStringLiteral("**CC**"));
    // Feeding in the starting text itself clears the flag, which shows that it has no special
    // handling beyond being the first value to compare with.
    group.updateValue(QStringLiteral("**CC**"));
    QVERIFY(!group.isChanged());
    group.updateValue(QStringLiteral("a"));
    QVERIFY(group.isChanged());
    group.updateValue(QStringLiteral("a"));
    QVERIFY(!group.isChanged());
    // The comparison respects case, so A after a is a change.
    group.updateValue(QStringLiteral("A"));
    QVERIFY(group.isChanged());
    group.reset();
    QVERIFY(group.isChanged());
    QCOMPARE(group.currentValue(), QStringLiteral("**CC**"));
}

// Each expected list holds the value after every single input, not just the final one, so both
// lists of a row must have the same length. The rows also show that function names are matched
// without regard to case.
void TestReportModel::variables_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<double>("init");
    QTest::addColumn<QVariantList>("inputs");
    QTest::addColumn<QVariantList>("expected");
    // The initial value takes part in a maximum, so 0 beats both negative inputs. A minimum does
    // not start from it: in the next row the first input 4 replaces it although 0 is smaller.
    QTest::newRow("max stays at init") << "max" << 0.0 << QVariantList{-3, -5} << QVariantList{0.0, 0.0};
    QTest::newRow("min") << "MIN" << 0.0 << QVariantList{4, 2, 7} << QVariantList{4.0, 2.0, 2.0};
    // Text that is no number adds 0, and numeric text is converted: 1.5 + 2 = 3.5, then + 0, then
    // + 3 = 6.5.
    QTest::newRow("sum with text") << "Sum" << 1.5 << QVariantList{2, QStringLiteral("x"), QStringLiteral("3")}
                                   << QVariantList{3.5, 3.5, 6.5};
    // Population deviation, the root of the mean of squares minus the squared mean, divided by n
    // and not n - 1. After 2, 4, 4 that is 36 / 3 - (10 / 3)^2 = 8 / 9; after all eight inputs it
    // is 232 / 8 - 5^2 = 4, whose root is 2.
    QTest::newRow("std") << "std" << 0.0 << QVariantList{2, 4, 4, 4, 5, 5, 7, 9}
                         << QVariantList{0.0, 1.0, std::sqrt(8.0 / 9.0), std::sqrt(0.75), std::sqrt(0.96), 1.0,
                                         std::sqrt(151.0 / 7 - (31.0 / 7) * (31.0 / 7)), 2.0};
    // The initial 2.7 is cut to 2 before counting, so the results are 3 and 4. The inputs
    // themselves play no part in a count.
    QTest::newRow("count with init") << "count" << 2.7 << QVariantList{1, 1} << QVariantList{3, 4};
    QTest::newRow("unknown is count") << "median" << 0.0 << QVariantList{9} << QVariantList{1};
    // A count starts from a number truncated into a billion either way, so
    // counting never leaves int's range; NaN starts at 0.
    QTest::newRow("count from a huge init") << "count" << 1e20 << QVariantList{1} << QVariantList{1000000001};
    QTest::newRow("count from a huge negative init") << "count" << -1e20 << QVariantList{1} << QVariantList{-999999999};
    QTest::newRow("count from NaN") << "count" << std::nan("") << QVariantList{1, 1} << QVariantList{1, 2};
    // A minimum has to start above even such large inputs; with a lower start, 1e300 would never
    // show up as the first result.
    QTest::newRow("min from its start") << "min" << 0.0 << QVariantList{1e300, 5} << QVariantList{1e300, 5.0};
}

void TestReportModel::variables()
{
    QFETCH(QString, function);
    QFETCH(double, init);
    QFETCH(QVariantList, inputs);
    QFETCH(QVariantList, expected);
    XReportVariable var;
    var.setFunction(function);
    var.setInitValue(init);
    // Comes after the function and initial value are set, so that the run starts from them.
    var.reset();
    for (int i = 0; i < inputs.size(); ++i) {
        var.update(inputs.at(i), 0);
        const QVariant want = expected.at(i);
        // The type of the expected value picks the comparison: doubles get a tolerance because
        // roots and quotients are inexact, while counts must match exactly.
        if (want.type() == QVariant::Double)
            QVERIFY2(qAbs(var.value().toDouble() - want.toDouble()) < 1e-9,
                     qPrintable(QStringLiteral("step %1: %2").arg(i).arg(var.value().toDouble())));
        else
            QCOMPARE(var.value(), want);
        QCOMPARE(var.displayType(), 1);
    }
}

void TestReportModel::averageReplay()
{
    XReportVariable var;
    var.setFunction(QStringLiteral("AVERAGE"));
    var.reset();
    var.update(2, 0);
    var.update(4, 0);
    QCOMPARE(var.value().toDouble(), 3.0);
    // Replay takes a position counted from 1 and brings back the value as it stood after that
    // update: 2 after the first input, (2 + 4) / 2 = 3 after the second.
    var.replay(1);
    QCOMPARE(var.value().toDouble(), 2.0);
    var.replay(2);
    QCOMPARE(var.value().toDouble(), 3.0);
}

void TestReportModel::countValueTypes()
{
    XReportVariable count;
    count.reset();
    // Before any update a count holds a double, and the first update turns it into an int. Code
    // that looks at the variant's type must expect both.
    QCOMPARE(count.value().type(), QVariant::Double);
    QCOMPARE(count.value().toDouble(), 0.0);
    count.update(QStringLiteral("anything"), 0);
    QCOMPARE(count.value().type(), QVariant::Int);
    QCOMPARE(count.value().toInt(), 1);

    XReportVariable min;
    min.setFunction(QStringLiteral("min"));
    min.reset();
    QCOMPARE(min.value().toDouble(), 1.79769e308);

    XReportVariable std;
    std.setFunction(QStringLiteral("std"));
    std.reset();
    std.update(3, 1); // taking back from an empty list leaves it empty
    QVERIFY(std.values().isEmpty());
    // With no values the deviation has no result. NaN is not equal even to itself, so it needs
    // isnan and not QCOMPARE.
    QVERIFY(std::isnan(std.value().toDouble()));

    XReportVariable scoped;
    scoped.setScope(QStringLiteral("group"));
    QCOMPARE(scoped.scope(), 2);
    // An unknown scope name falls back to 0 without an error, just as an unknown function name
    // falls back to count.
    scoped.setScope(QStringLiteral("week"));
    QCOMPARE(scoped.scope(), 0);
}

void TestReportModel::setNumber()
{
    XReportVariable count;
    // For a count the number is cut to a whole one, and count() follows value(). A sum keeps the
    // fraction, and later updates go on from there: 4.5 + 1 = 5.5.
    count.setNumber(4.9);
    QCOMPARE(count.value(), QVariant(4));
    QCOMPARE(count.count(), 4);
    XReportVariable sum;
    sum.setFunction(QStringLiteral("sum"));
    sum.setNumber(4.5);
    QCOMPARE(sum.value(), QVariant(4.5));
    sum.update(1, 0);
    QCOMPARE(sum.value(), QVariant(5.5));

    // A number beyond int's range sets a count a billion from zero.
    count.setNumber(-1e30);
    QCOMPARE(count.value(), QVariant(-1000000000));
    count.update(1, 0);
    QCOMPARE(count.value(), QVariant(-999999999));
    count.setNumber(std::nan(""));
    QCOMPARE(count.value(), QVariant(0));
}

void TestReportModel::pageOptionsDefaults()
{
    XReportPageOption option;
    QCOMPARE(option.paperSize(), 0);
    QCOMPARE(option.pageSize(), QSizeF(210, 297));
    // The default margins take 210 - 170 = 40 off the width and 297 - 267 = 30 off the height.
    QCOMPARE(option.printableSize(), QSizeF(170, 267));
    QCOMPARE(option.defaultFont().family(), QStringLiteral("Arial"));
    QCOMPARE(option.defaultFont().pointSize(), 10);
    QCOMPARE(option.encoding(), QStringLiteral("UTF-8"));
    QCOMPARE(option.backgroundColor(), QColor(Qt::white));
    QCOMPARE(option.languages(), QStringLiteral("00"));
    QCOMPARE(option.htmlBodyStyle(), QStringLiteral("{DEFAULT}"));
    QVERIFY(option.dataTrimming());
    QCOMPARE(option.reportName(), QStringLiteral("Untitled"));
}

// Runs the given child elements through option.read and returns its result, which is true on a
// read error. The caller owns the option, so it can be passed in again to see what a second read
// keeps.
static bool readOptions(XReportPageOption &option, const QString &children)
{
    XReportDef def;
    XReportXMLDefReader reader(&def);
    reader.addData(QStringLiteral("<options>") + children + QStringLiteral("</options>"));
    // read expects the reader to stand on the start tag of the options element, so the document
    // start and that tag are consumed here first.
    reader.readNext(); // start document
    reader.readNext(); // <options>
    return option.read(&reader);
}

// Orientation and paper size may come in either order, and the size is that of the turned page.
// Orientation texts are matched exactly: x and Portrait both turn the page, and neither is an
// error. Paper names ignore case.
void TestReportModel::pageOptionsRead_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("paper");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("landscape then a3") << "<orientation>landscape</orientation><pagesize>a3</pagesize>" << 8 << QSizeF(420, 297);
    QTest::newRow("letter then landscape") << "<pagesize>Letter</pagesize><orientation>x</orientation>" << 2 << QSizeF(279, 216);
    // Turning swaps width and height; it does not put the longer side across. A custom 100 by 50
    // page therefore becomes 50 by 100.
    QTest::newRow("custom then landscape") << "<pagesize width='100' height='50'>CUSTOM</pagesize><orientation>landscape</orientation>"
                                           << 30 << QSizeF(50, 100);
    // A name that is not in the table is treated as custom, number 30, and without width and
    // height attributes the size is 0 by 0.
    QTest::newRow("unknown name") << "<pagesize>Postcard</pagesize>" << 30 << QSizeF(0, 0);
    QTest::newRow("custom lower case") << "<pagesize width='80' height='60'>custom</pagesize>" << 30 << QSizeF(80, 60);
    QTest::newRow("capital Portrait is landscape") << "<orientation>Portrait</orientation>" << 0 << QSizeF(297, 210);
    // The table holds ledger as wider than high, so it is 432 by 279 without any orientation
    // element.
    QTest::newRow("ledger portrait") << "<pagesize>LEDGER</pagesize>" << 28 << QSizeF(432, 279);
}

void TestReportModel::pageOptionsRead()
{
    QFETCH(QString, xml);
    QFETCH(int, paper);
    QFETCH(QSizeF, size);
    XReportPageOption option;
    QVERIFY(!readOptions(option, xml));
    QCOMPARE(option.paperSize(), paper);
    QCOMPARE(option.pageSize(), size);
}

void TestReportModel::pageOptionsLanguages()
{
    XReportPageOption option;
    // One document covers several conversions: an empty langrole gives 1, TRUE is accepted in
    // capitals, and columns that are no number give 0. The unknown element is skipped with its
    // nested child, which the encoding read after it proves.
    readOptions(option, QStringLiteral(
        "<langrole></langrole><language>enzh</language><fontstyle>BU</fontstyle>"
        "<fontname>Liberation Serif</fontname><fontsize>12</fontsize><doublePass>TRUE</doublePass>"
        "<topmargin>7.5</topmargin><columns>x</columns><backcolor>#102030</backcolor>"
        "<htmlBodyStyle>color:red</htmlBodyStyle><customdata>cd</customdata><dataTrimming>no</dataTrimming>"
        "<unknown><deep>1</deep></unknown><encoding>GBK</encoding>"));
    QCOMPARE(option.languageRole(), 1);
    QCOMPARE(option.languages(), QStringLiteral("enzh"));
    // The language list is a run of two-letter codes, so enzh starts with en, and that one is also
    // current after reading.
    QCOMPARE(option.currentLanguage(), QStringLiteral("en"));
    QCOMPARE(option.firstLanguage(), QStringLiteral("en"));
    QVERIFY(option.defaultFont().bold());
    QVERIFY(option.defaultFont().underline());
    QVERIFY(!option.defaultFont().italic());
    QCOMPARE(option.defaultFont().family(), QStringLiteral("Liberation Serif"));
    QCOMPARE(option.defaultFont().pointSize(), 12);
    QVERIFY(option.doublePass());
    QCOMPARE(option.topMargin(), 7.5);
    QCOMPARE(option.columns(), 0);
    QCOMPARE(option.backgroundColor(), QColor(0x10, 0x20, 0x30));
    QCOMPARE(option.htmlBodyStyle(), QStringLiteral("color:red"));
    QCOMPARE(option.customData(), QStringLiteral("cd"));
    QVERIFY(!option.dataTrimming());
    QCOMPARE(option.encoding(), QStringLiteral("GBK"));

    XReportPageOption lower;
    // Style letters count only as capitals, so bu sets nothing. An explicit 0 for langrole stays
    // 0, unlike the empty element above.
    readOptions(lower, QStringLiteral("<fontstyle>bu</fontstyle><langrole>0</langrole>"));
    QVERIFY(!lower.defaultFont().bold());
    QVERIFY(!lower.defaultFont().underline());
    QCOMPARE(lower.languageRole(), 0);

    // A child element inside a text element is a read error.
    XReportPageOption broken;
    QVERIFY(readOptions(broken, QStringLiteral("<encoding><b/></encoding>")));
}

void TestReportModel::pageOptionsKeptAcrossRuns()
{
    XReportPageOption option;
    readOptions(option, QStringLiteral("<backcolor>red</backcolor><doublePass>true</doublePass>"));
    // The second read names neither the colour nor the double pass. The colour keeps its earlier
    // value while the double pass goes back to false, so reusing an option object clears only part
    // of it.
    readOptions(option, QStringLiteral("<columns>2</columns>"));
    QCOMPARE(option.backgroundColor(), QColor(Qt::red));
    QVERIFY(!option.doublePass());
    QCOMPARE(option.columns(), 2);
}

void TestReportModel::paperTable()
{
    // Numbers outside the table give the custom name rather than an empty text.
    QCOMPARE(XReportPageOption::paperSizeName(99), QStringLiteral("CUSTOM"));
    QCOMPARE(XReportPageOption::paperSizeName(2), QStringLiteral("LETTER"));
    XReportPageOption option;
    // The second argument 1 turns the page, so the 148 by 210 sheet comes out as 210 by 148.
    option.setPaperSize(9, 1);
    QCOMPARE(option.pageSize(), QSizeF(210, 148));
    option.setPageSize(QStringLiteral("CUSTOM"), QSizeF(100, 40));
    // Number 30 has no fixed size and works on the one stored by the call before: 100 by 40 turned
    // is 40 by 100.
    option.setPaperSize(30, 1);
    QCOMPARE(option.pageSize(), QSizeF(40, 100));
    option.setReportType(QStringLiteral("TextDoc"));
    QCOMPARE(option.reportType(), 1);
    option.setReportType(QStringLiteral("other"));
    QCOMPARE(option.reportType(), 0);
}

void TestReportModel::unitScale_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("mm");
    QTest::addColumn<int>("pixels");
    QTest::newRow("zero") << 96.0 << 0.0 << 0;
    QTest::newRow("10mm") << 96.0 << 10.0 << 38;
    QTest::newRow("210mm") << 96.0 << 210.0 << 794;
    QTest::newRow("297mm") << 96.0 << 297.0 << 1123;
    QTest::newRow("2.5 up") << 25.4 << 2.5 << 3;
    QTest::newRow("-0.5 toward +inf") << 25.4 << -0.5 << 0;
    QTest::newRow("-0.51") << 25.4 << -0.51 << -1;
    QTest::newRow("-2.5") << 25.4 << -2.5 << -2;
    QTest::newRow("-2.6") << 25.4 << -2.6 << -3;
}

void TestReportModel::unitScale()
{
    QFETCH(double, dpi);
    QFETCH(double, mm);
    QFETCH(int, pixels);
    XReportUnitScale scale;
    scale.setDpi(dpi);
    QCOMPARE(scale.mmToPixel(mm), pixels);
    // The way back works only from the unrounded pixels. From whole pixels 10 mm would return as
    // 38 * 25.4 / 96, about 10.05 mm.
    QVERIFY(qAbs(scale.pixelToMm(scale.mmToRealPixel(mm)) - mm) < 1e-9);
    QCOMPARE(scale.mmToPixelPoint(QPointF(mm, mm)), QPointF(pixels, pixels));
    QCOMPARE(scale.mmToPixelSize(QSizeF(mm, mm)), QSizeF(pixels, pixels));
}

// Each line of a format code is a tag, a colon and a value. Only unknown or empty tags are errors
// here; a value that cannot be used, such as an unknown colour, is passed over and the parse still
// succeeds.
void TestReportModel::itemStyle_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty tag") << ":red" << false << "Invalid tag: ";
    QTest::newRow("font-size 0") << "font-size: 0" << true << "";
    QTest::newRow("font-size fraction") << "font-size: 12.5" << true << "";
    QTest::newRow("capital tag") << "COLOR: blue" << true << "";
    QTest::newRow("bad colour") << "color: nosuchcolour" << true << "";
    QTest::newRow("unknown tag") << "shadow: 2" << false << "Invalid tag: shadow";
    QTest::newRow("assignment skipped") << "$V{total} += 1" << true << "";
    QTest::newRow("tag without colon") << "bold" << true << "";
    // A lone colon gets a message with its line number, unlike an empty tag followed by a value.
    QTest::newRow("colon only") << ":" << false << "Invalid tag or missing colon at line 1";
    QTest::newRow("last error wins") << "x: 1\r\n\nfont-bold: 1\n: 2" << false << "Invalid tag: ";
    // Blanks around the tag are trimmed, so this is an empty tag with a value and gets the same
    // message as the first row.
    QTest::newRow("missing colon line 3") << "color: red\n\n : x" << false << "Invalid tag: ";
}

void TestReportModel::itemStyle()
{
    QFETCH(QString, code);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    XReportItemStyle style;
    style.setFont(QFont(QStringLiteral("Arial"), 9));
    QCOMPARE(style.parseFormatCode(code, nullptr), ok);
    QCOMPARE(style.message(), message);
    if (code.startsWith(QLatin1String("font-size")) || code == QLatin1String("bad colour")) {
        // Sizes 0 and 12.5 are accepted without an error but not applied, so the font stays at 9
        // points and is not marked as changed.
        QVERIFY(!style.fontChanged());
        QCOMPARE(style.font().pointSize(), 9);
    }
}

void TestReportModel::itemStyleTags()
{
    XReportItemStyle style;
    style.setFont(QFont(QStringLiteral("Arial"), 9));
    // Lines take effect in order, so the later font-weight 63 overrides the weight set by
    // font-bold. Switches accept 1 and yes as on, and 0 and false as off.
    QVERIFY(style.parseFormatCode(QStringLiteral("COLOR: blue\nbackground-color:#00ff00\nfont-bold: 1\n"
                                                 "font-italic: false\nfont-size: 14\nfont-weight: 63\n"
                                                 "font-family: Liberation Mono\ncapitalization: 1\n"
                                                 "letter-spacing: 120\nfont-underline: yes\nfont-strikeout: 0"),
                                  nullptr));
    QVERIFY(style.hasForeColor());
    QCOMPARE(style.foreColor(), QColor(Qt::blue));
    QVERIFY(style.hasBackColor());
    QCOMPARE(style.backColor(), QColor(Qt::green));
    QVERIFY(style.fontChanged());
    QCOMPARE(style.font().weight(), 63);
    QCOMPARE(style.font().pointSize(), 14);
    QCOMPARE(style.font().family(), QStringLiteral("Liberation Mono"));
    QCOMPARE(style.font().capitalization(), QFont::AllUppercase);
    QCOMPARE(style.font().letterSpacing(), 120.0);
    QVERIFY(style.font().underline());
    QVERIFY(!style.font().strikeOut());
    QVERIFY(!style.font().italic());

    XReportItemStyle bad;
    QVERIFY(bad.parseFormatCode(QStringLiteral("color: nosuchcolour"), nullptr));
    QVERIFY(!bad.hasForeColor());
}

void TestReportModel::itemStyleWithEvaluator()
{
    XReportDef def;
    def.addParameter(QStringLiteral("colour"), QStringLiteral("red"));
    def.addParameter(QStringLiteral("big"), 1);
    XReportEvaluator evaluator;
    // Needed before parsing, because $P{...} values are looked up among this definition's
    // parameters.
    evaluator.setReportDef(&def);

    XReportItemStyle style;
    style.setFont(QFont(QStringLiteral("Arial"), 9));
    // Values are evaluated before they are applied: the parameter gives red, the script in braces
    // gives 12, and the numeric parameter 1 switches bold on.
    QVERIFY(style.parseFormatCode(QStringLiteral("color: $P{colour}\nfont-size: {3*4}\nfont-bold: $P{big}"), &evaluator));
    QCOMPARE(style.foreColor(), QColor(Qt::red));
    QCOMPARE(style.font().pointSize(), 12);
    QVERIFY(style.font().bold());

    // A parameter without a value leaves an empty value: the line does nothing.
    XReportItemStyle empty;
    QVERIFY(empty.parseFormatCode(QStringLiteral("color: $P{nothing}"), &evaluator));
    QVERIFY(!empty.hasForeColor());

    XReportItemStyle failing;
    QVERIFY(!failing.parseFormatCode(QStringLiteral("color: blue\nfont-size: {)(}"), &evaluator));
    // Only the start of the message is compared, since the rest is the detail of the script error.
    QVERIFY2(failing.message().startsWith(QStringLiteral("Error in script expression at line 2: ")),
             qPrintable(failing.message()));
    QVERIFY(failing.hasForeColor());
}

// Gives main a plain function to call while the test class stays private to this source. The
// result is zero when all tests pass, which lets main add it to the others.
int runModelTests(int argc, char **argv)
{
    TestReportModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_model.moc"
