#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Recording stand-ins for outside programs (helper programs, server
// launchers, xdg-open). A stub is a small executable shell script that, each
// time it runs, appends its working folder and its arguments to
// "<stub path>.calls", prints the given output and exits with the given code.
//
//     ProgramStub::create(prog.filePath("Tessary.exe"));
//     ... code under test starts it (detached or not) ...
//     QVERIFY(ProgramStub::waitForCalls(prog.filePath("Tessary.exe"), 1));
//     const auto calls = ProgramStub::calls(prog.filePath("Tessary.exe"));
//     QCOMPARE(calls.first().args, QStringList{"42"});
//     QCOMPARE(calls.first().workingDir, QDir(prog.path()).canonicalPath());
namespace ProgramStub {

struct Call {
    QString workingDir;   // physical (canonical) path
    QStringList args;     // argv without the program itself
};

// Writes the stub at `path` (parent folders are created) and makes it
// executable. `output` goes to standard output; `sleepSeconds` delays the exit.
bool create(const QString &path, int exitCode = 0, const QByteArray &output = QByteArray(),
            int sleepSeconds = 0);
// Every recorded call, oldest first.
QList<Call> calls(const QString &path);
// Spins the event loop until at least `count` calls are recorded.
bool waitForCalls(const QString &path, int count, int timeoutMs = 5000);
// Forgets the recorded calls.
void clearCalls(const QString &path);

}
