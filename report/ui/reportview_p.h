#pragma once

// Shared by the report view's source files only.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcReportView)
