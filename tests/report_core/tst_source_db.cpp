// Report definitions kept in a MariaDB table.

#include "xreportdef.h"
#include "xreportsection.h"
#include "xreportsource.h"
#include "xreportxmldefreader.h"

#include "testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Checks loading a definition out of a table column: initTestCase fills the table once, and load
// and failingStatement only read it, so neither depends on what the other did.
class TestReportSourceDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void load_data();
    void load();
    void failingStatement();
    void cleanupTestCase();

private:
    XReportSource makeSource(const QString &key) const;
};

// Sources are given this name rather than a database handle, so the opened connection and
// makeSource must agree on it.
static const QString connectionName = QStringLiteral("report_core_db");

void TestReportSourceDb::initTestCase()
{
    TALVERN_REQUIRE_DB();
    QString error;
    QSqlDatabase db = TestDb::openFresh(connectionName, QStringLiteral("report_core"), &error);
    QVERIFY2(db.isValid() && db.isOpen(), qPrintable(error));
    QSqlQuery q(db);
    QVERIFY2(q.exec(QStringLiteral("CREATE TABLE templates (name VARCHAR(40) PRIMARY KEY, body MEDIUMTEXT) "
                                   "DEFAULT CHARSET=utf8mb4")),
             qPrintable(q.lastError().text()));
    // Prepared once and executed per row. Bound values need no escaping, so the key with an
    // apostrophe goes in as it stands.
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO templates VALUES (?, ?)")));
    // The empty body is QString("") and not QString(), because Qt binds a null string as SQL NULL
    // and the row would then test something else.
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("order"), QStringLiteral("<XReport version=\"2.0\" name=\"订单\"><reportheader height=\"9\"/></XReport>")},
        {QStringLiteral("empty"), QString("")},
        {QStringLiteral("old"), QStringLiteral("<XReport version=\"1.0\"/>")},
        {QStringLiteral("quote'key"), QStringLiteral("<XReport version=\"2.0\" name=\"quoted\"/>")},
    };
    for (const auto &row : rows) {
        q.addBindValue(row.first);
        q.addBindValue(row.second);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
}

// Returns a source without a report definition; the caller must call setReportDef before load, and
// may first override a setting, as failingStatement does with the column.
XReportSource TestReportSourceDb::makeSource(const QString &key) const
{
    XReportSource source;
    source.setSourceType(XReportSource::Database);
    source.setConnectionName(connectionName);
    source.setColumn(QStringLiteral("body"));
    source.setTable(QStringLiteral("templates"));
    source.setKeyColumn(QStringLiteral("name"));
    source.setKeyValue(key);
    return source;
}

void TestReportSourceDb::load_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("name");
    QTest::newRow("found") << "order" << true << "" << "订单";
    QTest::newRow("quote in key is a value") << "quote'key" << true << "" << "quoted";
    QTest::newRow("no row") << "nothing" << false << "No report definition found!" << "";
    // Placed between quotes in the statement, this key would read name = 'x' OR '1'='1' and match
    // every row. Expecting "no row" proves that it is compared as one value.
    QTest::newRow("injection attempt") << "x' OR '1'='1" << false << "No report definition found!" << "";
    QTest::newRow("empty text") << "empty" << false << "Report definition is empty!" << "";
    // The double space is where a file name would stand. Column 24 is the full length of the
    // stored text, which is a single tag.
    QTest::newRow("old version") << "old" << false
                                 << "Parse error in file  at line 1, column 24:\nUncompatible XReport file version." << "";
}

void TestReportSourceDb::load()
{
    TALVERN_REQUIRE_DB();
    QFETCH(QString, key);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(QString, name);
    XReportDef def;
    XReportSource source = makeSource(key);
    source.setReportDef(&def);
    XReportXMLDefReader reader(&def);
    QCOMPARE(source.load(&reader), ok);
    // Checked on success too, where the message must be empty.
    QCOMPARE(def.error()->errorMsg(), message);
    if (ok) {
        QCOMPARE(def.option().reportName(), name);
        if (key == QLatin1String("order"))
            QCOMPARE(def.reportHeader()->heightMM(), 9.0);
    }
}

void TestReportSourceDb::failingStatement()
{
    TALVERN_REQUIRE_DB();
    XReportDef def;
    XReportSource source = makeSource(QStringLiteral("order"));
    // Table, key column and key stay valid, so the column alone makes the statement fail. Only its
    // name is looked for in the message, not the server's exact wording.
    source.setColumn(QStringLiteral("nosuchcolumn"));
    source.setReportDef(&def);
    XReportXMLDefReader reader(&def);
    QVERIFY(!source.load(&reader));
    QVERIFY2(def.error()->errorMsg().contains(QStringLiteral("nosuchcolumn")), qPrintable(def.error()->errorMsg()));
}

void TestReportSourceDb::cleanupTestCase()
{
    if (QSqlDatabase::contains(connectionName)) {
        // The temporary handle dies at the end of this statement, before removeDatabase, which
        // warns when a connection is still in use.
        QSqlDatabase::database(connectionName).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
}

QTEST_MAIN(TestReportSourceDb)
#include "tst_source_db.moc"
