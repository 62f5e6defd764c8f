// Item base, data-source base with factory and location rewrite, output
// base with page ranges and the null output.

#include "probes.h"
#include "testsuites.h"

#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportoutput.h"
#include "xreportsection.h"
#include "xreportxmldefreader.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The smallest concrete output: its overrides do nothing, so the tests see only the state and
// defaults that the base class keeps. No device or file is needed.
class ProbeOutput : public XReportOutput
{
public:
    bool setup() override { return true; }
    void cleanup() override {}
    void begin() override {}
    void end() override {}
    void newPage() override {}
};

// Notes the item and output of each call in call order, so a test can check both how often the
// function ran and with what. It holds plain pointers and owns neither.
class RecordingFunction : public XReportItemFunction
{
public:
    void update(XReportItem *item, XReportOutput *output, XReportEvaluator *) override
    {
        items.append(item);
        outputs.append(output);
    }
    QList<XReportItem *> items;
    QList<XReportOutput *> outputs;
};

// Reads one item element into a probe item.
ProbeItem *readItem(XReportDef *def, const QString &element)
{
    // Attributes can be read only while the reader stands on the start tag, so the loop stops
    // there; the atEnd() check ends it when the text holds no element. The returned item belongs
    // to the caller.
    XReportXMLDefReader reader(def);
    reader.addData(element);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    ProbeItem *item = new ProbeItem(def);
    item->read(&reader);
    return item;
}

}

// The slots cover items first, then data sources, then outputs. Qt Test calls a slot ending in
// _data before its namesake to fill the table of rows. Most state is local to a test, but the kind
// registries, the run parameter provider and the application's properties belong to the whole
// process, so a test that registers a kind or a provider also takes it out again.
class TestReportBases : public QObject
{
    Q_OBJECT

private slots:
    void itemRegistry();
    void fieldValue();
    void resourceAttribute_data();
    void resourceAttribute();
    void commonAttributes();
    void currentSizeAndOffsets();
    void paintRectWithPins();
    void pixelSize();
    void itemFunction();
    void displayText();

    void dataSourceDefaults();
    void columnHelpers();
    void reQueryEmits();
    void locationRewrite_data();
    void locationRewrite();
    void dataSourceRegistry();

    void outputDefaults();
    void pageRange_data();
    void pageRange();
    void rotation();
    void nullOutput();
};

void TestReportBases::itemRegistry()
{
    XReportDef def;
    // This holds only if the probe kinds were registered before the suite started; nothing in this
    // class registers them.
    QVERIFY(XReportItem::isKindRegistered(QStringLiteral("probe")));
    QCOMPARE(XReportItem::create(QStringLiteral("nothing"), &def), nullptr);
    // Constructing the registrar is what enters the factory under its tag. The odd type code
    // 0x20009 lets the test tell that this factory, and not the one for "probe", built the item.
    XReportItemRegistrar registrar(QStringLiteral("gadget"), [](XReportDef *d) -> XReportItem * {
        return new ProbeItem(d, 0x20009, QStringLiteral("gadget"));
    });
    XReportItem *item = XReportItem::create(QStringLiteral("gadget"), &def);
    QVERIFY(item);
    QCOMPARE(item->type(), 0x20009);
    QCOMPARE(item->reportDef(), &def);
    delete item;
    // Registering a null factory removes the kind. Without this the gadget kind would stay known
    // to tests that run later in the same process.
    XReportItem::registerKind(QStringLiteral("gadget"), nullptr);
    QVERIFY(!XReportItem::isKindRegistered(QStringLiteral("gadget")));
}

