// Printer, PDF and print-preview outputs: page set-up copied onto the
// printer, PDF files, the print-preview paint request.

#include "rendertest.h"
#include "testsuites.h"

#include "xreport.h"
#include "xreportpageoption.h"
#include "xreportprinteroutput.h"
#include "xreportsettings.h"

#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace RenderTest;

// The tests check printers mostly through PDF files, so they need no real device. Each one writes
// into the folder that init() made for it.
class TestPrinterOutput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pageSetup_data();
    void pageSetup();
    void pdfPaperSizes_data();
    void pdfPaperSizes();
    void setupWithoutDialogNeverBlocks();
    void unwritablePdf();
    void dialogShownOncePerOutput();
    void unusablePrinter();
    void previewPaintRequestRendersAllPages();
    void previewGeometryKept();
    void qtPreviewDialogRunsReport();

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestPrinterOutput::init()
{
    // QtTest calls init() before each test function and each data row. Replacing the pointer
    // deletes the previous folder, so a PDF left by one row cannot satisfy the next.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// A quarter turn in either direction swaps the orientation and a half turn keeps it. Landscape
// turned by -90 therefore ends as portrait, while portrait turned by 180 stays portrait.
void TestPrinterOutput::pageSetup_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("expected");
    QTest::newRow("portrait") << 0 << 0 << int(QPageLayout::Portrait);
    QTest::newRow("landscape") << 1 << 0 << int(QPageLayout::Landscape);
    QTest::newRow("portrait turned 90") << 0 << 90 << int(QPageLayout::Landscape);
    QTest::newRow("portrait turned 270") << 0 << 270 << int(QPageLayout::Landscape);
    QTest::newRow("landscape turned -90") << 1 << -90 << int(QPageLayout::Portrait);
    QTest::newRow("portrait turned 180") << 0 << 180 << int(QPageLayout::Portrait);
}

void TestPrinterOutput::pageSetup()
{
    QFETCH(int, orientation);
    QFETCH(int, rotation);
    QFETCH(int, expected);
    XReportPdfOutput out(QPrinter::HighResolution, 300);
    XReportPageOption opt;
    opt.setPaperSize(0, orientation); // A4
    out.setOption(opt);
    out.setRotation(rotation);
    out.setCopies(3);
    // Copies the page option, the rotation and the copy count onto the printer, so all three have
    // to be set before this call.
    out.setupPrinter();
    QPrinter *printer = out.printer();
    QCOMPARE(int(printer->pageLayout().orientation()), expected);
    // With full page on and no margins, the painter's origin is the corner of the paper and not
    // the corner of a printable area.
    QVERIFY(printer->fullPage());
    QCOMPARE(printer->pageLayout().margins(QPageLayout::Millimeter), QMarginsF(0, 0, 0, 0));
    QCOMPARE(printer->copyCount(), 3);
    QCOMPARE(out.scale().dpi(), 300.0);
    QCOMPARE(out.outputType(), 3);
}

// Sizes are in PDF points, 72 to the inch, rounded to whole numbers. For the custom paper, 100 mm
// / 25.4 * 72 = 283.46 gives 283, and 150 mm gives 425.2 and so 425. A4 at 210 x 297 mm gives 595
// x 842.
void TestPrinterOutput::pdfPaperSizes_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("size");
    QTest::newRow("A4 portrait") << "<pagesize>A4</pagesize>" << "595 x 842 pts";
    QTest::newRow("A4 landscape") << "<pagesize>A4</pagesize><orientation>landscape</orientation>"
                                  << "842 x 595 pts";
    QTest::newRow("custom 100 x 150") << "<pagesize width='100' height='150'>CUSTOM</pagesize>"
                                      << "283 x 425 pts";
}

void TestPrinterOutput::pdfPaperSizes()
{
    QFETCH(QString, options);
    QFETCH(QString, size);
    const QString def = m_dir->filePath("size.xml");
    // The text source holds the single row "x", so the detail band prints once and the label
    // appears once. That keeps the expected text the same for each paper size.
    QVERIFY(writeFile(def, QString("<XReport version='2.0'><options>%1<topmargin>5</topmargin>"
                                   "<bottommargin>5</bottommargin></options>"
                                   "<datasources><datasource id='d' type='txt'>x</datasource></datasources>"
                                   "<details><detail datasource='d' height='8'><items><label id='l' posX='0' "
                                   "posY='0' width='40' height='6'>Sized</label></items></detail></details></XReport>")
                               .arg(options)
                               .toUtf8()));
    XReport report;
    report.setReportFile(def);
    const QString pdf = m_dir->filePath("size.pdf");
    QVERIFY2(report.runReportToPdf(pdf), qPrintable(report.lastErrorMsg()));
    QCOMPARE(pdfPageSize(pdf), size);
    QCOMPARE(pdfLines(pdf), QStringList{"Sized"});
}

void TestPrinterOutput::setupWithoutDialogNeverBlocks()
{
    XReportPrinterOutput out;
    // Writing to a PDF file keeps the test independent of the printers installed on the machine.
    out.printer()->setOutputFormat(QPrinter::PdfFormat);
    out.printer()->setOutputFileName(m_dir->filePath("p.pdf"));
    out.setShowPrintDialog(false);
    QVERIFY(out.setup());
    // No dialog was shown, so the flag that marks the dialog as done stays unset even though the
    // set-up succeeded.
    QVERIFY(!out.dialogDone());
    QCOMPARE(out.outputType(), 2);
}

