/*
 * Fills a form with error text and an optional question, runs it modally and turns the way it
 * closed into a bool.
 */
#include "xerrordlg.h"
#include "ui_xerrordlg.h"

XErrorDlg::XErrorDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::XErrorDlg)
{
    ui->setupUi(this);
}

XErrorDlg::~XErrorDlg()
{
    delete ui;
}

void XErrorDlg::setInfo(const QString &text)
{
    ui->teInfo->setPlainText(text);
}

void XErrorDlg::setQuestion(const QString &text)
{
    ui->lQuestion->setText(text);
}

bool XErrorDlg::isAccepted()
{
    return exec() == QDialog::Accepted;
}

void XErrorDlg::showFailure()
{
    // Nothing shows pbNo again, so the dialog keeps its one-button form afterwards.
    ui->pbNo->hide();
    ui->pbYes->setText(tr("确定"));
    ui->pbYes->setDefault(true);
    exec();
}
