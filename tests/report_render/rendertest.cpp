/*
 * Reads PDF files back by running the poppler tools and parsing what they print. The public
 * functions share run(), which answers any failure with an empty string, so a missing tool or a
 * broken file appears as no pages, no text or no match rather than as an error of its own.
 */
#include "rendertest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace RenderTest {

QString fixture(const QString &name)
{
    // A folder given directly wins; otherwise the fixtures are looked up in the source tree.
    QString dir = qEnvironmentVariable("TALVERN_RENDER_FIXTURES");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TALVERN_SOURCE_DIR") + QStringLiteral("/tests/report_render/fixtures");
    return QDir(dir).filePath(name);
}

static QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A timeout, a failed start and a non-zero exit all end here, and the callers cannot tell them
    // apart.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &file)
{
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    // Multiline mode lets ^ match at the start of each line, since Pages is not the first line
    // printed.
    const QRegularExpression re(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfPageSize(const QString &file)
{
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    const QRegularExpression re(QStringLiteral("^Page size:\\s+([0-9.]+ x [0-9.]+ pts)"),
                                QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(info);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString pdfText(const QString &file, int page)
{
    QStringList args{QStringLiteral("-layout")};
    // First and last page are set to the same number to get a single page.
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The final dash sends the text to standard output, where run() collects it.
    args << file << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
}

QStringList pdfLines(const QString &file, int page)
{
    QStringList lines;
    const QStringList raw = pdfText(file, page).split(QLatin1Char('\n'));
    for (QString line : raw) {
        line = line.simplified();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

double pdfWordTopMM(const QString &file, int page, const QString &word)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                          QString::number(page), QStringLiteral("-l"),
                                                          QString::number(page), file, QStringLiteral("-")});
    const QRegularExpression re(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // PDF lengths are points, 72 to the inch: 42.52 points become 15.0 mm.
        if (m.captured(2) == word)
            return m.captured(1).toDouble() * 25.4 / 72.0;
    }
    return -1;
}

bool containsInOrder(const QString &text, const QStringList &needles, QString *missing)
{
    int from = 0;
    for (const QString &needle : needles) {
        const int at = text.indexOf(needle, from);
        if (at < 0) {
            if (missing)
                *missing = needle;
            return false;
        }
        // The search goes on behind the match, so a repeated needle needs a second occurrence.
        from = at + needle.size();
    }
    return true;
}

QString binDir()
{
    return qEnvironmentVariable("TALVERN_BUILD_BIN");
}

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure too.
    return f.write(bytes) == bytes.size();
}

} // namespace RenderTest
