// Template files: where a template lives and the two rewrites of old files.
#include "reportview.h"

#include "programdir.h"
#include "savefile.h"
#include "toolkitflavour.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Maps template names to files in the template folder and renames old SQL tables inside them.
// reportFilePath() checks each name first, and its empty result tells callers that the name was
// refused. Both rewrites read the whole text, look for the old table as a whole word and return
// false without writing when it is absent. runAndShow() relies on that answer: only a true from
// rewriteTempTableSql() leads to a second run.
bool readTemplate(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    *text = QString::fromUtf8(file.readAll());
    return true;
}

bool writeTemplate(const QString &path, const QString &text, QString *error)
{
    return Toolkit::writeWholeFile(path, text.toUtf8(), error);
}

// A whole word: preceded and followed by a character that is neither a
// letter, a digit nor "_" (so a name at the very start or end never matches).
QRegularExpression wholeWord(const QString &word)
{
    // The lookarounds check the neighbours without consuming them, so a replacement leaves them in
    // place. " order_tmp " matches, "order_tmp_1" does not, because "_" counts as a word
    // character.
    return QRegularExpression(QStringLiteral("(?<=[^\\w])") + QRegularExpression::escape(word)
                                  + QStringLiteral("(?=[^\\w])"),
                              QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace

QString ReportView::reportsDir()
{
    return ProgramDir::filePath(Toolkit::isTivolen() ? QStringLiteral("report2") : QStringLiteral("reports"));
}

bool ReportView::isValidTemplateName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."))
        && !name.contains(QChar(0));
}

QString ReportView::invalidNameMessage(const QString &name)
{
    return QCoreApplication::translate("ReportView", "模板名称无效: %1").arg(name);
}

QString ReportView::reportFilePath(const QString &name)
{
    if (!isValidTemplateName(name))
        return QString();
    // The comparison is case-sensitive and looks at the last suffix only: "a.xml" stays, "v1.2"
    // becomes "v1.2.xml" and "a.XML" becomes "a.XML.xml".
    const bool hasSuffix = QFileInfo(name).suffix() == QLatin1String("xml");
    return reportsDir() + QLatin1Char('/') + name + (hasSuffix ? QString() : QStringLiteral(".xml"));
}

bool ReportView::reportFileExists(const QString &name)
{
    const QString path = reportFilePath(name);
    // A folder of that name does not count as a template.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool ReportView::isSqlTemplate(const QString &name)
{
    const QString path = reportFilePath(name);
    QString text;
    return !path.isEmpty() && readTemplate(path, &text) && text.contains(QLatin1String("type=\"sql\""));
}

bool ReportView::rewriteTempTableSql(const QString &path, QString *error)
{
    QString text;
    if (!readTemplate(path, &text))
        return false;
    const QRegularExpression table = wholeWord(QStringLiteral("order_tmp"));
    if (!text.contains(table))
        return false;
    // The new name puts "_" right after order_tmp, so the pattern no longer matches it and the
    // suffix is not added twice.
    text.replace(table, QStringLiteral("order_tmp_$P{uid}"));
    return writeTemplate(path, text, error);
}

bool ReportView::rewriteFinanceSql(const QString &path, QString *error)
{
    QString text;
    if (!readTemplate(path, &text))
        return false;
    // order_group decides for the whole file: a template that has only group_id is left unchanged.
    const QRegularExpression group = wholeWord(QStringLiteral("order_group"));
    if (!text.contains(group))
        return false;
    text.replace(group, QStringLiteral("finance_order_group"));
    // ".group_id" is a whole word too: the "." stays and the name changes.
    text.replace(wholeWord(QStringLiteral("group_id")), QStringLiteral("finance_group_id"));
    return writeTemplate(path, text, error);
}
