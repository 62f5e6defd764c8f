// The order record and its out-item record: sizes, attributes, the shared
// label and item-name lists, report preparation and the cell texts and
// numbers that report columns read.
#include "json.h"
#include "orderdata.h"
#include "outitemdata.h"

#include <QMetaProperty>
#include <QTest>

namespace {

QVariantMap parseMap(const QString &json)
{
    // The assertion stops a debug run on malformed JSON. The top level must be an object, because
    // toMap() turns a value that is not a map into an empty map.
    bool ok = false;
    const QVariant value = Json::parse(json, ok);
    Q_ASSERT(ok);
    return value.toMap();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests; a slot with a
// matching _data slot runs once per row of that table. The label and name lists of OrderData and
// OutitemData are static, so what one test adds would still be there for the next; init()
// therefore empties them before each test and each row, and every test can start from known lists.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void propertyTableOrder();
    void sizeReads_data();
    void sizeReads();
    void sizeWrites_data();
    void sizeWrites();
    void laterWidthWinsOverSize();
    void attributesAndAliases();
    void attrValueAt_data();
    void attrValueAt();
    void prepareForReportAlignsLabelsAndItems();
    void toMapOfFreshRecord();

    void parseOddValues();
    void alignAcrossOrders();
    void cellTexts_data();
    void cellTexts();
    void cellNumbers_data();
    void cellNumbers();
    void quoteText_data();
    void quoteText();
    void tagCount_data();
    void tagCount();

private:
    // Maps an attribute name to the order property it stands for, such as "kuandu" to "width". It
    // is a member, so it outlives the records that the tests build on the stack with it.
    QMap<QString, QString> m_aliases;
};

// Qt Test calls this before each test function and again before each data row. Without it, names
// parsed for one row would shift the aligned positions, and so the cell numbers, expected by the
// next.
void TestRecords::init()
{
    OrderData::attrLabels.clear();
    OutitemData::clearNames();
    m_aliases.clear();
}

// Guards the order in which the properties are declared, because report columns address them by
// position. Inserting, removing or moving a property shifts the columns after it, so a new one
// belongs at the end and has to be added to the list and the counts here.
void TestRecords::propertyTableOrder()
{
    // Report column 200 + k reads the property at position k.
    const QStringList expected = {
        "id", "group_id", "finance_group_id", "order_code", "sub_code", "customer", "customer_id",
        "product_name", "color", "photo_id", "is_script_lock", "size_type", "size", "width", "height",
        "count", "price", "area", "cost", "money_sum", "discount", "money", "pay_percent",
        "customer_note", "work_note", "delivery", "project_addr", "order_time", "due_time", "exception",
        "status", "start_time", "delivery_time", "delivery_scheme", "show_image_id", "workgroup",
        "brand_id", "factory_id", "project_addr_py", "suit"};
    const QMetaObject &meta = OrderData::staticMetaObject;
    // The 40 declared properties plus objectName, which QObject contributes at index 0. That is
    // why the offset is 1, the loops start at 1 and the expected name sits at k - 1.
    QCOMPARE(meta.propertyCount(), 41);
    QCOMPARE(meta.propertyOffset(), 1);
    for (int k = 1; k <= 40; ++k) {
        const QMetaProperty p = meta.property(k);
        QCOMPARE(QString::fromLatin1(p.name()), expected.at(k - 1));
        QCOMPARE(p.userType(), int(QMetaType::QString));
        QVERIFY(p.isReadable() && p.isWritable());
        QVERIFY(!p.hasNotifySignal());
    }

    // Every property but the computed size reads back what was written.
    OrderData order(m_aliases, nullptr);
    for (int k = 1; k <= 40; ++k) {
        // Position 13 is size, which is put together from width, height and count. It would read
        // back those three parts instead of "v13".
        if (k == 13)
            continue;
        // setProperty() returns true only for a declared property; an unknown name would become a
        // dynamic property and return false, so the check also catches a missing declaration.
        QVERIFY(order.setProperty(meta.property(k).name(), QStringLiteral("v%1").arg(k)));
    }
    for (int k = 1; k <= 40; ++k) {
        if (k != 13)
            QCOMPARE(order.property(meta.property(k).name()).toString(), QStringLiteral("v%1").arg(k));
    }
    // Positions 14, 15 and 16 are width, height and count, so the computed size shows the values
    // the loop gave them.
    QCOMPARE(order.size(), QString("v14xv15=v16"));
}

void TestRecords::sizeReads_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("size");
    QTest::newRow("all") << "1200" << "800" << "2" << "1200x800=2";
    // The separators stay even when all three parts are empty, so an unset size reads "x=" and not
    // an empty text.
    QTest::newRow("empty") << "" << "" << "" << "x=";
    // The parts are joined untouched: the leading blank is kept, and an "X" or "=" inside a part
    // is not escaped.
    QTest::newRow("as given") << " 12.5" << "X" << "=" << " 12.5xX==";
}

