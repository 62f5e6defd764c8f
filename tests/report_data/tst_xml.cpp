// XML data source.

#include "datatest.h"

#include "fakebackend.h"

#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportevaluator.h"
#include "xreportxmldatasource.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks XReportXMLDataSource against one constant document that reaches the source as static
// text, as a file, as a parameter value or as an HTTP reply. initTestCase() writes the document to
// a temporary file once, and twoSourcesFromOneFile() reads it back through a loaded report
// definition. The other tests build their own XReportDef and source, mostly through openStatic(),
// so no cursor or error state passes between them. Failures are read from def.error(), which works
// because each test hands that object to its source before opening it.
class TestXmlSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoSourcesFromOneFile();
    void stepping();
    void values_data();
    void values();
    void columnIndex_data();
    void columnIndex();
    void parameters();
    void staticAndParameterLocations();
    void brokenDocuments_data();
    void brokenDocuments();
    void missingFile();
    void ftpFailsQuietly();
    void http();
    void httpFailure();
    void closeEmptiesTheSource();

private:
    // Removed with its contents when the test object is destroyed, so the file lasts as long as
    // the tests.
    QTemporaryDir m_dir;
    QString m_file;
};

namespace {

// Two details matter to the tests: the parameter year occurs twice, and the second row of source b
// has two cells for three columns. The bytes are UTF-8, so tests that need a QString convert with
// QString::fromUtf8().
const char *const document =
    "<?xml version='1.0' encoding='UTF-8'?>\n"
    "<data>\n"
    " <parameters><d id='year'>2024</d><d id='title'>订单</d><d id='year'>2025</d></parameters>\n"
    " <datasources>\n"
    "  <datasource id='a'><columns><column>x</column></columns><row><d>a1</d></row></datasource>\n"
    "  <datasource id='b'>\n"
    "   <columns><column>id</column><column>name</column><column>qty</column></columns>\n"
    "   <row><d id='id'>1</d><d>门</d><d>3</d></row>\n"
    "   <row><d>2</d><d>窗</d></row>\n"
    "   <row><d>3</d><d>框</d><d>7</d></row>\n"
    "  </datasource>\n"
    " </datasources>\n"
    "</data>\n";

// Returns a source that is configured but not yet open; the caller calls open(). The id selects
// which datasource element of the text is read. Callers may still change the location type before
// opening.
XReportXMLDataSource *openStatic(XReportDef &def, const QString &id, const QString &text)
{
    auto *ds = new XReportXMLDataSource(&def);
    ds->setID(id);
    ds->setSourceText(text);
    ds->setErrorHandler(def.error());
    return ds;
}

}

// QtTest runs this before the other tests and skips them if a check here fails. The file name is
// not ASCII, so opening by path is tested with such a name too.
void TestXmlSource::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("数据.xml"));
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The raw UTF-8 bytes are written, matching the encoding named in the XML declaration. The
    // QFile destructor then flushes and closes the file.
    file.write(document);
}

void TestXmlSource::twoSourcesFromOneFile()
{
    XReportDef def;
    QString error;
    // Both sources name the same path, but the one for b has blanks around it, which location()
    // must not return.
    QVERIFY2(DataTest::load(def, DataTest::report(QStringLiteral(
                                     "<datasources>"
                                     "<datasource id='a' type='xml' source='file'>%1</datasource>"
                                     "<datasource id='b' type='xml' source='file'> %1 </datasource>"
                                     "</datasources>")
                                                      .arg(m_file)),
                            &error),
             qPrintable(error));
    XReportDataSource *a = def.dataSource(QStringLiteral("a"));
    XReportDataSource *b = def.dataSource(QStringLiteral("b"));
    QVERIFY(a && b);
    QCOMPARE(b->location(), m_file);
    // Both sources are opened before either is read, so two open sources must share the file
    // without disturbing each other.
    for (XReportDataSource *ds : {a, b}) {
        ds->setErrorHandler(def.error());
        QVERIFY2(ds->open(), qPrintable(def.error()->errorMsg()));
    }
    QCOMPARE(a->columnNames(), QStringList{QStringLiteral("x")});
    QCOMPARE(a->rowCount(), 1);
    // A role of -1 asks for the plain cell value, and the ok pointer may be null.
    QCOMPARE(a->value(0, nullptr, -1).toString(), QStringLiteral("a1"));
    QCOMPARE(b->columnNames(), (QStringList{"id", "name", "qty"}));
    QCOMPARE(b->rowCount(), 3);
    QCOMPARE(b->columnCount(), 3);
    // No stepping call comes first, so this also shows that open() leaves the source on row 0.
    QCOMPARE(b->value(QStringLiteral("name"), nullptr, -1).toString(), QString::fromUtf8("门"));
    // Each column gives two keywords in column order: the bare name, then the name prefixed with
    // the source id.
    QCOMPARE(b->keywordList(), (QStringList{"id", "b.id", "name", "b.name", "qty", "b.qty"}));
}

