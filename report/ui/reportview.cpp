#include "reportview.h"

ReportView::ReportView(const QString &appKey, QWidget *parent)
    : XReportPreviewScrollArea(parent)
    , m_appKey(appKey)
{
}

ReportView::~ReportView() = default;
