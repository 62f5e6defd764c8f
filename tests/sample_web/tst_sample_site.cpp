// The sample site on the real local server stack (Apache with PHP and
// MariaDB, started and stopped by Casora's controller): the folder that the
// layout script lays out, what the site answers to the commands of the
// print front end, the photo marking window and Tivolen, requests that try
// to reach SQL or other folders, a second layout over a running sample, and
// a stack left behind by a killed run.
#include "appconfig.h"
#include "json.h"
#include "mynetwork.h"
#include "pdffiles.h"
#include "samplefolder.h"
#include "server.h"
#include "xhttpfile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QtTest>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A body that does not parse gives an invalid QVariant, so toMap() and toList() on the result are
// empty and a test sees empty fields instead of a crash.
QVariant parseJson(const QByteArray &body)
{
    bool ok = false;
    const QVariant value = Json::parse(QString::fromUtf8(body), ok);
    return ok ? value : QVariant();
}

// The result keeps the order and length of the records: a record without the key, or one that is
// no map, adds an empty string. Tests can therefore compare order and count together, as with
// "force", where {"1", ""} means that the second template has no value there.
QStringList names(const QVariantList &records, const char *key = "name")
{
    QStringList list;
    for (const QVariant &r : records)
        list << r.toMap().value(QLatin1String(key)).toString();
    return list;
}

QUrlQuery query(std::initializer_list<QPair<QString, QString>> items)
{
    QUrlQuery q;
    q.setQueryItems(QList<QPair<QString, QString>>(items));
    return q;
}

// Returns -1 when the query cannot run, so a failure is not mistaken for an empty table. The table
// name is joined into the SQL text as it is, so callers must pass a fixed name and not request
// data.
int tableCount(const SampleFolder &sample, const QString &table)
{
    int rows = -1;
    {
        // The inner block destroys the query and the database handle before removeDatabase() runs.
        // Qt wants no object to use a connection when it is removed, and warns and leaves queries
        // unusable otherwise.
        QSqlDatabase db = sample.database(QStringLiteral("count"));
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && q.next())
            rows = q.value(0).toInt();
        db.close();
    }
    // The connection name is fixed, so it has to be released here for the next call to register it
    // again.
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return rows;
}

// A file that cannot be opened gives the same empty array as an empty file, so a check for
// contained text fails in both cases.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text of the CJK font may come out as compatibility forms (radicals);
// those of 户 and 门 have none, texts with them are not compared.
QString pdfText(const QString &file)
{
    // Normalization form KC maps a radical such as U+2FBC to the ordinary character 高. The
    // expected texts are compared without this step, so they must already be written with ordinary
    // characters.
    return PdfFiles::text(file).normalized(QString::NormalizationForm_KC);
}

// One HTTP/1.1 request as a browser or a rebinding page would send it, with
// the Host and other headers given as they are; the status (0 without an
// answer) and the body.
struct RawReply {
    int status = 0;
    QByteArray body;
};

RawReply rawRequest(int port, const QByteArray &method, const QByteArray &target, const QByteArray &host,
                    const QList<QByteArray> &headers = {}, const QByteArray &contentType = QByteArray(),
                    const QByteArray &body = QByteArray())
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    RawReply reply;
    if (!socket.waitForConnected(10000))
        return reply;
    // "Connection: close" asks the server to hang up after its answer. The read loop below takes
    // that as the end of the answer; with a connection kept alive it would wait for the server's
    // idle limit or its own 60 seconds.
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    for (const QByteArray &header : headers)
        request += header + "\r\n";
    // The length is taken from the bytes of the body. A plain GET passes neither a type nor a body
    // and gets neither header.
    if (!contentType.isEmpty() || !body.isEmpty())
        request += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    // Runs until the server closes the connection or 60 seconds have passed. A single wait lasts
    // at most one second, so the limit can be overrun by about that much.
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 60000) {
        socket.waitForReadyRead(1000);
        received += socket.readAll();
    }
    // Bytes that came in together with the close can still be in the socket's buffer when the loop
    // sees the new state, so they are fetched here.
    received += socket.readAll();
    const int end = received.indexOf("\r\n\r\n");
    // The first line splits at its blanks: "HTTP/1.1 403 Forbidden" gives "403" at index 1. An
    // empty answer splits into a single part and is caught by the size check.
    const QList<QByteArray> statusLine = received.left(received.indexOf("\r\n")).split(' ');
    // Without the blank line that ends the headers the answer counts as incomplete, and the status
    // stays 0 even if the status line had arrived.
    if (end < 0 || statusLine.size() < 2)
        return reply;
    reply.status = statusLine.at(1).toInt();
    reply.body = received.mid(end + 4);
    // A chunked body keeps its chunk lines; the tests look for words in it.
    return reply;
}

// A template upload as the programs' upload form sends it.
QByteArray uploadBody(const QByteArray &boundary, const QByteArray &definition)
{
    // The line break before the closing boundary belongs to the boundary and not to the file, so
    // the server receives exactly the bytes of the definition. The boundary text must not occur in
    // the definition.
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"sfile\"; filename=\"t.xml\"\r\n"
           "Content-Type: text/xml\r\n\r\n" + definition + "\r\n--" + boundary + "--\r\n";
}

QString writeTemp(QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return path;
}

}

// Qt Test runs these slots in the order declared here, and the tests rely on it because they share
// one server and one database. templateCommands puts the template order back for the tests after
// it, secondLayoutReusesFolderAndDatabase needs the log lines written before it, and
// stopLeavesNoServer ends the stack that the earlier tests talk to. leftoverStackIsStopped then
// starts stacks of its own in the same folder.
class TestSampleSite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void folderLayout();
    void loopbackOnly();
    void startPageAndHiddenFiles_data();
    void startPageAndHiddenFiles();
    void reportConfigFillsPrintRows_data();
    void reportConfigFillsPrintRows();
    void templatesRenderFromTheDatabase_data();
    void templatesRenderFromTheDatabase();
    void printLog_data();
    void printLog();
    void templateCommands();
    void requestsOfOtherSitesAreRefused_data();
    void requestsOfOtherSitesAreRefused();
    void photoMarking();
    void photoUploads();
    void tivolen();
    void tivolenPrinting();
    void secondLayoutReusesFolderAndDatabase();
    void stopLeavesNoServer();
    void leftoverStackIsStopped();

private:
    // The three helpers differ only in the route they name; the query carries "cmd" and its
    // parameters. Tests that look only at the body leave out the status pointer.
    QByteArray print(const QUrlQuery &q, int *status = nullptr) { return m_sample.command("appPrint", q, status); }
    QByteArray photo(const QUrlQuery &q, int *status = nullptr) { return m_sample.command("AppMarkPhoto", q, status); }
    QByteArray tivolenCommand(const QUrlQuery &q, int *status = nullptr) { return m_sample.command("tivolen", q, status); }

    SampleFolder m_sample;
    // Holds the files to upload and the rendered PDFs, apart from the sample folder, and is
    // removed with the test object.
    QTemporaryDir m_files;
    // Owned by the test object as its parent, and null until initTestCase has laid out the folder
    // and read its settings.
    Server *m_server = nullptr;
};

