// SQL source rules that need no server: statement checks, column names
// from the statement text, and a file database through its own connection.

#include "datatest.h"

#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportsqldatasource.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Checks the SQL source at two levels: statement screening and column names, both worked out from
// the text with no database open, and real reads from SQLite files. The text checks are
// data-driven: a _data slot fills a table and Qt Test runs the matching slot once per row. The
// file checks first build a database in a temporary directory over a separate connection, drop
// that connection, and then let the source open the file on its own.
class TestSqlText : public QObject
{
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void columnNames_data();
    void columnNames();
    void fileDatabase();
    void forwardOnlyFile();
};

// Case and leading blanks make no difference to the verdict, and a statement without text counts
// as refused. The start of the text decides, not a whole word: "deleted_rows from t" is refused
// because it begins with delete.
void TestSqlText::refused_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("refused");
    QTest::newRow("select") << "select * from t" << false;
    QTest::newRow("blanks then delete") << "   \t\ndelete from t" << true;
    QTest::newRow("first word deleted_rows") << "deleted_rows from t" << true;
    QTest::newRow("lower-case insert") << "insert into t values (1)" << true;
    QTest::newRow("Update") << "Update t set a = 1" << true;
    QTest::newRow("truncate") << "TRUNCATE t" << true;
    QTest::newRow("replace is not checked") << "replace into t values (1)" << false;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blanks only") << "   " << true;
    QTest::newRow("show") << "show tables" << false;
}

void TestSqlText::refused()
{
    QFETCH(QString, statement);
    QFETCH(bool, refused);
    QCOMPARE(XReportSQLDataSource::isRefusedStatement(statement), refused);
}

// The expected names are the words of the select list rather than true result columns: o.qty gives
// both o and qty, and count(*) as n gives count and n. Repeats that differ in case are merged, so
// "a, A, b AS B" leaves a and b. Of the numbers, 1 is kept while 22 is not.
void TestSqlText::columnNames_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("alias") << "select id, name as title from orders" << QStringList{"id", "name", "title"};
    QTest::newRow("star") << "select * from orders" << QStringList{};
    QTest::newRow("case and repeats") << "SELECT a, A, b AS B FROM t" << QStringList{"a", "b"};
    QTest::newRow("numbers") << "select 1, 22, x2 From t" << QStringList{"1", "x2"};
    QTest::newRow("functions") << "select count(*) as n, o.qty from o" << QStringList{"count", "n", "o", "qty"};
    QTest::newRow("chinese names") << "select 名称, 数量 from 订单" << QStringList{"名称", "数量"};
    QTest::newRow("no from") << "show columns" << QStringList{"columns"};
}

void TestSqlText::columnNames()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, names);
    XReportSQLDataSource ds;
    ds.setID(QStringLiteral("o"));
    ds.setSourceText(statement);
    QCOMPARE(ds.columnNames(), names);
    QStringList keywords = names;
    // The bare names come first, then the same names prefixed with the source ID: a and b give a,
    // b, o.a, o.b. The loop reads names and appends to the copy, so it never runs over its own
    // additions.
    for (const QString &n : names)
        keywords << QStringLiteral("o.") + n;
    QCOMPARE(ds.keywordList(), keywords);
}

void TestSqlText::fileDatabase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data")));
    {
        // The block destroys db and q before removeDatabase is called. Qt needs that order: a
        // connection still held by either object is reported as in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prepare"));
        db.setDatabaseName(dir.filePath(QStringLiteral("data/app.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table t (a int, b text)")));
        QVERIFY(q.exec(QStringLiteral("insert into t values (1, 'x'), (2, 'y')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    XReportDef def;
    auto *ds = new XReportSQLDataSource(&def);
    ds->setID(QStringLiteral("t"));
    ds->setConnectionID(QStringLiteral("file"));
    ds->setConnectionMode(XReportSQLDataSource::External);
    ds->setDriver(QStringLiteral("QSQLITE"));
    ds->setDatabase(QStringLiteral("{FILE}data/app.db"));
    ds->setSourceText(QStringLiteral("select a, b from t order by a"));
    ds->setErrorHandler(def.error());
    // The path after {FILE} is relative, so open has to run while the temporary directory is
    // current. The result is checked after the old directory is back, because a failing QVERIFY2
    // returns at once and would leave the later tests in the wrong place.
    const bool opened = ds->open();
    QDir::setCurrent(previous);
    QVERIFY2(opened, qPrintable(def.error()->errorMsg()));
    // The connection name is the connection ID, an underscore and the source ID: file and t give
    // file_t. Passing false looks the connection up without opening it.
    QCOMPARE(QSqlDatabase::database(QStringLiteral("file_t"), false).databaseName(),
             QDir(dir.path()).absoluteFilePath(QStringLiteral("data/app.db")));
    QVERIFY(ds->first());
    QCOMPARE(ds->value(QStringLiteral("b"), nullptr, -1).toString(), QStringLiteral("x"));
    QVERIFY(ds->next());
    // The table has two rows, so this step fails and the source stays on the second one; column 0
    // still reads 2 below.
    QVERIFY(!ds->next());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 2);
    QVERIFY(ds->close());
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("file_t")));
}

void TestSqlText::forwardOnlyFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prepare"));
        db.setDatabaseName(dir.filePath(QStringLiteral("n.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table n (v int)")));
        QVERIFY(q.exec(QStringLiteral("insert into n values (1), (2), (3)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
    XReportDef def;
    auto *ds = new XReportSQLDataSource(&def);
    ds->setID(QStringLiteral("n"));
    ds->setConnectionMode(XReportSQLDataSource::External);
    ds->setDriver(QStringLiteral("QSQLITE"));
    ds->setDatabase(dir.filePath(QStringLiteral("n.db")));
    ds->setSourceText(QStringLiteral("select v from n order by v"));
    ds->setForwardOnly(true);
    ds->setErrorHandler(def.error());
    // Without a connection ID the name starts with the bare underscore.
    QCOMPARE(ds->ownConnectionName(), QStringLiteral("_n"));
    QVERIFY2(ds->open(), qPrintable(def.error()->errorMsg()));
    // Looking ahead never costs a row.
    QStringList seen;
    QVERIFY(ds->hasNext());
    // After open the source stands before its first row, so the first next reads 1 and no call to
    // first is needed.
    while (ds->next()) {
        ds->hasNext();
        ds->hasNext();
        seen << ds->value(0, nullptr, -1).toString();
    }
    QCOMPARE(seen, (QStringList{"1", "2", "3"}));
    // Past the end the source stays on the last row.
    QVERIFY(!ds->previous());
    QCOMPARE(ds->value(0, nullptr, -1).toString(), QStringLiteral("3"));
}

int runSqlTextTests(int argc, char **argv)
{
    TestSqlText t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sqltext.moc"
