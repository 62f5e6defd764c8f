// The report view's template panel and the template transfers that go
// through it.
#include "reportview.h"

#include "reportfilepanel.h"
#include "reportfileview.h"

ReportFilePanel *ReportView::filePanel()
{
    if (!m_filePanel)
        m_filePanel = new ReportFilePanel(m_appKey, this);
    return m_filePanel;
}

// Sharing and fetching one template go through a template list of this
// category of its own; its transfers finish before it returns.
void ReportView::uploadThroughPanel(const QString &name)
{
    ReportFilePanel panel(m_appKey, nullptr);
    panel.view()->uploadTpl(name);
}

void ReportView::downloadThroughPanel(const QString &name)
{
    ReportFilePanel panel(m_appKey, nullptr);
    panel.view()->downloadTpl(name);
}
