/*
 * Adds page turning to the keyboard scrolling of the preview. In the one and two page layouts,
 * Page Down at the bottom and Page Up at the top move to another page through the window;
 * elsewhere they scroll. Home and End go to the ends of the scrolled content.
 */
#include "xreportpreviewscrollarea.h"

#include "xreportpreviewpagecontainer.h"
#include "xreportpreviewwindow.h"

#include <QKeyEvent>
#include <QScrollBar>

XReportPreviewScrollArea::XReportPreviewScrollArea(QWidget *parent)
    : QScrollArea(parent),
      m_window(qobject_cast<XReportPreviewWindow *>(parent))
{
}

XReportPreviewScrollArea::~XReportPreviewScrollArea() = default;

void XReportPreviewScrollArea::keyPressEvent(QKeyEvent *event)
{
    XReportPreviewPageContainer *container = m_window ? m_window->pageContainer() : nullptr;
    if (!container)
        return;
    QScrollBar *bar = verticalScrollBar();
    const int key = event->key();
    switch (container->showType()) {
    case XReportPreviewPageContainer::SinglePage:
    case XReportPreviewPageContainer::DoublePage:
        // When the content fits the view, minimum and maximum are equal, so the key turns the page
        // at once.
        if (key == Qt::Key_PageDown && bar->value() == bar->maximum()) {
            m_window->nextPage(PageTop);
            return;
        }
        if (key == Qt::Key_PageUp && bar->value() == bar->minimum()) {
            m_window->prevPage(PageBottom);
            return;
        }
        break;
    // The pages are stacked in one scroll range, so no page turn is needed.
    case XReportPreviewPageContainer::Continuous:
        break;
    default:
        return;
    }
    if (key == Qt::Key_Home) {
        ensureVisible(0, 0);
        return;
    }
    if (key == Qt::Key_End) {
        bar->setValue(bar->maximum());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