void TestRecords::sizeReads()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, count);
    OrderData order(m_aliases, nullptr);
    order.set_width(width);
    order.set_height(height);
    order.set_count(count);
    QTEST(order.property("size").toString(), "size");
}

// The rows fit a split in two steps: the text must have exactly two parts around a lower-case "x",
// and the first becomes the width; the second must have exactly two parts around "=" before height
// and count change. So "1500x600" sets the width to 1500 but leaves 800 and 2, while "1x2x3=4"
// fails the first step and changes nothing.
void TestRecords::sizeWrites_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("count");
    // The record starts as 1200 x 800, 2 pieces.
    QTest::newRow("full") << "1500x600=3" << "1500" << "600" << "3";
    QTest::newRow("no count") << "1500x600" << "1500" << "800" << "2";
    QTest::newRow("capital X") << "1500X600=3" << "1200" << "800" << "2";
    QTest::newRow("two x") << "1x2x3=4" << "1200" << "800" << "2";
    QTest::newRow("two =") << "1x2=3=4" << "1" << "800" << "2";
    // Empty parts are still parts, so this clears all three fields, unlike the empty text below,
    // which has no "x" and leaves them alone.
    QTest::newRow("empties") << "x=" << "" << "" << "";
    QTest::newRow("empty text") << "" << "1200" << "800" << "2";
}

void TestRecords::sizeWrites()
{
    QFETCH(QString, text);
    OrderData order(m_aliases, nullptr);
    order.set_width("1200");
    order.set_height("800");
    order.set_count("2");
    QVERIFY(order.setProperty("size", text));
    QTEST(order.width(), "width");
    QTEST(order.height(), "height");
    QTEST(order.count(), "count");
}

// Size has no storage of its own that could go stale: writing it sets the parts, and a later write
// to one part shows in the next read. After "1500x600=3", a width of 900 gives "900x600=3".
void TestRecords::laterWidthWinsOverSize()
{
    OrderData order(m_aliases, nullptr);
    order.setProperty("size", "1500x600=3");
    order.setProperty("width", "900");
    QCOMPARE(order.size(), QString("900x600=3"));
}