// A failed check here makes Qt Test skip all the test functions, while cleanupTestCase still runs.
// The order is fixed: the folder first, then the names and environment that lead to its settings,
// then the configuration, and the server last.
void TestSampleSite::initTestCase()
{
    QVERIFY2(SampleFolder::missing(false).isEmpty(), qPrintable(SampleFolder::missing(false) + " is needed"));
    QString error;
    QVERIFY2(m_sample.layout(&error), qPrintable(error));

    // The controller of this process works on the sample folder with the
    // sample's settings, as Casora does there.
    QCoreApplication::setOrganizationName(QStringLiteral("Talvern"));
    QCoreApplication::setApplicationName(QStringLiteral("vesk"));
    qputenv("TALVERN_PROGRAM_DIR", m_sample.path().toLocal8Bit());
    // With the organization and application names above, Qt's settings resolve to
    // settings/Talvern/vesk.conf in the sample folder, the file whose root password folderLayout
    // compares with the controller's. These values have to be in place before the configuration is
    // read, or the user's own settings would be used.
    qputenv("XDG_CONFIG_HOME", m_sample.filePath("settings").toLocal8Bit());
    AppConfig config;
    QVERIFY(config.read());
    // The settings must select the local server and give the address that m_sample uses; otherwise
    // the controller would start one site and the tests would question another.
    QVERIFY(config.isLocalServer());
    QCOMPARE(config.siteUrl(), m_sample.url());
    m_server = new Server(this);
    m_server->start(config.backupUrl, config.serverUrl(), config.webPort, config.dbPort, config.dbName);
    // No test runs before the site has answered once; up to two minutes are allowed for that.
    QVERIFY2(m_sample.waitForSite(120000), "the sample site answers");
}

// The pointer is still null if initTestCase failed early. After a full run stopLeavesNoServer has
// already stopped this controller, so stop() is then called a second time.
void TestSampleSite::cleanupTestCase()
{
    if (m_server)
        m_server->stop();
}

void TestSampleSite::folderLayout()
{
    // Despite its extension config.dll is read as text. The ports in it must be those that
    // m_sample reports, because the controller is started with the ports from the configuration.
    const QString config = QString::fromUtf8(readFile(m_sample.filePath("config.dll")));
    QVERIFY(config.contains(QStringLiteral("<server url=\"http://127.0.0.1\"")));
    QVERIFY(config.contains(QStringLiteral("<web port=\"%1\"/>").arg(m_sample.webPort())));
    QVERIFY(config.contains(QStringLiteral("<db port=\"%1\" name=\"talvern_sample\"/>").arg(m_sample.dbPort())));
    // The list mixes files and a folder, which exists() accepts alike. The data/mysql folder holds
    // the database server's system tables and so shows that the data directory was initialized.
    // The message of a failure is the path that was not found.
    for (const char *file : {"qwebchannel.js", "server/www/index.php", "server/Mysql/bin/k_mysqld.exe",
                             "server/Apache/bin/k_apache.exe", "server/Mysql/data/mysql", "server/www/src/config/_config.php"})
        QVERIFY2(QFileInfo::exists(m_sample.filePath(file)), file);

    // The site's accounts: readable by the web server's group, not by others;
    // the settings home is the owner's only.
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(m_sample.filePath("server/www/src/config/sample.ini")).constData(), &info), 0);
    // 0007 keeps the three permission bits of other users: mode 0640 gives 0 and passes, while
    // 0644 gives 4 and fails.
    QCOMPARE(info.st_mode & 0007, 0u);
    // Only root can give a file to a group it does not belong to, and not every machine has the
    // www-data group, so the group is compared only where both hold.
    if (::geteuid() == 0 && ::getgrnam("www-data"))
        QCOMPARE(info.st_gid, ::getgrnam("www-data")->gr_gid);
    QCOMPARE(::stat(QFile::encodeName(m_sample.filePath("settings")).constData(), &info), 0);
    // 0077 covers the group and all others: mode 0700 passes, while 0750 leaves 050 and fails.
    QCOMPARE(info.st_mode & 0077, 0u);

    // Passwords are made per folder and kept in the settings only.
    const QString root = m_sample.iniValue("settings/Talvern/vesk.conf", "server/mysqlRootPassword");
    const QString web = m_sample.iniValue("settings/sample-accounts.ini", "web_password");
    QVERIFY(root.size() >= 16 && web.size() >= 16 && root != web);
    // The controller in this process must find the same password, which shows that the environment
    // set in initTestCase leads it to the sample's settings.
    QCOMPARE(Server::mysqlRootPassword(), root);
    // Searches the logs and configuration files below server/ for both passwords. By now the stack
    // has started once, so its start-up logs are covered too.
    QDirIterator it(m_sample.filePath("server"), {"*.log", "*.err", "*.ini", "*.conf"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // This file holds the site's accounts and would match; its permissions were checked above
        // instead.
        if (file.endsWith(QLatin1String("www/src/config/sample.ini")))
            continue;
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(!text.contains(root.toLatin1()) && !text.contains(web.toLatin1()), qPrintable(file));
    }

    // The stack of the sample listens on the loopback address only.
    QVERIFY(readFile(m_sample.filePath("server/Apache/conf/Vostras.conf"))
                .contains("\nListen 127.0.0.1:" + QByteArray::number(m_sample.webPort()) + "\n"));
    // The line breaks around both patterns make them match whole lines. A commented line
    // "#bind-address=..." does not count, and port 8080 is not confirmed by a line that ends in
    // 80801.
    QVERIFY(readFile(m_sample.filePath("server/Mysql/my.ini")).contains("\nbind-address=127.0.0.1\n"));
}

// Looks at the sockets that are really open, whereas folderLayout reads only the configuration
// files.
void TestSampleSite::loopbackOnly()
{
    for (const int port : {m_sample.webPort(), m_sample.dbPort()}) {
        const QStringList addresses = SampleFolder::listeningAddresses(port);
        // Without this check a server that does not listen at all would pass, because the loop
        // below would have nothing to compare.
        QVERIFY2(!addresses.isEmpty(), qPrintable(QString::number(port)));
        for (const QString &address : addresses)
            QVERIFY2(address == QLatin1String("0100007F"), qPrintable(address));
    }
}

// Paths under src/ are expected to be forbidden (403), while an unknown route or a photo that is
// not there is not found (404). An empty "contains" accepts any body.
void TestSampleSite::startPageAndHiddenFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contains");
    QTest::newRow("start page") << "" << 200 << QByteArray("S1008");
    QTest::newRow("script") << "sample.js" << 200 << QByteArray("showReport");
    QTest::newRow("accounts") << "src/config/sample.ini" << 403 << QByteArray();
    QTest::newRow("stack configuration") << "src/config/_config.php" << 403 << QByteArray();
    QTest::newRow("code") << "src/lib/db.php" << 403 << QByteArray();
    QTest::newRow("fixture") << "src/fixtures/reports/order-confirmation.xml" << 403 << QByteArray();
    QTest::newRow("no route") << "index.php?r=nothing" << 404 << QByteArray();
    QTest::newRow("photo not an image") << "photo/2/main/1.php" << 404 << QByteArray();
    QTest::newRow("photo of no order") << "photo/2/main/99.png" << 404 << QByteArray();
}

void TestSampleSite::startPageAndHiddenFiles()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contains);
    int got = 0;
    const QByteArray body = SampleFolder::get(m_sample.url(path), &got);
    QCOMPARE(got, status);
    // An empty expected text is contained in every body, so this line tests something only for the
    // rows that answer 200.
    QVERIFY(body.contains(contains));
    // Applies to all rows: neither a page that is served nor an error page may show the word.
    QVERIFY(!body.contains("password"));
}

void TestSampleSite::reportConfigFillsPrintRows_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QStringList>("rows");
    // The list of ids becomes one print row per order: "1,3" gives the codes S1001 and S1003.
    QTest::newRow("two orders") << "7" << "1,3" << QStringList{"S1001", "S1003"};
    // The same user as in the row above, so the new ids must replace S1001 and S1003 and not be
    // added to them. "4 " counts as 4 despite its blank, "abc" is no number and 9999 is no order,
    // which leaves S1002 and S1004.
    QTest::newRow("others dropped") << "7" << "2,abc,4 ,9999" << QStringList{"S1002", "S1004"};
    // Part of a number is not enough: neither this text nor "1;DELETE FROM orders" selects order
    // 1, although both start with its id.
    QTest::newRow("sql in the ids") << "8" << "1) OR (1=1" << QStringList();
    QTest::newRow("sql after an id") << "8" << "1;DELETE FROM orders" << QStringList();
    QTest::newRow("callback address") << "9" << "http://127.0.0.1:1/cb?x=" << QStringList();
}