void TestReportBases::fieldValue()
{
    XReportFieldValue value;
    QCOMPARE(value.id(), QStringLiteral("0"));
    QCOMPARE(value.displayType(), 6);
    // The id "%" is a request for a generated one: five characters out of ten digits and 26
    // capitals, which allows 36^5 = 60,466,176 ids. Asking again on the same object has to give a
    // new id, not keep the first.
    value.setId(QStringLiteral("%"));
    const QString first = value.id();
    QCOMPARE(first.size(), 5);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Z]{5}$")).match(first).hasMatch());
    value.setId(QStringLiteral("%"));
    QVERIFY(value.id() != first);
    // Type names are matched without regard to case and read back in lower case. The unknown name
    // "money" is ignored, so code 3 from the line before is still in place.
    value.setDisplayTypeName(QStringLiteral("DateTime"));
    QCOMPARE(value.displayType(), 3);
    value.setDisplayTypeName(QStringLiteral("money"));
    QCOMPARE(value.displayType(), 3);
    QCOMPARE(value.displayTypeName(), QStringLiteral("datetime"));
    value.setDisplayType(9);
    QCOMPARE(value.displayTypeName(), QStringLiteral("cust"));
    // The second argument replaces the display type along with the value: 9 becomes 1.
    value.setValue(QVariant(3), 1);
    QCOMPARE(value.value(), QVariant(3));
    QCOMPARE(value.displayType(), 1);
}

// Each row pairs a resource name with its numeric code and two flags. A leading t keeps the code
// of the plain name and adds the template flag, which also makes the item dynamic: "file" is 2 and
// not dynamic, "tfile" is 2 and dynamic. Codes 1, 3, 4 and 6 are dynamic even without that flag,
// since their rows expect it for the plain names too.
void TestReportBases::resourceAttribute_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("templ");
    QTest::addColumn<bool>("dynamic");
    QTest::newRow("static") << "static" << 0 << false << false;
    QTest::newRow("datasource") << "datasource" << 1 << false << true;
    QTest::newRow("tdatasource") << "tdatasource" << 1 << true << true;
    QTest::newRow("file") << "file" << 2 << false << false;
    QTest::newRow("tfile") << "tfile" << 2 << true << true;
    QTest::newRow("filefromds") << "filefromds" << 3 << false << true;
    QTest::newRow("tfilefromds") << "tfilefromds" << 3 << true << true;
    QTest::newRow("param") << "param" << 4 << false << true;
    QTest::newRow("url") << "url" << 5 << false << false;
    QTest::newRow("urlfromds") << "urlfromds" << 6 << false << true;
    // Two names share code 7, so the code alone can't be turned back into the name that was read.
    QTest::newRow("custom") << "custom" << 7 << false << false;
    QTest::newRow("internal") << "internal" << 7 << false << false;
    QTest::newRow("var") << "var" << 8 << false << false;
    QTest::newRow("sysvar") << "sysvar" << 9 << false << false;
    QTest::newRow("exp") << "exp" << 10 << false << false;
    QTest::newRow("tpl") << "tpl" << 11 << true << true;
    // Names are case-sensitive here: "Static" is not "static", so the reader leaves the type at
    // the 5 that the test sets beforehand instead of falling back to 0.
    QTest::newRow("unknown keeps") << "Static" << 5 << false << false;
}

void TestReportBases::resourceAttribute()
{
    QFETCH(QString, resource);
    QFETCH(int, type);
    QFETCH(bool, templ);
    QFETCH(bool, dynamic);
    XReportDef def;
    XReportXMLDefReader reader(&def);
    reader.addData(QStringLiteral("<probe resource='%1'/>").arg(resource));
    while (!reader.isStartElement())
        reader.readNext();
    ProbeItem item(&def);
    // The preset has to come before read(), because the row with an unknown name checks that this
    // value survives.
    item.itemData()->setResourceType(5);
    item.read(&reader);
    QCOMPARE(item.resourceType(), type);
    QCOMPARE(item.isTemplate(), templ);
    QCOMPARE(item.isDynamic(), dynamic);
}

