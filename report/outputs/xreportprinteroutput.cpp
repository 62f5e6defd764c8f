/*
 * Prints report pages through a QPrinter: to a printer, into a PDF file or into Qt's preview.
 * setup() carries the page options over to the printer and may ask the user, begin() starts the
 * painter and end() finishes the job; in a batch one painter lasts from the first report to the
 * last. The PDF output wraps these steps to print into a staged file and commits it when it looks
 * complete. The preview works the other way round: its dialog asks for pages, and printPreview()
 * runs the report onto this output.
 */
#include "xreportprinteroutput.h"

#include "wholefile.h"
#include "xreportsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>

namespace {
const char previewGeometryKey[] = "geometry/qtpreviewwindow";
}

XReportPrinterOutput::XReportPrinterOutput(int printerMode, int resolution, QObject *parent)
    : XReportOutput(parent)
{
    setOutputType(PrinterOutput);
    // Made in the constructor because the derived constructors already use m_printer.
    m_printer.reset(createPrinter(printerMode, resolution));
}

XReportPrinterOutput::~XReportPrinterOutput()
{
    // The painter works on the printer: end it first.
    deletePainter();
}

QPrinter *XReportPrinterOutput::createPrinter(const QPrinterInfo &info, int printerMode, int resolution)
{
    QPrinter *printer = new QPrinter(info, QPrinter::PrinterMode(printerMode));
    // With 0 or less the printer keeps its own resolution, which setupPrinter() later copies into
    // the scale.
    if (resolution > 0) {
        scale().setDpi(resolution);
        printer->setResolution(resolution);
    }
    return printer;
}

QPrinter *XReportPrinterOutput::createPrinter(int printerMode, int resolution)
{
    QPrinter *printer = new QPrinter(QPrinter::PrinterMode(printerMode));
    if (resolution > 0) {
        scale().setDpi(resolution);
        printer->setResolution(resolution);
    }
    return printer;
}

void XReportPrinterOutput::setCopies(int copies)
{
    XReportOutput::setCopies(copies);
    if (m_printer)
        m_printer->setCopyCount(copies);
}

void XReportPrinterOutput::setupPrinter()
{
    if (!m_printer)
        return;
    const XReportPageOption &opt = option();
    const bool landscape = opt.pageOrientation() == 1;
    m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const int id = opt.paperSize();
    if (id == XReportPageOption::CustomPaperSize) {
        // The page options hold the size as laid out; the printer turns a
        // portrait size itself for landscape.
        QSizeF size = opt.pageSize();
        // A landscape page of 297 x 210 mm is passed as 210 x 297 mm together with the landscape
        // orientation.
        if (landscape)
            size.transpose();
        m_printer->setPageSize(QPageSize(size, QPageSize::Millimeter));
    } else {
        m_printer->setPageSize(QPageSize(QPageSize::PageSizeId(id)));
    }
    // Full page mode comes before the zero margins: in standard mode Qt refuses margins below the
    // printer's minimum.
    m_printer->setFullPage(true);
    m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    m_printer->setCopyCount(copies());
    // Read back from the printer, which may not have taken the resolution asked for; layout and
    // device must agree.
    scale().setDpi(m_printer->resolution());
    flipOrientation(m_printer.get());
    customizePrinter(m_printer.get());
}

void XReportPrinterOutput::customizePrinter(QPrinter *)
{
}

void XReportPrinterOutput::flipOrientation(QPrinter *printer)
{
    if (!printer || !isRotated())
        return;
    const int r = rotation();
    // A quarter turn exchanges the paper's width and height; a half turn keeps the orientation.
    if (r != 90 && r != 270 && r != -90)
        return;
    const bool landscape = printer->pageLayout().orientation() == QPageLayout::Landscape;
    printer->setPageOrientation(landscape ? QPageLayout::Portrait : QPageLayout::Landscape);
}

bool XReportPrinterOutput::setup()
{
    // Done before the dialog opens, so that it starts from the report's own settings.
    setupPrinter();
    // m_dialogDone keeps later runs from asking again.
    if (!showPrintDialog() || m_dialogDone)
        return checkPrinter();

    // An override cursor, such as a wait cursor, would stay over the dialog while the user works
    // in it.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    QPrintDialog dialog(m_printer.get(), parentWidget());
    if (dialog.exec() != QDialog::Accepted)
        return false;

    // The base version is enough, as the count comes from the printer itself.
    XReportOutput::setCopies(m_printer->copyCount());
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::AllPages:
        setFromToPage(1, 9999);
        break;
    case QAbstractPrintDialog::PageRange:
        setFromToPage(dialog.fromPage(), dialog.toPage());
        break;
    // Other choices leave the page limits as they were.
    default:
        break;
    }
    // The user may have picked another printer or paper, so the scale and the page options are
    // taken over before the layout uses them.
    scale().setDpi(m_printer->resolution());
    option().setPaperSize(int(m_printer->pageLayout().pageSize().id()),
                          m_printer->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
    m_dialogDone = true;
    return checkPrinter();
}

