/*
 * Shows four settings of AppConfig and writes them back. The constructor fills the fields through
 * loadConfig(); saveConfig() reads the file afresh, overlays the fields and quits the application
 * only after a successful write.
 */
#include "configdialog.h"
#include "ui_configdialog.h"

#include "appconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

ConfigDialog::ConfigDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ConfigDialog)
{
    ui->setupUi(this);
    // This replaces the whole set of flags, so the title bar gets only the buttons named here.
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    connect(ui->pbSave, &QPushButton::clicked, this, &ConfigDialog::saveConfig);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    loadConfig();
    ui->cbThis->hide();
}

ConfigDialog::~ConfigDialog()
{
    delete ui;
}

void ConfigDialog::loadConfig()
{
    AppConfig config;
    config.read();
    ui->leServerHost->setText(config.serverUrl());
    ui->leBackupHost->setText(config.backupUrl);
    ui->leWebPort->setText(QString::number(config.webPort));
    ui->leDatabasePort->setText(QString::number(config.dbPort));
}

void ConfigDialog::saveConfig()
{
    AppConfig config;
    // Reading first means that a value the form does not show is written back as stored, not as a
    // default.
    config.read();
    config.setServerUrl(ui->leServerHost->text());
    config.backupUrl = ui->leBackupHost->text();
    // Spaces around the number are dropped; text that is not a number gives 0.
    config.webPort = ui->leWebPort->text().trimmed().toInt();
    config.dbPort = ui->leDatabasePort->text().trimmed().toInt();

    if (!config.write()) {
        // Nothing was saved: say so and keep the dialog and the program open.
        QMessageBox::warning(this, tr("提示"),
                             tr("设置保存失败，无法写入 %1")
                                 .arg(QDir::toNativeSeparators(AppConfig::filePath())));
        return;
    }
    QMessageBox::information(this, tr("提示"), tr("设置已更改，请重新打开软件 "));
    accept();
    QCoreApplication::quit();
}
