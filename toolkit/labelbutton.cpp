/*
 * Builds the label's style sheet from its colour and underline state and applies it again whenever
 * either changes. styleSheetText() also stores its result in m_currentStyle, the base to which the
 * hover handlers add bold and later return.
 */
#include "labelbutton.h"

#include "toolkitflavour.h"

LabelButton::LabelButton(QWidget *parent)
    : QLabel(parent)
{
    setStyleSheet(styleSheetText());
    setCursor(Qt::PointingHandCursor);
}

QString LabelButton::styleSheetText()
{
    QString style = tr("color:%1;").arg(m_color);
    if (m_underline)
        style += QStringLiteral("text-decoration:underline;");
    m_currentStyle = style;
    return style;
}

void LabelButton::setColor(const QString &color)
{
    m_color = color;
    setStyleSheet(styleSheetText());
}

void LabelButton::setUnderline(bool underline)
{
    m_underline = underline;
    setStyleSheet(styleSheetText());
}

void LabelButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    QLabel::mousePressEvent(event);
}

void LabelButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed)
        emit clicked();
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
}

void LabelButton::enterEvent(QEvent *event)
{
    // Bold goes into a temporary string, so m_currentStyle stays plain and repeated entries cannot
    // pile up the rule.
    if (!Toolkit::isTivolen())
        setStyleSheet(m_currentStyle + QStringLiteral("font-weight:bold;"));
    QLabel::enterEvent(event);
}

void LabelButton::leaveEvent(QEvent *event)
{
    if (!Toolkit::isTivolen())
        setStyleSheet(m_currentStyle);
    QLabel::leaveEvent(event);
}
