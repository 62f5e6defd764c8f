// The evaluator inside a report run: the director's counters and flags,
// references to the current data source, print-condition keywords, groups
// and variables as the records advance.
#include "testdatasource.h"

#include "xreport.h"
#include "xreportdef.h"
#include "xreportdirector.h"
#include "xreportevaluator.h"
#include "xreportitem.h"
#include "xreportoutput.h"
#include "xreportsection.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// Records the display text of every painted item, with the section it
// belongs to.
class RecordingOutput : public XReportOutput
{
public:
    RecordingOutput() : image(800, 1200, QImage::Format_ARGB32)
    {
        setOutputType(PreviewOutput);
        // cleanup() deletes the output itself, and one test runs the report three times on it, so
        // it has to outlive each run.
        setAutoDelete(false);
        // At 96 dpi the 800 x 1200 image covers about 212 x 317 mm.
        scale().setDpi(96);
    }
    bool setup() override { return true; }
    void cleanup() override {}
    void begin() override
    {
        image.fill(Qt::white);
        // Each run opens a fresh painter here, and end() closes and releases it, so runs can
        // follow one another on the same image.
        setPainter(new QPainter(&image));
    }
    void end() override
    {
        // A QPainter has to be ended while its image still exists. The check covers a call without
        // a painter.
        if (painter())
            painter()->end();
        deletePainter();
    }
    // The marker goes into the same list as the item texts, so the tests that compare the whole
    // list also show that no further page was started.
    void newPage() override { lines << QStringLiteral("--page--"); }
    void renderItem(XReportItem *item, const QRectF &) override
    {
        // An entry reads "Detail1:Alice": the section id, then the text as shown. The tests filter
        // on that prefix, for example "GH_y:" for a group header.
        lines << item->section()->id() + QLatin1Char(':') + item->displayText();
    }

    QImage image;
    QStringList lines;
};

QString definition(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XReport version=\"2.0\">%1</XReport>").arg(body);
}

} // namespace

// Qt Test calls init() before and cleanup() after each test slot, so report, output and data
// source are new for every test.
class TestReportEvalRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void directorCountersWithoutRun();
    void currentDataSourceAndCounters();
    void evenAndOddRecords();
    void skipNext();
    void groupsAndVariables();
    void secondDataSource();

private:
    QStringList run(const QString &body);

    XReport *m_report = nullptr;
    RecordingOutput *m_output = nullptr;
    TestDataSource *m_ds = nullptr;
};

void TestReportEvalRun::init()
{
    m_report = new XReport;
    m_output = new RecordingOutput;
    // The rows are picked for the checks below. The amounts add up to 5 + 20 + 7 + 1 = 33, two of
    // them are above 6, and the dates run in order through one day of 2023 and three of 2024.
    m_ds = new TestDataSource("ds", { "name", "amount", "date" },
                              { { "Alice", 5, QDate(2023, 12, 30) },
                                { "Bob", 20, QDate(2024, 1, 5) },
                                { "Carol", 7, QDate(2024, 2, 1) },
                                { "Dan", 1, QDate(2024, 2, 9) } });
}

void TestReportEvalRun::cleanup()
{
    // The report goes first, while the output and the data source it was given still exist.
    delete m_report;
    delete m_output;
    delete m_ds;
}

QStringList TestReportEvalRun::run(const QString &body)
{
    // Called again for a second run in the same test. This reset must leave added data sources in
    // place, because secondDataSource() adds its own before it calls run().
    m_report->reset(false);
    m_report->setReportSource(XReportSource::XmlString);
    m_report->reportSource().setXmlString(definition(body));
    m_report->addCustomDataSource(m_ds);
    m_report->setOutput(m_output, false);
    m_output->lines.clear();
    // A failed run is only logged. The caller still gets the lines recorded so far and has to
    // detect the failure from them.
    const bool ok = m_report->runReport();
    if (!ok)
        qWarning("run failed: %s", qPrintable(m_report->lastErrorMsg()));
    return m_output->lines;
}

void TestReportEvalRun::directorCountersWithoutRun()
{
    XReportDef def;
    XReportDirector director(nullptr);
    director.setReportDef(&def);
    XReportEvaluator *eval = director.evaluator();
    QVERIFY(eval);
    QCOMPARE(eval->director(), &director);

    // evaluate() replaces the references inside the string passed to it. Before a run the page
    // number already stands at 1, while the page count and the row start at 0.
    QString text = "$V{pageno}/$V{gpageno}/$V{currentrow}";
    QVERIFY(eval->evaluate(text));
    QCOMPARE(text, QString("1/0/0"));
    // The row counter starts at 0 but the keywords count from one, so row 0 is the first record
    // and therefore odd. The short form "!%2" has to agree with "@ODD".
    QVERIFY(!eval->evaluatePrintWhen("@EVEN"));
    QVERIFY(eval->evaluatePrintWhen("@ODD"));
    QVERIFY(eval->evaluatePrintWhen("!%2"));
    QVERIFY(!eval->evaluatePrintWhen("@ISFINISHED"));
    QVERIFY(eval->evaluatePrintWhen("@ISNOTFINISHED"));
    QVERIFY(!eval->evaluatePrintWhen("@DS2"));
    // No data to step: the data ends.
    QVERIFY(!eval->evaluatePrintWhen("@SKIP_NEXT"));
    // "@SKIP_NEXT" has a side effect: the same check gave false above, before the failed step. The
    // order of these checks therefore matters.
    QVERIFY(eval->evaluatePrintWhen("@ISFINISHED"));
    // A reference without a data source id has no current data source here.
    QVariant value;
    QVERIFY(!eval->dataSourceValue("name", value));
}

