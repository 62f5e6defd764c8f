// The failure table of a run: every failure ends in the report object's
// error flag and last message, and bands that can never fit end the run
// instead of breaking pages without end.

#include "rendertest.h"
#include "testsuites.h"

#include "xreport.h"
#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportdirector.h"
#include "xreportoutput.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace RenderTest;

namespace {

// A data source of n generated rows ("row1", "row2", ...), known count.
class CountingDataSource : public XReportDataSource
{
public:
    // The id and the Custom type have to agree with a datasource element of type 'custom' in the
    // report definition, as recordLimit() does with "many". Rows are computed from the current
    // position rather than stored, so a source of a million rows costs no memory.
    CountingDataSource(const QString &id, int rows)
        : m_rows(rows)
    {
        setID(id);
        setDataSourceType(Custom);
    }
    int rowCount() const override { return m_rows; }
    int columnCount() const override { return 1; }
    // Opening puts the source on row 0, so a reader can take the first value without calling
    // first(). This holds for zero rows too, where isValid() then reports false because 0 < 0
    // fails.
    bool open() override
    {
        setOpened(true);
        currentRow() = 0;
        return true;
    }
    bool close() override
    {
        setOpened(false);
        return true;
    }
    bool first() override
    {
        currentRow() = 0;
        return m_rows > 0;
    }
    bool last() override
    {
        // With zero rows this leaves the position at -1, which isValid() rejects, and the call
        // returns false.
        currentRow() = m_rows - 1;
        return m_rows > 0;
    }
    // On the last row the position stays where it is and false comes back. With 3 rows, calls from
    // row 0 give true (row 1), true (row 2), then false with row 2 still current.
    bool next() override
    {
        if (currentRow() + 1 >= m_rows)
            return false;
        ++currentRow();
        return true;
    }
    bool previous() override
    {
        if (currentRow() <= 0)
            return false;
        --currentRow();
        return true;
    }
    // Uses the same bound as next(), so a true answer here means that the following next()
    // succeeds.
    bool hasNext() override { return currentRow() + 1 < m_rows; }
    // The position is stored even when the row is out of range. After a failed seek isValid() is
    // false until another call moves back into the range.
    bool seek(int row) override
    {
        currentRow() = row;
        return row >= 0 && row < m_rows;
    }
    int size() override { return m_rows; }
    // The column name is ignored and the call goes to the overload by index, so a lookup under any
    // name yields the single generated column.
    QVariant value(const QString &, bool *ok, int) override { return value(0, ok, -1); }
    // Column and row arguments are ignored; the text depends on the current row alone and counts
    // from 1, so position 0 gives "row1".
    QVariant value(int, bool *ok, int) override
    {
        if (ok)
            *ok = true;
        return QStringLiteral("row%1").arg(currentRow() + 1);
    }
    bool isValid() override { return currentRow() >= 0 && currentRow() < m_rows; }
    QString columnName(int column) const override { return column == 0 ? QStringLiteral("name") : QString(); }

private:
    int m_rows;
};

// An output that only counts: no painter, every page in range.
class CountingOutput : public XReportOutput
{
public:
    bool setup() override { return true; }
    void cleanup() override {}
    // The count lets a test tell a run that was refused before output started from one that failed
    // later.
    void begin() override { ++begins; }
    void end() override {}
    void newPage() override { ++pages; }
    // Reports success without drawing, so a run over a million records is not slowed by rendering.
    bool renderSection(XReportSection *, XReportEvaluator *) override { return true; }
    int begins = 0;
    int pages = 0;
};

} // namespace

