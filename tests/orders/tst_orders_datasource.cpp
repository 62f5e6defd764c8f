// The order data source "items": the column ids and values that templates
// read (barcodes, quote lines, category cells, attributes by label,
// properties, unknown names), moving over the rows with label copies, and
// the source inside a real report run of Tivolen's print wizard.
#include "dialoganswerer.h"
#include "json.h"
#include "mynetwork.h"
#include "orderdata.h"
#include "orderdatasource.h"
#include "ordermodel.h"
#include "outitemdata.h"
#include "pdffiles.h"
#include "reportview.h"
#include "reportwizard.h"
#include "tempprogramdir.h"
#include "toolkitflavour.h"
#include "xreport.h"
#include "xreporterror.h"

#include <QTest>

namespace {

QVariantList parseList(const QByteArray &json)
{
    bool ok = false;
    const QVariant value = Json::parse(QString::fromUtf8(json), ok);
    Q_ASSERT(ok);
    return value.toList();
}

// Two orders with attributes, out-items, quote lines and labels. The
// attribute labelled "customer" shadows the property of that name.
const QByteArray Orders = R"([
  {"id":1,"order_code":"12-7","customer":"张三","color":"红",
   "attrs":[{"label":"颜色","name":"yanse","value":"白"},{"label":"customer","name":"kehu","value":"标签客户"}],
   "outitem":{"boms":[{"name":"边框","size":"1200","count":"2","color":"银"},{"name":"中梃","size":"800","count":"1"}],
              "glasses":[{"name":"钢化","height":"1000","width":"500","count":"2"}],
              "addons":[{"name":"把手","count":"1","color":"金"}],
              "moneys":[{"name":"材料","price":"5.2","quantity":"2","money":"10.4"},
                        {"name":"加工","price":"20","quantity":"1","money":"20"}],
              "tags":[{"tag_name":"门标签","quantity":3},{"tag_name":"窗标签","quantity":0}]}},
  {"id":2,"order_code":"12-345","customer":"李四",
   "attrs":[{"label":"颜色","name":"yanse","value":"黑"}],
   "outitem":{"boms":[{"name":"中梃","size":"900","count":"4"}],
              "tags":[{"tag_name":"门标签","quantity":1},{"tag_name":"窗标签","quantity":2}]}}])";

// A template over "items": one line per delivered row.
QByteArray itemsTemplate(const QString &columns)
{
    QString fields;
    int x = 0;
    for (const QString &column : columns.split(QLatin1Char(','))) {
        fields += QStringLiteral("<field posX='%1' posY='0' width='45' height='6'>items.%2</field>").arg(x).arg(column);
        x += 47;
    }
    return QStringLiteral("<XReport version='2.0'><options><pagesize>A4</pagesize><fontname>Noto Sans CJK SC</fontname>"
                          "</options><details><detail datasource='items' height='8'><items>%1</items></detail>"
                          "</details></XReport>").arg(fields).toUtf8();
}

} // namespace

class TestDataSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void noWizardYet();
    void columns_data();
    void columns();
    void outsideTheRows();
    void barcode_data();
    void barcode();
    void manyAttributesKeepTheirBlock();
    void moving();
    void copies_data();
    void copies();
    void reportRunOverItems();
    void eachOrderItsOwnItems();
    void labelCopiesCapped_data();
    void labelCopiesCapped();
    void reportRunWithoutRows();

private:
    QList<OrderData *> orders() const;
    void renderAs(const QString &name, const QByteArray &content);

    TempProgramDir *m_prog = nullptr;
    OrderModel *m_model = nullptr;
    OrderDataSource *m_source = nullptr;
    ReportWizard *m_wizard = nullptr;
    int m_labelRuns = 0;
};

void TestDataSource::initTestCase()
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    m_prog = new TempProgramDir;
    // No request of these tests reaches a server.
    MyNetwork::instance()->setUrl(QStringLiteral("http://127.0.0.1:9/index.php?uid=7&uname=zs"));
    m_model = new OrderModel(this);
    m_source = new OrderDataSource;
    m_source->setID(QStringLiteral("items"));
}