bool XReportPrinterOutput::checkPrinter()
{
    // Without a print system (or with a default printer it does not know)
    // Qt's printer either falls back to writing a PDF file, which without a
    // file name prints nothing, or stays without a valid device, whose job
    // goes nowhere.
    if (outputType() != PrinterOutput || !m_printer)
        return true;
    const bool pdf = m_printer->outputFormat() == QPrinter::PdfFormat;
    if ((pdf && m_printer->outputFileName().isEmpty()) || (!pdf && !m_printer->isValid())) {
        m_deviceFailed = true;
        return false;
    }
    return true;
}

void XReportPrinterOutput::cleanup()
{
}

void XReportPrinterOutput::begin()
{
    // Later reports of a batch draw on with the painter the first one started.
    const bool laterInBatch = batchMode() && !firstInBatch();
    if (!laterInBatch) {
        m_deviceFailed = false;
        // Held locally until begin() succeeds: after a failure it is deleted here and not
        // installed as the output's painter.
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(m_printer.get())) {
            m_deviceFailed = true;
        } else {
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter->setRenderHint(QPainter::Antialiasing, true);
            rotatePage(painter.get());
            preparePainter(painter.get());
            setPainter(painter.release());
        }
    }
    // The flag decides whether a later report starts on a page of its own or goes on where the
    // previous one stopped.
    if (laterInBatch && newPageFlag())
        newPage();
}

void XReportPrinterOutput::end()
{
    // True for a single report and for the last one of a batch.
    if (!(batchMode() && !lastInBatch())) {
        // A job the printer refused or aborted has not been printed.
        if (painter() && painter()->isActive() && !painter()->end())
            m_deviceFailed = true;
        // Asked after the painter has ended, which is when the job is handed over.
        if (m_printer && (m_printer->printerState() == QPrinter::Error || m_printer->printerState() == QPrinter::Aborted))
            m_deviceFailed = true;
        // The missing painter also tells XReportPdfOutput::end() that the job is over.
        deletePainter();
    }
    if (batchMode() && lastInBatch())
        m_dialogDone = true;
}

void XReportPrinterOutput::newPage()
{
    if (m_printer && painter() && painter()->isActive())
        m_printer->newPage();
}

int XReportPrinterOutput::resolution()
{
    return m_printer ? m_printer->resolution() : XReportOutput::resolution();
}

void XReportPrinterOutput::setResolution(int dpi)
{
    scale().setDpi(dpi);
    if (m_printer)
        m_printer->setResolution(dpi);
}

QPrinter *XReportPrinterOutput::printer()
{
    return m_printer.get();
}

// ---------------------------------------------------------------------------

XReportPdfOutput::XReportPdfOutput(int printerMode, int resolution, int outputFormat, QObject *parent)
    : XReportPrinterOutput(printerMode, resolution, parent),
      m_outputFormat(outputFormat)
{
    setOutputType(PdfOutput);
    // Without the dialog setup() goes straight to checkPrinter(), which accepts this output type.
    setShowPrintDialog(false);
    m_printer->setColorMode(QPrinter::Color);
}

void XReportPdfOutput::setFileName(const QString &fileName)
{
    XReportOutput::setFileName(fileName);
    m_printer->setOutputFileName(fileName);
    // Set after the name, because setOutputFileName() may choose a format by the suffix and the
    // one asked for has to win.
    m_printer->setOutputFormat(QPrinter::OutputFormat(m_outputFormat));
}

XReportPdfOutput::~XReportPdfOutput()
{
    // Ends an unfinished job while the members of this class still exist; the base destructor runs
    // after they are gone.
    deletePainter();
}

bool XReportPdfOutput::setup()
{
    const QString name = fileName();
    // The PDF is written beside the file (links followed) and put in its
    // place when whole.
    m_staged = nullptr;
    m_files = std::make_unique<WholeFile::Set>();
    m_staged = m_files->add(name);
    if (!m_staged) {
        setWriteError(writeErrorText(name, m_files->reason()));
        m_files.reset();
        return false;
    }
    // The printer opens its file by name when the painter begins, so the staged path has to be set
    // before begin().
    m_printer->setOutputFileName(m_files->stagedPath(m_staged));
    return XReportPrinterOutput::setup();
}

