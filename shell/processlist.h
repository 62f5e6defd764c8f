#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The machine's running processes, read from /proc. It answers whether a
// program of a given file name that lives in a given folder is running, and
// ends such programs. Processes of the same name elsewhere are never touched.
//
// A process counts as program NAME of folder F when its executable, its
// first command-line word, or (for a script, whose process name is the
// script's file name) its second command-line word is a path below F whose
// file name is NAME. Relative words are taken from the process's working
// folder. Launchers that hand over to another program keep their own path
// as the first command-line word (bash: exec -a "$0").
class ProcessList
{
public:
    struct Process
    {
        qint64 pid = 0;
        QString name;          // /proc/PID/comm
        QStringList arguments; // /proc/PID/cmdline
        QString executable;    // target of /proc/PID/exe (empty when unreadable)
        QString workingFolder; // target of /proc/PID/cwd (empty when unreadable)
    };

    // `procRoot` is the proc file system; tests pass a folder of their own.
    explicit ProcessList(const QString &procRoot = QStringLiteral("/proc"));

    QList<Process> processes() const;
    static bool isProgram(const Process &process, const QString &fileName, const QString &folder);

    // Running processes of the program `fileName` below `folder`.
    QList<Process> find(const QString &fileName, const QString &folder) const;
    bool isRunning(const QString &fileName, const QString &folder) const;

    // Asks every such process to end (SIGTERM), waits up to `waitMs` for them
    // to go and kills what is left (SIGKILL). Returns how many were found.
    int terminate(const QString &fileName, const QString &folder, int waitMs = 10000) const;

private:
    QString m_root;
};
