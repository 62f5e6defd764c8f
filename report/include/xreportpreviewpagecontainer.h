#pragma once

#include "xreport_global.h"

#include <QList>
#include <QSizeF>
#include <QWidget>

class XReportPreviewOutput;
class XReportPreviewPage;

// Holds the page widgets of a preview and lays them out as one page, two
// pages side by side, or every page in one column.
class XREPORT_EXPORT XReportPreviewPageContainer : public QWidget
{
    Q_OBJECT
public:
    enum ShowType { SinglePage = 0, DoublePage = 1, Continuous = 2 };

    explicit XReportPreviewPageContainer(QWidget *parent = nullptr);

    // Rebuilds the page widgets for a new output (zoom back to 1.0); the
    // output is not owned.
    void setOutput(XReportPreviewOutput *output);
    XReportPreviewOutput *output() const { return m_output; }
    void setShowType(ShowType type);
    ShowType showType() const { return m_showType; }
    // Zooms every page widget (within the page's limits).
    void scale(double zoom);
    double scaleFactor() const { return m_zoom; }
    // Shows pages from firstPage (from 1) in the existing page widgets
    // (single and double layouts only).
    void loadPage(int firstPage);
    // The page widget at index (from 0); null outside the widgets.
    XReportPreviewPage *page(int index) const;
    int pageWidgetCount() const { return m_pages.size(); }
    // Gives every page widget the same page size (millimetres) and lays
    // them out again.
    void setAllPageSize(const QSizeF &mm);

    int leftMargin() const { return m_leftMargin; }
    int rightMargin() const { return m_rightMargin; }
    int topMargin() const { return m_topMargin; }
    int bottomMargin() const { return m_bottomMargin; }
    int spacing() const { return m_spacing; }

private:
    void initPages(bool relayout);
    void updateLayout();

    int m_leftMargin = 20;
    int m_rightMargin = 20;
    int m_topMargin = 10;
    int m_bottomMargin = 10;
    int m_spacing = 10;
    ShowType m_showType = SinglePage;
    double m_zoom = 1.0;
    QList<XReportPreviewPage *> m_pages;
    XReportPreviewOutput *m_output = nullptr;
};
