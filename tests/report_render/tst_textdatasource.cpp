// The text data source: delimiters, header line, lazy reading, cursor
// rules, file and http locations.

#include "fakebackend.h"
#include "rendertest.h"
#include "testsuites.h"

#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportevaluator.h"
#include "xreporttextdatasource.h"
#include "xreportxmldefreader.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

using namespace RenderTest;

namespace {

// A text source read from a "datasource" element.
XReportTextDataSource *fromElement(const QString &attributes, QObject *parent)
{
    // The definition and the reader are local and end with this function, while the source lives
    // on under its parent. The attribute text is pasted into the element as it is, so it must be
    // valid XML with its quotes.
    XReportDef def;
    XReportXMLDefReader reader(&def);
    reader.addData(QStringLiteral("<datasource %1/>").arg(attributes));
    // read() takes its attributes from the element the reader stands on, so the reader is moved to
    // the start tag first. The test for the end keeps the loop finite if the text cannot be
    // parsed.
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    XReportTextDataSource *ds = new XReportTextDataSource(parent);
    ds->read(&reader);
    return ds;
}

} // namespace

class TestTextDataSource : public QObject
{
    Q_OBJECT

private slots:
    void delimiters_data();
    void delimiters();
    void headerLine();
    void columnIndexWithoutHeader_data();
    void columnIndexWithoutHeader();
    void lazyReadingAndCursor();
    void lastSkipsEmptyLastLine();
    void valueWithoutRecord();
    void ftpFailsQuietly();
    void fileLocation();
    void missingFile();
    void httpLocation();
    void httpFailureGivesNoRows();
    void keywordList();
    void locationTakesParameters();
};

// The last column is the value expected for col1. Of a custom delimiter "#!" the first character
// alone separates the fields, so "a#b" splits in two. An unknown delimiter name leaves the tab in
// force, and a row with too few fields still gives a successful, empty value.
void TestTextDataSource::delimiters_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("second");
    QTest::newRow("default tab") << "" << "a\tb\tc" << QStringList{"col0", "col1", "col2"} << "b";
    QTest::newRow("semicolon") << "columnDelimiter='semicolon'" << "a;b;c" << QStringList{"col0", "col1", "col2"}
                               << "b";
    QTest::newRow("comma") << "columnDelimiter='comma'" << "a,b" << QStringList{"col0", "col1"} << "b";
    QTest::newRow("space") << "columnDelimiter='space'" << "a b" << QStringList{"col0", "col1"} << "b";
    QTest::newRow("vbar") << "columnDelimiter='vbar'" << "a|b" << QStringList{"col0", "col1"} << "b";
    QTest::newRow("custom") << "columnDelimiter='custom' customDelimChar='#!'" << "a#b" << QStringList{"col0", "col1"}
                            << "b";
    QTest::newRow("unknown keeps tab") << "columnDelimiter='dots'" << "a\tb" << QStringList{"col0", "col1"} << "b";
    QTest::newRow("missing field") << "columnDelimiter='semicolon'" << "a" << QStringList{"col0"} << "";
}

void TestTextDataSource::delimiters()
{
    QFETCH(QString, attributes);
    QFETCH(QString, text);
    QFETCH(QStringList, columns);
    QFETCH(QString, second);
    // Owns the source, so it is deleted even when a failed check leaves the function early.
    QObject owner;
    XReportTextDataSource *ds = fromElement(attributes, &owner);
    ds->setSourceText(text);
    QVERIFY(ds->open());
    QVERIFY(ds->first());
    QCOMPARE(ds->columnNames(), columns);
    bool ok = false;
    QCOMPARE(ds->value(QStringLiteral("col1"), &ok, -1).toString(), second);
    QVERIFY(ok);
    // Lines are read as they are needed, so the source cannot know its row count and reports -1,
    // even here where the text has a single line.
    QCOMPARE(ds->rowCount(), -1);
    QCOMPARE(ds->size(), -1);
}

void TestTextDataSource::headerLine()
{
    QObject owner;
    XReportTextDataSource *ds = fromElement("columnDelimiter='vbar' hasColumnHeader='true'", &owner);
    ds->setSourceText("name|qty\nbolt|4\nnut|7");
    QVERIFY(ds->open());
    // The names are known right after opening and before first(), because opening takes the header
    // line. The header is no record: first() below lands on "bolt".
    QCOMPARE(ds->columnNames(), (QStringList{"name", "qty"}));
    QCOMPARE(ds->columnIndex("qty"), 1);
    // With a header, an unknown name gives -1. Without one it gives 0, as the next test shows.
    QCOMPARE(ds->columnIndex("price"), -1);
    QVERIFY(ds->first());
    QCOMPARE(ds->value("qty", nullptr, -1).toString(), QString("4"));
    QVERIFY(ds->next());
    QCOMPARE(ds->value("name", nullptr, -1).toString(), QString("nut"));
    QVERIFY(!ds->next());
}

