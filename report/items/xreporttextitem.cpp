/*
 * Holds a text as a QTextDocument, measures it for an output and prints it whole or in pieces over
 * several pages. read() and setHtmlWithColor() fill the document, and adjustSize() lays it out at
 * the output's width. For a piece, breakHeight() must come first: it picks the lines that fit and
 * stores them as a range from m_startBlock/m_startLine to m_endBlock/m_endLine. renderTo() or
 * renderSkipped() then works through that range in renderPart(), which sets the start for the next
 * page or ends the break with -1.
 */
#include "xreporttextitem.h"

#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreporthttpclient.h"
#include "xreportitempaint_p.h"
#include "xreportoutput.h"
#include "xreportpageoption.h"
#include "xreportunitscale.h"
#include "xreportxmlreader.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextStream>

namespace {

XReportItemRegistrar textRegistrar(QStringLiteral("text"), [](XReportDef *def) -> XReportItem * {
    return new XReportTextItem(def);
});

// Lends the output's paint device to a document's layout for one operation
// and takes it back at the end. The device does not outlive its page (the
// preview draws every page into a picture of its own), so a layout left
// holding it would measure the next row's text on a device that is gone.
class PaintDeviceLoan
{
public:
    PaintDeviceLoan(QTextDocument *document, XReportOutput *output)
    {
        // m_layout stays null, so the destructor has nothing to take back.
        if (!document || !output)
            return;
        // The printer goes before the painter's device, so that text is measured at the resolution
        // it is printed with.
        QPaintDevice *device = output->printer();
        if (!device && output->painter())
            device = output->painter()->device();
        m_layout = document->documentLayout();
        m_layout->setPaintDevice(device);
    }
    ~PaintDeviceLoan()
    {
        if (m_layout)
            m_layout->setPaintDevice(nullptr);
    }
    // A copy would take the device back when it is destroyed, while the first loan is still in
    // use.
    PaintDeviceLoan(const PaintDeviceLoan &) = delete;
    PaintDeviceLoan &operator=(const PaintDeviceLoan &) = delete;

private:
    QAbstractTextDocumentLayout *m_layout = nullptr;
};

// A block has lines only after the document has been laid out; before that the count is 0.
int lineCountOf(const QTextBlock &block)
{
    const QTextLayout *layout = block.layout();
    return layout ? layout->lineCount() : 0;
}

} // namespace

XReportTextData::XReportTextData()
    : document(std::make_unique<QTextDocument>())
{
}

XReportTextData::~XReportTextData() = default;

XReportTextItem::XReportTextItem(XReportDef *def, QGraphicsItem *parent)
    : XReportItem(parent)
{
    m_data = std::make_unique<XReportTextData>();
    m_data->setItemType(XReportItemData::TextType);
    m_data->setTagName(QStringLiteral("text"));
    m_data->setReportDef(def);
}

bool XReportTextItem::read(XReportXMLReader *reader)
{
    XReportItem::read(reader);
    if (!reader)
        return true;
    XReportTextData *d = textData();
    reader->readFont(d->font);
    // An absent attribute leaves the field at its default.
    auto boolAttribute = [reader](const char *name, bool &field) {
        const QString key = QLatin1String(name);
        if (reader->isAttrib(key))
            field = reader->attribToBool(key);
    };
    boolAttribute("useFont", d->useFont);
    boolAttribute("sizeFix", d->sizeFix);
    boolAttribute("defPosAndSize", d->defPosAndSize);
    boolAttribute("plain", d->plain);
    boolAttribute("markdown", d->markdown);
    reader->readColor(QStringLiteral("forecolor"), d->foreColor);

    // Reading the text moves past the start element, so all attributes have to be read before
    // this. The font, colour and plain flag must also be known before setHtmlWithColor() uses
    // them.
    const QString text = reader->readElementText(QXmlStreamReader::IncludeChildElements);
    switch (d->resourceType()) {
    case XReportItemData::Static:
    case XReportItemData::Tpl:
        d->contentText = text;
        setHtmlWithColor(text);
        break;
    case XReportItemData::DataSource:
    case XReportItemData::FileFromDs:
    case XReportItemData::Param:
    case XReportItemData::UrlFromDs:
        // Here the element's text only names the source, so no document is built yet and
        // contentText stays untouched.
        d->setText(text);
        break;
    case XReportItemData::File: {
        d->setText(text);
        QFile file(text);
        if (!file.exists()) {
            // A missing file is reported but does not make read() fail; the item merely has no
            // content.
            qWarning("TextItem: File not found: %s", text.toLocal8Bit().constData());
            break;
        }
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream stream(&file);
            d->contentText = stream.readAll();
            setHtmlWithColor(d->contentText);
        }
        break;
    }
    case XReportItemData::Url: {
        d->setText(text);
        XReportHttpClient client;
        client.download(text);
        // A failed download leaves contentText and the document as they were, and read() still
        // returns true.
        if (client.errorCode() == XReportHttpClient::NoError) {
            d->contentText = QString::fromUtf8(client.data());
            setHtmlWithColor(d->contentText);
        }
        client.clearData();
        break;
    }
    default:
        break;
    }
    return true;
}