void TestDataSource::init()
{
    m_model->clear();
    m_model->setOrders(parseList(Orders));
    m_source->setList(orders());
    QVERIFY(m_source->open());
}

void TestDataSource::cleanup()
{
    // As the engine does at the end of each run.
    m_source->close();
}

void TestDataSource::cleanupTestCase()
{
    delete m_wizard;
    delete m_source;
    delete m_prog;
}

QList<OrderData *> TestDataSource::orders() const
{
    return {m_model->orderById("1"), m_model->orderById("2")};
}

void TestDataSource::renderAs(const QString &name, const QByteArray &content)
{
    if (!m_wizard) {
        m_wizard = new ReportWizard(QStringLiteral("Tivolen"), QString());
        m_wizard->addCustomDataSource(m_source);
    }
    QVERIFY(m_prog->writeFile(QStringLiteral("report2/%1.xml").arg(name), content));
    m_wizard->renderReport(name);
    QCOMPARE(m_wizard->reportName(), name);
}

void TestDataSource::noWizardYet()
{
    // Before the first print the source finds no template name, and asking
    // for the wizard says it is not there.
    QVERIFY(!ReportWizard::programWizard());
    DialogAnswerer dialogs;
    QCOMPARE(ReportWizard::getinstance(), nullptr);
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().text, QString("Reportwizard 还没有初始化 getinstance()"));
    QCOMPARE(dialogs.last().title, QString("提示"));
    // Without a label name, every row once.
    QCOMPARE(m_source->value(m_source->columnIndex("id"), nullptr, 0).toString(), QString("1"));
    QVERIFY(m_source->next());
    QVERIFY(!m_source->next());
}

