/*
 * Marks classes exported while XREPORT_LIBRARY is defined, as the library's own build needs,
 * otherwise imported.
 */
#pragma once

#include <QtGlobal>

#if defined(XREPORT_LIBRARY)
#define XREPORT_EXPORT Q_DECL_EXPORT
#else
#define XREPORT_EXPORT Q_DECL_IMPORT
#endif