// Runs whole reports, mostly to PDF files, and checks the result through the return value, the
// error state of the report and the text read back from the PDF. Where a test needs exact counts
// instead of a document, it plugs in the counting classes above or spies on the progress signals.
// Slots ending in _data supply the rows for the slot of the same name.
class TestFailures : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so the fixed file
    // names used below never meet files from an earlier row.
    void init();
    void failureTable_data();
    void failureTable();
    void noDataSourceBeginsNoOutput();
    void emptySourceAllowed();
    void recordLimit_data();
    void recordLimit();
    void fixedRowOfOwnSource_data();
    void fixedRowOfOwnSource();
    void nestedRunRefused();

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestFailures::init()
{
    // Resetting the pointer deletes the previous QTemporaryDir, which removes its directory and
    // contents.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// The output column picks the run: "pdf" goes to a PDF file and any other value to the text
// output. The message is compared as a prefix, and an empty one means that any non-empty message
// will do.
void TestFailures::failureTable_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");

    QTest::newRow("no data source") << "fail_nodatasource.xml"
                                    << "pdf"
                                    << "No datasource is defined.";
    // The expected text holds the full path of the missing file, so it is built with the same
    // fixture() call that locates the definitions.
    QTest::newRow("data source does not open")
        << "fail_badfile.xml"
        << "pdf" << QString("Cannot open datasource \"orders\"\nError: Cannot open file %1").arg(fixture("no-such-file.txt"));
    QTest::newRow("begin source without rows") << "fail_emptybegin.xml"
                                               << "pdf"
                                               << "Data not found in datasource: orders";
    QTest::newRow("detail higher than the page") << "fail_bigdetail.xml"
                                                 << "pdf"
                                                 << "Invalid section size: Detail1";
    QTest::newRow("page header too large") << "fail_bigpageheader.xml"
                                           << "pdf"
                                           << "Page header is too large.";
    QTest::newRow("report header too large") << "fail_bigreportheader.xml"
                                             << "pdf"
                                             << "Report header is too large.";
    QTest::newRow("report footer too large") << "fail_bigreportfooter.xml"
                                             << "pdf"
                                             << "Report footer is too large.";
    QTest::newRow("detail never fits under the page header") << "fail_detailunderheader.xml"
                                                             << "pdf"
                                                             << "Detail section is too large.";
    QTest::newRow("group header never fits") << "fail_groupheader.xml"
                                             << "pdf"
                                             << "Invalid section size: GH_g";
    QTest::newRow("group footer never fits") << "fail_groupfooter.xml"
                                             << "pdf"
                                             << "Invalid section size: GF_g";
    // The expectation stops after "Value: " because the prefix comparison leaves whatever follows
    // open.
    QTest::newRow("bad group expression")
        << "fail_badgroup.xml"
        << "pdf"
        << "Invalid group column or expression: <% nosuch + 1 %>\nGroup ID: g\nValue: ";
    QTest::newRow("text document without painter") << "fail_textdoc.xml"
                                                   << "text"
                                                   << "The current report does not support this output type.";
    // The empty quotes are part of the expected message: the name of the master source is printed
    // as it stands, even when it is empty.
    QTest::newRow("master data source missing") << "fail_badmaster.xml"
                                                << "pdf"
                                                << "Cannot open datasource \"lines\"\nError: Master data source \"\" not found.";
    // No text is fixed for this case; failureTable() then asks merely for some message.
    QTest::newRow("missing definition file") << "no-such-definition.xml"
                                             << "pdf"
                                             << "";
}

void TestFailures::failureTable()
{
    QFETCH(QString, definition);
    QFETCH(QString, output);
    QFETCH(QString, message);

    XReport report;
    report.reset(false);
    report.setReportFile(fixture(definition));
    QElapsedTimer timer;
    timer.start();
    bool ok;
    if (output == "pdf") {
        ok = report.runReportToPdf(m_dir->filePath("out.pdf"));
    } else {
        // The text output takes a template file, so a small one with a single DH block is written
        // first. That way the run gets as far as the failure being tested instead of stopping at a
        // missing template.
        const QString tpl = m_dir->filePath("t.tpl");
        QVERIFY(writeFile(tpl, "<!-- BEGIN {DH} -->\nhead\n<!-- END -->\n"));
        ok = report.runReportToText(m_dir->filePath("out.txt"), tpl);
    }
    QVERIFY(!ok);
    QVERIFY(report.hasError());
    // An empty prefix would match every string, including an empty error, so that case needs its
    // own check for a non-empty message.
    if (!message.isEmpty())
        QVERIFY2(report.lastErrorMsg().startsWith(message), qPrintable(report.lastErrorMsg()));
    else
        QVERIFY(!report.lastErrorMsg().isEmpty());
    // A band that can never fit stops the run at once.
    QVERIFY(timer.elapsed() < 20000);
}

