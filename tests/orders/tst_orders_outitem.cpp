// The out-item panels and the out-item dialog, offscreen: titles before any
// load, rows from an order's calculation results, the quote total, the
// category chosen by button text, and the dialog keeping its category from
// one order to the next.
#include "json.h"
#include "labelbutton.h"
#include "orderdata.h"
#include "outitemdlg.h"
#include "outitempanels.h"
#include "ui_outitemdlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

namespace {

using Rows = QList<QStringList>;

// The sections hold the odd cases on purpose: two 边框 lines that differ in size, a bare 7 where an
// object belongs, a tag with quantity 0 and an empty discount. The money lines add up to 10.4 +
// 20.3 = 30.7.
const QByteArray OutitemJson = R"({
    "boms":[{"name":"边框","size":"1200","count":"2","unit":"支","color":"白"},
            {"name":"边框","size":"800","count":"1","unit":"支","color":"白"}, 7],
    "glasses":[{"name":"钢化","height":"1000","width":"500","count":"2","unit":"块","color":"透明"}],
    "addons":[{"name":"把手","count":"1","unit":"个","color":"银"}],
    "tags":[{"tag_name":"门标签","quantity":0},{"tag_name":"框标签","quantity":3}],
    "moneys":[{"name":"材料","price":"5.2","quantity":"2","money":"10.4","discount":"1"},
              {"name":"加工","price":"20.3","quantity":"1","money":"20.3","discount":""}]})";

// The order belongs to the parent. The alias table is static because the records keep a reference
// to it, so it has to outlive them. Passing {} gives an order without any calculation results.
OrderData *makeOrder(QObject *parent, const QByteArray &outitem)
{
    static const QMap<QString, QString> aliases;
    auto *order = new OrderData(aliases, parent);
    bool ok = false;
    order->outitem().parse(Json::parse(QString::fromUtf8(outitem), ok).toMap());
    return order;
}

QStringList titles(const QTableWidget *table)
{
    QStringList list;
    for (int c = 0; c < table->columnCount(); ++c)
        list.append(table->horizontalHeaderItem(c)->text());
    return list;
}

Rows rows(const QTableWidget *table)
{
    Rows list;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row.append(table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("<none>"));
        list.append(row);
    }
    return list;
}

// The panel has no parent, so the caller has to delete it; the tests hold it in a QScopedPointer.
// A kind not listed here ends up as the tag panel.
OutitemBasePanel *makePanel(const QString &kind)
{
    if (kind == "bom") return new OutitemBomPanel;
    if (kind == "money") return new OutitemMoneyPanel;
    if (kind == "addon") return new OutitemAddonPanel;
    if (kind == "glass") return new OutitemGlassPanel;
    if (kind == "door") return new OutitemDoorPanel;
    if (kind == "process") return new OutitemProcessPanel;
    if (kind == "area") return new OutitemAreaPanel;
    return new OutitemTagPanel;
}

// Wraps the amounts as money lines and hands the JSON back through the pointer. They stay strings,
// so texts such as abc or inf reach the panel unchanged.
QStringList moneyJson(const QStringList &moneys, QByteArray *json)
{
    QVariantList list;
    for (const QString &m : moneys)
        list.append(QVariantMap{{"name", "x"}, {"money", m}});
    *json = Json::serialize(QVariantMap{{"moneys", list}});
    return moneys;
}

} // namespace

// Lets Rows travel through QVariant as a test data column. The macro has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Rows)

class TestOutItem : public QObject
{
    Q_OBJECT

private slots:
    void panelBeforeLoad_data();
    void panelBeforeLoad();
    void panelRows_data();
    void panelRows();
    void quoteTotal_data();
    void quoteTotal();
    void addAndDeleteRows();
    void oneRowPanels();
    void panelForText_data();
    void panelForText();
    void dialogKeepsCategory();
    void dialogButtons();
    void views();
};