// Follows attributes through both add calls and the lookups by name and by label. The arguments
// are label, name, options, value, option prices and price. The same label and name are added as
// both kinds on purpose, since the lookups settle such duplicates differently.
void TestRecords::attributesAndAliases()
{
    // The aliases are entered before the record is built, so they are in place when addAttr()
    // looks for them.
    m_aliases.insert("kuandu", "width");
    m_aliases.insert("shanshu", "count");
    OrderData order(m_aliases, nullptr);

    order.addExtraAttr("颜色", "color", {"白", "黑"}, "黑", {"0", "10"}, "10");
    order.addAttr("宽度", "kuandu", {}, "1500", {}, "");
    order.addAttr("颜色", "color", {"红"}, "红", {"5"}, "5");
    order.addAttr("", "shanshu", {}, "4", {}, "");   // no label: ignored, alias too
    order.addExtraAttr("备注", "note", {}, "a", {}, "");
    order.addExtraAttr("备注", "note", {}, "b", {}, "");

    // The alias writes the property; an ignored attribute writes nothing.
    QCOMPARE(order.width(), QString("1500"));
    QCOMPARE(order.count(), QString());

    // Column attributes come first, then extra attributes, each in order added.
    const QList<OrderAttr> all = order.attrList();
    // Six attributes are added, but the one without a label is dropped. The list holds kuandu and
    // the red colour from addAttr(), then the black colour and the two notes from addExtraAttr().
    QCOMPARE(all.size(), 5);
    QCOMPARE(all.at(0).name, QString("kuandu"));
    QCOMPARE(all.at(1).value, QString("红"));
    QCOMPARE(all.at(2).value, QString("黑"));
    QCOMPARE(all.at(2).plist, QStringList({"0", "10"}));
    // Lookup by name takes the first match in list order, not in call order. The black colour was
    // added earlier, yet red wins because column attributes precede extra ones; for "note", the
    // first of the two gives "a".
    QCOMPARE(order.attrValue("color"), QString("红"));
    QCOMPARE(order.attrOptions("color"), QStringList{"红"});
    QCOMPARE(order.attrValue("note"), QString("a"));
    // Names are compared with case, and an unknown name gives an empty value rather than an error.
    QCOMPARE(order.attrValue("Color"), QString());
    QCOMPARE(order.attrOptions("missing"), QStringList());

    // labelValues: one value per label, the last one added.
    QCOMPARE(order.labelValues().value("颜色"), QString("红"));
    QCOMPARE(order.labelValues().value("备注"), QString("b"));
    QVERIFY(!order.labelValues().contains(""));

    // Clearing empties the attribute list only. The three label values and the width written
    // through the alias stay, so a record can still fill report columns by label afterwards.
    order.clearAttrs();
    QVERIFY(order.attrList().isEmpty());
    QCOMPARE(order.labelValues().size(), 3);
    QCOMPARE(order.width(), QString("1500"));
}

// Positions index the shared label list, not the record's own attributes. A repeated label keeps
// its place, so position 2 reads "A" again. A negative position, one equal to the list size and a
// label without a value all give an empty text.
void TestRecords::attrValueAt_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("value");
    // Shared labels: A, B, A, C (no value for C in the record).
    QTest::newRow("-1") << -1 << "";
    QTest::newRow("0") << 0 << "a";
    QTest::newRow("1") << 1 << "b";
    QTest::newRow("duplicate counts") << 2 << "a";
    QTest::newRow("no value") << 3 << "";
    QTest::newRow("size") << 4 << "";
}

void TestRecords::attrValueAt()
{
    OrderData::attrLabels = QStringList{"A", "B", "A", "C"};
    OrderData order(m_aliases, nullptr);
    order.addAttr("A", "a", {}, "a", {}, "");
    order.addExtraAttr("B", "b", {}, "b", {}, "");
    QFETCH(int, position);
    QTEST(order.attrValueAt(position), "value");
}

// Two orders with different labels and items must end up with the same columns, so that one column
// number means the same thing in each row of a report.
void TestRecords::prepareForReportAlignsLabelsAndItems()
{
    OrderData first(m_aliases, nullptr);
    OrderData second(m_aliases, nullptr);
    OrderData::attrLabels = QStringList{"A", "B", "B"};
    first.addAttr("A", "a", {}, "1", {}, "");
    first.addAttr("B", "b", {}, "2", {}, "");
    second.addAttr("B", "b", {}, "3", {}, "");
    second.addExtraAttr("Z", "z", {}, "form", {}, "");   // a label no read order carries
    // Both records are parsed before either is prepared. The name "C" comes from the second order,
    // and the first can get a blank entry for it only if the shared list already holds it.
    first.outitem().parse(parseMap(R"({"boms":[{"name":"A","count":1},{"name":"B","count":2}]})"));
    second.outitem().parse(parseMap(R"({"boms":[{"name":"B","count":3},{"name":"C","count":4}]})"));

    first.prepareForReport();
    second.prepareForReport();

    // Preparation removes the repeated "B" from the shared labels. "Z" is not added to them, and
    // the second record loses its value for it, while the missing "A" is filled in with an empty
    // value.
    QCOMPARE(OrderData::attrLabels, QStringList({"A", "B"}));
    QCOMPARE(first.labelValues().keys(), QStringList({"A", "B"}));
    QCOMPARE(second.labelValues().keys(), QStringList({"A", "B"}));
    QCOMPARE(second.labelValues().value("A"), QString());
    QCOMPARE(second.labelValues().value("B"), QString("3"));
    QCOMPARE(second.attrValueAt(1), QString("3"));

    QCOMPARE(OutitemData::bomNames, QStringList({"A", "B", "C"}));
    for (const OrderData *order : {&first, &second}) {
        QCOMPARE(order->outitem().alignedBoms.size(), 3);
        QCOMPARE(order->outitem().alignedBoms.at(2).name, QString("C"));
    }
    // A cell number is position * 20 + code, here 2 * 20 + 5 = 45: the count of the third name,
    // "C". The first order has only a blank there, the second has 4.
    QCOMPARE(first.outitem().bomCell(2 * 20 + 5), QString());
    QCOMPARE(second.outitem().bomCell(2 * 20 + 5), QString("4"));
    // A blank entry still carries its name, so the second order shows "A" although it has no such
    // item.
    QCOMPARE(second.outitem().bomCell(0 * 20 + 1), QString("A"));
}