// Keeps the line breaks of plain text, which HTML would fold into spaces: "a\nb" becomes
// "<p>a<br>b</p>".
QString XReportTextItem::plainToHtml(const QString &text)
{
    QString html = text;
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<p>") + html + QLatin1String("</p>");
}

void XReportTextItem::setHtmlWithColor(const QString &text)
{
    XReportTextData *d = textData();
    if (!d->document)
        return;
    if (d->useFont) {
        d->document->setDefaultFont(d->font);
        // A default style sheet affects only HTML set after it, so it has to come before
        // setHtml(). The p in it also covers the paragraph that plainToHtml() adds.
        d->document->setDefaultStyleSheet(QStringLiteral("body, a, p { color: %1; }").arg(d->foreColor.name()));
    }
    d->document->clear();
    d->document->setHtml(d->plain ? plainToHtml(text) : text);
    // The new text needs a new measurement; without this adjustSize() would return at once and
    // keep the old height.
    d->setSizeAdjusted(false);
}

void XReportTextItem::updateValue(XReportOutput *output, XReportEvaluator *evaluator)
{
    if (evaluator) {
        // In this mode the evaluator writes to a local string, and an empty result keeps the value
        // the item already has. Otherwise the evaluator works on the item itself.
        if (output && output->renderingMode() == 1) {
            QString text;
            evaluator->evaluateTextItem(this, &text);
            if (!text.isEmpty())
                m_data->valueRef().setValue(text);
        } else {
            evaluator->evaluateTextItem(this);
        }
    }
    XReportItem::updateValue(output, evaluator);
}

void XReportTextItem::adjustSize(XReportOutput *output)
{
    XReportTextData *d = textData();
    // The flag spares a second measurement until setHtmlWithColor() clears it.
    if (d->sizeAdjusted() || !d->document || !output)
        return;
    // Must be in place before the width is set, as the layout measures its text on this device.
    const PaintDeviceLoan loan(d->document.get(), output);
    const XReportUnitScale &scale = output->scale();
    double width = scale.mmToPixel(d->size().width());
    if (d->pinToRight() && d->reportDef()) {
        const XReportPageOption &option = d->reportDef()->option();
        // Stretches from the item's x to the right margin: a page of 210 mm with margins of 20
        // left and 10 right and x = 30 leaves 150 mm.
        width = scale.mmToRealPixel(option.pageWidth() - option.rightMargin() - option.leftMargin()
                                    - d->position().x());
    }
    // A page size fixes the height as well, and longer text flows on to further pages of the
    // document; a text width lets the height grow with the text.
    if (d->sizeFix)
        d->document->setPageSize(QSizeF(width, scale.mmToPixel(d->size().height())));
    else
        d->document->setTextWidth(width);
    const QSizeF size = scale.pixelToMmSize(d->document->size());
    d->setCurrentSize(QSizeF(size.width(), size.height() + 0.7));
    // A measurement made for a NullOutput is not kept as final, so the next output measures again
    // on its own device.
    if (output->outputType() != XReportOutput::NullOutput)
        d->setSizeAdjusted(true);
}

void XReportTextItem::prepareOutput(XReportOutput *)
{
}

void XReportTextItem::renderTo(XReportOutput *output, const QPointF &pos)
{
    if (!output)
        return;
    XReportTextData *d = textData();
    const XReportUnitScale &scale = output->scale();
    // Uses the current size, so adjustSize() has to run earlier if the height is to follow the
    // text.
    const QRectF rect(scale.mmToPixelPoint(pos + d->position()), scale.mmToPixelSize(currentSizeMM()));
    if (QPainter *painter = XReportItemPaint::painterFor(output)) {
        prepareOutput(output);
        if (d->useFont) {
            painter->setPen(d->foreColor);
            painter->setFont(d->font);
        }
        if (hasBreak()) {
            renderPart(output, rect.topLeft(), false);
        } else if (d->document) {
            const PaintDeviceLoan loan(d->document.get(), output);
            // drawContents() draws from the document's origin, so the painter is moved to the item
            // and back again afterwards.
            painter->translate(rect.topLeft());
            d->document->drawContents(painter, QRectF(0, 0, rect.width(), rect.height()));
            painter->translate(-rect.topLeft());
        }
    }
    // Reported to the output even when there is no painter for it.
    output->renderItem(this, rect);
}

