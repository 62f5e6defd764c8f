/*
 * Loads the look of one cross table cell from XML, turns the cell's value into text and draws it.
 * read() fills the public fields from attributes and child elements, and fields whose attribute is
 * tested with isAttrib keep their earlier value when it is missing. displayText() picks between
 * the static text and the formatted value, and paint() calls it while drawing. Painting goes from
 * back to front: background, then dot or text, then the borders on top.
 */
#include "xreportcrosstabitemcell.h"

#include "xreportitempaint_p.h"
#include "xreportoutput.h"
#include "xreportunitscale.h"
#include "xreportvalueformatter.h"
#include "xreportxmlreader.h"

#include <QPainter>

#include <cmath>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcCrossTab, "talvern.report.crosstab", QtWarningMsg)
}

bool XReportCrossTabItemCell::read(XReportXMLReader *reader)
{
    qCDebug(lcCrossTab, "XReportCrossTabItemCell::read %p", static_cast<void *>(this));
    if (reader->isAttrib(QStringLiteral("dt")))
        dataType = reader->attribToInt(QStringLiteral("dt"));
    alignment = int(reader->readAlignment());
    reader->readFont(font);
    reader->readColor(QStringLiteral("foreColor"), foreColor);
    reader->readFill(background);
    if (reader->isAttrib(QStringLiteral("formatString")))
        formatString = reader->attribToString(QStringLiteral("formatString"));
    if (reader->isAttrib(QStringLiteral("wordbreak")))
        wordbreak = reader->attribToBool(QStringLiteral("wordbreak"));
    if (reader->isAttrib(QStringLiteral("formatting")))
        formatting = reader->attribToBool(QStringLiteral("formatting"));
    // This writes the same field as "formatting" and is read after it, so "formatNum" wins when an
    // element has both.
    if (reader->isAttrib(QStringLiteral("formatNum")))
        formatting = reader->attribToBool(QStringLiteral("formatNum"));
    if (reader->isAttrib(QStringLiteral("fieldWidth")))
        fieldWidth = reader->attribToInt(QStringLiteral("fieldWidth"));
    if (reader->isAttrib(QStringLiteral("format")))
        format = reader->attribToString(QStringLiteral("format")).at(0);
    if (reader->isAttrib(QStringLiteral("precision")))
        precision = reader->attribToInt(QStringLiteral("precision"));
    if (reader->isAttrib(QStringLiteral("fillChar")))
        fillChar = reader->attribToString(QStringLiteral("fillChar")).at(0);
    if (reader->isAttrib(QStringLiteral("localized")))
        localized = reader->attribToBool(QStringLiteral("localized"));
    if (reader->isAttrib(QStringLiteral("blankIfZero")))
        blankIfZero = reader->attribToBool(QStringLiteral("blankIfZero"));
    if (reader->isAttrib(QStringLiteral("bgMode")))
        bgMode = reader->attribToInt(QStringLiteral("bgMode"));
    if (reader->isAttrib(QStringLiteral("rotation")))
        rotation = reader->attribToDouble(QStringLiteral("rotation"));

    // The children come last because reading them moves the reader off the start element whose
    // attributes are used above.
    reader->readChildren({
        {"border", [this, reader] { readBorder(reader); }},
        {"text", [this, reader] { text = reader->readElementText(QXmlStreamReader::IncludeChildElements); }},
    });
    return true;
}

void XReportCrossTabItemCell::readBorder(XReportXMLReader *reader)
{
    // The position is an index into borders: 0 top, 1 right, 2 bottom, 3 left. Any other number
    // changes no border.
    const int pos = reader->attribToInt(QStringLiteral("pos"));
    if (pos >= 0 && pos <= 3) {
        XReportCrossTabBorder &border = borders[pos];
        if (reader->isAttrib(QStringLiteral("enabled")))
            border.enabled = reader->attribToBool(QStringLiteral("enabled"));
        reader->readPen(border.pen);
        border.width = reader->readLineWidth();
    }
    // The element is consumed for a rejected position too, so that readChildren() goes on with the
    // next sibling.
    reader->readElementText(QXmlStreamReader::IncludeChildElements);
}