void TestDataSource::columns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");      // the documented id; 0: only its block is checked
    QTest::addColumn<int>("block");   // the block the id lies in
    QTest::addColumn<QVariant>("value");
    // The same id read on the second order, as the engine does: it keeps the
    // id a field got on the first row for every later row.
    QTest::addColumn<QVariant>("second");

    const int any = 0;
    const int position = int(OrderDataSource::PositionBase);
    QTest::newRow("barcode") << "条码" << 9990001 << 9990001 << QVariant("120007") << QVariant("120345");
    QTest::newRow("barcode latin") << "barcode" << 9990001 << 9990001 << QVariant("120007") << QVariant("120345");
    QTest::newRow("quote lines") << "报价明细" << 9990004 << 9990004 << QVariant("材料:5.2*2=10.4\n加工:20*1=20")
                                 << QVariant("");
    // By position: each order's own n-th item, empty past its own list.
    QTest::newRow("profile by position") << "型材_1_名称" << any << position << QVariant("边框") << QVariant("中梃");
    QTest::newRow("profile size by position") << "型材_1_尺寸" << any << position << QVariant("1200X2")
                                              << QVariant("900X4");
    QTest::newRow("second profile") << "型材_2_名称" << any << position << QVariant("中梃") << QVariant("");
    QTest::newRow("glass") << "玻璃_1_尺寸" << any << position << QVariant("1000x500=2") << QVariant("");
    QTest::newRow("hardware by position") << "配件_1_名称" << any << position << QVariant("把手") << QVariant("");
    QTest::newRow("quote cell") << "报价_2_金额" << any << position << QVariant("20") << QVariant("");
    QTest::newRow("unknown title") << "型材_1_重量" << any << position << QVariant("") << QVariant("");
    QTest::newRow("position past every list") << "型材_7_名称" << any << position << QVariant("") << QVariant("");
    // By name: the same item in every order.
    QTest::newRow("profile by name") << "型材_中梃_尺寸" << any << int(OrderDataSource::BomBase) << QVariant("800X1")
                                     << QVariant("900X4");
    QTest::newRow("profile colour") << "型材_边框_颜色" << any << int(OrderDataSource::BomBase) << QVariant("银")
                                    << QVariant("");
    QTest::newRow("board reads glass") << "板材_钢化_宽" << any << int(OrderDataSource::GlassBase) << QVariant("500")
                                       << QVariant("");
    QTest::newRow("hardware") << "配件_把手_颜色" << any << int(OrderDataSource::AddonBase) << QVariant("金")
                              << QVariant("");
    QTest::newRow("quote line cell") << "报价_材料_明细" << any << int(OrderDataSource::MoneyBase)
                                     << QVariant("材料:5.2*2=10.4") << QVariant("材料:*=");
    QTest::newRow("unknown item") << "型材_玻璃门_名称" << 99910000 << int(OrderDataSource::BomBase) << QVariant("")
                                  << QVariant("");
    QTest::newRow("other category") << "门窗_1_名称" << -1 << -1 << QVariant() << QVariant();
    QTest::newRow("property id") << "id" << 201 << 200 << QVariant("1") << QVariant("2");
    QTest::newRow("property order code") << "order_code" << 204 << 200 << QVariant("12-7") << QVariant("12-345");
    QTest::newRow("property suit") << "suit" << 240 << 200 << QVariant("") << QVariant("");
    QTest::newRow("property color") << "color" << 209 << 200 << QVariant("红") << QVariant("");
    QTest::newRow("label shadows property") << "customer" << any << int(OrderDataSource::AttributeBase)
                                             << QVariant("标签客户") << QVariant("");
    QTest::newRow("attribute label") << "颜色" << any << int(OrderDataSource::AttributeBase) << QVariant("白")
                                     << QVariant("黑");
    QTest::newRow("attribute name is no label") << "yanse" << any << int(OrderDataSource::UnknownColumn) << QVariant("")
                                                << QVariant("");
    QTest::newRow("unknown name") << "没有这列" << any << int(OrderDataSource::UnknownColumn) << QVariant("")
                                  << QVariant("");
    QTest::newRow("two parts") << "型材_1" << any << int(OrderDataSource::UnknownColumn) << QVariant("") << QVariant("");
    QTest::newRow("four parts") << "型材_1_名称_x" << any << int(OrderDataSource::UnknownColumn) << QVariant("")
                                << QVariant("");
}

void TestDataSource::columns()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    QFETCH(int, block);
    QFETCH(QVariant, value);
    QFETCH(QVariant, second);

    const int column = m_source->columnIndex(name);
    if (id != 0)
        QCOMPARE(column, id);
    if (block == -1 || block == int(OrderDataSource::UnknownColumn) || block == 9990001 || block == 9990004)
        QCOMPARE(column, block);
    else if (block == 200)
        QVERIFY2(column >= 200 && column < 200 + OrderData::staticMetaObject.propertyCount(), qPrintable(QString::number(column)));
    else if (block == int(OrderDataSource::PositionBase))
        QVERIFY2(column >= block, qPrintable(QString::number(column)));
    else
        QVERIFY2(column >= block && column < block + OrderDataSource::CellsPerCategory, qPrintable(QString::number(column)));
    // The name gets the same id again.
    QCOMPARE(m_source->columnIndex(name), column);

    const auto compare = [](const QVariant &read, const QVariant &expected) {
        QCOMPARE(read.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(read.toString(), expected.toString());
    };
    compare(m_source->value(column, nullptr, 0), value);
    if (QTest::currentTestFailed())
        return;

    // The second order: through the id of the first, and through its own.
    QVERIFY(m_source->next());
    compare(m_source->value(column, nullptr, 0), second);
    if (QTest::currentTestFailed())
        return;
    compare(m_source->value(m_source->columnIndex(name), nullptr, 0), second);
}

