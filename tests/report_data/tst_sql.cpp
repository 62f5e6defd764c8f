// SQL data source on the MariaDB test server through the Qt MySQL driver.

#include "datatest.h"

#include "testdb.h"

#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportevaluator.h"
#include "xreportsqldatasource.h"
#include "xreportstringlistdatasource.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// The tests share the tables filled in initTestCase and rely on their rows staying as they are, so
// a new test must not change them. Each test makes its own report definition, and its errors are
// read from that definition.
class TestSqlSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void internalConnection();
    void normalModeEnds();
    void forwardOnly();
    void forwardOnlyLookAhead_data();
    void forwardOnlyLookAhead();
    void failures_data();
    void failures();
    void connectionAlreadyUsed();
    void externalConnection();
    void externalConnectionRemovedWhenDestroyed();
    void keyPlaceholders();
    void hasNextAsksTheMaster();
    void evaluateParametersAndFields();
    void fromDefinition();
    void countedRowsAreNotStreamed();
    void cleanupTestCase();
};

namespace {

// fromDefinition writes this name out in its XML, so the two must be changed together.
const QString appConnection = QStringLiteral("Vostra");
const QString database = QStringLiteral("report_data_sql");

// Makes a source that reports its errors to the definition but is not added to it. A test that
// needs to find the source by its ID, or to let others refer to it, has to call addDataSource
// itself.
XReportSQLDataSource *makeSource(XReportDef &def, const QString &id, const QString &statement,
                                 const QString &connection = appConnection)
{
    auto *ds = new XReportSQLDataSource(&def);
    ds->setID(id);
    ds->setConnectionID(connection);
    ds->setSourceText(statement);
    ds->setErrorHandler(def.error());
    return ds;
}

// Switches a source to a connection of its own. The connection ID set before stays and becomes the
// first part of the connection's name, with the source ID after it: ext and orders give
// ext_orders. The password is a parameter so that a test can pass a wrong one.
void makeExternal(XReportSQLDataSource *ds, const QString &password)
{
    ds->setConnectionMode(XReportSQLDataSource::External);
    ds->setDriver(QStringLiteral("QMYSQL"));
    ds->setHost(TestDb::host());
    ds->setPort(QString::number(TestDb::port()));
    ds->setUser(TestDb::user());
    ds->setPassword(password);
    ds->setDatabase(database);
}

// Collects one column from the first row to the last, counting columns from 0. The list is empty
// if first() fails, as it does for an empty result. With stepWithHasNext the answer of hasNext is
// ignored: the call is there to show that looking ahead neither skips nor repeats a row.
QStringList column(XReportDataSource *ds, int col, bool stepWithHasNext = false)
{
    QStringList values;
    if (!ds->first())
        return values;
    do {
        values << ds->value(col, nullptr, -1).toString();
        if (stepWithHasNext)
            ds->hasNext();
    } while (ds->next());
    return values;
}

}

