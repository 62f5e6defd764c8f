#include "pdffiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace PdfFiles {

int pages(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString text(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

namespace {

// True while the tests' print queue still holds jobs that are not done: on a
// busy machine the queue works through the jobs of every test in turn.
bool queueBusy()
{
    const QString printer = qEnvironmentVariable("TALVERN_TEST_PRINTER");
    if (printer.isEmpty())
        return false;
    QProcess p;
    p.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), printer});
    if (!p.waitForFinished(30000))
        return true;
    return !p.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

QString waitForPrinted(const QString &folder, const QString &title, int timeoutMs)
{
    // cups-pdf may add to the title before "-job_<n>"; a file counts once it
    // is complete.
    const auto printed = [&folder, &title]() {
        const QStringList files = QDir(folder).entryList({title + QStringLiteral("*-job_*.pdf")}, QDir::Files);
        const QString file = files.isEmpty() ? QString() : QDir(folder).filePath(files.first());
        return !file.isEmpty() && pages(file) > 0 ? file : QString();
    };
    // Past the time-out, looked for as long as the queue still has jobs to
    // do; the cap only ends a hang.
    constexpr qint64 hangMs = 600000;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs || (timer.elapsed() < hangMs && queueBusy())) {
        const QString file = printed();
        if (!file.isEmpty())
            return file;
        QTest::qWait(250);
    }
    // The last job may have just left the queue.
    return printed();
}

}
