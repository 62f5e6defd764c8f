/*
 * Finds processes by program file name and folder and ends them. processes() takes a snapshot of
 * the numeric folders under the root, isProgram() judges one entry of it, find() filters with
 * that, and isRunning() and terminate() build on find(). No snapshot is kept between calls, so an
 * answer is as old as its own reading, and a process that ends meanwhile may show up with empty
 * fields.
 */
#include "processlist.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Canonical form of a folder or file path; the path itself when it does not
// exist (a deleted executable still names where it came from).
QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}

bool isBelow(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    QString f = canonical(folder);
    // The closing slash keeps "/opt/app2/x" from counting as below "/opt/app".
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return canonical(path).startsWith(f);
}

// Whether the process still runs; a zombie (ended, not yet reaped by its
// parent) counts as gone.
bool alive(qint64 pid)
{
    // Signal 0 only probes. EPERM means the process exists but may not be signalled by this user.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // The name in parentheses may itself hold ")", so the last one is sought; in "12 (a)b) Z 1"
    // the state letter stands two characters after it.
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

}

ProcessList::ProcessList(const QString &procRoot)
    : m_root(procRoot)
{
}

QList<ProcessList::Process> ProcessList::processes() const
{
    QList<Process> list;
    const QStringList entries = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        const QString dir = m_root + QLatin1Char('/') + entry;
        Process p;
        p.pid = pid;
        p.name = QString::fromLocal8Bit(readAll(dir + QStringLiteral("/comm"))).trimmed();
        QByteArray cmdline = readAll(dir + QStringLiteral("/cmdline"));
        // Each word ends in a zero byte; dropping the last one keeps split() from adding an empty
        // word.
        if (cmdline.endsWith('\0'))
            cmdline.chop(1);
        if (!cmdline.isEmpty()) {
            const QList<QByteArray> words = cmdline.split('\0');
            for (const QByteArray &w : words)
                p.arguments << QString::fromLocal8Bit(w);
        }
        p.executable = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
        p.workingFolder = QFileInfo(dir + QStringLiteral("/cwd")).symLinkTarget();
        list << p;
    }
    return list;
}

bool ProcessList::isProgram(const Process &p, const QString &fileName, const QString &folder)
{
    if (fileName.isEmpty())
        return false;
    QStringList paths;
    paths << p.executable;
    // Yields an empty text when the process has fewer words, and a relative word unchanged when
    // its working folder is unknown.
    auto word = [&p](int i) {
        const QString w = p.arguments.value(i);
        if (w.isEmpty() || QDir::isAbsolutePath(w) || p.workingFolder.isEmpty())
            return w;
        return QDir(p.workingFolder).absoluteFilePath(w);
    };
    paths << word(0);
    // The kernel names a script's process after the script (at most 15 bytes).
    if (!p.name.isEmpty() && fileName.toLocal8Bit().left(15) == p.name.toLocal8Bit())
        paths << word(1);
    // The file name is compared as written, but isBelow() resolves links, so a link in the folder
    // that points outside it does not match.
    for (const QString &path : qAsConst(paths)) {
        if (!path.isEmpty() && QFileInfo(path).fileName() == fileName && isBelow(path, folder))
            return true;
    }
    return false;
}

QList<ProcessList::Process> ProcessList::find(const QString &fileName, const QString &folder) const
{
    QList<Process> found;
    const QList<Process> all = processes();
    for (const Process &p : all) {
        if (isProgram(p, fileName, folder))
            found << p;
    }
    return found;
}

bool ProcessList::isRunning(const QString &fileName, const QString &folder) const
{
    return !find(fileName, folder).isEmpty();
}

int ProcessList::terminate(const QString &fileName, const QString &folder, int waitMs) const
{
    // The list is fixed here, so copies started later are neither awaited nor killed.
    const QList<Process> found = find(fileName, folder);
    for (const Process &p : found)
        ::kill(pid_t(p.pid), SIGTERM);

    QElapsedTimer timer;
    timer.start();
    // Blocks the calling thread, looking every 20 ms. With waitMs 0 there is one look, then
    // SIGKILL for what is still alive.
    for (;;) {
        bool any = false;
        for (const Process &p : found)
            any = any || alive(p.pid);
        if (!any || timer.elapsed() >= waitMs)
            break;
        QThread::msleep(20);
    }
    for (const Process &p : found) {
        if (alive(p.pid))
            ::kill(pid_t(p.pid), SIGKILL);
    }
    return found.size();
}
