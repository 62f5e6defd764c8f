/*
 * Prints one band at the director's current paint position. renderSection takes one of three ways:
 * an output that renders bands itself, items at fixed places in a band of set height, or zones
 * whose height follows from their items. For zones, layoutZones measures and tests the fit first,
 * and painting then relies on the zones and the running m_zoneHeight it leaves behind. Page space,
 * paint position, page breaks and page marks belong to the director, so the order of painting,
 * advancing and breaking matters throughout. Page footers have an entry of their own that makes no
 * fit test.
 */
#include "xreportsectionrenderer.h"

#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportdirector.h"
#include "xreportevaluator.h"
#include "xreportitem.h"
#include "xreportoutput.h"
#include "xreportsection.h"

#include <QCoreApplication>

namespace {
// The class context is given by hand, so the texts are looked up under the renderer's name.
QString trRenderer(const char *text)
{
    return QCoreApplication::translate("XReportSectionRenderer", text);
}
} // namespace

// The zone break option is read once here; changing it later does not affect this renderer.
XReportSectionRenderer::XReportSectionRenderer(XReportDirector *director)
    : m_director(director)
{
    if (m_director && m_director->reportDef() && m_director->reportDef()->option().zoneBreak())
        m_zoneBreakMode = 1;
}

XReportOutput *XReportSectionRenderer::output() const
{
    return m_director ? m_director->output() : nullptr;
}

XReportEvaluator *XReportSectionRenderer::evaluator() const
{
    return m_director ? m_director->evaluator() : nullptr;
}

// Zero without a director or report, so the height sums below still work.
double XReportSectionRenderer::zoneSpacing() const
{
    XReportDef *def = m_director ? m_director->reportDef() : nullptr;
    return def ? def->option().zoneSpacing() : 0.0;
}

// True also covers a band that was left out on purpose. False means that it did not fit or that
// rendering failed.
bool XReportSectionRenderer::renderSection(XReportSection *section)
{
    // Set before everything else, as the helpers work on m_section and take no section argument.
    m_section = section;
    if (!section)
        return true;
    XReportDef *def = m_director->reportDef();
    XReportOutput *out = output();
    XReportEvaluator *ev = evaluator();
    if (!def || !out)
        return false;

    const int type = section->type();
    // In a report of type 0, a band that would repeat the last printed one is passed over as done.
    // Page headers and details are exempt, since they may follow themselves.
    if (def->option().reportType() == 0 && type != XReportSection::PageHeader && type != XReportSection::Detail
        && m_director->isRepeatOfLastSection(section))
        return true;

    // A suppressed band returns before the bookkeeping at the end, so it gets no page mark and
    // does not become the last section.
    if (!section->printWhen().isEmpty() && !ev->evaluatePrintWhen(section->printWhen()))
        return true;

    // Has to come before beginSection, because it may break the page and the band must start after
    // that break.
    checkNotAlone();

    out->beginSection(section, ev);
    if (out->customSectionRendering()) {
        // endSection runs even after a failure. The general message is set only if no error is
        // recorded yet, so a more exact one is kept.
        const bool ok = out->renderSection(section, ev);
        out->endSection(section, ev);
        // An output that renders the bands itself has no page to overflow:
        // its false is a failure (a block that did not evaluate), and a page
        // break would only repeat it.
        if (!ok && !def->error()->hasError())
            m_director->setErrorAndStop(trRenderer("Cannot evaluate the output of section %1.").arg(section->id()));
        return ok;
    }

    // Only mode 0 tests the band against the space left on the page; the other modes paint it at
    // once.
    if (out->renderingMode() == 0) {
        if (section->autoHeight()) {
            if (!layoutZones())
                return false;
            const bool ok = (m_zoneBreakMode == 1) ? renderZonesBreaking() : renderZonesFlowing();
            if (!ok)
                return false;
        } else {
            if (!fitsOnPage(section->heightMM()))
                return false;
            renderFixedItems();
        }
    } else {
        renderFixedItems();
    }

    recordPageMark(m_zoneHeight);
    // Done after painting, so that the repeat test at the top compares the next band with one that
    // was really printed.
    m_director->setLastSection(section);
    out->endSection(section, ev);
    return true;
}

