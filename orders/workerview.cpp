/*
 * Requests the workers when the view is built and shows them as a fixed grid of icons.
 * loadWorkerDone() passes the reply's text to setupWorker(), which adds one item per array entry.
 * A double click reads the id and name back from the item and emits them.
 */
#include "workerview.h"

#include "json.h"
#include "mynetwork.h"
#include "photonet.h"

#include <QApplication>
#include <QNetworkReply>

WorkerView::WorkerView(QWidget *parent)
    : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setMovement(QListView::Static);
    setAlternatingRowColors(false);
    setResizeMode(QListView::Adjust);
    setIconSize(QSize(24, 24));
    setGridSize(QSize(80, 50));
    loadWorker();
    connect(this, &QAbstractItemView::doubleClicked, this, &WorkerView::doDbClick);
}

void WorkerView::loadWorker()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=load_worker"));
    connect(reply, &QNetworkReply::finished, this, &WorkerView::loadWorkerDone);
}

void WorkerView::loadWorkerDone()
{
    if (QNetworkReply *reply = PhotoNet::finishedReply(sender(), true))
        setupWorker(MyNetwork::replyText(reply));
}

void WorkerView::setupWorker(const QString &text)
{
    bool ok = false;
    const QVariant workers = Json::parse(text, ok);
    // Valid JSON that is not an array is ignored like a parse error, and the view stays as it was.
    if (!ok || workers.type() != QVariant::List)
        return;
    for (const QVariant &value : workers.toList()) {
        const QVariantMap worker = value.toMap();
        addWorker(worker.value(QStringLiteral("id")).toString(), worker.value(QStringLiteral("username")).toString());
    }
}

void WorkerView::addWorker(const QString &id, const QString &name)
{
    auto *item = new QListWidgetItem(name, this);
    item->setIcon(QIcon(QStringLiteral(":/worker/images/worker.png")));
    // The tool tip is the only place where the id is kept. doDbClick() emits it as the id, so it
    // must hold nothing else.
    item->setToolTip(id);
}

void WorkerView::doDbClick()
{
    QListWidgetItem *item = currentItem();
    if (!item)
        return;
    emit sSelected(item->toolTip(), item->text());
}