void TestDataSource::outsideTheRows()
{
    // Past the last row: no column, an empty text.
    QVERIFY(m_source->next());
    QVERIFY(!m_source->next());
    QVERIFY(m_source->atEnd());
    QCOMPARE(m_source->columnIndex("条码"), -1);
    QCOMPARE(m_source->value(9990001, nullptr, 0), QVariant(QString()));
    QCOMPARE(m_source->value("yanse", nullptr, 0).toString(), QString());
    QVERIFY(!m_source->isValid());

    // An empty source: last() puts the row before the first.
    OrderDataSource empty;
    QVERIFY(empty.last());
    QCOMPARE(empty.currentRow(), -1);
    QCOMPARE(empty.columnIndex("id"), -1);
    QCOMPARE(empty.value(201, nullptr, 0), QVariant(QString()));
}

void TestDataSource::barcode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariant>("barcode");
    QTest::newRow("one digit") << "12-7" << QVariant("120007");
    QTest::newRow("three digits") << "12-345" << QVariant("120345");
    QTest::newRow("four digits") << "12-3456" << QVariant("123456");
    QTest::newRow("five characters") << "12-34567" << QVariant("1234567");
    QTest::newRow("letters") << "AB-c" << QVariant("AB000c");
    QTest::newRow("nothing after the hyphen") << "12-" << QVariant("12");
    QTest::newRow("no hyphen") << "12" << QVariant();
    QTest::newRow("two hyphens") << "1-2-3" << QVariant();
    QTest::newRow("empty") << "" << QVariant();
}

void TestDataSource::barcode()
{
    QFETCH(QString, code);
    QFETCH(QVariant, barcode);
    m_model->orderById("1")->set_order_code(code);
    const QVariant value = m_source->value(m_source->columnIndex("条码"), nullptr, 0);
    QCOMPARE(value.isValid(), barcode.isValid());
    if (barcode.isValid())
        QCOMPARE(value.toString(), barcode.toString());
}

void TestDataSource::manyAttributesKeepTheirBlock()
{
    // 250 attribute labels: those from position 200 on still read their
    // attribute, never a property, and an unknown name stays empty.
    QVariantList attrs;
    for (int i = 0; i < 250; ++i)
        attrs.append(QVariantMap{{"label", QStringLiteral("属性%1").arg(i)}, {"name", QStringLiteral("a%1").arg(i)},
                                 {"value", QStringLiteral("值%1").arg(i)}});
    m_model->clear();
    m_model->setOrders({QVariantMap{{"id", "9"}, {"order_code", "9-1"}, {"attrs", attrs}}});
    m_source->setList({m_model->orderById("9")});
    QVERIFY(m_source->open());
    for (const int i : {0, 199, 200, 201, 240, 249})
        QCOMPARE(m_source->value(m_source->columnIndex(QStringLiteral("属性%1").arg(i)), nullptr, 0).toString(),
                 QStringLiteral("值%1").arg(i));
    QCOMPARE(m_source->value(m_source->columnIndex("没有这列"), nullptr, 0).toString(), QString());
    QCOMPARE(m_source->value(m_source->columnIndex("order_code"), nullptr, 0).toString(), QString("9-1"));
    // Ids that no name gives read as empty.
    QCOMPARE(m_source->value(199, nullptr, 0).toString(), QString());
    QCOMPARE(m_source->value(5, nullptr, 0).toString(), QString());
    QCOMPARE(m_source->value(-1, nullptr, 0), QVariant());
}

void TestDataSource::moving()
{
    QCOMPARE(m_source->size(), 2);
    QVERIFY(m_source->hasNext());
    QVERIFY(m_source->seek(1));
    QCOMPARE(m_source->currentRow(), 1);
    QVERIFY(!m_source->hasNext());
    QVERIFY(m_source->seek(-1));
    QCOMPARE(m_source->currentRow(), 0);
    QVERIFY(!m_source->seek(5));
    QCOMPARE(m_source->currentRow(), 1);
    QVERIFY(m_source->previous());
    QVERIFY(!m_source->previous());
    QCOMPARE(m_source->currentRow(), 0);
    QVERIFY(m_source->last());
    QCOMPARE(m_source->currentRow(), 1);
    QVERIFY(m_source->isValid());
    QVERIFY(m_source->close());
    QCOMPARE(m_source->currentRow(), 0);
    QVERIFY(!m_source->isValid());
}

