/*
 * Asks a question in a modal form and reports how it was closed as a bool.
 */
#include "xquestiondlg.h"
#include "ui_xquestiondlg.h"

#include "toolkitresources.h"

XQuestionDlg::XQuestionDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::XQuestionDlg)
{
    Toolkit::initResources();
    ui->setupUi(this);
    ui->teInfo->setReadOnly(true);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
}

XQuestionDlg::~XQuestionDlg()
{
    delete ui;
}

void XQuestionDlg::setInfo(const QString &text)
{
    ui->teInfo->setPlainText(text);
}

bool XQuestionDlg::isRejected()
{
    // This and isAccepted() each run the dialog anew, so call just one per question.
    return exec() == QDialog::Rejected;
}

bool XQuestionDlg::isAccepted()
{
    return exec() == QDialog::Accepted;
}
