/*
 * Checks ProcessList against two kinds of process table: a made-up folder tree laid out like
 * /proc, handed over as the root, and the machine's own table with real children. For the real
 * cases a bash script replaces itself with sleep but keeps its path as argument 0, so the process
 * can be told by folder though its program lives elsewhere. Each started child goes into a shared
 * list that is emptied after every test function, which lets a failing check return early.
 */
#include "processlist.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <csignal>

namespace {

// A failed QVERIFY in here returns from this helper alone: the test counts as failed, but its
// caller carries on without the file.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup);
}

// The state letter stands two characters after the closing parenthesis of the name, as in "12 (a)
// S 1". The last parenthesis is searched for because a name may contain some itself. State Z is a
// child that has ended but has not been waited for; its entry still exists, so opening the file
// proves nothing.
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    return s.mid(s.lastIndexOf(')') + 2, 1) != "Z";
}

}

class TestProcessList : public QObject
{
    Q_OBJECT

private:
    // Owned here and deleted in cleanup(); a child is added before its start is confirmed, so a
    // failed start is freed as well.
    QList<QProcess *> m_started;

    // A fake process entry below `root`.
    void addEntry(const QString &root, qint64 pid, const QString &comm, const QStringList &args,
                  const QString &exe, const QString &cwd)
    {
        const QString dir = root + QLatin1Char('/') + QString::number(pid);
        QDir().mkpath(dir);
        writeFile(dir + QStringLiteral("/comm"), comm.toLocal8Bit() + '\n');
        QByteArray cmdline;
        // A zero byte closes each argument, the last one too: two arguments "a" and "b" give four
        // bytes, and no arguments give an empty file.
        for (const QString &a : args)
            cmdline += a.toLocal8Bit() + '\0';
        writeFile(dir + QStringLiteral("/cmdline"), cmdline);
        if (!exe.isEmpty())
            QFile::link(exe, dir + QStringLiteral("/exe"));
        if (!cwd.isEmpty())
            QFile::link(cwd, dir + QStringLiteral("/cwd"));
    }

    // Starts `script` (a sleeping program named like `name`) in `folder`.
    QProcess *startSleeper(const QString &folder, const QString &name, bool ignoreTerm = false)
    {
        const QString path = folder + QLatin1Char('/') + name;
        // A trap set to the empty string ignores the signal, and ignored signals stay ignored
        // across exec, so sleep takes over the deafness to SIGTERM. A trap with a command would be
        // reset by the exec.
        writeFile(path,
                  QByteArray("#!/bin/bash\n") + (ignoreTerm ? "trap '' TERM\n" : "") + "exec -a \"$0\" sleep 60\n",
                  true);
        auto *p = new QProcess;
        p->start(path, QStringList());
        m_started << p;
        if (!p->waitForStarted(5000))
            return nullptr;
        // Wait until the script has become the sleeper, so no check sees the
        // process halfway through its exec.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(p->processId()));
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            if (comm.open(QIODevice::ReadOnly)) {
                const bool asleep = comm.readAll().trimmed() == "sleep";
                comm.close();
                if (asleep)
                    return p;
            }
            QThread::msleep(10);
        }
        // Timed out: callers have to check for null before using the process.
        return nullptr;
    }

