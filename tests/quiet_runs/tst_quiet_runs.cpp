// A normal run writes no debug lines. A report with groups, barcodes, a
// cross table and SQL data runs through xreport-run to every file output,
// and the real casora starts on a configured site with its local server
// stack (the fake back-end and recording launchers stand in); standard
// error is captured, with Qt's messages marked by their type, and must hold
// no debug or info message (the report runs: nothing at all).
#include "casoraprocess.h"
#include "fakebackend.h"
#include "programstub.h"
#include "tempprogramdir.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString buildBin()
{
    return qEnvironmentVariable("TALVERN_BUILD_BIN");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Qt's messages marked by their type.
const char kMessagePattern[] = "[qt-%{type}] %{category}: %{message}";

// The environment of a normal run: no logging rules, Qt's messages marked
// by their type so that any that gets through is told apart from other
// programs' output.
QProcessEnvironment quietEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("QT_LOGGING_CONF"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QString::fromLatin1(kMessagePattern));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return env;
}

QStringList debugLines(const QByteArray &stderrBytes)
{
    QStringList found;
    for (const QString &line : QString::fromLocal8Bit(stderrBytes).split(QLatin1Char('\n'))) {
        // Qt WebEngine's own note on the sandbox that this test run turns
        // off (it runs as root).
        if (line == QLatin1String("[qt-info] default: Sandboxing disabled by user."))
            continue;
        if (line.startsWith(QLatin1String("[qt-debug]")) || line.startsWith(QLatin1String("[qt-info]")))
            found << line;
    }
    return found;
}

const char kReport[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<XReport version="2.0" name="quiet">
  <options><pagesize>A4</pagesize><fontname>Liberation Sans</fontname><fontsize>9</fontsize></options>
  <datasources>
    <datasource id="orders" type="sql" connID="app" connOpt="QSQLITE_BUSY_TIMEOUT=100">select id, customer, item, code from orders order by id</datasource>
    <datasource id="rows" type="txt" source="file" columnDelimiter="semicolon" hasColumnHeader="true">ROWS</datasource>
  </datasources>
  <pageheader height="10"><label id="t" posX="0" posY="0" width="80" height="6">Orders</label></pageheader>
  <reportheader height="40">
    <crosstab posX="0" posY="0" width="150" height="30" datasource="rows" columnTitleSource="name"
              colWidth="25" rowHeight="7" cellPadding="1">
      <cell ct="0"><text>Item</text></cell>
    </crosstab>
  </reportheader>
  <details>
    <detail id="Lines" datasource="orders" height="22">
      <items>
        <field id="item" posX="0" posY="0" width="50" height="5">orders.item</field>
        <barcode resource="datasource" posX="60" posY="0" width="60" height="20">orders.code</barcode>
      </items>
      <groups>
        <group id="customer" groupExp="orders.customer">
          <groupheader height="7"><field id="c" posX="0" posY="0" width="60" height="6">orders.customer</field></groupheader>
          <groupfooter height="7"><label id="s" posX="0" posY="0" width="30" height="6">Subtotal</label></groupfooter>
        </group>
      </groups>
    </detail>
  </details>
</XReport>
)";

} // namespace

class TestQuietRuns : public QObject
{
    Q_OBJECT

private slots:
    void reportRunsQuietly_data();
    void reportRunsQuietly();
    void casoraStartsQuietly();
};

void TestQuietRuns::reportRunsQuietly_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"pdf", "html", "excel-html", "text", "image"})
        QTest::newRow(kind) << kind;
}

