#pragma once

#include "xreporthtmloutput.h"

// Writes a report as an HTML file that a spreadsheet program opens as one
// worksheet: cells carry alignment, colours and number formats as
// attributes and inline styles, pictures are PNG files beside the
// document. Numbers keep their full precision.
class XReportExcelHtmlOutput : public XReportHtmlOutput
{
    Q_OBJECT
public:
    explicit XReportExcelHtmlOutput(QObject *parent = nullptr);

    // "left", "center", "right", "justify" or empty for alignment flags.
    static QString alignName(int flags);
    // The text a number is written as: every significant digit, no
    // exponent below 10^15.
    static QString numberText(double value);

protected:
    void writeHeader() override;
    void writeSectionBegin(XReportSection *section) override;
    void writeSectionEnd(XReportSection *section) override;
    void writeRowBegin(XReportSection *section) override;
    void writeCellBegin(XReportItem *item, QTextStream &style) override;
    void writeCellEnd(XReportItem *item) override;
    void writeSpacerCell(XReportSection *section, int row, int width) override;
    void writeTextContent(XReportItem *item, QTextStream &style) override;
    void writeRichTextContent(XReportItem *item) override;

    QString openFontTags(XReportItem *item) const;
    QString closeFontTags(XReportItem *item) const;
};