void TestDataSource::copies_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("door labels 3 and 1") << "门标签" << QStringList{"1", "1", "1", "2"};
    QTest::newRow("window labels 0 and 2") << "窗标签" << QStringList{"1", "2", "2"};
    QTest::newRow("label no order has") << "箱标签" << QStringList{"1", "2"};
    QTest::newRow("no label") << "门清单" << QStringList{"1", "2"};
}

void TestDataSource::copies()
{
    QFETCH(QString, report);
    QFETCH(QStringList, rows);
    renderAs(report, itemsTemplate("id"));
    QVERIFY(m_source->open());

    // Each pass from the first row delivers every copy again: the engine
    // counts the pages in a pass of its own.
    for (int pass = 0; pass < 2; ++pass) {
        QVERIFY(m_source->first());
        QStringList delivered;
        const int id = m_source->columnIndex("id");
        do {
            delivered << m_source->value(id, nullptr, 0).toString();
        } while (m_source->next() && delivered.size() < 20);
        QCOMPARE(delivered, rows);
    }
}

void TestDataSource::reportRunOverItems()
{
    // A label template in the wizard: order 1 three times, order 2 once,
    // each line with its barcode, colour and first profile.
    renderAs(QStringLiteral("门标签"), itemsTemplate("条码,颜色,型材_1_名称"));
    ReportView *view = m_wizard->view();
    QVERIFY(view->output());
    const QString pdf = m_prog->filePath("labels.pdf");
    QVERIFY2(view->engine()->runReportToPDF(pdf), qPrintable(view->engine()->lastErrorMsg()));
    // Compatibility forms (some CJK glyphs come back as radicals) read as the plain characters.
    const QString text = PdfFiles::text(pdf).normalized(QString::NormalizationForm_KC);
    QCOMPARE(text.count("120007"), 3);
    QCOMPARE(text.count("120345"), 1);
    QCOMPARE(text.count(QString("白")), 3);
    QCOMPARE(text.count(QString("黑")), 1);
    // Each order's own first profile.
    QCOMPARE(text.count(QString("边框")), 3);
    QCOMPARE(text.count(QString("中梃")), 1);
}

void TestDataSource::eachOrderItsOwnItems()
{
    // A sheet (no label): one line per order with its items by position and
    // by name, through the engine into a PDF. Order 2 holds one profile, 中梃,
    // which is the second of order 1.
    const QByteArray sheet = R"(<XReport version='2.0'><options><pagesize>A4</pagesize>
        <fontname>Noto Sans CJK SC</fontname></options><details><detail datasource='items' height='8'><items>
        <field posX='0' posY='0' width='22' height='6'>items.order_code</field>
        <field posX='24' posY='0' width='22' height='6'>items.型材_1_名称</field>
        <field posX='48' posY='0' width='11' height='6'>items.型材_1_长度</field>
        <field posX='60' posY='0' width='10' height='6'>items.型材_1_数量</field>
        <field posX='72' posY='0' width='22' height='6'>items.型材_2_名称</field>
        <field posX='96' posY='0' width='22' height='6'>items.玻璃_1_名称</field>
        <field posX='120' posY='0' width='22' height='6'>items.配件_1_名称</field>
        <field posX='144' posY='0' width='15' height='6'>items.型材_中梃_长度</field>
        </items></detail></details></XReport>)";
    renderAs(QStringLiteral("生产单"), sheet);
    ReportView *view = m_wizard->view();
    QVERIFY2(view->output(), qPrintable(view->engine()->lastErrorMsg()));
    const QString pdf = m_prog->filePath("sheet.pdf");
    QVERIFY2(view->engine()->runReportToPDF(pdf), qPrintable(view->engine()->lastErrorMsg()));
    const QString text = PdfFiles::text(pdf).normalized(QString::NormalizationForm_KC);
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.simplified());
    }
    QCOMPARE(lines, QStringList({"12-7 边框 1200 2 中梃 钢化 把手 800", "12-345 中梃 900 4 900"}));
}

