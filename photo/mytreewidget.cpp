/*
 * Offers a one-entry context menu and copies the first column of the current item.
 */
#include "mytreewidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

MyTreeWidget::MyTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
    , copyAction(new QAction(tr("复制"), this))
{
    connect(copyAction, &QAction::triggered, this, &MyTreeWidget::copyName);
}

MyTreeWidget::~MyTreeWidget() = default;

void MyTreeWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // The action belongs to the widget, so it outlives this menu and can be added to the next one.
    QMenu menu(this);
    menu.addAction(copyAction);
    menu.exec(event->globalPos());
}

void MyTreeWidget::copyName()
{
    QTreeWidgetItem *item = currentItem();
    QApplication::clipboard()->setText(item ? item->text(0) : QString());
}
