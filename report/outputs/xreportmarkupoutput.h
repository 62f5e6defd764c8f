#pragma once

#include "xreportoutput.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <map>
#include <memory>

class QFile;
class QPixmap;
class QTextCodec;
namespace WholeFile {
class Set;
template <class File>
class Checked;
}

class XReportItem;
class XReportSection;

// Turns a report run into one flowing markup document: collects the items
// of each rendered section, groups them into rows by their vertical
// position and hands sections, rows, cells and contents to the writer
// operations of a concrete markup. Keeps a registry of CSS rules that the
// writers fill, places the CSS in the document or in a file of its own.
//
// The document is written as the run goes, never held in memory: into the
// output file (through a new file beside it) when the head is complete at
// the start, or, when the CSS goes into the head and is only known at the
// end, into a temporary file beside the output from which the body is
// copied behind the finished head. Only the items of the section being
// rendered and the CSS rules stay in memory. The document, its CSS file and
// its pictures replace the earlier files together when all of them were
// written whole, or none does.
class XReportMarkupLanguageOutput : public XReportOutput
{
    Q_OBJECT
public:
    explicit XReportMarkupLanguageOutput(QObject *parent = nullptr);
    ~XReportMarkupLanguageOutput() override;

    // Resets the counters; false when the document (or the CSS file) cannot
    // be written where it is asked for: the write error then says why.
    bool setup() override;
    void cleanup() override;
    void begin() override;
    void end() override;
    void newPage() override;
    void renderItem(XReportItem *item, const QRectF &rect) override;
    void beginSection(XReportSection *section, XReportEvaluator *evaluator) override;
    void endSection(XReportSection *section, XReportEvaluator *evaluator) override;

    // 0: one table per section; 1: one table per row.
    void setTablePerRow(int mode) { m_tablePerRow = mode != 0 ? 1 : 0; }
    int tablePerRow() const { return m_tablePerRow; }
    // Empty: CSS inside the document; "@": a file beside the document named
    // after it; anything else: that file (relative to the document's
    // folder).
    void setCssFile(const QString &file) { m_cssFile = file; }
    QString cssFile() const { return m_cssFile; }
    // The document (or CSS) file could not be written at the end.
    bool writeFailed() const { return m_writeFailed; }
    // Number of picture files written since setup.
    int imageCounter() const { return m_imageCounter; }

protected:
    virtual void writeTextContent(XReportItem *item, QTextStream &style);
    virtual void writeImageContent(XReportItem *item);
    virtual void writeRichTextContent(XReportItem *item);
    virtual void writeBarcodeContent(XReportItem *item);
    virtual void writeHeader() = 0;
    virtual void writeFooter() = 0;
    virtual void writeSectionBegin(XReportSection *section) = 0;
    // The section may be null (end of the document).
    virtual void writeSectionEnd(XReportSection *section) = 0;
    virtual void writeRowBegin(XReportSection *section) = 0;
    virtual void writeRowEnd() = 0;
    virtual void writeCellBegin(XReportItem *item, QTextStream &style) = 0;
    virtual void writeCellEnd(XReportItem *item) = 0;
    virtual void writeSpacerCell(XReportSection *section, int row, int width);
    // Writes the written document as an OpenDocument text and as plain text
    // beside the output file.
    virtual void exportDocuments();
    virtual QString sanitizeId(const QString &id);
    virtual QString penStyleCss(int penStyle);
    virtual QString itemId(XReportItem *item);
    virtual QString cssLink(const QString &href);
    virtual void cleanHtml(QString &html);

    // Attaches the stream to the rule of the selector when the registry does
    // not have the selector yet; otherwise what is written to the stream is
    // dropped.
    void ensureStyle(QTextStream &stream, const QString &selector);
    // Sets (replaces) the declarations of a rule.
    void setStyle(const QString &selector, const QString &declarations) { m_styles[selector] = declarations; }
    bool hasStyle(const QString &selector) const { return m_styles.count(selector) > 0; }

    QTextStream &document() { return m_documentStream; }
    QTextStream &styles() { return m_stylesStream; }
    // While writeHeader() runs the stream writes into the head, afterwards
    // into the document's body.
    QString lineEnd() const { return m_lineEnd; }
    QString cssPlaceholder() const { return m_cssPlaceholder; }
    int repeatCount() const { return m_repeatCount; }
    int nextImageNumber() { return ++m_imageCounter; }
    // Writes a picture file (PNG) that goes with the document: it is put in
    // place with the document, or not at all. False when it could not be
    // written; the document then fails.
    bool savePicture(const QString &path, const QPixmap &pixmap);

private:
    // Row (y) and column (x) of an item in hundredths of a millimetre.
    typedef std::pair<int, int> ItemKey;

    // Opens the document after its head was written and attaches the
    // document stream to where the body goes.
    void openDocument();
    // Completes the document: head (with the CSS) and body in place, and
    // with it the CSS file and the pictures.
    bool finishDocument();
    // Drops the document and the files that go with it.
    void dropDocument();
    // The CSS file of a CSS file setting, and the address the document
    // links it by.
    QString cssTarget(QString *href) const;
    QTextCodec *documentCodec();

    QString m_lineEnd = QStringLiteral("\n");
    QString m_cssPlaceholder = QStringLiteral("<!-- ##CSS## -->");
    QString m_lastSectionId = QStringLiteral("#####");
    bool m_firstSection = true;
    int m_repeatCount = 0;
    int m_imageCounter = 0;
    int m_tablePerRow = 0;
    QString m_cssFile;
    // Items of equal position: the later one first.
    std::multimap<ItemKey, XReportItem *> m_items;
    // Node-based so that streams attached to a rule stay valid while other
    // rules are added.
    std::map<QString, QString> m_styles;
    // The head while it is written; the body when no temporary file could
    // be made for it.
    QString m_head;
    QString m_bodyText;
    // The document and the files that go with it, and the document's own.
    std::unique_ptr<WholeFile::Set> m_files;
    QFile *m_file = nullptr;
    // The body while the head waits for the CSS: a file of the set's own.
    WholeFile::Checked<QFile> *m_body = nullptr;
    // Picture folders this document made; removed again when it fails.
    QStringList m_madeFolders;
    // This output has already written a document to its file (copies of a
    // run follow each other in one file).
    bool m_hasDocument = false;
    QString m_stylesText;
    QTextStream m_documentStream;
    QTextStream m_stylesStream;
    bool m_writeFailed = false;
    // Where the writes to a rule that exists already go.
    class DiscardDevice : public QIODevice
    {
    public:
        DiscardDevice() { open(QIODevice::WriteOnly); }

    protected:
        qint64 readData(char *, qint64) override { return -1; }
        qint64 writeData(const char *, qint64 len) override { return len; }
    };
    DiscardDevice m_discard;
};
