#pragma once

#include "xreport_global.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

class XReportXMLReader;

// Page and document options of a report: paper, orientation, page size and
// margins in millimetres, columns, default font, encoding, colours, zones,
// double pass, languages, HTML options and custom data. A plain value: the
// definition embeds one and every output keeps a copy.
class XREPORT_EXPORT XReportPageOption
{
public:
    enum { CustomPaperSize = 30 };

    XReportPageOption();

    int paperSize() const { return m_paperSize; }
    int pageOrientation() const { return m_orientation; }
    int reportType() const { return m_reportType; }
    QString reportName() const { return m_reportName; }
    double pageWidth() const { return m_pageWidth; }
    double pageHeight() const { return m_pageHeight; }
    QSizeF pageSize() const { return QSizeF(m_pageWidth, m_pageHeight); }
    double topMargin() const { return m_topMargin; }
    double bottomMargin() const { return m_bottomMargin; }
    double leftMargin() const { return m_leftMargin; }
    double rightMargin() const { return m_rightMargin; }
    int columns() const { return m_columns; }
    double columnSpace() const { return m_columnSpace; }
    QFont defaultFont() const { return m_defaultFont; }
    QString encoding() const { return m_encoding; }
    QColor backgroundColor() const { return m_backgroundColor; }
    double zoneSpacing() const { return m_zoneSpacing; }
    bool doublePass() const { return m_doublePass; }
    QString languages() const { return m_languages; }
    QString currentLanguage() const { return m_currentLanguage; }
    int languageRole() const { return m_languageRole; }
    bool zoneBreak() const { return m_zoneBreak; }
    bool subReportOnNewPage() const { return m_subReportOnNewPage; }
    QString htmlBodyStyle() const { return m_htmlBodyStyle; }
    QString htmlHead() const { return m_htmlHead; }
    QString customData() const { return m_customData; }
    bool dataTrimming() const { return m_dataTrimming; }

    // First two characters of the language list.
    QString firstLanguage() const;
    // Page size less the margins.
    QSizeF printableSize() const;

    void setReportName(const QString &name) { m_reportName = name; }
    void setCustomData(const QString &data) { m_customData = data; }
    void setDoublePass(bool on) { m_doublePass = on; }
    // "report" gives 0, "textdoc" 1 (ignoring case), anything else 0.
    void setReportType(const QString &name);
    void setLanguages(const QString &list);
    void setOrientation(int orientation);
    void setPageSize(const QString &name, const QSizeF &customSize);
    void setPaperSize(int id, int orientation);

    // Name of the first paper-table row with that id, "CUSTOM" when none.
    static QString paperSizeName(int id);
    // Looks the (upper-cased) name up in the paper table: when a row matches
    // its positive dimensions go into size and its id into id; then, match
    // or not, size is swapped for landscape. Returns whether a row matched.
    static bool lookupPaperSize(const QString &name, int orientation, int &id, QSizeF &size);

    // Reads the children of the `options` element the reader stands on.
    // False when it stops at the end tag of `options`, true when the
    // document ends first.
    bool read(XReportXMLReader *reader);

private:
    int m_paperSize = 0;
    int m_orientation = 0;
    int m_reportType = 0;
    QString m_reportName;
    double m_pageWidth = 210.0;
    double m_pageHeight = 297.0;
    double m_topMargin = 15.0;
    double m_bottomMargin = 15.0;
    double m_leftMargin = 20.0;
    double m_rightMargin = 20.0;
    int m_columns = 0;
    double m_columnSpace = 0.0;
    QFont m_defaultFont;
    QString m_encoding;
    QColor m_backgroundColor;
    double m_zoneSpacing = 0.0;
    bool m_doublePass = false;
    QString m_languages;
    QString m_currentLanguage;
    int m_languageRole = 0;
    bool m_zoneBreak = false;
    bool m_subReportOnNewPage = false;
    QString m_htmlBodyStyle;
    QString m_htmlHead;
    QString m_customData;
    bool m_dataTrimming = true;
};
