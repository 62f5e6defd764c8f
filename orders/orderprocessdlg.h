#pragma once

#include <QDialog>

class OrderProcessView;

namespace Ui {
class OrderProcessDlg;
}

// The production steps of one order ("生产进度"). When the back-end answers
// the load with the flag "no", the dialog asks it once per order to rebuild
// the steps; when that fails it offers to open the formula of the order's
// product picture in Wirrel.
//
//     auto *dlg = new OrderProcessDlg(this);
//     dlg->loadProcess(orderId, pictureId);
//     dlg->show();
class OrderProcessDlg : public QDialog
{
    Q_OBJECT
public:
    explicit OrderProcessDlg(QWidget *parent = nullptr);
    ~OrderProcessDlg() override;

    void loadProcess(const QString &oid, const QString &pid);
    void repairProcess();
    void editScript(const QString &message);

    OrderProcessView *view() const;
    QString oid() const { return m_oid; }
    QString pid() const { return m_pid; }
    bool repairTried() const { return m_repairTried; }

public slots:
    void loadProcessDone();
    void setupProcess(const QString &text);

private:
    Ui::OrderProcessDlg *ui;
    QString m_oid;
    QString m_pid;
    bool m_repairTried = false;
    quint64 m_loadSerial = 0;
};
