// Text-document reports: the detail items of every record are collected
// into one rich-text document, which is paginated and drawn between the
// page headers and footers.

#include "xreportdirector.h"

#include "xreport.h"
#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreportitem.h"
#include "xreportoutput.h"
#include "xreportdatasourcenode.h"
#include "xreportsection.h"

#include "xreporttextitem.h"
#include "xreportimageitem.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextStream>

#include <memory>

// Works in two passes: the first writes the detail items as HTML through writeTextDetail(), the
// second lays that HTML out and draws it page by page. Without details or a painter the result is
// false. A drawing loop cut short by an error or by the end of the page range still returns true.
bool XReportDirector::renderTextDocument()
{
    if (!m_def || m_def->details().isEmpty())
        return false;

    const XReportPageOption &opt = m_def->option();
    m_run.paintPos = QPointF(opt.leftMargin(), opt.topMargin());
    // With a page height of 297, margins of 10, a header of 15 and a footer of 12, the body runs
    // from 25 to 275, so each page takes 250 mm of text.
    const double bodyTop = opt.topMargin() + (m_def->pageHeader() ? m_def->pageHeader()->heightMM() : 0.0);
    const double bodyBottom =
        opt.pageHeight() - opt.bottomMargin() - (m_def->pageFooter() ? m_def->pageFooter()->heightMM() : 0.0);

    XReportOutput *out = output();
    if (!out || !out->painter()) {
        setError(tr("The current report does not support this output type."));
        return false;
    }

    std::unique_ptr<QTextDocument> document(new QTextDocument());
    // Start values for the text block: the full width between the margins. writeTextDetail()
    // replaces both at most once, and blockFound carries that over all records and details.
    double xOffset = 0.0;
    double blockWidth = opt.pageWidth() - opt.leftMargin() - opt.rightMargin();
    const double blockHeight = bodyBottom - bodyTop;
    bool blockFound = false;

    QString html;
    QTextStream stream(&html, QIODevice::WriteOnly);

    const int count = m_def->details().size();
    for (int i = 0; i < count && !flag(DataFinished); ++i) {
        m_run.currentDetail = i;
        XReportSection *detail = m_def->details().at(i);
        XReportDataSource *ds = currentDataSource();
        if (ds)
            emitRowCount(ds);
        emit sectionProgress(detail->id());
        doProcessEvents();
        // A detail with an empty source writes nothing, while one without a source is written
        // once. The loop can write before its first step because the source is known to have a
        // row.
        if (ds) {
            m_run.processedRecords = 0;
            if (m_tree)
                m_tree->first(ds);
            if (isEmptyDataSource(ds))
                continue;
            do {
                writeTextDetail(detail, stream, xOffset, blockWidth, blockFound);
            } while (!flag(DataFinished) && stepDataSource(ds));
        } else {
            writeTextDetail(detail, stream, xOffset, blockWidth, blockFound);
        }
    }
    stream.flush();

    out = output();
    if (!out || !out->painter())
        return false;
    XReportUnitScale &scale = out->scale();
    document->setHtml(html);
    // The layout measures fonts by this device, so it has to be set before the page size and the
    // page count. Otherwise pages would be broken at another resolution than the one they are
    // drawn in.
    document->documentLayout()->setPaintDevice(out->painter()->device());
    const QSizeF pagePx(scale.mmToRealPixel(blockWidth), scale.mmToRealPixel(blockHeight));
    document->setPageSize(pagePx);
    const int pages = document->pageCount();
    m_pageCount = pages;

    const double left = scale.mmToRealPixel(opt.leftMargin() + xOffset);
    const double top = scale.mmToRealPixel(bodyTop);
    for (int page = 1; page <= pages && !hasError() && !m_run.rangeEnded; ++page) {
        emit pageProgress(page);
        doProcessEvents();
        renderPageHeader();
        out = output();
        if (out && out->painter() && !m_run.skipPage) {
            QPainter *painter = out->painter();
            painter->save();
            // The document is one tall strip. For page 3 at a height of 1000 pixels the shift is
            // 2000, so the strip moves up by 2000 and the clip shows its part from 2000 to 3000 in
            // the body area.
            const double shift = pagePx.height() * (page - 1);
            painter->translate(left, top - shift);
            const QRectF clip(0, shift, pagePx.width(), pagePx.height());
            painter->setClipRect(clip);
            document->drawContents(painter, clip);
            painter->restore();
            out->setNewPageFlag(true);
        }
        renderPageFooter();
    }
    return true;
}

void XReportDirector::writeTextDetail(XReportSection *detail, QTextStream &stream, double &xOffset, double &width,
                                      bool &blockFound)
{
    XReportDataSource *ds = currentDataSource();
    emit dataRowProgress(ds ? ds->id() : QString(), progressRow(ds));
    emit dataRowProgress(progressRow(ds));
    // Counted before the print condition, so records that print nothing are included.
    ++m_run.processedRecords;

    if (!detail->printWhen().isEmpty() && !m_evaluator->evaluatePrintWhen(detail->printWhen()))
        return;

    for (XReportItem *item : detail->reportItems()) {
        if (!item)
            continue;
        if (!item->printWhen().isEmpty() && !m_evaluator->evaluatePrintWhen(item->printWhen()))
            continue;
        if (item->type() == XReportItemData::TextType) {
            if (item->resourceType() == XReportItemData::Custom) {
                // The application's own document; none is set in this engine.
                if (QTextDocument *doc = m_report ? m_report->richTextDocument() : nullptr)
                    stream << doc->toHtml() << '\n';
                // Ends the whole record: items after a custom one are not written.
                return;
            }
            XReportTextItem *textItem = static_cast<XReportTextItem *>(item);
            // The first printed text item whose sizeFix() is false places the whole text block;
            // later ones only add their text.
            if (!blockFound && !textItem->sizeFix()) {
                blockFound = true;
                xOffset = item->posMM().x();
                width = item->sizeMM().width();
            }
            QString text;
            m_evaluator->evaluateTextItem(textItem, &text);
            if (text.isEmpty())
                text = textItem->contentText();
            // The stream is read as HTML, so plain text has to be converted or its markup
            // characters would be taken as tags.
            if (textItem->isPlain())
                text = XReportTextItem::plainToHtml(text);
            stream << text << '\n';
        }
        else if (item->type() == XReportItemData::ImageType) {
            XReportImageItem *imageItem = static_cast<XReportImageItem *>(item);
            if (imageItem->isDynamic())
                m_evaluator->evaluateImageItem(imageItem);
            stream << QString::fromUtf8(imageItem->toHtml());
        }
        // Other items write nothing.
    }
}
