#pragma once

#include <QDialog>

namespace Ui {
class WorkerDlg;
}

// The worker list ("员工列表"): a double click on a worker hides the dialog
// (accepted) and hands the worker's id and name to whoever opened it. Its
// footer buttons do nothing; picking mode hides them.
class WorkerDlg : public QDialog
{
    Q_OBJECT
public:
    explicit WorkerDlg(QWidget *parent = nullptr);
    ~WorkerDlg() override;

    void setSelectMode();

    Ui::WorkerDlg *form() const { return ui; }

signals:
    void sSelected(QString id, QString name);

public slots:
    void doSelected(const QString &id, const QString &name);

private:
    Ui::WorkerDlg *ui;
};
