/*
 * Implements the text label: it reads its texts, style and format code, measures the text, and
 * draws it in the design view and on report outputs. Texts are stored per language and picked by
 * the report's current language. For a run, updateValue may change the style through the format
 * code, adjustSize then measures the text with that style, and renderTo draws into the resulting
 * size. The style as read is kept aside so that it can be restored when the format code does not
 * apply.
 */
#include "xreportlabelitem.h"

#include "xreportitempaint_p.h"

#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreportfielditem.h"
#include "xreportitemstyle.h"
#include "xreportoutput.h"
#include "xreportpageoption.h"
#include "xreportunitscale.h"
#include "xreportxmlreader.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace {

const int kLabelType = XReportItemData::LabelType;

// Makes the element name "label" known to the item registry when the program starts, so the
// definition reader can create labels without naming this class.
XReportItemRegistrar labelRegistrar(QStringLiteral("label"), [](XReportDef *def) -> XReportItem * {
    return new XReportLabelItem(def);
});

} // namespace

XReportLabelItem::XReportLabelItem(int typeId, XReportDef *def, QGraphicsItem *parent)
    : XReportItem(parent)
{
    // For any other type no data is created. A derived class passing its own type must set m_data
    // itself before label methods are used, as most of them dereference it unchecked.
    if (typeId == kLabelType) {
        m_data = std::make_unique<XReportLabelData>();
        m_data->setItemType(kLabelType);
        m_data->setTagName(QStringLiteral("label"));
        m_data->setReportDef(def);
    }
}

XReportLabelItem::XReportLabelItem(XReportDef *def, QGraphicsItem *parent)
    : XReportLabelItem(kLabelType, def, parent)
{
}

QString XReportLabelItem::currentLanguage() const
{
    XReportDef *def = m_data ? m_data->reportDef() : nullptr;
    return def ? def->option().currentLanguage() : QStringLiteral("00");
}

// Looks up the current language and, only when the language role is 0, falls back to the first
// language. With a text stored just under "00", current language "de" and first language "00",
// role 0 shows that text and other roles show nothing.
QString XReportLabelItem::text() const
{
    const XReportLabelData *d = labelData();
    QString result = d->langTexts.value(currentLanguage());
    XReportDef *def = d->reportDef();
    if (result.isEmpty() && def && def->option().languageRole() == 0)
        result = d->langTexts.value(def->option().firstLanguage());
    return result;
}

// An empty language means the current one. The text also goes into the base data, whatever
// language it belongs to.
void XReportLabelItem::setText(const QString &text, const QString &language)
{
    XReportLabelData *d = labelData();
    d->setText(text);
    d->langTexts.insert(language.isEmpty() ? currentLanguage() : language, text);
}

void XReportLabelItem::setFormatCode(const QString &code)
{
    labelData()->formatCode = code;
}

bool XReportLabelItem::isEmpty() const
{
    return text().isEmpty();
}

bool XReportLabelItem::read(XReportXMLReader *reader)
{
    XReportItem::read(reader);
    if (!reader)
        return true;
    XReportLabelData *d = labelData();

    reader->readFont(d->style.font);
    d->style.alignment = int(reader->readAlignment());
    if (reader->isAttrib(QStringLiteral("rotation")))
        d->rotation = reader->attribToInt(QStringLiteral("rotation"));
    if (reader->isAttrib(QStringLiteral("wordbreak")))
        d->wordbreak = reader->attribToBool(QStringLiteral("wordbreak"));
    reader->readColor(QStringLiteral("forecolor"), d->style.foreColor);
    reader->readColor(QStringLiteral("backcolor"), d->style.backColor);
    // Only the value "tr" gives mode 0, which leaves the background unpainted; any other value
    // gives 1, and renderTo fills the rectangle.
    if (reader->isAttrib(QStringLiteral("bgMode")))
        d->style.bgMode = reader->attribToString(QStringLiteral("bgMode")) == QLatin1String("tr") ? 0 : 1;
    if (reader->isAttrib(QStringLiteral("bgDesign")))
        d->style.bgDesign = reader->attribToBool(QStringLiteral("bgDesign"));
    if (reader->isAttrib(QStringLiteral("hideRepeated")))
        d->hideRepeated = reader->attribToBool(QStringLiteral("hideRepeated"));
    if (reader->isAttrib(QStringLiteral("tr")))
        d->translated = reader->attribToBool(QStringLiteral("tr"));
    if (reader->isAttrib(QStringLiteral("cf")))
        d->hasFormatCode = reader->attribToBool(QStringLiteral("cf"));

    // Has to come before the element's content is read: once the reader moves on, the attributes
    // of the start tag are no longer available.
    readExtraAttributes(reader);

    // With translations or a format code the content sits in child elements; otherwise the
    // element's own text is the label, stored under the current language.
    if (d->translated || d->hasFormatCode) {
        readChildren(reader);
    } else {
        // A child element here is a definition error; the text read so far stays.
        const QString text = reader->readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        setText(text, QString());
    }
    // Taken after all style attributes are in, since this copy is what restoreStyle returns to.
    saveStyle();
    return true;
}