void TestPrinterOutput::unwritablePdf()
{
    XReport report;
    report.setReportFile(fixture("orders.xml"));
    // The parent folders do not exist, so opening the file fails with ENOENT. The expected message
    // takes its reason from strerror(), which keeps the comparison right whatever the wording of
    // the C library.
    const QString pdf = m_dir->filePath("no/such/dir/out.pdf");
    QVERIFY(!report.runReportToPdf(pdf));
    // The file and the system's reason.
    QCOMPARE(report.lastErrorMsg(), QString("Cannot write file %1: %2").arg(pdf, QString::fromLocal8Bit(std::strerror(ENOENT))));
}

void TestPrinterOutput::dialogShownOncePerOutput()
{
    // Once a batch has ended on the output (as after an accepted dialog)
    // the next report prints without asking again.
    XReportPdfOutput out;
    out.setFileName(m_dir->filePath("batch.pdf"));
    out.setShowPrintDialog(true);
    out.setBatchMode(true);
    // Being first and last at once makes the following begin() and end() one complete batch, and
    // the dialog counts as done after it.
    out.setFirstInBatch(true);
    out.setLastInBatch(true);
    QVERIFY(!out.dialogDone());
    out.begin();
    out.end();
    QVERIFY(out.dialogDone());
    // The print dialog is still switched on here. The call returns without waiting for a user
    // because the finished batch has already marked the dialog as done.
    QVERIFY(out.setup());
}

void TestPrinterOutput::unusablePrinter()
{
    XReport report;
    report.setReportFile(fixture("text3.xml"));
    // The run has to fail for a printer name the system does not know, instead of falling back to
    // another printer. The rest of the message after the checked start is left open.
    QVERIFY(!report.runReportToPrinterNoDialog(1, "no-such-printer-here"));
    QVERIFY(report.lastErrorMsg().startsWith("Cannot print on the printer"));
}

void TestPrinterOutput::previewPaintRequestRendersAllPages()
{
    // The dialog's paint request renders the whole report onto the
    // printer it hands over (here one writing a PDF file).
    XReport report;
    report.setReportFile(fixture("orders.xml"));
    XReportQtPreviewOutput *out = new XReportQtPreviewOutput(QPrinter::HighResolution, 150);
    out->setPreviewTarget(&report);
    QCOMPARE(out->outputType(), 1);
    const QString pdf = m_dir->filePath("preview.pdf");
    out->printer()->setOutputFormat(QPrinter::PdfFormat);
    out->printer()->setOutputFileName(pdf);
    // For QPrinter, 0 to 0 means that no page range is set. The output turns this into pages 1 to
    // 9999, which covers the whole report.
    out->printer()->setFromTo(0, 0);
    out->printer()->setCopyCount(2);
    report.setOutput(out, true);
    // Called directly, without showing the dialog, so no event loop or user action is involved.
    QVERIFY(out->printPreview(out->printer()));
    QCOMPARE(out->fromPage(), 1);
    QCOMPARE(out->toPage(), 9999);
    // The two copies are passed on as a number and not rendered twice: the PDF below has 3 pages,
    // not 6.
    QCOMPARE(out->previewCopies(), 2);
    QCOMPARE(pdfPages(pdf), 3);
    report.setOutput(nullptr, true);
}

void TestPrinterOutput::previewGeometryKept()
{
    // Through the settings store the program installs.
    QHash<QString, QVariant> stored;
    // The store is a plain hash here, so the test can look directly at what the output wrote and
    // under which key.
    XReportSettings::setStore([&stored](const QString &key) { return stored.value(key); },
                              [&stored](const QString &key, const QVariant &value) {
                                  stored.insert(key, value);
                                  return true;
                              });
    {
        // The block ends the life of the output and its dialog. The size must have reached the
        // store by then, because the second output below can learn it from nowhere else.
        XReportQtPreviewOutput out;
        out.previewDialog()->resize(640, 480);
    }
    QVERIFY(!stored.value("geometry/qtpreviewwindow").toByteArray().isEmpty());
    {
        XReportQtPreviewOutput again;
        QCOMPARE(again.previewDialog()->size(), QSize(640, 480));
    }

    // Without a store the engine writes no settings of its own.
    XReportSettings::setStore(nullptr, nullptr);
    const QString file = QSettings().fileName();
    // The settings file may already exist when this test starts, so the check compares its state
    // before and after instead of demanding that it is absent.
    const bool existed = QFileInfo::exists(file);
    {
        XReportQtPreviewOutput out;
        out.previewDialog()->resize(500, 400);
    }
    QCOMPARE(QFileInfo::exists(file), existed);
    QVERIFY(!QSettings().contains("geometry/qtpreviewwindow"));
}

void TestPrinterOutput::qtPreviewDialogRunsReport()
{
    XReport report;
    report.setReportFile(fixture("orders.xml"));
    QSignalSpy shown(&report, &XReport::showQtPreviewDialog);
    int pages = 0;
    // Keeps the highest page number, so the result stays 3 even if the dialog has the report
    // rendered more than once.
    connect(&report, QOverload<int>::of(&XReport::pageProgress), &report, [&pages](int page) { pages = qMax(pages, page); });
    // Close the dialog once it has asked for its pages.
    QTimer closer;
    // The run below stays inside the modal dialog, so the test closes it from a timer that fires
    // in the dialog's own event loop. While no page has been reported the timer does nothing and
    // tries again 50 ms later; closing earlier would leave the page count at 0.
    connect(&closer, &QTimer::timeout, &report, [&]() {
        if (pages == 0)
            return;
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    closer.start(50);
    QVERIFY2(report.runReportToQtPreview(), qPrintable(report.lastErrorMsg()));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(pages, 3);
    // The preview output belongs to this one run, and the report must not keep it afterwards.
    QVERIFY(!report.output());
}

// qExec() returns the number of failed tests, which the caller adds to the results of the other
// suites.
int runPrinterOutputTests(int argc, char **argv)
{
    TestPrinterOutput t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_printeroutput.moc"