void TestReportBases::commonAttributes()
{
    XReportDef def;
    // Flags are written both as '1' and as 'true' in this element, so both spellings are checked.
    // Positions and sizes are in millimetres and may have fractions.
    QScopedPointer<ProbeItem> item(readItem(&def, QStringLiteral(
        "<probe id='i' typeId='12' zValue='3' printWhen='pw' htmlOptions='ho' description='d' template='1'"
        " autoHeight='true' zoneID='2' canBreak='1' pinToLeft='true' pinToRight='1' funcID='fn'"
        " posX='1.5' posY='2' width='30' height='5.5'/>")));
    XReportItemData *d = item->itemData();
    QCOMPARE(item->id(), QStringLiteral("i"));
    QCOMPARE(d->typeId(), 12);
    QCOMPARE(item->zValue(), 3.0);
    QCOMPARE(item->printWhen(), QStringLiteral("pw"));
    QCOMPARE(item->htmlOptions(), QStringLiteral("ho"));
    QCOMPARE(d->description(), QStringLiteral("d"));
    QVERIFY(item->isTemplate());
    QVERIFY(item->autoHeight());
    QCOMPARE(d->zoneID(), 2);
    QVERIFY(item->canBreak());
    QVERIFY(item->pinToLeft());
    QVERIFY(item->pinToRight());
    QCOMPARE(item->funcID(), QStringLiteral("fn"));
    QCOMPARE(item->posMM(), QPointF(1.5, 2));
    QCOMPARE(item->sizeMM(), QSizeF(30, 5.5));
    QVERIFY(item->isDynamic());

    // Absent attributes keep the defaults.
    QScopedPointer<ProbeItem> plain(readItem(&def, QStringLiteral("<probe/>")));
    QCOMPARE(plain->id(), QStringLiteral("0"));
    QVERIFY(!plain->canBreak());
    // A size of -1 by -1 marks a zone that was not set, which a real size can't be confused with.
    QCOMPARE(plain->itemData()->zoneSize(), QSizeF(-1, -1));
    QVERIFY(plain->itemData()->isVisible());
    QVERIFY(!plain->isDynamic());
    // The base item never asks for a break, so it answers 0 and works without an output.
    QCOMPARE(plain->breakHeight(10, nullptr), 0.0);
    QVERIFY(!plain->hasBreak());
    QVERIFY(!plain->isEmpty());
    QVERIFY(plain->sourceTypes().isEmpty());
}

void TestReportBases::currentSizeAndOffsets()
{
    XReportDef def;
    ProbeItem item(&def);
    XReportItemData *d = item.itemData();
    d->setSize(QSizeF(10, 5));
    // The design height is 5 and the current height 9, so the result shows which one was used.
    // currentSizeMM() gives the design size until auto-height or the right pin is on; each of the
    // two is enough by itself.
    d->setCurrentSize(QSizeF(10, 9));
    QCOMPARE(item.currentSizeMM(), QSizeF(10, 5));
    d->setAutoHeight(true);
    QCOMPARE(item.currentSizeMM(), QSizeF(10, 9));
    d->setAutoHeight(false);
    d->setPinToRight(true);
    QCOMPARE(item.currentSizeMM(), QSizeF(10, 9));

    d->setPosition(QPointF(5, 6));
    // Setting an offset does not move the item. removeOffset() subtracts it from the position, (5,
    // 6) - (1, 2) = (4, 4), and applyOffset() adds it back, so the calls have to be paired.
    d->setOffset(QPointF(1, 2));
    item.removeOffset();
    QCOMPARE(d->position(), QPointF(4, 4));
    item.applyOffset();
    QCOMPARE(d->position(), QPointF(5, 6));
}

