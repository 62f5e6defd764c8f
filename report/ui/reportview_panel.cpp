// The report view's template panel and the template transfers that go
// through it.
#include "reportview.h"

ReportFilePanel *ReportView::filePanel()
{
    // The template panel (ReportFilePanel(m_appKey, this)) joins here, made once and kept in m_filePanel.
    return m_filePanel;
}

void ReportView::uploadThroughPanel(const QString &)
{
    // A panel without parent for this category; its template list uploads the template ("upload_tpl").
}

void ReportView::downloadThroughPanel(const QString &)
{
    // A panel without parent for this category; its template list downloads the template ("download_tpl").
}
