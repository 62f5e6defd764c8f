/*
 * Turns a report into HTML laid out for Excel: one table per section, with the look of a text cell
 * written straight onto its td element and around its value. The output nests as header, section
 * table, row, cell, font tags and value, so an opening method needs its closing partner called
 * after it. Row ends, the footer, pictures and barcodes come from the inherited HTML writer. The
 * style streams passed in stay unused, because the header written here has no place for collected
 * CSS rules.
 */
#include "xreportexcelhtmloutput.h"

#include "xreportitem.h"
#include "xreportsection.h"

#include <QLocale>

#include <cmath>

namespace {

const char Q = '"';

// A field showing a number; decimals gets the decimals of its cells.
bool isNumericField(XReportItem *item, int &decimals)
{
    // The type test comes before numberFormat(), so items other than fields leave decimals at the
    // value the caller gave it.
    return item && item->itemType() == XReportItemData::FieldType && item->numberFormat(decimals);
}

bool isTextItem(XReportItem *item)
{
    return item && (item->itemType() == XReportItemData::LabelType || item->itemType() == XReportItemData::FieldType);
}

} // namespace

XReportExcelHtmlOutput::XReportExcelHtmlOutput(QObject *parent)
    : XReportHtmlOutput(parent)
{
    // The base constructor has already set HtmlOutput; this call runs after it and replaces that
    // type.
    setOutputType(ExcelHtmlOutput);
    setImageMode(1);
    // The inherited writeRowEnd() closes a table after a row when this is not 0, while
    // writeRowBegin() here opens none, so another value would leave unmatched closing tags.
    setTablePerRow(0);
}

QString XReportExcelHtmlOutput::alignName(int flags)
{
    // When several flags are set, left wins over centre, and both win over right and justify.
    // Purely vertical flags such as Qt::AlignTop fall through to the empty name.
    if (flags & (Qt::AlignLeft | Qt::AlignHCenter))
        return (flags & Qt::AlignLeft) ? QStringLiteral("left") : QStringLiteral("center");
    if (flags & (Qt::AlignRight | Qt::AlignJustify))
        return (flags & Qt::AlignRight) ? QStringLiteral("right") : QStringLiteral("justify");
    return QString();
}

