/*
 * Shows a report output page by page in a scroll area. The current page counts from 1, and 0 means
 * there is nothing to show. The next and previous steps work out a target from the page step and
 * pass it to showPage, which checks the range, loads the page and sets the scroll position.
 */
#include "xreportpreviewwindow.h"

#include "xreportpreviewoutput.h"
#include "xreportpreviewpagecontainer.h"

#include <QScrollBar>

XReportPreviewWindow::XReportPreviewWindow(QWidget *parent)
    : QMainWindow(parent)
{
    m_area = new XReportPreviewScrollArea(this);
    m_container = new XReportPreviewPageContainer(m_area);
    m_area->setWidget(m_container);
    m_area->setAlignment(Qt::AlignHCenter);
    setCentralWidget(m_area);
}

void XReportPreviewWindow::setPreviewOutput(XReportPreviewOutput *output)
{
    m_output = output;
    m_container->setOutput(output);
    m_currentPage = (output && output->pageCount() > 0) ? 1 : 0;
    if (m_currentPage)
        showPage(1, XReportPreviewScrollArea::PageTop);
}

int XReportPreviewWindow::pageStep() const
{
    return m_container->showType() == XReportPreviewPageContainer::DoublePage ? 2 : 1;
}

void XReportPreviewWindow::nextPage(XReportPreviewScrollArea::PagePosition position)
{
    // Two pages at a time in a 5-page output: page 3 moves to 5, but 5 stays, since 7 is past the
    // end.
    if (!m_output || m_currentPage + pageStep() > m_output->pageCount())
        return;
    showPage(m_currentPage + pageStep(), position);
}

void XReportPreviewWindow::prevPage(XReportPreviewScrollArea::PagePosition position)
{
    if (!m_output || m_currentPage <= 1)
        return;
    // From page 2 a step of 2 would give 0, so the target is held at 1.
    showPage(qMax(1, m_currentPage - pageStep()), position);
}

void XReportPreviewWindow::showPage(int page, XReportPreviewScrollArea::PagePosition position)
{
    if (!m_output || page < 1 || page > m_output->pageCount())
        return;
    m_currentPage = page;
    m_container->loadPage(page);
    QScrollBar *bar = m_area->verticalScrollBar();
    bar->setValue(position == XReportPreviewScrollArea::PageBottom ? bar->maximum() : bar->minimum());
}
