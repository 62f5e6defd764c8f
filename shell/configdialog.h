#pragma once

#include <QDialog>

namespace Ui {
class ConfigDialog;
}

// "系统设置": the server address, backup target, web port and database port
// of config.dll. Saving writes the file, asks the user to start the program
// again and quits the application; the values are read only at start-up.
class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigDialog(QWidget *parent = nullptr);
    ~ConfigDialog() override;

public slots:
    void saveConfig();

private:
    void loadConfig();

    Ui::ConfigDialog *ui;
};
