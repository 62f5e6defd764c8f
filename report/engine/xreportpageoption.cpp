#include "xreportpageoption.h"

#include "xreportxmlreader.h"

#include <QCoreApplication>

namespace {

struct PaperRow
{
    const char *name;
    int id;
    double width;
    double height;
};

// Searched in this order; sizes in millimetres, portrait except LEDGER.
const PaperRow paperTable[] = {
    {"A0", 5, 841, 1189},    {"A1", 6, 594, 841},     {"A2", 7, 420, 594},
    {"A3", 8, 297, 420},     {"A4", 0, 210, 297},     {"A5", 9, 148, 210},
    {"A6", 10, 105, 148},    {"A7", 11, 74, 105},     {"A8", 12, 52, 74},
    {"A9", 13, 37, 52},      {"B0", 14, 1030, 1456},  {"B1", 15, 728, 1030},
    {"B10", 16, 32, 45},     {"B2", 17, 515, 728},    {"B3", 18, 364, 515},
    {"B4", 19, 257, 364},    {"B5", 1, 182, 257},     {"B6", 20, 128, 182},
    {"B7", 21, 91, 128},     {"B8", 22, 64, 91},      {"B9", 23, 45, 64},
    {"C5", 24, 163, 229},    {"COMM10E", 25, 105, 241}, {"DLE", 26, 110, 220},
    {"EXECUTIVE", 4, 191, 254}, {"FOLIO", 27, 210, 330}, {"LEDGER", 28, 432, 279},
    {"LEGAL", 3, 216, 356},  {"LETTER", 2, 216, 279}, {"TABLOID", 29, 279, 432},
    {"CUSTOM", 30, -1, -1},
};

bool isTrueText(const QString &text)
{
    return text.toLower() == QLatin1String("true");
}

}

XReportPageOption::XReportPageOption()
    : m_reportName(QCoreApplication::translate("XReportPageOption", "Untitled")),
      m_defaultFont(QStringLiteral("Arial"), 10),
      m_encoding(QStringLiteral("UTF-8")),
      m_backgroundColor(Qt::white),
      m_languages(QStringLiteral("00")),
      m_currentLanguage(QStringLiteral("00")),
      m_htmlBodyStyle(QStringLiteral("{DEFAULT}"))
{
}

QString XReportPageOption::firstLanguage() const
{
    return m_languages.left(2);
}

QSizeF XReportPageOption::printableSize() const
{
    return QSizeF(m_pageWidth - m_leftMargin - m_rightMargin,
                  m_pageHeight - m_topMargin - m_bottomMargin);
}

void XReportPageOption::setReportType(const QString &name)
{
    const QString lower = name.toLower();
    m_reportType = lower == QLatin1String("textdoc") ? 1 : 0;
}

void XReportPageOption::setLanguages(const QString &list)
{
    m_languages = list.isEmpty() ? QStringLiteral("00") : list;
    if (!m_languages.contains(m_currentLanguage))
        m_currentLanguage = m_languages.left(2);
}

void XReportPageOption::setOrientation(int orientation)
{
    m_orientation = orientation;
    QSizeF size(m_pageWidth, m_pageHeight);
    lookupPaperSize(paperSizeName(m_paperSize), m_orientation, m_paperSize, size);
    m_pageWidth = size.width();
    m_pageHeight = size.height();
}

void XReportPageOption::setPaperSize(int id, int orientation)
{
    m_paperSize = id;
    m_orientation = orientation;
    QSizeF size(m_pageWidth, m_pageHeight);
    lookupPaperSize(paperSizeName(id), orientation, m_paperSize, size);
    m_pageWidth = size.width();
    m_pageHeight = size.height();
}

void XReportPageOption::setPageSize(const QString &name, const QSizeF &customSize)
{
    if (name != QLatin1String("CUSTOM")) {
        QSizeF size(-1, -1);
        int id = 0;
        lookupPaperSize(name, m_orientation, id, size);
        if (size.width() >= 0 && size.height() >= 0) {
            m_pageWidth = size.width();
            m_pageHeight = size.height();
            m_paperSize = id;
            return;
        }
    }
    m_paperSize = CustomPaperSize;
    m_pageWidth = customSize.width();
    m_pageHeight = customSize.height();
}

QString XReportPageOption::paperSizeName(int id)
{
    for (const PaperRow &row : paperTable) {
        if (row.id == id)
            return QLatin1String(row.name);
    }
    return QStringLiteral("CUSTOM");
}