void TestQuietRuns::reportRunsQuietly()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList statements{QStringLiteral("create table orders (id int, customer text, item text, code text)")};
    for (int i = 0; i < 12; ++i) {
        statements << QStringLiteral("insert into orders values (%1, 'Customer %2', 'Item %1', '50310218715%3')")
                          .arg(i)
                          .arg(i / 4)
                          .arg(i % 10);
    }
    QString error;
    QVERIFY2(TestDb::makeSqliteFile(dir.filePath(QStringLiteral("orders.db")), statements, &error), qPrintable(error));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("rows.txt")), "code;name;qty\n1;Alpha;5\n2;Bravo;7\n"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("quiet.xml")),
                      QByteArray(kReport).replace("ROWS", QFile::encodeName(dir.filePath(QStringLiteral("rows.txt"))))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("quiet.tpl")),
                      "<!-- BEGIN {D.Lines} -->\n$D{orders.item}\n<!-- END -->\n"));

    QProcess run;
    run.setProcessEnvironment(quietEnvironment(dir.path()));
    run.setWorkingDirectory(dir.path());
    const QString suffix = kind == QLatin1String("image") ? QStringLiteral("png") : kind;
    QStringList args{QStringLiteral("-o"), kind, QStringLiteral("-f"), dir.filePath(QStringLiteral("out.") + suffix),
                     QStringLiteral("-c"),
                     QStringLiteral("name=app,driver=QSQLITE,database=") + dir.filePath(QStringLiteral("orders.db"))};
    if (kind == QLatin1String("text"))
        args << QStringLiteral("-t") << dir.filePath(QStringLiteral("quiet.tpl"));
    args << dir.filePath(QStringLiteral("quiet.xml"));
    run.start(buildBin() + QStringLiteral("/xreport-run"), args);
    QVERIFY(run.waitForFinished(60000));
    const QByteArray err = run.readAllStandardError();
    QVERIFY2(run.exitCode() == 0, err.constData());
    QVERIFY(run.readAllStandardOutput().trimmed().toInt() >= 1);
    QVERIFY2(err.isEmpty(), err.constData());
}

void TestQuietRuns::casoraStartsQuietly()
{
    QVERIFY2(QFileInfo(buildBin() + QStringLiteral("/casora")).isExecutable(), qPrintable(buildBin()));
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under an X server");

    // A program folder with a site on the fake back-end and the local
    // server stack (recording launchers).
    FakeBackend backend;
    CasoraProcess casora(backend);
    QVERIFY(casora.isValid());
    TempProgramDir &prog = casora.prog();
    const QString mysqld = prog.filePath("server/Mysql/bin/k_mysqld.exe");
    const QString apache = prog.filePath("server/Apache/bin/k_apache.exe");
    QVERIFY(ProgramStub::create(mysqld, 0, QByteArray(), 30));
    QVERIFY(ProgramStub::create(apache, 0, QByteArray(), 30));
    FakeBackend::Reply page = FakeBackend::text("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>orders</title>"
                                                "</head><body><h1>订单</h1></body></html>");
    page.contentType = "text/html; charset=utf-8";
    backend.setPath("/vesk2015", page);
    backend.setRoute(QStringLiteral("appQt/getVersion"), FakeBackend::json(R"({"version":"2016.12.14"})"));

    // No logging rules of the test's own reach the program.
    qunsetenv("QT_LOGGING_RULES");
    qunsetenv("QT_LOGGING_CONF");
    QVERIFY(casora.start({{QStringLiteral("QT_MESSAGE_PATTERN"), QString::fromLatin1(kMessagePattern)}}, true));

    // Started: the site's page is asked for, the stack started, and a
    // second later the portal asked for the current version.
    QTRY_VERIFY_WITH_TIMEOUT(!backend.requests().isEmpty(), 30000);
    QVERIFY(ProgramStub::waitForCalls(mysqld, 1, 15000));
    QVERIFY(ProgramStub::waitForCalls(apache, 1, 15000));
    bool asked = false;
    for (int i = 0; i < 150 && !asked; ++i) {
        QTest::qWait(100);
        for (const FakeBackend::Request &r : backend.requests())
            asked = asked || r.queryValue(QStringLiteral("r")) == QLatin1String("appQt/getVersion");
    }
    QVERIFY(asked);
    QTest::qWait(1000);
    casora.process().terminate();
    QVERIFY(casora.process().waitForFinished(15000));

    const QByteArray err = casora.process().readAllStandardError();
    const QStringList found = debugLines(err);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    // What else was said, for a person to read.
    if (!err.trimmed().isEmpty())
        qInfo().noquote() << "casora's standard error:\n" + QString::fromLocal8Bit(err).trimmed();
}

QTEST_MAIN(TestQuietRuns)
#include "tst_quiet_runs.moc"
