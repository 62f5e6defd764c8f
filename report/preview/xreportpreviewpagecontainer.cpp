/*
 * Arranges page widgets for a preview output: one page, two side by side, or all of them stacked.
 * initPages() builds the widgets from the recorded pages and updateLayout() places them and sizes
 * the container. In the one and two page layouts, loadPage() then puts other pages into the
 * existing widgets instead of creating new ones.
 */
#include "xreportpreviewpagecontainer.h"

#include "xreportpreviewoutput.h"
#include "xreportpreviewpage.h"

#include <algorithm>

XReportPreviewPageContainer::XReportPreviewPageContainer(QWidget *parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::NoRole);
}

void XReportPreviewPageContainer::setOutput(XReportPreviewOutput *output)
{
    // Setting the same output again rebuilds nothing.
    if (output == m_output)
        return;
    m_output = output;
    initPages(true);
}

void XReportPreviewPageContainer::initPages(bool relayout)
{
    qDeleteAll(m_pages);
    m_pages.clear();
    // New widgets start from an unscaled state, so a caller that wants to keep the zoom must save
    // it first.
    m_zoom = 1.0;
    if (!m_output)
        return;

    const int recorded = m_output->pages().size();
    int count = 0;
    switch (m_showType) {
    case SinglePage:
        count = 1;
        break;
    case DoublePage:
        count = 2;
        break;
    case Continuous:
        count = recorded;
        break;
    }
    // Two page mode with a single recorded page creates one widget.
    count = std::min(count, recorded);
    for (int i = 0; i < count; ++i) {
        XReportPreviewPage *page = new XReportPreviewPage(this);
        m_pages.append(page);
        // pageSize() counts from 1, whereas pages() is indexed from 0.
        page->setPageSize(m_output->pageSize(i + 1));
        page->setPageBytes(m_output->pages().at(i));
        page->show();
    }
    if (relayout)
        updateLayout();
}

void XReportPreviewPageContainer::updateLayout()
{
    if (m_pages.isEmpty())
        return;
    switch (m_showType) {
    case SinglePage: {
        XReportPreviewPage *page = m_pages.first();
        resize(m_leftMargin + page->width() + m_rightMargin, m_topMargin + page->height() + m_bottomMargin);
        page->move(m_leftMargin, m_topMargin);
        break;
    }
    case DoublePage: {
        int x = m_leftMargin;
        int tallest = 0;
        for (XReportPreviewPage *page : qAsConst(m_pages)) {
            page->move(x, m_topMargin);
            x += page->width() + m_spacing;
            tallest = std::max(tallest, page->height());
        }
        // x already includes the gap after the last page. With a left margin of 10, spacing of 5
        // and pages 100 and 120 wide, the second page sits at 115 and x ends at 240.
        resize(x + m_rightMargin, m_topMargin + tallest + m_bottomMargin);
        break;
    }
    case Continuous: {
        int y = m_topMargin;
        int widest = 0;
        for (XReportPreviewPage *page : qAsConst(m_pages)) {
            page->move(m_leftMargin, y);
            y += page->height() + m_spacing;
            widest = std::max(widest, page->width());
        }
        resize(m_leftMargin + widest + m_rightMargin, y + m_bottomMargin);
        break;
    }
    }
}

void XReportPreviewPageContainer::setShowType(ShowType type)
{
    if (type == m_showType)
        return;
    // Saved here because initPages() resets it to 1.0.
    const double zoom = m_zoom;
    m_showType = type;
    initPages(false);
    // Both branches lay the pages out once, which is why initPages() was told not to.
    if (zoom != 1.0)
        scale(zoom);
    else
        updateLayout();
}

void XReportPreviewPageContainer::scale(double zoom)
{
    if (m_pages.isEmpty() || zoom == m_zoom)
        return;
    for (XReportPreviewPage *page : qAsConst(m_pages))
        page->setZoom(zoom);
    // Read back from a page because setZoom() may have clamped the value.
    m_zoom = m_pages.first()->zoom();
    updateLayout();
}

void XReportPreviewPageContainer::loadPage(int firstPage)
{
    // The continuous layout already holds a widget for each page recorded when it was built.
    if (m_showType != SinglePage && m_showType != DoublePage)
        return;
    if (m_pages.isEmpty() || !m_output)
        return;
    const int recorded = m_output->pages().size();
    for (int i = 0; i < m_pages.size(); ++i) {
        XReportPreviewPage *page = m_pages.at(i);
        // firstPage counts from 1. With 3 pages recorded and firstPage 3 in two page mode, the
        // first widget shows page 3 and the second, number 4, is emptied and hidden.
        const int number = firstPage + i;
        if (number >= 1 && number <= recorded) {
            page->setPageSize(m_output->pageSize(number));
            page->setPageBytes(m_output->pages().at(number - 1));
            if (page->isHidden())
                page->show();
        } else {
            page->setPageBytes(QByteArray());
            if (!page->isHidden())
                page->hide();
        }
    }
    // setPageBytes() does not repaint, and a page of the same size would otherwise keep its old
    // picture on screen.
    for (XReportPreviewPage *page : qAsConst(m_pages))
        page->update();
}

XReportPreviewPage *XReportPreviewPageContainer::page(int index) const
{
    if (index < 0 || index >= m_pages.size())
        return nullptr;
    return m_pages.at(index);
}

void XReportPreviewPageContainer::setAllPageSize(const QSizeF &mm)
{
    for (XReportPreviewPage *page : qAsConst(m_pages))
        page->setPageSize(mm);
    updateLayout();
}
