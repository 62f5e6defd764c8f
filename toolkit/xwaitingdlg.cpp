/*
 * Fills a dialog from its generated form and plays an animation whose frames advance only while
 * events are processed.
 */
#include "xwaitingdlg.h"
#include "ui_xwaitingdlg.h"

#include "toolkitresources.h"

#include <QMovie>

XWaitingDlg::XWaitingDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::XWaitingDlg)
    , m_movie(nullptr)
{
    Toolkit::initResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    m_movie = new QMovie(QStringLiteral(":/widgets/images/loading.gif"), QByteArray(), this);
    // The label does not own the movie; the dialog, its parent, deletes it.
    ui->lLoading->setMovie(m_movie);
    m_movie->start();
    connect(ui->pbClose, &QPushButton::clicked, this, &QDialog::close);
}

XWaitingDlg::~XWaitingDlg()
{
    // Frees only the form object; the widgets go with the dialog.
    delete ui;
}

void XWaitingDlg::setInfo(const QString &text)
{
    ui->lInfo->setText(text);
}
