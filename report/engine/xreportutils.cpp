/*
 * Stateless helpers for paths, text files, alignment indexes, packed points, integer lists, random
 * ids and deviation. Path expansion depends on process-wide values: standard folders, an
 * environment variable and application properties, of which setPathProperty() writes those that
 * expandPath() later reads. fileToString() expands its path before opening it, whereas
 * stringToFile() passes the path on as given.
 */
#include "xreportutils.h"

#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextCodec>
#include <QTextStream>
#include <QVariant>

#include <cmath>

namespace XReportUtils {

// Without an application object, or with the property unset, the result is empty, so callers need
// no check of their own.
static QString appProperty(const char *name)
{
    QCoreApplication *app = QCoreApplication::instance();
    return app ? app->property(name).toString() : QString();
}

void expandPath(QString &path)
{
    // Such a path is returned untouched, not even trimmed. The test is case-sensitive.
    if (path.startsWith(QLatin1String("http")))
        return;
    path = path.trimmed();

    const QString temp = QDir::tempPath();
    const QString home = QDir::homePath();
    path.replace(QLatin1String("%TEMP%"), temp);
    path.replace(QLatin1String("{TEMP}"), temp);
    path.replace(QLatin1String("%HOME%"), home);
    path.replace(QLatin1String("{HOME}"), home);
    if (path.contains(QLatin1String("{CURR}")))
        path.replace(QLatin1String("{CURR}"), QDir::currentPath());
    if (path.contains(QLatin1String("{XREPORT_DIR}")))
        path.replace(QLatin1String("{XREPORT_DIR}"), QDir::fromNativeSeparators(qEnvironmentVariable("XREPORT_DIR")));
    if (path.contains(QLatin1String("{ROOT}")))
        path.replace(QLatin1String("{ROOT}"), appProperty("XREPORT_ROOT_DIR"));

    // A relative name that does not exist here belongs to the report's folder.
    // Nothing to resolve against (no report loaded yet) leaves it as it is.
    if (path.isEmpty())
        return;
    QFileInfo info(path);
    // This comes after the macros because an expanded macro can make the path absolute. With
    // REPORT_PATH at /r, logo.png becomes /r/logo.png unless the current folder already has a
    // logo.png.
    if (info.isRelative() && !info.exists()) {
        const QString reportPath = appProperty("REPORT_PATH");
        if (!reportPath.isEmpty())
            path = reportPath + QLatin1Char('/') + path;
    }
}

QString expandedPath(const QString &path)
{
    QString result = path;
    expandPath(result);
    return result;
}

void setPathProperty(const char *name, const QString &filePath)
{
    // A bare file name such as r.xml has the folder ".".
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(name, QFileInfo(filePath).path());
}

bool fileToString(const QString &path, QString &text)
{
    QString name = path.trimmed();
    if (name.isEmpty())
        return false;
    expandPath(name);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The caller's text is cleared only once the file is open, so a failed call leaves it as it
    // was.
    text.clear();
    QTextStream in(&file);
    in.setCodec(QTextCodec::codecForLocale());
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty()) {
            text += line;
            text += QLatin1Char('\n');
        }
    }
    return true;
}

bool stringToFile(const QString &path, const QString &text, const char *codecName)
{
    // A null codec name means UTF-8, and a name Qt does not know falls back to UTF-8 as well.
    QTextCodec *codec = QTextCodec::codecForName(codecName ? codecName : "UTF-8");
    return WholeFile::write(path, codec ? codec->fromUnicode(text) : text.toUtf8());
}

// Index 0 is left, 1 centre and 2 right. Flags are tested in that order, so left wins when several
// are set, and no horizontal flag counts as left.
int horizontalAlignToIndex(int alignment)
{
    if (alignment & Qt::AlignLeft)
        return 0;
    if (alignment & Qt::AlignHCenter)
        return 1;
    if (alignment & Qt::AlignRight)
        return 2;
    return 0;
}

int indexToHorizontalAlign(int index)
{
    switch (index) {
    case 1: return Qt::AlignHCenter;
    case 2: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

// x takes the low 16 bits and y the high ones, so both must lie within -32768 to 32767 to come
// back unchanged. x = -1, y = 2 packs to 131072 - 1 = 131071; packedX() reads the low half 65535
// as -1, and packedY() computes (131071 + 1) / 65536 = 2.
int packPoint(int x, int y)
{
    return int(qint16(y)) * 65536 + int(qint16(x));
}

int packedX(int key)
{
    return int(qint16(quint16(quint32(key) & 0xFFFFu)));
}

int packedY(int key)
{
    // Take the low half off first so that a negative x does not borrow from y.
    return (key - packedX(key)) / 65536;
}

QString intListToString(const QList<int> &list)
{
    QStringList parts;
    parts.reserve(list.size());
    for (int n : list)
        parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

// Replaces the list. Empty pieces are skipped and pieces that are not numbers become 0, so
// "3,,x,7" gives 3, 0, 7.
void stringToIntList(const QString &text, QList<int> &list)
{
    list.clear();
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        list << part.toInt(nullptr, 10);
}

QString randomString(int length)
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString result;
    result.reserve(qMax(0, length));
    // The modulus must equal the number of characters in the alphabet, its closing null excluded.
    // A length of zero or less gives an empty string.
    for (int i = 0; i < length; ++i)
        result += QLatin1Char(alphabet[QRandomGenerator::global()->generate() % 36]);
    return result;
}

double stdDeviation(const QList<double> &values)
{
    // n is a double, so an empty list divides 0.0 by 0.0 without an integer trap. For 1 and 3 the
    // mean is 2, the squares sum to 2, and the result is the root of 2 / 2 = 1.
    const double n = values.size();
    double sum = 0.0;
    for (double v : values)
        sum += v;
    const double mean = sum / n;
    double squares = 0.0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / n);
}

} // namespace XReportUtils
