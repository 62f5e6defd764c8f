#pragma once

#include <QDialog>

namespace Ui {
class XErrorDlg;
}

// Error details with a yes/no question ("出错啦"), or with one closing
// button when nothing is asked.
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
    // Runs the dialog modally for a failure that asks nothing: one button,
    // "确定", closes it.
    void showFailure();

private:
    Ui::XErrorDlg *ui;
};
