/*
 * Lays a report out on its output: it steps through the records, opens and closes groups, prints
 * bands and breaks pages. After setReportDef(), runReport() makes one pass, or two if the pages
 * must be counted first. runPass() opens the data sources and calls renderReport(), whose loop has
 * renderDetail() handle one record at a time until the DataFinished flag is set. Progress is kept
 * in m_run, which starts afresh with each pass, while errors go to the definition; the page
 * methods look at both before they print, so a failure lets the rest of the run fall through.
 */
#include "xreportdirector.h"

#include "xreport.h"
#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreportgroup.h"
#include "xreportitem.h"
#include "xreportoutput.h"
#include "xreportdatasourcenode.h"
#include "xreportsection.h"
#include "xreportsectionrenderer.h"
#include "xreportvariable.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
// Largest number of records one detail may step before the run is taken
// for an endless loop.
int maxProcessedRecords = 1000000;
// A fixed-row read of the source a detail steps through ("$D{rows.code,0}"
// in the detail itself, its groups or the page header) moves that source
// back, and the next step starts over from there: every record read again
// renders a band again, so such a run would print page after page until
// the record limit above. A report that ends has no use for more than a few
// such reads; after this many the run is taken for the same endless loop.
const int maxDrivingSourceSeeks = 100;
// Heights are sums of millimetre values; allow for rounding in the sums.
const double fitEpsilon = 1e-9;
} // namespace

// Applies to all directors of the process, not to one run. Zero and negative numbers become 1.
void XReportDirector::setRecordLimit(int records)
{
    maxProcessedRecords = qMax(1, records);
}

int XReportDirector::recordLimit()
{
    return maxProcessedRecords;
}

XReportDirector::XReportDirector(XReport *report)
    : QObject(report),
      m_report(report)
{
    m_evaluator = report ? report->evaluator() : nullptr;
    if (!m_evaluator) {
        m_ownEvaluator = std::make_unique<XReportEvaluator>();
        m_evaluator = m_ownEvaluator.get();
    }
    m_evaluator->setDirector(this);
}

XReportDirector::~XReportDirector()
{
    deleteRelationTree();
    // The shared evaluator may already point to a newer director; that link must stay.
    if (m_evaluator && m_evaluator->director() == this)
        m_evaluator->setDirector(nullptr);
}

void XReportDirector::setReportDef(XReportDef *def)
{
    m_def = def;
    m_evaluator->setReportDef(def);
}

XReportOutput *XReportDirector::output() const
{
    return m_report ? m_report->output() : nullptr;
}

// Called by the report once before the first copy. runPass() carries only globalPageNo over to the
// next copy: with two copies of three pages, the second counts its own pages from 1 again and has
// global pages 4 to 6.
void XReportDirector::clearPageNumbers()
{
    m_run.pageNo = 0;
    m_run.globalPageNo = 0;
}

bool XReportDirector::flag(int index) const
{
    if (index < 0 || index >= FlagCount)
        return false;
    return m_run.flags[index];
}

void XReportDirector::setFlag(int index, bool on)
{
    if (index >= 0 && index < FlagCount)
        m_run.flags[index] = on;
}

void XReportDirector::resetRunFlags()
{
    m_run.flags[DataFinished] = false;
    m_run.flags[ReportHeaderPending] = true;
    m_run.flags[ReportFooterPending] = true;
    m_run.flags[SectionTooLarge] = false;
    m_run.flags[FirstRecord] = true;
    m_run.flags[DetailRetry] = false;
    m_run.flags[EndOfData] = false;
}

void XReportDirector::setError(const QString &message)
{
    if (m_def)
        m_def->error()->setError(message, -1);
}

void XReportDirector::setBandSizeError(XReportSection *band, bool hadError, const QString &message)
{
    // Replaces the size message of the band, not another failure.
    if (!hadError
        && (!hasError() || m_def->error()->errorMsg() == tr("Invalid section size: %1").arg(band->id())))
        setError(message);
}

bool XReportDirector::hasError() const
{
    return m_def && m_def->error()->hasError();
}

void XReportDirector::doProcessEvents()
{
    // Slots run in here, cancel() among them, so the error and the flags can change across this
    // call.
    if (m_processEvents)
        QCoreApplication::processEvents();
}

XReportSection *XReportDirector::currentDetail() const
{
    if (!m_def || m_run.currentDetail < 0 || m_run.currentDetail >= m_def->details().size())
        return nullptr;
    return m_def->details().at(m_run.currentDetail);
}