void TestSqlSource::initTestCase()
{
    TALVERN_REQUIRE_DB();
    QString error;
    QSqlDatabase db = TestDb::openFresh(appConnection, database, &error);
    QVERIFY2(db.isValid() && db.isOpen(), qPrintable(error));
    QSqlQuery q(db);
    // The counts and values expected throughout the tests come from these rows: three customers,
    // of whom the second has no orders, three orders, and the numbers 1 to 5. Customers come
    // before orders because of the foreign key.
    const QStringList statements{
        QStringLiteral("CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(40)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
        QStringLiteral("CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, item VARCHAR(40), qty INT, "
                       "FOREIGN KEY (customer_id) REFERENCES customers(id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
        QStringLiteral("CREATE TABLE numbers (n INT PRIMARY KEY)"),
        QStringLiteral("INSERT INTO customers VALUES (1, '赤松'), (2, 'Birch'), (3, 'Cedar')"),
        QStringLiteral("INSERT INTO orders VALUES (10, 1, 'door', 2), (11, 1, 'window', 5), (12, 3, 'frame', 1)"),
        QStringLiteral("INSERT INTO numbers VALUES (1), (2), (3), (4), (5)"),
    };
    for (const QString &s : statements)
        QVERIFY2(q.exec(s), qPrintable(q.lastError().text() + QLatin1Char(' ') + s));
}

void TestSqlSource::countedRowsAreNotStreamed()
{
    // The MySQL client keeps a result's rows whatever the mode, and the
    // number of rows is known: the query stays scrollable and counted.
    XReportDef def;
    XReportSQLDataSource *ds = makeSource(def, QStringLiteral("n"), QStringLiteral("select n from numbers order by n"));
    QVERIFY2(ds->open(), qPrintable(def.error()->errorMsg()));
    // The count is asked for before any row has been read, so it cannot come from stepping through
    // the result.
    QVERIFY(!ds->isStreaming());
    QCOMPARE(ds->rowCount(), 5);
    QCOMPARE(column(ds, 0), (QStringList{"1", "2", "3", "4", "5"}));
    QVERIFY(ds->close());
}

void TestSqlSource::cleanupTestCase()
{
    // The check covers a run in which initTestCase ended before it made the connection. The handle
    // used for closing must be gone before removeDatabase is called, which is why it is not kept
    // in a variable.
    if (QSqlDatabase::contains(appConnection)) {
        QSqlDatabase::database(appConnection, false).close();
        QSqlDatabase::removeDatabase(appConnection);
    }
}

// Follows a scrollable source on the application's connection through its whole life: before
// opening, before the first row, on a row, closed and opened again.
void TestSqlSource::internalConnection()
{
    XReportDef def;
    XReportSQLDataSource *ds = makeSource(def, QStringLiteral("c"), QStringLiteral("select id, name as title from customers order by id"));
    // Before opening, the column count is -1 for unknown while the size is 0. Code that tests for
    // an unopened source cannot treat the two alike.
    QCOMPARE(ds->columnCount(), -1);
    QCOMPARE(ds->size(), 0);
    // Without a result the names can only come from the statement's text, which yields both name
    // and its alias title. Once the source is open the result decides: two columns, and name is no
    // longer found.
    QCOMPARE(ds->columnNames(), (QStringList{"id", "name", "title"}));
    QVERIFY2(ds->open(), qPrintable(def.error()->errorMsg()));
    QVERIFY(ds->isOpened());
    QVERIFY(!def.error()->hasError());
    QCOMPARE(ds->size(), 3);
    QCOMPARE(ds->rowCount(), 3);
    QCOMPARE(ds->columnCount(), 2);
    QCOMPARE(ds->columnName(1), QStringLiteral("title"));
    QCOMPARE(ds->columnIndex(QStringLiteral("title")), 1);
    QCOMPARE(ds->columnIndex(QStringLiteral("name")), -1);
    QVERIFY(ds->hasColumn(1));
    QVERIFY(!ds->hasColumn(2));
    QVERIFY(ds->hasColumn(QStringLiteral("id")));
    QVERIFY(!ds->hasColumn(QStringLiteral("qty")));

    // Before the first row: not valid, ok still set.
    QVERIFY(!ds->isValid());
    bool ok = false;
    // No value but ok still true tells a missing row apart from a missing column, which sets ok to
    // false further down.
    QVERIFY(!ds->value(0, &ok, -1).isValid());
    QVERIFY(ok);

    QVERIFY(ds->first());
    QVERIFY(ds->isValid());
    QCOMPARE(ds->value(0, &ok, -1).toInt(), 1);
    QCOMPARE(ds->value(QStringLiteral("title"), &ok, -1).toString(), QString::fromUtf8("赤松"));
    QVERIFY(ok);
    // The last argument selects the row. With -1 the current row is read, while -5 gives the
    // column's name instead of data.
    QCOMPARE(ds->value(1, &ok, -5).toString(), QStringLiteral("title"));
    // Neither 0 nor 1 is the name of a column in this result, yet both give the text 0, whereas
    // another unknown name gives an invalid value and clears ok.
    QCOMPARE(ds->value(QStringLiteral("0"), &ok, -1).toString(), QStringLiteral("0"));
    QCOMPARE(ds->value(QStringLiteral("1"), &ok, -1).toString(), QStringLiteral("0"));
    QVERIFY(!ds->value(QStringLiteral("missing"), &ok, -1).isValid());
    QVERIFY(!ok);

    // The helper goes back to the first row, so it may be called after rows have been read. It
    // leaves the source on the last row.
    QCOMPARE(column(ds, 1), (QStringList{QString::fromUtf8("赤松"), "Birch", "Cedar"}));
    // Rows count from 0, so seek(1) is Birch. A negative row reports success and leaves the
    // position alone, and a row beyond the three that exist fails.
    QVERIFY(ds->seek(1));
    QCOMPARE(ds->value(1, nullptr, -1).toString(), QStringLiteral("Birch"));
    QVERIFY(ds->seek(-3));
    QCOMPARE(ds->value(1, nullptr, -1).toString(), QStringLiteral("Birch"));
    QVERIFY(!ds->seek(7));

    QVERIFY(ds->close());
    QVERIFY(!ds->isOpened());
    // Closing brings back the state from before opening: the column count is unknown again and no
    // movement succeeds.
    QCOMPARE(ds->columnCount(), -1);
    QVERIFY(!ds->first());
    QVERIFY(!ds->next());
    QVERIFY(!ds->seek(0));
    // The application's connection stays.
    QVERIFY(QSqlDatabase::contains(appConnection));
    QVERIFY(QSqlDatabase::database(appConnection, false).isOpen());
    // A closed source opens again.
    QVERIFY(ds->open());
    // last() works straight after opening, without a call of first() before it.
    QVERIFY(ds->last());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 3);
}

// A step beyond either end returns false and keeps the current row. Values can therefore still be
// read after the loop that ended on next(), here 5 at the end and 1 at the start.
void TestSqlSource::normalModeEnds()
{
    XReportDef def;
    XReportSQLDataSource *ds = makeSource(def, QStringLiteral("n"), QStringLiteral("select n from numbers order by n"));
    QVERIFY(ds->open());
    QVERIFY(ds->last());
    // hasNext is followed by a read of the value to show that asking did not move the source.
    QVERIFY(!ds->hasNext());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 5);
    QVERIFY(!ds->next());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 5);
    QVERIFY(ds->first());
    QVERIFY(ds->hasNext());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 1);
    QVERIFY(!ds->previous());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 1);
    // Goes forward to 2 and back to 1, so that a successful previous() is covered as well as the
    // refused one above.
    QVERIFY(ds->next());
    QVERIFY(ds->previous());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 1);
    QCOMPARE(column(ds, 0, true), (QStringList{"1", "2", "3", "4", "5"}));
}

