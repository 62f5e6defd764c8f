// Reports over XML documents, string lists and item models rendered to the
// text output.

#include "datatest.h"

#include "xreport.h"
#include "xreportdef.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

// Runs whole reports and compares the complete text they produce. Each test builds a definition
// and a text template as strings and registers any list or model on its own XReport. It then
// passes everything to run(), which writes the inputs to the shared temporary directory, runs the
// report and hands back the output. Later runs overwrite the same file names, which works because
// Qt Test calls the slots one after another.
class TestEndToEndMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void xmlDocumentFeedsTwoSources();
    void stringListAndItemModel();
    void missingListOrModel_data();
    void missingListOrModel();

private:
    // Returns a null string on failure. *error receives the report's last message once the report
    // has run, whether it succeeded or not; it stays untouched if the input files could not be
    // written.
    QString run(XReport &report, const QString &definition, const QString &textTemplate, QString *error);

    // Lives as long as the test object, and its destructor removes the directory with the files in
    // it.
    QTemporaryDir m_dir;
};

namespace {

// An existing file is truncated by WriteOnly. A short write counts as failure, because the written
// length must equal the size of the array.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size();
}

}

void TestEndToEndMemory::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, which all build their paths from this
    // directory.
    QVERIFY(m_dir.isValid());
}

