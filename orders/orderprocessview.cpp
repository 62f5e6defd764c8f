/*
 * Turns step maps from the back-end into icon items and opens a worker picker when one is clicked.
 * ProcessStep::fromMap() reads the map and addStep() appends an item whose look depends on whether
 * the step is finished. The picker is created on the first click and reused from then on.
 */
#include "orderprocessview.h"

#include "workerdlg.h"

#include <QCursor>

ProcessStep ProcessStep::fromMap(const QVariantMap &map)
{
    ProcessStep step;
    step.process_id = map.value(QStringLiteral("process_id")).toString();
    step.money = map.value(QStringLiteral("money")).toString();
    step.step_id = map.value(QStringLiteral("step_id")).toString();
    step.order_id = map.value(QStringLiteral("order_id")).toString();
    step.worker_id = map.value(QStringLiteral("worker_id")).toString();
    step.worker = map.value(QStringLiteral("worker")).toString();
    step.step_name = map.value(QStringLiteral("step_name")).toString();
    step.plan_date = map.value(QStringLiteral("plan_date")).toString();
    step.finish_date = map.value(QStringLiteral("finish_date")).toString();
    // A status that is not a number reads as 0, so the step shows as unfinished.
    step.status = map.value(QStringLiteral("status")).toInt();
    return step;
}

OrderProcessView::OrderProcessView(QWidget *parent)
    : QListWidget(parent)
    , m_okIcon(QStringLiteral(":/images/ok.png"))
    , m_questionIcon(QStringLiteral(":/images/question.png"))
{
    setViewMode(QListView::IconMode);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Icon mode lets items be dragged about by default; this keeps the steps in their order.
    setMovement(QListView::Static);
    setAlternatingRowColors(false);
    setResizeMode(QListView::Adjust);
    setIconSize(QSize(16, 16));
    setItemDelegate(new OrderProcessDelegate(this));
    connect(this, &QAbstractItemView::clicked, this, &OrderProcessView::selectWorker);
}

void OrderProcessView::addStep(const ProcessStep &step)
{
    // Passing the list as parent already appends the item, so no addItem() follows.
    auto *item = new QListWidgetItem(this);
    item->setSizeHint(QSize(120, 30));
    item->setText(step.step_name);
    if (step.isFinished()) {
        // All four values go into one arg() call, so a "%2" inside a worker's name is not taken
        // for a placeholder.
        item->setToolTip(tr(" %1 完成,计件：%2,计划：%3,实际：%4")
                             .arg(step.worker, step.money, step.plan_date, step.finish_date));
        item->setIcon(m_okIcon);
        item->setBackground(QColor(Qt::darkGreen));
        item->setForeground(QBrush(Qt::white));
    } else {
        item->setIcon(m_questionIcon);
    }
}

void OrderProcessView::selectWorker()
{
    if (!m_workerDlg) {
        m_workerDlg = new WorkerDlg(this);
        m_workerDlg->setSelectMode();
        connect(m_workerDlg, &WorkerDlg::sSelected, this, &OrderProcessView::changeProcessStatus);
    }
    m_workerDlg->show();
    m_workerDlg->activateWindow();
    // Moved by 6 pixels up and left of the pointer, so the pointer ends up just inside the window.
    m_workerDlg->move(QCursor::pos() - QPoint(6, 6));
}

void OrderProcessView::changeProcessStatus(const QString &, const QString &)
{
    // Picking a worker changes no step.
}
