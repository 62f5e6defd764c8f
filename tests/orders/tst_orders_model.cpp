// The order model: records from an order list reply, generated ids, the
// rows and their cells, the table's look, and records that outlive a reload.
#include "json.h"
#include "orderdata.h"
#include "ordermodel.h"
#include "outitemdata.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QPointer>
#include <QTest>

namespace {

// Test JSON that fails to parse stops the run where assertions are enabled. A value that is not a
// list converts to an empty list.
QVariantList parseList(const QString &json)
{
    bool ok = false;
    const QVariant value = Json::parse(json, ok);
    Q_ASSERT(ok);
    return value.toList();
}

} // namespace

// Most tests follow the same order: setColumn(), then setOrders() to build the records, then
// rebuildRows() to turn them into table rows. Tests that look only at records leave out the last
// step. OrderData::attrLabels and OutitemData::bomNames are static, so they are shared by all
// models in the process.
class TestModel : public QObject
{
    Q_OBJECT

private slots:
    void generatedIds_data();
    void generatedIds();
    void duplicateIdsLeadToTheLaterRecord();
    void propertiesAndPlainFields_data();
    void propertiesAndPlainFields();
    void cellsFallBackToAttributes();
    void attributesSortedByColumnTitles();
    void tableLook();
    void applyColumnsAloneShowsNoRows();
    void clearKeepsHeldRecordsReadable();
    void rowsKeepTheirIdWhenMoved();
    void sharedModelAliases();
    void removeOperations();
};

void TestModel::generatedIds_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("ids");
    // Missing ids are numbered downwards from -1 and positive ids do not affect the count: 5
    // stays, the next record gets -1, 7 stays, the last gets -2.
    QTest::newRow("after positive ids") << R"([{"id":5},{"name":"x"},{"id":"7"},{}])"
                                        << QStringList{"5", "-1", "7", "-2"};
    // An existing negative id pushes the count below it: after -4 the generated id is -5, not -1,
    // so the two cannot collide.
    QTest::newRow("below a negative id") << R"([{"id":-4},{}])" << QStringList{"-4", "-5"};
    // Text that is no number is kept as the id but does not move the count, while an empty id is
    // treated as missing and gets -1.
    QTest::newRow("text id counts as 0") << R"([{"id":"abc"},{"id":""}])" << QStringList{"abc", "-1"};
    // Entries that are not objects still produce a record each, with generated ids.
    QTest::newRow("no object") << R"([3, "x"])" << QStringList{"-1", "-2"};
    QTest::newRow("empty reply") << "[]" << QStringList{};
}

void TestModel::generatedIds()
{
    QFETCH(QString, reply);
    OrderModel model;
    model.setColumn(0, "编号", "id");
    model.setOrders(parseList(reply));
    model.rebuildRows();
    QStringList ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids.append(model.idAt(r));
    QTEST(ids, "ids");
    // One row past the end gives an empty id.
    QCOMPARE(model.idAt(model.rowCount()), QString());
    // Every id read from a row, generated ones included, must find its record again. qAsConst
    // keeps the loop from detaching the list.
    for (const QString &id : qAsConst(ids))
        QCOMPARE(model.orderById(id)->id(), id);
}

void TestModel::duplicateIdsLeadToTheLaterRecord()
{
    OrderModel model;
    model.setColumn(0, "订单号", "order_code");
    model.setOrders(parseList(R"([{"id":9,"order_code":"A"},{"id":9,"order_code":"B"}])"));
    model.rebuildRows();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.item(0, 0)->text(), QString("A"));
    QCOMPARE(model.item(1, 0)->text(), QString("B"));
    QCOMPARE(model.idAt(0), QString("9"));
    // Both records keep their own row, but the lookup by id holds one entry per id and the later
    // record wins: row 0 shows A while its id leads to B.
    QCOMPARE(model.orderById("9")->order_code(), QString("B"));
    QCOMPARE(model.records().size(), 2);
}