void TestReportBases::paintRectWithPins()
{
    XReportDef def;
    ProbeOutput output;
    output.scale().setDpi(25.4); // one pixel per millimetre
    ProbeItem item(&def);
    XReportItemData *d = item.itemData();
    d->setPosition(QPointF(30, 4));
    d->setSize(QSizeF(50, 10));
    d->setCurrentSize(QSizeF(50, 12));
    // The section's origin is added to the item's position: x = 20 + 30 = 50 and y = 100 + 4 =
    // 104. Without a pin the design height 10 is used, not the current 12.
    QCOMPARE(item.paintRect(&output, QPointF(20, 100)), QRectF(50, 104, 50, 10));

    // Pinned right: from its left edge to the right margin (210 - 20).
    d->setPinToRight(true);
    // The right margin is at 190, so the width is 190 - 50 = 140. The pin also switches the height
    // to the current 12.
    QCOMPARE(item.paintRect(&output, QPointF(20, 100)), QRectF(50, 104, 140, 12));
    // Pinned left as well: from the section's x.
    d->setPinToLeft(true);
    // With both pins the item's own x and width no longer matter: it runs from 20 to 190, which is
    // 170 wide.
    QCOMPARE(item.paintRect(&output, QPointF(20, 100)), QRectF(20, 104, 170, 12));
    d->setPinToRight(false);
    // With the left pin alone the right edge stays at 50 + 50 = 100 while the left edge moves to
    // 20, so the item grows to 80 instead of shifting.
    QCOMPARE(item.paintRect(&output, QPointF(20, 100)), QRectF(20, 104, 80, 12));

    // Without a definition the pins do nothing.
    d->setReportDef(nullptr);
    // The left pin is still set at this point. Position and width go back to the unpinned values
    // because there is no page to measure against, but the height stays at the current 12.
    QCOMPARE(item.paintRect(&output, QPointF(20, 100)), QRectF(50, 104, 50, 12));
}

void TestReportBases::pixelSize()
{
    XReportDef def;
    ProbeItem item(&def);
    // The pixel width 5 comes back as 12 while the height 40 is kept, so a thin item is still wide
    // enough to hit. The point (6, 20) below is the centre of that 12 by 40 box.
    item.setSize(QSizeF(5, 40));
    QCOMPARE(item.size(), QSizeF(12, 40));
    QVERIFY(item.sizeMM().width() > 0);
    QVERIFY(item.boundingRect().contains(QPointF(6, 20)));
}

void TestReportBases::itemFunction()
{
    XReportDef def;
    ProbeOutput output;
    RecordingFunction function;
    ProbeItem item(&def);
    // An item without a function id is updated without effect, and a null evaluator is accepted.
    item.updateValue(&output, nullptr);
    item.itemData()->setFuncID(QStringLiteral("fn"));
    item.updateValue(&output, nullptr); // not registered: nothing happens
    QVERIFY(function.items.isEmpty());
    // The function is looked up by id in the definition at the time of the update, so it can be
    // registered after the item was given the id. The table stores a plain pointer and does not
    // own it: the function here lives on the stack.
    def.itemFunctions().insert(QStringLiteral("fn"), &function);
    QCOMPARE(def.itemFunction(QStringLiteral("fn")), &function);
    item.updateValue(&output, nullptr);
    QCOMPARE(function.items, (QList<XReportItem *>{&item}));
    QCOMPARE(function.outputs, (QList<XReportOutput *>{&output}));
    // A reset with false keeps the registered functions for another run; a reset with true empties
    // the table. Callers that registered a function have to do so again after a full reset.
    def.reset(false);
    QCOMPARE(def.itemFunction(QStringLiteral("fn")), &function);
    def.reset(true);
    QCOMPARE(def.itemFunction(QStringLiteral("fn")), nullptr);
}

void TestReportBases::displayText()
{
    XReportDef def;
    // The item's type decides where the text comes from. Type 0x20001 gives the text that was set,
    // 0x20002 gives what displayString() returns, and 0x20004 gives an empty string even though a
    // text was set.
    ProbeItem label(&def, 0x20001);
    label.setText(QStringLiteral("hello"));
    QCOMPARE(label.displayText(), QStringLiteral("hello"));
    ProbeItem field(&def, 0x20002);
    QCOMPARE(field.displayText(), QStringLiteral("shown"));
    ProbeItem line(&def, 0x20004);
    line.setText(QStringLiteral("x"));
    QCOMPARE(line.displayText(), QString());

    // A section deletes its items and records itself in them.
    XReportSection *section = new XReportSection;
    // The count is taken before the item is made and compared with itself later, so probe items
    // still alive from elsewhere do not disturb the check.
    const int before = ProbeItem::alive;
    ProbeItem *owned = new ProbeItem(&def);
    section->addReportItem(owned);
    QCOMPARE(owned->section(), section);
    QCOMPARE(section->reportItems().size(), 1);
    // The section owns the item, so the pointer is dangling from here on and must not be deleted a
    // second time.
    delete section;
    QCOMPARE(ProbeItem::alive, before);
}