QString TestEndToEndMemory::run(XReport &report, const QString &definition, const QString &textTemplate,
                                QString *error)
{
    const QString defFile = m_dir.filePath(QStringLiteral("report.xml"));
    const QString tplFile = m_dir.filePath(QStringLiteral("template.txt"));
    const QString outFile = m_dir.filePath(QStringLiteral("out.txt"));
    // Output left by an earlier test must go first, or a run that wrote nothing could return the
    // old text as its own.
    QFile::remove(outFile);
    if (!writeFile(defFile, definition.toUtf8()) || !writeFile(tplFile, textTemplate.toUtf8()))
        return QString();
    report.setReportSource(XReportSource::File);
    report.setReportFile(defFile);
    const bool ok = report.runReportToText(outFile, tplFile);
    // Copied before the result is checked, so that callers expecting a failure can still compare
    // the message.
    if (error)
        *error = report.lastErrorMsg();
    if (!ok)
        return QString();
    QFile file(outFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestEndToEndMemory::xmlDocumentFeedsTwoSources()
{
    const QString dataFile = m_dir.filePath(QStringLiteral("data.xml"));
    // One document carries the parameters and both row sets. The datasource ids 'head' and 'lines'
    // match those in the definition below.
    QVERIFY(writeFile(dataFile, "<?xml version='1.0' encoding='UTF-8'?>\n"
                                "<doc>\n"
                                " <parameters><d id='title'>发货单</d><d id='year'>2024</d></parameters>\n"
                                " <datasources>\n"
                                "  <datasource id='head'><columns><column>no</column><column>client</column></columns>\n"
                                "   <row><d>A-7</d><d>Birch</d></row></datasource>\n"
                                "  <datasource id='lines'><columns><column>item</column><column>qty</column></columns>\n"
                                "   <row><d>door</d><d>2</d></row><row><d>window</d><d>5</d></row>\n"
                                "   <row><d>frame</d><d>1</d></row></datasource>\n"
                                " </datasources>\n"
                                "</doc>\n"));
    // arg() replaces both %1 markers with the same path, so the two sources read one file and
    // differ by id.
    const QString definition = DataTest::report(QStringLiteral(
        "<datasources>"
        "<datasource id='head' type='xml' source='file'>%1</datasource>"
        "<datasource id='lines' type='xml' source='file'>%1</datasource>"
        "</datasources>"
        "<details>"
        "<detail id='Head' datasource='head' height='5'/>"
        "<detail id='Lines' datasource='lines' height='5'/>"
        "</details>"
        "<reportfooter height='5'/>")
        .arg(dataFile));
    // A detail block is printed once per row of its source: one line for Head, three for Lines,
    // then one for the footer, five in all.
    const QString textTemplate = QStringLiteral(
        "<!-- BEGIN {D.Head} -->\n"
        "$P{title} $D{head.no} for $D{head.client}\n"
        "<!-- END -->\n"
        "<!-- BEGIN {D.Lines} -->\n"
        "- $D{lines.item}: $D{lines.qty}\n"
        "<!-- END -->\n"
        "<!-- BEGIN {RF} -->\n"
        "year $P{year}\n"
        "<!-- END -->\n");
    XReport report;
    QString error;
    const QString text = run(report, definition, textTemplate, &error);
    // run() signals failure with a null string, so isNull() is the right test and the report's
    // message explains it.
    QVERIFY2(!text.isNull(), qPrintable(error));
    QCOMPARE(text, QString::fromUtf8("发货单 A-7 for Birch\n- door: 2\n- window: 5\n- frame: 1\nyear 2024\n"));
    // The document's parameter is also stored in the report definition, as the string "2024" and
    // not as a number.
    QCOMPARE(report.reportDef()->parameterValue(QStringLiteral("year")), QVariant(QStringLiteral("2024")));
}

void TestEndToEndMemory::stringListAndItemModel()
{
    XReport report;
    // Each entry is one row, split later by the semicolon set in the definition: "white;RAL9010"
    // gives col0 "white" and col1 "RAL9010".
    report.reportDef()->stringLists().insert(QStringLiteral("colours"),
                                             {QStringLiteral("white;RAL9010"), QStringLiteral("grey;RAL7016")});
    QStandardItemModel model(2, 2);
    // The header labels serve as field names, which is how the template reaches $D{m.part} and
    // $D{m.length}.
    model.setHorizontalHeaderLabels({QStringLiteral("part"), QStringLiteral("length")});
    model.setData(model.index(0, 0), QString::fromUtf8("横框"));
    model.setData(model.index(0, 1), 1200);
    model.setData(model.index(1, 0), QString::fromUtf8("竖框"));
    model.setData(model.index(1, 1), 800);
    report.addItemModel(&model, QStringLiteral("cuts"));
    QStringList requests;
    // Records each request as id=data, for example "m=cuts for RAL9010".
    connect(&report, &XReport::dataSourceUpdateRequest, this,
            [&requests](const QString &id, const QString &data) { requests << id + QLatin1Char('=') + data; });

    // The rows of 'm' come from the model registered as 'cuts'. Its element text is only a
    // request, in which $D{c.col1} is replaced by a field of the list source.
    const QString definition = DataTest::report(QStringLiteral(
        "<datasources>"
        "<datasource id='c' type='list' listID='colours' columnDelimiter='semicolon'/>"
        "<datasource id='m' type='model' modelID='cuts'>cuts for $D{c.col1}</datasource>"
        "</datasources>"
        "<details>"
        "<detail id='Colours' datasource='c' height='5'/>"
        "<detail id='Cuts' datasource='m' height='5'/>"
        "</details>"));
    // The :hd suffix prints the column header instead of the cell, so both model rows end in
    // [length].
    const QString textTemplate = QStringLiteral(
        "<!-- BEGIN {D.Colours} -->\n"
        "$D{c.col0} ($D{c.col1})\n"
        "<!-- END -->\n"
        "<!-- BEGIN {D.Cuts} -->\n"
        "$D{m.part} $D{m.length} [$D{m.length:hd}]\n"
        "<!-- END -->\n");
    QString error;
    const QString text = run(report, definition, textTemplate, &error);
    QVERIFY2(!text.isNull(), qPrintable(error));
    QCOMPARE(text, QString::fromUtf8("white (RAL9010)\ngrey (RAL7016)\n横框 1200 [length]\n竖框 800 [length]\n"));
    QVERIFY(!requests.isEmpty());
    // Only the prefix is compared, so the test does not fix which colour row was current when the
    // request was sent.
    QVERIFY2(requests.first().startsWith(QLatin1String("m=cuts for RAL")), qPrintable(requests.join(',')));
}

void TestEndToEndMemory::missingListOrModel_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    // Each expected message has two lines: a common first one naming the source id, then the
    // reason given by that kind of source.
    QTest::newRow("string list not registered")
        << "<datasource id='d' type='list' listID='nothing'/>"
        << "Cannot open datasource \"d\"\nError: No StringList added to datasource";
    QTest::newRow("item model not registered")
        << "<datasource id='d' type='model' modelID='gone'/>"
        << "Cannot open datasource \"d\"\nError: Item model not found. Data source ID: d Model ID: gone";
    // With source='file' the element text is a path, not XML.
    QTest::newRow("xml file missing")
        << "<datasource id='d' type='xml' source='file'>/nonexistent/data.xml</datasource>"
        << "Cannot open datasource \"d\"\nError: Cannot open file /nonexistent/data.xml";
}

void TestEndToEndMemory::missingListOrModel()
{
    QFETCH(QString, source);
    QFETCH(QString, message);
    XReport report;
    // All the rows use the id 'd', so one detail bound to 'd' fits each of them.
    const QString definition = DataTest::report(
        QStringLiteral("<datasources>%1</datasources><details><detail id='D1' datasource='d' height='5'/></details>")
            .arg(source));
    QString error;
    const QString text = run(report, definition, QStringLiteral("<!-- BEGIN {D.D1} -->\nx\n<!-- END -->\n"), &error);
    QVERIFY(text.isNull());
    QVERIFY(report.hasError());
    QCOMPARE(error, message);
}

// Returns the result of qExec(), which is 0 when all tests pass.
int runEndToEndMemoryTests(int argc, char **argv)
{
    TestEndToEndMemory t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_endtoend_mem.moc"
