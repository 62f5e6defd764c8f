/*
 * Fakes outside programs with generated shell scripts and reads back how they were run. The log
 * beside the stub is the only link between the script and the reader, so calls are seen even from
 * detached processes. The script logs before it prints or sleeps, which lets a waiting test see a
 * call while the stub is still running.
 */
#include "programstub.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace ProgramStub {

namespace {

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'.
QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString logPath(const QString &path)
{
    return path + QStringLiteral(".calls");
}

} // namespace

bool create(const QString &path, int exitCode, const QByteArray &output, int sleepSeconds)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;

    // The output lives in its own file, so its bytes need no shell quoting.
    const QString outPath = path + QStringLiteral(".out");
    {
        QFile out(outPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(output) != output.size())
            return false;
    }

    // One record per call: the fields end in NUL, the record in 0x1E.
    QByteArray script = "#!/bin/sh\n";
    // The braces put both printf commands under one redirection; the working folder comes first,
    // then the arguments.
    script += "{ printf '%s\\0' \"$(pwd -P)\" \"$@\"; printf '\\036'; } >> "
              + QFile::encodeName(shellQuote(logPath(path))) + "\n";
    script += "cat " + QFile::encodeName(shellQuote(outPath)) + "\n";
    if (sleepSeconds > 0)
        script += "sleep " + QByteArray::number(sleepSeconds) + "\n";
    script += "exit " + QByteArray::number(exitCode) + "\n";

    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script) != script.size())
        return false;
    // Linux refuses to run a file that is still open for writing, so it is closed before it
    // becomes executable.
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

QList<Call> calls(const QString &path)
{
    QList<Call> result;
    QFile f(logPath(path));
    if (!f.open(QIODevice::ReadOnly))
        return result;
    const QByteArray data = f.readAll();
    for (const QByteArray &record : data.split('\x1e')) {
        if (record.isEmpty())
            continue;
        QList<QByteArray> fields = record.split('\0');
        // The closing NUL yields one empty field too many. Only that one is dropped, so an empty
        // last argument survives.
        if (!fields.isEmpty() && fields.last().isEmpty())
            fields.removeLast();
        if (fields.isEmpty())
            continue;
        Call call;
        call.workingDir = QFile::decodeName(fields.takeFirst());
        for (const QByteArray &arg : fields)
            call.args << QFile::decodeName(arg);
        result << call;
    }
    return result;
}

bool waitForCalls(const QString &path, int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Tested before the clock, so calls already recorded succeed even with a time-out of 0.
        if (calls(path).size() >= count)
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void clearCalls(const QString &path)
{
    QFile::remove(logPath(path));
}

}