void TestModel::propertiesAndPlainFields_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("customer");
    // The numbers inside the size text are not split up: width, height and count stay empty, and
    // the customer is read as usual.
    QTest::newRow("size alone is emptied") << R"({"size":"1200x800=2","customer":"张"})" << "" << "" << "" << "张";
    // A width given beside the size is kept as 1500; the size does not override it or fill in the
    // height.
    QTest::newRow("size and width") << R"({"size":"1200x800=2","width":1500})" << "1500" << "" << "" << "";
    // Text and numbers both end up as text, and the fraction in 3.5 survives.
    QTest::newRow("all three") << R"({"width":"1","height":2,"count":3.5})" << "1" << "2" << "3.5" << "";
}

void TestModel::propertiesAndPlainFields()
{
    QFETCH(QString, order);
    OrderModel model;
    model.setOrders(parseList("[" + order + "]"));
    // No column is set and no row is built here: setOrders() alone fills the record's fields.
    const OrderData *record = model.records().first();
    QTEST(record->width(), "width");
    QTEST(record->height(), "height");
    QTEST(record->count(), "count");
    QTEST(record->customer(), "customer");
}

void TestModel::cellsFallBackToAttributes()
{
    OrderModel model;
    model.setColumn(0, "订单号", "order_code");
    model.setColumn(1, "颜色", "color");
    model.setColumn(2, "开向", "kaixiang");
    // Matches neither a property nor an attribute of the orders below. Its cells must still exist
    // with empty text, since the checks call text() on the item directly.
    model.setColumn(3, "未知", "nothing");
    model.setOrders(parseList(R"([
        {"id":1,"order_code":"A-7","sub_code":"S1","group_sub_code":12,"status":"ok",
         "attrs":[{"label":"颜色","name":"color","value":"白"},{"label":"开向","name":"kaixiang","value":"左"}]},
        {"id":2,"order_code":"A-8","color":"黑","attrs":[{"label":"颜色","name":"color","value":"白"}]}])"));
    model.rebuildRows();
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.item(0, 0)->text(), QString("A-7"));
    QCOMPARE(model.item(0, 1)->text(), QString("白"));     // empty property: the attribute
    QCOMPARE(model.item(0, 2)->text(), QString("左"));
    QCOMPARE(model.item(0, 3)->text(), QString());
    QCOMPARE(model.item(1, 1)->text(), QString("黑"));     // the property wins
    QCOMPARE(model.item(1, 2)->text(), QString());

    const OrderData *first = model.orderById("1");
    QCOMPARE(first->sub_code(), QString("S1"));           // the reply's sub code stays
    // The reply sends the number 12 and the record returns it as text.
    QCOMPARE(first->group_sub_code(), QString("12"));
    QCOMPARE(first->status(), QString("ok"));
}

void TestModel::attributesSortedByColumnTitles()
{
    OrderModel model;
    // The columns must be known before setOrders(), because attributes are sorted by comparing
    // their labels with the column titles. This one column claims the first attribute; the second
    // has no matching title and becomes an extra one.
    model.setColumn(0, "颜色", "color");
    model.setOrders(parseList(R"([{"id":1,"attrs":[
        {"label":"颜色","name":"color","value":"白","list":["白","黑"],"plist":[0,10],"price":"0"},
        {"label":"把手","name":"handle","value":"银","list":"银","plist":"5","price":5},
        {"label":"","name":"hidden","value":"x"}]}])"));
    const OrderData *order = model.records().first();
    QCOMPARE(order->columnAttrs().size(), 1);
    // Numbers in the price list are turned into text, one entry each.
    QCOMPARE(order->columnAttrs().first().plist, QStringList({"0", "10"}));
    QCOMPARE(order->extraAttrs().size(), 1);
    // A list given as a single text becomes a list with one entry.
    QCOMPARE(order->extraAttrs().first().list, QStringList{"银"});
    QCOMPARE(order->extraAttrs().first().price, QString("5"));
    // An attribute with an empty label lands in neither group, and its value cannot be read by
    // name either.
    QCOMPARE(order->attrValue("hidden"), QString());
    // Every label joins the shared list, the empty one included.
    QCOMPARE(OrderData::attrLabels, QStringList({"颜色", "把手", ""}));
}

