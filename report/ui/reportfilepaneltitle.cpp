/*
 * Loads the link buttons from the form and settles once, at construction, which of them can be
 * seen. The panel fetches the buttons through the getters and connects their clicks itself.
 */
#include "reportfilepaneltitle.h"
#include "ui_reportfilepaneltitle.h"

#include "frontendhost.h"
#include "toolkitflavour.h"

#include <QLabel>

ReportFilePanelTitle::ReportFilePanelTitle(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ReportFilePanelTitle)
{
    ui->setupUi(this);
    ui->lbSaveAll->hide();
    if (!Toolkit::isTivolen()) {
        ui->lbAdd->setVisible(FrontEnd::isCustomerSite());
        return;
    }
    // Tivolen: adding a template, and a hint at the list's menu; no library.
    ui->lbAdd->setText(tr("+添加模板"));
    ui->lbLib->hide();
    auto *hint = new QLabel(tr("右键有更多..."), this);
    hint->setObjectName(QStringLiteral("label"));
    hint->setStyleSheet(QStringLiteral("color:red;"));
    // The position is looked up from the add link, so the hint lands right behind it wherever the
    // form places that link.
    ui->horizontalLayout->insertWidget(ui->horizontalLayout->indexOf(ui->lbAdd) + 1, hint);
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