// One request has two effects to check: the reply with the database account and the templates, and
// the rows written to the user's print table.
void TestSampleSite::reportConfigFillsPrintRows()
{
    QFETCH(QString, uid);
    QFETCH(QString, ids);
    QFETCH(QStringList, rows);
    int status = 0;
    const QVariantMap config = parseJson(print(query({{"cmd", "load_report_config"}, {"app_key", "orders"},
                                                      {"uid", uid}, {"ids", ids}}),
                                               &status))
                                   .toMap();
    QCOMPARE(status, 200);
    const QVariantMap db = config.value("db").toMap();
    QCOMPARE(db.value("host").toString(), QString("127.0.0.1"));
    QCOMPARE(db.value("dbname").toString(), QString("talvern_sample"));
    QCOMPARE(db.value("dbusername").toString(), QString("talvern_report"));
    // The reply hands out the password of the read-only report account, which is kept apart from
    // the web account's in the settings.
    QCOMPARE(db.value("dbpassword").toString(), m_sample.iniValue("settings/sample-accounts.ini", "report_password"));
    QCOMPARE(db.value("dbport").toString(), QString::number(m_sample.dbPort()));
    QCOMPARE(names(config.value("names").toList()), (QStringList{"订单确认单", "生产单"}));
    // The reply marks the first template with "force"; the empty second entry stands for a record
    // without a value.
    QCOMPARE(names(config.value("names").toList(), "force"), (QStringList{"1", ""}));
    QCOMPARE(m_sample.printRows(uid), rows);
    // All eight orders must still be there after each row, the one with DELETE in its ids
    // included. A failed count would be -1 and fail as well.
    QCOMPARE(tableCount(m_sample, "orders"), 8);
}

void TestSampleSite::templatesRenderFromTheDatabase_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("texts");
    // The confirmation takes a page per order, so two ids give two pages, while the summary
    // further down puts four orders on one page.
    QTest::newRow("order confirmation") << "order-confirmation.xml" << "1,4" << 2
                                        << QStringList{"订单确认单", "S1001", "张伟", "S1004", "王强", "外框 60系列", "签字"};
    QTest::newRow("production sheet") << "production-sheet.xml" << "2" << 1 << QStringList{"生产单", "S1002", "锁另配", "框立柱"};
    QTest::newRow("order summary") << "order-summary.xml" << "1,2,3,5" << 1
                                   << QStringList{"订单汇总表", "S1001", "S1005", "合计"};
}

void TestSampleSite::templatesRenderFromTheDatabase()
{
    // The templates of the sample as the print front end runs them: over
    // the user's print table, through the read-only account the
    // configuration names.
    QFETCH(QString, file);
    QFETCH(QString, ids);
    QFETCH(int, pages);
    QFETCH(QStringList, texts);
    // Fills the print table of user 5 with this row's ids. It has to come before the run, because
    // the template gets only uid=5 and finds its orders through that table.
    print(query({{"cmd", "load_report_config"}, {"app_key", "orders"}, {"uid", "5"}, {"ids", ids}}));
    const QString out = m_files.filePath(file + ".pdf");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The connection text names this variable instead of the password, so the password does not
    // appear among the arguments, which other users of the machine can list.
    env.insert("SAMPLE_REPORT_PASSWORD", m_sample.iniValue("settings/sample-accounts.ini", "report_password"));
    run.setProcessEnvironment(env);
    // The folder of the built programs comes from the environment. If the variable is not set, the
    // path starts at the root folder, the program does not start and the wait below fails.
    run.start(qEnvironmentVariable("TALVERN_BUILD_BIN") + "/xreport-run",
              {"-o", "pdf", "-f", out, "-p", "uid=5", "-c",
               QString("name=Vostra,driver=QMYSQL,host=127.0.0.1,port=%1,database=talvern_sample,user=talvern_report,"
                       "password-env=SAMPLE_REPORT_PASSWORD")
                   .arg(m_sample.dbPort()),
               m_sample.filePath("server/www/src/fixtures/reports/" + file)});
    QVERIFY(run.waitForFinished(60000));
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
    // The program prints the number of pages on its standard output. Text that is no number
    // converts to 0, which no row expects.
    QCOMPARE(run.readAllStandardOutput().trimmed().toInt(), pages);
    const QString rendered = pdfText(out);
    for (const QString &t : texts)
        QVERIFY2(rendered.contains(t), qPrintable(t));
}

// An expected row has the form key|uid|ids|name. An empty one means that the request is refused
// and that the log stays as it was.
void TestSampleSite::printLog_data()
{
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("row");
    QTest::newRow("one order") << "1" << "7" << "订单确认单" << "yes" << "orders|7|1|订单确认单";
    QTest::newRow("two orders") << "3,4" << "7" << "生产单" << "yes" << "orders|7|3,4|生产单";
    QTest::newRow("no ids") << "x" << "7" << "生产单" << "no" << "";
    QTest::newRow("name with a folder") << "1" << "7" << "../生产单" << "no" << "";
    QTest::newRow("uid with sql") << "1" << "7' OR '1'='1" << "生产单" << "no" << "";
}

void TestSampleSite::printLog()
{
    QFETCH(QString, ids);
    QFETCH(QString, uid);
    QFETCH(QString, name);
    QFETCH(QString, reply);
    QFETCH(QString, row);
    // Earlier rows and tests have left lines in the log, so it is read before each request and the
    // test looks for exactly one more line instead of a fixed total.
    const QStringList before = m_sample.printLog();
    QCOMPARE(QString::fromUtf8(print(query({{"cmd", "save_print_log"}, {"app_key", "orders"}, {"ids", ids},
                                            {"uid", uid}, {"name", name}}))),
             reply);
    const QStringList after = m_sample.printLog();
    if (row.isEmpty()) {
        // The whole list is compared, so a refused request may neither add a line nor change an
        // older one.
        QCOMPARE(after, before);
    } else {
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(after.last(), row);
    }
}