void TestOutItem::panelBeforeLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("bom") << "bom" << QStringList{"名称", "尺寸", "数量", "单位", "颜色", "规格"};
    QTest::newRow("money") << "money" << QStringList{"名称", "单价", "数量", "折扣", "金额"};
    QTest::newRow("addon") << "addon" << QStringList{"名称", "数量", "颜色"};
    QTest::newRow("glass") << "glass" << QStringList{"名称", "高(mm)", "宽(mm)", "数量", "颜色"};
    QTest::newRow("door") << "door" << QStringList{"门扇高", "门扇宽", "数量"};
    QTest::newRow("process") << "process" << QStringList{"环节名称", "计件单价", "计件数量", "工资"};
    QTest::newRow("area") << "area" << QStringList{"面积", "最小面积", "单价设定"};
    QTest::newRow("tag") << "tag" << QStringList{"标签名称", "标签数量"};
}

void TestOutItem::panelBeforeLoad()
{
    QFETCH(QString, kind);
    QScopedPointer<OutitemBasePanel> panel(makePanel(kind));
    QTEST(titles(panel->table()), "titles");
    // A fresh panel offers one blank row, while loading an order without results leaves none, as
    // panelRows() shows.
    QCOMPARE(panel->table()->rowCount(), 1);
    QVERIFY(panel->table()->horizontalHeader()->stretchLastSection());
    // The order of the links counts: the first adds a row and the second, in red, deletes one.
    // addAndDeleteRows() picks the first by its index.
    const QList<LabelButton *> links = panel->findChildren<LabelButton *>();
    QCOMPARE(links.size(), 2);
    QCOMPARE(links.at(0)->text(), QString("+添加行"));
    QCOMPARE(links.at(1)->text(), QString("删除行"));
    QVERIFY(links.at(1)->styleSheet().contains("red"));
}

void TestOutItem::panelRows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Rows>("rows");
    // The two 边框 lines stay apart and are not added up, and the 7 becomes a row of empty cells
    // instead of being left out.
    QTest::newRow("bom, raw list with both 边框")
        << "bom" << Rows{{"边框", "1200", "2", "支", "白", ""}, {"边框", "800", "1", "支", "白", ""}, {"", "", "", "", "", ""}};
    QTest::newRow("addon") << "addon" << Rows{{"把手", "1", "银"}};
    QTest::newRow("glass") << "glass" << Rows{{"钢化", "1000", "500", "2", "透明"}};
    QTest::newRow("tag, quantity 0 shown") << "tag" << Rows{{"门标签", "0"}, {"框标签", "3"}};
    // The columns follow the titles, not the JSON: discount stands before money. The total row is
    // the sum 30.7 rounded to 31.
    QTest::newRow("money with total") << "money"
        << Rows{{"材料", "5.2", "2", "1", "10.4"}, {"加工", "20.3", "1", "", "20.3"}, {"---", "---", "---", "---", "合计:31 元"}};
    // The sample has no entry for processes, so even the blank row of the fresh panel is gone
    // after loading.
    QTest::newRow("process: nothing fills it") << "process" << Rows();
}

void TestOutItem::panelRows()
{
    QFETCH(QString, kind);
    QObject owner;
    OrderData *order = makeOrder(&owner, OutitemJson);
    QScopedPointer<OutitemBasePanel> panel(makePanel(kind));
    panel->load(order);
    QCOMPARE(panel->order(), order);
    // The data rows leave out the blank starting row, so this also checks that load() removes it.
    QTEST(rows(panel->table()), "rows");
    // A second load rebuilds the rows from scratch.
    panel->load(order);
    QTEST(rows(panel->table()), "rows");
    // An order without out-items leaves no rows (the quote panel keeps its total).
    panel->load(makeOrder(&owner, "{}"));
    // The row left on the quote panel is the total, which quoteTotal() expects to read 0 when
    // there are no lines.
    QCOMPARE(panel->table()->rowCount(), kind == "money" ? 1 : 0);
}