// In forward-only mode the source can go back by one row only, and first() works just once. The
// steps below depend on each other, so a new check in the middle changes what the later ones see.
void TestSqlSource::forwardOnly()
{
    XReportDef def;
    XReportSQLDataSource *ds = makeSource(def, QStringLiteral("n"), QStringLiteral("select n from numbers order by n"));
    ds->setForwardOnly(true);
    QVERIFY(ds->open());
    // The driver may or may not know the size of a forward-only result.
    QVERIFY(ds->size() == -1 || ds->size() == 5);
    QCOMPARE(ds->rowCount(), ds->size());
    bool ok = true;
    // Unlike in the scrollable mode, reading before the first row clears ok here.
    QVERIFY(!ds->value(0, &ok, -1).isValid());
    QVERIFY(!ok);
    QVERIFY(!ds->previous());
    QVERIFY(ds->first());
    QVERIFY(!ds->first()); // only before the first row
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 1);
    QVERIFY(ds->next());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 2);
    // The source stands on 2 and goes back to 1, which can be read like any current row. A second
    // step back is refused, and the next step forward gives 2 again rather than 3.
    QVERIFY(ds->previous());
    QCOMPARE(ds->value(0, &ok, -1).toInt(), 1);
    QVERIFY(ok);
    QVERIFY(ds->isValid());
    QVERIFY(!ds->previous());
    QVERIFY(ds->next());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 2);
    // Three steps lead from 2 to 5, the last row. Reading 5 here proves that going back and forth
    // lost no row.
    QVERIFY(ds->next());
    QVERIFY(ds->next());
    QVERIFY(ds->next());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 5);
    // Past the end: false, and the source stays on the last row.
    QVERIFY(!ds->next());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 5);
    QVERIFY(!ds->next());
    // On the last row last() still succeeds, although the rows before it cannot be reached again.
    QVERIFY(ds->last());
    QCOMPARE(ds->value(0, nullptr, -1).toInt(), 5);
    QVERIFY(!ds->hasNext());
    QVERIFY(ds->close());
}