// The steps build on each other: an uploaded template is copied, the copy is renamed and moved to
// another category, the order is changed and both are deleted. A step that is added or dropped
// changes the lists expected further down.
void TestSampleSite::templateCommands()
{
    // Keeps the order in which the site lists the names, which the sorting steps below depend on.
    auto list = [this](const QString &key) {
        return names(parseJson(print(query({{"cmd", "load_report_names"}, {"app_key", key}}))).toMap().value("names").toList());
    };
    QCOMPARE(list("orders"), (QStringList{"订单确认单", "生产单"}));
    QCOMPARE(list("order_list"), QStringList{"订单汇总表"});
    QCOMPARE(list("Tivolen"), (QStringList{"生产流转单", "框标签"}));

    // Download: the fixture's bytes; a missing template is an HTTP error.
    int status = 0;
    const QByteArray confirmation = print(query({{"cmd", "download_tpl"}, {"app_key", "orders"}, {"name", "订单确认单"}}), &status);
    QCOMPARE(status, 200);
    QFile fixture(m_sample.filePath("server/www/src/fixtures/reports/order-confirmation.xml"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QCOMPARE(confirmation, fixture.readAll());
    // A name without a template must change the HTTP status too, since a caller would otherwise
    // take the error text for a template.
    print(query({{"cmd", "download_tpl"}, {"app_key", "orders"}, {"name", "无此模板"}}), &status);
    QCOMPARE(status, 404);

    // Upload through the programs' own upload form; only report definitions are taken.
    const QByteArray definition = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><XReport version=\"2.0\" name=\"x\"/>";
    const QString good = writeTemp(m_files, "good.xml", definition);
    const QString bad = writeTemp(m_files, "bad.xml", "<html>not a report</html>");
    // The name and the category travel in the address and only the file in the body. The returned
    // text is the site's answer, "yes" or "no".
    auto upload = [this](const QString &name, const QString &file) {
        XHttpFile http(false);
        http.upload(m_sample.url("index.php?r=appPrint&cmd=upload_tpl") + MyNetwork::param("name", name)
                        + MyNetwork::param("app_key", "orders"),
                    file, QString());
        return http.content();
    };
    // The name contains a blank and an ampersand. If the ampersand were not encoded, it would end
    // the parameter there and the template would be listed under a shorter name.
    QCOMPARE(upload("自制 模板&1", good), QString("yes"));
    QCOMPARE(upload("坏模板", bad), QString("no"));
    // The definition itself is the one accepted above, so the refusal can only come from the
    // folder part in the name.
    QCOMPARE(upload("../外面", good), QString("no"));
    QCOMPARE(list("orders"), (QStringList{"订单确认单", "生产单", "自制 模板&1"}));
    // The download must give back the uploaded bytes unchanged, so the site may not reformat the
    // XML.
    QCOMPARE(print(query({{"cmd", "download_tpl"}, {"app_key", "orders"}, {"name", "自制 模板&1"}})), definition);

    // Copy, rename, move, order, delete.
    auto cmd = [this](std::initializer_list<QPair<QString, QString>> items) { return QString::fromUtf8(print(query(items))); };
    QCOMPARE(cmd({{"cmd", "copy_tpl"}, {"from", "无此模板"}, {"to", "b"}, {"app_key", "orders"}}), QString("nofile"));
    QCOMPARE(cmd({{"cmd", "copy_tpl"}, {"from", "自制 模板&1"}, {"to", "副本"}, {"app_key", "orders"}}), QString("yes"));
    // The target exists now, and the answer is empty: neither "yes" nor the "nofile" of an absent
    // source.
    QCOMPARE(cmd({{"cmd", "copy_tpl"}, {"from", "自制 模板&1"}, {"to", "副本"}, {"app_key", "orders"}}), QString());
    QCOMPARE(cmd({{"cmd", "rename_tpl"}, {"old", "无此模板"}, {"new", "c"}, {"app_key", "orders"}}), QString("nofile"));
    // Renaming onto the name of another template is refused, so 生产单 is not overwritten. The slash
    // in the next line fails for a different reason and has its own answer.
    QCOMPARE(cmd({{"cmd", "rename_tpl"}, {"old", "副本"}, {"new", "生产单"}, {"app_key", "orders"}}), QString("exists"));
    QCOMPARE(cmd({{"cmd", "rename_tpl"}, {"old", "副本"}, {"new", "a/b"}, {"app_key", "orders"}}), QString("invalid name"));
    QCOMPARE(cmd({{"cmd", "rename_tpl"}, {"old", "副本"}, {"new", "改名"}, {"app_key", "orders"}}), QString("yes"));
    QCOMPARE(cmd({{"cmd", "move_tpl"}, {"from_key", "orders"}, {"to_key", "order_list"}, {"name", "改名"}}), QString("yes"));
    // The first move took the template out of "orders", so the same request no longer finds it
    // there.
    QCOMPARE(cmd({{"cmd", "move_tpl"}, {"from_key", "orders"}, {"to_key", "order_list"}, {"name", "改名"}}), QString("no"));
    QCOMPARE(list("order_list"), (QStringList{"订单汇总表", "改名"}));

    // Each entry is a map with a single pair, the position as text and the template's name, in the
    // order wanted.
    const QByteArray order = Json::serialize(QVariantMap{
        {"filenames", QVariantList{QVariantMap{{"0", "自制 模板&1"}}, QVariantMap{{"1", "生产单"}}, QVariantMap{{"2", "订单确认单"}}}}});
    status = 0;
    // The command and the category stay in the address; only the sorted names are posted, as the
    // form field "data".
    QCOMPARE(SampleFolder::post(m_sample.url("index.php?r=appPrint&cmd=sort_report_name&app_key=orders"),
                                "application/x-www-form-urlencoded", MyNetwork::formBody({{"data", QString::fromUtf8(order)}}),
                                &status),
             QByteArray("yes"));
    QCOMPARE(list("orders"), (QStringList{"自制 模板&1", "生产单", "订单确认单"}));

    QCOMPARE(cmd({{"cmd", "del_tpl"}, {"name", "自制 模板&1"}, {"app_key", "orders"}}), QString("yes"));
    // The second delete finds nothing and answers with a message that there is no such template.
    QCOMPARE(cmd({{"cmd", "del_tpl"}, {"name", "自制 模板&1"}, {"app_key", "orders"}}), QString("没有这个模板"));
    // The renamed copy was moved to the other category, so it has to be deleted under that key.
    QCOMPARE(cmd({{"cmd", "del_tpl"}, {"name", "改名"}, {"app_key", "order_list"}}), QString("yes"));
    QCOMPARE(list("orders"), (QStringList{"生产单", "订单确认单"}));
    // The fixtures' order again, for the tests that follow.
    const QByteArray back = Json::serialize(QVariantMap{
        {"filenames", QVariantList{QVariantMap{{"0", "订单确认单"}}, QVariantMap{{"1", "生产单"}}}}});
    SampleFolder::post(m_sample.url("index.php?r=appPrint&cmd=sort_report_name&app_key=orders"),
                       "application/x-www-form-urlencoded", MyNetwork::formBody({{"data", QString::fromUtf8(back)}}));
    QCOMPARE(list("orders"), (QStringList{"订单确认单", "生产单"}));

    // A key that is no plain id never reaches the database.
    print(query({{"cmd", "load_report_names"}, {"app_key", "o' OR '1'='1"}}), &status);
    // The key is refused with an HTTP error, not answered with an empty list.
    QCOMPARE(status, 400);
}

// In the upload rows the template is absent at the start and in the others it is present. So
// templateAfter is false for a refused upload and for an accepted delete, and true for the
// opposite outcomes.
void TestSampleSite::requestsOfOtherSitesAreRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");   // "{name}": the template of the test
    QTest::addColumn<QByteArray>("host");     // "{port}": the site's port
    QTest::addColumn<QList<QByteArray>>("headers");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");    // "": any
    QTest::addColumn<bool>("templateAfter");  // the test's template is there afterwards

    const QByteArray del = "/index.php?r=appPrint&cmd=del_tpl&app_key=orders&name={name}";
    const QByteArray upload = "/index.php?r=appPrint&cmd=upload_tpl&app_key=orders&name={name}";
    // User 77 is used by no other test here, so the print rows that an accepted request writes do
    // not mix with theirs.
    const QByteArray config = "/index.php?r=appPrint&cmd=load_report_config&app_key=orders&uid=77&ids=1";
    const QByteArray own = "127.0.0.1:{port}";
    using H = QList<QByteArray>;

    // A page of another site.
    QTest::newRow("upload_tpl, Origin of another site")
        << QByteArray("POST") << upload << own << H{"Origin: http://evil.example"} << true << 403 << QByteArray() << false;
    // Only the Referer tells where this request comes from; there is no Origin header. A GET must
    // be refused too, because deleting works by GET.
    QTest::newRow("del_tpl GET, Referer of another site")
        << QByteArray("GET") << del << own << H{"Referer: http://evil.example/page.html"} << false << 403 << QByteArray()
        << true;
    // With the Referer withheld, Sec-Fetch-Site is the only sign that the request comes from
    // elsewhere.
    QTest::newRow("del_tpl GET, another site hiding its Referer")
        << QByteArray("GET") << del << own << H{"Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: no-cors"} << false << 403
        << QByteArray() << true;
    // An origin consists of scheme, host and port, so the same address with port 1 is another
    // site.
    QTest::newRow("del_tpl, another port of this machine")
        << QByteArray("GET") << del << own << H{"Origin: http://127.0.0.1:1"} << false << 403 << QByteArray() << true;
    // Browsers send "null" for pages without an origin of their own, such as sandboxed frames. It
    // must not be treated like an absent header, which the last row shows to be accepted.
    QTest::newRow("del_tpl, a page without origin")
        << QByteArray("GET") << del << own << H{"Origin: null"} << false << 403 << QByteArray() << true;
    // Any other host name (a rebinding page): nothing, not even reading.
    QTest::newRow("load_report_config, Host of another site")
        << QByteArray("GET") << config << QByteArray("evil.example:{port}") << H{} << false << 403 << QByteArray() << true;
    // The name begins with the loopback address, so a comparison of the beginning alone would let
    // it through.
    QTest::newRow("load_report_config, loopback name inside another")
        << QByteArray("GET") << config << QByteArray("127.0.0.1.evil.example:{port}") << H{} << false << 403
        << QByteArray() << true;
    QTest::newRow("start page, Host of another site")
        << QByteArray("GET") << QByteArray("/") << QByteArray("evil.example") << H{} << false << 403 << QByteArray()
        << true;
    // The host name is right and only the port differs, so the port has to be part of the
    // comparison.
    QTest::newRow("loopback name, another port")
        << QByteArray("GET") << config << QByteArray("127.0.0.1:1") << H{} << false << 403 << QByteArray() << true;
    // The web server's own files.
    QTest::newRow(".htaccess") << QByteArray("GET") << QByteArray("/.htaccess") << own << H{} << false << 403
                               << QByteArray() << true;
    QTest::newRow(".htpasswd") << QByteArray("GET") << QByteArray("/.htpasswd") << own << H{} << false << 403
                               << QByteArray() << true;
    QTest::newRow("src/.htaccess") << QByteArray("GET") << QByteArray("/src/.htaccess") << own << H{} << false << 403
                                   << QByteArray() << true;

    // The site's own names and pages, and the programs (no Origin at all).
    QTest::newRow("load_report_config, localhost")
        << QByteArray("GET") << config << QByteArray("localhost:{port}") << H{} << false << 200 << QByteArray("dbpassword")
        << true;
    // Only the Host header names the IPv6 address; the connection still goes to 127.0.0.1.
    QTest::newRow("load_report_config, [::1]")
        << QByteArray("GET") << config << QByteArray("[::1]:{port}") << H{} << false << 200 << QByteArray("dbpassword")
        << true;
    // Host names do not distinguish upper and lower case, so this one is the site's own.
    QTest::newRow("start page, upper-case LOCALHOST")
        << QByteArray("GET") << QByteArray("/") << QByteArray("LOCALHOST:{port}") << H{} << false << 200
        << QByteArray("S1008") << true;
    QTest::newRow("upload_tpl, the site's own page")
        << QByteArray("POST") << upload << own
        << H{"Origin: http://127.0.0.1:{port}", "Referer: http://127.0.0.1:{port}/", "Sec-Fetch-Site: same-origin"} << true
        << 200 << QByteArray("yes") << true;
    // The Referer and the Host agree on localhost, although the other rows use 127.0.0.1. The
    // delete is accepted, so the template is gone afterwards.
    QTest::newRow("del_tpl, the site's own page by another loopback name")
        << QByteArray("GET") << del << QByteArray("localhost:{port}") << H{"Referer: http://localhost:{port}/index.php"}
        << false << 200 << QByteArray("yes") << false;
    QTest::newRow("del_tpl, a program") << QByteArray("GET") << del << own << H{} << false << 200 << QByteArray("yes")
                                        << false;
}

// A page of another site cannot change the site, a page under another host
// name cannot read it, and the web server's own files are not served; the
// site's own pages and the programs still work.
void TestSampleSite::requestsOfOtherSitesAreRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, host);
    QFETCH(QList<QByteArray>, headers);
    QFETCH(bool, upload);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, templateAfter);

    const QString name = QString::fromUtf8("外来模板");
    const QByteArray port = QByteArray::number(m_sample.webPort());
    const QByteArray definition = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><XReport version=\"2.0\" name=\"foreign\"/>";
    // Asks as the programs do, without an Origin header, so the answer does not depend on the
    // headers of the row.
    auto listed = [this, &name] {
        return names(parseJson(print(query({{"cmd", "load_report_names"}, {"app_key", "orders"}}))).toMap().value("names").toList())
            .contains(name);
    };
    // The test's template is there before each row (through the programs' own upload).
    if (!listed()) {
        // Needed for the first row and after each row that leaves the template deleted; the rows
        // thus do not depend on each other's outcome.
        XHttpFile http(false);
        http.upload(m_sample.url("index.php?r=appPrint&cmd=upload_tpl") + MyNetwork::param("name", name)
                        + MyNetwork::param("app_key", "orders"),
                    writeTemp(m_files, "foreign.xml", definition), QString());
        QCOMPARE(http.content(), QString("yes"));
    }
    const bool uploadRow = upload;
    if (uploadRow) {
        // An upload row starts without the template: only the upload can add it.
        QCOMPARE(QString::fromUtf8(print(query({{"cmd", "del_tpl"}, {"app_key", "orders"}, {"name", name}}))), QString("yes"));
        // Makes sure that a template found at the end was added by this row's upload and is no
        // leftover.
        QVERIFY(!listed());
    }

    // A raw request line cannot carry the Chinese name, so it is percent-encoded from its UTF-8
    // bytes. The fetched values are copies, and replacing the placeholders does not alter the data
    // table.
    target.replace("{name}", QUrl::toPercentEncoding(name));
    host.replace("{port}", port);
    for (QByteArray &header : headers)
        header.replace("{port}", port);
    const QByteArray boundary = "talvernBoundary7";
    const RawReply answer = uploadRow ? rawRequest(m_sample.webPort(), method, target, host, headers,
                                                   "multipart/form-data; boundary=" + boundary,
                                                   uploadBody(boundary, definition))
                                      : rawRequest(m_sample.webPort(), method, target, host, headers);
    // A server that does not answer gives status 0, which no row expects, so it cannot pass for a
    // refusal.
    QCOMPARE(answer.status, status);
    if (!reply.isEmpty())
        QVERIFY2(answer.body.contains(reply), answer.body.constData());
    if (status == 403) {
        // The first word would come from the reply with the database account, the second from the
        // rules in an .htaccess file. A refusal must not carry either along.
        QVERIFY2(!answer.body.contains("dbpassword") && !answer.body.contains("RewriteRule"), answer.body.constData());
    }
    // A refusal by status is not enough: the command could have run before the answer was made.
    // The list shows whether the template really changed.
    QCOMPARE(listed(), templateAfter);
}