XReportDataSource *XReportDirector::currentDataSource() const
{
    XReportSection *detail = currentDetail();
    if (!detail)
        return nullptr;
    return m_def->dataSource(detail->dataSourceID());
}

double XReportDirector::spaceLeftMM() const
{
    if (!m_def)
        return 0.0;
    const XReportPageOption &opt = m_def->option();
    const double footer = m_def->pageFooter() ? m_def->pageFooter()->heightMM() : 0.0;
    // Height from the paint position to the page footer. On a page 297 high with bottom margin 10,
    // footer 15 and y at 200, 72 is left. fitEpsilon is added so that a band of exactly that
    // height still fits.
    return opt.pageHeight() - opt.bottomMargin() - footer - m_run.paintPos.y() + fitEpsilon;
}

double XReportDirector::printableWidthMM() const
{
    if (!m_def)
        return 0.0;
    const XReportPageOption &opt = m_def->option();
    return opt.pageWidth() - opt.leftMargin() - opt.rightMargin();
}

void XReportDirector::setLastSection(XReportSection *section)
{
    m_run.lastSection = section;
    m_run.lastSectionRow = m_run.processedRecords;
    m_run.lastSectionPage = m_run.globalPageNo;
}

bool XReportDirector::isRepeatOfLastSection(XReportSection *section) const
{
    // A band printed again for another record (for instance a group footer
    // after details hidden by their print condition) is no repeat.
    return section && section == m_run.lastSection && m_run.lastSectionRow == m_run.processedRecords
           && m_run.lastSectionPage == m_run.globalPageNo;
}

bool XReportDirector::isEmptyDataSource(XReportDataSource *ds)
{
    if (!ds)
        return true;
    const int rows = ds->rowCount();
    if (rows == 0)
        return true;
    // Sources that read lazily do not know their size: they are empty when
    // they hold no record.
    return rows < 0 && !ds->isValid();
}

QList<XReportDataSource *> XReportDirector::orderedDataSources() const
{
    QList<XReportDataSource *> list;
    if (!m_def)
        return list;
    QStringList ids = m_def->dataSources().keys();
    // Sorted by id so that sources are opened in the same order each time. A source listed under
    // two ids is taken once.
    std::sort(ids.begin(), ids.end());
    for (const QString &id : qAsConst(ids)) {
        XReportDataSource *ds = m_def->dataSources().value(id);
        if (ds && !list.contains(ds))
            list.append(ds);
    }
    return list;
}

int XReportDirector::progressRow(XReportDataSource *ds) const
{
    // In the second pass of two the count goes on after the rows of the first. With 50 rows,
    // record 10 is reported as 10 in the first pass and as 60 in the second, out of the 100 that
    // emitRowCount() announces.
    if (m_pass == 2 && ds)
        return ds->rowCount() + m_run.processedRecords;
    return m_run.processedRecords;
}

void XReportDirector::emitRowCount(XReportDataSource *ds)
{
    if (!ds)
        return;
    const int rows = ds->rowCount();
    emit dataRowCount(m_pass == 0 ? rows : rows * 2);
}

// ---------------------------------------------------------------------------
// Run

bool XReportDirector::runReport()
{
    if (!m_def)
        return false;
    XReportOutput *real = output();
    if (!real) {
        setError(tr("No report output defined."));
        return false;
    }
    // Both passes start from this number, so the counting pass does not push up the global page
    // numbers of the printed one.
    const int g0 = m_run.globalPageNo;

    if (m_def->option().doublePass() && m_pass == 0) {
        const auto counting = std::make_unique<XReportNullOutput>(real);
        counting->setOption(real->option());
        // The counting output stands in as the report's output, so that layout code reaching for
        // output() draws on it. deleteOld is false since the real output is still needed, and it
        // must be put back before the counting one goes out of scope.
        m_report->setOutput(counting.get(), false);
        m_pass = 1;
        const bool ok = runPass(g0);
        m_report->setOutput(real, false);
        if (!ok || hasError()) {
            m_pass = 0;
            return false;
        }
        m_pass = 2;
        m_pageCount = m_run.pageNo;
    }
    return runPass(g0);
}

