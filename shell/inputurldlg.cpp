/*
 * Sends the typed address, trimmed, through sGo when Enter is pressed, then hides. The dialog is
 * not destroyed by this, so it can be shown again.
 */
#include "inputurldlg.h"
#include "ui_inputurldlg.h"

InputUrlDlg::InputUrlDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::InputUrlDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    ui->horizontalLayout->setContentsMargins(3, 3, 3, 3);
    connect(ui->leUrl, &QLineEdit::returnPressed, this, &InputUrlDlg::go);
}

InputUrlDlg::~InputUrlDlg()
{
    delete ui;
}

QLineEdit *InputUrlDlg::lineEdit() const
{
    return ui->leUrl;
}

void InputUrlDlg::go()
{
    emit sGo(ui->leUrl->text().trimmed());
    hide();
}