// One extra photo of order 1 is followed through marks, a print condition, a new name and a new
// catalogue. The changes stay in the database, so the checks below depend on the steps before
// them.
void TestSampleSite::photoMarking()
{
    QCOMPARE(names(parseJson(photo(query({{"cmd", "load_extra_photo_catelog"}}))).toList()),
             (QStringList{"节点图", "安装图"}));

    // Order 1: its main photo carries the order's id; two extra photos.
    QVariantMap all = parseJson(photo(query({{"cmd", "load_all_photo"}, {"pid", "1"}, {"name", "全部"}}))).toMap();
    const QVariantMap main = all.value("photos").toMap();
    QCOMPARE(main.value("id").toString(), QString("1"));
    QCOMPARE(main.value("name").toString(), QString("推拉窗"));
    QCOMPARE(main.value("file_url").toString(), QString("main/1.png"));
    const QVariantList extras = all.value("extra_photos").toList();
    QCOMPARE(names(extras), (QStringList{"执手", "转角"}));
    QCOMPARE(extras.first().toMap().value("priority").toDouble(), 1.0);
    // The photo area serves the images; a double slash after the site address is what the programs send.
    int status = 0;
    QImage image = QImage::fromData(SampleFolder::get(m_sample.url("/photo/2/main/1.png"), &status));
    QCOMPARE(status, 200);
    QCOMPARE(image.size(), QSize(480, 360));
    // The addresses in the replies are relative to photo/2/, so a caller has to put that folder in
    // front.
    image = QImage::fromData(SampleFolder::get(m_sample.url("photo/2/" + extras.first().toMap().value("thumb_url").toString())));
    QCOMPARE(image.size(), QSize(480, 360));

    // The name selects a catalogue here: 全部 above brought both extra photos, 安装图 brings only the
    // one filed under it.
    all = parseJson(photo(query({{"cmd", "load_all_photo"}, {"pid", "1"}, {"name", "安装图"}}))).toMap();
    QCOMPARE(names(all.value("extra_photos").toList()), QStringList{"转角"});
    // An id with further text after the number finds nothing at all, not even order 1.
    all = parseJson(photo(query({{"cmd", "load_all_photo"}, {"pid", "1 OR 1=1"}, {"name", "全部"}}))).toMap();
    QVERIFY(all.value("photos").toMap().isEmpty());
    QVERIFY(all.value("extra_photos").toList().isEmpty());

    // Marks: those of the main photo come back with photo id -1.
    QVariantList pins = parseJson(photo(query({{"cmd", "load_script_pins"}, {"photo_id", "1"}, {"base", "1"}}))).toList();
    QCOMPARE(names(pins, "key"), (QStringList{"宽", "高"}));
    QCOMPARE(names(pins, "photo_id"), (QStringList{"-1", "-1"}));
    // A position is four numbers joined by commas; the refusals further down rely on that count.
    QCOMPARE(pins.first().toMap().value("pos").toString().split(',').size(), 4);
    QCOMPARE(photo(query({{"cmd", "load_script_pins"}, {"photo_id", ""}, {"base", ""}})), QByteArray("[]"));
    const QString extraId = extras.first().toMap().value("id").toString();
    const QString pin = QString::fromUtf8(photo(query({{"cmd", "add_script_pin"}, {"pid", "1"}, {"photo_id", extraId},
                                                      {"key", "玻璃宽"}, {"pos", "10,20,110,40"}})));
    // The reply is the new mark's id. An error text converts to 0, fails here and is shown as the
    // message.
    QVERIFY2(pin.toInt() > 0, qPrintable(pin));
    pins = parseJson(photo(query({{"cmd", "load_script_pins"}, {"photo_id", extraId}, {"base", ""}}))).toList();
    QCOMPARE(names(pins, "id"), QStringList{pin});
    // A mark on an extra photo keeps that photo's id, unlike the -1 for the main photo.
    QCOMPARE(names(pins, "photo_id"), QStringList{extraId});
    QCOMPARE(QString::fromUtf8(photo(query({{"cmd", "add_script_pin"}, {"pid", "1"}, {"photo_id", "0"},
                                           {"key", "宽"}, {"pos", "1,2,3"}}))),
             QString("无效的标注"));
    // The position is complete here, but the photo belongs to order 1. The order and the photo
    // have to match before a mark is stored.
    QCOMPARE(QString::fromUtf8(photo(query({{"cmd", "add_script_pin"}, {"pid", "2"}, {"photo_id", extraId},
                                           {"key", "宽"}, {"pos", "1,2,3,4"}}))),
             QString("无效的标注"));
    QCOMPARE(photo(query({{"cmd", "delete_script_pin"}, {"id", pin}})), QByteArray("yes"));
    QCOMPARE(QString::fromUtf8(photo(query({{"cmd", "delete_script_pin"}, {"id", pin}}))), QString("没有这个标注"));

    // Variables and the order's values for them.
    const QVariantMap vars = parseJson(photo(query({{"cmd", "load_all_vars"}, {"pid", "1"}}))).toMap();
    QCOMPARE(names(vars.value("format_rule").toList(), "label"), (QStringList{"宽度取整", "高度取整"}));
    // The variables come as one record with the names joined by commas, not as one record each.
    QCOMPARE(names(vars.value("script_var").toList()), QStringList{"宽,高,数量,面积"});
    QCOMPARE(names(vars.value("script_door_addon").toList()), (QStringList{"执手", "合页"}));
    const QVariantMap values = parseJson(photo(query({{"cmd", "load_test_values"}, {"uid", "1"}, {"pid", "1"}}))).toMap();
    QCOMPARE(values.value("宽").toInt(), 1500);
    QCOMPARE(values.value("高").toInt(), 1200);
    QCOMPARE(values.value("数量").toInt(), 2);
    QCOMPARE(photo(query({{"cmd", "load_test_values"}, {"uid", "1"}, {"pid", "x"}})), QByteArray("{}"));

    // Print conditions, saved as the window posts them.
    QCOMPARE(QString::fromUtf8(photo(query({{"cmd", "load_print_conditions"}, {"id", extraId}}))), QString("宽>1000"));
    // The condition contains "&&", which would end the form field early if formBody did not encode
    // it. The text read back below must be complete.
    const QByteArray body = MyNetwork::formBody(
        {{"data", QString::fromUtf8(Json::serialize(QVariantMap{{"condition", "高>=1200 && 宽<2000"}}))}});
    // The parameter called pid carries the photo's id in this command; load_print_conditions takes
    // the same id as "id".
    QCOMPARE(SampleFolder::post(m_sample.url("index.php?r=AppMarkPhoto&cmd=save_print_condition&pid=") + extraId,
                                "application/x-www-form-urlencoded", body),
             QByteArray("yes"));
    QCOMPARE(QString::fromUtf8(photo(query({{"cmd", "load_print_conditions"}, {"id", extraId}}))), QString("高>=1200 && 宽<2000"));

    // Catalogues, renames and moves.
    QCOMPARE(photo(query({{"cmd", "add_catlog_name"}, {"names", "外观, 细节,"}})), QByteArray("yes"));
    // "外观, 细节," adds two names: the blank after the comma is cut off and the empty piece after the
    // last comma is dropped.
    QCOMPARE(names(parseJson(photo(query({{"cmd", "load_extra_photo_catelog"}}))).toList()),
             (QStringList{"节点图", "安装图", "外观", "细节"}));
    QCOMPARE(photo(query({{"cmd", "rename_photo"}, {"id", extraId}, {"name", "新执手"}})), QByteArray("yes"));
    QCOMPARE(photo(query({{"cmd", "rename_photo"}, {"id", extraId}, {"name", "a/b"}})), QByteArray("no"));
    // Files the photo under the catalogue given in "name", as the last check of this test shows.
    // The next line names order 2, to which the photo does not belong, and is refused.
    QCOMPARE(photo(query({{"cmd", "remove_photo_catlog"}, {"pid", "1"}, {"id", extraId}, {"name", "细节"}})), QByteArray("yes"));
    QCOMPARE(photo(query({{"cmd", "remove_photo_catlog"}, {"pid", "2"}, {"id", extraId}, {"name", "细节"}})), QByteArray("no"));
    all = parseJson(photo(query({{"cmd", "load_all_photo"}, {"pid", "1"}, {"name", "细节"}}))).toMap();
    // Finding the photo under its new name in its new catalogue confirms both changes, and also
    // that the refused rename to "a/b" left no trace.
    QCOMPARE(names(all.value("extra_photos").toList()), QStringList{"新执手"});
}

