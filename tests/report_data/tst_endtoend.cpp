// Reports over MariaDB tables (and the other data-source kinds) rendered to
// the text output: the rows that come out and their order.

#include "datatest.h"

#include "testdb.h"

#include "xreport.h"
#include "xreportdef.h"
#include "xreporterror.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

// The tables are filled once in initTestCase and hold the same rows for each test, so expected
// texts can be written out in full. Each test passes a definition and a text template to run,
// which goes through files in m_dir.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void masterDetailGrouped();
    void parametersAndOwnConnection();
    void failedRuns_data();
    void failedRuns();
    void badMasters_data();
    void badMasters();
    void cleanupTestCase();

private:
    // Writes the definition and template, runs the report to text; the
    // produced text, or a null string with the report's error in `error`.
    QString run(XReport &report, const QString &definition, const QString &textTemplate, QString *error);

    QTemporaryDir m_dir;
};

namespace {

// The definitions spell this name out in their connID attributes, so a change here must be
// repeated there.
const QString appConnection = QStringLiteral("Vostra");
// Also appears in the expected message of the "failing query" row.
const QString database = QStringLiteral("report_data_e2e");

// The file closes when it goes out of scope, so its text is on disk before the report reads it.
bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(text.toUtf8());
    return true;
}

}

void TestEndToEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TALVERN_REQUIRE_DB();
    QString error;
    QSqlDatabase db = TestDb::openFresh(appConnection, database, &error);
    QVERIFY2(db.isValid() && db.isOpen(), qPrintable(error));
    QSqlQuery q(db);
    // Order matters: orders has a foreign key to customers, so that table must be created and
    // filled first. Birch has no orders on purpose, and the quantities do not rise with the ids,
    // so sorting by quantity gives a different order than sorting by id.
    const QStringList statements{
        QStringLiteral("CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(40)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
        QStringLiteral("CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, item VARCHAR(40), qty INT, "
                       "FOREIGN KEY (customer_id) REFERENCES customers(id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
        QStringLiteral("INSERT INTO customers VALUES (1, '赤松'), (2, 'Birch'), (3, 'Cedar')"),
        QStringLiteral("INSERT INTO orders VALUES (10, 1, 'door', 2), (11, 1, 'window', 5), (12, 3, 'frame', 1), "
                       "(13, 3, 'sill', 4)"),
    };
    for (const QString &s : statements)
        QVERIFY2(q.exec(s), qPrintable(q.lastError().text() + QLatin1Char(' ') + s));
}

void TestEndToEnd::cleanupTestCase()
{
    if (QSqlDatabase::contains(appConnection)) {
        // The false argument keeps Qt from reopening a closed connection just to close it again.
        QSqlDatabase::database(appConnection, false).close();
        QSqlDatabase::removeDatabase(appConnection);
    }
}

QString TestEndToEnd::run(XReport &report, const QString &definition, const QString &textTemplate, QString *error)
{
    const QString defFile = m_dir.filePath(QStringLiteral("report.xml"));
    const QString tplFile = m_dir.filePath(QStringLiteral("template.txt"));
    const QString outFile = m_dir.filePath(QStringLiteral("out.txt"));
    // The file names are the same for every run, so output left by an earlier run could otherwise
    // be taken for this one's.
    QFile::remove(outFile);
    if (!writeFile(defFile, definition) || !writeFile(tplFile, textTemplate))
        return QString();
    report.setReportSource(XReportSource::File);
    report.setReportFile(defFile);
    const bool ok = report.runReportToText(outFile, tplFile);
    // Copied before the result is checked, so the caller has the message when a null string comes
    // back.
    if (error)
        *error = report.lastErrorMsg();
    if (!ok)
        return QString();
    QFile file(outFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Covers a child source that is queried again for each master row, with a group around each
// customer. {ID} in the child's statement takes the id of the current customer: 1 yields door and
// window, 2 yields nothing, 3 yields frame and sill.
void TestEndToEnd::masterDetailGrouped()
{
    const QString definition = DataTest::report(QStringLiteral(
        "<datasources>"
        "<datasource id='customers' type='sql' connID='Vostra'>select id, name from customers order by id</datasource>"
        "<datasource id='orders' type='sql' connID='Vostra' openRole='child' parentID='customers'>"
        "select id, item, qty from orders where customer_id = {ID} order by id</datasource>"
        "</datasources>"
        "<details><detail id='Detail1' datasource='customers' height='5'>"
        "<groups><group id='cust' groupExp='customers.id'>"
        "<groupheader height='5'/><groupfooter height='5'/></group></groups>"
        "</detail></details>"));
    // The block names repeat the ids of the definition, Detail1 and cust; renaming either side
    // alone would break the link.
    const QString textTemplate = QStringLiteral(
        "<!-- BEGIN {GH.Detail1.cust} -->\n"
        "[$D{customers.name}]\n"
        "<!-- END -->\n"
        "<!-- BEGIN {D.Detail1} -->\n"
        "$D{orders.item} x$D{orders.qty}\n"
        "<!-- END -->\n"
        "<!-- BEGIN {GF.Detail1.cust} -->\n"
        "end $D{customers.id}\n"
        "<!-- END -->\n");
    XReport report;
    QString error;
    const QString text = run(report, definition, textTemplate, &error);
    QVERIFY2(!text.isNull(), qPrintable(error));
    // Birch still gets one detail line although no order matches. Both fields print as nothing,
    // which leaves only the " x" between them.
    QCOMPARE(text, QString::fromUtf8("[赤松]\ndoor x2\nwindow x5\nend 1\n"
                                     "[Birch]\n x\nend 2\n"
                                     "[Cedar]\nframe x1\nsill x4\nend 3\n"));
}

// With minQty at 2 the frame order, quantity 1, drops out, and descending order leaves 5, 4 and 2.
// The comparison is written &gt;= because the statement is XML text. The five connection values
// are filled in before the fragment is wrapped by report().
void TestEndToEnd::parametersAndOwnConnection()
{
    // A parameter in the statement, a forward-only master on a connection of
    // its own; run twice, so the own connection must be free again.
    const QString definition = DataTest::report(QStringLiteral(
        "<datasources>"
        "<datasource id='orders' type='sql' connection='external' driver='QMYSQL' connID='rep' fwOnly='true' "
        "host='%1' port='%2' user='%3' password='%4' database='%5'>"
        "select o.item, o.qty, c.name from orders o join customers c on c.id = o.customer_id "
        "where o.qty &gt;= $P{minQty} order by o.qty desc</datasource>"
        "</datasources>"
        "<reportheader height='5'/>"
        "<details><detail id='Detail1' datasource='orders' height='5'/></details>")
        .arg(TestDb::host()).arg(TestDb::port()).arg(TestDb::user(), TestDb::password(), database));
    // The parameter is used here as well as in the statement, so the header line shows that both
    // get the same value.
    const QString textTemplate = QStringLiteral(
        "<!-- BEGIN {RH} -->\n"
        "qty >= $P{minQty}\n"
        "<!-- END -->\n"
        "<!-- BEGIN {D.Detail1} -->\n"
        "$D{orders.qty} $D{orders.item} ($D{orders.name})\n"
        "<!-- END -->\n");
    for (int runNo = 0; runNo < 2; ++runNo) {
        XReport report;
        // Must come before the run, which needs the value for the statement and the header.
        report.addParameter(QStringLiteral("minQty"), 2);
        QString error;
        const QString text = run(report, definition, textTemplate, &error);
        QVERIFY2(!text.isNull(), qPrintable(error));
        QCOMPARE(text, QString::fromUtf8("qty >= 2\n5 window (赤松)\n4 sill (Cedar)\n2 door (赤松)\n"));
        // The connection's name is made of the connID and the source's id, "rep" and "orders". The
        // report object is still alive here, so the connection has to be gone when the run ends,
        // not when the report is destroyed.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("rep_orders")));
    }
}

void TestEndToEnd::failedRuns_data()
{
    // The attributes go inside the datasource tag and the statement becomes its text; see
    // failedRuns.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    // The database's own error number stays with the run's error.
    QTest::addColumn<int>("code");

    // The quoted "c" is the source id that failedRuns puts into its definition.
    const QString prefix = QStringLiteral("Cannot open datasource \"c\"\nError: ");
    QTest::newRow("connection not registered")
        << "connID='Nope'" << "select name from customers"
        << prefix + "Database is not connected or invalid in \"c\" data source." << -1;
    // Only the start of the server's message is given, as the rest names the user and host, which
    // differ between setups.
    QTest::newRow("own connection refused")
        << QStringLiteral("connection='external' driver='QMYSQL' connID='bad' host='%1' port='%2' user='nobody' "
                          "password='wrong'").arg(TestDb::host()).arg(TestDb::port())
        << "select 1" << prefix + "Access denied" << -1;
    QTest::newRow("missing driver")
        << "connection='external' driver='QODBC3X' connID='odbc'" << "select 1"
        << prefix + "Could not load database driver: QODBC3X" << -1;
    // The table is customers, so "customer" does not exist. This is the one row where the
    // statement reaches the server and fails there, hence a server error number in place of -1;
    // the message also repeats the statement on its second line.
    QTest::newRow("failing query")
        << "connID='Vostra'" << "select name from customer"
        << prefix + "Table 'report_data_e2e.customer' doesn't exist\nselect name from customer" << 1146;
    // Expected to be turned down before it is executed. The row count at the end of failedRuns
    // confirms that.
    QTest::newRow("refused statement")
        << "connID='Vostra'" << "delete from orders"
        << prefix + "Not a valid SQL statement: delete from orders" << -1;
}

void TestEndToEnd::failedRuns()
{
    QFETCH(QString, attributes);
    QFETCH(QString, statement);
    QFETCH(QString, message);
    QFETCH(int, code);
    // Both values are passed to a single arg call, so a percent sign inside the attributes cannot
    // be mistaken for the second placeholder.
    const QString definition = DataTest::report(
        QStringLiteral("<datasources><datasource id='c' type='sql' %1>%2</datasource></datasources>"
                       "<details><detail id='Detail1' datasource='c' height='5'/></details>")
            .arg(attributes, statement));
    const QString textTemplate = QStringLiteral("<!-- BEGIN {D.Detail1} -->\n$D{c.name}\n<!-- END -->\n");
    // The second run must fail in the same way, which shows that the first left no connection or
    // state that changes the outcome.
    for (int runNo = 0; runNo < 2; ++runNo) {
        XReport report;
        QString error;
        const QString text = run(report, definition, textTemplate, &error);
        QVERIFY(text.isNull());
        QVERIFY(report.hasError());
        // A prefix match, because some rows give only the beginning of the message.
        QVERIFY2(error.startsWith(message), qPrintable(error));
        QCOMPARE(report.reportDef()->error()->errorCode(), code);
        // Names follow the connID_id pattern, so these are the own connections of the "refused"
        // and "missing driver" rows. A failed open must unregister them too; for the other rows
        // the check holds trivially.
        const QStringList names = QSqlDatabase::connectionNames();
        QVERIFY(!names.contains(QStringLiteral("bad_c")));
        QVERIFY(!names.contains(QStringLiteral("odbc_c")));
    }
    // Nothing was deleted.
    QSqlQuery q(QSqlDatabase::database(appConnection));
    // Runs after every row, though it matters for the delete statement: the four orders inserted
    // by initTestCase must still be there.
    QVERIFY(q.exec(QStringLiteral("select count(*) from orders")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 4);
}

void TestEndToEnd::badMasters_data()
{
    QTest::addColumn<QString>("sources");
    // The parentID lacks a letter and so matches no source in the definition.
    QTest::newRow("misspelt master")
        << "<datasource id='customers' type='sql' connID='Vostra'>select id, name from customers</datasource>"
           "<datasource id='orders' type='sql' connID='Vostra' openRole='child' parentID='custmers'>"
           "select item from orders where customer_id = {ID}</datasource>";
    // Each source needs a row of the other before it can be queried, so neither can go first. The
    // run has to notice this and end instead of going round in circles.
    QTest::newRow("masters naming each other")
        << "<datasource id='customers' type='sql' connID='Vostra' openRole='child' parentID='orders'>"
           "select id, name from customers where id = {ID}</datasource>"
           "<datasource id='orders' type='sql' connID='Vostra' openRole='child' parentID='customers'>"
           "select customer_id, item from orders where customer_id = {ID}</datasource>";
    // The parent exists and its statement is valid; only its openRole of group makes it unfit as a
    // master.
    QTest::newRow("master is a group source")
        << "<datasource id='customers' type='sql' connID='Vostra' openRole='group'>select id, name from customers</datasource>"
           "<datasource id='orders' type='sql' connID='Vostra' openRole='child' parentID='customers'>"
           "select item from orders where customer_id = {ID}</datasource>";
}

void TestEndToEnd::badMasters()
{
    QFETCH(QString, sources);
    // The detail prints from orders, the child with the bad master in every data row, so the run
    // cannot succeed by leaving that source out.
    const QString definition = DataTest::report(
        QStringLiteral("<datasources>%1</datasources><details><detail id='Detail1' datasource='orders' height='5'/></details>")
            .arg(sources));
    XReport report;
    QString error;
    const QString text = run(report, definition, QStringLiteral("<!-- BEGIN {D.Detail1} -->\n$D{orders.item}\n<!-- END -->\n"),
                             &error);
    QVERIFY(text.isNull());
    QVERIFY(report.hasError());
    // The wording is left open: any message will do, but a failure without one would tell the user
    // nothing.
    QVERIFY2(!error.isEmpty(), "a failed run without a message");
}

// Lets a main function elsewhere run this class along with others. The result is that of qExec,
// zero when no test failed, so the caller can combine it into an exit code.
int runEndToEndTests(int argc, char **argv)
{
    TestEndToEnd t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_endtoend.moc"
