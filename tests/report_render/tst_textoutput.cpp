// The text output: template blocks filled per printed band, exact text.

#include "rendertest.h"
#include "testsuites.h"

#include "xreport.h"
#include "xreportdef.h"
#include "xreporttextoutput.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace RenderTest;

// The tests run whole reports against small templates and compare the written file as exact text,
// line ends included.
class TestTextOutput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void blocksInOrder();
    void groupsAndPages();
    void blockWithoutTokensCopied();
    void invalidTemplates_data();
    void invalidTemplates();
    void unwritableOutputFile();
    void runFailureKeepsItsMessage();
    void evaluationErrorEndsRun_data();
    void evaluationErrorEndsRun();
    void templateParser();

private:
    QString tpl(const QByteArray &text);
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestTextOutput::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Uses one fixed file name, so a second call within the same test would overwrite the first
// template.
QString TestTextOutput::tpl(const QByteArray &text)
{
    const QString path = m_dir->filePath("template.tpl");
    writeFile(path, text);
    return path;
}

void TestTextOutput::blocksInOrder()
{
    // Detail1 has two blocks and the later one wins, so the "row" lines never appear. Text outside
    // the blocks is dropped. In the winning block the part between the percent signs is calculated
    // per row: col1 holds 1, 2 and 3, which gives 2, 4 and 6.
    const QString t = tpl("ignored outside\n"
                          "<!-- BEGIN {DH} -->\n"
                          "== head ==\n"
                          "<!-- END -->\n"
                          "<!-- BEGIN {D.Detail1} -->\n"
                          "row $D{ds.col0} = $D{ds.col1}\n"
                          "<!-- END -->\n"
                          "also ignored\n"
                          "<!-- BEGIN {D.Detail1} -->\n"
                          "$P{title} $D{ds.col0}: <% $D{ds.col1} * 2 %>\n"
                          "<!-- END -->\n"
                          "<!-- BEGIN {DF} -->\n"
                          "== foot ==\n"
                          "<!-- END -->\n");
    XReport report;
    report.setReportFile(fixture("text3.xml"));
    const QString out = m_dir->filePath("out.txt");
    QVERIFY2(report.runReportToText(out, t), qPrintable(report.lastErrorMsg()));
    QCOMPARE(readFile(out), QString("== head ==\nStock a: 2\nStock b: 4\nStock c: 6\n== foot ==\n"));
}

void TestTextOutput::groupsAndPages()
{
    // Page headers and footers are written when the engine starts and ends
    // a page; group blocks are named after the detail and the group.
    const QString t = tpl("<!-- BEGIN {PH} -->\n[page $V{pageno}]\n<!-- END -->\n"
                          "<!-- BEGIN {PF} -->\n[end $V{pageno}]\n<!-- END -->\n"
                          "<!-- BEGIN {RH} -->\nstart\n<!-- END -->\n"
                          "<!-- BEGIN {GH.Detail1.customer} -->\n$D{orders.customer}:\n<!-- END -->\n"
                          "<!-- BEGIN {GF.Detail1.customer} -->\n= $V{subtotal}\n<!-- END -->\n"
                          "<!-- BEGIN {RF} -->\ntotal $V{total}\n<!-- END -->\n");
    XReport report;
    report.setReportFile(fixture("orders.xml"));
    const QString out = m_dir->filePath("orders.txt");
    QVERIFY2(report.runReportToText(out, t), qPrintable(report.lastErrorMsg()));
    // The subtotals add up to the total: 465 + 325 + 15 = 805. The whole text is one page, so the
    // page header comes before the report header and the page footer closes the file after the
    // report footer.
    QCOMPARE(readFile(out), QString("[page 1]\nstart\nAcme:\n= 465\nBorin:\n= 325\nCato:\n= 15\ntotal 805\n[end 1]\n"));
}

void TestTextOutput::blockWithoutTokensCopied()
{
    // The leading and double spaces, the empty line and the tab must all survive. The template has
    // no block for the detail, so the rows of the fixture write nothing.
    const QString t = tpl("<!-- BEGIN {DH} -->\n  plain  line\n\n\ttabbed\n<!-- END -->\n");
    XReport report;
    report.setReportFile(fixture("text3.xml"));
    const QString out = m_dir->filePath("plain.txt");
    QVERIFY(report.runReportToText(out, t));
    QCOMPARE(readFile(out), QString("  plain  line\n\n\ttabbed\n"));
}

// One bad spot rejects the whole template: in the "END first" row a correct block follows the
// stray line, and the run still fails. A file without content gives the same message as a file
// that is missing.
void TestTextOutput::invalidTemplates_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("exists");
    QTest::newRow("two BEGIN lines") << QByteArray("<!-- BEGIN {DH} -->\n<!-- BEGIN {DF} -->\n<!-- END -->\n") << true;
    QTest::newRow("END first") << QByteArray("<!-- END -->\n<!-- BEGIN {DH} -->\nx\n<!-- END -->\n") << true;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("missing file") << QByteArray() << false;
}