// Each letter is one call on a newly opened source, and only a successful next adds to the list of
// values. The first step therefore reads 1.
void TestSqlSource::forwardOnlyLookAhead_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("seen");
    // h = hasNext, n = next (value read after each successful next), p = previous
    QTest::newRow("hasNext before each next") << "hnhnhnhnhnhn" << QStringList{"1", "2", "3", "4", "5"};
    // Repeated look-ahead must not use up rows: six calls of hasNext and three of next still give
    // 1, 2 and 3.
    QTest::newRow("hasNext twice") << "hhnhhnhhn" << QStringList{"1", "2", "3"};
    // Two steps lead to 2, then hasNext looks ahead and previous follows. The last next reads 3,
    // whereas without the look-ahead a step back is followed by the same row again.
    QTest::newRow("hasNext then previous") << "nnhpn" << QStringList{"1", "2", "3"};
    // After the fifth row both look-aheads find nothing and the last next fails, so no sixth value
    // is added.
    QTest::newRow("hasNext at the end") << "nnnnnhhn" << QStringList{"1", "2", "3", "4", "5"};
}

void TestSqlSource::forwardOnlyLookAhead()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, seen);
    XReportDef def;
    XReportSQLDataSource *ds = makeSource(def, QStringLiteral("n"), QStringLiteral("select n from numbers order by n"));
    ds->setForwardOnly(true);
    QVERIFY(ds->open());
    QStringList values;
    // The results of hasNext and previous are not checked here. Only their effect on the values
    // read later counts.
    for (const QChar step : steps) {
        if (step == QLatin1Char('h'))
            ds->hasNext();
        else if (step == QLatin1Char('p'))
            ds->previous();
        else if (ds->next())
            values << ds->value(0, nullptr, -1).toString();
    }
    QCOMPARE(values, seen);
}

// Each row gives a connection, a statement and the exact message expected. A code of 0 means that
// the error code is not compared for that row.
void TestSqlSource::failures_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");

    // The s in the message is the ID that failures() gives to its source.
    const QString notConnected = QStringLiteral("Database is not connected or invalid in \"s\" data source.");
    QTest::newRow("unknown connection") << "nope" << "select 1" << notConnected << -1;
    QTest::newRow("no connection id, no default connection") << "" << "select 1" << notConnected << -1;
    // Leading blanks and a line break must not hide the delete. The message repeats the statement
    // with its blanks, so the text is not trimmed before it is reported.
    QTest::newRow("blanks and delete") << appConnection << "  \n delete from orders"
                                       << "Not a valid SQL statement:   \n delete from orders" << 0;
    // The check looks at how the text begins and not at whole words: deleted_rows is refused
    // because it starts with delete.
    QTest::newRow("prefix deleted_rows") << appConnection << "deleted_rows" << "Not a valid SQL statement: deleted_rows"
                                         << 0;
    // Mixed and upper case in this row and the next show that the comparison ignores case.
    QTest::newRow("insert") << appConnection << "Insert into numbers values (9)"
                            << "Not a valid SQL statement: Insert into numbers values (9)" << 0;
    QTest::newRow("update") << appConnection << "UPDATE numbers SET n = 0" << "Not a valid SQL statement: UPDATE numbers SET n = 0"
                            << 0;
    QTest::newRow("truncate") << appConnection << "truncate numbers" << "Not a valid SQL statement: truncate numbers" << 0;
    QTest::newRow("empty statement") << appConnection << "" << "Not a valid SQL statement: " << -1;
    // This statement passes the check and fails on the server. The message is then the server's
    // text, a line break and the statement, and the code is the server's number, 1146 for an
    // unknown table.
    QTest::newRow("failing query") << appConnection << "select * from nosuch"
                                   << "Table 'report_data_sql.nosuch' doesn't exist\nselect * from nosuch" << 1146;
    // The expected text is the wording of a MariaDB server, so this row fails on a server that
    // words its syntax errors differently.
    QTest::newRow("syntax error") << appConnection << "select from where"
                                  << "You have an error in your SQL syntax; check the manual that corresponds to your "
                                     "MariaDB server version for the right syntax to use near 'from where' at line 1\n"
                                     "select from where"
                                  << 1064;
}

