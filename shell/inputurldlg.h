/*
 * Declares a dialog that hands its address over by the sGo signal instead of a dialog result.
 */
#pragma once

#include <QDialog>

namespace Ui {
class InputUrlDlg;
}
class QLineEdit;

// The small address dialog of Ctrl+L.
class InputUrlDlg : public QDialog
{
    Q_OBJECT

public:
    explicit InputUrlDlg(QWidget *parent = nullptr);
    ~InputUrlDlg() override;

    QLineEdit *lineEdit() const;

signals:
    void sGo(QString);

public slots:
    void go();

private:
    Ui::InputUrlDlg *ui;
};