private slots:
    void cleanup()
    {
        for (QProcess *p : qAsConst(m_started)) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        m_started.clear();
    }

    void matches_data()
    {
        QTest::addColumn<QString>("comm");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<bool>("match");
        const QString bin = QStringLiteral("/prog/server/Mysql/bin/k_mysqld.exe");
        QTest::newRow("executable in folder") << "k_mysqld.exe" << QStringList{"k_mysqld.exe"} << bin << "/" << true;
        QTest::newRow("launcher kept its path") << "mariadbd" << QStringList{bin, "--port=7878"}
                                                << "/usr/sbin/mariadbd" << "/prog/server/Mysql/bin" << true;
        // The kernel names a script started by its #! line after the script file, while argument 0
        // is the interpreter. The path in argument 1 therefore counts only when the name agrees,
        // which it does not in the next row, named "other".
        QTest::newRow("script") << "k_mysqld.exe" << QStringList{"/bin/bash", bin, "--port=1"}
                                << "/usr/bin/bash" << "/" << true;
        QTest::newRow("script of another name") << "other" << QStringList{"/bin/bash", bin}
                                                << "/usr/bin/bash" << "/" << false;
        // Joined to its working folder this becomes /prog/server/Mysql/bin/k_mysqld.exe; from
        // /home/u the same argument lands outside /prog.
        QTest::newRow("relative path from working folder") << "mariadbd" << QStringList{"./k_mysqld.exe"}
                                                           << "/usr/sbin/mariadbd" << "/prog/server/Mysql/bin" << true;
        QTest::newRow("relative path elsewhere") << "mariadbd" << QStringList{"./k_mysqld.exe"}
                                                 << "/usr/sbin/mariadbd" << "/home/u" << false;
        QTest::newRow("same name, other folder") << "mariadbd" << QStringList{"/other/server/Mysql/bin/k_mysqld.exe"}
                                                 << "/usr/sbin/mariadbd" << "/other" << false;
        // /prog2 begins with the characters of /prog but is another folder, so a plain text prefix
        // is not enough.
        QTest::newRow("folder name prefix") << "mariadbd" << QStringList{"/prog2/server/k_mysqld.exe"}
                                            << "/usr/sbin/mariadbd" << "/prog2" << false;
        QTest::newRow("bare name only") << "k_mysqld.exe" << QStringList{"k_mysqld.exe"} << "" << "" << false;
        QTest::newRow("name as part of another") << "mariadbd" << QStringList{"/prog/server/k_mysqld.exe.bak"}
                                                 << "/usr/sbin/mariadbd" << "/prog" << false;
        QTest::newRow("no command line") << "k_mysqld.exe" << QStringList() << "" << "" << false;
    }
    void matches()
    {
        QFETCH(QString, comm);
        QFETCH(QStringList, args);
        QFETCH(QString, exe);
        QFETCH(QString, cwd);
        QFETCH(bool, match);
        QTemporaryDir root;
        addEntry(root.path(), 4242, comm, args, exe, cwd);
        const ProcessList list(root.path());
        const QList<ProcessList::Process> all = list.processes();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().pid, qint64(4242));
        QCOMPARE(all.first().name, comm);
        // The closing zero byte must not yield an extra empty argument, and an empty file must
        // yield no arguments.
        QCOMPARE(all.first().arguments, args);
        QCOMPARE(list.isRunning(QStringLiteral("k_mysqld.exe"), QStringLiteral("/prog")), match);
    }

    void scanSkipsOtherEntries()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("self"));
        QDir(root.path()).mkpath(QStringLiteral("sys"));
        writeFile(root.filePath(QStringLiteral("uptime")), "1 2\n");
        addEntry(root.path(), 7, QStringLiteral("a"), {QStringLiteral("/p/a")}, QString(), QString());
        addEntry(root.path(), 8, QStringLiteral("k_apache.exe"),
                 {QStringLiteral("/bin/sh"), QStringLiteral("/p/server/Apache/bin/k_apache.exe")}, QString(), QString());
        const ProcessList list(root.path());
        // Only 7 and 8 count: the other two folders have no numeric name, and uptime is a file.
        QCOMPARE(list.processes().size(), 2);
        const QList<ProcessList::Process> found = list.find(QStringLiteral("k_apache.exe"), QStringLiteral("/p/server"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().pid, qint64(8));
    }

    void realProcesses()
    {
        QTemporaryDir a, b;
        QProcess *mine = startSleeper(a.path(), QStringLiteral("k_apache.exe"));
        QProcess *mine2 = startSleeper(a.path(), QStringLiteral("k_apache.exe"));
        QProcess *other = startSleeper(b.path(), QStringLiteral("k_apache.exe"));
        QVERIFY(mine && mine2 && other);
        // One object is asked before and after the signals, so its answers must come from a fresh
        // look at the table each time.
        const ProcessList list;
        QTRY_COMPARE_WITH_TIMEOUT(list.find(QStringLiteral("k_apache.exe"), a.path()).size(), 2, 20000);
        QCOMPARE(list.find(QStringLiteral("k_apache.exe"), b.path()).size(), 1);
        QVERIFY(!list.isRunning(QStringLiteral("k_mysqld.exe"), a.path()));

        QCOMPARE(list.terminate(QStringLiteral("k_apache.exe"), a.path()), 2);
        QVERIFY(mine->waitForFinished(5000));
        QVERIFY(mine2->waitForFinished(5000));
        QCOMPARE(mine->exitStatus(), QProcess::CrashExit); // ended by a signal
        QVERIFY(alive(other->processId()));
        QVERIFY(!list.isRunning(QStringLiteral("k_apache.exe"), a.path()));
        QVERIFY(list.isRunning(QStringLiteral("k_apache.exe"), b.path()));
    }

    void killsWhatIgnoresTerminate()
    {
        QTemporaryDir a;
        QProcess *stubborn = startSleeper(a.path(), QStringLiteral("k_apache.exe"), true);
        QVERIFY(stubborn);
        const ProcessList list;
        QTRY_VERIFY_WITH_TIMEOUT(list.isRunning(QStringLiteral("k_apache.exe"), a.path()), 20000);
        // The child ignores SIGTERM and sleep would end normally by itself, so the CrashExit below
        // shows that a signal it cannot ignore was sent.
        QCOMPARE(list.terminate(QStringLiteral("k_apache.exe"), a.path(), 300), 1);
        QVERIFY(stubborn->waitForFinished(5000));
        QCOMPARE(stubborn->exitStatus(), QProcess::CrashExit);
        QVERIFY(!list.isRunning(QStringLiteral("k_apache.exe"), a.path()));
    }

    void terminateNothing()
    {
        QTemporaryDir a;
        QCOMPARE(ProcessList().terminate(QStringLiteral("k_apache.exe"), a.path(), 100), 0);
    }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestProcessList)
#include "tst_processlist.moc"