// Returns true on every path, as there is no fit test that could ask for another page. It does not
// make the footer the last section either, so the repeat test still sees the band before it.
bool XReportSectionRenderer::renderPageFooter(XReportSection *section)
{
    m_section = section;
    if (!section)
        return true;
    XReportOutput *out = output();
    XReportEvaluator *ev = evaluator();
    if (!out)
        return true;
    if (!section->printWhen().isEmpty() && !ev->evaluatePrintWhen(section->printWhen()))
        return true;

    out->beginSection(section, ev);
    if (out->customSectionRendering()) {
        out->renderSection(section, ev);
        out->endSection(section, ev);
        return true;
    }

    for (XReportItem *item : section->reportItems()) {
        if (!item)
            continue;
        // The value is updated before the print condition is evaluated, and the size is adjusted
        // after both.
        item->updateValue(out, ev);
        if (!ev->evaluateItemPrintWhen(item))
            continue;
        XReportItemData *d = item->itemData();
        d->setAreaSize(QSizeF(m_director->printableWidthMM(), section->heightMM()));
        // There are no zones here; -1 by -1 stands for no zone.
        d->setZoneSize(QSizeF(-1, -1));
        item->adjustSize(out);
        d->setDirector(m_director);
        paintItem(item);
    }
    recordPageMark(section->heightMM());
    out->endSection(section, ev);
    return true;
}

// Also records the outcome in the director's SectionTooLarge flag. A height equal to the space
// left still fits.
bool XReportSectionRenderer::fitsOnPage(double height)
{
    const double space = m_director->spaceLeftMM();
    bool fits;
    switch (m_section ? m_section->breakRole() : 0) {
    case 0:
        fits = height <= space;
        break;
    // The band must fit together with the current detail. With 20 left, a band of 15 and a detail
    // of 8 need 23 and do not fit, although the band alone would.
    case 1: {
        XReportSection *detail = m_director->currentDetail();
        fits = (detail ? detail->heightMM() : 0.0) + height <= space;
        break;
    }
    case 2:
        fits = m_section->orphanedTolerance() + height <= space;
        break;
    default:
        // For other roles nothing is measured; the answer is that of the last test, read back from
        // the flag.
        return !m_director->flag(XReportDirector::SectionTooLarge);
    }
    m_director->setFlag(XReportDirector::SectionTooLarge, !fits);
    return fits;
}

void XReportSectionRenderer::renderFixedItems()
{
    XReportOutput *out = output();
    XReportEvaluator *ev = evaluator();
    // Kept to find out below whether painting the items moved the position by itself.
    const double y0 = m_director->paintPosMM().y();
    const QList<XReportItem *> &items = m_section->reportItems();
    if (items.isEmpty() && m_section->hideIfBlank())
        return;

    for (XReportItem *item : items) {
        if (!item)
            continue;
        item->updateValue(out, ev);
        XReportItemData *d = item->itemData();
        d->setAreaSize(QSizeF(m_director->printableWidthMM(), m_section->heightMM()));
        d->setZoneSize(QSizeF(-1, -1));
        item->adjustSize(out);
        d->setDirector(m_director);
        paintItem(item);
    }
    // Adds the band height only if no item has moved the paint position; otherwise the room would
    // be counted twice.
    if (m_director->paintPosMM().y() == y0)
        m_director->addPaintPosYMM(m_section->heightMM());
}

// On a skipped page the item still gets its renderSkipped call, at the same position, but the
// output's new page flag is left alone.
void XReportSectionRenderer::paintItem(XReportItem *item)
{
    XReportOutput *out = output();
    const QPointF pos = m_director->paintPosMM();
    if (!m_director->isPageSkipped()) {
        item->renderTo(out, pos);
        out->setNewPageFlag(true);
    } else {
        item->renderSkipped(out, pos);
    }
}

