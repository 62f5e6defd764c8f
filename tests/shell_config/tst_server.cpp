/*
 * Drives Server inside a throwaway program folder whose database server, web server and control
 * tool are bash scripts. init() points the environment at fresh folders before it creates the
 * Server, makeStack() fills them, and the scripts inherit the log folder and append what they were
 * called with. runs() turns those logs back into records, so the checks see the working folder,
 * arguments and password each program really got. Both servers run on as sleep and log in their
 * own time, hence the polling checks after a start. cleanup() stops the stack while its folders
 * still exist.
 */
#include "server.h"
#include "smalldisk.h"
#include "xsetting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// The marker keeps an absent file apart from an empty one. It also suits runs(): split into lines
// it matches no keyword, so a program that never ran gives an empty list.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One run of a recording program: its working folder, arguments and the
// database password it found in its environment.
struct Run
{
    QString cwd;
    QStringList args;
    // Holds "<unset>" when MYSQL_PWD was absent; the script's expansion has no colon, so a
    // variable set to nothing stays an empty string.
    QString password;
};

// Each recording program appends a block to "<log folder>/<name>.log".
const char kRecorder[] = R"(#!/bin/bash
log="$CASORA_TEST_LOGS/$(basename "$0").log"
{
    echo "BEGIN"
    echo "cwd=$PWD"
    echo "pwd=${MYSQL_PWD-<unset>}"
    for a in "$@"; do echo "arg=$a"; done
    echo "END"
} >>"$log"
)";

}

class TestServer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    QScopedPointer<QTemporaryDir> m_prog;
    QScopedPointer<QTemporaryDir> m_logs;
    // Declared last, so it is destroyed before the folders it works in.
    QScopedPointer<Server> m_server;

    QString prog(const QString &relative) const { return m_prog->filePath(relative); }
    QString stack(const QString &relative) const { return prog(QStringLiteral("server/") + relative); }

    // A record joins the list only at its END line, so a block still being written is not counted
    // and polling callers never see half a run. The text after the four-character keyword is kept
    // whole: "arg=--port=3306" gives "--port=3306".
    QList<Run> runs(const QString &program) const
    {
        QList<Run> list;
        const QList<QByteArray> lines = readFile(m_logs->filePath(program + QStringLiteral(".log"))).split('\n');
        Run run;
        for (const QByteArray &l : lines) {
            const QString line = QString::fromLocal8Bit(l);
            if (line == QLatin1String("BEGIN"))
                run = Run();
            else if (line.startsWith(QLatin1String("cwd=")))
                run.cwd = line.mid(4);
            else if (line.startsWith(QLatin1String("pwd=")))
                run.password = line.mid(4);
            else if (line.startsWith(QLatin1String("arg=")))
                run.args << line.mid(4);
            else if (line == QLatin1String("END"))
                list << run;
        }
        return list;
    }

    // The stack with templates and recording programs. The servers keep
    // running (as "sleep" under their own name) until they are ended; the
    // control tool's "shutdown" ends the database server like the real one.
    void makeStack()
    {
        // Plain text despite the names. The mixed spellings $app, $App and $APP check that case
        // does not matter, and the $webport in the PHP template checks that it is left alone
        // there.
        writeFile(stack(QStringLiteral("myconf.dll")), "datadir=$app/Mysql/data\nbase=$APP\n");
        writeFile(stack(QStringLiteral("htconf.dll")), "Root \"$App/Apache\"\nListen $webport\nL2 $WEBPORT\n");
        writeFile(stack(QStringLiteral("phpconf.dll")), "error_log=\"$app/php/e.log\"\nport=$webport\n");
        QDir().mkpath(stack(QStringLiteral("Apache/conf")));
        QDir().mkpath(stack(QStringLiteral("php")));
        QDir().mkpath(stack(QStringLiteral("www/src/config")));
        // The shell's pid goes to the file before exec, which keeps the pid, so it is also the pid
        // of the sleeper. The exec passes the script's path as argument 0, which keeps the path
        // visible in the process table.
        writeFile(stack(QStringLiteral("Mysql/bin/k_mysqld.exe")),
                  QByteArray(kRecorder) + "echo $$ > \"$CASORA_TEST_LOGS/mysqld.pid\"\nexec -a \"$0\" sleep 60\n", true);
        writeFile(stack(QStringLiteral("Apache/bin/k_apache.exe")),
                  QByteArray(kRecorder) + "exec -a \"$0\" sleep 60\n", true);
        // Only a last argument of shutdown ends the database server, with SIGTERM to the recorded
        // pid; the port given to the tool plays no part.
        writeFile(stack(QStringLiteral("Mysql/bin/mysqladmin.exe")),
                  QByteArray(kRecorder)
                      + "if [ \"${@: -1}\" = shutdown ]; then kill \"$(cat \"$CASORA_TEST_LOGS/mysqld.pid\")\"; fi\n",
                  true);
    }