bool XReportDirector::runPass(int globalPageAtEntry)
{
    m_run = PassState();
    m_run.currentDetail = 0;
    m_run.globalPageNo = globalPageAtEntry;
    if (m_pass != 2)
        m_pageCount = 0;
    resetRunFlags();

    // Sources with the Sub role are opened first, as they supply drivingDataSource; the relation
    // tree comes after. A failure here closes what was opened and ends the two-pass state, or the
    // next run would start in pass 2.
    if (!openDataSources(XReportDataSource::Sub) || !prepareRelationTree()) {
        closeDataSources();
        deleteRelationTree();
        if (m_pass == 2)
            m_pass = 0;
        return false;
    }

    if (XReportSection *first = m_def->details().value(0)) {
        if (XReportDataSource *ds = m_def->dataSource(first->dataSourceID())) {
            emitRowCount(ds);
            doProcessEvents();
        }
    }

    setupDetail();

    XReportOutput *out = output();
    if (out) {
        out->setReportNumber(m_reportNo);
        out->begin();
    }

    bool result = true;
    if (!m_run.drivingDataSource) {
        result = renderReport(true, true);
    } else {
        // With ownPages each driving record is a report with its own page header and footer.
        // Otherwise the records share pages: the page header comes with the first one and the page
        // footer after the last.
        const bool ownPages = m_def->option().subReportOnNewPage();
        bool firstRow = true;
        do {
            if (!firstRow) {
                m_run.currentDetail = 0;
                resetRunFlags();
                for (XReportDataSource *ds : orderedDataSources()) {
                    ds->setAvailable(true);
                    // The driving source has just been stepped by the loop, and group sources are
                    // queried when their group opens. The others are queried again with the values
                    // of the new driving record.
                    if (ds->openRole() == XReportDataSource::Sub || ds->openRole() == XReportDataSource::Group)
                        continue;
                    ds->evaluate(m_evaluator);
                    if (ds->reQuery())
                        ds->first();
                }
                setupDetail();
            }
            result = ownPages ? renderReport(true, true) : renderReport(firstRow, false);
            firstRow = false;
            // A stopped run (error, cancel, end of the page range) renders
            // no further body.
        } while (m_run.state != StateStopped && !m_run.rangeEnded && m_run.drivingDataSource->next());
        if (!ownPages && !m_run.rangeEnded)
            renderPageFooter();
    }

    out = output();
    if (out)
        out->end();

    m_run.openGroups.clear();
    m_run.pendingGroups.clear();
    closeDataSources();
    deleteRelationTree();

    if (m_pass == 2) {
        m_pass = 0;
        m_pageMarks.clear();
    }
    return result;
}

// Variables and groups are cleared first, then evaluated on the current record. renderDetail()
// relies on this for the record the run starts with and skips updateVariables() while FirstRecord
// is set, as that record would be applied twice.
void XReportDirector::setupDetail()
{
    resetVariables();
    resetGroups();
    if (XReportSection *detail = currentDetail()) {
        evaluateGroups(detail);
        updateVariables();
        detail->setClosingFootersDone(false);
    } else {
        updateVariables();
    }
}