void TestModel::tableLook()
{
    OrderModel model;
    model.setColumn(0, "订单号", "order_code");
    model.setColumn(1, "客户", "customer");
    model.setOrders(parseList(R"([{"id":1,"order_code":"A","customer":"B"}])"));
    model.rebuildRows();
    for (int c = 0; c < 2; ++c)
        QCOMPARE(model.index(0, c).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // Only the order code cell is underlined and blue like a link. The customer cell returns
    // invalid variants for both roles, which leaves the look to the view's defaults.
    QVERIFY(model.index(0, 0).data(Qt::FontRole).value<QFont>().underline());
    QCOMPARE(model.index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    QVERIFY(!model.index(0, 1).data(Qt::FontRole).isValid());
    QVERIFY(!model.index(0, 1).data(Qt::ForegroundRole).isValid());
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("订单号"));
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ForegroundRole).isValid());
}

void TestModel::applyColumnsAloneShowsNoRows()
{
    OrderModel model;
    model.setColumn(0, "A", "a");
    model.setOrders(parseList(R"([{"id":1}])"));
    model.rebuildRows();
    QCOMPARE(model.rowCount(), 1);
    model.setColumn(1, "B", "b");
    model.setColumn(0, "A2", "a");
    // Titles set again for an existing column replace the old ones, and the order of the
    // setColumn() calls does not matter. Applying them empties the table, so rebuildRows() has to
    // follow before rows show again.
    model.applyColumns();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("A2"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("B"));
}

void TestModel::clearKeepsHeldRecordsReadable()
{
    // The count covers the whole process, so the checks use the difference from this starting
    // value.
    const int live = OrderData::liveCount();
    OrderModel model;
    model.setColumn(0, "订单号", "order_code");
    model.setOrders(parseList(R"([{"id":1,"order_code":"old","attrs":[{"label":"L","name":"n","value":"v"}],
                                   "outitem":{"boms":[{"name":"P"}]}},{"id":3,"order_code":"free"}])"));
    // A QPointer turns null when its object is destroyed, so it shows whether a record is alive
    // without keeping it alive.
    QPointer<OrderData> old = model.orderById("1");
    QPointer<OrderData> free = model.orderById("3");
    QCOMPARE(OrderData::liveCount() - live, 2);
    // Kept on the heap so that it can be released in the middle of the test, before the copy made
    // from it.
    QScopedPointer<OrderData::Hold> hold(new OrderData::Hold(old));
    OrderData::Hold copy(*hold);
    QCOMPARE(OutitemData::bomNames, QStringList{"P"});
    // A new reply drops both old records from the model. Only the held one survives, and the
    // shared label and BOM name lists are emptied even though that record still carries its own
    // data.
    model.setOrders(parseList(R"([{"id":2,"order_code":"new"}])"));

    // A window still holds the first record: it stays readable.
    QVERIFY(old);
    QCOMPARE(hold->get(), old.data());
    QCOMPARE(old->order_code(), QString("old"));
    QCOMPARE(old->outitem().boms.size(), 1);
    QVERIFY(!model.orderById("1"));
    QCOMPARE(model.records().size(), 1);
    QVERIFY(OrderData::attrLabels.isEmpty());
    QVERIFY(OutitemData::bomNames.isEmpty());
    // Nothing held the other one: it is gone.
    QVERIFY(!free);
    // Two again, but different ones: the held record 1 and the newly loaded record 2.
    QCOMPARE(OrderData::liveCount() - live, 2);

    // It goes with the last hold.
    hold.reset();
    // The copy is a holder in its own right, so releasing the first hold is not enough to free the
    // record.
    QVERIFY(old);
    // Pointing the last hold at another record lets go of the old one, which is freed at once
    // because no model lists it any more.
    copy.reset(model.orderById("2"));
    QVERIFY(!old);
    QCOMPARE(OrderData::liveCount() - live, 1);

    // A record the model lists is not freed by a hold letting it go, and a
    // hold on a record its model destroyed holds nothing.
    copy.reset();
    QVERIFY(model.orderById("2"));
    {
        auto *other = new OrderModel;
        other->setOrders(parseList(R"([{"id":5}])"));
        copy.reset(other->orderById("5"));
        // Destroying a model destroys its records even while they are held. The hold must then
        // return null instead of a dangling pointer.
        delete other;
        QVERIFY(!copy.get());
    }
    QCOMPARE(OrderData::liveCount() - live, 1);
}

