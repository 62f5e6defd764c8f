#pragma once

// What the evaluator reads of and asks from the rendering director of a run.
// Kept in one place so that the evaluator compiles before the director
// exists; without a director every counter reads 0.

class XReportDirector;
class XReportDataSource;
class XReportSection;

namespace XReportEvaluatorDirector {

int pageNo(XReportDirector *d);
int globalPageNo(XReportDirector *d);
int pageCount(XReportDirector *d);
int reportNo(XReportDirector *d);
int reportCount(XReportDirector *d);
int forceCopies(XReportDirector *d);
int currentCopy(XReportDirector *d);
int currentRow(XReportDirector *d);
bool flag(XReportDirector *d, int index);
XReportDataSource *currentDataSource(XReportDirector *d);
XReportSection *currentDetail(XReportDirector *d);
// Steps the current data source; false when it has no further record.
bool stepDataSource(XReportDirector *d);
// Sets the data-finished flag.
void stop(XReportDirector *d);

} // namespace XReportEvaluatorDirector
