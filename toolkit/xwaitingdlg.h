#pragma once

#include <QDialog>

class QMovie;

namespace Ui {
class XWaitingDlg;
}

// "Please wait" box ("友情提示") with an animation. Show it without a modal
// loop, do the long work, then close it:
//     XWaitingDlg wait(this);
//     wait.setInfo(tr("正在压缩,请稍等..."));
//     wait.show();
//     ... work ...
//     wait.close();
class XWaitingDlg : public QDialog
{
    Q_OBJECT
public:
    explicit XWaitingDlg(QWidget *parent = nullptr);
    ~XWaitingDlg() override;

    void setInfo(const QString &text);

private:
    Ui::XWaitingDlg *ui;
    QMovie *m_movie;
};
