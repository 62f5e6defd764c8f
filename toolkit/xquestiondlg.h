#pragma once

#include <QDialog>

namespace Ui {
class XQuestionDlg;
}

// Yes/no question ("询问"). Create on the stack, setInfo(), then ask:
//     XQuestionDlg dlg(this);
//     dlg.setInfo(tr("删除这个模板吗？"));
//     if (dlg.isRejected()) return;
class XQuestionDlg : public QDialog
{
    Q_OBJECT
public:
    explicit XQuestionDlg(QWidget *parent = nullptr);
    ~XQuestionDlg() override;

    // Shown as plain text (markup appears literally).
    void setInfo(const QString &text);
    // Runs the dialog modally; true when it ended rejected ("否", close button, Escape).
    bool isRejected();
    // Runs the dialog modally; true when it ended accepted ("是").
    bool isAccepted();

private:
    Ui::XQuestionDlg *ui;
};