void TestReportBases::dataSourceDefaults()
{
    MemoryDataSource ds(nullptr, XReportDataSource::Text);
    XReportDataSource &base = ds;
    QCOMPARE(base.locationType(), 0);
    QCOMPARE(base.currentRow(), 0);
    QVERIFY(base.allowEmpty());
    QVERIFY(base.isAvailable());
    QVERIFY(!base.isOpened());
    QCOMPARE(base.encoding(), QStringLiteral("UTF-8"));
    QCOMPARE(base.primaryKeyColumn(), 0);
    // The answer follows the content of the parameter map: parameters() hands out the map itself,
    // and one insert turns it to true.
    QVERIFY(!base.hasParameters());
    base.parameters().insert(QStringLiteral("p"), 1);
    QVERIFY(base.hasParameters());
    QVERIFY(!base.userFunction(1, QStringLiteral("x")).isValid());
    QCOMPARE(base.fieldInfo(), QString());
    QCOMPARE(base.rowTitle(1), QString());
    base.addFormatRole(6);
    QCOMPARE(base.formatRoles(), QList<int>{6});

    // Puts back the row count of the base class, which MemoryDataSource hides. The base answers
    // -1, meaning that the count is not known.
    class Bare : public MemoryDataSource
    {
    public:
        Bare() : MemoryDataSource(nullptr, 5) {}
        int rowCount() const override { return XReportDataSource::rowCount(); }
    } bare;
    QCOMPARE(bare.dataSourceType(), 5);
    QCOMPARE(bare.rowCount(), -1);
    QCOMPARE(bare.columnCount(), -1);
    QVERIFY(bare.columnNames().isEmpty());
    QVERIFY(bare.keywordList().isEmpty());
    // The base would name its first column "col0", but the search stops at the column count, and
    // with a count of -1 there is nothing to find.
    QCOMPARE(bare.columnIndex(QStringLiteral("col0")), -1);
    QVERIFY(!bare.hasColumn(0));
}

