#pragma once

#include "xreport_global.h"
#include "xreportpreviewscrollarea.h"

#include <QMainWindow>

class XReportPreviewOutput;
class XReportPreviewPageContainer;

// A plain window around a preview: the scroll area with the page container
// and page turning over the recorded pages of a preview output.
class XREPORT_EXPORT XReportPreviewWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit XReportPreviewWindow(QWidget *parent = nullptr);

    XReportPreviewPageContainer *pageContainer() const { return m_container; }
    XReportPreviewScrollArea *scrollArea() const { return m_area; }
    XReportPreviewOutput *previewOutput() const { return m_output; }
    // Shows the output's pages from its first page; not owned.
    void setPreviewOutput(XReportPreviewOutput *output);
    // The first page shown (from 1); 0 without pages.
    int currentPage() const { return m_currentPage; }

public slots:
    // One page on in the single layout, two in the double layout; nothing
    // past the last page.
    void nextPage(XReportPreviewScrollArea::PagePosition position);
    void prevPage(XReportPreviewScrollArea::PagePosition position);
    void showPage(int page, XReportPreviewScrollArea::PagePosition position);

private:
    int pageStep() const;

    XReportPreviewScrollArea *m_area;
    XReportPreviewPageContainer *m_container;
    XReportPreviewOutput *m_output = nullptr;
    int m_currentPage = 0;
};
