#pragma once

// Shared by the report view's source files only.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcReportView)

#include <QHash>
#include <QString>

namespace ReportViewRuns {
// The database connections held by renders that are running, with the
// number of such renders, across every view: none of them is closed or
// replaced while a report reads it.
QHash<QString, int> &connectionsInUse();
}
