// The local server stack for real: the launchers and templates of the
// program folder start Debian's MariaDB (and apache2 with PHP when it is
// installed) and the controller stops them again.
#include "server.h"
#include "xsetting.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        QDir().mkpath(QFileInfo(dst).absolutePath());
        if (!QFile::copy(src, dst))
            return false;
    }
    return true;
}

// Two different ports that are free on this machine.
QPair<int, int> freePorts()
{
    QTcpServer a, b;
    a.listen(QHostAddress::LocalHost, 0);
    b.listen(QHostAddress::LocalHost, 0);
    return {a.serverPort(), b.serverPort()};
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tries `done` every 200 ms until it holds, as long as `alive` holds; false
// when `alive` stops first or after `boundMs` of wall time (the bound only
// ends a hang). QTRY_* would not do here: its limit counts its own pauses,
// not the time each try takes (a new process for every try).
bool waitWhile(const std::function<bool()> &alive, const std::function<bool()> &done, int boundMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (done())
            return true;
        if (!alive() || timer.elapsed() > boundMs)
            return done();
        QTest::qWait(200);
    }
}

// A folder for the stack where writes cost no disk syncs when the machine
// offers one (the database's first start syncs hundreds of times, which
// takes minutes beside other disk traffic); the usual temporary folder
// otherwise.
QString stackBase()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return shm.filePath() + QStringLiteral("/tst_serverstack-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/tst_serverstack-XXXXXX");
}

}

class TestServerStack : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_settings.path().toLocal8Bit());
        if (!QFile::exists(QStringLiteral("/usr/sbin/mariadbd"))) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL("MariaDB (/usr/sbin/mariadbd) is not installed");
            QSKIP("MariaDB is not installed");
        }
    }

    void startAndStop()
    {
        QTemporaryDir prog(stackBase());
        QVERIFY(prog.isValid());
        // The web server's workers may run as another user.
        QFile::setPermissions(prog.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                               | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                               | QFileDevice::ExeGroup);
        qputenv("TALVERN_PROGRAM_DIR", prog.path().toLocal8Bit());
        const QString stack = prog.filePath(QStringLiteral("server"));
        QVERIFY(copyTree(qEnvironmentVariable("TALVERN_SOURCE_DIR") + QStringLiteral("/resources/server"), stack));
        for (const char *dir : {"Apache/conf", "php", "www/src/config"})
            QVERIFY(QDir(stack).mkpath(QLatin1String(dir)));
        {
            QFile probe(stack + QStringLiteral("/www/probe.php"));
            QVERIFY(probe.open(QIODevice::WriteOnly));
            probe.write("<?php $c = include __DIR__ . '/src/config/_config.php';\n"
                        "echo $c['type'], '|', $c['host'], '|', $c['dbport'], '|', $c['dbname'], '|', "
                        "basename(ini_get('error_log'));\n");
        }
        const QString password = QStringLiteral("stack-pw'1");
        XSetting().setValue(QStringLiteral("server/mysqlRootPassword"), password);

        const auto ports = freePorts();
        const int dbPort = ports.first;
        const int webPort = ports.second;
        QVERIFY(dbPort > 3306 && webPort > 80);
        Server server;
        server.start(QStringLiteral("it's"), QStringLiteral("http://127.0.0.1"), webPort, dbPort,
                     QStringLiteral("vesk_alum"));

        // The launcher creates the data folder on first use and starts the server.
        const QString socket = stack + QStringLiteral("/Mysql/mysql.sock");
        auto ping = [&socket] {
            QProcess admin;
            admin.start(QStringLiteral("mariadb-admin"),
                        {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
                         QStringLiteral("-uroot"), QStringLiteral("ping")});
            return admin.waitForFinished(10000) && admin.exitStatus() == QProcess::NormalExit
                && admin.exitCode() == 0;
        };
        // Its first start creates the data folder: waited for as long as the
        // launcher runs.
        QVERIFY2(waitWhile([&server] { return server.isMysqlRunning(); }, ping, 240000),
                 (readFile(stack + QStringLiteral("/Mysql/install.log")).right(600)
                  + readFile(stack + QStringLiteral("/Mysql/mysqld.err")).right(600))
                     .constData());
        QVERIFY(server.isMysqlRunning());

        // The root password the controller shuts the server down with.
        QProcess sql;
        sql.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
                                              QStringLiteral("-uroot")});
        QVERIFY(sql.waitForStarted());
        sql.write("SET PASSWORD FOR root@localhost = PASSWORD('stack-pw\\'1');\n");
        sql.closeWriteChannel();
        QVERIFY(sql.waitForFinished());
        QCOMPARE(sql.exitCode(), 0);

        const bool apache = QFile::exists(QStringLiteral("/usr/sbin/apache2"))
            && QFile::exists(QStringLiteral("/usr/lib/apache2/modules/libphp8.2.so"));
        if (apache) {
            QNetworkAccessManager net;
            net.setProxy(QNetworkProxy::NoProxy);
            // A server that takes a request and never answers ends the try.
            net.setTransferTimeout(30000);
            QByteArray body;
            const auto probe = [&] {
                QNetworkReply *reply = net.get(QNetworkRequest(
                    QUrl(QStringLiteral("http://127.0.0.1:%1/probe.php").arg(webPort))));
                QEventLoop loop;
                connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                loop.exec();
                body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
                reply->deleteLater();
                return !body.isEmpty();
            };
            QVERIFY(waitWhile([] { return true; }, probe, 120000));
            QCOMPARE(body, QByteArray("it's|127.0.0.1|") + QByteArray::number(dbPort) + "|vesk_alum|php_errors.log");
        } else {
            qWarning("apache2 with PHP is not installed: only the database server is checked");
        }

        server.stop();
        QVERIFY(!server.isMysqlRunning());
        QVERIFY(!ping());
        // Shut down through the control tool with the password, not by a signal.
        const QByteArray log = readFile(stack + QStringLiteral("/Mysql/mysqld.err"));
        QVERIFY2(log.contains("initiated by: root"), log.right(600).constData());
        QProcess pgrep;
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), stack});
        QVERIFY(pgrep.waitForFinished());
        QCOMPARE(pgrep.readAllStandardOutput(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestServerStack)
#include "tst_serverstack.moc"