// Collects the visible items by zone id and measures each zone from its highest top to its lowest
// bottom. In zone break mode one fitting zone is enough for true, as the others can go to later
// pages; otherwise the whole band has to fit.
bool XReportSectionRenderer::layoutZones()
{
    XReportOutput *out = output();
    XReportEvaluator *ev = evaluator();
    const double spacing = zoneSpacing();
    m_zones.clear();

    for (XReportItem *item : m_section->reportItems()) {
        if (!item)
            continue;
        item->updateValue(out, ev);
        // The result is not used here; isVisible, read below, decides.
        ev->evaluateItemPrintWhen(item);
        XReportItemData *d = item->itemData();
        if (!d->isVisible())
            continue;
        // The size must be adjusted to the updated value before it is read for the zone limits.
        item->adjustSize(out);
        const QSizeF size = item->currentSizeMM();
        const QPointF pos = item->posMM();
        const int id = d->zoneID();
        auto it = m_zones.find(id);
        if (it != m_zones.end()) {
            it->used = true;
            it->top = qMin(it->top, pos.y());
            // The bottom already includes one spacing. With spacing 2, an item at 5 of height 10
            // and one at 8 of height 12 give top 5 and bottom 22, so the zone is 17 high.
            it->bottom = qMax(it->bottom, spacing + pos.y() + size.height());
            it->items.append(item);
        } else {
            Zone zone;
            zone.id = id;
            zone.top = pos.y();
            zone.bottom = spacing + pos.y() + size.height();
            zone.used = true;
            zone.fits = false;
            zone.offset = 0.0;
            zone.items.append(item);
            m_zones.insert(id, zone);
        }
    }

    // With no visible item there is nothing to fit, so the band counts as laid out.
    if (m_zones.isEmpty())
        return true;

    m_zoneHeight = 0.0;
    if (m_zoneBreakMode == 1) {
        double running = 0.0;
        bool anyFits = false;
        for (auto it = m_zones.begin(); it != m_zones.end(); ++it) {
            // The offset is the height of all zones up to and including this one: zones of 17 and
            // 10 get 17 and 27.
            it->offset = (it->bottom - it->top) + running;
            running = it->offset;
            // The loop does not stop at the first hit, because fitZone also sets the item offsets,
            // the zone sizes and the running height.
            if (fitZone(*it))
                anyFits = true;
        }
        return anyFits;
    }

    for (auto it = m_zones.begin(); it != m_zones.end(); ++it) {
        // The zone's top becomes the offset of its items, which removeOffset and applyOffset work
        // with during painting.
        for (XReportItem *item : qAsConst(it->items))
            item->itemData()->setOffset(QPointF(0, it->top));
        if (it->used)
            m_zoneHeight += spacing + (it->bottom - it->top);
    }
    return fitsOnPage(m_zoneHeight);
}

// Tests the zone on top of the zones before it. If it does not fit whole but holds breakable
// items, it is cut down to the part that does, and the rest is painted on later pages by
// renderZone.
bool XReportSectionRenderer::fitZone(Zone &zone)
{
    XReportOutput *out = output();
    const double spacing = zoneSpacing();
    bool anyBreakable = false;
    for (XReportItem *item : qAsConst(zone.items)) {
        XReportItemData *d = item->itemData();
        d->setOffset(QPointF(0, zone.top));
        d->setZoneSize(QSizeF(m_director->printableWidthMM(), zone.bottom - zone.top));
        if (item->canBreak())
            anyBreakable = true;
    }
    if (zone.used)
        m_zoneHeight += spacing + (zone.bottom - zone.top);

    // The second test uses the sum without the extra spacing per zone, so a zone that misses by
    // the spacing alone still fits.
    if (fitsOnPage(m_zoneHeight) || fitsOnPage(zone.offset)) {
        zone.fits = true;
        return true;
    }
    if (!anyBreakable) {
        zone.fits = false;
        return false;
    }

    // Takes the zone out again, so that m_zoneHeight stands for the zones before it. With 50 left
    // and 30 used by them, an item is asked to break within 20.
    m_zoneHeight -= spacing + (zone.bottom - zone.top);
    for (XReportItem *item : qAsConst(zone.items)) {
        if (!item->canBreak())
            continue;
        double b = -1.0;
        // A negative result means no break is possible in that room; an invisible item keeps the
        // -1 and is treated the same way.
        if (item->itemData()->isVisible())
            b = item->breakHeight(m_director->spaceLeftMM() - m_zoneHeight, out);
        zone.fits = b >= 0;
        if (b < 0)
            return false;
        const double y = item->posMM().y();
        zone.top = qMin(zone.top, y);
        // Shrinks the zone to the part that fits: an item at 5 with a break height of 12 ends the
        // zone at 17.
        zone.bottom = y + b;
        m_zoneHeight += spacing + (zone.bottom - zone.top);
    }
    return true;
}