void XReportTextItem::renderSkipped(XReportOutput *output, const QPointF &pos)
{
    if (!output || !hasBreak())
        return;
    // Moves the break on without painting; otherwise the next page would start with the lines that
    // belong to the skipped one.
    renderPart(output, output->scale().mmToPixelPoint(pos + m_data->position()), true);
}

bool XReportTextItem::hasBreak() const
{
    return m_startBlock >= 0;
}

void XReportTextItem::unsetBreak()
{
    m_startBlock = m_startLine = m_endBlock = m_endLine = -1;
}

// Returns the height in millimetres that the next piece takes, or -1 if no line fits, and stores
// the piece's last line for renderPart(). A first call begins at the top of the text, later ones
// where renderPart() left off.
double XReportTextItem::breakHeight(double available, XReportOutput *output)
{
    QTextDocument *doc = document();
    if (available < 0 || !doc || !output)
        return -1;
    if (m_startBlock < 0) {
        m_startBlock = 0;
        m_startLine = 0;
    }
    const PaintDeviceLoan loan(doc, output);
    doc->documentLayout()->documentSize(); // lays the document out
    if (m_startBlock >= doc->blockCount()) {
        unsetBreak();
        return -1;
    }
    const XReportUnitScale &scale = output->scale();
    const double margin = scale.pixelToMm(doc->documentMargin());
    double sum = 0;
    bool accepted = false;
    bool full = false;
    for (int b = m_startBlock; b < doc->blockCount() && !full; ++b) {
        const QTextBlock block = doc->findBlockByNumber(b);
        const int lines = lineCountOf(block);
        for (int l = (b == m_startBlock ? m_startLine : 0); l < lines; ++l) {
            const double height = scale.pixelToMm(block.layout()->lineAt(l).height());
            // The margin is counted once, as renderPart() leaves it only at the top. With lines of
            // 5 mm, a margin of 1 and 12 mm available, two lines pass (6 and 11), the third would
            // need 16, and 11 is returned.
            if (available < sum + height + margin) {
                // The break below leaves only the inner loop; this flag ends the outer one, so
                // that no later, lower line is taken in place of the one that did not fit.
                full = true;
                break;
            }
            sum += height;
            m_endBlock = b;
            m_endLine = l;
            accepted = true;
        }
    }
    if (!accepted) {
        // Not even one line fits: the break is dropped, and hasBreak() is false afterwards.
        unsetBreak();
        return -1;
    }
    return qMin(available, sum + margin);
}

// Depends on the layout made in breakHeight(): if the text or its width changes in between, the
// stored numbers point to other lines. topLeft is in device pixels.
void XReportTextItem::renderPart(XReportOutput *output, const QPointF &topLeft, bool stepOver)
{
    QTextDocument *doc = document();
    if (!doc || !output)
        return;
    const double margin = doc->documentMargin();
    QPointF position(topLeft.x(), topLeft.y() + margin);
    double handled = 0;

    if (m_endBlock < m_startBlock) {
        // No range was chosen: step past the end (an unset end ends the break).
        m_startBlock = m_endBlock;
        m_startLine = m_endLine + 1;
        if (m_startBlock < 0)
            unsetBreak();
    } else {
        // Without a painter the loop still counts lines and heights, so stepping over ends at the
        // same line as drawing.
        QPainter *painter = stepOver ? nullptr : XReportItemPaint::painterFor(output);
        int lastBlock = m_startBlock;
        // One before the start, so that a range without any line resumes at m_startLine rather
        // than after it.
        int lastLine = m_startLine - 1;
        for (int b = m_startBlock; b <= m_endBlock && b < doc->blockCount(); ++b) {
            const QTextBlock block = doc->findBlockByNumber(b);
            const int lines = lineCountOf(block);
            const int first = b == m_startBlock ? m_startLine : 0;
            // Only the last block of the range is cut at m_endLine; the blocks before it are taken
            // to their end.
            const int last = b == m_endBlock ? qMin(m_endLine, lines - 1) : lines - 1;
            for (int l = first; l <= last; ++l) {
                QTextLine line = block.layout()->lineAt(l);
                // The line's y within its block is cleared because draw() would add it to
                // position, which already counts the lines above.
                line.setPosition(QPointF(line.position().x(), 0));
                if (painter) {
                    // A line's x is relative to its block, so the document's left margin is added
                    // here.
                    painter->translate(margin, 0);
                    line.draw(painter, position);
                    painter->translate(-margin, 0);
                }
                position.ry() += line.height();
                handled += line.height();
                lastBlock = b;
                lastLine = l;
            }
        }
        const int blocks = doc->blockCount();
        const int linesInLast = lineCountOf(doc->findBlockByNumber(lastBlock));
        if (lastBlock >= blocks - 1 && lastLine >= linesInLast - 1) {
            unsetBreak();
        } else if (lastLine + 1 < linesInLast) {
            m_startBlock = lastBlock;
            m_startLine = lastLine + 1;
        } else {
            m_startBlock = lastBlock + 1;
            m_startLine = 0;
        }
    }
    // The range is used up; breakHeight() has to choose a new end before the next piece.
    m_endBlock = -1;
    m_endLine = -1;
    // The height is that of the lines handled plus the top margin, whether they were drawn or
    // stepped over.
    m_data->setFitRect(QRectF(topLeft, QSizeF(doc->size().width(), margin + handled)));
}