void TestSqlSource::failures()
{
    QFETCH(QString, connection);
    QFETCH(QString, statement);
    QFETCH(QString, message);
    QFETCH(int, code);
    XReportDef def;
    XReportSQLDataSource *ds = makeSource(def, QStringLiteral("s"), statement, connection);
    // A failed open must leave the source closed, with no column count, and the reason in the
    // definition's error.
    QVERIFY(!ds->open());
    QVERIFY(!ds->isOpened());
    QCOMPARE(def.error()->errorMsg(), message);
    if (code != 0)
        QCOMPARE(def.error()->errorCode(), code);
    QCOMPARE(ds->columnCount(), -1);
    // Nothing was changed by a refused statement.
    QSqlQuery q(QSqlDatabase::database(appConnection));
    QVERIFY(q.exec(QStringLiteral("select count(*) from numbers where n > 0")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 5);
}

// An external source builds its connection name from its connection ID and its own ID, so db and
// orders collide with a connection that already exists under db_orders. Opening must then fail
// instead of taking that connection over.
void TestSqlSource::connectionAlreadyUsed()
{
    {
        // The name only has to be registered; the connection is never opened. The block ends the
        // handle's life, as removeDatabase below warns if one is still held.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("db_orders"));
        Q_UNUSED(other)
    }
    XReportDef def;
    XReportSQLDataSource *ds = makeSource(def, QStringLiteral("orders"), QStringLiteral("select 1"), QStringLiteral("db"));
    makeExternal(ds, TestDb::password());
    QVERIFY(!ds->open());
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("Database connection ID db_orders is already used."));
    QCOMPARE(def.error()->errorCode(), -1);
    // Closing succeeds even though the source never opened, and it must not remove a connection
    // that belongs to someone else.
    QVERIFY(ds->close());
    // The source leaves a connection it did not make alone.
    QVERIFY(QSqlDatabase::contains(QStringLiteral("db_orders")));
    QSqlDatabase::removeDatabase(QStringLiteral("db_orders"));
}

// One source goes through success and three kinds of failure. After each of them the connection
// ext_orders must be gone, since a name left behind would make the next open fail as already used.
void TestSqlSource::externalConnection()
{
    XReportDef def;
    XReportSQLDataSource *ds = makeSource(def, QStringLiteral("orders"),
                                          QStringLiteral("select item, qty from orders order by id"), QStringLiteral("ext"));
    makeExternal(ds, TestDb::password());
    // The second round shows that closing frees the name completely and the same source can
    // register it again.
    for (int run = 0; run < 2; ++run) {
        QVERIFY2(ds->open(), qPrintable(def.error()->errorMsg()));
        QVERIFY(QSqlDatabase::contains(QStringLiteral("ext_orders")));
        QCOMPARE(column(ds, 0), (QStringList{"door", "window", "frame"}));
        QVERIFY(ds->close());
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("ext_orders")));
    }

    // A wrong password: the driver's own message, without the password, and
    // no connection left behind.
    const QString secret = QStringLiteral("not-the-password-4711");
    // An unusual text is used as the password so that finding it in the message could not be
    // chance.
    makeExternal(ds, secret);
    QVERIFY(!ds->open());
    QVERIFY2(def.error()->errorMsg().contains(QLatin1String("Access denied")), qPrintable(def.error()->errorMsg()));
    QVERIFY(!def.error()->errorMsg().contains(secret));
    // The code is -1 and not the server's number, unlike for a query that fails.
    QCOMPARE(def.error()->errorCode(), -1);
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("ext_orders")));

    // A driver that does not exist.
    makeExternal(ds, TestDb::password());
    // The right password is restored first, so that the driver's name is the only reason left for
    // the failure.
    ds->setDriver(QStringLiteral("QNODRIVER"));
    QVERIFY(!ds->open());
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("Could not load database driver: QNODRIVER"));
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("ext_orders")));

    // A refused statement on an external connection removes it as well.
    ds->setDriver(QStringLiteral("QMYSQL"));
    ds->setSourceText(QStringLiteral("delete from orders"));
    // Clears the statement as well, so that the next open works from the new source text. The
    // expected message shows that it did.
    ds->setStatement(QString());
    QVERIFY(!ds->open());
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("Not a valid SQL statement: delete from orders"));
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("ext_orders")));
}