void TestXmlSource::stepping()
{
    XReportDef def;
    XReportXMLDataSource *ds = openStatic(def, QStringLiteral("b"), QString::fromUtf8(document));
    QVERIFY(!ds->seek(0)); // not opened
    QVERIFY(ds->open());
    QVERIFY(ds->first());
    QVERIFY(ds->isValid());
    QVERIFY(ds->hasNext());
    QVERIFY(ds->next());
    // The cursor went from row 0 to row 1, whose id cell holds 2.
    QCOMPARE(ds->value(0, nullptr, -1).toString(), QStringLiteral("2"));
    QVERIFY(ds->last());
    QCOMPARE(ds->currentRow(), 2);
    QVERIFY(!ds->hasNext());
    // A failed step must leave the cursor on the last row, not behind it.
    QVERIFY(!ds->next());
    QCOMPARE(ds->currentRow(), 2);
    // Here seek(-1) succeeds and keeps the current row 2. TestDataSource differs: there the same
    // call moves the cursor to -1.
    QVERIFY(ds->seek(-1));
    QCOMPARE(ds->currentRow(), 2);
    // The valid rows are 0 to 2, so 5 is refused and the cursor stays.
    QVERIFY(!ds->seek(5));
    QCOMPARE(ds->currentRow(), 2);
    QVERIFY(ds->seek(0));
    QVERIFY(!ds->previous());
    QCOMPARE(ds->currentRow(), 0);
}

void TestXmlSource::values_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("expected");
    // Cells arrive as text, so the expected value is the string 3 and not a number.
    QTest::newRow("cell") << 0 << 2 << true << QVariant(QStringLiteral("3"));
    // Row 1 ends after its second cell, so column 2 has a name but no value: the result is invalid
    // and ok becomes false.
    QTest::newRow("missing cell of a short row") << 1 << 2 << false << QVariant();
    QTest::newRow("column beyond the names") << 0 << 3 << false << QVariant();
    QTest::newRow("negative column") << 0 << -1 << false << QVariant();
}

void TestXmlSource::values()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, ok);
    QFETCH(QVariant, expected);
    XReportDef def;
    XReportXMLDataSource *ds = openStatic(def, QStringLiteral("b"), QString::fromUtf8(document));
    QVERIFY(ds->open());
    QVERIFY(ds->seek(row));
    // Starts as the opposite of the expected flag, so the test fails if value() does not write it.
    bool valueOk = !ok;
    QCOMPARE(ds->value(column, &valueOk, -1), expected);
    QCOMPARE(valueOk, ok);
}

void TestXmlSource::columnIndex_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("name") << "qty" << 2;
    // No column is called col2, so the number after the prefix is taken as the index.
    QTest::newRow("col2 not a name") << "col2" << 2;
    // The part after col is not a number and comes out as index 0, not as -1.
    QTest::newRow("colx") << "colx" << 0;
    QTest::newRow("absent") << "price" << -1;
    QTest::newRow("case counts") << "Name" << -1;
}

