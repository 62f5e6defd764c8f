/*
 * Loads the overlay's form and watches the parent's child events, raising the overlay whenever
 * another widget joins it.
 */
#include "tiplabel.h"
#include "ui_tiplabel.h"

#include <QChildEvent>

TipLabel::TipLabel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TipLabel)
{
    ui->setupUi(this);
    if (parent)
        parent->installEventFilter(this);
}

TipLabel::~TipLabel()
{
    delete ui;
}

bool TipLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child != this && child->isWidgetType()) {
            raise();
            // The new child may still be stacked by its owner after this.
            QMetaObject::invokeMethod(this, "raise", Qt::QueuedConnection);
        }
    }
    // The base class gets each event too, and its false result lets the parent go on handling it.
    return QWidget::eventFilter(watched, event);
}