void TestDataSource::labelCopiesCapped_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("delivered");
    QTest::addColumn<bool>("told");
    QTest::newRow("at the cap") << 1000 << 1000 << false;
    QTest::newRow("one above") << 1001 << 1000 << true;
    QTest::newRow("largest count") << 2147483647 << 1000 << true;
}

void TestDataSource::labelCopiesCapped()
{
    // Order 1 asks for `count` door labels: it is delivered at most the
    // cap's copies, then order 2 once; a cut count is told once per print.
    QFETCH(int, count);
    QFETCH(int, delivered);
    QFETCH(bool, told);
    QCOMPARE(OrderDataSource::MaxLabelCopies, 1000);
    m_source->close();
    m_model->clear();
    QByteArray json = Orders;
    json.replace(R"({"tag_name":"门标签","quantity":3})", R"({"tag_name":"门标签","quantity":)" + QByteArray::number(count) + "}");
    m_model->setOrders(parseList(json));
    m_source->setList(orders());

    // A name of its own for each run: the wizard does not render one name
    // twice in a short while.
    const QString report = QStringLiteral("门标签%1").arg(++m_labelRuns);
    DialogAnswerer dialogs;
    renderAs(report, itemsTemplate("id"));
    QVERIFY(m_wizard->view()->output());
    const QString message = QString("标签“%1”的份数超过上限，每个订单只打印 1000 份：\n12-7：%2 份").arg(report).arg(count);
    if (told) {
        QTRY_COMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.last().text, message);
        QCOMPARE(dialogs.last().title, QString("提示"));
        QCOMPARE(dialogs.last().className, QString("XInfoDlg"));
    }

    QVERIFY(m_source->open());
    QVERIFY(m_source->first());
    const int id = m_source->columnIndex("id");
    QMap<QString, int> rows;
    int total = 0;
    do {
        ++rows[m_source->value(id, nullptr, 0).toString()];
    } while (m_source->next() && ++total < 5000);
    QCOMPARE(rows.value("1"), delivered);
    QCOMPARE(rows.value("2"), 1);

    // Opened again for the same print (a second run, the print after the
    // preview): nothing more is said. A new print says it again.
    QVERIFY(m_source->open());
    QCoreApplication::sendPostedEvents(m_source, QEvent::MetaCall);
    QCOMPARE(dialogs.count(), told ? 1 : 0);
    m_source->setList(orders());
    QVERIFY(m_source->open());
    QCoreApplication::sendPostedEvents(m_source, QEvent::MetaCall);
    QTRY_COMPARE(dialogs.count(), told ? 2 : 0);
    if (told)
        QCOMPARE(dialogs.last().text, message);
}

void TestDataSource::reportRunWithoutRows()
{
    // Nothing to print: the run stops at the source, and the wizard says so.
    m_source->close();
    m_source->setList({});
    DialogAnswerer dialogs;
    renderAs(QStringLiteral("空白"), itemsTemplate("id"));
    QCOMPARE(m_wizard->view()->engine()->lastErrorMsg(),
             QString("Cannot open datasource \"items\"\nError: 没有要打印的数据!"));
    QVERIFY(!m_wizard->view()->output());
    QCOMPARE(dialogs.count(), 1);
    QVERIFY2(dialogs.last().text.contains(QString("Cannot open datasource \"items\"")), qPrintable(dialogs.last().text));
    QVERIFY2(dialogs.last().text.contains(QString("没有要打印的数据!")), qPrintable(dialogs.last().text));
}

QTEST_MAIN(TestDataSource)
#include "tst_orders_datasource.moc"