void TestReportBases::columnHelpers()
{
    MemoryDataSource ds;
    ds.setID(QStringLiteral("items"));
    ds.columns = QStringList{QString(), QString(), QString()};
    // The base column names are col0, col1, col2.
    class Named : public MemoryDataSource
    {
    public:
        // Three columns are claimed without a list of names, so the generated names of the base
        // class are used.
        int columnCount() const override { return 3; }
        QString columnName(int column) const override { return XReportDataSource::columnName(column); }
    } named;
    named.setID(QStringLiteral("items"));
    // The keywords hold the bare names first and then the same names with the source's id in
    // front, so a column can be found by either form.
    QCOMPARE(named.keywordList(), (QStringList{QStringLiteral("col0"), QStringLiteral("col1"), QStringLiteral("col2"),
                                               QStringLiteral("items.col0"), QStringLiteral("items.col1"),
                                               QStringLiteral("items.col2")}));
    QVERIFY(named.hasColumn(2));
    QVERIFY(!named.hasColumn(3));
    QVERIFY(!named.hasColumn(-1));
    QCOMPARE(named.columnIndex(QStringLiteral("col1")), 1);
    // Column names are case-sensitive, and a name that is not found gives -1. That value can be
    // passed on to hasColumn(), which refuses it.
    QCOMPARE(named.columnIndex(QStringLiteral("COL1")), -1);
    QVERIFY(named.hasColumn(QStringLiteral("col2")));
    QCOMPARE(named.columnTitle(1), QStringLiteral("col1"));
    QCOMPARE(named.columnToolTip(2), QStringLiteral("col2"));

    MemoryDataSource gaps;
    gaps.columns = QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")};
    // Unnamed columns are left out, so a position in this list is not a column index: "c" is
    // column 2 but stands at position 1.
    QCOMPARE(gaps.columnNames(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

void TestReportBases::reQueryEmits()
{
    MemoryDataSource ds;
    ds.setID(QStringLiteral("detail"));
    ds.setForeignKeyValue(QStringLiteral("42"));
    // The base runs no query of its own. reQuery() only emits a signal with the source's id and
    // its foreign key value and reports success, so the spy has to be connected before the call.
    QSignalSpy spy(&ds, &XReportDataSource::updateRequestFKey);
    QVERIFY(ds.reQuery());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("detail"));
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("42"));
}

void TestReportBases::locationRewrite_data()
{
    QTest::addColumn<int>("locationType");
    QTest::addColumn<QVariantMap>("store");
    QTest::addColumn<bool>("substitute");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QVariantMap uid{{QStringLiteral("uid"), QStringLiteral("u7")}};
    // The stores build on each other: the second adds a dynamic address to the uid, the third adds
    // a substitute address to both. The rows can then show which entry wins when several are
    // present.
    QVariantMap dynamic = uid;
    dynamic.insert(QStringLiteral("darrowDynamicUrl"), QStringLiteral("host/data?x=1"));
    QVariantMap both = dynamic;
    both.insert(QStringLiteral("urlAndName"), QStringLiteral("http://site/d?t=order"));
    QTest::newRow("uid twice") << 1 << uid << false << "/tmp/$P{uid}/a_$P{uid}.txt" << "/tmp/u7/a_u7.txt";
    QTest::newRow("no uid in store") << 1 << QVariantMap() << false << "a_$P{uid}.txt" << "a_$P{uid}.txt";
    QTest::newRow("http dynamic") << 2 << dynamic << false << "http://x/y" << "http://host/data?x=1";
    // With substitution on, urlAndName goes before the dynamic address and the source's id is
    // appended, here "&_ds=ds1". It already has its scheme, so none is added.
    QTest::newRow("http substitute wins") << 2 << both << true << "http://x/y" << "http://site/d?t=order&_ds=ds1";
    QTest::newRow("http substitute off") << 2 << both << false << "http://x/y" << "http://host/data?x=1";
    // Location type 1 takes neither address, even with substitution on; only the uid placeholder
    // is filled in.
    QTest::newRow("file ignores urls") << 1 << both << true << "rows_$P{uid}.txt" << "rows_u7.txt";
}

void TestReportBases::locationRewrite()
{
    QFETCH(int, locationType);
    QFETCH(QVariantMap, store);
    QFETCH(bool, substitute);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The lambda copies the row's values, so the provider does not depend on references to locals
    // of this test.
    XReportDataSource::setRunParameterProvider([store, substitute]() {
        XReportDataSource::RunParameters run;
        for (auto it = store.constBegin(); it != store.constEnd(); ++it)
            run.params.insert(it.key(), it.value().toString());
        run.substitute = substitute;
        return run;
    });
    // Relative names are not resolved against an earlier report's folder.
    qApp->setProperty("REPORT_PATH", QVariant());
    MemoryDataSource ds;
    // Id and location type have to be set before the location, since the rewrite happens inside
    // setLocationRewritten() and uses both.
    ds.setID(QStringLiteral("ds1"));
    ds.setLocationType(locationType);
    ds.setLocationRewritten(text);
    // The provider is removed before the comparison, because a failed QCOMPARE returns at once and
    // would leave it installed for later tests.
    XReportDataSource::setRunParameterProvider(nullptr);
    QCOMPARE(ds.location(), expected);
}

void TestReportBases::dataSourceRegistry()
{
    // Kind names are case-sensitive: "sql" is 0, while "Sql" is unknown and gives -1. Since 0 is a
    // real code, a caller has to test for -1.
    QCOMPARE(XReportDataSourceFactory::typeCodeFromName(QStringLiteral("sql")), 0);
    QCOMPARE(XReportDataSourceFactory::typeCodeFromName(QStringLiteral("model")), 4);
    QCOMPARE(XReportDataSourceFactory::typeCodeFromName(QStringLiteral("custom")), 5);
    QCOMPARE(XReportDataSourceFactory::typeCodeFromName(QStringLiteral("Sql")), -1);
    QObject parent;
    XReportDataSourceRegistrar registrar(XReportDataSource::StringList, [](QObject *p) -> XReportDataSource * {
        return new MemoryDataSource(p, XReportDataSource::StringList);
    });
    // The new source becomes a child of the given object, which deletes it at the end of the test,
    // so there is no delete here.
    XReportDataSource *ds = XReportDataSourceFactory::createDataSource(XReportDataSource::StringList, &parent);
    QVERIFY(ds);
    QCOMPARE(ds->parent(), &parent);
    QCOMPARE(ds->dataSourceType(), 3);
    // A null factory removes the kind, after which creation gives nullptr instead of a source.
    XReportDataSourceFactory::registerKind(XReportDataSource::StringList, nullptr);
    QCOMPARE(XReportDataSourceFactory::createDataSource(XReportDataSource::StringList, &parent), nullptr);
}

void TestReportBases::outputDefaults()
{
    ProbeOutput output;
    QCOMPARE(output.copies(), 1);
    QCOMPARE(output.fromPage(), 1);
    // By default pages 1 to 9999 are let through; the page range tests rely on the same limits
    // when no list is set.
    QCOMPARE(output.toPage(), 9999);
    QCOMPARE(output.rotation(), 0);
    QVERIFY(output.isAutoDelete());
    QVERIFY(!output.showPrintDialog());
    QVERIFY(!output.customSectionRendering());
    QVERIFY(!output.batchMode());
    QVERIFY(!output.newPageFlag());
    QCOMPARE(output.renderingMode(), 0);
    QCOMPARE(output.printer(), nullptr);
    QVERIFY(!output.renderSection(nullptr, nullptr));
    // The resolution also sets the dpi of the scale that converts millimetres to pixels, so the
    // two can't drift apart through this setter.
    output.setResolution(300);
    QCOMPARE(output.resolution(), 300);
    QCOMPARE(output.scale().dpi(), 300.0);
    output.setCopies(3);
    output.setFileName(QStringLiteral("f.pdf"));
    QCOMPARE(output.copies(), 3);
    QCOMPARE(output.fileName(), QStringLiteral("f.pdf"));
    XReportPageOption option;
    option.setPaperSize(8, 0);
    output.setOption(option);
    QCOMPARE(output.option().pageSize(), QSizeF(297, 420));
    // The output takes over the painter. deletePainter() frees it and clears the pointer, which
    // keeps the destructor from freeing it again.
    output.setPainter(new QPainter);
    output.deletePainter();
    QCOMPARE(output.painter(), nullptr);
    output.setPainter(new QPainter); // deleted by the destructor
}

// A row gives the strings set one after another on the same output, the page list they should
// leave, and pages that must pass or be refused. Page 0 passes in the rows whose list holds page 1
// and is refused where the list lacks it.
void TestReportBases::pageRange_data()
{
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<QList<int>>("inRange");
    QTest::addColumn<QList<int>>("outOfRange");
    QTest::newRow("mixed") << QStringList{QStringLiteral("1,3,5-9")} << QList<int>{1, 3, 5, 6, 7, 8, 9}
                           << QList<int>{0, 1, 6, 9} << QList<int>{4, 10};
    // A range that runs backwards adds nothing. An empty list does not mean no pages: the default
    // limits apply, so 1 and 9999 pass and 10000 does not.
    QTest::newRow("reversed") << QStringList{QStringLiteral("9-5")} << QList<int>{} << QList<int>{1, 9999}
                              << QList<int>{10000};
    QTest::newRow("single") << QStringList{QStringLiteral("3")} << QList<int>{3} << QList<int>{3} << QList<int>{1, 0};
    QTest::newRow("empty parts") << QStringList{QStringLiteral("1,,2")} << QList<int>{1, 2} << QList<int>{0, 2}
                                 << QList<int>{3};
    // Each call adds to the list, so "2" and then "4" leave both pages.
    QTest::newRow("accumulates") << QStringList{QStringLiteral("2"), QStringLiteral("4")} << QList<int>{2, 4}
                                 << QList<int>{4} << QList<int>{3};
    // An empty string clears the list, which brings the default limits back.
    QTest::newRow("emptied") << QStringList{QStringLiteral("2"), QString()} << QList<int>{} << QList<int>{1, 2, 9999}
                             << QList<int>{};
    // Text that is not a number is entered as page 0. The list is then not empty, so the default
    // limits do not apply and page 1 is refused.
    QTest::newRow("text") << QStringList{QStringLiteral("abc")} << QList<int>{0} << QList<int>{} << QList<int>{0, 1};
    // The end of a range is cut to 9999 before the list is filled, which leaves two pages here
    // instead of some two billion entries.
    QTest::newRow("huge range") << QStringList{QStringLiteral("9998-2000000000")} << QList<int>{9998, 9999}
                                << QList<int>{9999} << QList<int>{1};
}

void TestReportBases::pageRange()
{
    QFETCH(QStringList, ranges);
    QFETCH(QList<int>, list);
    QFETCH(QList<int>, inRange);
    QFETCH(QList<int>, outOfRange);
    ProbeOutput output;
    for (const QString &range : ranges)
        output.setPageRange(range);
    QCOMPARE(output.pageList(), list);
    for (int page : inRange)
        QVERIFY2(output.isPageInRange(page), qPrintable(QString::number(page)));
    for (int page : outOfRange)
        QVERIFY2(!output.isPageInRange(page), qPrintable(QString::number(page)));
}

void TestReportBases::rotation()
{
    ProbeOutput output;
    output.scale().setDpi(25.4);
    // The image is declared before the painter so that it is destroyed after it; a painter must
    // not outlive its device.
    QImage image(400, 400, QImage::Format_ARGB32);
    QPainter painter(&image);
    const QTransform identity;

    // An angle of 45 is stored but does not count as a rotation, and the painter is left
    // untouched.
    output.setRotation(45);
    QVERIFY(!output.isRotated());
    output.rotatePage(&painter);
    QCOMPARE(painter.transform(), identity);

    // Turning a page about its corner moves it out of view, so the origin is shifted first. For 90
    // degrees on a 210 by 297 page, (x, y) goes to (297 - y, x): the corner (0, 297) lands on (0,
    // 0). An angle of -90 gives the same result as 270.
    const struct { int angle; QPointF origin; } rows[] = {
        {90, QPointF(297, 0)}, {180, QPointF(210, 297)}, {270, QPointF(0, 210)}, {-90, QPointF(0, 210)}};
    for (const auto &row : rows) {
        output.setRotation(row.angle);
        QVERIFY(output.isRotated());
        // The same painter serves the whole loop without a reset, so the comparison also shows
        // that the transform is replaced and not added to the one before.
        output.rotatePage(&painter);
        QTransform expected;
        expected.translate(row.origin.x(), row.origin.y());
        expected.rotate(row.angle);
        QCOMPARE(painter.transform(), expected);
    }
    // Landscape swaps width and height.
    XReportPageOption landscape;
    landscape.setOrientation(1);
    output.setOption(landscape);
    output.setRotation(90);
    output.rotatePage(&painter);
    QCOMPARE(painter.transform().map(QPointF(0, 0)), QPointF(297, 0));
}

void TestReportBases::nullOutput()
{
    class PrinterLike : public ProbeOutput
    {
    public:
        // The pointer is only an address to compare and must not be used as a printer: there is no
        // QPrinter behind it.
        QPrinter *printer() override { return reinterpret_cast<QPrinter *>(this); }
    } real;
    real.scale().setDpi(600);
    XReportNullOutput null(&real);
    QCOMPARE(null.outputType(), 14);
    QCOMPARE(null.scale().dpi(), 600.0);
    QCOMPARE(null.printer(), real.printer());
    QVERIFY(null.setup());
    // Pages 1 and 9999 would pass with the default limits of an output, so their refusal shows
    // that the null output overrides the check.
    for (int page : {0, 1, 2, 9999})
        QVERIFY(!null.isPageInRange(page));
}

// Returns the result of qExec, which is 0 when no test failed. An application object has to exist
// before the call, because a test sets a property on qApp, and the probe kinds have to be
// registered.
int runBaseTests(int argc, char **argv)
{
    TestReportBases test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bases.moc"