void TestXmlSource::columnIndex()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    XReportDef def;
    XReportXMLDataSource *ds = openStatic(def, QStringLiteral("b"), QString::fromUtf8(document));
    QVERIFY(ds->open());
    QCOMPARE(ds->columnIndex(name), index);
    // Again preset to the wrong answer: for index -1 it starts true and must turn false.
    bool ok = index < 0;
    ds->value(name, &ok, -1);
    QCOMPARE(ok, index >= 0);
}

void TestXmlSource::parameters()
{
    XReportDef def;
    XReportXMLDataSource *ds = openStatic(def, QStringLiteral("a"), QString::fromUtf8(document));
    // The parameters come from the document, so there are none until open() has parsed it.
    QVERIFY(!ds->hasParameters());
    QVERIFY(ds->open());
    QVERIFY(ds->hasParameters());
    // The later of the two year elements wins, 2025 over 2024. Three elements therefore give two
    // entries below.
    QCOMPARE(ds->parameters().value(QStringLiteral("year")), QVariant(QStringLiteral("2025")));
    QCOMPARE(ds->parameters().value(QStringLiteral("title")), QVariant(QString::fromUtf8("订单")));
    QCOMPARE(ds->parameters().size(), 2);
    // Parameters stay after closing.
    QVERIFY(ds->close());
    QVERIFY(ds->hasParameters());
}

void TestXmlSource::staticAndParameterLocations()
{
    XReportDef def;
    def.addParameter(QStringLiteral("doc"), QString::fromUtf8(document));
    QString error;
    // The CDATA section keeps the tags of the inner document from being read as part of the report
    // definition. section() drops its first line, the XML declaration, so that form is parsed as
    // well. Source a has no source attribute and so uses its own text.
    QVERIFY2(DataTest::load(def, DataTest::report(QStringLiteral(
                                     "<datasources>"
                                     "<datasource id='b' type='xml' source='parameter'>doc</datasource>"
                                     "<datasource id='a' type='xml'><![CDATA[%1]]></datasource>"
                                     "</datasources>")
                                                      .arg(QString::fromUtf8(document).section('\n', 1))),
                            &error),
             qPrintable(error));
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")}) {
        XReportDataSource *ds = def.dataSource(id);
        QVERIFY(ds);
        ds->setErrorHandler(def.error());
        QVERIFY2(ds->open(), qPrintable(def.error()->errorMsg()));
        QVERIFY(ds->rowCount() > 0);
    }
    QCOMPARE(def.dataSource(QStringLiteral("b"))->rowCount(), 3);
}

void TestXmlSource::brokenDocuments_data()
{
    QTest::addColumn<QString>("text");
    // The first 300 characters contain source a in full and stop within the column list of source
    // b.
    QTest::newRow("cut off") << QString::fromUtf8(document).left(300);
    QTest::newRow("empty") << QString();
    QTest::newRow("mismatched tags") << "<data><datasources></data>";
    QTest::newRow("not xml") << "id;name\n1;x";
}

void TestXmlSource::brokenDocuments()
{
    QFETCH(QString, text);
    XReportDef def;
    XReportXMLDataSource *ds = openStatic(def, QStringLiteral("b"), text);
    QVERIFY(!ds->open());
    QVERIFY(!ds->isOpened());
    QVERIFY(def.error()->hasError());
    QCOMPARE(def.error()->errorCode(), -1);
    // A plain reader run over the same text supplies the expected message, so the test does not
    // depend on the exact wording in Qt. atEnd() also turns true on a parse error, which ends the
    // loop.
    QXmlStreamReader reference(text);
    while (!reference.atEnd())
        reference.readNext();
    QCOMPARE(def.error()->errorMsg(), reference.errorString());
}

void TestXmlSource::missingFile()
{
    XReportDef def;
    XReportXMLDataSource *ds = openStatic(def, QStringLiteral("b"), QString());
    // Replaces the static location chosen by openStatic(). The path is set directly in its final
    // form, so no evaluate() call is needed.
    ds->setLocationType(XReportDataSource::FileLocation);
    const QString path = m_dir.filePath(QStringLiteral("none.xml"));
    ds->setLocationRewritten(path);
    QVERIFY(!ds->open());
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("Cannot open file %1").arg(path));
}