// Rounding goes to the nearest whole number with halves upward, also below zero: 2.5 gives 3, and
// -2.5 gives -2 instead of -3. The sum is rounded, not the single lines: 10.4 + 20.3 gives 31,
// while 10 + 20 would give 30.
void TestOutItem::quoteTotal_data()
{
    QTest::addColumn<QStringList>("moneys");
    QTest::addColumn<QString>("total");
    QTest::newRow("10.4 + 20.3") << QStringList{"10.4", "20.3"} << "合计:31 元";
    QTest::newRow("half goes up") << QStringList{"0.5"} << "合计:1 元";
    QTest::newRow("2.5") << QStringList{"2.5"} << "合计:3 元";
    QTest::newRow("-2.5 goes up to -2") << QStringList{"-2.5"} << "合计:-2 元";
    QTest::newRow("no lines") << QStringList() << "合计:0 元";
    QTest::newRow("no number counts 0") << QStringList{"abc", "", "4"} << "合计:4 元";
    QTest::newRow("not infinite") << QStringList{"inf", "7"} << "合计:7 元";
    QTest::newRow("six digits") << QStringList{"999999.4"} << "合计:999999 元";
    // Qt's default number format has six significant digits and would turn this into 1.23457e+06.
    // The total has to be written out in full.
    QTest::newRow("seven digits, whole") << QStringList{"1234567"} << "合计:1234567 元";
    QTest::newRow("rounding up to seven digits") << QStringList{"999999.6"} << "合计:1000000 元";
    // Greater than 2147483647, so a total kept in a 32-bit int could not hold it.
    QTest::newRow("large") << QStringList{"98765432101.2"} << "合计:98765432101 元";
}

void TestOutItem::quoteTotal()
{
    QFETCH(QStringList, moneys);
    QByteArray json;
    moneyJson(moneys, &json);
    QObject owner;
    OutitemMoneyPanel panel;
    panel.load(makeOrder(&owner, json));
    QTableWidget *table = panel.table();
    // One row for each amount, whether it is a number or not, and the total below them.
    QCOMPARE(table->rowCount(), moneys.size() + 1);
    const int last = table->rowCount() - 1;
    for (int c = 0; c < 4; ++c)
        QCOMPARE(table->item(last, c)->text(), QString("---"));
    QTEST(table->item(last, 4)->text(), "total");
    QCOMPARE(table->item(last, 4)->foreground(), QBrush(Qt::red));
    // Only the total is red. An ordinary line has no foreground brush of its own, which the item
    // reports as NoBrush.
    if (!moneys.isEmpty())
        QCOMPARE(table->item(0, 4)->foreground().style(), Qt::NoBrush);
}

void TestOutItem::addAndDeleteRows()
{
    QObject owner;
    OutitemMoneyPanel panel;
    panel.load(makeOrder(&owner, OutitemJson));
    QTableWidget *table = panel.table();
    QCOMPARE(table->rowCount(), 3);

    // No current row: nothing is deleted.
    table->setCurrentCell(-1, -1);
    panel.delRow();
    QCOMPARE(table->rowCount(), 3);

    // Added below the total row, empty.
    panel.addRow();
    QCOMPARE(table->rowCount(), 4);
    // The new row has no items at all, so code that reads the table has to be ready for a null
    // item. The total stays in row 2 and is no longer the last row.
    QVERIFY(!table->item(3, 0));
    QCOMPARE(table->item(2, 4)->text(), QString("合计:31 元"));

    table->setCurrentCell(0, 0);
    panel.delRow();
    QCOMPARE(table->rowCount(), 3);
    // The row that was second has moved up, so it was the current row that went and not the last
    // one.
    QCOMPARE(table->item(0, 0)->text(), QString("加工"));

    // The link buttons do the same.
    panel.findChildren<LabelButton *>().at(0)->clicked();
    QCOMPARE(table->rowCount(), 4);
    // Saving leaves the table as it is, the added blank row included.
    panel.save();
    QCOMPARE(table->rowCount(), 4);
}

