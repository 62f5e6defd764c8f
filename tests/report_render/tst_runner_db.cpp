// The report runner over a named MariaDB connection: the report's SQL data
// source runs on the connection the command line opened; the password comes
// from an environment variable and never shows in a message.

#include "rendertest.h"
#include "testdb.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace RenderTest;

// The table and the report definition are made once in initTestCase(), and both tests just read
// them. That is why the folder is a plain member here and lives as long as the test object.
class TestRunnerDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportOverNamedConnection();
    void wrongPasswordNotShown();

private:
    int run(const QStringList &args, const QString &password, QString *out, QString *err);
    QString connection(const QString &name) const;
    QTemporaryDir m_dir;
    QString m_definition;
};

void TestRunnerDb::initTestCase()
{
    TALVERN_REQUIRE_DB();
    QVERIFY(m_dir.isValid());
    QString error;
    {
        // The database and query objects live in this inner block because Qt wants no object to
        // use a connection when removeDatabase() is called. Without the block, Qt would warn that
        // the connection is still in use.
        QSqlDatabase db = TestDb::openFresh("render_setup", "talvern_render", &error);
        QVERIFY2(db.isValid() && db.isOpen(), qPrintable(error));
        QSqlQuery q(db);
        QVERIFY2(q.exec("create table orders (id int primary key, item varchar(40), qty int)"),
                 qPrintable(q.lastError().text()));
        // The second item is Chinese, so the test also covers text beyond ASCII on its way from
        // the table through the connection into the PDF.
        QVERIFY(q.exec(QString::fromUtf8("insert into orders values (1, 'door', 2), (2, '玻璃', 5), (3, 'frame', 1)")));
        db.close();
    }
    QSqlDatabase::removeDatabase("render_setup");

    m_definition = m_dir.filePath("sql.xml");
    // The connID of the data source has to equal the name that connection() puts on the command
    // line, since this is how the report finds its connection. The font is one with Chinese
    // glyphs, which the second row needs, and "order by id" fixes the order of the lines.
    QVERIFY(writeFile(m_definition,
                      "<XReport version='2.0'><options><pagesize>A4</pagesize><fontname>Noto Sans CJK SC</fontname>"
                      "</options><datasources><datasource id='o' type='sql' connID='Vostra'>"
                      "select item, qty from orders order by id</datasource></datasources>"
                      "<details><detail datasource='o' height='8'><items>"
                      "<field id='i' posX='0' posY='0' width='40' height='6'>o.item</field>"
                      "<field id='q' posX='50' posY='0' width='20' height='6'>o.qty</field></items></detail></details>"
                      "</XReport>"));
}

// The password-env part carries the name of the variable and not the password, so the password
// does not appear among the process arguments.
QString TestRunnerDb::connection(const QString &name) const
{
    return QString("name=%1,driver=QMYSQL,host=%2,port=%3,database=talvern_render,user=%4,password-env=RENDER_DB_PASSWORD")
        .arg(name, TestDb::host())
        .arg(TestDb::port())
        .arg(TestDb::user());
}

// Both string pointers must be given, as they are written without a check. The child gets a copy
// of the whole environment plus the password, because it still needs the usual variables, such as
// the search paths. The result is -100 when it does not finish within 60 seconds.
int TestRunnerDb::run(const QStringList &args, const QString &password, QString *out, QString *err)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RENDER_DB_PASSWORD", password);
    p.setProcessEnvironment(env);
    p.start(binDir() + "/xreport-run", args);
    if (!p.waitForFinished(60000))
        return -100;
    *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

void TestRunnerDb::reportOverNamedConnection()
{
    const QString pdf = m_dir.filePath("sql.pdf");
    QString out;
    QString err;
    QCOMPARE(run({"-o", "pdf", "-f", pdf, "-c", connection("Vostra"), m_definition}, TestDb::password(), &out, &err), 0);
    QCOMPARE(out, QString("1"));
    // Compatibility forms (a glyph mapped to a Kangxi radical) read as the
    // ideograph. The Chinese text uses characters that share no glyph with
    // another code point, so the PDF's text map gives them back unchanged.
    const QString text = pdfLines(pdf).join('|').normalized(QString::NormalizationForm_KC);
    // Each row gives one line with its two fields separated by a space, and the lines are joined
    // with "|" for a single comparison.
    QCOMPARE(text, QString::fromUtf8("door 2|玻璃 5|frame 1"));
}

void TestRunnerDb::wrongPasswordNotShown()
{
    const QString secret = "not-the-password-4711";
    QString out;
    QString err;
    // The wrong password travels through the same variable as the right one, so the sole
    // difference to the test above is that the server refuses the login.
    QCOMPARE(run({"-o", "pdf", "-f", m_dir.filePath("x.pdf"), "-c", connection("Vostra"), m_definition}, secret, &out,
                 &err),
             1);
    QVERIFY2(err.contains("Cannot open connection Vostra"), qPrintable(err));
    // Searches the complete error output, so the password must not turn up in the driver's part of
    // the message either.
    QVERIFY(!err.contains(secret));
}

// Brings its own main(), so this test is a separate program and does not run with the suites that
// share one.
QTEST_MAIN(TestRunnerDb)
#include "tst_runner_db.moc"
