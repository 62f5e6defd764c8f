#include <QtTest>

#include "reportview.h"
#include "tempprogramdir.h"
#include "toolkitflavour.h"

// Where a template's file lives, which names are refused, and the two
// rewrites of old template files.
class TestTemplateFiles : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { Toolkit::setFlavour(Toolkit::Flavour::Casora); }

    void pathRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("relative");   // "" = refused
        QTest::newRow("plain") << "abc" << "reports/abc.xml";
        QTest::newRow("with suffix") << "abc.xml" << "reports/abc.xml";
        QTest::newRow("upper-case suffix") << "a.XML" << "reports/a.XML.xml";
        QTest::newRow("other suffix") << "a.txt" << "reports/a.txt.xml";
        QTest::newRow("chinese") << "订单标签" << "reports/订单标签.xml";
        QTest::newRow("blank inside") << "送货 单" << "reports/送货 单.xml";
        QTest::newRow("dot inside") << "v1.2" << "reports/v1.2.xml";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("slash") << "a/b" << "";
        QTest::newRow("backslash") << "a\\b" << "";
        QTest::newRow("parent") << ".." << "";
        QTest::newRow("parent path") << "../config" << "";
        QTest::newRow("dots inside") << "a..b" << "";
        QTest::newRow("leading dot") << ".hidden" << "";
        QTest::newRow("absolute") << "/etc/passwd" << "";
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << "";
    }
    void pathRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, relative);
        TempProgramDir prog;
        QCOMPARE(ReportView::reportsDir(), prog.filePath("reports"));
        QCOMPARE(ReportView::isValidTemplateName(name), !relative.isEmpty());
        QCOMPARE(ReportView::reportFilePath(name), relative.isEmpty() ? QString() : prog.filePath(relative));
        QVERIFY(!ReportView::reportFileExists(name));
        if (!relative.isEmpty()) {
            QVERIFY(prog.writeFile(relative, "<XReport/>"));
            QVERIFY(ReportView::reportFileExists(name));
        } else {
            QVERIFY(ReportView::invalidNameMessage(name).contains(name));
        }
    }

    void tivolenKeepsItsTemplatesInReport2()
    {
        TempProgramDir prog;
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        QCOMPARE(ReportView::reportsDir(), prog.filePath("report2"));
        QCOMPARE(ReportView::reportFilePath("标签"), prog.filePath("report2/标签.xml"));
    }

    void sqlTemplates_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sql");
        QTest::newRow("sql source") << QByteArray("<datasource id=\"a\" type=\"sql\"/>") << true;
        QTest::newRow("only in a comment") << QByteArray("<!-- type=\"sql\" --><datasource type=\"txt\"/>") << true;
        QTest::newRow("text source") << QByteArray("<datasource id=\"a\" type=\"txt\"/>") << false;
        QTest::newRow("upper case") << QByteArray("<datasource TYPE=\"SQL\"/>") << false;
        QTest::newRow("single quotes") << QByteArray("<datasource type='sql'/>") << false;
    }
    void sqlTemplates()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, sql);
        TempProgramDir prog;
        QVERIFY(!ReportView::isSqlTemplate("t"));   // no file
        prog.writeFile("reports/t.xml", content);
        QCOMPARE(ReportView::isSqlTemplate("t"), sql);
        QCOMPARE(ReportView::isSqlTemplate("t.xml"), sql);
        QVERIFY(!ReportView::isSqlTemplate("../reports/t"));
    }

    void tempTableRewrite_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");   // "" = no change, answers false
        QTest::newRow("select") << "<s>select * from order_tmp where a=1</s>" << "<s>select * from order_tmp_$P{uid} where a=1</s>";
        QTest::newRow("comma and parenthesis") << "(order_tmp,order_tmp)" << "(order_tmp_$P{uid},order_tmp_$P{uid})";
        QTest::newRow("qualified") << "x.order_tmp.id" << "x.order_tmp_$P{uid}.id";
        QTest::newRow("chinese around") << "表order_tmp表" << "";
        QTest::newRow("longer names") << " order_tmp2 xorder_tmp order_tmp_7 " << "";
        QTest::newRow("at the start") << "order_tmp x" << "";
        QTest::newRow("at the end") << "x order_tmp" << "";
        QTest::newRow("case") << " ORDER_TMP " << "";
        QTest::newRow("none") << "select 1" << "";
    }
    void tempTableRewrite()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        TempProgramDir prog;
        prog.writeFile("reports/t.xml", before.toUtf8());
        const QString path = ReportView::reportFilePath("t");
        QCOMPARE(ReportView::rewriteTempTableSql(path), !after.isEmpty());
        QCOMPARE(QString::fromUtf8(prog.readFile("reports/t.xml")), after.isEmpty() ? before : after);
        // A second run changes nothing.
        QVERIFY(!ReportView::rewriteTempTableSql(path));
        QCOMPARE(QString::fromUtf8(prog.readFile("reports/t.xml")), after.isEmpty() ? before : after);
    }

    void financeRewrite_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");   // "" = no change, answers false
        QTest::newRow("group table and ids")
            << " select g.group_id, group_id from order_group g where group_id=1 "
            << " select g.finance_group_id, finance_group_id from finance_order_group g where finance_group_id=1 ";
        QTest::newRow("without order_group") << " select group_id from groups " << "";
        QTest::newRow("order_group only at the start") << "order_group group_id " << "";
        QTest::newRow("longer names stay") << " order_group my_group_id group_id2 "
                                           << " finance_order_group my_group_id group_id2 ";
    }
    void financeRewrite()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        TempProgramDir prog;
        prog.writeFile("reports/f.xml", before.toUtf8());
        const QString path = ReportView::reportFilePath("f");
        QCOMPARE(ReportView::rewriteFinanceSql(path), !after.isEmpty());
        QCOMPARE(QString::fromUtf8(prog.readFile("reports/f.xml")), after.isEmpty() ? before : after);
        QVERIFY(!ReportView::rewriteFinanceSql(path));
    }

    void rewritesOfMissingOrReadOnlyFiles()
    {
        TempProgramDir prog;
        QVERIFY(!ReportView::rewriteTempTableSql(prog.filePath("reports/none.xml")));
        QVERIFY(!ReportView::rewriteFinanceSql(prog.filePath("reports/none.xml")));
        prog.writeFile("reports/r.xml", " order_tmp ");
        QFile::setPermissions(prog.filePath("reports"), QFile::ReadOwner | QFile::ExeOwner);
        // root writes anyway; only a user whose write is refused gets false.
        const bool writable = QFileInfo(prog.filePath("reports")).isWritable();
        QCOMPARE(ReportView::rewriteTempTableSql(prog.filePath("reports/r.xml")), writable);
        QFile::setPermissions(prog.filePath("reports"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QTEST_MAIN(TestTemplateFiles)
#include "tst_templatefiles.moc"
