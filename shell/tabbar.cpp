/*
 * Turns mouse and menu actions on the tab strip into signals that carry a tab index; opening and
 * closing tabs is left to the receivers. The context menu stores the index in its actions, and the
 * slots without arguments read it back through sender() and emit the signal of the same name. A
 * left press records the point from which the move handler measures the upward drag.
 */
#include "tabbar.h"

#include "tabwidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

TabBar::TabBar(TabWidget *parent)
    : QTabBar(parent)
{
    setElideMode(Qt::ElideRight);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TabBar::contextMenuRequested);
    setAcceptDrops(true);
    setUsesScrollButtons(true);
    setTabsClosable(true);
    setSelectionBehaviorOnRemove(QTabBar::SelectPreviousTab);
    setMovable(true);
}

QSize TabBar::tabSizeHint(int) const
{
    return QSize(160, 27);
}

int TabBar::actionIndex() const
{
    auto *action = qobject_cast<QAction *>(sender());
    // -2 stands for a call that no action made; -1 is taken, as tabAt() returns it beside the
    // tabs.
    if (!action)
        return -2;
    return action->data().toInt();
}

void TabBar::closeTab()
{
    const int index = actionIndex();
    if (index != -2)
        emit closeTab(index);
}

void TabBar::closeOtherTabs()
{
    const int index = actionIndex();
    if (index != -2)
        emit closeOtherTabs(index);
}

void TabBar::cloneTab()
{
    const int index = actionIndex();
    if (index != -2)
        emit cloneTab(index);
}

void TabBar::reloadTab()
{
    const int index = actionIndex();
    if (index != -2)
        emit reloadTab(index);
}

void TabBar::contextMenuRequested(const QPoint &position)
{
    QMenu menu;
    const int index = tabAt(position);
    if (index == -1) {
        menu.addSeparator();
    } else {
        QAction *close = menu.addAction(tr("关闭(&C)"), this, QOverload<>::of(&TabBar::closeTab));
        close->setData(index);
        QAction *others = menu.addAction(tr("关闭其它标签"), this, QOverload<>::of(&TabBar::closeOtherTabs));
        others->setData(index);
    }
    // Blocks until the menu closes, so the local menu and its actions outlive the slots they
    // trigger.
    menu.exec(QCursor::pos());
}

void TabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->pos();
    QTabBar::mousePressEvent(event);
}

void TabBar::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton) {
        const QPoint diff = event->pos() - m_pressPosition;
        // The drag starts on a nearly vertical upward move: from (50,20) to (51,5) the difference
        // is (1,-15), length 16, which passes with a drag distance of 10. Sideways moves are left
        // to QTabBar, which reorders the tabs.
        if (diff.manhattanLength() >= QApplication::startDragDistance() && diff.x() >= -2
            && diff.x() <= 2 && diff.y() < -10) {
            const int index = tabAt(event->pos());
            auto *drag = new QDrag(this);
            auto *mime = new QMimeData;
            mime->setUrls({tabData(index).toUrl()});
            mime->setText(tabText(index));
            mime->setData(QStringLiteral("action"), QByteArrayLiteral("tab-reordering"));
            drag->setMimeData(mime);
            drag->exec(Qt::MoveAction);
        }
    }
    QTabBar::mouseMoveEvent(event);
}

void TabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        const int index = tabAt(event->pos());
        if (index != -1) {
            // The replacement is requested before the last tab closes, so that the count need not
            // drop to zero in between.
            if (count() == 1)
                emit newTab();
            emit closeTab(index);
        } else {
            const QUrl url = QUrl(QApplication::clipboard()->text(QClipboard::Selection), QUrl::TolerantMode);
            // Text without a scheme, such as a single word, is not treated as an address.
            if (!url.isEmpty() && url.isValid() && !url.scheme().isEmpty())
                emit loadUrl(url);
        }
    }
    QTabBar::mouseReleaseEvent(event);
}

void TabBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!childAt(event->pos()) && event->pos().y() < y() + height()) {
        // An ignored event travels on to the parent widget.
        event->ignore();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