bool XReportSectionRenderer::renderZonesBreaking()
{
    const double spacing = zoneSpacing();
    for (auto it = m_zones.begin(); it != m_zones.end(); ++it) {
        Zone &zone = *it;
        if (!zone.used)
            continue;
        if (zone.fits || m_breaking) {
            renderZone(zone);
        } else {
            m_director->pageBreak(false, true);
            m_zoneHeight -= spacing + (zone.bottom - zone.top);
            renderZone(zone);
            m_breaking = true;
        }
        // Stops painting zones once the run has ended with an error.
        if (m_director->flag(XReportDirector::DataFinished) && m_director->reportDef()->error()->hasError())
            break;
    }
    // Cleared so that the next band starts from its own fit results.
    m_breaking = false;
    return true;
}

// Paints the zone once, then carries items with a remaining part over to as many further pages as
// they need. The rest of such an item starts at the top of the paint area, not at its old place in
// the zone.
void XReportSectionRenderer::renderZone(Zone &zone)
{
    XReportOutput *out = output();
    const double spacing = zoneSpacing();
    const double printable = m_director->printableWidthMM();

    QList<XReportItem *> remainder;
    for (XReportItem *item : qAsConst(zone.items)) {
        XReportItemData *d = item->itemData();
        d->setAreaSize(QSizeF(printable, spacing + m_zoneHeight));
        d->setZoneSize(QSizeF(printable, zone.bottom - zone.top));
        // The paint position already stands at the start of the zone, so the item is painted
        // without the zone's offset. applyOffset must follow, or the item would keep the shifted
        // position.
        item->removeOffset();
        paintItem(item);
        item->applyOffset();
        if (item->hasBreak())
            remainder.append(item);
    }
    // Moves past the first part before a page break can follow.
    m_director->addPaintPosYMM(spacing + (zone.bottom - zone.top));

    while (!remainder.isEmpty()) {
        // The page range may have ended, or the run been stopped.
        if (m_director->flag(XReportDirector::DataFinished))
            break;
        // renderSection sets the last section only at its end, which this band has not reached
        // when the page breaks here.
        m_director->setLastSection(m_section);
        m_director->pageBreak(false, true);

        double drawn = 0.0;
        bool progressed = false;
        QList<XReportItem *> still;
        for (XReportItem *item : qAsConst(remainder)) {
            // After the page break the whole space left is on offer, with no earlier zones to
            // subtract.
            const double b = item->breakHeight(m_director->spaceLeftMM(), out);
            if (b > 0) {
                progressed = true;
                // Frames of the zone that follow their zone go along with
                // the broken item's part.
                QList<XReportItem *> frames;
                for (XReportItem *other : qAsConst(zone.items)) {
                    if (other == item)
                        continue;
                    const int t = other->type();
                    if ((t == XReportItemData::RectType || t == XReportItemData::LineType)
                        && other->itemData()->isVisible() && other->autoHeight())
                        frames.append(other);
                }
                const QPointF saved = item->posMM();
                // Only y is changed, so parts stay in their column; the real position is put back
                // after painting for the next page and the next run.
                item->setPosMM(QPointF(saved.x(), 0));
                paintItem(item);
                item->setPosMM(saved);
                for (XReportItem *frame : qAsConst(frames)) {
                    // The frame takes its extent from the part just painted, so this must come
                    // after paintItem. The empty rectangle set afterwards ends the borrowed
                    // extent.
                    frame->itemData()->setFitRect(item->itemData()->fitRect());
                    const QPointF framePos = frame->posMM();
                    frame->setPosMM(QPointF(framePos.x(), 0));
                    paintItem(frame);
                    frame->setPosMM(framePos);
                    frame->itemData()->setFitRect(QRectF());
                }
                // Items of a zone stand side by side, so the tallest part sets the advance: parts
                // of 12 and 20 move the position by 20 plus the spacing.
                drawn = qMax(drawn, b);
            }
            // An item that could not place anything this time also stays, as long as another one
            // made progress.
            if (item->hasBreak())
                still.append(item);
        }
        if (!progressed) {
            // Nothing of the remainder fits even on an empty page: it never
            // will.
            m_director->setErrorAndStop(trRenderer("Invalid section size: %1").arg(m_section->id()));
            break;
        }
        remainder = still;
        m_director->addPaintPosYMM(spacing + drawn);
    }
    zone.fits = true;
    m_breaking = true;
}

