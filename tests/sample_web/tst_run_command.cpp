// The README's run command as root gives it: `bash scripts/run.sh` on a
// sample folder of the test's own, with the build this test belongs to (no
// package install, no build). No program of the run is root's: Casora, the
// browser engine's processes and the sample's Apache and MariaDB run as the
// user who called sudo, or else as the system user "talvern", from a copy
// of the programs outside the build folder, and the browser engine keeps its
// sandbox where the machine gives that user namespaces. The sample page
// shows on the test's display (checked on screen), closing Casora's window
// ends the run with status 0 and stops the stack, the folder is the user's
// alone, and a second run finds the sample database as the first left it.
#include "casoraprocess.h"
#include "samplefolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The start page's "标注图片" buttons, orange once the page has its bridge.
const QColor kPhotoButton(0xef, 0x6c, 0x00);
const QString kTestUser = QStringLiteral("talvern-tester");

struct Account
{
    bool exists = false;
    uint uid = 0;
    uint gid = 0;
};

Account account(const QString &name)
{
    Account a;
    if (const passwd *entry = ::getpwnam(name.toLocal8Bit().constData())) {
        a.exists = true;
        a.uid = entry->pw_uid;
        a.gid = entry->pw_gid;
    }
    return a;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString readLink(const QString &path)
{
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString();
}

// A process as /proc shows it to root.
struct Process
{
    qint64 pid = 0;
    qint64 parent = 0;
    QList<uint> uids; // real, effective, saved, file system
    QStringList arguments;
    QString executable;
    QString userNamespace;
    int seccomp = 0;

    // The program's name as its command line gives it (the stack's
    // launchers keep theirs: k_apache.exe, k_mysqld.exe).
    QString name() const { return QFileInfo(arguments.value(0)).fileName(); }
    QString describe() const
    {
        QStringList ids;
        for (const uint id : uids)
            ids << QString::number(id);
        return QStringLiteral("%1 (uids %2): %3").arg(pid).arg(ids.join(QLatin1Char(' ')), arguments.join(QLatin1Char(' ')).left(100));
    }
};

// The process, or one with pid 0 when it is gone.
Process readProcess(qint64 pid)
{
    Process p;
    const QString dir = QStringLiteral("/proc/%1/").arg(pid);
    const QByteArray stat = readFile(dir + QStringLiteral("stat"));
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return p;
    p.parent = stat.mid(close + 2).split(' ').value(1).toLongLong();
    for (const QByteArray &line : readFile(dir + QStringLiteral("status")).split('\n')) {
        if (line.startsWith("Uid:")) {
            for (const QByteArray &id : line.mid(4).simplified().split(' '))
                p.uids << id.toUInt();
        } else if (line.startsWith("Seccomp:")) {
            p.seccomp = line.mid(8).trimmed().toInt();
        }
    }
    QByteArray cmdline = readFile(dir + QStringLiteral("cmdline"));
    if (cmdline.endsWith('\0'))
        cmdline.chop(1);
    for (const QByteArray &word : cmdline.split('\0'))
        p.arguments << QString::fromLocal8Bit(word);
    p.executable = readLink(dir + QStringLiteral("exe"));
    p.userNamespace = readLink(dir + QStringLiteral("ns/user"));
    p.pid = pid;
    return p;
}

QList<Process> allProcesses()
{
    QList<Process> all;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const Process p = readProcess(pid);
        if (p.pid)
            all << p;
    }
    return all;
}

// Every process below `root`, `root` itself left out.
QList<Process> descendants(qint64 root)
{
    const QList<Process> all = allProcesses();
    QSet<qint64> tree{root};
    QList<Process> found;
    for (bool grown = true; grown;) {
        grown = false;
        for (const Process &p : all) {
            if (!tree.contains(p.pid) && tree.contains(p.parent)) {
                tree.insert(p.pid);
                found << p;
                grown = true;
            }
        }
    }
    return found;
}

// The first process below `root` that runs `name`; pid 0 when none does.
Process program(qint64 root, const QString &name)
{
    for (const Process &p : descendants(root)) {
        if (p.name() == name)
            return p;
    }
    return Process();
}

// Whether the machine gives the user user namespaces (the browser engine's
// sandbox needs them).
bool userNamespacesFor(const Account &user)
{
    QProcess probe;
    probe.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(user.uid), QStringLiteral("--regid=%1").arg(user.gid),
                                           QStringLiteral("--clear-groups"), QStringLiteral("unshare"), QStringLiteral("--user"),
                                           QStringLiteral("--map-root-user"), QStringLiteral("--pid"), QStringLiteral("--net"),
                                           QStringLiteral("--fork"), QStringLiteral("true")});
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// Entries below the folder (and the folder) that root owns.
QStringList rootOwned(const QString &folder)
{
    QStringList found;
    QStringList paths{folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : paths) {
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == 0)
            found << path;
    }
    return found;
}

