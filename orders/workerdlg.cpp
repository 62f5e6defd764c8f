/*
 * Shows the worker list in a tool window and passes the picked worker on through its own signal.
 */
#include "workerdlg.h"
#include "ui_workerdlg.h"

WorkerDlg::WorkerDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::WorkerDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    connect(ui->view, &WorkerView::sSelected, this, &WorkerDlg::doSelected);
}

WorkerDlg::~WorkerDlg()
{
    delete ui;
}

void WorkerDlg::setSelectMode()
{
    ui->footer->hide();
}

void WorkerDlg::doSelected(const QString &id, const QString &name)
{
    // Comes first, so the dialog is already hidden when the receivers of sSelected() run.
    accept();
    emit sSelected(id, name);
}
