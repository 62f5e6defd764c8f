#pragma once

#include <QWidget>

namespace Ui {
class ToolBarWidget;
}
class QPushButton;

// Back, forward and refresh buttons (and a hidden home button) in the
// top-left corner of the tab widget.
class ToolBarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolBarWidget(QWidget *parent = nullptr);
    ~ToolBarWidget() override;

    QPushButton *homeButton() const;
    QPushButton *backButton() const;
    QPushButton *forwardButton() const;
    QPushButton *reloadButton() const;

signals:
    void refresh();
    void goback();
    void goforward();
    void homepage();

private:
    Ui::ToolBarWidget *ui;
};