// Works on order 3, so the changes that photoMarking made to order 1 do not matter here.
void TestSampleSite::photoUploads()
{
    // A photo the marking window adds: uploaded as the programs do, then
    // listed, served and deleted with its marks.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    const QString jpeg = m_files.filePath("detail.jpg");
    QVERIFY(picture.save(jpeg, "JPEG"));
    // The content is plain text, so the site has to refuse the file although the order exists.
    const QString text = writeTemp(m_files, "detail.txt", "not an image");
    auto upload = [this](const QString &pid, const QString &file) {
        XHttpFile http(false);
        http.upload(m_sample.url("index.php?r=AppMarkPhoto&cmd=add_extra_photo") + MyNetwork::param("pid", pid)
                        + MyNetwork::param("name", "细节照片") + MyNetwork::param("priority", "3.5")
                        + MyNetwork::param("catlog_name", "节点图"),
                    file, QString());
        return http.content();
    };
    QCOMPARE(upload("3", text), QString("no"));
    // The picture is valid this time, but there is no order 99.
    QCOMPARE(upload("99", jpeg), QString("no"));
    // A successful upload answers with the new photo's id, which the later steps use to find and
    // delete it.
    const QString id = upload("3", jpeg);
    QVERIFY2(id.toInt() > 0, qPrintable(id));
    const QVariantList extras =
        parseJson(photo(query({{"cmd", "load_all_photo"}, {"pid", "3"}, {"name", "全部"}}))).toMap().value("extra_photos").toList();
    QCOMPARE(names(extras), (QStringList{"执手", "转角", "细节照片"}));
    const QVariantMap added = extras.last().toMap();
    QCOMPARE(added.value("id").toString(), id);
    QCOMPARE(added.value("priority").toDouble(), 3.5);
    // The file is stored under its id, not under the uploaded name detail.jpg or the photo's
    // title.
    QCOMPARE(added.value("file_url").toString(), QString("extra/%1.jpg").arg(id));
    const QImage served = QImage::fromData(SampleFolder::get(m_sample.url("photo/2/" + added.value("file_url").toString())));
    QCOMPARE(served.size(), QSize(64, 48));
    // JPEG does not keep colours exactly. The picture was filled with green 200, so anything above
    // 150 is accepted.
    QVERIFY(QColor(served.pixel(30, 20)).green() > 150);

    photo(query({{"cmd", "add_script_pin"}, {"pid", "3"}, {"photo_id", id}, {"key", "宽"}, {"pos", "1,2,3,4"}}));
    // Order 1 does not own the photo. The delete has to be refused here, or the next line would
    // find nothing to delete.
    QCOMPARE(photo(query({{"cmd", "del_extra_photo"}, {"pid", "1"}, {"extra_id", id}})), QByteArray("no"));
    QCOMPARE(photo(query({{"cmd", "del_extra_photo"}, {"pid", "3"}, {"extra_id", id}})), QByteArray("yes"));
    QCOMPARE(photo(query({{"cmd", "load_script_pins"}, {"photo_id", id}, {"base", ""}})), QByteArray("[]"));
    int status = 0;
    SampleFolder::get(m_sample.url("photo/2/" + added.value("file_url").toString()), &status);
    // The file itself must be gone from the photo area, not only its entry in the list.
    QCOMPARE(status, 404);
}

