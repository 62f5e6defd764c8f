#pragma once

#include "xreportmarkupoutput.h"

#include <QByteArray>
#include <QPixmap>
#include <QSize>

// Writes a report as one XHTML file: a block with a table per section
// instance (or a table per row), a table row per row of items, a cell per
// item; the look of labels, fields and sections becomes CSS rules. Text
// from the report is escaped, so data cannot add markup.
class XReportHtmlOutput : public XReportMarkupLanguageOutput
{
    Q_OBJECT
public:
    explicit XReportHtmlOutput(QObject *parent = nullptr);

    // 0: pictures embedded as base64 PNG data; any other value: PNG files in
    // the folder "<file name>_files" beside the document.
    void setImageMode(int mode) { m_imageMode = mode; }
    int imageMode() const { return m_imageMode; }

protected:
    void writeTextContent(XReportItem *item, QTextStream &style) override;
    void writeImageContent(XReportItem *item) override;
    void writeRichTextContent(XReportItem *item) override;
    void writeBarcodeContent(XReportItem *item) override;
    void writeHeader() override;
    void writeFooter() override;
    void writeSectionBegin(XReportSection *section) override;
    void writeSectionEnd(XReportSection *section) override;
    void writeRowBegin(XReportSection *section) override;
    void writeRowEnd() override;
    void writeCellBegin(XReportItem *item, QTextStream &style) override;
    void writeCellEnd(XReportItem *item) override;
    void writeSpacerCell(XReportSection *section, int row, int width) override;
    QString cssLink(const QString &href) override;
    void cleanHtml(QString &html) override;

    // The img tag of a picture; without width and height attributes when
    // the size has a negative side.
    QByteArray imageTag(const QPixmap &pixmap, const QSize &size, int mode);
    // The item's display text, trimmed and escaped for HTML.
    static QString escapedText(XReportItem *item);
    // The export text of a rich text item, cleaned. Text that comes from
    // data is laid out as the printed page shows it and written back, so
    // only formatting reaches the document (no scripts or handlers).
    QString richText(XReportItem *item);

private:
    int m_imageMode = 0;
};