void TestReportEvalRun::currentDataSourceAndCounters()
{
    const QStringList lines = run(
        "<details><detail datasource=\"ds\" height=\"10\"><items>"
        "<field id=\"n\" width=\"50\" height=\"5\">name</field>"
        "<field id=\"c\" ftype=\"tpl\" width=\"50\" height=\"5\">$D{rowCount()} $V{currentrow} $V{pageno}</field>"
        "<field id=\"l\" width=\"50\" height=\"5\">name.LEFT(2)</field>"
        "</items></detail></details>");
    // Per record: name, then row count, zero-based row and page, then the first two letters of the
    // name. The second record gives "4 1 1", as four rows exist and Bob is row 1. "rowCount()" and
    // "name" carry no source id and so refer to the detail's own source.
    QCOMPARE(lines, QStringList({ "Detail1:Alice", "Detail1:4 0 1", "Detail1:Al",
                                  "Detail1:Bob", "Detail1:4 1 1", "Detail1:Bo",
                                  "Detail1:Carol", "Detail1:4 2 1", "Detail1:Ca",
                                  "Detail1:Dan", "Detail1:4 3 1", "Detail1:Da" }));
}

void TestReportEvalRun::evenAndOddRecords()
{
    QStringList lines = run(
        "<details><detail datasource=\"ds\" height=\"10\" printWhen=\"@EVEN\"><items>"
        "<field width=\"50\" height=\"5\">name</field></items></detail></details>");
    QCOMPARE(lines, QStringList({ "Detail1:Bob", "Detail1:Dan" }));
    lines = run(
        "<details><detail datasource=\"ds\" height=\"10\" printWhen=\"@ODD\"><items>"
        "<field width=\"50\" height=\"5\">name</field></items></detail></details>");
    QCOMPARE(lines, QStringList({ "Detail1:Alice", "Detail1:Carol" }));
    // The comparison sign is written as an entity because the expression sits in an XML attribute.
    // Of the amounts 5, 20, 7 and 1, it lets 20 and 7 through.
    lines = run(
        "<details><detail datasource=\"ds\" height=\"10\" printWhen=\"$D{amount} &gt; 6\"><items>"
        "<field width=\"50\" height=\"5\">name</field></items></detail></details>");
    QCOMPARE(lines, QStringList({ "Detail1:Bob", "Detail1:Carol" }));
}

void TestReportEvalRun::skipNext()
{
    // Every record steps past the next one and prints nothing; the data
    // ends and the report still finishes.
    const QStringList lines = run(
        "<details><detail datasource=\"ds\" height=\"10\" printWhen=\"@SKIP_NEXT\"><items>"
        "<field width=\"50\" height=\"5\">name</field></items></detail></details>"
        "<reportfooter height=\"10\"><label width=\"50\" height=\"5\">end</label></reportfooter>");
    QVERIFY(lines.filter("Detail1:").isEmpty());
    // Rows count from 0, so 3 is the last of the four records: the source stays there when no
    // further step is possible.
    QCOMPARE(m_ds->row(), 3);
}

void TestReportEvalRun::groupsAndVariables()
{
    const QStringList lines = run(
        "<variables><variable id=\"total\" funcType=\"sum\" scope=\"report\">amount</variable>"
        "<variable id=\"cnt\" funcType=\"count\">name</variable></variables>"
        "<details><detail datasource=\"ds\" height=\"10\"><items>"
        "<field width=\"50\" height=\"5\">name</field></items>"
        "<groups><group id=\"y\" groupExp=\"$YEAR{date}\">"
        "<groupheader height=\"5\"><field ftype=\"tpl\" width=\"50\" height=\"5\">year $D{date}</field></groupheader>"
        "</group></groups></detail></details>"
        "<reportfooter height=\"10\"><field ftype=\"var\" width=\"50\" height=\"5\">total</field>"
        "<field ftype=\"var\" width=\"50\" height=\"5\">cnt</field></reportfooter>");
    // The year changes once between the first and second record, which makes two group headers for
    // four records. A header is due when the group value differs from the previous record's, so
    // this relies on the rows being in date order.
    QCOMPARE(lines.filter("GH_y:").size(), 2);
    // 5 + 20 + 7 + 1, printed in the report footer after the last record. The counting variable
    // beside it must reach 4.
    QVERIFY(lines.contains("RF:33"));
    QVERIFY(lines.contains("RF:4"));
}

void TestReportEvalRun::secondDataSource()
{
    // The second data source steps with the first; once it has no record
    // left, "@DS2" stops printing.
    TestDataSource second("other", { "x" }, { { "1" }, { "2" } });
    // Has to be added before run(), which itself adds just the first source.
    m_report->addCustomDataSource(&second);
    const QStringList lines = run(
        "<details><detail datasource=\"ds\" datasource2=\"other\" height=\"10\" printWhen=\"@DS2\"><items>"
        "<field width=\"50\" height=\"5\">name</field></items></detail></details>");
    // The second source holds two rows, so the third and fourth record of the first source are not
    // printed.
    QCOMPARE(lines, QStringList({ "Detail1:Alice", "Detail1:Bob" }));
    // The second source is a local object, while cleanup() deletes the report only after this
    // function has returned. The report is therefore reset here, with the source still alive.
    m_report->reset(true);
}

// The macro creates the application object that painting text needs before the tests start. The
// moc file is included because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestReportEvalRun)
#include "tst_report_evalrun.moc"
