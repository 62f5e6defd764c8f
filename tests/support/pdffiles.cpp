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

QString waitForPrinted(const QString &folder, const QString &title, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // cups-pdf may add to the title before "-job_<n>".
        const QStringList files = QDir(folder).entryList({title + QStringLiteral("*-job_*.pdf")}, QDir::Files);
        if (!files.isEmpty()) {
            const QString file = QDir(folder).filePath(files.first());
            if (pages(file) > 0)
                return file;
        }
        QTest::qWait(250);
    }
    return QString();
}

}
