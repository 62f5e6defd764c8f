/*
 * Holds the page set-up of a report and fills it from the report's XML. read hands the reader a
 * table of element names and handlers, which go through the setters or assign a field directly.
 * Paper id, orientation, width and height form one state: setOrientation, setPaperSize and
 * setPageSize change them together with the help of lookupPaperSize, which searches the paper
 * table. A page size name that yields no size from the table falls back to the custom size given
 * with it.
 */
#include "xreportpageoption.h"

#include "xreportxmlreader.h"

#include <functional>

#include <QCoreApplication>

namespace {

struct PaperRow
{
    // Upper case, because lookupPaperSize upper-cases the name it looks for before comparing.
    const char *name;
    // Must be unique, as paperSizeName returns the first row that has it.
    int id;
    // A width or height of -1 means no fixed size: the lookup then leaves the caller's value in
    // place.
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

// Case does not matter, but other texts, such as "1", "yes" or an empty one, count as false.
bool isTrueText(const QString &text)
{
    return text.toLower() == QLatin1String("true");
}

}

// The language list and the current language start out equal, which keeps the rule that the
// current language occurs in the list.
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

// A page of 210 by 297 with margins of 10 on each side leaves 190 by 277.
QSizeF XReportPageOption::printableSize() const
{
    return QSizeF(m_pageWidth - m_leftMargin - m_rightMargin,
                  m_pageHeight - m_topMargin - m_bottomMargin);
}

// Only "textdoc", in any case, gives 1; an unknown or empty name gives 0.
void XReportPageOption::setReportType(const QString &name)
{
    const QString lower = name.toLower();
    m_reportType = lower == QLatin1String("textdoc") ? 1 : 0;
}

// An empty list becomes "00", so there is a first code to fall back on. With the current language
// "00", the list "0102" does not contain it and the current language becomes "01".
void XReportPageOption::setLanguages(const QString &list)
{
    m_languages = list.isEmpty() ? QStringLiteral("00") : list;
    if (!m_languages.contains(m_currentLanguage))
        m_currentLanguage = m_languages.left(2);
}

// Looks the size up again by the stored paper id instead of swapping the sides, so turning a
// landscape A4 page back to portrait gives 210 by 297 again.
void XReportPageOption::setOrientation(int orientation)
{
    m_orientation = orientation;
    QSizeF size(m_pageWidth, m_pageHeight);
    lookupPaperSize(paperSizeName(m_paperSize), m_orientation, m_paperSize, size);
    m_pageWidth = size.width();
    m_pageHeight = size.height();
}

// An id missing from the table is looked up as CUSTOM, so the current sides serve as the size and
// the id of the CUSTOM row is stored.
void XReportPageOption::setPaperSize(int id, int orientation)
{
    m_paperSize = id;
    m_orientation = orientation;
    QSizeF size(m_pageWidth, m_pageHeight);
    lookupPaperSize(paperSizeName(id), orientation, m_paperSize, size);
    m_pageWidth = size.width();
    m_pageHeight = size.height();
}

// A size from the table follows the stored orientation, so A4 with orientation 1 gives 297 by 210.
// customSize is taken as it is, without a swap.
void XReportPageOption::setPageSize(const QString &name, const QSizeF &customSize)
{
    if (name != QLatin1String("CUSTOM")) {
        // Stays negative when the lookup yields no size. That happens for an unknown name and also
        // for "custom" in lower case, which passes the test above but matches the row without
        // sides; both end in the custom branch below.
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

// id and size are input and output. An unknown name leaves id alone, but size is still swapped for
// orientation 1. LETTER with orientation 1 gives 279 by 216.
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
    // Reset first, so a report without this element turns the option off; the other options keep
    // the value they had.
    m_doublePass = false;
    // A row for an option whose element text sets it.
    auto text = [reader](const std::function<void(const QString &)> &apply) {
        // apply is captured by copy, since the handler runs after the argument given to text is
        // gone.
        return [reader, apply] {
            const QString value = reader->readElementText();
            // On a reader error the text is dropped and the option keeps its value.
            if (!reader->hasError())
                apply(value);
        };
    };
    // For a size from the table, pagesize and orientation may come in either order: setOrientation
    // looks the stored paper up again, and setPageSize uses the stored orientation.
    return reader->readChildren({
        {"pagesize", [this, reader] {
            // The size attributes must be taken before the text is read.
            const QSizeF custom = reader->readSize();
            setPageSize(reader->readElementText(), custom);
        }},
        {"encoding", text([this](const QString &t) { m_encoding = t; })},
        {"language", text([this](const QString &t) { setLanguages(t); })},
        {"langrole", text([this](const QString &t) { m_languageRole = t == QLatin1String("0") ? 0 : 1; })},
        {"orientation", text([this](const QString &t) { setOrientation(t == QLatin1String("portrait") ? 0 : 1); })},
        {"topmargin", text([this](const QString &t) { m_topMargin = XReportXMLReader::textToLength(t); })},
        {"bottommargin", text([this](const QString &t) { m_bottomMargin = XReportXMLReader::textToLength(t); })},
        {"leftmargin", text([this](const QString &t) { m_leftMargin = XReportXMLReader::textToLength(t); })},
        {"rightmargin", text([this](const QString &t) { m_rightMargin = XReportXMLReader::textToLength(t); })},
        {"backcolor", text([this](const QString &t) { m_backgroundColor.setNamedColor(t); })},
        {"columns", text([this](const QString &t) { m_columns = t.toInt(); })},
        {"columnspace", text([this](const QString &t) { m_columnSpace = XReportXMLReader::textToLength(t); })},
        {"fontname", text([this](const QString &t) { m_defaultFont.setFamily(t); })},
        {"fontsize", text([this](const QString &t) {
            // The font refuses sizes below 1 and keeps its own.
            const int size = t.toInt();
            if (size > 0)
                m_defaultFont.setPointSize(size);
        })},
        {"fontstyle", text([this](const QString &t) {
            // The text states the whole style, so a missing letter switches its attribute off.
            // "BI" gives bold italic without underline or strike-out; lower-case letters do not
            // count.
            m_defaultFont.setWeight(t.contains(QLatin1Char('B')) ? QFont::Bold : QFont::Normal);
            m_defaultFont.setItalic(t.contains(QLatin1Char('I')));
            m_defaultFont.setUnderline(t.contains(QLatin1Char('U')));
            m_defaultFont.setStrikeOut(t.contains(QLatin1Char('S')));
        })},
        {"zoneSpacing", text([this](const QString &t) { m_zoneSpacing = XReportXMLReader::textToLength(t); })},
        {"doublePass", text([this](const QString &t) { m_doublePass = isTrueText(t); })},
        {"zoneBreak", text([this](const QString &t) { m_zoneBreak = isTrueText(t); })},
        {"subReportOnNewPage", text([this](const QString &t) { m_subReportOnNewPage = isTrueText(t); })},
        {"dataTrimming", text([this](const QString &t) { m_dataTrimming = isTrueText(t); })},
        {"htmlOpt", text([this](const QString &t) { m_htmlBodyStyle = t; })},
        {"htmlBodyStyle", text([this](const QString &t) { m_htmlBodyStyle = t; })},
        {"htmlHead", text([this](const QString &t) { m_htmlHead = t; })},
        {"customdata", text([this](const QString &t) { m_customData = t; })},
    });
}