// Fixes the keys and value types of the exported map. Some keys differ from the property names,
// such as "worknote" for work_note, so code that reads the map cannot rely on the property table.
void TestRecords::toMapOfFreshRecord()
{
    OrderData order(m_aliases, nullptr);
    const QVariantMap map = order.toMap();
    QCOMPARE(map.size(), 43);
    for (const char *key : {"attrs", "boms", "moneys"}) {
        QVERIFY(map.contains(key));
        QVERIFY(map.value(key).toList().isEmpty());
    }
    int texts = 0;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it.value().userType() == QMetaType::QString) {
            QVERIFY(it.value().toString().isEmpty());
            ++texts;
        }
    }
    // 40 texts and the 3 lists make up the 43 entries, so there is no value of another type, and
    // an unset field is exported as an empty text instead of being left out.
    QCOMPARE(texts, 40);
    QVERIFY(map.contains("worknote"));
    QVERIFY(map.contains("thick") && map.contains("change_image_id"));
    QVERIFY(!map.contains("customer") && !map.contains("size") && !map.contains("group_sub_code"));

    order.set_work_note("w");
    order.addAttr("L", "n", {"x"}, "v", {"1"}, "1");
    order.outitem().parse(parseMap(R"({"boms":[{"name":"P","size":"10","count":2,"unit":"支"}],
        "moneys":[{"name":"Q","price":"3","quantity":"2","money":"6"}]})"));
    const QVariantMap filled = order.toMap();
    QCOMPARE(filled.value("worknote").toString(), QString("w"));
    // The exact comparison also shows what is left out: the options and their price list are not
    // exported. In the lists below, the numeric count 2 comes out as text, and a money line
    // without a unit gets an empty one.
    QCOMPARE(filled.value("attrs").toList().first().toMap(),
             QVariantMap({{"label", "L"}, {"name", "n"}, {"value", "v"}, {"price", "1"}}));
    QCOMPARE(filled.value("boms").toList().first().toMap(),
             QVariantMap({{"name", "P"}, {"size", "10"}, {"count", "2"}, {"unit", "支"}}));
    QCOMPARE(filled.value("moneys").toList().first().toMap(),
             QVariantMap({{"name", "Q"}, {"price", "3"}, {"quantity", "2"}, {"money", "6"}, {"unit", ""}}));
}

// Reading tolerates wrong types. A list entry that is not an object becomes a blank item and keeps
// its place, a section that is not a list is skipped, numbers turn into text, and a tag quantity
// that is missing or not a number becomes 0.
void TestRecords::parseOddValues()
{
    OutitemData item;
    item.parse(parseMap(R"({"boms":[7,{"name":"A","size":1200.5,"count":2,"color":"白","unit":"支"}],
        "glasses":"none", "addons":{"name":"x"},
        "tags":[{"tag_name":"大","quantity":"3"},{"tag_name":"小","quantity":"many"},{"tag_name":"中"}],
        "moneys":[{"name":"M","price":10,"quantity":2,"money":20,"discount":"0.9"}]})"));
    QCOMPARE(item.boms.size(), 2);
    QCOMPARE(item.boms.at(0).name, QString());
    QCOMPARE(item.boms.at(1).size, QString("1200.5"));
    QCOMPARE(item.boms.at(1).count, QString("2"));
    // The blank item made from the 7 also enters its empty name in the shared list, ahead of "A".
    QCOMPARE(OutitemData::bomNames, QStringList({"", "A"}));
    QVERIFY(item.glasses.isEmpty());
    QVERIFY(item.addons.isEmpty());
    QVERIFY(OutitemData::glassNames.isEmpty());
    QCOMPARE(item.tags.size(), 3);
    QCOMPARE(item.tags.at(0).quantity, 3);
    QCOMPARE(item.tags.at(1).quantity, 0);
    QCOMPARE(item.tags.at(2).quantity, 0);
    QCOMPARE(item.moneys.at(0).discount, QString("0.9"));
    QCOMPARE(OutitemData::moneyNames, QStringList{"M"});

    // Reading again appends; clearNames empties only the shared lists.
    item.parse(parseMap(R"({"boms":[{"name":"A"}]})"));
    QCOMPARE(item.boms.size(), 3);
    OutitemData::clearNames();
    QVERIFY(OutitemData::bomNames.isEmpty());
    QCOMPARE(item.boms.size(), 3);
}

