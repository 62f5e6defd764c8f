#include "reportfilepaneltitle.h"
#include "ui_reportfilepaneltitle.h"

#include "frontendhost.h"

ReportFilePanelTitle::ReportFilePanelTitle(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ReportFilePanelTitle)
{
    ui->setupUi(this);
    ui->lbSaveAll->hide();
    ui->lbAdd->setVisible(FrontEnd::isCustomerSite());
}

ReportFilePanelTitle::~ReportFilePanelTitle()
{
    delete ui;
}

LabelButton *ReportFilePanelTitle::addLink() const
{
    return ui->lbAdd;
}

LabelButton *ReportFilePanelTitle::saveAllLink() const
{
    return ui->lbSaveAll;
}

LabelButton *ReportFilePanelTitle::libraryLink() const
{
    return ui->lbLib;
}