// The source is left open on purpose. When the definition goes out of scope at the end of the
// block, the source goes with it and has to remove its connection without a call of close().
void TestSqlSource::externalConnectionRemovedWhenDestroyed()
{
    {
        XReportDef def;
        XReportSQLDataSource *ds = makeSource(def, QStringLiteral("x"), QStringLiteral("select n from numbers"),
                                              QStringLiteral("gone"));
        makeExternal(ds, TestDb::password());
        QVERIFY(ds->open());
        QVERIFY(QSqlDatabase::contains(QStringLiteral("gone_x")));
    }
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("gone_x")));
}

// Both {ID} and {PK} are replaced by the foreign key value. With the key 1 the condition reads
// customer_id = 1 or customer_id + 0 = 1, which finds door and window.
void TestSqlSource::keyPlaceholders()
{
    XReportDef def;
    XReportSQLDataSource *ds = makeSource(
        def, QStringLiteral("d"),
        QStringLiteral("select item from orders where customer_id = {ID} or customer_id + 0 = {PK} order by id"));
    ds->setForeignKeyValue(QStringLiteral("1"));
    QVERIFY2(ds->open(), qPrintable(def.error()->errorMsg()));
    QCOMPARE(column(ds, 0), (QStringList{"door", "window"}));
    // Setting the key alone does not change the rows already fetched; reQuery() runs the statement
    // again with the new value.
    ds->setForeignKeyValue(QStringLiteral("3"));
    QVERIFY(ds->reQuery());
    // A new query stands before its first row.
    QVERIFY(!ds->isValid());
    QCOMPARE(column(ds, 0), (QStringList{"frame"}));
    // Customer 2 has no orders. The query still counts as successful, with size 0, and only
    // first() reports that there is no row.
    ds->setForeignKeyValue(QStringLiteral("2"));
    QVERIFY(ds->reQuery());
    QCOMPARE(ds->size(), 0);
    QVERIFY(!ds->first());
    // A closed source is opened by a re-query.
    QVERIFY(ds->close());
    ds->setForeignKeyValue(QStringLiteral("3"));
    QVERIFY(ds->reQuery());
    QVERIFY(ds->isOpened());
    QCOMPARE(column(ds, 0), (QStringList{"frame"}));
}

// On its own, hasNext speaks for the detail rows only. With a parent source it also answers true
// while the master has rows left, so a detail on its last row is not taken for the end of the
// data.
void TestSqlSource::hasNextAsksTheMaster()
{
    XReportDef def;
    auto *master = new XReportStringListDataSource(&def);
    // The master's values are not passed on to the detail, whose key is set by hand. Only whether
    // the master has a further row matters here.
    master->setRows({QStringLiteral("1"), QStringLiteral("3")});
    QVERIFY(master->open());
    XReportSQLDataSource *ds = makeSource(def, QStringLiteral("d"),
                                          QStringLiteral("select item from orders where customer_id = {ID} order by id"));
    ds->setForeignKeyValue(QStringLiteral("1"));
    QVERIFY(ds->open());
    QVERIFY(ds->first());
    QVERIFY(ds->hasNext());
    QVERIFY(ds->next());
    QVERIFY(!ds->hasNext());
    // The last detail row of a master that has further rows.
    ds->setParentDataSource(master);
    QVERIFY(ds->hasNext());
    // The true answer came from the master, and the detail must not have moved: it still stands on
    // window.
    QCOMPARE(ds->value(0, nullptr, -1).toString(), QStringLiteral("window"));
    // This step takes the master to its last row. Both levels are now at their end, so hasNext is
    // false.
    QVERIFY(master->next());
    QVERIFY(!ds->hasNext());
}

