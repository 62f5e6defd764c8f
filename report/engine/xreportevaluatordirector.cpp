/*
 * Passes the evaluator's questions about the running report on to the director, or answers them
 * with neutral values. XREPORT_HAVE_DIRECTOR picks one of two sets of the same functions at build
 * time: the first calls the director when the pointer is set, the second ignores it. Either way a
 * caller without a director gets 0, false or nullptr and needs no check of its own. A function
 * added to one set needs a twin with the same signature in the other.
 */
#include "xreportevaluatordirector_p.h"

// XREPORT_HAVE_DIRECTOR is defined by the build once the director is part
// of the library.
#ifdef XREPORT_HAVE_DIRECTOR
#include "xreportdirector.h"
#endif

namespace XReportEvaluatorDirector {

#ifdef XREPORT_HAVE_DIRECTOR

int pageNo(XReportDirector *d) { return d ? d->pageNo() : 0; }
int globalPageNo(XReportDirector *d) { return d ? d->globalPageNo() : 0; }
int pageCount(XReportDirector *d) { return d ? d->pageCount() : 0; }
int reportNo(XReportDirector *d) { return d ? d->reportNo() : 0; }
int reportCount(XReportDirector *d) { return d ? d->reportCount() : 0; }
int forceCopies(XReportDirector *d) { return d ? d->forceCopies() : 0; }
int currentCopy(XReportDirector *d) { return d ? d->currentCopy() : 0; }
int currentRow(XReportDirector *d) { return d ? d->currentRow() : 0; }
bool flag(XReportDirector *d, int index) { return d ? d->flag(index) : false; }
XReportDataSource *currentDataSource(XReportDirector *d) { return d ? d->currentDataSource() : nullptr; }
XReportSection *currentDetail(XReportDirector *d) { return d ? d->currentDetail() : nullptr; }
// False also stands for a missing director, so a loop that steps until false ends at once without
// one.
bool stepDataSource(XReportDirector *d) { return d ? d->stepDataSource(nullptr) : false; }
void stop(XReportDirector *d)
{
    if (d)
        d->stop();
}

#else

int pageNo(XReportDirector *) { return 0; }
int globalPageNo(XReportDirector *) { return 0; }
int pageCount(XReportDirector *) { return 0; }
int reportNo(XReportDirector *) { return 0; }
int reportCount(XReportDirector *) { return 0; }
int forceCopies(XReportDirector *) { return 0; }
int currentCopy(XReportDirector *) { return 0; }
int currentRow(XReportDirector *) { return 0; }
bool flag(XReportDirector *, int) { return false; }
XReportDataSource *currentDataSource(XReportDirector *) { return nullptr; }
XReportSection *currentDetail(XReportDirector *) { return nullptr; }
bool stepDataSource(XReportDirector *) { return false; }
void stop(XReportDirector *) {}

#endif

} // namespace XReportEvaluatorDirector
