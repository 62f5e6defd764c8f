#pragma once

#include <QDialog>

class QTimer;

namespace Ui {
class SendMailDlg;
}

// The small dialog in which the user confirms the recipient and the title
// before the current report is mailed. "发送" hands both on (sSend); the
// report view's answer (doMailSend) hides the dialog or shows "发送失败!"
// for nine seconds. The dialog holds no mail logic and stores nothing; the
// "记住" box is shown but read by nothing.
class SendMailDlg : public QDialog
{
    Q_OBJECT
public:
    explicit SendMailDlg(QWidget *parent = nullptr);
    ~SendMailDlg() override;

    // "<name> 的邮箱" above the address field, and the address itself.
    void setReceiver(const QString &name, const QString &email);
    void setTitle(const QString &title);

    QString email() const;
    QString title() const;
    QString statusText() const;

signals:
    void sSend(const QString &email, const QString &title);

public slots:
    // The outcome of a send request.
    void doMailSend(bool ok);

private slots:
    void doSend();

private:
    Ui::SendMailDlg *ui;
    QTimer *m_statusTimer;
};