void XReportPdfOutput::end()
{
    XReportPrinterOutput::end();
    // In a batch the painter goes on until the last report.
    if (painter() || !m_files)
        return;
    const QString target = fileName();
    const QString staged = m_files->stagedPath(m_staged);
    // The printer goes back to the real name, so that the staged path does not outlast the job.
    m_printer->setOutputFileName(target);
    std::unique_ptr<WholeFile::Set> files = std::move(m_files);
    // Returns without a commit, so an incomplete job does not replace the earlier file.
    if (m_deviceFailed)
        return;
    if (!isCompletePdf(staged)) {
        // The printer does not say why its writes failed: what is missing
        // written once more brings the system's reason (a full disk, say).
        m_staged->seek(m_staged->size());
        // The blanks are not meant for the target: fail() on the next line keeps the set from
        // being put in place.
        m_staged->write(QByteArray(64 * 1024, ' '));
        files->fail(target, tr("the PDF file is incomplete"));
    }
    if (!files->commit())
        setWriteError(writeErrorText(target, files->reason()));
}

bool XReportPdfOutput::isCompletePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 32)
        return false;
    // The end is what a broken-off write loses, so the last 1024 bytes are looked at first.
    const qint64 tailSize = qMin<qint64>(size, 1024);
    if (!file.seek(size - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize).trimmed();
    if (!tail.endsWith("%%EOF"))
        return false;
    const int keyword = tail.lastIndexOf("startxref");
    if (keyword < 0)
        return false;
    bool ok = false;
    // Cuts out what stands between the 9 characters of "startxref" and the 5 of "%%EOF". With the
    // keyword at 1000 in a tail of 1020 bytes, mid(1009, 6) gives "\n5120\n", which is trimmed to
    // 5120.
    const qint64 offset = tail.mid(keyword + 9, tail.size() - 5 - keyword - 9).trimmed().toLongLong(&ok);
    // The offset must lie inside the file; a number cut short or a damaged one usually fails here
    // or at the next check.
    if (!ok || offset <= 0 || offset >= size || !file.seek(offset))
        return false;
    // A classic cross-reference table starts with this word. A PDF with a cross-reference stream
    // at that place would count as incomplete.
    return file.read(4) == "xref";
}

// ---------------------------------------------------------------------------

XReportQtPreviewOutput::XReportQtPreviewOutput(int printerMode, int resolution, QObject *parent)
    : XReportPrinterOutput(printerMode, resolution, parent)
{
    setOutputType(QtPreviewOutput);
    m_dialog = std::make_unique<QPrintPreviewDialog>(m_printer.get());
    // On the first use there is no stored value; restoreGeometry() ignores the empty array and the
    // dialog keeps its default size.
    m_dialog->restoreGeometry(XReportSettings::value(QLatin1String(previewGeometryKey)).toByteArray());
    connect(m_dialog.get(), &QPrintPreviewDialog::paintRequested, this, &XReportQtPreviewOutput::printPreview);
}

XReportQtPreviewOutput::~XReportQtPreviewOutput()
{
    XReportSettings::setValue(QLatin1String(previewGeometryKey), m_dialog->saveGeometry());
}

bool XReportQtPreviewOutput::setup()
{
    setupPrinter();
    // setupPrinter() has just put copies() into the printer; this brings back the number that
    // printPreview() took from the dialog.
    m_printer->setCopyCount(m_previewCopies);
    return true;
}

bool XReportQtPreviewOutput::printPreview(QPrinter *printer)
{
    if (!printer)
        return false;
    int from = printer->fromPage();
    int to = printer->toPage();
    // Qt reports 0 for both limits when no range was chosen, which means all pages.
    if (from <= 0 && to <= 0) {
        from = 1;
        to = 9999;
    }
    // Read before the report runs, as setup() changes the printer's count.
    m_previewCopies = printer->copyCount();
    if (!m_report)
        return false;
    // The report renders onto this output, the one the dialog belongs to.
    setFromToPage(from, to);
    bool ok = false;
    // A direct call finishes before it returns: the dialog needs the pages drawn by the end of its
    // paintRequested signal, and a result can be passed back.
    if (!QMetaObject::invokeMethod(m_report, "runReport", Qt::DirectConnection, Q_RETURN_ARG(bool, ok)))
        return false;
    return ok;
}