void TestOutItem::oneRowPanels()
{
    QObject owner;
    OrderData *order = makeOrder(&owner, OutitemJson);
    OutitemDoorPanel door;
    door.load(order);
    // Loading twice must still give one row: the panel starts over instead of adding to what is
    // there. Without door data that row has empty items.
    door.load(order);
    QCOMPARE(rows(door.table()), (Rows{{"", "", ""}}));

    // Of the five texts the panel shows those at index 1, 3 and 4: 2000, 900 and 2. The other two
    // have values of their own here, so a wrong index would show.
    order->outitem().door.texts = {"1", "2000", "3", "900", "2"};
    door.load(order);
    QCOMPARE(rows(door.table()), (Rows{{"2000", "900", "2"}}));

    OutitemAreaPanel area;
    order->outitem().area.texts = {"2.5", "1", "300"};
    // The extra row is added before loading, to show that load() clears it away and leaves just
    // the area line.
    area.addRow();
    area.load(order);
    QCOMPARE(rows(area.table()), (Rows{{"2.5", "1", "300"}}));

    OutitemProcessPanel process;
    OutitemProcess step;
    // The columns take the texts at index 1, 5, 4 and 6. The price 2.5 comes before the count 10
    // on screen although it is stored after it.
    step.texts = {"1", "下料", "3", "4", "10", "2.5", "25", "8"};
    order->outitem().processes.append(step);
    process.load(order);
    QCOMPARE(rows(process.table()), (Rows{{"下料", "2.5", "10", "25"}}));
}

void TestOutItem::panelForText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("panel");
    QTest::newRow("玻璃板材") << "玻璃板材" << "OutitemGlassPanel";
    QTest::newRow("配件") << "配件" << "OutitemAddonPanel";
    QTest::newRow("报价") << "报价" << "OutitemMoneyPanel";
    QTest::newRow("成品尺寸") << "成品尺寸" << "OutitemDoorPanel";
    QTest::newRow("标签数量") << "标签数量" << "OutitemTagPanel";
    QTest::newRow("计件工资") << "计件工资" << "OutitemProcessPanel";
    QTest::newRow("型材") << "型材" << "OutitemBomPanel";
    // An area panel class exists, but the text 面积 does not lead to it; the profile list is the
    // fallback for words that are not known.
    QTest::newRow("anything else") << "面积" << "OutitemBomPanel";
    // The text holds three known words and 玻璃 is the last of them. It wins because it is tested
    // first, so the order of the tests in createPanel() matters and not the position in the text.
    QTest::newRow("first word wins") << "配件报价玻璃" << "OutitemGlassPanel";
}

void TestOutItem::panelForText()
{
    QFETCH(QString, text);
    QWidget parent;
    OutitemBasePanel *panel = OutItemDlg::createPanel(&parent, text);
    // The panel belongs to the widget passed in and is deleted with it, so the test does not free
    // it.
    QCOMPARE(panel->parentWidget(), &parent);
    QTEST(QString::fromLatin1(panel->metaObject()->className()), "panel");
}