void TestTextOutput::invalidTemplates()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, exists);
    const QString t = exists ? tpl(text) : m_dir->filePath("missing.tpl");
    XReport report;
    report.setReportFile(fixture("text3.xml"));
    const QString out = m_dir->filePath("never.txt");
    QVERIFY(!report.runReportToText(out, t));
    QCOMPARE(report.lastErrorMsg(), QString("Invalid text output template."));
    // A refused template leaves no output file behind that could be taken for a result.
    QVERIFY(!QFile::exists(out));
}

void TestTextOutput::unwritableOutputFile()
{
    // The template is valid, so the missing folder of the output file is the one reason left for
    // the run to fail.
    const QString t = tpl("<!-- BEGIN {DH} -->\nx\n<!-- END -->\n");
    XReport report;
    report.setReportFile(fixture("text3.xml"));
    const QString out = m_dir->filePath("no/such/folder/out.txt");
    QVERIFY(!report.runReportToText(out, t));
    // The file and the system's reason.
    QCOMPARE(report.lastErrorMsg(), QString("Cannot write file %1: %2").arg(out, QString::fromLocal8Bit(std::strerror(ENOENT))));
}

void TestTextOutput::runFailureKeepsItsMessage()
{
    // A run that fails for another reason than the template keeps its own
    // message.
    const QString t = tpl("<!-- BEGIN {DH} -->\nx\n<!-- END -->\n");
    XReport report;
    report.setReportFile(fixture("fail_nodatasource.xml"));
    QVERIFY(!report.runReportToText(m_dir->filePath("out.txt"), t));
    // The template is valid here, so the template message would point the user to the wrong file.
    QCOMPARE(report.lastErrorMsg(), QString("No datasource is defined."));
}

// The message names the section and not the template block, and the two can differ: the block
// GH.Detail1.customer is reported as GH_customer.
void TestTextOutput::evaluationErrorEndsRun_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("section");
    QTest::newRow("report header") << QByteArray("RH") << "RH";
    QTest::newRow("group header") << QByteArray("GH.Detail1.customer") << "GH_customer";
    QTest::newRow("detail") << QByteArray("D.Detail1") << "Detail1";
    QTest::newRow("report footer") << QByteArray("RF") << "RF";
}

void TestTextOutput::evaluationErrorEndsRun()
{
    // A block that does not evaluate fails the run at once with its own
    // message; the text has no page a break could make room on.
    QFETCH(QByteArray, block);
    QFETCH(QString, section);
    // The block under test comes last. In the "detail" row it has the same name as the block
    // before it and replaces it, so the bad expression is used there too.
    const QString t = tpl("<!-- BEGIN {DH} -->\nhead\n<!-- END -->\n"
                          "<!-- BEGIN {D.Detail1} -->\n$D{orders.item}\n<!-- END -->\n"
                          "<!-- BEGIN {" + block + "} -->\nbad $D{x,y}\n<!-- END -->\n");
    XReport report;
    report.setReportFile(fixture("orders.xml"));
    QVERIFY(!report.runReportToText(m_dir->filePath("out.txt"), t));
    // The section in the message shows that the run stopped in the band with the bad block and not
    // in an earlier one.
    QCOMPARE(report.lastErrorMsg(), QString("Cannot evaluate the output of section %1.").arg(section));
}

void TestTextOutput::templateParser()
{
    // Names come from the trimmed line; a later block replaces an earlier
    // one; an unclosed block at the end is dropped.
    const QString t = tpl("<!-- BEGIN {A} -->  \nfirst\n<!-- END -->\n"
                          "<!-- BEGIN {B} -->\nb1\nb2\n<!-- END -->\n"
                          "<!-- BEGIN {A} -->\nsecond\n<!-- END -->\n"
                          "<!-- BEGIN {C} -->\nunclosed\n");
    XReportTextOutput out;
    out.setTemplate(t);
    out.setFileName(m_dir->filePath("x.txt"));
    // setup() alone reads the template, so the parsed blocks can be checked without a report.
    QVERIFY(out.setup());
    QCOMPARE(out.blocks().value("B"), QString("b1\nb2\n"));
    // Also shows that the spaces after the first BEGIN line do no harm. Had they become part of
    // the name, there would be two different blocks and the old text would remain.
    QCOMPARE(out.blocks().value("A"), QString("second\n"));
    QVERIFY(!out.blocks().contains("C"));
    // A and B are left: A counts once although it is written twice, and C was never closed.
    QCOMPARE(out.blocks().size(), 2);
}

int runTextOutputTests(int argc, char **argv)
{
    TestTextOutput t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_textoutput.moc"
