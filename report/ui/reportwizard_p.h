#pragma once

// Shared by the print wizard's source files only.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcReportWizard)