void TestOutItem::dialogKeepsCategory()
{
    QObject owner;
    OrderData *first = makeOrder(&owner, OutitemJson);
    OrderData *second = makeOrder(&owner, R"({"boms":[{"name":"中梃"}],"moneys":[{"name":"a","money":"100"}]})");

    OutItemDlg dlg;
    QCOMPARE(dlg.windowTitle(), QString("后台运算结果"));
    // There is no panel until an order has been set and shown, so callers of panel() have to
    // expect null before that.
    QVERIFY(!dlg.panel());
    dlg.setOrder(first);
    QCOMPARE(dlg.windowTitle(), QString("后台运算明细"));
    dlg.show();
    dlg.showCurrentPart();
    QCOMPARE(QString(dlg.panel()->metaObject()->className()), QString("OutitemBomPanel"));
    // Two profile lines and the blank row that the 7 in the sample leads to.
    QCOMPARE(dlg.panel()->table()->rowCount(), 3);

    // The user picks the quote lines.
    QPointer<OutitemBasePanel> old = dlg.panel();
    QTest::mouseClick(dlg.form()->rbMoney, Qt::LeftButton);
    QVERIFY(old.isNull());
    QCOMPARE(QString(dlg.panel()->metaObject()->className()), QString("OutitemMoneyPanel"));
    QCOMPARE(dlg.panel()->table()->item(2, 4)->text(), QString("合计:31 元"));

    // Clicking the chosen button again builds its panel anew.
    old = dlg.panel();
    // A radio button that is already checked does not toggle again, so the rebuild has to hang on
    // the click and not on a change of state.
    QTest::mouseClick(dlg.form()->rbMoney, Qt::LeftButton);
    QVERIFY(old.isNull());
    QVERIFY(dlg.panel());

    // The next order opens on the quote lines too, with its own.
    dlg.hide();
    dlg.setOrder(second);
    dlg.show();
    dlg.showCurrentPart();
    // Setting another order must not put the choice back to the profiles. The rows compared next
    // hold the amount 100 and its total, so nothing of the first order's 31 is left.
    QCOMPARE(QString(dlg.panel()->metaObject()->className()), QString("OutitemMoneyPanel"));
    QCOMPARE(rows(dlg.panel()->table()),
             (Rows{{"a", "", "", "", "100"}, {"---", "---", "---", "---", "合计:100 元"}}));

    // Each button shows its category.
    const QList<QPair<QRadioButton *, QString>> buttons = {
        {dlg.form()->rbBom, "OutitemBomPanel"}, {dlg.form()->rbAddon, "OutitemAddonPanel"},
        {dlg.form()->rbGlass, "OutitemGlassPanel"}, {dlg.form()->rbProcess, "OutitemProcessPanel"},
        {dlg.form()->rbTag, "OutitemTagPanel"}};
    for (const auto &b : buttons) {
        QTest::mouseClick(b.first, Qt::LeftButton);
        QCOMPARE(QString(dlg.panel()->metaObject()->className()), b.second);
        QCOMPARE(dlg.panel()->order(), second);
    }
    QCOMPARE(dlg.group()->buttons().size(), 6);
}

void TestOutItem::dialogButtons()
{
    QObject owner;
    OutItemDlg dlg;
    const Qt::WindowFlags flags = dlg.windowFlags();
    // The dialog is a tool window, yet it has to keep the buttons for minimizing, maximizing and
    // closing.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    dlg.setOrder(makeOrder(&owner, OutitemJson));
    dlg.show();
    QVERIFY(dlg.form()->rbBom->isChecked());
    // Saving has no visible button, so further down doSave() is called directly to see the dialog
    // accepted.
    QVERIFY(dlg.form()->pbSave->isHidden());
    QVERIFY(dlg.form()->lbScript->isHidden());
    QCOMPARE(dlg.form()->pbCancel->text(), QString("关闭(&C)"));

    QTest::mouseClick(dlg.form()->pbCancel, Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    dlg.show();
    dlg.doSave();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));

    // The quote lines alone.
    dlg.show();
    dlg.showMoney();
    // showMoney() leaves the quote panel alone in the dialog: the box with the category buttons
    // goes and the title changes. Setting the same order again is enough to bring the box back.
    QVERIFY(dlg.form()->gbLeft->isHidden());
    QCOMPARE(dlg.windowTitle(), QString("金额明细"));
    QCOMPARE(dlg.panel()->table()->item(2, 4)->text(), QString("合计:31 元"));
    dlg.setOrder(dlg.order());
    QVERIFY(!dlg.form()->gbLeft->isHidden());
}

void TestOutItem::views()
{
    OutitemBomView bom;
    OutitemMoneyView money;
    // The cast gives both list entries the same pointer type, which the braces need. It also
    // relies on the money view being derived from the profile view, where the formula action comes
    // from.
    for (OutitemBomView *v : {&bom, static_cast<OutitemBomView *>(&money)}) {
        QCOMPARE(v->formulaAction()->text(), QString("公式"));
        QCOMPARE(v->formulaAction()->parent(), v);
    }
    OutitemAddonView addon;
    OutitemGlassView glass;
    // Unlike a fresh panel, a bare view starts without a blank row.
    QCOMPARE(addon.rowCount(), 0);
    QCOMPARE(glass.rowCount(), 0);
}

QTEST_MAIN(TestOutItem)
#include "tst_orders_outitem.moc"
