#include "xcombobox.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWheelEvent>

XComboBox::XComboBox(QWidget *parent)
    : QComboBox(parent)
{
    auto *edit = new QLineEdit(this);
    setLineEdit(edit);
    connect(edit, &QLineEdit::returnPressed, this, &XComboBox::returnPressed);
}

void XComboBox::showMyList()
{
    // A press and a release inside the arrow at the lower right corner: two
    // pixels in from the corner where the style draws the arrow there, else
    // the arrow's centre.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    QPoint at(width() - 2, height() - 2);
    if (!arrow.contains(at))
        at = arrow.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(this, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(this, &release);
}

void XComboBox::setText(const QString &text)
{
    setEditText(text);
}

void XComboBox::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    QComboBox::mousePressEvent(event);
}

void XComboBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed)
        emit clicked();
    m_pressed = false;
    QComboBox::mouseReleaseEvent(event);
}

void XComboBox::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}
