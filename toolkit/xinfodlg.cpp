/*
 * Shows a message in a small modal dialog; the static calls build it, run it and return once it is
 * closed.
 */
#include "xinfodlg.h"
#include "ui_xinfodlg.h"

#include "toolkitresources.h"

#include <QApplication>

XInfoDlg::XInfoDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::XInfoDlg)
{
    // Registered before setupUi(), so that any embedded image the form names can be found.
    Toolkit::initResources();
    ui->setupUi(this);
    ui->cbNotShow->hide();
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    QApplication::beep();
}

XInfoDlg::~XInfoDlg()
{
    delete ui;
}

void XInfoDlg::setInfo(const QString &text)
{
    ui->lInfo->setText(text);
}

void XInfoDlg::showInformation(QWidget *parent, const QString &title, const QString &text)
{
    // exec() blocks, so the dialog can live on the stack.
    XInfoDlg dlg(parent);
    dlg.setInfo(text);
    dlg.setWindowTitle(title);
    dlg.exec();
}

void XInfoDlg::information(const QString &text, QWidget *parent, const QString &title)
{
    showInformation(parent, title, text);
}
