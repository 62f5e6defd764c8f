/*
 * Wraps a web view with an address line and buttons to refresh, close and resize. The on_ slots
 * have no connect() call: setupUi() connects them by name, so renaming a widget or a slot breaks
 * the link.
 */
#include "datasourcedlg.h"
#include "ui_datasourcedlg.h"

#include "templatewidgets.h"
#include "webview.h"

#include <QUrl>

DataSourceDlg::DataSourceDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DataSourceDlg)
{
    // The close button's image lives with the print front end's images.
    ReportUi::initTemplateImages();
    ui->setupUi(this);
    setWindowFlags(Qt::Window);
}

DataSourceDlg::~DataSourceDlg()
{
    delete ui;
}

WebView *DataSourceDlg::webView() const
{
    return ui->widget;
}

void DataSourceDlg::setUrl(const QString &url)
{
    // The suffix is added as plain text, so the address must already have a query: "p?id=3"
    // becomes "p?id=3&force=1".
    ui->widget->load(QUrl(url + QStringLiteral("&force=1"), QUrl::TolerantMode));
    ui->lineEdit->setText(url);
}

void DataSourceDlg::on_lineEdit_returnPressed()
{
    // The typed address as it is.
    ui->widget->load(QUrl(ui->lineEdit->text(), QUrl::TolerantMode));
}

void DataSourceDlg::on_btn_refresh_clicked()
{
    ui->widget->reload();
}

void DataSourceDlg::on_btn_close_clicked()
{
    close();
}

void DataSourceDlg::on_btn_resizeWindow_clicked()
{
    if (isMaximized()) {
        showNormal();
        ui->btn_resizeWindow->setText(tr("还原窗口"));
    } else {
        showMaximized();
        ui->btn_resizeWindow->setText(tr("缩小窗口"));
    }
}
