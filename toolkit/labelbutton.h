#pragma once

#include <QLabel>

// A label that acts as a link button: blue, underlined text with the
// pointing-hand cursor; clicked() on a release that follows a press on it.
// In Casora the text turns bold while the pointer is over it.
class LabelButton : public QLabel
{
    Q_OBJECT
public:
    explicit LabelButton(QWidget *parent = nullptr);

    // "color:<colour>;" followed by "text-decoration:underline;" when underlined.
    QString styleSheetText();
    void setColor(const QString &color);
    void setUnderline(bool underline);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_pressed = false;
    bool m_underline = true;
    QString m_color = QStringLiteral("blue");
    QString m_currentStyle;
};
