/*
 * Finds a database server by scanning the process table and freezes it with signals. The flag set
 * by a successful stop is what entitles resume, and through it the destructor, to send the
 * continue signal.
 */
#include "serverstop.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>

#include <csignal>

pid_t ServerStop::serverPid(int port)
{
    const QByteArray portArgument = "--port=" + QByteArray::number(port);
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool numeric = false;
        const pid_t pid = it.fileName().toInt(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(it.filePath() + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments with NUL, so the port is compared as a whole
        // argument: --port=330 does not match --port=3306.
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.isEmpty() || !args.first().endsWith("mariadbd"))
            continue;
        if (args.contains(portArgument))
            return pid;
    }
    return 0;
}

ServerStop::ServerStop(pid_t pid)
    : m_pid(pid)
{
}

ServerStop::~ServerStop()
{
    resume();
}

bool ServerStop::stop()
{
    // kill() takes 0 and negative numbers as process groups; 0 would freeze the test itself.
    if (m_pid <= 0)
        return false;
    const bool stopped = ::kill(m_pid, SIGSTOP) == 0;
    if (stopped)
        m_stopped = true;
    return stopped;
}

void ServerStop::resume()
{
    // The exchange lets one caller win when several threads resume at once, and makes repeated
    // calls harmless.
    if (m_stopped.exchange(false))
        ::kill(m_pid, SIGCONT);
}