void TestSampleSite::tivolen()
{
    QCOMPARE(names(parseJson(tivolenCommand(query({{"cmd", "load_order_header"}}))).toList(), "label").mid(0, 3),
             (QStringList{"订单号", "客户", "产品"}));
    // The orders of today, as Tivolen asks for them at start; the sample's
    // dates follow the calendar.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    QVariantList orders = parseJson(tivolenCommand(query({{"cmd", "load_order"}, {"from", today}, {"to", today}}))).toList();
    // The workshop codes are the order codes with "-1" added. Their order matters, because the
    // priorities saved below rearrange exactly these three.
    QCOMPARE(names(orders, "order_code"), (QStringList{"S1001-1", "S1002-1", "S1003-1"}));
    const QVariantMap first = orders.first().toMap();
    QCOMPARE(first.value("id").toString(), QString("1"));
    QCOMPARE(first.value("width").toString(), QString("1500"));
    QCOMPARE(first.value("order_time").toString(), today);
    QCOMPARE(names(first.value("attrs").toList(), "label"), (QStringList{"客户", "玻璃", "开启方向", "纱窗", "颜色"}));
    // The second attribute is the glass, with four values to choose from.
    QCOMPARE(first.value("attrs").toList().at(1).toMap().value("list").toList().size(), 4);
    const QVariantMap outitem = first.value("outitem").toMap();
    QCOMPARE(outitem.value("boms").toList().size(), 3);
    QCOMPARE(outitem.value("glasses").toList().size(), 1);
    QCOMPARE(outitem.value("tags").toList().first().toMap().value("quantity").toInt(), 2);

    const QString twoWeeks = QDate::currentDate().addDays(-14).toString("yyyy-MM-dd");
    orders = parseJson(tivolenCommand(query({{"cmd", "load_order"}, {"from", twoWeeks}, {"to", today}}))).toList();
    // The range includes both of its end days, and 14 days back take in all eight orders of the
    // sample.
    QCOMPARE(orders.size(), 8);
    int status = 0;
    // The date starts correctly, so a check of its beginning alone would accept it. The request
    // must fail with an error instead of returning every order.
    tivolenCommand(query({{"cmd", "load_order"}, {"from", "2024-01-01' OR '1'='1"}, {"to", today}}), &status);
    QCOMPARE(status, 400);

    QCOMPARE(names(parseJson(tivolenCommand(query({{"cmd", "load_quick_note"}}))).toList(), "content").size(), 3);

    // The list's order, as Tivolen posts it.
    const QByteArray rows = Json::serialize(QVariantMap{{"rows", QVariantList{QVariantMap{{"id", "3"}, {"priority", 0}},
                                                                            QVariantMap{{"id", "1"}, {"priority", 1}},
                                                                            QVariantMap{{"id", "2"}, {"priority", 2}}}}});
    // The JSON is joined to "data=" without form encoding, unlike the posts of the other tests.
    // That works for these rows because they hold only ids and numbers and no ampersand, plus or
    // percent sign.
    QCOMPARE(SampleFolder::post(m_sample.tivolenUrl() + "&cmd=save_priority", "application/x-www-form-urlencoded",
                                "data=" + rows),
             QByteArray("yes"));
    orders = parseJson(tivolenCommand(query({{"cmd", "load_order"}, {"from", today}, {"to", today}}))).toList();
    // Priorities 0, 1 and 2 were given to the ids 3, 1 and 2, so the list now starts with S1003-1.
    QCOMPARE(names(orders, "order_code"), (QStringList{"S1003-1", "S1001-1", "S1002-1"}));
    const QByteArray back = Json::serialize(QVariantMap{{"rows", QVariantList{QVariantMap{{"id", "1"}, {"priority", 0}},
                                                                            QVariantMap{{"id", "2"}, {"priority", 1}},
                                                                            QVariantMap{{"id", "3"}, {"priority", 2}}}}});
    // Puts the original order back; tivolenPrinting expects S1001-1 as the first order of today.
    SampleFolder::post(m_sample.tivolenUrl() + "&cmd=save_priority", "application/x-www-form-urlencoded", "data=" + back);
}

