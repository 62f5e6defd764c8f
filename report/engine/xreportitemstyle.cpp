/*
 * Turns style code, one "tag: value" pair per line, into font and colour settings.
 * parseFormatCode() splits the lines, lets the evaluator resolve tokens and scripts in the value,
 * and passes each pair to applyTag(), which writes the members and the flags telling what was set.
 * Later lines override earlier ones with the same tag. An error does not stop the parsing: the
 * remaining lines are still applied, the result is false and the message is that of the last
 * error.
 */
#include "xreportitemstyle.h"

#include "xreportevaluator.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("XReportItemStyle", text);
}

// Text values convert to booleans as variant text does.
bool toBool(const QVariant &value)
{
    // For values other than booleans only empty text, "0" and "false" in any case are false, so
    // "no" counts as true.
    if (value.type() == QVariant::Bool)
        return value.toBool();
    const QString text = value.toString();
    return !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

int toInt(const QVariant &value)
{
    // Goes through the text form and accepts whole decimal numbers only: "12" gives 12, while
    // "12.5" and "12pt" give 0.
    bool ok = false;
    const int v = value.toString().toInt(&ok, 10);
    return ok ? v : 0;
}

}

bool XReportItemStyle::parseFormatCode(const QString &code, XReportEvaluator *evaluator)
{
    bool result = true;
    // Empty lines stay in the list, so that i + 1 is the line number in the code as written.
    const QStringList lines = code.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        const QString &line = lines.at(i);
        if (line.isEmpty() || line.startsWith(QLatin1String("$V{")))
            continue;
        const QStringList parts = line.split(QLatin1Char(':'));
        const QString tag = parts.value(0).trimmed();
        QString value = parts.size() > 1 ? parts.at(1).trimmed() : QString();
        if (tag.isEmpty()) {
            m_message = tr("Invalid tag or missing colon at line %1").arg(lineNumber);
            result = false;
        }
        if (evaluator) {
            // Tokens are resolved before the brace test below, so a value that becomes "{...}"
            // through a token is run as a script too.
            evaluator->evaluateTokens(value, 1);
            evaluator->evaluateTokens(value, 4);
            evaluator->evaluateTokens(value, 8);
        }
        if (value.isEmpty())
            continue;
        QVariant tagValue = value;
        if (value.startsWith(QLatin1Char('{'))) {
            QVariant scriptResult;
            if (!evaluator || !evaluator->evaluateScript(value, scriptResult)) {
                m_message = tr("Error in script expression at line %1: %2").arg(lineNumber).arg(scriptResult.toString());
                result = false;
            }
            tagValue = scriptResult;
        }
        if (!applyTag(tag, tagValue)) {
            m_message = tr("Invalid tag: %1").arg(tag);
            result = false;
        }
    }
    return result;
}

bool XReportItemStyle::applyTag(const QString &tag, const QVariant &value)
{
    // Tags match in any letter case. False means an unknown tag; a known tag with an unusable
    // value, such as a misspelt colour name, still returns true.
    const QString t = tag.toLower();
    if (t == QLatin1String("color")) {
        QColor color;
        color.setNamedColor(value.toString());
        m_foreColor = color;
        if (color.isValid())
            m_hasForeColor = true;
    } else if (t == QLatin1String("background-color")) {
        QColor color;
        color.setNamedColor(value.toString());
        m_backColor = color;
        if (color.isValid())
            m_hasBackColor = true;
    } else if (t == QLatin1String("font-family")) {
        m_font.setFamily(value.toString());
        m_fontChanged = true;
    } else if (t == QLatin1String("font-bold")) {
        m_font.setWeight(toBool(value) ? QFont::Bold : QFont::Normal);
        m_fontChanged = true;
    } else if (t == QLatin1String("font-italic")) {
        m_font.setItalic(toBool(value));
        m_fontChanged = true;
    } else if (t == QLatin1String("font-underline")) {
        m_font.setUnderline(toBool(value));
        m_fontChanged = true;
    } else if (t == QLatin1String("font-size")) {
        const int size = toInt(value);
        // Zero also stands for text that is no number, so such a size leaves the font and its flag
        // alone.
        if (size >= 1) {
            m_font.setPointSize(size);
            m_fontChanged = true;
        }
    } else if (t == QLatin1String("font-weight")) {
        const int weight = toInt(value);
        if (weight >= 1) {
            // Capped at 99, so a weight of 700 ends up as 99.
            m_font.setWeight(qMin(weight, 99));
            m_fontChanged = true;
        }
    } else if (t == QLatin1String("font-strikeout")) {
        m_font.setStrikeOut(toBool(value));
        m_fontChanged = true;
    } else if (t == QLatin1String("letter-spacing")) {
        // A percentage: 100 keeps the normal spacing.
        m_font.setLetterSpacing(QFont::PercentageSpacing, toInt(value));
        m_fontChanged = true;
    } else if (t == QLatin1String("capitalization")) {
        // The number is taken as the QFont enum value, so 1 means all uppercase; text that is no
        // number gives 0, mixed case.
        m_font.setCapitalization(QFont::Capitalization(toInt(value)));
        m_fontChanged = true;
    } else {
        return false;
    }
    return true;
}