// The sample database through the site's own account (all rights on it).
QSqlDatabase webAccount(const SampleFolder &sample)
{
    const QString name = QStringLiteral("run_command_web");
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(sample.dbPort());
    db.setDatabaseName(QStringLiteral("talvern_sample"));
    db.setUserName(sample.iniValue(QStringLiteral("settings/sample-accounts.ini"), QStringLiteral("web_user")));
    db.setPassword(sample.iniValue(QStringLiteral("settings/sample-accounts.ini"), QStringLiteral("web_password")));
    return db;
}

// Runs one statement (or a query, whose first column it gives) on the
// sample database; `error` gets what failed.
QStringList sampleSql(const SampleFolder &sample, const QString &statement, QString *error)
{
    QStringList values;
    {
        QSqlDatabase db = webAccount(sample);
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(statement))
                *error = query.lastError().text();
            while (query.isSelect() && query.next())
                values << query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("run_command_web"));
    return values;
}

}

class TestRunCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runsNothingAsRoot_data();
    void runsNothingAsRoot();

private:
    // One run of the command: checked while the page shows, then ended by
    // closing Casora's window. The first run leaves `marker` in the
    // database, the second finds it.
    void runOnce(SampleFolder &sample, const QProcessEnvironment &env, const QString &user, int run, const QString &marker);

    QString m_build;
    QString m_script;
};

void TestRunCommand::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("the run command is tested as root starts it (the test run is root's)");
    QVERIFY2(SampleFolder::missing(true).isEmpty(), qPrintable(SampleFolder::missing(true) + " is needed"));
    QVERIFY2(account(kTestUser).exists, "the test user talvern-tester is missing (scripts/test-services.sh makes it)");
    m_build = QFileInfo(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/..")).canonicalFilePath();
    m_script = qEnvironmentVariable("TALVERN_SOURCE_DIR") + QStringLiteral("/scripts/run.sh");
    QVERIFY(!m_build.isEmpty());
    QVERIFY(QFileInfo::exists(m_script));
}

void TestRunCommand::runsNothingAsRoot_data()
{
    QTest::addColumn<QString>("sudoUser");  // SUDO_USER, unset when empty
    QTest::addColumn<QString>("runUser");   // TALVERN_RUN_USER, unset when empty
    QTest::addColumn<bool>("earlierRootRun"); // the folder was laid out by root
    QTest::addColumn<QString>("expected");  // the user the programs run as

    QTest::newRow("root alone: the system user") << QString() << QString() << false << "talvern";
    QTest::newRow("through sudo: its caller") << kTestUser << QString() << false << kTestUser;
    QTest::newRow("folder of a root run, sudo from root: handed over to the system user")
        << "root" << QString() << true << "talvern";
    QTest::newRow("TALVERN_RUN_USER chooses over the caller") << kTestUser << "talvern" << false << "talvern";
}

