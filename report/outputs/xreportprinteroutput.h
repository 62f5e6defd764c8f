#pragma once

#include "xreportoutput.h"

#include <QPointer>
#include <QPrinter>
#include <QString>

#include <memory>

class QFile;
class QPrinterInfo;
class QPrintPreviewDialog;
namespace WholeFile {
class Set;
}

// Paints a report straight onto a printer, optionally after a print dialog.
class XReportPrinterOutput : public XReportOutput
{
    Q_OBJECT
public:
    XReportPrinterOutput(int printerMode = QPrinter::HighResolution, int resolution = -1,
                         QObject *parent = nullptr);
    ~XReportPrinterOutput() override;

    void setCopies(int copies) override;
    bool setup() override;
    void cleanup() override;
    void begin() override;
    void end() override;
    void newPage() override;
    int resolution() override;
    void setResolution(int dpi) override;
    QPrinter *printer() override;

    virtual QPrinter *createPrinter(const QPrinterInfo &info, int printerMode, int resolution);
    virtual QPrinter *createPrinter(int printerMode, int resolution);
    // Copies the page options onto the printer.
    virtual void setupPrinter();
    virtual void customizePrinter(QPrinter *printer);
    virtual void flipOrientation(QPrinter *printer);

    bool dialogDone() const { return m_dialogDone; }
    // False, with deviceFailed(), when the printer prints nowhere.
    bool checkPrinter();
    // The painter could not be started on the device (for instance an
    // unwritable PDF file).
    bool deviceFailed() const { return m_deviceFailed; }

protected:
    std::unique_ptr<QPrinter> m_printer;
    bool m_dialogDone = false;
    bool m_deviceFailed = false;
};

// The printer output writing a PDF file.
class XReportPdfOutput : public XReportPrinterOutput
{
    Q_OBJECT
public:
    XReportPdfOutput(int printerMode = QPrinter::HighResolution, int resolution = -1,
                     int outputFormat = QPrinter::PdfFormat, QObject *parent = nullptr);

    ~XReportPdfOutput() override;

    void setFileName(const QString &fileName) override;
    // The file must be writable, else the report is not run (the output
    // has a write error that says why). The PDF is written to a new file
    // beside it ...
    bool setup() override;
    // ... which replaces the file when the painter has ended and the PDF
    // is complete; otherwise the earlier file stays and the output has a
    // write error.
    void end() override;

private:
    // Whether the file at `path` is a whole PDF: it ends with its trailer
    // and its cross-reference table is where the trailer says.
    static bool isCompletePdf(const QString &path);

    int m_outputFormat;
    std::unique_ptr<WholeFile::Set> m_files;
    QFile *m_staged = nullptr;
};

// Runs a report inside Qt's print-preview dialog, which renders the report
// again whenever it needs its pages.
class XReportQtPreviewOutput : public XReportPrinterOutput
{
    Q_OBJECT
public:
    XReportQtPreviewOutput(int printerMode = QPrinter::HighResolution, int resolution = -1,
                           QObject *parent = nullptr);
    ~XReportQtPreviewOutput() override;

    bool setup() override;
    QPrintPreviewDialog *previewDialog() const { return m_dialog.get(); }
    // The report (an XReport) that renders onto this output when the
    // dialog asks for its pages.
    void setPreviewTarget(QObject *report) { m_report = report; }
    QObject *previewTarget() const { return m_report; }
    int previewCopies() const { return m_previewCopies; }

public slots:
    bool printPreview(QPrinter *printer);

private:
    std::unique_ptr<QPrintPreviewDialog> m_dialog;
    QPointer<QObject> m_report;
    int m_previewCopies = 1;
};