bool XReportDirector::renderReport(bool pageHeaderFirst, bool pageFooterLast)
{
    const int type = m_def->option().reportType();
    if (type == 1)
        return renderTextDocument();
    if (type != 0)
        return true;

    suspendVariables(100);
    if (pageHeaderFirst)
        renderPageHeader();
    renderReportHeader();
    resumeVariables(100);

    while (renderDetail()) {
    }

    // After the last page of the output's range nothing is laid out, the
    // report footer included.
    if (m_run.rangeEnded)
        return true;

    renderReportFooter();
    if (XReportOutput *out = output())
        out->setLastPagePosition(m_run.paintPos);
    if (pageFooterLast)
        renderPageFooter();

    if (flag(ReportFooterPending) && !hasError() && !m_run.rangeEnded) {
        renderPageHeader();
        renderReportFooter();
        if (flag(ReportFooterPending))
            setError(tr("Report footer is too large."));
        if (pageFooterLast)
            renderPageFooter();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pages

void XReportDirector::renderPageHeader()
{
    resetPageVariables();
    if (hasError() || m_run.rangeEnded)
        return;
    ++m_run.globalPageNo;
    ++m_run.pageNo;
    m_run.state = StatePageHeader;

    XReportOutput *out = output();
    m_run.skipPage = !out || !out->isPageInRange(m_run.globalPageNo);
    // pageBegun is set by the first page that is really printed, and newPage() is called only
    // after that. If the range starts at page 3, pages 1 and 2 are skipped, page 3 needs no
    // newPage(), and page 4 is the first to call it.
    if (m_run.globalPageNo > 1 && !m_run.skipPage && m_run.pageBegun && out)
        out->newPage();
    if (!m_run.skipPage)
        m_run.pageBegun = true;

    emit pageProgress(m_run.globalPageNo);
    doProcessEvents();

    const XReportPageOption &opt = m_def->option();
    m_run.paintPos = QPointF(opt.leftMargin(), opt.topMargin());

    XReportSection *header = m_def->pageHeader();
    const bool hadError = hasError();
    if (!renderSection(header)) {
        setBandSizeError(header, hadError, tr("Page header is too large."));
        setFlag(DataFinished, true);
        m_run.state = StateStopped;
    }
}

void XReportDirector::renderPageFooter()
{
    if (m_report)
        m_report->setLastPagePositionMM(m_run.paintPos);
    if (hasError() || m_run.rangeEnded)
        return;
    m_run.state = StatePageFooter;

    const XReportPageOption &opt = m_def->option();
    if (XReportSection *footer = m_def->pageFooter()) {
        m_run.paintPos = QPointF(opt.leftMargin(), opt.pageHeight() - opt.bottomMargin() - footer->heightMM());
        XReportSectionRenderer renderer(this);
        renderer.renderPageFooter(footer);
    }

    XReportOutput *out = output();
    // The counting pass runs past the end of the range, as it has to count all pages. In the other
    // passes the run ends with the last page wanted, without an error.
    if (out && m_run.pageNo == out->toPage() && m_pass != 1) {
        setFlag(DataFinished, true);
        m_run.state = StateStopped;
        m_run.rangeEnded = true;
        // Whatever is still drawn (an item in the middle of its band) would
        // land on the finished page.
        m_run.skipPage = true;
    }
}

void XReportDirector::markPageBreak()
{
    if (m_pass == 1 && !m_pageMarks.isEmpty())
        m_pageMarks.last().pageBreakFollows = true;
}

bool XReportDirector::pageBreak(bool stepBack, bool reprintHeaders)
{
    // Bands printed by the break itself, such as a reprinted group header, may not fit either and
    // ask for another break. That inner call is turned down, which stops the recursion.
    if (m_run.pageBreakInProgress)
        return false;
    m_run.pageBreakInProgress = true;
    beforePageBreak();

    bool stepped = false;
    // The current record belongs to the next page. With data trimming the source goes back one
    // record while the footer and the new header are printed, and moves on again afterwards.
    if (stepBack && m_def->option().dataTrimming()) {
        XReportDataSource *ds = currentDataSource();
        if (ds && m_tree && m_tree->previous(ds)) {
            stepped = true;
            suspendVariables(300);
        }
    }

    markPageBreak();
    renderPageFooter();
    renderPageHeader();

    if (stepped) {
        resumeVariables(300);
        stepDataSource(nullptr);
    }

    bool ok = true;
    if (reprintHeaders)
        ok = reprintGroupHeaders();

    afterPageBreak();
    m_run.pageBreakInProgress = false;
    return ok;
}

void XReportDirector::beforePageBreak()
{
}

void XReportDirector::afterPageBreak()
{
    // A field that hides repeated values shows its value again at the top
    // of the new page.
    XReportSection *detail = currentDetail();
    if (!detail)
        return;
    for (XReportItem *item : detail->reportItems()) {
        if (item)
            item->newPageStarted();
    }
}

// ---------------------------------------------------------------------------
// Bands

bool XReportDirector::renderSection(XReportSection *section)
{
    if (!section || section->isReprinted())
        return true;

    emit sectionProgress(section->id());

    const XReportPageOption &opt = m_def->option();
    const int type = section->type();

    if (type == XReportSection::ReportFooter && section->startsOnNewPage())
        pageBreak(false, true);

    bool stepped = false;
    // The footer is due only when the first record of the next group has been read. If rows 1 and
    // 2 are city A and row 3 is city B, the source goes back to row 2 for A's footer. At the end
    // of the data no next record was read, so there is nothing to step back from.
    if (type == XReportSection::GroupFooter && opt.reportType() == 0 && !flag(EndOfData) && opt.dataTrimming()) {
        XReportDataSource *ds = currentDataSource();
        if (ds && m_tree)
            stepped = m_tree->previous(ds);
    }

    // Moves the band down until it ends where the page footer begins: with 72 left and a height of
    // 20, y grows by 52. The epsilon that spaceLeftMM() added is taken out again.
    if (section->anchorToPageFooter() && !section->autoHeight() && section->heightMM() < spaceLeftMM())
        m_run.paintPos.ry() += spaceLeftMM() - fitEpsilon - section->heightMM();

    bool ok;
    {
        XReportSectionRenderer renderer(this);
        ok = renderer.renderSection(section);
    }

    if (ok) {
        // Once another kind of band has followed, the reprinted headers have done their job; the
        // mark is removed so that the next change of group prints them.
        if (type != XReportSection::GroupHeader) {
            if (XReportSection *detail = currentDetail()) {
                for (XReportGroup *group : detail->groups()) {
                    if (group && group->header())
                        group->header()->setReprinted(false);
                }
            }
        }
    } else if (!hasError() && !m_run.rangeEnded) {
        // The band did not fit (a failure with an error message has
        // already ended the run, and so has the end of the page range).
        const double body = opt.pageHeight() - opt.bottomMargin() - opt.topMargin();
        // A band higher than the space between the margins fits on no page. On a page 297 high
        // with margins of 10 the limit is 277: a band of 280 ends the run, one of 100 goes to the
        // next page.
        if (type == XReportSection::PageHeader || type == XReportSection::PageFooter
            || section->heightMM() > body + fitEpsilon) {
            setErrorAndStop(tr("Invalid section size: %1").arg(section->id()));
        } else {
            // A new group header, or a detail that follows a detail, already stands on a record of
            // the next page, so the page footer is printed from the one before. If the source was
            // already stepped back for a group footer, a second step would go too far.
            const bool stepBack = !stepped
                                  && (type == XReportSection::GroupHeader
                                      || (type == XReportSection::Detail && m_run.lastSection
                                          && m_run.lastSection->type() == XReportSection::Detail));
            pageBreak(stepBack, true);
            if (m_run.rangeEnded) {
                ok = false;
            } else if (section->isReprinted()) {
                // The break has already printed this header while reprinting the open groups.
                ok = true;
            } else {
                XReportSectionRenderer renderer(this);
                ok = renderer.renderSection(section);
                // A group band that does not fit on a fresh page never
                // will: stop instead of breaking pages without end.
                if (!ok && !hasError()
                    && (type == XReportSection::GroupHeader || type == XReportSection::GroupFooter))
                    setErrorAndStop(tr("Invalid section size: %1").arg(section->id()));
            }
        }
    }

    if (stepped)
        stepDataSource(nullptr);
    return ok;
}

void XReportDirector::renderReportHeader()
{
    XReportSection *header = m_def->reportHeader();
    if (!header) {
        setFlag(ReportHeaderPending, false);
        return;
    }
    if (flag(ReportHeaderPending) && !hasError()) {
        if (renderSection(header))
            setFlag(ReportHeaderPending, false);
        else
            setBandSizeError(header, false, tr("Report header is too large."));
    }
}

void XReportDirector::renderReportFooter()
{
    XReportSection *footer = m_def->reportFooter();
    if (!footer) {
        setFlag(ReportFooterPending, false);
        return;
    }
    if (flag(DataFinished) && flag(ReportFooterPending) && !hasError()) {
        if (renderSection(footer))
            setFlag(ReportFooterPending, false);
        else
            setBandSizeError(footer, false, tr("Report footer is too large."));
    }
}

// Handles one record and returns true while there may be more. The order matters: footers of
// finished groups, then the variables, then headers of new groups, then the detail, and only then
// the step to the next record, whose group changes are noted for the next call.
bool XReportDirector::renderDetail()
{
    if (flag(DataFinished))
        return false;

    XReportSection *detail = currentDetail();
    if (!detail) {
        setFlag(DataFinished, true);
        return false;
    }
    XReportDataSource *ds = currentDataSource();
    if (!ds || isEmptyDataSource(ds)) {
        // A detail without records (or without a data source) is passed
        // over like an exhausted one.
        if (!nextDetail())
            return false;
        detail = currentDetail();
        ds = currentDataSource();
        if (!detail || !ds)
            return false;
    }
    XReportDataSource *ds2 = nullptr;
    if (!detail->dataSource2ID().isEmpty())
        ds2 = m_def->dataSource(detail->dataSource2ID());

    if (!detail->pageBreakExpression().isEmpty() && m_evaluator->evaluatePrintWhen(detail->pageBreakExpression()))
        pageBreak(false, true);
    if (flag(DataFinished))
        return false;

    // Group footers go before updateVariables(), so their totals do not take in the record of the
    // new group.
    if (!closeGroups(false))
        return false;

    if (!flag(FirstRecord)) {
        // A retried record has already been added to the variables, so only the mark is removed.
        if (flag(DetailRetry))
            setFlag(DetailRetry, false);
        else
            updateVariables();
    }

    if (!openGroups()) {
        setFlag(DetailRetry, true);
        return false;
    }

    const bool ok = renderSection(detail);
    if (flag(DataFinished))
        return false;

    if (ok) {
        setFlag(FirstRecord, false);
        m_run.state = StateDetail;
        if (stepDataSource(ds)) {
            ++m_run.processedRecords;
            // The second source moves in step with the first. When it runs out it is marked
            // unavailable and the detail goes on without it.
            if (ds2)
                ds2->setAvailable(stepDataSource(ds2));
            emit dataRowProgress(ds->id(), progressRow(ds));
            emit dataRowProgress(progressRow(ds));
            evaluateGroups(detail);
            return true;
        }
        // Tells the group footers printed next not to step the source back, as no further record
        // was read.
        setFlag(EndOfData, true);
        if (!detail->closingFootersDone()) {
            if (!closeGroups(true))
                return false;
            detail->setClosingFootersDone(true);
        }
        nextDetail();
        return true;
    }

    setFlag(DetailRetry, true);
    if (m_run.state == StatePageHeader)
        setError(tr("Detail section is too large."));
    return false;
}

bool XReportDirector::nextDetail()
{
    const int count = m_def->details().size();
    XReportDataSource *ds = nullptr;
    bool found = false;
    while (m_run.currentDetail < count - 1) {
        ++m_run.currentDetail;
        m_run.processedRecords = 0;
        ds = currentDataSource();
        if (ds && !isEmptyDataSource(ds)) {
            found = true;
            break;
        }
    }
    if (!found) {
        setFlag(DataFinished, true);
        XReportDataSource *current = currentDataSource();
        // Leaves the source on its last record, so the report footer is printed from that one.
        if (current && m_tree)
            m_tree->last(current);
        return false;
    }

    XReportSection *detail = currentDetail();
    emitRowCount(ds);
    detail->setClosingFootersDone(false);
    if (m_tree)
        m_tree->first(ds);
    for (XReportVariable *var : m_def->variables()) {
        if (var && var->dataSource() == ds)
            var->reset();
    }
    resetGroups();
    evaluateGroups(detail);

    // A detail hidden by its print condition starts no page. These are the steps of pageBreak()
    // without stepping back or reprinting group headers, as no group of this detail is open yet.
    if (detail->startsOnNewPage() && m_evaluator->evaluatePrintWhen(detail->printWhen()) && !m_run.pageBreakInProgress) {
        m_run.pageBreakInProgress = true;
        beforePageBreak();
        markPageBreak();
        renderPageFooter();
        renderPageHeader();
        afterPageBreak();
        m_run.pageBreakInProgress = false;
    }

    setFlag(EndOfData, false);
    setFlag(FirstRecord, true);
    return true;
}

// ---------------------------------------------------------------------------
// Groups

void XReportDirector::resetGroups()
{
    m_run.openGroups.clear();
    m_run.pendingGroups.clear();
    XReportSection *detail = currentDetail();
    if (!detail)
        return;
    const QList<XReportGroup *> &groups = detail->groups();
    for (XReportGroup *group : groups) {
        if (!group)
            continue;
        if (group->header())
            group->header()->setReprinted(false);
        if (group->footer())
            group->footer()->setReprinted(false);
        group->setOpen(false);
        group->reset();
    }
    // openGroups grows from the outermost group inwards, and pendingGroups is filled from the
    // inside out, so that last() gives the next group to open. closeGroups() keeps this order, as
    // it moves the innermost group first.
    for (int i = groups.size() - 1; i >= 0; --i) {
        if (groups.at(i))
            m_run.pendingGroups.append(groups.at(i));
    }
}

void XReportDirector::evaluateGroups(XReportSection *detail)
{
    if (!detail)
        return;
    bool cascade = false;
    for (XReportGroup *group : detail->groups()) {
        if (!group)
            continue;
        if (!m_evaluator->updateGroup(group)) {
            setErrorAndStop(tr("Invalid group column or expression: %1\nGroup ID: %2\nValue: %3")
                                .arg(group->groupExpression(), group->groupId(), group->currentValue()));
            continue;
        }
        // A change in an outer group counts as a change in all groups inside it. With groups
        // country and city, a new country closes and reopens city even if the city name is the
        // same.
        if (cascade)
            group->setChanged(true);
        else if (group->isChanged())
            cascade = true;
    }
}

bool XReportDirector::closeGroups(bool all)
{
    while (!m_run.openGroups.isEmpty()) {
        XReportGroup *group = m_run.openGroups.last();
        // Groups close from the inside out. The first unchanged one ends the loop, since
        // evaluateGroups() marks changes inwards and so no group outside it can have changed.
        if (!all && !group->isChanged())
            break;
        if (group->footer() && !renderSection(group->footer()))
            return false;
        m_run.openGroups.removeLast();
        m_run.pendingGroups.append(group);
        resetGroupVariables(group);
    }
    return true;
}

bool XReportDirector::openGroups()
{
    bool broke = false;
    while (!m_run.pendingGroups.isEmpty()) {
        XReportGroup *group = m_run.pendingGroups.last();
        if (!group->isChanged())
            break;
        openGroupDataSources(group->groupId());
        // isOpen() is still false at the first header of a group, so that one starts no page; it
        // stays true after closing, so later ones can. One call breaks the page once, even if
        // several nested groups ask for it.
        if (!broke && group->isOpen()) {
            const bool byExpression = !group->pageBreakExpression().isEmpty()
                                      && m_evaluator->evaluatePrintWhen(group->pageBreakExpression());
            if (group->startsOnNewPage() || byExpression) {
                pageBreak(true, true);
                broke = true;
            }
        }
        suspendVariables(200);
        const bool ok = renderSection(group->header());
        resumeVariables(200);
        if (!ok)
            return false;
        m_run.pendingGroups.removeLast();
        m_run.openGroups.append(group);
        group->setOpen(true);
    }
    return true;
}

bool XReportDirector::reprintGroupHeaders()
{
    // On the first page, and before the first record of a detail, no header was printed that needs
    // repeating.
    if (m_run.pageNo == 1 || flag(FirstRecord))
        return true;
    XReportSection *detail = currentDetail();
    if (!detail)
        return true;
    for (XReportGroup *group : detail->groups()) {
        if (!group || !group->isOpen() || !m_run.openGroups.contains(group) || !group->reprintHeader() || !group->header())
            continue;
        if (!renderSection(group->header()))
            return false;
        // renderSection() skips a marked header, so a group that is about to open does not print
        // it twice on this page.
        group->header()->setReprinted(true);
    }
    return true;
}

bool XReportDirector::openGroupDataSources(const QString &groupId)
{
    for (XReportDataSource *ds : orderedDataSources()) {
        if (ds->openRole() != XReportDataSource::Group || ds->parentID() != groupId)
            continue;
        if (!ds->isOpened()) {
            if (!openDataSource(ds))
                return false;
            continue;
        }
        ds->evaluate(m_evaluator);
        if (!ds->reQuery())
            return false;
        if (!ds->first())
            return false;
    }
    return true;
}

void XReportDirector::resetGroupVariables(XReportGroup *group)
{
    if (group->header())
        group->header()->setReprinted(false);
    const QStringList names = group->resetVariables().split(QLatin1Char(','));
    for (const QString &name : names) {
        if (XReportVariable *var = m_def->variables().value(name))
            var->reset();
    }
}

// ---------------------------------------------------------------------------
// Variables

void XReportDirector::resetVariables()
{
    for (XReportVariable *var : m_def->variables()) {
        if (var)
            var->reset();
    }
}

void XReportDirector::resetPageVariables()
{
    for (XReportVariable *var : m_def->variables()) {
        if (var && var->scope() == XReportVariable::PageScope)
            var->reset();
    }
}

void XReportDirector::updateVariables()
{
    for (XReportVariable *var : m_def->variables()) {
        if (var)
            m_evaluator->updateVariable(var);
    }
}

// Whoever suspends first holds the variables: further calls are ignored until resumeVariables()
// gets the same code. If a header printed under code 200 breaks the page, the suspend and resume
// under 300 have no effect, and the variables are given back only when openGroups() is done with
// the header.
void XReportDirector::suspendVariables(int code)
{
    if (m_run.suspendedCode != -1)
        return;
    if (XReportDataSource *ds = currentDataSource()) {
        for (XReportVariable *var : m_def->variables()) {
            if (var && var->dataSource() == ds)
                var->replay(1);
        }
    }
    m_run.suspendedCode = code;
}

void XReportDirector::resumeVariables(int code)
{
    if (m_run.suspendedCode != code)
        return;
    if (XReportDataSource *ds = currentDataSource()) {
        for (XReportVariable *var : m_def->variables()) {
            if (var && var->dataSource() == ds)
                var->replay(2);
        }
    }
    m_run.suspendedCode = -1;
}

// ---------------------------------------------------------------------------
// Data sources

bool XReportDirector::openDataSources(int role)
{
    if (!m_def || m_def->dataSources().isEmpty()) {
        setError(tr("No datasource is defined."));
        return false;
    }
    const QList<XReportDataSource *> sources = orderedDataSources();
    for (XReportDataSource *ds : sources)
        ds->setErrorHandler(m_def->error());
    for (XReportDataSource *ds : sources) {
        if (ds->openRole() == role && !ds->isOpened()) {
            if (!openDataSource(ds))
                return false;
        }
    }
    return true;
}

bool XReportDirector::openDataSource(XReportDataSource *ds)
{
    if (!ds)
        return false;
    if (ds->isOpened())
        return true;

    ds->evaluate(m_evaluator);
    emit dataSourceOpen(ds->id());
    doProcessEvents();
    if (!ds->open()) {
        // The source's own error number (the database's) stays with the
        // message: the caller tells a lost database from a bad statement.
        XReportError *error = m_def->error();
        error->setError(tr("Cannot open datasource \"%1\"\nError: %2").arg(ds->id(), error->errorMsg()),
                        error->hasError() ? error->errorCode() : -1);
        return false;
    }

    if (ds->openRole() == XReportDataSource::Sub) {
        // Sources are opened in id order, so with several of this role the last one drives the
        // report.
        m_run.drivingDataSource = ds;
        ds->first();
    }
    if (ds->hasParameters()) {
        // Parameters delivered by the source overwrite those of the same name, and items that show
        // parameters are refreshed to pick up the new values.
        m_def->addParameters(ds->parameters(), false);
        for (XReportItem *item : m_def->dynamicItems()) {
            if (item && item->resourceType() == XReportItemData::Param)
                item->refreshContent();
        }
    }
    emit dataSourceOpened(ds->id(), ds->size());

    bool hasRows = ds->rowCount() != 0;
    if (hasRows) {
        ds->first();
        if (ds->rowCount() < 0 && !ds->isValid())
            hasRows = false;
    }
    if (ds->openRole() == XReportDataSource::Begin && !ds->allowEmpty() && !hasRows) {
        setError(tr("Data not found in datasource: %1").arg(ds->id()));
        return false;
    }
    if (hasRows)
        ds->setAvailable(true);
    return true;
}

bool XReportDirector::prepareRelationTree()
{
    if (!m_def || m_def->dataSources().isEmpty()) {
        setError(tr("No datasource is defined."));
        return false;
    }
    if (!m_tree)
        m_tree = std::make_unique<XReportDataSourceNode>(this, nullptr, nullptr);
    QString failed;
    if (m_tree->childCount() == 0 && !m_tree->buildTree(m_def->dataSources(), &failed)) {
        XReportDataSource *ds = m_def->dataSource(failed);
        setError(tr("Cannot open datasource \"%1\"\nError: %2")
                     .arg(failed, tr("Master data source \"%1\" not found.").arg(ds ? ds->parentID() : QString())));
        return false;
    }
    if (!m_tree->refreshAll(&failed)) {
        if (!hasError())
            setError(tr("Data not found in datasource: %1").arg(failed));
        return false;
    }
    return true;
}

void XReportDirector::closeDataSources()
{
    if (!m_def)
        return;
    for (XReportDataSource *ds : orderedDataSources())
        ds->close();
}

void XReportDirector::deleteRelationTree()
{
    if (m_tree) {
        m_tree->clearChildren();
        m_tree.reset();
    }
}

bool XReportDirector::stepDataSource(XReportDataSource *ds)
{
    // Checked on each step, also when a page break moves the source back and forth. With a limit
    // of 1000000 the run ends once processedRecords has reached 1000001; likewise the step after
    // the 101st fixed-row read ends it.
    if (m_run.processedRecords > maxProcessedRecords || m_run.drivingSourceSeeks > maxDrivingSourceSeeks) {
        setErrorAndStop(tr("Too much processed data records. Endless loop is probably happening."));
        return false;
    }
    if (!ds)
        ds = currentDataSource();
    if (!ds || !m_tree)
        return false;
    return m_tree->next(ds);
}

void XReportDirector::noteFixedRowSeek(XReportDataSource *ds)
{
    if (ds && (ds == currentDataSource() || ds == m_run.drivingDataSource))
        ++m_run.drivingSourceSeeks;
}

// ---------------------------------------------------------------------------
// Stopping

void XReportDirector::stop()
{
    // Sets no error and no StateStopped: the detail loop ends as if the data had run out, the
    // report footer is still printed, and a driving source goes on with its next record.
    setFlag(DataFinished, true);
}

// The error keeps later page headers and footers from being printed, DataFinished ends the detail
// loop, and StateStopped ends the loop over the driving source.
void XReportDirector::setErrorAndStop(const QString &message)
{
    setError(message);
    setFlag(DataFinished, true);
    m_run.state = StateStopped;
}

void XReportDirector::cancel()
{
    setErrorAndStop(tr("Report process cancelled."));
}
