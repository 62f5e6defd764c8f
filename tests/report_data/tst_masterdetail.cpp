// Master and detail SQL sources on MariaDB tables, stepped through the
// relation tree.

#include "datatest.h"

#include "testdb.h"

#include "xreportdatasourcenode.h"
#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportsqldatasource.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Qt Test calls initTestCase first and cleanupTestCase last. The slots between them share the
// tables made at the start and only read them, so each builds its own report definition and tree.
class TestMasterDetail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void walk_data();
    void walk();
    void detailQueryFails();
    void cleanupTestCase();
};

namespace {

// The sources name this connection by its ID and so use the one opened in initTestCase. The
// database name also appears in the expected server message of detailQueryFails.
const QString appConnection = QStringLiteral("Vostra");
const QString database = QStringLiteral("report_data_md");

}

void TestMasterDetail::initTestCase()
{
    TALVERN_REQUIRE_DB();
    QString error;
    QSqlDatabase db = TestDb::openFresh(appConnection, database, &error);
    QVERIFY2(db.isValid() && db.isOpen(), qPrintable(error));
    QSqlQuery q(db);
    // The order matters: a table must exist before a foreign key refers to it, and customers need
    // their rows before orders can point at them. Birch has no order on purpose, which gives the
    // walk a master row without details.
    const QStringList statements{
        QStringLiteral("CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(40)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
        QStringLiteral("CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, item VARCHAR(40), "
                       "FOREIGN KEY (customer_id) REFERENCES customers(id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
        QStringLiteral("CREATE TABLE parts (order_id INT NOT NULL, part VARCHAR(40), "
                       "FOREIGN KEY (order_id) REFERENCES orders(id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
        QStringLiteral("INSERT INTO customers VALUES (1, '赤松'), (2, 'Birch'), (3, 'Cedar')"),
        QStringLiteral("INSERT INTO orders VALUES (10, 1, 'door'), (11, 1, 'window'), (12, 3, 'frame')"),
        QStringLiteral("INSERT INTO parts VALUES (10, 'hinge'), (10, 'lock'), (11, 'glass'), (12, 'screw')"),
    };
    // QVERIFY2 leaves the function at the first statement that fails, and its message carries both
    // the server's text and the statement.
    for (const QString &s : statements)
        QVERIFY2(q.exec(s), qPrintable(q.lastError().text() + QLatin1Char(' ') + s));
}

void TestMasterDetail::cleanupTestCase()
{
    // The connection may never have been made if initTestCase ended early. Passing false keeps
    // database() from opening it again, and the temporary handle is gone before removeDatabase,
    // which warns about connections still in use.
    if (QSqlDatabase::contains(appConnection)) {
        QSqlDatabase::database(appConnection, false).close();
        QSqlDatabase::removeDatabase(appConnection);
    }
}

void TestMasterDetail::walk_data()
{
    QTest::addColumn<bool>("withParts");
    QTest::addColumn<bool>("masterForwardOnly");
    QTest::addColumn<QStringList>("expected");
    // One entry is expected for each step, with the levels joined by a slash. A master without
    // details still gets one entry, with a dash for the empty level.
    QTest::newRow("customers and orders")
        << false << false
        << QStringList{QString::fromUtf8("赤松/door"), QString::fromUtf8("赤松/window"), "Birch/-", "Cedar/frame"};
    QTest::newRow("forward-only master on its own connection")
        << false << true
        << QStringList{QString::fromUtf8("赤松/door"), QString::fromUtf8("赤松/window"), "Birch/-", "Cedar/frame"};
    // A dash stands for each level below an empty one: Birch has no order, so there is no key to
    // find parts with either.
    QTest::newRow("customers, orders and parts")
        << true << false
        << QStringList{QString::fromUtf8("赤松/door/hinge"), QString::fromUtf8("赤松/door/lock"),
                       QString::fromUtf8("赤松/window/glass"), "Birch/-/-", "Cedar/frame/screw"};
}

// Builds the sources for the data row, links them into a tree and records the current row of every
// level after each step. The recorded list must match the expected one in order and length.
void TestMasterDetail::walk()
{
    QFETCH(bool, withParts);
    QFETCH(bool, masterForwardOnly);
    QFETCH(QStringList, expected);

    XReportDef def;
    auto *customers = new XReportSQLDataSource(&def);
    customers->setID(QStringLiteral("customers"));
    customers->setConnectionID(appConnection);
    customers->setSourceText(QStringLiteral("select id, name from customers order by id"));
    // With both sources on the application's connection this block is skipped. Here the master
    // leaves that connection, while its details stay on it.
    if (masterForwardOnly) {
        // The master reads through a forward-only query on a connection of its own.
        customers->setForwardOnly(true);
        customers->setConnectionMode(XReportSQLDataSource::External);
        customers->setConnectionID(QStringLiteral("md"));
        customers->setDriver(QStringLiteral("QMYSQL"));
        customers->setHost(TestDb::host());
        customers->setPort(QString::number(TestDb::port()));
        customers->setUser(TestDb::user());
        customers->setPassword(TestDb::password());
        customers->setDatabase(database);
    }
    auto *orders = new XReportSQLDataSource(&def);
    orders->setID(QStringLiteral("orders"));
    orders->setOpenRole(XReportDataSource::Child);
    orders->setParentID(QStringLiteral("customers"));
    orders->setConnectionID(appConnection);
    // {ID} takes the key of the current customer, so the statement has to run again whenever the
    // master moves. On the first customer it becomes customer_id = 1 and finds door and window.
    orders->setSourceText(QStringLiteral("select id, item from orders where customer_id = {ID} order by id"));
    def.addDataSource(customers);
    def.addDataSource(orders);
    XReportSQLDataSource *parts = nullptr;
    if (withParts) {
        parts = new XReportSQLDataSource(&def);
        parts->setID(QStringLiteral("parts"));
        parts->setOpenRole(XReportDataSource::Child);
        parts->setParentID(QStringLiteral("orders"));
        parts->setConnectionID(appConnection);
        // This level uses the {PK} placeholder within quotes instead of {ID}. Its key comes from
        // the current order, for example 10, which gives hinge and lock in the order of their
        // names.
        parts->setSourceText(QStringLiteral("select order_id, part from parts where order_id = '{PK}' order by part"));
        def.addDataSource(parts);
    }
    // Done before the tree is refreshed, so that an error of any source can be read from
    // def.error() below.
    for (XReportDataSource *ds : def.dataSources())
        ds->setErrorHandler(def.error());

    // A source that stands on no row gives a dash instead of a value. Column 1 is the name, item
    // or part, as each statement selects the key first.
    auto text = [](XReportDataSource *ds) {
        return ds->isValid() ? ds->value(1, nullptr, -1).toString() : QStringLiteral("-");
    };
    auto row = [&]() {
        QString s = text(customers) + QLatin1Char('/') + text(orders);
        if (parts)
            s += QLatin1Char('/') + text(parts);
        return s;
    };

    XReportDataSourceNode root(nullptr, nullptr, nullptr);
    QVERIFY(root.buildTree(def.dataSources()));
    QString failed;
    // The first refresh opens the sources and places them on their first rows, so the first entry
    // is recorded before any call of next.
    QVERIFY2(root.refreshAll(&failed), qPrintable(failed + QLatin1Char(' ') + def.error()->errorMsg()));
    QStringList walk{row()};
    // A step moves the details first and the master only when they are used up: 赤松/door,
    // 赤松/window, then Birch. The limit of 20 ends the test if next never returns false.
    while (root.next(customers)) {
        walk << row();
        QVERIFY(walk.size() < 20);
    }
    QCOMPARE(walk, expected);
    QVERIFY2(!def.error()->hasError(), qPrintable(def.error()->errorMsg()));
    root.clearChildren();
    for (XReportDataSource *ds : def.dataSources())
        QVERIFY(ds->close());
    // An external connection is named after its connection ID and the source ID, here md and
    // customers. Closing the source must have removed it; in the other data rows it was never
    // made.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("md_customers")));
}

// The master's query works and the detail's names a table that does not exist. The refresh must
// fail and say which source was the cause.
void TestMasterDetail::detailQueryFails()
{
    XReportDef def;
    auto *customers = new XReportSQLDataSource(&def);
    customers->setID(QStringLiteral("customers"));
    customers->setConnectionID(appConnection);
    customers->setSourceText(QStringLiteral("select id, name from customers order by id"));
    auto *orders = new XReportSQLDataSource(&def);
    orders->setID(QStringLiteral("orders"));
    orders->setOpenRole(XReportDataSource::Child);
    orders->setParentID(QStringLiteral("customers"));
    orders->setConnectionID(appConnection);
    orders->setSourceText(QStringLiteral("select id, item from ordrs where customer_id = {ID}"));
    def.addDataSource(customers);
    def.addDataSource(orders);
    for (XReportDataSource *ds : def.dataSources())
        ds->setErrorHandler(def.error());
    XReportDataSourceNode root(nullptr, nullptr, nullptr);
    QVERIFY(root.buildTree(def.dataSources()));
    QString failed;
    QVERIFY(!root.refreshAll(&failed));
    QCOMPARE(failed, QStringLiteral("orders"));
    // The message is the server's text, a line break and the statement as it was sent. The 1 in it
    // shows that the key of the first customer was filled in before the query ran.
    QCOMPARE(def.error()->errorMsg(),
             QStringLiteral("Table 'report_data_md.ordrs' doesn't exist\nselect id, item from ordrs where customer_id = 1"));
    // 1146 is the server's own error number for an unknown table, passed on unchanged.
    QCOMPARE(def.error()->errorCode(), 1146);
}

int runMasterDetailTests(int argc, char **argv)
{
    TestMasterDetail t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_masterdetail.moc"
