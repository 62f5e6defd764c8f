#pragma once

#include <QDialog>

namespace Ui {
class XInfoDlg;
}

// Information message ("提示") with one "确定" button. Constructing one
// sounds the system beep.
//     XInfoDlg::information(tr("保存成功"), this);
class XInfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit XInfoDlg(QWidget *parent = nullptr);
    ~XInfoDlg() override;

    // Plain or rich text, as the label detects it.
    void setInfo(const QString &text);

    static void showInformation(QWidget *parent, const QString &title, const QString &text);
    static void information(const QString &text, QWidget *parent = nullptr,
                            const QString &title = tr("提示"));

private:
    Ui::XInfoDlg *ui;
};