bool XReportPageOption::lookupPaperSize(const QString &name, int orientation, int &id, QSizeF &size)
{
    const QString upper = name.toUpper();
    bool found = false;
    for (const PaperRow &row : paperTable) {
        if (upper == QLatin1String(row.name)) {
            if (row.width > 0)
                size.setWidth(row.width);
            if (row.height > 0)
                size.setHeight(row.height);
            id = row.id;
            found = true;
            break;
        }
    }
    if (orientation == 1)
        size.transpose();
    return found;
}

bool XReportPageOption::read(XReportXMLReader *reader)
{
    m_doublePass = false;
    while (!reader->atEnd()) {
        reader->readNext();
        if (reader->isEndElement())
            return false;
        if (!reader->isStartElement())
            continue;
        const QString name = reader->name().toString();
        if (name == QLatin1String("pagesize")) {
            // The size attributes must be taken before the text is read.
            const QSizeF custom = reader->readSize();
            setPageSize(reader->readElementText(), custom);
            continue;
        }
        static const QStringList known = {
            QStringLiteral("encoding"), QStringLiteral("language"), QStringLiteral("langrole"),
            QStringLiteral("orientation"), QStringLiteral("topmargin"), QStringLiteral("bottommargin"),
            QStringLiteral("leftmargin"), QStringLiteral("rightmargin"), QStringLiteral("backcolor"),
            QStringLiteral("columns"), QStringLiteral("columnspace"), QStringLiteral("fontname"),
            QStringLiteral("fontsize"), QStringLiteral("fontstyle"), QStringLiteral("zoneSpacing"),
            QStringLiteral("doublePass"), QStringLiteral("zoneBreak"), QStringLiteral("subReportOnNewPage"),
            QStringLiteral("dataTrimming"), QStringLiteral("htmlOpt"), QStringLiteral("htmlBodyStyle"),
            QStringLiteral("htmlHead"), QStringLiteral("customdata")};
        if (!known.contains(name)) {
            reader->skipUnknownElement();
            continue;
        }
        const QString text = reader->readElementText();
        if (reader->hasError())
            return true;
        if (name == QLatin1String("encoding")) {
            m_encoding = text;
        } else if (name == QLatin1String("language")) {
            setLanguages(text);
        } else if (name == QLatin1String("langrole")) {
            m_languageRole = text == QLatin1String("0") ? 0 : 1;
        } else if (name == QLatin1String("orientation")) {
            setOrientation(text == QLatin1String("portrait") ? 0 : 1);
        } else if (name == QLatin1String("topmargin")) {
            m_topMargin = text.toDouble();
        } else if (name == QLatin1String("bottommargin")) {
            m_bottomMargin = text.toDouble();
        } else if (name == QLatin1String("leftmargin")) {
            m_leftMargin = text.toDouble();
        } else if (name == QLatin1String("rightmargin")) {
            m_rightMargin = text.toDouble();
        } else if (name == QLatin1String("backcolor")) {
            m_backgroundColor.setNamedColor(text);
        } else if (name == QLatin1String("columns")) {
            m_columns = text.toInt();
        } else if (name == QLatin1String("columnspace")) {
            m_columnSpace = text.toDouble();
        } else if (name == QLatin1String("fontname")) {
            m_defaultFont.setFamily(text);
        } else if (name == QLatin1String("fontsize")) {
            // The font refuses sizes below 1 and keeps its own.
            const int size = text.toInt();
            if (size > 0)
                m_defaultFont.setPointSize(size);
        } else if (name == QLatin1String("fontstyle")) {
            m_defaultFont.setWeight(text.contains(QLatin1Char('B')) ? QFont::Bold : QFont::Normal);
            m_defaultFont.setItalic(text.contains(QLatin1Char('I')));
            m_defaultFont.setUnderline(text.contains(QLatin1Char('U')));
            m_defaultFont.setStrikeOut(text.contains(QLatin1Char('S')));
        } else if (name == QLatin1String("zoneSpacing")) {
            m_zoneSpacing = text.toDouble();
        } else if (name == QLatin1String("doublePass")) {
            m_doublePass = isTrueText(text);
        } else if (name == QLatin1String("zoneBreak")) {
            m_zoneBreak = isTrueText(text);
        } else if (name == QLatin1String("subReportOnNewPage")) {
            m_subReportOnNewPage = isTrueText(text);
        } else if (name == QLatin1String("dataTrimming")) {
            m_dataTrimming = isTrueText(text);
        } else if (name == QLatin1String("htmlOpt") || name == QLatin1String("htmlBodyStyle")) {
            m_htmlBodyStyle = text;
        } else if (name == QLatin1String("htmlHead")) {
            m_htmlHead = text;
        } else if (name == QLatin1String("customdata")) {
            m_customData = text;
        }
    }
    return true;
}