// Reads one text per "tr" element, filed under "00" when it has no lang attribute, and the format
// code from "cf". The result is false if the reader has met an error.
bool XReportLabelItem::readChildren(XReportXMLReader *reader)
{
    reader->readChildren({
        {"tr", [this, reader] {
            const QXmlStreamAttributes attributes = reader->attributes();
            const QString language = attributes.hasAttribute(QLatin1String("lang"))
                ? attributes.value(QLatin1String("lang")).toString()
                : QStringLiteral("00");
            const QString text = reader->readElementText(QXmlStreamReader::IncludeChildElements);
            setText(text, language);
        }},
        {"cf", [this, reader] {
            labelData()->formatCode = reader->readElementText(QXmlStreamReader::IncludeChildElements);
        }},
    });
    return !reader->hasError();
}

bool XReportLabelItem::readExtraAttributes(XReportXMLReader *)
{
    return true;
}

void XReportLabelItem::saveStyle()
{
    labelData()->savedStyle = labelData()->style;
}

void XReportLabelItem::restoreStyle()
{
    labelData()->style = labelData()->savedStyle;
}

void XReportLabelItem::adjustFont(QFont &, XReportOutput *)
{
}

// Evaluates the format code and copies into the style only the parts it reports as set. If parsing
// fails, the style goes back to the one read from the definition. The base call comes last, so an
// item function sees the style already updated.
void XReportLabelItem::updateValue(XReportOutput *output, XReportEvaluator *evaluator)
{
    XReportLabelData *d = labelData();
    if (d->hasFormatCode && evaluator) {
        XReportItemStyle style;
        style.setFont(d->style.font);
        if (style.parseFormatCode(d->formatCode, evaluator)) {
            if (style.fontChanged())
                d->style.font = style.font();
            if (style.hasForeColor())
                d->style.foreColor = style.foreColor();
            if (style.hasBackColor())
                d->style.backColor = style.backColor();
        } else {
            restoreStyle();
        }
    }
    XReportItem::updateValue(output, evaluator);
}

// Evaluates the same format code for its assignments only; the label's style stays untouched.
void XReportLabelItem::runAssignments(XReportEvaluator *evaluator)
{
    const XReportLabelData *d = labelData();
    if (d->hasFormatCode && evaluator)
        XReportFieldItem::evaluateAssignment(d->formatCode, evaluator);
}

// Measures the shown text on the output and returns its rectangle in output pixels. Only the
// height comes from the text: the width stays that of the item after pinning, because it is the
// width at which the text wraps. Without an output the default scale is used.
QRectF XReportLabelItem::textRectOn(XReportOutput *output) const
{
    const XReportLabelData *d = labelData();
    XReportUnitScale screenScale;
    const XReportUnitScale &scale = output ? output->scale() : screenScale;
    QPrinter *printer = output ? output->printer() : nullptr;
    // With a printer the text must be measured at the printer's resolution, or line breaks and
    // height would differ from the print. The metrics are copied here because the shared cached
    // entry is replaced when another font is requested.
    const QFontMetricsF metrics =
        printer ? XReportItemPaint::fontMetrics(d->style.font, printer) : QFontMetricsF(d->style.font);

    QRectF rect(scale.mmToPixelPoint(d->position()), scale.mmToPixelSize(d->size()));
    if (XReportDef *def = d->reportDef()) {
        const XReportPageOption &option = def->option();
        if (d->pinToLeft()) {
            const double left = scale.mmToRealPixel(option.leftMargin());
            rect.setWidth(rect.width() + (rect.left() - left));
            rect.moveLeft(left);
        }
        if (d->pinToRight()) {
            rect.setWidth(scale.mmToRealPixel(option.pageWidth() - option.rightMargin() - option.leftMargin()
                                              - d->position().x()));
        }
    }
    int flags = d->style.alignment;
    if (d->wordbreak)
        flags |= Qt::TextWordWrap;
    const QRectF measured = metrics.boundingRect(rect, flags, displayText());
    // Adds 0.7 mm of height to the measured text, converted at the output's scale so that the
    // extra is the same on each device.
    return QRectF(rect.topLeft(), QSizeF(rect.width(), measured.height() + scale.mmToPixel(0.7)));
}

// Design-view counterpart of textRectOn: it measures text() in the item's own coordinates with
// plain font metrics, ignoring pinning and the output.
QRectF XReportLabelItem::textRect() const
{
    const XReportLabelData *d = labelData();
    int flags = d->style.alignment;
    if (d->wordbreak)
        flags |= Qt::TextWordWrap;
    const QFontMetricsF metrics(d->style.font);
    return metrics.boundingRect(QRectF(QPointF(0, 0), size()), flags, text());
}