// Without a header the index comes from the name itself: "col2" gives 2 and a bare "3" gives 3.
// Other names fall back to 0, the first column. The prefix is case-sensitive, so "Col1" also gives
// 0.
void TestTextDataSource::columnIndexWithoutHeader_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("col2") << "col2" << 2;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("foo") << "foo" << 0;
    QTest::newRow("Col1 is no col") << "Col1" << 0;
}

void TestTextDataSource::columnIndexWithoutHeader()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    XReportTextDataSource ds;
    QCOMPARE(ds.columnIndex(name), index);
}

void TestTextDataSource::lazyReadingAndCursor()
{
    XReportTextDataSource ds;
    ds.setSourceText("r0\nr1\nr2\nr3\nr4");
    QVERIFY(!ds.seek(0)); // not opened
    QVERIFY(ds.open());
    // Only the first line is read by the opening.
    QCOMPARE(ds.lines().size(), 1);
    QVERIFY(ds.first());
    QVERIFY(ds.next());
    QVERIFY(ds.next());
    // One line came from the opening and one from each next(), which makes three. The first() call
    // in between read nothing new.
    QCOMPARE(ds.lines().size(), 3);
    QVERIFY(ds.hasNext());
    // Seeking beyond the lines read stays on the last one.
    QVERIFY(!ds.seek(5));
    QCOMPARE(ds.currentRow(), 2);
    QCOMPARE(ds.value(0, nullptr, -1).toString(), QString("r2"));
    QVERIFY(ds.seek(1));
    QCOMPARE(ds.value(0, nullptr, -1).toString(), QString("r1"));
    // A negative row does not fail here: the call returns true and the cursor stays on row 1.
    QVERIFY(ds.seek(-7));
    QCOMPARE(ds.currentRow(), 1);
    // Back and forth over lines already read keeps every row.
    QVERIFY(ds.previous());
    QVERIFY(!ds.previous());
    QCOMPARE(ds.currentRow(), 0);
    QStringList seen{ds.value(0, nullptr, -1).toString()};
    // Starts on row 0. The first two steps reuse the lines already held and the next two read r3
    // and r4, so no row is lost or doubled where the two meet.
    while (ds.next())
        seen << ds.value(0, nullptr, -1).toString();
    QCOMPARE(seen, (QStringList{"r0", "r1", "r2", "r3", "r4"}));
    QVERIFY(!ds.hasNext());
    QVERIFY(ds.close());
    QVERIFY(!ds.isOpened());
    // Closing also drops the lines read so far.
    QVERIFY(ds.lines().isEmpty());
}

void TestTextDataSource::lastSkipsEmptyLastLine()
{
    XReportTextDataSource ds;
    ds.setSourceText("a\nb\n\n");
    QVERIFY(ds.open());
    // Reads the text to its end first, so that the empty third line is really among the lines
    // before last() is tried.
    while (ds.next()) {
    }
    QCOMPARE(ds.lines(), (QStringList{"a", "b", ""}));
    QVERIFY(ds.last());
    // Three lines are held, but the last record is "b" in row 1, because the empty line at the end
    // does not count as one.
    QCOMPARE(ds.currentRow(), 1);
}

void TestTextDataSource::valueWithoutRecord()
{
    // Before the first record, or with no record at all, there is no value
    // (and no crash).
    XReportTextDataSource ds;
    ds.setSourceText("a;b");
    QVERIFY(ds.open());
    QVERIFY(ds.seek(-1));
    // Starts as true, so the check below proves that value() itself sets it to false.
    bool ok = true;
    QVERIFY(!ds.value(0, &ok, -1).isValid());
    QVERIFY(!ok);
    QVERIFY(!ds.isValid());

    XReportTextDataSource empty;
    QVERIFY(empty.open());
    // Moving to the first record succeeds even when there is none. Code that uses the source
    // therefore has to ask isValid() and cannot rely on this result.
    QVERIFY(empty.first());
    ok = true;
    QVERIFY(!empty.value(0, &ok, -1).isValid());
    QVERIFY(!ok);
    QVERIFY(!empty.isValid());
    QVERIFY(!empty.next());
}

