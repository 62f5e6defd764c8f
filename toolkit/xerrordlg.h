#pragma once

#include <QDialog>

namespace Ui {
class XErrorDlg;
}

// Error details with a yes/no question ("出错啦").
//     XErrorDlg dlg(this);
//     dlg.setInfo(report.lastErrorMsg());
//     dlg.setQuestion(tr("要编辑模板吗？"));
//     if (dlg.isAccepted()) ...
class XErrorDlg : public QDialog
{
    Q_OBJECT
public:
    explicit XErrorDlg(QWidget *parent = nullptr);
    ~XErrorDlg() override;

    void setInfo(const QString &text);
    void setQuestion(const QString &text);
    // Runs the dialog modally; true when it ended accepted ("是").
    bool isAccepted();

private:
    Ui::XErrorDlg *ui;
};