// The requests of Tivolen's print wizard, composed as it composes them:
// its one address (with the user in it) followed by the command.
void TestSampleSite::tivolenPrinting()
{
    // This address already has a query with the user in it, so each command is appended with a
    // leading "&" and no request below names the user again.
    const QString site = m_sample.tivolenUrl();
    auto send = [&site](const QString &path, int *status = nullptr) { return SampleFolder::get(site + path, status); };

    const QVariantMap listed = parseJson(send("&cmd=load_report_names" + MyNetwork::param("app_key", "Tivolen"))).toMap();
    QCOMPARE(names(listed.value("names").toList()), (QStringList{"生产流转单", "框标签"}));
    const QVariantMap config = parseJson(send("&cmd=load_report_config" + MyNetwork::param("app_key", "Tivolen"))).toMap();
    QCOMPARE(names(config.value("names").toList()), (QStringList{"生产流转单", "框标签"}));

    // The templates into report2/: the fixtures' bytes, report definitions
    // over Tivolen's order source "items".
    const QList<QPair<QString, QString>> templates{{"生产流转单", "tivolen-sheet.xml"}, {"框标签", "tivolen-labels.xml"}};
    // Each download is compared with its fixture byte by byte, and must declare the source "items"
    // as custom, as the orders come from the calling program and not from a database query.
    for (const auto &t : templates) {
        int status = 0;
        const QByteArray body = send("&cmd=download_tpl" + MyNetwork::param("name", t.first) + MyNetwork::param("app_key", "Tivolen"), &status);
        QCOMPARE(status, 200);
        QCOMPARE(body, readFile(m_sample.filePath("server/www/src/fixtures/reports/" + t.second)));
        QVERIFY(body.contains("<datasource id=\"items\" type=\"custom\"/>"));
    }
    // A template of Casora's categories is not Tivolen's.
    int status = 0;
    send("&cmd=download_tpl" + MyNetwork::param("name", "订单确认单") + MyNetwork::param("app_key", "Tivolen"), &status);
    QCOMPARE(status, 404);

    // The log before each print: the selected ids and the template's name.
    QCOMPARE(send("&cmd=save_report_log" + MyNetwork::param("ids", "1,3") + MyNetwork::param("name", "框标签")), QByteArray("yes"));
    // The user 1 in this line comes from the address, since the request itself gives only the ids
    // and the name.
    QCOMPARE(m_sample.printLog().last(), QString("Tivolen|1|1,3|框标签"));
    // Nothing logged for no ids, or for a name that is no file name.
    QCOMPARE(send("&cmd=save_report_log" + MyNetwork::param("ids", "") + MyNetwork::param("name", "框标签")), QByteArray("no"));
    QCOMPARE(send("&cmd=save_report_log" + MyNetwork::param("ids", "1") + MyNetwork::param("name", "../框标签")), QByteArray("no"));
    // The last line is still the one from the accepted request, so neither refusal wrote anything.
    QCOMPARE(m_sample.printLog().last(), QString("Tivolen|1|1,3|框标签"));

    // What the templates print of an order: its workshop code for the
    // barcode, the attribute they name by its label, the cut list and the
    // quote with a money line.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // value(0) of an empty list gives an empty map, so a failed request shows up in the comparison
    // below and does not crash the test.
    const QVariantMap first = parseJson(send("&cmd=load_order" + MyNetwork::param("from", today) + MyNetwork::param("to", today)))
                                  .toList()
                                  .value(0)
                                  .toMap();
    QCOMPARE(first.value("order_code").toString(), QString("S1001-1"));
    QVERIFY(names(first.value("attrs").toList(), "label").contains("玻璃"));
    const QVariantMap outitem = first.value("outitem").toMap();
    QCOMPARE(names(outitem.value("boms").toList()).mid(0, 3), (QStringList{"外框 60系列 横", "外框 60系列 竖", "中梃"}));
    QCOMPARE(names(outitem.value("tags").toList(), "tag_name"), (QStringList{"框", "扇"}));
    const QVariantMap money = outitem.value("moneys").toList().value(0).toMap();
    QCOMPARE(money.value("name").toString(), QString("推拉窗"));
    QCOMPARE(money.value("money").toDouble(), 1728.0);
}

void TestSampleSite::secondLayoutReusesFolderAndDatabase()
{
    // Laid out again while its stack runs: the same folder, settings and
    // database; the site's files are refreshed from the build.
    const QString root = m_sample.iniValue("settings/Talvern/vesk.conf", "server/mysqlRootPassword");
    const QString report = m_sample.iniValue("settings/sample-accounts.ini", "report_password");
    // The log stands for the contents of the database. It has to be non-empty here, or the
    // comparison after the layout would also hold for a database that was made anew.
    const QStringList log = m_sample.printLog();
    QVERIFY(!log.isEmpty());
    // A file that the build does not have must disappear, and the style sheet changed below must
    // get its old content back. Together they show that the site's folder is replaced and not
    // merely added to.
    QFile stale(m_sample.filePath("server/www/stale.php"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    QFile page(m_sample.filePath("server/www/sample.css"));
    QVERIFY(page.open(QIODevice::Append));
    page.write("/* changed */");
    // Closed before the layout, so that the change is on the disk and the same object can be
    // opened again for reading.
    page.close();

    QString error;
    QVERIFY2(m_sample.layout(&error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(m_sample.filePath("server/www/stale.php")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(!page.readAll().contains("changed"));
    // The stack's own configuration lies inside the refreshed folder and has to be there
    // afterwards too, since the site is still running with it.
    QVERIFY(QFileInfo::exists(m_sample.filePath("server/www/src/config/_config.php")));
    QCOMPARE(m_sample.iniValue("settings/Talvern/vesk.conf", "server/mysqlRootPassword"), root);
    QCOMPARE(m_sample.iniValue("settings/sample-accounts.ini", "report_password"), report);
    QCOMPARE(m_sample.printLog(), log);
    QVERIFY(m_sample.waitForSite(30000));
}

void TestSampleSite::stopLeavesNoServer()
{
    // Shows that the list finds the running servers; only then does an empty list after the stop
    // mean anything.
    QVERIFY(!m_sample.serverProcesses().isEmpty());
    m_server->stop();
    // Server processes can take a moment to end, so the list is asked for again for up to 20
    // seconds. Those still running are named in the failure.
    QTRY_VERIFY2_WITH_TIMEOUT(m_sample.serverProcesses().isEmpty(), qPrintable(m_sample.serverProcesses().join('\n')), 20000);
    // Shut down through its control tool with the root password of the settings.
    QVERIFY(readFile(m_sample.filePath("server/Mysql/mysqld.err")).contains("initiated by: root"));
    int status = 0;
    SampleFolder::get(m_sample.url(), &status, 5000);
    // The status stays 0 when nothing answers; an error page would come with a number of its own
    // and show a server still listening.
    QCOMPARE(status, 0);
}

void TestSampleSite::leftoverStackIsStopped()
{
    // A run that is killed leaves its stack running; the next run finds it
    // through the controller and stops it when it ends.
    const QString helper = qEnvironmentVariable("TALVERN_BUILD_BIN") + "/talvern-sample-stack";
    QProcess killed;
    // The helper is a separate process and gets the sample's environment explicitly, to work on
    // the same folder and settings as this test.
    killed.setProcessEnvironment(m_sample.environment());
    killed.setProcessChannelMode(QProcess::ForwardedChannels);
    // The helper runs the given command while the stack is up. Ten minutes of sleep keep it there
    // until the test kills it.
    killed.start(helper, {"/bin/sleep", "600"});
    QVERIFY(killed.waitForStarted());
    QVERIFY(m_sample.waitForSite(120000));
    qint64 program = 0;
    // The id of the sleeping command has to be found before the helper is killed, because the
    // search goes by the helper's process id and the command gets another parent afterwards.
    QTRY_VERIFY((program = SampleFolder::childRunning(killed.processId(), "/bin/sleep")) > 0);
    // SIGKILL cannot be caught, so the helper has no chance to stop the stack.
    killed.kill();
    QVERIFY(killed.waitForFinished());
    ::kill(pid_t(program), SIGKILL);
    QTest::qWait(500);
    // The servers must outlive the helper and still answer, or the second run would have nothing
    // left over to find.
    QVERIFY(!m_sample.serverProcesses().isEmpty());
    QVERIFY(m_sample.waitForSite(5000));

    QProcess next;
    next.setProcessEnvironment(m_sample.environment());
    next.setProcessChannelMode(QProcess::ForwardedChannels);
    // The command ends at once, so the helper goes straight on to stopping the stack, which this
    // run did not start.
    next.start(helper, {"true"});
    QVERIFY(next.waitForFinished(180000));
    QCOMPARE(next.exitStatus(), QProcess::NormalExit);
    // The exit code is 0 although a stack was already running: finding one is not an error for the
    // helper.
    QCOMPARE(next.exitCode(), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(m_sample.serverProcesses().isEmpty(), qPrintable(m_sample.serverProcesses().join('\n')), 30000);
}

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc makes for it has to be
// included after the class, as the next line does.
QTEST_MAIN(TestSampleSite)
#include "tst_sample_site.moc"
