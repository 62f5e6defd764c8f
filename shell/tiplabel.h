#pragma once

#include <QWidget>

namespace Ui {
class TipLabel;
}

// The "正在加载..." overlay that a web view shows while a page loads.
//
// It keeps itself above its parent's other children: the web view puts a
// new render widget in whenever its page gets a new renderer (a load, an
// error page), and that widget would otherwise cover the overlay.
class TipLabel : public QWidget
{
    Q_OBJECT

public:
    explicit TipLabel(QWidget *parent = nullptr);
    ~TipLabel() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::TipLabel *ui;
};