// The shared names are collected while parsing, in order of first appearance and without repeats.
// Aligning then gives each object one entry per name, which is why both parses come before both
// alignments.
void TestRecords::alignAcrossOrders()
{
    OutitemData first;
    OutitemData second;
    first.parse(parseMap(R"({"boms":[{"name":"A","count":1},{"name":"B","count":2},{"name":"A","count":9}]})"));
    second.parse(parseMap(R"({"boms":[{"name":"B","count":3},{"name":"C","count":4}]})"));
    first.alignToNames();
    second.alignToNames();
    QCOMPARE(OutitemData::bomNames, QStringList({"A", "B", "C"}));
    QCOMPARE(first.boms.size(), 3);               // the raw list keeps duplicates
    QCOMPARE(first.alignedBoms.size(), 3);
    // With two entries named "A", the aligned list takes the earlier one, with count 1. The count
    // 9 remains only in the raw list.
    QCOMPARE(first.alignedBoms.at(0).count, QString("1"));   // the first of the name
    QCOMPARE(first.alignedBoms.at(2).name, QString("C"));
    QCOMPARE(first.alignedBoms.at(2).count, QString());
    QCOMPARE(second.alignedBoms.at(0).name, QString("A"));
    QCOMPARE(second.alignedBoms.at(1).count, QString("3"));
}