void TestXmlSource::ftpFailsQuietly()
{
    XReportDef def;
    XReportXMLDataSource *ds = openStatic(def, QStringLiteral("b"), QString::fromUtf8(document));
    ds->setLocationType(XReportDataSource::Ftp);
    ds->setLocationRewritten(QStringLiteral("ftp://127.0.0.1/x.xml"));
    // The static text set above is valid, so this failure also shows that an FTP source does not
    // fall back to it. Unlike a missing file, it records no error.
    QVERIFY(!ds->open());
    QVERIFY(!def.error()->hasError());
}

void TestXmlSource::http()
{
    FakeBackend backend;
    QVERIFY(backend.isListening());
    // Registered without a query string, although the request below carries one.
    backend.setPath(QStringLiteral("/data/orders.xml"), FakeBackend::text(document));
    XReportDef def;
    def.addParameter(QStringLiteral("day"), QStringLiteral("2024-05-01"));
    QString error;
    QVERIFY2(DataTest::load(def, DataTest::report(QStringLiteral(
                                     "<datasources><datasource id='b' type='xml' source='http'>%1</datasource>"
                                     "</datasources>")
                                                      .arg(backend.url(QStringLiteral("/data/orders.xml?day=$P{day}")))),
                            &error),
             qPrintable(error));
    XReportDataSource *ds = def.dataSource(QStringLiteral("b"));
    QVERIFY(ds);
    ds->setErrorHandler(def.error());
    XReportEvaluator evaluator;
    evaluator.setReportDef(&def);
    // Must come before open(), since it turns $P{day} in the location into 2024-05-01. The
    // evaluator finds the parameter through the report definition.
    QVERIFY(ds->evaluate(&evaluator));
    QCOMPARE(ds->location(), backend.url(QStringLiteral("/data/orders.xml?day=2024-05-01")));
    QVERIFY2(ds->open(), qPrintable(def.error()->errorMsg()));
    QCOMPARE(ds->rowCount(), 3);
    QCOMPARE(backend.lastRequest().queryValue(QStringLiteral("day")), QStringLiteral("2024-05-01"));
}

void TestXmlSource::httpFailure()
{
    FakeBackend backend;
    XReportDef def;
    XReportXMLDataSource *ds = openStatic(def, QStringLiteral("b"), QString());
    ds->setLocationType(XReportDataSource::Http);
    // No reply is registered for this path.
    ds->setLocationRewritten(backend.url(QStringLiteral("/missing.xml")));
    QVERIFY(!ds->open());
    // The failed download leaves nothing to parse.
    QXmlStreamReader reference(QByteArray{});
    while (!reference.atEnd())
        reference.readNext();
    QCOMPARE(def.error()->errorMsg(), reference.errorString());
    // One request means the failed download is not tried again.
    QCOMPARE(backend.requestCount(), 1);
}

void TestXmlSource::closeEmptiesTheSource()
{
    XReportDef def;
    XReportXMLDataSource *ds = openStatic(def, QStringLiteral("b"), QString::fromUtf8(document));
    // Closing a source that is not open reports false.
    QVERIFY(!ds->close());
    QVERIFY(ds->open());
    QVERIFY(ds->close());
    QCOMPARE(ds->rowCount(), 0);
    QCOMPARE(ds->columnCount(), 0);
    QVERIFY(ds->keywordList().isEmpty());
    QVERIFY(!ds->isValid());
    // Preset to true so that the check below proves value() cleared it.
    bool ok = true;
    QVERIFY(!ds->value(0, &ok, -1).isValid());
    QVERIFY(!ok);
    // Opening again reads the document afresh.
    QVERIFY(ds->open());
    QCOMPARE(ds->rowCount(), 3);
}

// Passes on the result of qExec(), which is 0 when the tests pass.
int runXmlTests(int argc, char **argv)
{
    TestXmlSource t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_xml.moc"
