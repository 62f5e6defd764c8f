#pragma once

#include <QIcon>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QVariantMap>

class WorkerDlg;

// One production step of an order as the back-end sends it ("load_process").
struct ProcessStep {
    QString process_id;
    QString money;        // piece-work money
    QString step_id;
    QString order_id;
    QString worker_id;
    QString worker;       // the worker's name
    QString step_name;
    QString plan_date;
    QString finish_date;
    int status = 0;       // 2: finished

    // Missing keys give empty texts and status 0.
    static ProcessStep fromMap(const QVariantMap &map);
    bool isFinished() const { return status == 2; }
};

class OrderProcessDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
};

class OrderProcessViewItem : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;
};

// The steps of one order as a row of icons; finished steps are marked and
// carry who finished them and when. A click on a step opens the worker
// picker under the pointer.
class OrderProcessView : public QListWidget
{
    Q_OBJECT
public:
    explicit OrderProcessView(QWidget *parent = nullptr);

    void addStep(const ProcessStep &step);
    // The picker, once a step has been clicked; null before.
    WorkerDlg *workerDlg() const { return m_workerDlg; }

public slots:
    void selectWorker();
    void changeProcessStatus(const QString &id, const QString &name);

private:
    QIcon m_okIcon;
    QIcon m_questionIcon;
    WorkerDlg *m_workerDlg = nullptr;
};
