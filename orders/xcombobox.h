#pragma once

#include <QComboBox>

class QLineEdit;

// An editable combo box with a line edit of its own. The mouse wheel never
// changes its entry (a surrounding scroll area scrolls instead), clicked()
// follows a press and release on it, and showMyList() opens the list as a
// click on the arrow does.
class XComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit XComboBox(QWidget *parent = nullptr);

signals:
    void clicked();
    void focused();
    // Return or Enter in the line edit.
    void returnPressed();

public slots:
    void showMyList();
    // Sets the edit text; the current entry stays.
    void setText(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_pressed = false;
};

// The combo box of an order attribute editor.
class OrderAttrComboBox : public XComboBox
{
    Q_OBJECT
public:
    using XComboBox::XComboBox;
};