bool XReportTextItem::isEmpty() const
{
    const XReportTextData *d = textData();
    if (!d->isTemplate())
        return d->contentText.isEmpty();
    if (!d->document)
        return false;
    // A template counts as empty only if neither its document nor its value holds anything.
    return d->document->isEmpty() && d->value().value().isNull();
}

QString XReportTextItem::exportText() const
{
    const XReportTextData *d = textData();
    // A template has its text in the value set per record; other sources have it in contentText
    // from read().
    return d->isTemplate() ? d->value().value().toString() : d->contentText;
}

QList<int> XReportTextItem::sourceTypes() const
{
    return { XReportItemData::Static, XReportItemData::DataSource, XReportItemData::Param,
             XReportItemData::File, XReportItemData::FileFromDs, XReportItemData::Url };
}

void XReportTextItem::setSize(const QSizeF &pixels)
{
    XReportItem::setSize(pixels);
    XReportTextData *d = textData();
    if (!d->document)
        return;
    // Read back from the item, so the document follows the size the item really holds.
    // adjustSize() later replaces this width with one in the output's pixels.
    const QSizeF s = size();
    if (d->sizeFix)
        d->document->setPageSize(s);
    else
        d->document->setTextWidth(s.width());
}

void XReportTextItem::fitToText()
{
    // Goes through setSize(), so the document's width or page size follows the item.
    if (QTextDocument *doc = document())
        setSize(doc->size());
}

void XReportTextItem::setDesignDefaults()
{
    setSize(QSizeF(120, 19));
}

void XReportTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const XReportTextData *d = textData();
    const QRectF rect(QPointF(0, 0), size());
    painter->save();
    painter->setPen(QPen(Qt::darkGray, 0, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    if (d->document && !d->document->isEmpty()) {
        d->document->drawContents(painter, rect);
    } else {
        QString caption;
        switch (d->resourceType()) {
        case XReportItemData::Static: caption = QCoreApplication::translate("XReportTextItem", "Html text"); break;
        case XReportItemData::DataSource: caption = QCoreApplication::translate("XReportTextItem", "Text data column (%1)"); break;
        case XReportItemData::File: caption = QCoreApplication::translate("XReportTextItem", "File (%1)"); break;
        case XReportItemData::FileFromDs: caption = QCoreApplication::translate("XReportTextItem", "File name column (%1)"); break;
        case XReportItemData::Param: caption = QCoreApplication::translate("XReportTextItem", "Parameter (%1)"); break;
        case XReportItemData::Url: caption = QCoreApplication::translate("XReportTextItem", "URL (%1)"); break;
        case XReportItemData::UrlFromDs: caption = QCoreApplication::translate("XReportTextItem", "URL column (%1)"); break;
        case XReportItemData::Custom: caption = QCoreApplication::translate("XReportTextItem", "Custom QTextDocument from report->document()"); break;
        default: break;
        }
        // arg() prints a warning for a string without a placeholder, and some of the captions have
        // none.
        if (caption.contains(QLatin1String("%1")))
            caption = caption.arg(d->text());
        painter->drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, caption);
    }
    painter->restore();
}

bool XReportTextItem::richText(QString &text, bool &plain, XReportTextFormat &format) const
{
    // Gives the text as it was read or evaluated, not the document's HTML, so the caller needs
    // plain and the format to reproduce its look.
    text = exportText();
    plain = isPlain();
    format.foreColor = foreColor();
    format.font = font();
    format.useFont = useFont();
    return true;
}