private slots:
    void initTestCase()
    {
        // Set once before the first test, so settings stored below the user's configuration folder
        // land in the temporary one.
        qputenv("XDG_CONFIG_HOME", m_settings.path().toLocal8Bit());
    }
    void init()
    {
        m_prog.reset(new QTemporaryDir);
        m_logs.reset(new QTemporaryDir);
        // The Server is told of the program folder only through this variable; the next one
        // reaches the scripts, because child processes inherit the environment.
        qputenv("TALVERN_PROGRAM_DIR", m_prog->path().toLocal8Bit());
        qputenv("CASORA_TEST_LOGS", m_logs->path().toLocal8Bit());
        m_server.reset(new Server);
    }
    void cleanup()
    {
        // The control tool and its logs live in the temporary folders, so the stop has to come
        // before init() replaces them.
        if (m_server)
            m_server->stop();
        m_server.reset();
        // defaultPassword() counts on this: startAndStop() runs before it and stores another
        // password.
        XSetting().setValue(QStringLiteral("server/mysqlRootPassword"), QVariant());
    }

    void instanceIsOne()
    {
        QVERIFY(Server::instance());
        QCOMPARE(Server::instance(), Server::instance());
        QCOMPARE(Server::instance()->databasePort(), 3306);
    }

    void writeConfigsFillsPlaceholders()
    {
        makeStack();
        QVERIFY(m_server->writeConfigs(8080));
        // stack() with an empty string ends in a slash, which is cut off. For a program folder
        // /tmp/x the placeholder becomes /tmp/x/server, not /tmp/x.
        const QByteArray app = stack(QString()).chopped(1).toLocal8Bit();
        QCOMPARE(readFile(stack(QStringLiteral("Mysql/my.ini"))),
                 "datadir=" + app + "/Mysql/data\nbase=" + app + "\n");
        QCOMPARE(readFile(stack(QStringLiteral("Apache/conf/Vostras.conf"))),
                 "Root \"" + app + "/Apache\"\nListen 8080\nL2 8080\n");
        // Only the web server's template gets the port.
        QCOMPARE(readFile(stack(QStringLiteral("php/php.ini"))),
                 "error_log=\"" + app + "/php/e.log\"\nport=$webport\n");
    }

    // The files are written in the order my.ini, Vostras.conf, php.ini, and the first failure ends
    // the chain. Each flag tells whether that file was replaced: without htconf.dll my.ini is new,
    // while the other two stay as they were.
    void writeConfigsChain_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<bool>("myIni");
        QTest::addColumn<bool>("apacheConf");
        QTest::addColumn<bool>("phpIni");
        QTest::newRow("no MySQL template") << "myconf.dll" << false << false << false;
        QTest::newRow("no Apache template") << "htconf.dll" << true << false << false;
        QTest::newRow("no PHP template") << "phpconf.dll" << true << true << false;
        QTest::newRow("no Apache conf folder") << "Apache/conf" << true << false << false;
        QTest::newRow("no php folder") << "php" << true << true << false;
    }
    void writeConfigsChain()
    {
        QFETCH(QString, missing);
        QFETCH(bool, myIni);
        QFETCH(bool, apacheConf);
        QFETCH(bool, phpIni);
        makeStack();
        writeFile(stack(QStringLiteral("Mysql/my.ini")), "old");
        writeFile(stack(QStringLiteral("Apache/conf/Vostras.conf")), "old");
        writeFile(stack(QStringLiteral("php/php.ini")), "old");
        const QString path = stack(missing);
        if (QFileInfo(path).isDir())
            QVERIFY(QDir(path).removeRecursively());
        else
            QVERIFY(QFile::remove(path));
        QVERIFY(!m_server->writeConfigs(80));
        QCOMPARE(readFile(stack(QStringLiteral("Mysql/my.ini"))) != "old", myIni);
        // Removing the folder also removed the old file, so "<missing>" must not pass for a
        // rewrite. my.ini needs no such check, as no row removes its folder.
        const QByteArray conf = readFile(stack(QStringLiteral("Apache/conf/Vostras.conf")));
        QCOMPARE(conf != "old" && conf != "<missing>", apacheConf);
        const QByteArray ini = readFile(stack(QStringLiteral("php/php.ini")));
        QCOMPARE(ini != "old" && ini != "<missing>", phpIni);
    }

    // The database server's folder is on a full disk: its configuration
    // stays as it was, and the chain stops there.
    void writeConfigsOnAFullDisk()
    {
        makeStack();
        // Mounted after makeStack(), so the Mysql folder made there is hidden, while its template
        // lies one level up and stays readable. That leaves the write as the step that fails.
        SmallDisk disk(stack(QStringLiteral("Mysql")), 256);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        writeFile(stack(QStringLiteral("Mysql/my.ini")), "old");
        writeFile(stack(QStringLiteral("Apache/conf/Vostras.conf")), "old");
        writeFile(stack(QStringLiteral("php/php.ini")), "old");
        QVERIFY(disk.leaveFree(0));
        QVERIFY(!m_server->writeConfigs(80));
        QCOMPARE(readFile(stack(QStringLiteral("Mysql/my.ini"))), QByteArray("old"));
        // No half-written or temporary file may stay behind; the bin folder is absent because the
        // mount covers it.
        QCOMPARE(disk.entries(), QStringList{"my.ini"});
        QCOMPARE(readFile(stack(QStringLiteral("Apache/conf/Vostras.conf"))), QByteArray("old"));
        QCOMPARE(readFile(stack(QStringLiteral("php/php.ini"))), QByteArray("old"));
    }

    // The host loses everything up to and including its first //, so "a//b//c" becomes "b//c"; a
    // port or path after it stays. The port number is written as a quoted string, and the space
    // after <?php is part of the expected bytes.
    void writePhpConfig_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "http://backup" << "http://192.168.1.5" << 7878 << "vesk_alum"
                               << "<?php \n return array('type'=>'http://backup','host'=>'192.168.1.5','dbport'=>'7878','dbname'=>'vesk_alum',);";
        QTest::newRow("host with port and path") << "" << "http://192.168.1.5:7877/x" << 3306 << "d"
                                                 << "<?php \n return array('type'=>'','host'=>'192.168.1.5:7877/x','dbport'=>'3306','dbname'=>'d',);";
        QTest::newRow("host without scheme") << "" << "localhost" << 1 << ""
                                             << "<?php \n return array('type'=>'','host'=>'localhost','dbport'=>'1','dbname'=>'',);";
        QTest::newRow("only the first // is cut") << "" << "a//b//c" << 1 << ""
                                                  << "<?php \n return array('type'=>'','host'=>'b//c','dbport'=>'1','dbname'=>'',);";
        // Values go into single-quoted PHP strings, where a backslash is doubled and a quote gets
        // one in front. The name a\'b thus becomes a\\\'b, which PHP reads as the original four
        // characters.
        QTest::newRow("quotes and backslashes escaped")
            << "x');system('id');//" << "http://h'" << 1 << "a\\'b"
            << "<?php \n return array('type'=>'x\\');system(\\'id\\');//','host'=>'h\\'','dbport'=>'1','dbname'=>'a\\\\\\'b',);";
        QTest::newRow("trailing backslash") << "c:\\" << "h" << 1 << "n"
                                            << "<?php \n return array('type'=>'c:\\\\','host'=>'h','dbport'=>'1','dbname'=>'n',);";
        QTest::newRow("Chinese") << "备份" << "h" << 1 << "门窗"
                                 << "<?php \n return array('type'=>'备份','host'=>'h','dbport'=>'1','dbname'=>'门窗',);";
    }
    void writePhpConfig()
    {
        QFETCH(QString, type);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        makeStack();
        QVERIFY(m_server->writePhpConfig(type, host, port, name));
        QCOMPARE(QString::fromLocal8Bit(readFile(stack(QStringLiteral("www/src/config/_config.php")))), expected);
    }

    void writePhpConfigWithoutFolder()
    {
        // makeStack() was not called, so there is no www/src/config; the call has to report
        // failure and leave no file.
        QVERIFY(!m_server->writePhpConfig(QString(), QStringLiteral("h"), 1, QString()));
        QVERIFY(!QFile::exists(stack(QStringLiteral("www/src/config/_config.php"))));
    }

    void startAndStop_data()
    {
        QTest::addColumn<int>("webPort");
        QTest::addColumn<int>("dbPort");
        QTest::addColumn<QString>("listen");
        QTest::addColumn<int>("mysqlPort");
        // The first row passes both ports through. In the second, 70 and 3300 give way to 80 and
        // 3306, and the third shows that those two are accepted as they are.
        QTest::newRow("8080 / 7878") << 8080 << 7878 << "8080" << 7878;
        QTest::newRow("70 / 3300") << 70 << 3300 << "80" << 3306;
        QTest::newRow("80 / 3306") << 80 << 3306 << "80" << 3306;
    }
    void startAndStop()
    {
        QFETCH(int, webPort);
        QFETCH(int, dbPort);
        QFETCH(QString, listen);
        QFETCH(int, mysqlPort);
        makeStack();
        // The quote and the space would be mangled if the password passed unquoted through a
        // shell.
        XSetting().setValue(QStringLiteral("server/mysqlRootPassword"), QStringLiteral("s3cr'et pw"));
        // The servers run in their own bin folders, yet this process must be in its old folder
        // after start() and after stop().
        const QString cwdBefore = QDir::currentPath();

        m_server->start(QStringLiteral("http://backup"), QStringLiteral("http://127.0.0.1:7877"), webPort,
                        dbPort, QStringLiteral("shop"));
        QCOMPARE(QDir::currentPath(), cwdBefore);
        QCOMPARE(m_server->databasePort(), mysqlPort);
        QVERIFY(readFile(stack(QStringLiteral("Apache/conf/Vostras.conf"))).contains("Listen " + listen.toLatin1() + "\n"));
        // The web application is told the port the database server listens on.
        QCOMPARE(readFile(stack(QStringLiteral("www/src/config/_config.php"))),
                 QByteArray("<?php \n return array('type'=>'http://backup','host'=>'127.0.0.1:7877','dbport'=>'")
                     + QByteArray::number(mysqlPort) + "','dbname'=>'shop',);");

        QTRY_COMPARE(runs(QStringLiteral("k_mysqld.exe")).size(), 1);
        QTRY_COMPARE(runs(QStringLiteral("k_apache.exe")).size(), 1);
        const Run mysqld = runs(QStringLiteral("k_mysqld.exe")).first();
        QCOMPARE(mysqld.cwd, stack(QStringLiteral("Mysql/bin")));
        QCOMPARE(mysqld.args, QStringList{QStringLiteral("--port=%1").arg(mysqlPort)});
        QCOMPARE(mysqld.password, QStringLiteral("<unset>"));
        const Run apache = runs(QStringLiteral("k_apache.exe")).first();
        QCOMPARE(apache.cwd, stack(QStringLiteral("Apache/bin")));
        QCOMPARE(apache.args, QStringList());
        // The log block is finished before the script turns into sleep, so a logged run alone does
        // not show that stop() will find the server.
        QTRY_VERIFY(m_server->isMysqlRunning());

        m_server->stop();
        QCOMPARE(QDir::currentPath(), cwdBefore);
        const QList<Run> admin = runs(QStringLiteral("mysqladmin.exe"));
        QCOMPARE(admin.size(), 1);
        QCOMPARE(admin.first().cwd, stack(QStringLiteral("Mysql/bin")));
        // The password reaches the tool through its environment and does not appear among the
        // arguments.
        QCOMPARE(admin.first().args, (QStringList{QStringLiteral("--port=%1").arg(mysqlPort),
                                                  QStringLiteral("-uroot"), QStringLiteral("shutdown")}));
        QCOMPARE(admin.first().password, QStringLiteral("s3cr'et pw"));
        QVERIFY(!m_server->isMysqlRunning());

        // Nothing of the stack is left; a second stop runs nothing.
        m_server->stop();
        QCOMPARE(runs(QStringLiteral("mysqladmin.exe")).size(), 1);
    }

    void defaultPassword()
    {
        QCOMPARE(Server::mysqlRootPassword(), QStringLiteral("vesk_root"));
        XSetting().setValue(QStringLiteral("server/mysqlRootPassword"), QStringLiteral("other"));
        QCOMPARE(Server::mysqlRootPassword(), QStringLiteral("other"));
    }

    void startWithoutApacheTemplateStillStarts()
    {
        makeStack();
        QFile::remove(stack(QStringLiteral("htconf.dll")));
        // The broken chain only costs the files from the Apache one onwards; start() still writes
        // _config.php and launches both programs.
        m_server->start(QString(), QStringLiteral("http://localhost"), 7877, 7878, QStringLiteral("d"));
        QVERIFY(QFile::exists(stack(QStringLiteral("Mysql/my.ini"))));
        QVERIFY(!QFile::exists(stack(QStringLiteral("Apache/conf/Vostras.conf"))));
        QVERIFY(!QFile::exists(stack(QStringLiteral("php/php.ini"))));
        QVERIFY(QFile::exists(stack(QStringLiteral("www/src/config/_config.php"))));
        QTRY_COMPARE(runs(QStringLiteral("k_mysqld.exe")).size(), 1);
        QTRY_COMPARE(runs(QStringLiteral("k_apache.exe")).size(), 1);
    }

    void stopWithNothingRunning()
    {
        makeStack();
        m_server->stop();
        // The tool is in place, so an empty log means it was not called, not that it could not be.
        QVERIFY(runs(QStringLiteral("mysqladmin.exe")).isEmpty());
    }

    // A copy of the stack in another program folder is not ours to stop.
    void stopLeavesOtherFoldersAlone()
    {
        QTemporaryDir otherFolder;
        writeFile(otherFolder.filePath(QStringLiteral("server/Mysql/bin/k_mysqld.exe")),
                  "#!/bin/bash\nexec -a \"$0\" sleep 60\n", true);
        writeFile(otherFolder.filePath(QStringLiteral("server/Apache/bin/k_apache.exe")),
                  "#!/bin/bash\nexec -a \"$0\" sleep 60\n", true);
        // Declared after the folder, so the processes are destroyed first, and a QProcess still
        // running is killed then, even if a check returns early.
        QProcess otherMysql, otherApache;
        otherMysql.start(otherFolder.filePath(QStringLiteral("server/Mysql/bin/k_mysqld.exe")), QStringList());
        otherApache.start(otherFolder.filePath(QStringLiteral("server/Apache/bin/k_apache.exe")), QStringList());
        QVERIFY(otherMysql.waitForStarted(5000) && otherApache.waitForStarted(5000));
        makeStack();

        m_server->stop();
        QVERIFY(runs(QStringLiteral("mysqladmin.exe")).isEmpty());
        // A timeout is the wanted result: the process is still running 300 ms after the stop.
        QVERIFY(!otherMysql.waitForFinished(300));
        QCOMPARE(otherApache.state(), QProcess::Running);
        otherMysql.kill();
        otherApache.kill();
        otherMysql.waitForFinished();
        otherApache.waitForFinished();
    }

    // Servers left over from an earlier run of this program folder are shut
    // down through the default port.
    void stopEndsLeftoversOfOwnFolder()
    {
        makeStack();
        QProcess mysqld, apache;
        // Started by the test and not through m_server, which therefore still has port 3306 and
        // not the 7878 given here.
        mysqld.start(stack(QStringLiteral("Mysql/bin/k_mysqld.exe")), {QStringLiteral("--port=7878")});
        apache.start(stack(QStringLiteral("Apache/bin/k_apache.exe")), QStringList());
        QVERIFY(mysqld.waitForStarted(5000) && apache.waitForStarted(5000));
        QTRY_COMPARE(runs(QStringLiteral("k_mysqld.exe")).size(), 1);
        QTRY_VERIFY(m_server->isMysqlRunning());

        m_server->stop();
        const QList<Run> admin = runs(QStringLiteral("mysqladmin.exe"));
        QCOMPARE(admin.size(), 1);
        QCOMPARE(admin.first().args.value(0), QStringLiteral("--port=3306"));
        QVERIFY(mysqld.waitForFinished(5000));
        QVERIFY(apache.waitForFinished(5000));
    }

    // A web server that this controller started does not outlive it, even
    // when the database server is already gone.
    void stopEndsOwnApacheWithoutMysql()
    {
        makeStack();
        m_server->startApache();
        QTRY_COMPARE(runs(QStringLiteral("k_apache.exe")).size(), 1);
        QVERIFY(!m_server->isMysqlRunning());
        m_server->stop();
        QVERIFY(runs(QStringLiteral("mysqladmin.exe")).isEmpty());
        // pgrep finds nothing once the server is gone, the ! turns that into exit code 0, and
        // execute() returns 0. The ^ ties the match to the start of a command line; without it the
        // shell would be found too, as its own arguments contain the path.
        QTRY_VERIFY(!QProcess::execute(QStringLiteral("/bin/sh"),
                                       {QStringLiteral("-c"), QStringLiteral("! pgrep -f '^%1'").arg(stack(QStringLiteral("Apache/bin/k_apache.exe")))}));
    }

    void restoreServerDir_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("reserve");
        QTest::addColumn<bool>("serverAfter");
        QTest::addColumn<bool>("reserveAfter");
        // The reserve server_b is moved, not copied, and only when there is no server folder. With
        // both present nothing changes.
        QTest::newRow("neither") << false << false << false << false;
        QTest::newRow("only reserve") << false << true << true << false;
        QTest::newRow("only server") << true << false << true << false;
        QTest::newRow("both") << true << true << true << true;
    }
    void restoreServerDir()
    {
        QFETCH(bool, server);
        QFETCH(bool, reserve);
        QFETCH(bool, serverAfter);
        QFETCH(bool, reserveAfter);
        QDir dir(m_prog->path());
        if (server)
            QVERIFY(dir.mkpath(QStringLiteral("server/a")));
        if (reserve)
            QVERIFY(dir.mkpath(QStringLiteral("server_b/b")));
        Server::restoreServerDir();
        QCOMPARE(dir.exists(QStringLiteral("server")), serverAfter);
        QCOMPARE(dir.exists(QStringLiteral("server_b")), reserveAfter);
        if (reserve && !server)
            QVERIFY(dir.exists(QStringLiteral("server/b")));
    }

    // The reserve copy is in place before the templates are read.
    void restoreThenStart()
    {
        makeStack();
        // Renaming leaves a complete stack in server_b, so writeConfigs() finds its templates only
        // if the restore worked.
        QVERIFY(QDir(m_prog->path()).rename(QStringLiteral("server"), QStringLiteral("server_b")));
        Server::restoreServerDir();
        QVERIFY(m_server->writeConfigs(80));
        QVERIFY(QFile::exists(stack(QStringLiteral("php/php.ini"))));
    }
};

// Builds a main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