// Each category reads a cell as position * 20 + code. The codes mean the same across categories,
// for instance 1 for the name, 2 for the size, 5 for the count, 6 for the colour and 7 for the
// unit, but a category gives an empty text for a code it does not support.
void TestRecords::cellTexts_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("outitem");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("text");

    const QString bom = R"({"boms":[{"name":"框","size":"1200","count":"2","color":"白","unit":"支"},
                                    {"name":"%2扇","size":"800","count":"%1"}]})";
    QTest::newRow("bom name") << "bom" << bom << 1 << "框";
    QTest::newRow("bom size") << "bom" << bom << 2 << "1200X2";
    QTest::newRow("bom length") << "bom" << bom << 10 << "1200";
    QTest::newRow("bom colour") << "bom" << bom << 6 << "白";
    QTest::newRow("bom unit") << "bom" << bom << 7 << "支";
    QTest::newRow("bom count") << "bom" << bom << 5 << "2";
    QTest::newRow("bom spec") << "bom" << bom << 8 << "";
    QTest::newRow("bom height") << "bom" << bom << 3 << "";
    QTest::newRow("bom code 0") << "bom" << bom << 0 << "";
    QTest::newRow("bom no code") << "bom" << bom << 19 << "";
    // 21 = 1 * 20 + 1, the name of the second profile. The percent signs in this entry are data
    // and must come out unchanged.
    QTest::newRow("bom second") << "bom" << bom << 21 << "%2扇";
    QTest::newRow("bom placeholders in values") << "bom" << bom << 22 << "800X%1";
    // 41 = 2 * 20 + 1 points at a third profile. Only two exist, so the text is empty, as it is
    // for a negative number.
    QTest::newRow("bom past end") << "bom" << bom << 41 << "";
    QTest::newRow("bom negative") << "bom" << bom << -1 << "";

    const QString addon = R"({"addons":[{"name":"锁","count":"3","unit":"把","color":"银"}]})";
    QTest::newRow("addon name") << "addon" << addon << 1 << "锁";
    QTest::newRow("addon colour") << "addon" << addon << 6 << "银";
    QTest::newRow("addon unit") << "addon" << addon << 7 << "把";
    QTest::newRow("addon count") << "addon" << addon << 5 << "3";
    QTest::newRow("addon size") << "addon" << addon << 2 << "";

    const QString glass = R"({"glasses":[{"name":"玻璃","height":"600","width":"400","count":"2","unit":"块","color":"透明"},
                                         {"name":"板","height":"600","width":"","count":"1"}]})";
    QTest::newRow("glass name") << "glass" << glass << 1 << "玻璃";
    // Glass puts the height first and joins with a small "x" and "=", whereas a profile's size is
    // length, capital "X" and count.
    QTest::newRow("glass size") << "glass" << glass << 2 << "600x400=2";
    // Cell 22 is the size of the second pane. With no width the whole size is empty, rather than a
    // half-filled "600x=1".
    QTest::newRow("glass size no width") << "glass" << glass << 22 << "";
    QTest::newRow("glass height") << "glass" << glass << 3 << "600";
    QTest::newRow("glass width") << "glass" << glass << 4 << "400";
    QTest::newRow("glass colour") << "glass" << glass << 6 << "透明";
    QTest::newRow("glass unit") << "glass" << glass << 7 << "块";
    QTest::newRow("glass count") << "glass" << glass << 5 << "2";
    QTest::newRow("glass length") << "glass" << glass << 10 << "";

    const QString money = R"({"moneys":[{"name":"%3窗","price":"10","quantity":"2","money":"20","discount":"0.9"}]})";
    QTest::newRow("money name") << "money" << money << 1 << "%3窗";
    QTest::newRow("money price") << "money" << money << 12 << "10";
    QTest::newRow("money quantity") << "money" << money << 5 << "2";
    QTest::newRow("money amount") << "money" << money << 13 << "20";
    // All parts must be put into the pattern in one pass. Chained arg() calls would take the "%3"
    // inside the name for a placeholder and replace it with a later value.
    QTest::newRow("money detail, one pass") << "money" << money << 11 << "%3窗:10*2=20";
    QTest::newRow("money size") << "money" << money << 2 << "";
}

void TestRecords::cellTexts()
{
    QFETCH(QString, category);
    QFETCH(QString, outitem);
    QFETCH(int, cell);
    OutitemData item;
    item.parse(parseMap(outitem));
    // The cells read the aligned lists, so aligning has to come between parsing and reading.
    item.alignToNames();
    QString text;
    if (category == "bom")
        text = item.bomCell(cell);
    else if (category == "addon")
        text = item.addonCell(cell);
    else if (category == "glass")
        text = item.glassCell(cell);
    else
        text = item.moneyCell(cell);
    QTEST(text, "text");
}

// The item may be a name or a 1-based number in this order's own list. Either is turned into the
// aligned position: here the shared names are X, B, A, so "2" means this order's A at position 2,
// and its amount is 2 * 20 + 13 = 53.
void TestRecords::cellNumbers_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("number");
    // Another order brought "X" first, so this order's profiles stand at
    // aligned positions 1 (B) and 2 (A).
    QTest::newRow("name") << "A" << "数量" << 2 * 20 + 5;
    // A name that only another order has still gets a valid number, because the name is looked up
    // in the shared list.
    QTest::newRow("name of another order") << "X" << "名称" << 0 * 20 + 1;
    QTest::newRow("unknown name") << "Q" << "数量" << 0;
    QTest::newRow("first of own list") << "1" << "名称" << 1 * 20 + 1;
    QTest::newRow("second of own list") << "2" << "金额" << 2 * 20 + 13;
    // A number beyond the own list is used directly as a position, minus one: "3" gives 2 * 20 + 5
    // = 45. No upper limit applies, as the row with 500 shows.
    QTest::newRow("past own list") << "3" << "数量" << 2 * 20 + 5;
    QTest::newRow("far past") << "500" << "名称" << 499 * 20 + 1;
    // Numbering starts at 1, so "0" is treated as a name, is not found and gives 0.
    QTest::newRow("zero is a name") << "0" << "数量" << 0;
    // An unknown title gives code 0 but keeps the position, so the result is 20 and not 0. Such a
    // cell reads as an empty text.
    QTest::newRow("unknown title") << "1" << "折扣" << 1 * 20 + 0;
}