// Works out the current size for labels that grow or are pinned, the same cases in which
// currentSizeMM reads it. It must therefore run before renderTo. Once latched, further calls
// return at once until the flag is cleared.
void XReportLabelItem::adjustSize(XReportOutput *output)
{
    XReportLabelData *d = labelData();
    if (!output || !(d->autoHeight() || d->pinToLeft() || d->pinToRight()) || d->sizeAdjusted())
        return;
    const QRectF rect = textRectOn(output);
    d->setCurrentSize(output->scale().pixelToMmSize(rect.size()));
    // The counting pass of a double-pass run measures without latching.
    if (output->outputType() != XReportOutput::NullOutput)
        d->setSizeAdjusted(true);
}

// Changes only the height. setSize still applies its minimum, so a very small font cannot shrink
// the label below it.
void XReportLabelItem::fitToText()
{
    const QRectF rect = textRect();
    setSize(QSizeF(size().width(), rect.height()));
}

// Turns the painter so that the rotated text box starts near its unrotated corner. At 90 degrees
// the sine is 1, so the pivot lies h / 2 right of and below the origin; a box of 100 x 20 then
// covers 20 across and 100 down from that origin. The caller must save and restore the painter.
void XReportLabelItem::applyRotation(QPainter *painter, const QPointF &origin, const QSizeF &size)
{
    const int rotation = labelData()->rotation;
    const float angle = float(rotation) * 3.14159f / 180.0f;
    const double w = size.width();
    const double h = size.height();
    const double shift = double(std::sin(angle)) * h / 2.0;
    const QPointF pivot(origin.x() + shift, origin.y() + shift);
    painter->translate(pivot);
    painter->rotate(rotation);
    painter->translate(-pivot);
    // These shifts act along the already rotated axes. At 180 degrees the turn puts the box above
    // and to the left of the origin, and moving by (-w, -h) brings it back over its original
    // place.
    switch (rotation) {
    case 180: painter->translate(-w, -h); break;
    case 270: painter->translate(-w, 0); break;
    case 315: painter->translate(-w / 2.0, 2.0 * h); break;
    default: break;
    }
}

void XReportLabelItem::renderTo(XReportOutput *output, const QPointF &pos)
{
    if (!output)
        return;
    XReportLabelData *d = labelData();
    const XReportUnitScale &scale = output->scale();
    const QRectF rect(scale.mmToPixelPoint(pos + d->position()), scale.mmToPixelSize(currentSizeMM()));

    QPainter *painter = output->painter();
    if (painter && XReportItemPaint::paintsOn(output)) {
        // A copy, so that adjustFont can alter it for this output without changing the label's
        // style.
        QFont font = d->style.font;
        adjustFont(font, output);
        // Set before the save below, so restoring the painter leaves this font in place and the
        // next item with the same font can skip setting it.
        XReportItemPaint::setFont(painter, font);
        const bool rotated = d->rotation != 0;
        if (rotated) {
            painter->save();
            applyRotation(painter, rect.topLeft(), textRectOn(output).size());
        }
        // The fill comes after the rotation and before the text, so the background turns with the
        // label and does not cover the letters.
        if (d->style.bgMode == 1)
            painter->fillRect(rect, d->style.backColor);
        painter->setPen(d->style.foreColor);
        int flags = d->style.alignment;
        if (d->wordbreak)
            flags |= Qt::TextWordWrap;
        painter->drawText(rect, flags, displayText());
        if (rotated)
            painter->restore();
    }
    // Called for every output, including those without a painter, which receive the label only
    // through this call. The rectangle passed is the unrotated one.
    output->renderItem(this, rect);
}

void XReportLabelItem::setDesignDefaults()
{
    setSize(QSizeF(120, 18));
    setText(QCoreApplication::translate("XReportLabelItem", "Text label"));
}

// Draws the label in the design view. The background depends on bgDesign here, not on bgMode, and
// the dotted frame keeps an empty label visible.
void XReportLabelItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!painter)
        return;
    const XReportLabelData *d = labelData();
    const QRectF rect(QPointF(0, 0), size());
    painter->save();
    if (d->style.bgDesign)
        painter->fillRect(rect, d->style.backColor);
    painter->setFont(d->style.font);
    painter->setPen(d->style.foreColor);
    int flags = d->style.alignment;
    if (d->wordbreak)
        flags |= Qt::TextWordWrap;
    painter->drawText(rect, flags, text());
    painter->setPen(QPen(Qt::gray, 0, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->restore();
}

// Fills in the whole format and returns true, unlike the base, which leaves it untouched and
// returns false.
bool XReportLabelItem::textFormat(XReportTextFormat &format) const
{
    format.alignment = alignment();
    format.foreColor = foreColor();
    format.backColor = backColor();
    format.bgMode = bgMode();
    format.font = font();
    format.wordBreak = wordbreak();
    return true;
}