QString XReportExcelHtmlOutput::numberText(double value)
{
    // 1234567.5 is written as 1234567.5, while 1e15 becomes 1e+15; infinities and NaN also take
    // the second path. FloatingPointShortest gives the fewest digits that read back as the same
    // double, so 0.1 stays 0.1.
    if (std::isfinite(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void XReportExcelHtmlOutput::writeHeader()
{
    QTextStream &doc = document();
    const QString le = lineEnd();
    doc << "<html xmlns:o=" << Q << "urn:schemas-microsoft-com:office:office" << Q << " xmlns:x=" << Q
        << "urn:schemas-microsoft-com:office:excel" << Q << " ";
    doc << "xmlns=" << Q << "http://www.w3.org/TR/REC-html40" << Q << ">" << le;
    doc << "<head>" << le;
    doc << "<title>" << option().reportName().toHtmlEscaped() << "</title>" << le;
    doc << "<meta content='application/vnd.ms-excel;charset=" << option().encoding().toHtmlEscaped()
        << "' http-equiv=Content-type />" << le;
    doc << "<meta name=ProgId content=Excel.Sheet />" << le;
    doc << "<meta name=Generator content=" << Q << "Microsoft Excel 11" << Q << ">" << le;
    doc << "<style type=" << Q << "text/css" << Q << ">" << le;
    doc << "<!--table" << le << "@page{}" << le << "-->" << le << "</style>" << le;
    // Browsers take this block for an ordinary comment, while Office reads the XML inside it,
    // which names the sheet.
    doc << "<!--[if gte mso 9]><xml>" << le;
    doc << "  <x:ExcelWorkbook><x:ExcelWorksheets><x:ExcelWorksheet>" << le;
    doc << "    <x:Name>Sheet1</x:Name>" << le;
    doc << "    <x:WorksheetOptions><x:Panes>" << le;
    doc << "    </x:Panes></x:WorksheetOptions>" << le;
    doc << "    </x:ExcelWorksheet></x:ExcelWorksheets>" << le;
    doc << "  </x:ExcelWorkbook>" << le;
    doc << "</xml>" << le;
    doc << "<![endif]-->" << le;
    doc << "</head>" << le << "<body>" << le;
}

void XReportExcelHtmlOutput::writeSectionBegin(XReportSection *section)
{
    QTextStream &doc = document();
    const QString sid = sanitizeId(section ? section->id() : QString());
    doc << "<!-- SECTION: " << sid << " -->" << lineEnd();
    doc << "<table class=" << Q << sid << Q << ">" << lineEnd();
}

void XReportExcelHtmlOutput::writeSectionEnd(XReportSection *)
{
    document() << "</table>" << lineEnd();
}

void XReportExcelHtmlOutput::writeRowBegin(XReportSection *)
{
    document() << "<tr>" << lineEnd();
}

void XReportExcelHtmlOutput::writeSpacerCell(XReportSection *, int, int width)
{
    document() << "<td width=" << Q << width << Q << ">&nbsp;</td>" << lineEnd();
}

void XReportExcelHtmlOutput::writeCellBegin(XReportItem *item, QTextStream &)
{
    QTextStream &doc = document();
    doc << "<td";
    // Each declaration is added with a semicolon in front, so they combine in any selection; the
    // leading one is cut off before the attribute is written.
    QString style;
    if (isTextItem(item)) {
        XReportTextFormat format;
        if (item->textFormat(format)) {
            if (!format.wordBreak)
                doc << " nowrap=" << Q << "nowrap" << Q;
            doc << " align=" << Q << alignName(format.alignment) << Q;
            // Black text is left out as the default, as is a white background below. The test uses
            // rgba() because QColor's own comparison also separates equal colours held in
            // different colour models.
            if (format.foreColor.rgba() != QColor(Qt::black).rgba())
                style += QStringLiteral(";color:") + format.foreColor.name();
            if (format.bgMode == 1 && format.backColor.rgba() != QColor(Qt::white).rgba())
                style += QStringLiteral(";background-color:") + format.backColor.name();
        }
        int decimals = 0;
        if (isNumericField(item, decimals)) {
            // Two decimals give #,##0.00 and none gives #,##0. When writeTextContent() puts a bare
            // number in the cell, this format supplies the grouping and the rounding.
            style += QStringLiteral(";vnd.ms-excel.numberformat:#,##0");
            // A format with decimals only when there are decimals to show.
            if (decimals > 0)
                style += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
        }
    }
    // The options are written as ready-made attributes of the td, whereas the base class puts them
    // into a CSS rule.
    const QString options = item->htmlOptions();
    if (!options.isEmpty())
        doc << " " << options;
    if (style.startsWith(QLatin1Char(';')))
        style.remove(0, 1);
    if (!style.isEmpty())
        doc << " style=" << Q << style << Q;
    doc << ">";
}

void XReportExcelHtmlOutput::writeCellEnd(XReportItem *)
{
    document() << "</td>" << lineEnd();
}

void XReportExcelHtmlOutput::writeTextContent(XReportItem *item, QTextStream &)
{
    QTextStream &doc = document();
    doc << openFontTags(item);
    bool written = false;
    int decimals = 0;
    if (isNumericField(item, decimals)) {
        bool ok = false;
        // The stored value is used instead of the display text, so a field shown as 1,234.57 can
        // still deliver 1234.567 to the sheet.
        const double value = item->itemData()->value().value().toDouble(&ok);
        if (ok) {
            doc << numberText(value);
            written = true;
        }
    }
    // A value that is not a number is written as it is shown.
    if (!written)
        doc << escapedText(item);
    doc << closeFontTags(item);
}

void XReportExcelHtmlOutput::writeRichTextContent(XReportItem *item)
{
    if (item->itemType() != XReportItemData::TextType)
        return;
    const QString le = lineEnd();
    document() << "<div width=" << Q << item->outputRect().width() << Q << ">" << le << richText(item) << le << "</div>"
               << le;
}

QString XReportExcelHtmlOutput::openFontTags(XReportItem *item) const
{
    XReportTextFormat format;
    if (!item->textFormat(format))
        return QString();
    const QFont font = format.font;
    QString tags;
    if (font.weight() > 57)
        tags += QStringLiteral("<b>");
    if (font.style() != QFont::StyleNormal)
        tags += QStringLiteral("<i>");
    if (font.underline())
        tags += QStringLiteral("<u>");
    if (font.strikeOut())
        tags += QStringLiteral("<s>");
    return tags;
}

QString XReportExcelHtmlOutput::closeFontTags(XReportItem *item) const
{
    XReportTextFormat format;
    if (!item->textFormat(format))
        return QString();
    const QFont font = format.font;
    // The tags close in the reverse of the order in openFontTags(), so a bold underlined text ends
    // with </u></b>. Both methods must test the same conditions, or tags stay open.
    QString tags;
    if (font.strikeOut())
        tags += QStringLiteral("</s>");
    if (font.underline())
        tags += QStringLiteral("</u>");
    if (font.style() != QFont::StyleNormal)
        tags += QStringLiteral("</i>");
    if (font.weight() > 57)
        tags += QStringLiteral("</b>");
    return tags;
}