void TestRecords::cellNumbers()
{
    QFETCH(QString, item);
    QFETCH(QString, title);
    QFETCH(int, number);
    // The four categories number their cells alike.
    OutitemData other;
    // This object exists only to put "X" at the front of the four shared lists; its own items are
    // never read.
    other.parse(parseMap(R"({"boms":[{"name":"X"}],"addons":[{"name":"X"}],"glasses":[{"name":"X"}],
                            "moneys":[{"name":"X"}]})"));
    OutitemData data;
    data.parse(parseMap(R"({"boms":[{"name":"B"},{"name":"A"}],"addons":[{"name":"B"},{"name":"A"}],
                           "glasses":[{"name":"B"},{"name":"A"}],"moneys":[{"name":"B"},{"name":"A"}]})"));
    data.alignToNames();
    QCOMPARE(data.bomCellNumber(item, title), number);
    QCOMPARE(data.addonCellNumber(item, title), number);
    QCOMPARE(data.glassCellNumber(item, title), number);
    QCOMPARE(data.moneyCellNumber(item, title), number);
}

// The quote has one line per money entry whose amount is a number above zero. Lines are separated
// by a break, with none after the last, so d and e give two lines with a single break between
// them.
void TestRecords::quoteText_data()
{
    QTest::addColumn<QString>("moneys");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << "[]" << "";
    QTest::newRow("one line, no break") << R"([{"name":"窗","price":"10","quantity":"2","money":"20"}])"
                                        << "窗:10*2=20";
    QTest::newRow("zero, negative, no number left out")
        << R"([{"name":"a","price":"1","quantity":"1","money":"0"},
              {"name":"b","price":"1","quantity":"1","money":"-5"},
              {"name":"c","price":"1","quantity":"1","money":"abc"},
              {"name":"d","price":"1.5","quantity":"2","money":3.5},
              {"name":"e","price":"2","quantity":"1","money":"2"}])"
        << "d:1.5*2=3.5\ne:2*1=2";
    QTest::newRow("only zero") << R"([{"name":"a","money":"0"}])" << "";
    QTest::newRow("placeholder in a name") << R"([{"name":"%2","price":"p","quantity":"q","money":"1"}])"
                                           << "%2:p*q=1";
}

void TestRecords::quoteText()
{
    QFETCH(QString, moneys);
    OutitemData data;
    // A single arg() call does not scan the inserted text again, so the "%2" in a name reaches the
    // parser intact. No alignment is needed, as the quote does not depend on the shared names.
    data.parse(parseMap(QStringLiteral("{\"moneys\":%1}").arg(moneys)));
    QTEST(data.quoteText(), "text");
}

// The first tag whose name occurs in the report title, with case, decides the number; without a
// match it is 1. For "窗标签" both tags match, and the earlier one gives 2.
void TestRecords::tagCount_data()
{
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("count");
    QTest::newRow("no tags") << "[]" << "门标签" << 1;
    QTest::newRow("no match") << R"([{"tag_name":"窗","quantity":3}])" << "门标签" << 1;
    QTest::newRow("substring") << R"([{"tag_name":"窗","quantity":3}])" << "窗户标签" << 3;
    QTest::newRow("first match") << R"([{"tag_name":"标签","quantity":2},{"tag_name":"窗","quantity":3}])"
                                 << "窗标签" << 2;
    QTest::newRow("case counts") << R"([{"tag_name":"Door","quantity":4}])" << "door label" << 1;
    // An empty name is contained in any text, so such a tag matches whatever the title is and
    // hides the tags after it.
    QTest::newRow("empty name matches") << R"([{"tag_name":"","quantity":5}])" << "任何" << 5;
    // A matching tag with quantity 0 gives 0. The fallback of 1 applies only when nothing matches,
    // not when the quantity is zero.
    QTest::newRow("quantity 0") << R"([{"tag_name":"门","quantity":0}])" << "门标签" << 0;
}

void TestRecords::tagCount()
{
    QFETCH(QString, tags);
    QFETCH(QString, report);
    OutitemData data;
    data.parse(parseMap(QStringLiteral("{\"tags\":%1}").arg(tags)));
    QTEST(data.tagCount(report), "count");
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_orders_records.moc"
