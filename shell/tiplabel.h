#pragma once

#include <QWidget>

namespace Ui {
class TipLabel;
}

// The "正在加载..." overlay that a web view shows while a page loads.
class TipLabel : public QWidget
{
    Q_OBJECT

public:
    explicit TipLabel(QWidget *parent = nullptr);
    ~TipLabel() override;

private:
    Ui::TipLabel *ui;
};
