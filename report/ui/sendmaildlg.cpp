/*
 * Fills the mail dialog and lets one send request run at a time. A click locks the button and
 * emits the address and title; whoever handles sSend must answer through doMailSend(), which alone
 * unlocks it.
 */
#include "sendmaildlg.h"
#include "ui_sendmaildlg.h"

#include <QIcon>
#include <QTimer>

namespace {
// How long a failure stays on show.
constexpr int kFailureShownMs = 9000;
}

SendMailDlg::SendMailDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
    , ui(new Ui::SendMailDlg)
{
    ui->setupUi(this);
    setWindowIcon(QIcon());
    // One timer clears the failure text; a later failure starts it anew.
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    connect(m_statusTimer, &QTimer::timeout, ui->lbStatus, &QLabel::clear);
    connect(ui->pbSend, &QPushButton::clicked, this, &SendMailDlg::doSend);
}

SendMailDlg::~SendMailDlg()
{
    delete ui;
}

void SendMailDlg::setReceiver(const QString &name, const QString &email)
{
    ui->lCustomer->setText(tr("%1 的邮箱").arg(name));
    ui->leEmail->setText(email);
}

void SendMailDlg::setTitle(const QString &title)
{
    ui->leTitle->setText(title);
}

QString SendMailDlg::email() const
{
    return ui->leEmail->text();
}

QString SendMailDlg::title() const
{
    return ui->leTitle->text();
}

QString SendMailDlg::statusText() const
{
    return ui->lbStatus->text();
}

void SendMailDlg::doSend()
{
    ui->pbSend->setText(tr("正在发送..."));
    // Stays disabled until doMailSend(), so a second click cannot mail the report twice.
    ui->pbSend->setEnabled(false);
    ui->lbStatus->clear();
    m_statusTimer->stop();
    emit sSend(ui->leEmail->text(), ui->leTitle->text());
}

void SendMailDlg::doMailSend(bool ok)
{
    ui->pbSend->setText(tr("发送"));
    ui->pbSend->setEnabled(true);
    if (ok) {
        // Hiding keeps the dialog and its texts for the next request.
        hide();
        return;
    }
    ui->lbStatus->setText(tr("发送失败!"));
    // Restarts a running countdown: failures at 0 and 6 seconds leave the text up until second 15.
    m_statusTimer->start(kFailureShownMs);
}