void TestTextDataSource::ftpFailsQuietly()
{
    XReportError error;
    XReportTextDataSource ds;
    ds.setErrorHandler(&error);
    ds.setLocationType(XReportDataSource::Ftp);
    ds.setLocationRewritten("ftp://127.0.0.1/x.txt");
    QVERIFY(!ds.open());
    // The handler is attached, so a reported error would be seen. An FTP location is refused by
    // the result of open() alone.
    QVERIFY(!error.hasError());
}

void TestTextDataSource::fileLocation()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gbk.txt");
    // "名称;数量" and a row, in GBK.
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);
    // Written as raw GBK bytes, so the names below come out right just when the encoding attribute
    // is used for decoding. The element also shows that "1" switches the header on, as "true" does
    // elsewhere.
    QVERIFY(writeFile(path, gbk->fromUnicode(QString::fromUtf8("名称;数量\n螺栓;4\n"))));
    QObject owner;
    XReportTextDataSource *ds =
        fromElement("columnDelimiter='semicolon' hasColumnHeader='1' encoding='GBK'", &owner);
    ds->setLocationType(XReportDataSource::FileLocation);
    ds->setLocationRewritten(path);
    QVERIFY(ds->open());
    QCOMPARE(ds->columnNames(), (QStringList{QString::fromUtf8("名称"), QString::fromUtf8("数量")}));
    QVERIFY(ds->first());
    QCOMPARE(ds->value(QString::fromUtf8("名称"), nullptr, -1).toString(), QString::fromUtf8("螺栓"));
}

void TestTextDataSource::missingFile()
{
    XReportError error;
    XReportTextDataSource ds;
    ds.setErrorHandler(&error);
    ds.setLocationType(XReportDataSource::FileLocation);
    ds.setLocationRewritten("/no/such/file.txt");
    QVERIFY(!ds.open());
    QCOMPARE(error.errorMsg(), QString("Cannot open file /no/such/file.txt"));
}

void TestTextDataSource::httpLocation()
{
    FakeBackend backend;
    backend.setPath("/data.txt", FakeBackend::text(QString::fromUtf8("a\tb\n甲\t乙\n").toUtf8()));
    XReportTextDataSource ds;
    ds.setLocationType(XReportDataSource::Http);
    ds.setLocationRewritten(backend.url("/data.txt"));
    QVERIFY(ds.open());
    QVERIFY(ds.first());
    // No header is declared, so the line "a, b" of the file is an ordinary record and comes first.
    QCOMPARE(ds.value(0, nullptr, -1).toString(), QString("a"));
    QVERIFY(ds.next());
    QCOMPARE(ds.value(1, nullptr, -1).toString(), QString::fromUtf8("乙"));
    // The text is fetched once. Moving through the rows works on what has arrived and sends no
    // further request.
    QCOMPARE(backend.requestCount(), 1);
}

void TestTextDataSource::httpFailureGivesNoRows()
{
    FakeBackend backend;
    XReportError error;
    XReportTextDataSource ds;
    ds.setErrorHandler(&error);
    ds.setLocationType(XReportDataSource::Http);
    ds.setLocationRewritten(backend.url("/missing.txt"));
    // Unlike a missing file, a failed download still opens the source and reports no error. The
    // report then sees a source without rows.
    QVERIFY(ds.open());
    QVERIFY(!error.hasError());
    QVERIFY(ds.lines().isEmpty());
    QVERIFY(!ds.isValid());
}

void TestTextDataSource::keywordList()
{
    XReportTextDataSource ds;
    ds.setID("orders");
    ds.setHasColumnHeader(true);
    ds.setSourceText("a\tb\n1\t2");
    // Each column is offered twice, by its bare name and with the ID of the source in front. The
    // header is read for this although the test has not called open().
    QCOMPARE(ds.keywordList(), (QStringList{"a", "orders.a", "b", "orders.b"}));
    QCOMPARE(ds.columnNames(), (QStringList{"a", "b"}));
}

void TestTextDataSource::locationTakesParameters()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("day-12.txt"), "x;y\n"));
    XReportDef def;
    def.addParameter("day", "12");
    XReportEvaluator evaluator;
    evaluator.setReportDef(&def);
    XReportTextDataSource ds;
    ds.setLocationType(XReportDataSource::FileLocation);
    ds.setLocationRewritten(dir.filePath("day-$P{day}.txt"));
    // Replaces $P{day} by 12 and stores the result as the location. It has to run before open(),
    // which needs the finished path.
    QVERIFY(ds.evaluate(&evaluator));
    QCOMPARE(ds.location(), dir.filePath("day-12.txt"));
    QVERIFY(ds.open());
}

int runTextDataSourceTests(int argc, char **argv)
{
    TestTextDataSource t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_textdatasource.moc"
