/*
 * Writes a report as an HTML page, sending markup to document() and the look of its parts to CSS
 * rules that the markup refers to by class name. The header sets up the page and the body and
 * table rules; sections, rows and cells then nest inside it, and the footer closes the page. A
 * cell's rule is begun by writeCellBegin() and continued by writeTextContent() through the same
 * stream, so the cell must be opened before its text. Whether a section or a row owns the table
 * depends on tablePerRow(), which the opening and closing methods test alike.
 */
#include "xreporthtmloutput.h"

#include "xreportitem.h"
#include "xreportsection.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

const char Q = '"';

bool isBlack(const QColor &color)
{
    // Comparing rgba() values makes black match whatever colour model the QColor uses, which its
    // own comparison does not. Alpha counts too, so half-transparent black is not black here.
    return color.rgba() == QColor(Qt::black).rgba();
}

} // namespace

XReportHtmlOutput::XReportHtmlOutput(QObject *parent)
    : XReportMarkupLanguageOutput(parent)
{
    setOutputType(HtmlOutput);
}

QString XReportHtmlOutput::escapedText(XReportItem *item)
{
    // Trimming comes before escaping, so a display text of " a<b " gives a&lt;b.
    return item->displayText().trimmed().toHtmlEscaped();
}

void XReportHtmlOutput::writeHeader()
{
    QTextStream &doc = document();
    const QString le = lineEnd();
    doc << "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
        << le;
    doc << "<html>" << le << "<head>" << le;
    doc << "<meta charset=" << Q << option().encoding().toHtmlEscaped() << Q << ">" << le;
    doc << "<title>" << option().reportName().toHtmlEscaped() << "</title>" << le;
    doc << option().htmlHead();
    // Without a CSS file the placeholder sits inside a style element, where rules are valid. With
    // one it stands bare in the head, where a link element like the one from cssLink() belongs.
    if (cssFile().isEmpty())
        doc << "<style type=" << Q << "text/css" << Q << ">" << le;
    doc << cssPlaceholder() << le;
    if (cssFile().isEmpty())
        doc << "</style>" << le;
    doc << "</head>" << le << "<body>" << le;

    QTextStream &css = styles();
    const XReportUnitScale &sc = scale();
    const XReportPageOption &opt = option();
    const int width = sc.mmToPixel(opt.printableSize().width());
    css << "body{";
    QString body = opt.htmlBodyStyle();
    // The marker is found in any letter case. Being static, the expression is compiled once and
    // shared by later calls.
    static const QRegularExpression marker(QStringLiteral("\\{DEFAULT\\}"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (body.contains(marker)) {
        // The marker is taken out and the defaults are written ahead of the remaining text, so the
        // report's own declarations win over them. For example, "{default}margin-top:0;" first
        // gets the page's top margin and then sets it to 0. Without the marker, the body rule
        // holds the given text alone.
        body.remove(marker);
        const QFont font = opt.defaultFont();
        css << "width:" << width << "px;"
            << "font-family:" << font.family() << ";"
            << "font-size:" << font.pointSizeF() << "pt;"
            << "margin-left:" << sc.mmToPixel(opt.leftMargin()) << "px;"
            << "margin-right:" << sc.mmToPixel(opt.rightMargin()) << "px;"
            << "margin-top:" << sc.mmToPixel(opt.topMargin()) << "px;"
            << "margin-bottom:" << sc.mmToPixel(opt.bottomMargin()) << "px;";
    }
    css << body;
    css << "}" << le;
    // This class is given to the tables opened in writeSectionBegin() and writeRowBegin(), which
    // makes them as wide as the printable area.
    css << "table.xrp{width:" << width << "px;" << "border-spacing:3px;}" << le;
}

void XReportHtmlOutput::writeFooter()
{
    document() << "</body>" << lineEnd() << "</html>";
}

void XReportHtmlOutput::writeSectionBegin(XReportSection *section)
{
    QTextStream &doc = document();
    const QString le = lineEnd();
    const QString sid = sanitizeId(section ? section->id() : QString());
    doc << "<!-- SECTION: " << sid << " -->" << le;
    doc << "<div class=" << Q << sid << Q << ">" << le;
    // With tablePerRow() at 0 one table spans the whole section; otherwise writeRowBegin() opens a
    // table for each row. The closing methods repeat this test, so the setting must not change
    // inside a section.
    if (tablePerRow() == 0)
        doc << "<table class=" << Q << "xrp " << "section_" << sid << Q << ">" << le;
    // The options become a rule for the class of the div opened above, so they need to be CSS
    // declarations.
    if (section && !section->htmlOptions().isEmpty())
        setStyle(QStringLiteral(".") + sid, section->htmlOptions());
}

void XReportHtmlOutput::writeSectionEnd(XReportSection *)
{
    QTextStream &doc = document();
    if (tablePerRow() == 0)
        doc << "</table>" << lineEnd();
    doc << "</div>" << lineEnd();
}

void XReportHtmlOutput::writeRowBegin(XReportSection *section)
{
    QTextStream &doc = document();
    const QString sid = sanitizeId(section ? section->id() : QString());
    if (tablePerRow() != 0)
        doc << "<table class=" << Q << "xrp " << "section_" << sid << Q << ">" << lineEnd();
    // A repeatCount() of 0 or 2 gives a class ending in odd, and 1 or 3 one ending in even, so
    // style sheets can stripe the rows.
    doc << "<tr class=" << Q
        << QStringLiteral("r_%1_%2").arg(sid, repeatCount() % 2 == 0 ? QStringLiteral("odd") : QStringLiteral("even"))
        << Q << ">";
}

void XReportHtmlOutput::writeRowEnd()
{
    QTextStream &doc = document();
    doc << "</tr>";
    if (tablePerRow() != 0)
        doc << "</table>";
    doc << lineEnd();
}

void XReportHtmlOutput::writeSpacerCell(XReportSection *section, int row, int width)
{
    // The row number is part of the class, so spacers in different rows of a section can have
    // different widths. If sanitizeId() yields "data", row 2 gets data_spc_row2.
    const QString id = QStringLiteral("%1_spc_row%2").arg(sanitizeId(section ? section->id() : QString())).arg(row);
    {
        QTextStream style;
        ensureStyle(style, QStringLiteral("td.") + id);
        style << "width:" << width << "px;";
    }
    document() << "<td class=" << Q << id << Q << ">&nbsp;</td>";
}

void XReportHtmlOutput::writeCellBegin(XReportItem *item, QTextStream &style)
{
    const QString cellId = itemId(item);
    // The caller's stream is pointed at this cell's rule here; writeTextContent() adds to it
    // without naming a selector itself.
    ensureStyle(style, QStringLiteral("td.") + cellId);
    const QString options = item->htmlOptions();
    if (!options.isEmpty()) {
        style << options;
        // The missing semicolon is added so that options such as "color:red" do not run into the
        // width that follows. Since the width comes last, it overrides a plain width in the
        // options.
        if (!options.endsWith(QLatin1Char(';')))
            style << ";";
    }
    style << "width:" << item->outputRect().width() << "px;";
    document() << "<td class=" << Q << cellId << Q << ">";
}

void XReportHtmlOutput::writeCellEnd(XReportItem *)
{
    document() << "</td>";
}

void XReportHtmlOutput::writeTextContent(XReportItem *item, QTextStream &style)
{
    XReportTextFormat format;
    if (item->textFormat(format)) {
        const int align = format.alignment;
        // Left alignment writes nothing, as it is the usual one for cells. The branch must still
        // stay first, so that left wins when several horizontal flags are set.
        if (align & Qt::AlignLeft) {
        } else if (align & Qt::AlignHCenter) {
            style << "text-align:center;";
        } else if (align & Qt::AlignRight) {
            style << "text-align:right;";
        } else if (align & Qt::AlignJustify) {
            style << "text-align:justify;";
        }
        // Unlike the horizontal part, this is written for every format, because browsers centre
        // cell content vertically by default; without a vertical flag it becomes top.
        style << "vertical-align:";
        if (align & Qt::AlignTop)
            style << "top;";
        else if (align & Qt::AlignVCenter)
            style << "middle;";
        else if (align & Qt::AlignBottom)
            style << "bottom;";
        else
            style << "top;";
        if (!isBlack(format.foreColor))
            style << "color:" << format.foreColor.name() << ";";
        if (format.bgMode == 1)
            style << "background-color:" << format.backColor.name() << ";";
        const QFont font = format.font;
        const QFont def = option().defaultFont();
        // Family and size are written only where they differ from the report's default font, which
        // the body rule carries when {DEFAULT} is used. This keeps the rules short.
        if (font.family() != def.family())
            style << "font-family:" << font.family() << ";";
        if (font.pointSizeF() != def.pointSizeF())
            style << "font-size:" << font.pointSizeF() << "pt;";
        if (font.weight() > 57)
            style << "font-weight:bold;";
        if (font.style() != QFont::StyleNormal)
            style << "font-style:italic;";
        if (font.underline())
            style << "text-decoration:underline;";
        if (font.letterSpacing() != 0)
            style << "letter-spacing:" << font.letterSpacing() << "px;";
        if (font.strikeOut())
            style << "text-decoration:line-through;";
        if (font.capitalization() == QFont::SmallCaps)
            style << "font-variant:small-caps;";
    }
    document() << escapedText(item);
}

void XReportHtmlOutput::writeRichTextContent(XReportItem *item)
{
    QString content;
    bool plain = false;
    XReportTextFormat format;
    // This call serves to get the format and to leave early, without an empty div, when the item
    // has no rich text. The markup itself is fetched again by richText() below.
    if (!item->richText(content, plain, format))
        return;
    const QString cls = QStringLiteral("text%1").arg(sanitizeId(item->id()));
    {
        QTextStream style;
        // The div gets a rule of its own, apart from the td rule of the cell around it.
        ensureStyle(style, QStringLiteral("div.") + cls);
        style << "width:" << item->outputRect().width() << "px;";
        if (!isBlack(format.foreColor))
            style << "color:" << format.foreColor.name() << ";";
        const QFont font = format.font;
        const QFont def = option().defaultFont();
        if (!format.useFont && font.family() != def.family())
            style << "font-family:" << font.family() << ";";
        if (font.pointSizeF() != def.pointSizeF())
            style << "font-size:" << font.pointSizeF() << "pt;";
    }
    const QString le = lineEnd();
    document() << "<div class=" << Q << cls << Q << ">" << le << richText(item) << le << "</div>" << le;
}

void XReportHtmlOutput::writeImageContent(XReportItem *item)
{
    if (item->itemType() != XReportItemData::ImageType)
        return;
    // The same rounded size is used to draw the picture and to fill the tag's attributes, so the
    // browser need not scale it.
    const QSize size = item->outputRect().size().toSize();
    document() << QString::fromUtf8(imageTag(item->picture(size), size, m_imageMode));
}

void XReportHtmlOutput::writeBarcodeContent(XReportItem *item)
{
    if (item->itemType() != XReportItemData::BarcodeType)
        return;
    const QPixmap pixmap = item->picture(item->outputRect().size().toSize());
    // The negative size leaves out the width and height attributes, so the barcode shows at the
    // pixel size of its pixmap.
    document() << QString::fromUtf8(imageTag(pixmap, QSize(-1, -1), m_imageMode));
}

QString XReportHtmlOutput::richText(XReportItem *item)
{
    QString html;
    bool plain = false;
    XReportTextFormat format;
    if (!item->richText(html, plain, format))
        return QString();
    // Templates and items with a non-static resource take the way through QTextDocument, which
    // keeps only what it can represent. Other text goes to cleanHtml() as it is.
    const bool fromData = item->isTemplate() || item->resourceType() != XReportItemData::Static;
    if (fromData) {
        QTextDocument document;
        // Plain text must not be parsed as HTML: a value of "a<b" has to show those three
        // characters, and toHtml() then escapes the sign.
        if (plain)
            document.setPlainText(html);
        else
            document.setHtml(html);
        html = document.toHtml();
    }
    cleanHtml(html);
    return html;
}

QByteArray XReportHtmlOutput::imageTag(const QPixmap &pixmap, const QSize &size, int mode)
{
    QByteArray tag("<img ");
    // A size of 120 by 40 gives width="120" height="40". Zero still counts as a size; one negative
    // side is enough to drop both attributes.
    if (size.width() >= 0 && size.height() >= 0) {
        tag += "width=\"" + QByteArray::number(size.width()) + "\" height=\"" + QByteArray::number(size.height())
            + "\" ";
    }
    tag += "src=\"";
    if (mode == 0) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixmap.save(&buffer, "PNG");
        tag += "data:image/png;base64," + png.toBase64();
    } else {
        // The number is taken only in this branch, so embedded pictures use none up. It is padded
        // to four digits: for a document out.html, number 7 names out.html_files/image0007.png,
        // under the document's absolute path.
        const int number = nextImageNumber();
        const QString file = QFileInfo(fileName()).absoluteFilePath()
            + QStringLiteral("_files/image%1.png").arg(number, 4, 10, QLatin1Char('0'));
        savePicture(file, pixmap);
        tag += file.toHtmlEscaped().toUtf8();
    }
    tag += "\"/>";
    return tag;
}

QString XReportHtmlOutput::cssLink(const QString &href)
{
    // Escaping also covers double quotes, so a quote in href cannot end the attribute early.
    return QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">").arg(href.toHtmlEscaped());
}

void XReportHtmlOutput::cleanHtml(QString &html)
{
    // The text must match what QTextDocument::toHtml() writes, apart from case, or the second
    // doctype stays in the middle of the page.
    html.remove(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                               "\"http://www.w3.org/TR/REC-html40/strict.dtd\">"),
                Qt::CaseInsensitive);
    html.remove(QStringLiteral("<html>"), Qt::CaseInsensitive);
    html.remove(QStringLiteral("</html>"), Qt::CaseInsensitive);
    html.remove(QStringLiteral("<head>"), Qt::CaseInsensitive);
    html.remove(QStringLiteral("</head>"), Qt::CaseInsensitive);
    // The search text stops before the closing bracket, so attributes of the body survive: <body
    // style="..."> becomes <div style="...">, keeping the font set there. The end tag has to
    // change along with it to stay paired.
    html.replace(QStringLiteral("<body"), QStringLiteral("<div"), Qt::CaseInsensitive);
    html.replace(QStringLiteral("</body>"), QStringLiteral("</div>"), Qt::CaseInsensitive);
}