// Placeholders are filled in by evaluate() and not by open(): $P{...} takes a parameter and
// $D{...} a column of another source. They may stand for a table name or the connection ID as well
// as for a value.
void TestSqlSource::evaluateParametersAndFields()
{
    XReportDef def;
    def.addParameter(QStringLiteral("customer"), 1);
    def.addParameter(QStringLiteral("conn"), appConnection);
    def.addParameter(QStringLiteral("table"), QStringLiteral("orders"));
    auto *list = new XReportStringListDataSource(&def);
    list->setID(QStringLiteral("m"));
    // The tab splits the row into two columns counted from 0, so col1 is 11.
    list->setRows({QStringLiteral("10\t11")});
    // The list is added to the definition and opened first, because $D{m.col1} refers to it by its
    // ID and reads its current row.
    def.addDataSource(list);
    QVERIFY(list->open());
    XReportSQLDataSource *ds = makeSource(def, QStringLiteral("s"),
                                          QStringLiteral("select item from $P{table} where customer_id = $P{customer} "
                                                         "and id <> $D{m.col1} order by id"),
                                          QStringLiteral("$P{conn}"));
    def.addDataSource(ds);
    XReportEvaluator evaluator;
    evaluator.setReportDef(&def);
    QVERIFY(ds->evaluate(&evaluator));
    QCOMPARE(ds->connectionID(), appConnection);
    // The values are put into the text without quotes. Excluding order 11 leaves door as the only
    // item of customer 1.
    QCOMPARE(ds->statement(), QStringLiteral("select item from orders where customer_id = 1 and id <> 11 order by id"));
    QVERIFY2(ds->open(), qPrintable(def.error()->errorMsg()));
    QCOMPARE(column(ds, 0), QStringList{QStringLiteral("door")});
    // The next evaluation follows the parameters.
    def.addParameter(QStringLiteral("customer"), 3);
    QVERIFY(ds->evaluate(&evaluator));
    QVERIFY(ds->reQuery());
    QCOMPARE(column(ds, 0), QStringList{QStringLiteral("frame")});
}

// Loads two sources from XML, one forward-only on the application's connection and one with its
// own, to show that the attributes reach the same behaviour as the setters used above.
void TestSqlSource::fromDefinition()
{
    XReportDef def;
    def.addParameter(QStringLiteral("min"), 3);
    QString error;
    // The comparison sign is escaped because it stands in XML text. The last arg() call fills
    // user, password and database together, so a percent sign with a digit in one of them is not
    // replaced by the next.
    QVERIFY2(DataTest::load(def, DataTest::report(QStringLiteral(
                                     "<datasources>"
                                     "<datasource id='n' type='sql' connID='Vostra' fwOnly='true'>"
                                     " select n from numbers where n &gt;= $P{min} order by n </datasource>"
                                     "<datasource id='x' type='sql' connection='external' driver='QMYSQL' connID='own' "
                                     "host='%1' port='%2' user='%3' password='%4' database='%5'>select count(*) as c from customers</datasource>"
                                     "</datasources>")
                                                      .arg(TestDb::host())
                                                      .arg(TestDb::port())
                                                      .arg(TestDb::user(), TestDb::password(), database)),
                            &error),
             qPrintable(error));
    XReportEvaluator evaluator;
    evaluator.setReportDef(&def);
    XReportDataSource *n = def.dataSource(QStringLiteral("n"));
    XReportDataSource *x = def.dataSource(QStringLiteral("x"));
    QVERIFY(n && x);
    // Evaluation comes before opening, since the first statement holds $P{min} and the server
    // could not read it. With min at 3 the query returns 3, 4 and 5.
    for (XReportDataSource *ds : {n, x}) {
        ds->setErrorHandler(def.error());
        ds->evaluate(&evaluator);
        QVERIFY2(ds->open(), qPrintable(def.error()->errorMsg()));
    }
    // Looks ahead before each step, on a forward-only source set up by fwOnly.
    QCOMPARE(column(n, 0, true), (QStringList{"3", "4", "5"}));
    QVERIFY(x->first());
    QCOMPARE(x->value(QStringLiteral("c"), nullptr, -1).toInt(), 3);
    // The connection's name is made of connID and the source's id, as for a source set up in code.
    QVERIFY(QSqlDatabase::contains(QStringLiteral("own_x")));
    x->close();
    n->close();
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("own_x")));
}

// The return value is zero if all tests passed, and the caller adds it to the results of the other
// groups.
int runSqlTests(int argc, char **argv)
{
    TestSqlSource t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sql.moc"