// The missing source has to be noticed before the output is started: begins must still be 0 after
// the run. Starting the output first would leave an empty document behind a failed report.
void TestFailures::noDataSourceBeginsNoOutput()
{
    XReport report;
    report.reset(false);
    report.setReportFile(fixture("fail_nodatasource.xml"));
    CountingOutput *out = new CountingOutput;
    report.setOutput(out, true);
    QVERIFY(!report.runReport());
    QCOMPARE(report.lastErrorMsg(), QString("No datasource is defined."));
    QCOMPARE(out->begins, 0);
}

// The run must succeed and the PDF must hold exactly "Start" and "Stop". The absence of "Row"
// shows that the detail was not printed once with blank data.
void TestFailures::emptySourceAllowed()
{
    // Without "emptyIsForbidden" an empty source renders the bands around
    // the details.
    const QString def = m_dir->filePath("empty.xml");
    QVERIFY(writeFile(def, "<XReport version='2.0'><datasources><datasource id='d' type='txt'></datasource></datasources>"
                           "<reportheader height='10'><label id='a' posX='0' posY='0' width='40' height='6'>Start</label></reportheader>"
                           "<reportfooter height='10'><label id='b' posX='0' posY='0' width='40' height='6'>Stop</label></reportfooter>"
                           "<details><detail datasource='d' height='8'><items><label id='c' posX='0' posY='0' width='40' "
                           "height='6'>Row</label></items></detail></details></XReport>"));
    XReport report;
    report.setReportFile(def);
    const QString pdf = m_dir->filePath("empty.pdf");
    QVERIFY2(report.runReportToPdf(pdf), qPrintable(report.lastErrorMsg()));
    QCOMPARE(pdfLines(pdf), (QStringList{"Start", "Stop"}));
}

// The two rows sit on either side of the limit. It counts steps from one record to the next, not
// records: 1,000,001 rows take 1,000,000 steps and pass, and one row more fails.
void TestFailures::recordLimit_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("ok");
    QTest::newRow("1,000,001 rows") << 1000001 << true;
    QTest::newRow("1,000,002 rows") << 1000002 << false;
}

void TestFailures::recordLimit()
{
    QFETCH(int, rows);
    QFETCH(bool, ok);
    const QString def = m_dir->filePath("many.xml");
    // The detail has height 0 and no items, so page space plays no part and the record count alone
    // decides the result.
    QVERIFY(writeFile(def, "<XReport version='2.0'><datasources><datasource id='many' type='custom'/></datasources>"
                           "<details><detail datasource='many' height='0'/></details></XReport>"));
    // Declared before the report, so it is destroyed after it; the report works on this object by
    // address.
    CountingDataSource source("many", rows);
    XReport report;
    report.addCustomDataSource(&source);
    report.setReportFile(def);
    CountingOutput *out = new CountingOutput;
    out->setCustomSectionRendering(true);
    report.setOutput(out, true);
    // The signal is overloaded, and QOverload selects the version taking an int.
    QSignalSpy progress(&report, QOverload<int>::of(&XReport::dataRowProgress));
    QCOMPARE(report.runReport(), ok);
    if (ok) {
        QVERIFY(!report.hasError());
        // One signal is expected per step to a following record, hence one fewer than the rows:
        // 1,000,001 rows give 1,000,000 signals.
        QCOMPARE(progress.count(), rows - 1);
    } else {
        QCOMPARE(report.lastErrorMsg(), QString("Too much processed data records. Endless loop is probably happening."));
    }
    report.reset(true);
}

void TestFailures::fixedRowOfOwnSource_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("lines");
    // The placeholder takes the template expression, so the rows below differ just in which source
    // and row they read.
    const QString label("<field id='r' ftype='tpl' posX='0' posY='0' width='40' height='6'>%1</field>");
    // A detail that reads a fixed row of the source it steps through moves
    // that source back on every record: it would print the same rows page
    // after page up to the record limit.
    QTest::newRow("detail reads row 0") << "" << label.arg("$D{d.col0,0}") << false << QStringList();
    QTest::newRow("detail reads row -1") << "" << label.arg("$D{d.col0,-1}") << false << QStringList();
    // The column does not exist: the read moves the source all the same.
    QTest::newRow("barcode reads row 0")
        << "" << "<barcode resource='datasource' posX='0' posY='0' width='40' height='20'>d.c,ode</barcode>" << false
        << QStringList();
    // Reads that do not loop keep their output.
    QTest::newRow("detail reads row 0 of another source")
        << "" << label.arg("$D{e.col0,0}") + "<field id='f' posX='0' posY='8' width='40' height='6'>d.col1</field>"
        << true << QStringList{"x", "1", "x", "2", "x", "3"};
    // The header reads "a" from d before the details begin. The details must still start at the
    // first record and print 1, 2 and 3.
    QTest::newRow("header reads row 0") << label.arg("$D{d.col0,0}")
                                        << "<field id='f' posX='0' posY='0' width='40' height='6'>d.col1</field>"
                                        << true << QStringList{"a", "1", "2", "3"};
}

