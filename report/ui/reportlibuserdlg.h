#pragma once

#include <QDialog>

namespace Ui {
class ReportLibUserDlg;
}

// The engineer's login to the shared template library. "确定" sends the
// name and password to the portal; the reply "yes" accepts the dialog, any
// other reply rejects it. The password lives only in this dialog's field.
class ReportLibUserDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ReportLibUserDlg(QWidget *parent = nullptr);
    ~ReportLibUserDlg() override;

    QString userName() const;

private slots:
    void doOk();

private:
    Ui::ReportLibUserDlg *ui;
};