// layoutZones has already found room for the whole band, so the zones are painted one after
// another without a page break. The advance per zone equals what was added to m_zoneHeight for it.
bool XReportSectionRenderer::renderZonesFlowing()
{
    const double spacing = zoneSpacing();
    for (auto it = m_zones.begin(); it != m_zones.end(); ++it) {
        if (!it->used)
            continue;
        renderZoneFlowing(*it);
        m_director->addPaintPosYMM(spacing + (it->bottom - it->top));
    }
    return true;
}

bool XReportSectionRenderer::renderZoneFlowing(Zone &zone)
{
    const double spacing = zoneSpacing();
    const double printable = m_director->printableWidthMM();
    for (XReportItem *item : qAsConst(zone.items)) {
        // A cross-tab in a zone stops the whole run with an error before it is painted.
        if (item->type() == XReportItemData::CrossTabType) {
            m_director->setErrorAndStop(trRenderer("Cross-Tab item is unsupported in zones."));
            return false;
        }
        XReportItemData *d = item->itemData();
        d->setAreaSize(QSizeF(printable, m_zoneHeight - spacing));
        // With spacing 2, three zones and a zone of 17, the size passed on is 17 - 4 = 13.
        d->setZoneSize(QSizeF(printable, (zone.bottom - zone.top) - spacing * (m_zones.size() - 1)));
        item->removeOffset();
        paintItem(item);
        item->applyOffset();
    }
    return true;
}

// Marks are stored in pass 1 only, but the counter rises in each pass. Mark number n of the first
// pass therefore belongs to the nth recorded band of the second, provided both passes print the
// same bands.
void XReportSectionRenderer::recordPageMark(double height)
{
    if (m_director->pass() == 1) {
        XReportPageMark mark;
        mark.sequence = m_director->pageMarkCounter();
        mark.height = height;
        mark.pageBreakFollows = false;
        mark.section = m_section;
        m_director->pageMarks().append(mark);
    }
    m_director->increasePageMarkCounter();
}

// Uses what pass 1 learned to keep a group header from standing alone at the foot of a page: the
// page is broken before the header instead of after it.
void XReportSectionRenderer::checkNotAlone()
{
    if (m_director->pass() != 2 || !m_section)
        return;
    // The counter has not yet been raised for this band, so it points at the band's own mark.
    const int index = m_director->pageMarkCounter();
    const QList<XReportPageMark> &marks = m_director->pageMarks();
    if (index < 0 || index >= marks.size())
        return;
    const XReportPageMark &mark = marks.at(index);
    // The comparison with m_section guards against the two passes having printed different bands;
    // a mark of another band is ignored.
    if (mark.section == m_section && mark.pageBreakFollows && m_section->type() == XReportSection::GroupHeader
        && m_section->notAlone())
        m_director->pageBreak(false, true);
}
