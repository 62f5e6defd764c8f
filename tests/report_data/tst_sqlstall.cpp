// A database server that stops answering in the middle of a run: the test
// server is stopped (SIGSTOP) while the report runner's query waits for its
// rows. With the read time-out of the settings the run ends with the
// time-out as its error instead of waiting for ever. The server is stopped
// for a few seconds only and always resumed (other tests share it).

#include "serverstop.h"
#include "testdb.h"

#include "xreportdatasource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const int ReadTimeoutSeconds = 10;

} // namespace

class TestSqlStall : public QObject
{
    Q_OBJECT

private slots:
    void connectOptions_data();
    void connectOptions();
    void stalledServerEndsTheRun();
};

void TestSqlStall::connectOptions_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("options");
    const QString defaults = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60");
    QTest::newRow("defaults") << "QMYSQL" << "" << defaults;
    QTest::newRow("the definition's own win")
        << "QMYSQL" << "MYSQL_OPT_READ_TIMEOUT=600;CLIENT_COMPRESS"
        << "MYSQL_OPT_READ_TIMEOUT=600;CLIENT_COMPRESS;MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_WRITE_TIMEOUT=60";
    QTest::newRow("other drivers get none") << "QSQLITE" << "QSQLITE_BUSY_TIMEOUT=5" << "QSQLITE_BUSY_TIMEOUT=5";
}

void TestSqlStall::connectOptions()
{
    QFETCH(QString, driver);
    QFETCH(QString, own);
    QFETCH(QString, options);
    QSettings().remove(QStringLiteral("database"));
    QCOMPARE(XReportDataSource::sqlConnectOptions(driver, own), options);
    // The settings change the time-outs; 0 turns one off.
    QSettings().setValue(QStringLiteral("database/readTimeout"), 5);
    QSettings().setValue(QStringLiteral("database/writeTimeout"), 0);
    QVERIFY(!XReportDataSource::sqlConnectOptions(QStringLiteral("QMYSQL"), QString()).contains("WRITE"));
    QVERIFY(XReportDataSource::sqlConnectOptions(QStringLiteral("QMYSQL"), QString()).contains("MYSQL_OPT_READ_TIMEOUT=5"));
    QSettings().remove(QStringLiteral("database"));
}

void TestSqlStall::stalledServerEndsTheRun()
{
    TALVERN_REQUIRE_DB();
    const QString program = QDir(qEnvironmentVariable("TALVERN_BUILD_BIN")).filePath(QStringLiteral("xreport-run"));
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    const pid_t pid = ServerStop::serverPid(TestDb::port());
    QVERIFY2(pid > 0, "the test server's process was not found");

    QString error;
    const QString database = QStringLiteral("talvern_stall");
    QSqlDatabase db = TestDb::openFresh(QStringLiteral("stall"), database, &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    QSqlQuery own(db);
    QVERIFY(own.exec(QStringLiteral("SELECT CONNECTION_ID()")) && own.next());
    const qlonglong ownId = own.value(0).toLongLong();

    // The runner's settings: a short read time-out.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("config/Talvern")));
    {
        QSettings settings(dir.filePath(QStringLiteral("config/Talvern/xreport-run.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("database/readTimeout"), ReadTimeoutSeconds);
    }
    // A query that answers in 8 s: within the time-out, unless the server
    // stops answering. The server is stopped while it runs.
    const QString definition = dir.filePath(QStringLiteral("stall.xml"));
    QFile file(definition);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XReport version=\"2.0\">"
                   "<datasources><datasource id='q' type='sql' connection='external' driver='QMYSQL' connID='stall' "
                   "host='%1' port='%2' user='%3' password='%4' database='%5'>select sleep(8) as waited</datasource>"
                   "</datasources><details><detail id='Detail1' datasource='q' height='5'><items>"
                   "<field id='w' posX='0' posY='0' width='20' height='5'>q.waited</field></items></detail></details>"
                   "</XReport>\n")
                   .arg(TestDb::host())
                   .arg(TestDb::port())
                   .arg(TestDb::user(), TestDb::password(), database)
                   .toUtf8());
    file.close();

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    run.start(program, {QStringLiteral("-o"), QStringLiteral("html"), QStringLiteral("-f"),
                        dir.filePath(QStringLiteral("out.html")), definition});
    QVERIFY(run.waitForStarted());

    // The runner's query runs (its connection is listed with the test's
    // database and the query): stop the server. Stopped earlier, while the
    // connection is being set up, the client library may drop it and report
    // the server gone instead of the time-out.
    ServerStop stop(pid);
    QElapsedTimer waiting;
    waiting.start();
    bool connected = false;
    while (!connected && waiting.elapsed() < 60000 && run.state() == QProcess::Running) {
        QSqlQuery list(db);
        QVERIFY(list.exec(QStringLiteral("SELECT id FROM information_schema.processlist WHERE db = '%1' AND id <> %2 "
                                         "AND info LIKE 'select sleep%%'")
                              .arg(database)
                              .arg(ownId)));
        connected = list.next();
        if (!connected)
            run.waitForFinished(20);
    }
    QVERIFY2(connected, run.readAllStandardError().constData());
    QVERIFY(stop.stop());
    QElapsedTimer stopped;
    stopped.start();

    // The run ends by itself, with the time-out as its error, while the
    // server is still stopped.
    const bool ended = run.waitForFinished((ReadTimeoutSeconds + 12) * 1000);
    const qint64 took = stopped.elapsed();
    stop.resume();
    if (!ended) {
        run.kill();
        run.waitForFinished(10000);
    }
    QVERIFY2(ended, "the run waited for the stopped server");
    QVERIFY2(took <= (ReadTimeoutSeconds + 12) * 1000, qPrintable(QString::number(took)));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 1);
    const QString message = QString::fromUtf8(run.readAllStandardError());
    QVERIFY2(message.contains(QStringLiteral("read time-out")), qPrintable(message));
    QVERIFY2(message.contains(QString::number(ReadTimeoutSeconds) + QStringLiteral(" s")), qPrintable(message));

    // The server answers again.
    QVERIFY(own.exec(QStringLiteral("SELECT 1")) && own.next());
}

int runSqlStallTests(int argc, char **argv)
{
    TestSqlStall t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sqlstall.moc"