void TestModel::rowsKeepTheirIdWhenMoved()
{
    OrderModel model;
    model.setColumn(0, "订单号", "order_code");
    model.setOrders(parseList(R"([{"id":1},{"id":2},{"id":3}])"));
    model.rebuildRows();
    model.setRowTag(2, "tag");
    // The row is taken out and put back as a set of items, so id and tag must travel with the
    // items and not depend on the row number. Record 3 arrives in row 0 with its tag, and record 1
    // moves down to row 1 without one.
    model.insertRow(0, model.takeRow(2));
    QCOMPARE(model.idAt(0), QString("3"));
    QCOMPARE(model.rowTag(0), QString("tag"));
    QCOMPARE(model.idAt(1), QString("1"));
    QCOMPARE(model.rowTag(1), QString());
}

void TestModel::sharedModelAliases()
{
    OrderModel *shared = OrderModel::instance();
    QCOMPARE(OrderModel::instance(), shared);
    QCOMPARE(shared->aliases().size(), 10);
    QCOMPARE(shared->aliases().value("mendongkuan"), QString("width"));
    QCOMPARE(shared->aliases().value("kaishu"), QString("count"));
    OrderData *order = shared->orderById(shared->addOrder("x"));
    // The attribute name gaodu is an alias in the shared model, so its value also fills the height
    // property of the record.
    order->addExtraAttr("高", "gaodu", {}, "900", {}, "");
    QCOMPARE(order->height(), QString("900"));
    // The shared model ends here, so the pointers to it and to its order are not used below.
    OrderModel::releaseInstance();

    // The order table's own model has no aliases.
    OrderModel model;
    OrderData *own = model.orderById(model.addOrder("x"));
    own->addExtraAttr("高", "gaodu", {}, "900", {}, "");
    QCOMPARE(own->height(), QString());
}

void TestModel::removeOperations()
{
    OrderModel model;
    model.setOrders(parseList(R"([{"id":"b"},{"id":"a"},{"id":"c"}])"));
    QCOMPARE(model.orders().size(), 3);
    // orders() puts a first although the reply starts with b, while toList() keeps the order of
    // the reply.
    QCOMPARE(model.orders().first()->id(), QString("a"));
    QCOMPARE(model.toList().first().toMap().value("id").toString(), QString("b"));
    // The return value is the number of records removed, so an unknown id gives 0.
    QCOMPARE(model.removeOrder("a"), 1);
    QCOMPARE(model.records().size(), 2);
    QCOMPARE(model.removeOrder("zzz"), 0);
    OrderData *c = model.orderById("c");
    QCOMPARE(model.removeOrder(c), 1);
    QCOMPARE(model.records().size(), 1);
    // Only one record is left, so index 5 is out of range and must be ignored; the next call
    // removes that record.
    model.removeAt(5);
    model.removeAt(0);
    QVERIFY(model.records().isEmpty());
    // removeAt() takes the record off the list only: the lookup by id still finds it afterwards.
    QVERIFY(model.orderById("b"));
}

QTEST_MAIN(TestModel)
#include "tst_orders_model.moc"