// Builds one definition around the header and detail of the data row. Source d holds the records
// a;1, b;2 and c;3, while e holds x;y and z;w.
void TestFailures::fixedRowOfOwnSource()
{
    QFETCH(QString, header);
    QFETCH(QString, detail);
    QFETCH(bool, ok);
    QFETCH(QStringList, lines);
    const QString def = m_dir->filePath("fixedrow.xml");
    // The arg() call with two strings fills both places in one pass, so a percent sign in the
    // header text could not be taken for the second placeholder.
    QVERIFY(writeFile(def, QString("<XReport version='2.0'><options><pagesize>A4</pagesize></options>"
                                   "<datasources><datasource id='d' type='txt' columnDelimiter='semicolon'>"
                                   "a;1\nb;2\nc;3</datasource>"
                                   "<datasource id='e' type='txt' columnDelimiter='semicolon'>x;y\nz;w</datasource>"
                                   "</datasources>"
                                   "<reportheader height='10'>%1</reportheader>"
                                   "<details><detail datasource='d' height='24'><items>%2</items></detail></details>"
                                   "</XReport>")
                               .arg(header, detail)
                               .toUtf8()));
    XReport report;
    report.setReportFile(def);
    // The spy is needed because the loop ends with the same message as the record limit; the
    // number of records alone tells an early stop from a late one.
    QSignalSpy records(&report, QOverload<int>::of(&XReport::dataRowProgress));
    const QString pdf = m_dir->filePath("fixedrow.pdf");
    QCOMPARE(report.runReportToPdf(pdf), ok);
    if (ok) {
        QVERIFY2(!report.hasError(), qPrintable(report.lastErrorMsg()));
        QCOMPARE(pdfLines(pdf), lines);
    } else {
        QCOMPARE(report.lastErrorMsg(), QString("Too much processed data records. Endless loop is probably happening."));
        // Stopped after a few hundred records, not after the million of the
        // record limit.
        QVERIFY2(records.count() < 1000, qPrintable(QString::number(records.count())));
    }
}

void TestFailures::nestedRunRefused()
{
    // A run started from an event handled while a run is in progress (for
    // instance while it waits for the network) is refused, and the running
    // report keeps its definition.
    XReport report;
    report.setReportFile(fixture("orders.xml"));
    // Starts as true so that the final check also fails if the handler never ran, not just if the
    // nested run was accepted.
    bool nestedResult = true;
    int calls = 0;
    // Sender and receiver live in the same thread, so the handler is called directly from inside
    // the outer run, which is what makes the second run nested.
    connect(&report, QOverload<int>::of(&XReport::pageProgress), &report, [&](int) {
        // Acts on the first page signal alone; later pages of the outer run pass without another
        // attempt.
        if (calls++ == 0) {
            // The reset is part of the test: if it took effect during the run, the outer report
            // would lose its definition and miss the page count below.
            report.reset(false);
            nestedResult = report.runReportToPdf(m_dir->filePath("nested.pdf"));
        }
    });
    const QString pdf = m_dir->filePath("outer.pdf");
    QVERIFY2(report.runReportToPdf(pdf), qPrintable(report.lastErrorMsg()));
    QVERIFY(!nestedResult);
    // All three pages must be there, so the outer run carried on after the refused attempt, which
    // came at its first page signal.
    QCOMPARE(pdfPages(pdf), 3);
}

// The result of qExec() is 0 when the tests pass, so a caller can combine it with the results of
// other suites.
int runFailureTests(int argc, char **argv)
{
    TestFailures t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_failures.moc"