void TestRunCommand::runsNothingAsRoot()
{
    QFETCH(QString, sudoUser);
    QFETCH(QString, runUser);
    QFETCH(bool, earlierRootRun);
    QFETCH(QString, expected);

    SampleFolder sample;
    if (earlierRootRun) {
        // Laid out as a run as root used to: root's folder, its database
        // made for root.
        QString error;
        QVERIFY2(sample.layout(&error), qPrintable(error));
        QCOMPARE(QFileInfo(sample.path()).ownerId(), 0u);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // CMake gives web tests this; the run command decides for itself.
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.remove(QStringLiteral("SUDO_USER"));
    env.remove(QStringLiteral("TALVERN_RUN_USER"));
    if (!sudoUser.isEmpty())
        env.insert(QStringLiteral("SUDO_USER"), sudoUser);
    if (!runUser.isEmpty())
        env.insert(QStringLiteral("TALVERN_RUN_USER"), runUser);
    env.insert(QStringLiteral("TALVERN_SKIP_INSTALL"), QStringLiteral("1"));
    env.insert(QStringLiteral("TALVERN_SKIP_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("BUILD_DIR"), m_build);
    env.insert(QStringLiteral("TALVERN_SAMPLE_DIR"), sample.path());
    env.insert(QStringLiteral("TALVERN_SAMPLE_WEB_PORT"), QString::number(sample.webPort()));
    env.insert(QStringLiteral("TALVERN_SAMPLE_DB_PORT"), QString::number(sample.dbPort()));

    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (int run = 1; run <= 2; ++run) {
        runOnce(sample, env, expected, run, marker);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestRunCommand::runOnce(SampleFolder &sample, const QProcessEnvironment &env, const QString &user, int run,
                             const QString &marker)
{
    QProcess command;
    command.setProcessEnvironment(env);
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    // Whatever a failed check leaves running is ended: the command first
    // (it passes the signal on and stops the stack), then what is left.
    auto cleanup = qScopeGuard([&command, &sample] {
        if (command.state() != QProcess::NotRunning) {
            ::kill(pid_t(command.processId()), SIGTERM);
            if (!command.waitForFinished(60000)) {
                for (const Process &p : descendants(command.processId()))
                    ::kill(pid_t(p.pid), SIGKILL);
                command.kill();
                command.waitForFinished();
            }
        }
        for (const QString &line : sample.serverProcesses())
            ::kill(pid_t(line.section(QLatin1Char(' '), 0, 0).toLongLong()), SIGKILL);
    });
    command.start(QStringLiteral("bash"), {m_script});
    QVERIFY(command.waitForStarted());

    QVERIFY2(sample.waitForSite(300000), "the sample site answers");
    QVERIFY2(command.state() == QProcess::Running, "the run command runs");
    const Account expected = account(user);
    QVERIFY2(expected.exists, qPrintable(user + " exists"));
    QVERIFY(expected.uid != 0);

    // Casora's window shows the sample page on the test's display.
    Process casora;
    QTRY_VERIFY_WITH_TIMEOUT((casora = program(command.processId(), QStringLiteral("casora"))).pid != 0, 60000);
    const WId window = Screen::largestWindow(casora.pid, 120000);
    QVERIFY2(window, "Casora's window shows");
    Screen::fillScreen(window);
    auto pageReady = [](const QImage &shot) { return Screen::count(shot, kPhotoButton) > 8 * 300; };
    const QImage shot = Screen::grabUntil(window, pageReady, 120000);
    QString row = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(':'), 0, 0);
    row.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QString file = SampleFolder::screenshotPath(QStringLiteral("run-command-%1-%2.png").arg(row).arg(run));
    QFile::remove(file);
    QVERIFY(shot.save(file));
    QVERIFY2(pageReady(shot), qPrintable(QStringLiteral("orange pixels: %1 (%2)").arg(Screen::count(shot, kPhotoButton)).arg(file)));

    // Every process of the run, and every process of the sample's stack,
    // is the user's; all that is wrong with the run is told at once.
    QStringList wrong;
    QStringList notTheUsers;
    const QList<Process> processes = descendants(command.processId());
    QList<Process> checked = processes;
    for (const QString &line : sample.serverProcesses())
        checked << readProcess(line.section(QLatin1Char(' '), 0, 0).toLongLong());
    QSet<QString> names;
    for (const Process &p : checked) {
        names << p.name();
        if (p.pid && p.uids != QList<uint>{expected.uid, expected.uid, expected.uid, expected.uid})
            notTheUsers << QStringLiteral("not %1's: %2").arg(user, p.describe());
    }
    for (const char *program : {"casora", "QtWebEngineProcess", "k_apache.exe", "k_mysqld.exe"}) {
        if (!names.contains(QLatin1String(program)))
            wrong << QStringLiteral("no %1 among: %2").arg(QLatin1String(program), names.values().join(QLatin1Char(' ')));
    }

    // Casora runs from a copy that the user can reach, not from the build.
    const QString executable = QFileInfo(casora.executable).canonicalFilePath();
    if (executable.isEmpty() || executable.startsWith(m_build + QLatin1Char('/')))
        wrong << QStringLiteral("Casora runs from the build: ") + casora.executable;

    // The browser engine's sandbox: no process of the engine without it,
    // and a renderer in a user namespace of its own under its system call
    // filter.
    if (userNamespacesFor(expected)) {
        bool sandboxed = false;
        for (const Process &p : processes) {
            if (p.name() != QLatin1String("QtWebEngineProcess"))
                continue;
            if (p.arguments.contains(QLatin1String("--no-sandbox")))
                wrong << QStringLiteral("no sandbox: ") + p.describe();
            sandboxed = sandboxed || (p.userNamespace != casora.userNamespace && p.seccomp == 2);
        }
        if (!sandboxed)
            wrong << QStringLiteral("no renderer runs in the browser engine's sandbox");
    } else {
        qInfo("%s has no user namespaces here: the sandbox is not checked", qPrintable(user));
    }
    wrong << notTheUsers;
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

    // The database of the first run is the second's.
    QString error;
    if (run == 1) {
        sampleSql(sample, QStringLiteral("CREATE TABLE run_marker (token VARCHAR(64) NOT NULL)"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        sampleSql(sample, QStringLiteral("INSERT INTO run_marker VALUES ('%1')").arg(marker), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    } else {
        QCOMPARE(sampleSql(sample, QStringLiteral("SELECT token FROM run_marker"), &error), QStringList{marker});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Closing the window (its own close button, at the right end of its
    // title bar) ends the run, and the stack with it.
    const QImage before = Screen::grabUntil(window, [](const QImage &) { return true; });
    // Again should the click come before the window takes input.
    for (int attempt = 0; attempt < 3 && command.state() != QProcess::NotRunning; ++attempt) {
        Screen::click(window, QPoint(before.width() - 16, 12));
        command.waitForFinished(60000);
    }
    QVERIFY2(command.state() == QProcess::NotRunning, "the run command ends with Casora");
    QCOMPARE(command.exitStatus(), QProcess::NormalExit);
    QCOMPARE(command.exitCode(), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(sample.serverProcesses().isEmpty(), qPrintable(sample.serverProcesses().join('\n')), 30000);
    int status = 0;
    SampleFolder::get(sample.url(), &status, 5000);
    QCOMPARE(status, 0);

    // Nothing in the folder is root's.
    QCOMPARE(QFileInfo(sample.path()).ownerId(), expected.uid);
    QCOMPARE(rootOwned(sample.path()).mid(0, 10), QStringList());
}

QTEST_MAIN(TestRunCommand)
#include "tst_run_command.moc"
