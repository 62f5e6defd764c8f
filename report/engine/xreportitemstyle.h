#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

class XReportEvaluator;

// Result of a label or field item's conditional-format code: lines of
// "tag: value" that may change the font, text colour and background colour.
class XReportItemStyle
{
public:
    XReportItemStyle() = default;

    void setFont(const QFont &font) { m_font = font; }
    QFont font() const { return m_font; }
    QColor foreColor() const { return m_foreColor; }
    bool hasForeColor() const { return m_hasForeColor; }
    QColor backColor() const { return m_backColor; }
    bool hasBackColor() const { return m_hasBackColor; }
    bool fontChanged() const { return m_fontChanged; }
    // Text of the last error.
    QString message() const { return m_message; }

    // Applies the code; true when no line produced an error.
    bool parseFormatCode(const QString &code, XReportEvaluator *evaluator);
    // Applies one tag; false for a tag outside the list.
    bool applyTag(const QString &tag, const QVariant &value);

private:
    bool m_fontChanged = false;
    bool m_hasForeColor = false;
    bool m_hasBackColor = false;
    QFont m_font;
    QColor m_backColor;
    QColor m_foreColor;
    QString m_message;
};