QString XReportCrossTabItemCell::displayText() const
{
    // These three kinds show their static text as it stands; the other kinds go on to the value.
    if (kind == 0 || kind == 2 || kind == 6)
        return text;
    // A number cell whose static text is "NB" shows "N.B." in place of a negative value: -3 gives
    // "N.B.", while 3 is formatted as usual.
    if (dataType == XReportValueFormatter::Number && text == QLatin1String("NB") && value.toDouble() < 0)
        return QStringLiteral("N.B.");
    XReportValueFormatter formatter(dataType, value);
    formatter.setNumberFormatting(formatting);
    formatter.setLocalized(localized);
    formatter.setFieldWidth(fieldWidth);
    formatter.setFormatChar(format.toLatin1());
    formatter.setPrecision(precision);
    formatter.setFillChar(fillChar);
    formatter.setBlankIfZero(blankIfZero);
    // One string serves as both date pattern and argument template, since the cell has a single
    // formatString where a field item has two.
    formatter.setDateFormat(formatString);
    formatter.setArgTemplate(formatString);
    formatter.setAlignment(alignment);
    formatter.setJustifyWidth(0);
    return formatter.formattedText();
}

void XReportCrossTabItemCell::paint(XReportOutput *output, const QRectF &rect, double padding)
{
    QPainter *painter = XReportItemPaint::painterFor(output);
    if (!painter)
        return;
    XReportItemPaint::setFont(painter, font);
    int flags = alignment;
    if (wordbreak)
        flags |= Qt::TextWordWrap;
    // Only mode 1 fills the background, and it covers the whole cell, including the padding.
    if (bgMode == 1) {
        painter->setPen(Qt::NoPen);
        painter->fillRect(rect, background);
    }

    QRectF textRect = rect;
    // Padding applies to the left and right sides only. The left edge must move first, because
    // setLeft() keeps the right edge and so changes the width: with width 100 and padding 3, the
    // left moves to 3 and the width is then set to 94.
    if (padding > 0) {
        textRect.setLeft(rect.left() + padding);
        textRect.setWidth(rect.width() - 2 * padding);
    }

    // A Boolean cell with the static text "." shows a filled dot for true and nothing for false,
    // with no text in either case.
    if (dataType == XReportValueFormatter::Boolean && text == QLatin1String(".")) {
        if (value.toBool()) {
            const double radius = output->scale().mmToPixel(0.75);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QBrush(foreColor, Qt::SolidPattern));
            painter->drawEllipse(rect.center(), radius, radius);
        }
    } else {
        painter->setPen(foreColor);
        const bool rotated = rotation != 0;
        if (rotated) {
            painter->save();
            // The pivot lies near the bottom right corner, moved in by half the height times the
            // sine of the angle. For a 100 by 20 cell at the origin turned by 90 degrees, s is 10
            // and the pivot is (90, 10).
            const double s = std::sin(rotation * 3.141592653 / 180.0) * rect.height() / 2.0;
            const QPointF pivot(rect.x() + rect.width() - s, rect.y() + rect.height() - s);
            painter->translate(pivot);
            painter->rotate(rotation);
            // Moving back after the turn makes the rotation centre on the pivot instead of the
            // painter's origin.
            painter->translate(-pivot);
        }
        const QString shown = displayText();
        if (!shown.isEmpty())
            painter->drawText(textRect, flags, shown);
        // The rotation ends here, so the borders below are drawn upright.
        if (rotated)
            painter->restore();
    }

    const QPointF topLeft = rect.topLeft();
    const QPointF topRight(rect.x() + rect.width(), rect.y());
    const QPointF bottomRight(rect.x() + rect.width(), rect.y() + rect.height());
    const QPointF bottomLeft(rect.x(), rect.y() + rect.height());
    // The sides stand in the same order as the Border enum, because the loop uses one index for
    // both lines and borders.
    const QPointF lines[4][2] = { { topLeft, topRight }, { topRight, bottomRight },
                                  { bottomRight, bottomLeft }, { bottomLeft, topLeft } };
    for (int i = 0; i < 4; ++i) {
        const XReportCrossTabBorder &border = borders[i];
        if (!border.enabled)
            continue;
        QPen pen = border.pen;
        // The width is stored in millimetres and never drawn thinner than one device unit: at 4
        // units per millimetre the default 0.1 gives 0.4, which is raised to 1. The pen is a copy,
        // so the stored one keeps its own width.
        pen.setWidthF(qMax(1.0, output->scale().mmToRealPixel(border.width)));
        painter->setPen(pen);
        painter->drawLine(lines[i][0], lines[i][1]);
    }
}
