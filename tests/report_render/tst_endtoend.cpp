// Reports rendered end to end from definition files with text data
// sources to PDF, checked with poppler: page count and text in order.

#include "rendertest.h"
#include "testsuites.h"

#include "xreport.h"
#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportitem.h"
#include "xreportoutput.h"
#include "xreportprinteroutput.h"

#include <QInputDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace RenderTest;

// Renders definitions to PDF and compares the text found on the pages. Tests of general behaviour
// use fixture files through render(); those that depend on exact heights write their definition
// into the temporary folder, so that the numbers stand beside the checks. init() gives each test
// function and data row a new folder.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void ordersToPdf();
    void pageFooterShowsLastRecordOfItsPage();
    void pageRange_data();
    void pageRange();
    void groupStartsOnNewPage();
    void groupFootersAfterHiddenDetails();
    void reprintedGroupHeader();
    void doublePassKnowsPageCount();
    void drivingDataSource_data();
    void drivingDataSource();
    void signalsAndProgressText();
    void cancelFromProgress();
    void interactiveParameter();
    void interactiveParameterCancelled();
    void reportObjectKeepsParametersAndOutput();
    void headerAtPageBottom_data();
    void headerAtPageBottom();
    void footerAnchoredToPageFooter();
    void textDocument();
    void previewOutputStaysWithCaller();
    void repeatedValueShownAgainOnNewPage();

private:
    bool render(XReport &report, const QString &definition, const QString &pdf);
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestEndToEnd::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Runs a fixture definition to a PDF file and puts the report's message into the test log on
// failure. Tests that expect a failed run, or need another output, set up the report themselves.
bool TestEndToEnd::render(XReport &report, const QString &definition, const QString &pdf)
{
    report.reset(false);
    report.setReportSource(XReportSource::File);
    report.setReportFile(fixture(definition));
    const bool ok = report.runReportToPdf(pdf);
    if (!ok)
        qWarning("run failed: %s", qPrintable(report.lastErrorMsg()));
    // Both the result of the run and the report's error state have to be good.
    return ok && !report.hasError();
}

// The item numbers make the sums easy to follow: Acme has 1 to 30 (465), Borin 1 to 25 (325) and
// Cato 1 to 5 (15), together 805. A lost or repeated row would change a subtotal.
void TestEndToEnd::ordersToPdf()
{
    XReport report;
    const QString pdf = m_dir->filePath("orders.pdf");
    QVERIFY(render(report, "orders.xml", pdf));
    QCOMPARE(pdfPages(pdf), 3);
    QCOMPARE(pdfPageSize(pdf), QString("595 x 842 pts"));

    // Page 1: header, report header, first group, details in order.
    const QStringList page1 = pdfLines(pdf, 1);
    // Guards the indexed access below, which would stop the whole program on a short list.
    QVERIFY2(page1.size() > 4, qPrintable(page1.join('|')));
    QCOMPARE(page1.at(0), QString("Order list Page 1"));
    QCOMPARE(page1.at(1), QString("REPORT START"));
    QCOMPARE(page1.at(2), QString("Customer Acme"));
    QCOMPARE(page1.at(3), QString("A-item-01 1"));
    // Acme's rows 29 and 30 no longer fit, so the footer has to name row 28 although the report
    // has already met the next one.
    QCOMPARE(page1.last(), QString("End of page 1 last A-item-28"));

    QString missing;
    // Line breaks become single blanks here, so one needle can hold a whole printed row.
    const QString all = pdfText(pdf).simplified();
    QVERIFY2(containsInOrder(all, {"A-item-28 28", "End of page 1", "Order list Page 2", "A-item-29 29",
                                   "Subtotal Acme 465", "Customer Borin", "B-item-01 1", "B-item-25 25",
                                   "Subtotal Borin 325", "End of page 2", "Order list Page 3", "Customer Cato",
                                   "C-item-05 5", "Subtotal Cato 15", "Grand total 805", "End of page 3"},
                             &missing),
             qPrintable(missing));
    // The group header is printed once per customer, the report header once.
    QCOMPARE(all.count("Customer Acme"), 1);
    QCOMPARE(all.count("REPORT START"), 1);
}

void TestEndToEnd::pageFooterShowsLastRecordOfItsPage()
{
    // The record that did not fit moves to the next page; the footer shows
    // the last record printed on its own page, also when the break came
    // from a group header.
    XReport report;
    const QString pdf = m_dir->filePath("orders.pdf");
    QVERIFY(render(report, "orders.xml", pdf));
    // The three pages end in different ways: page 1 within Acme's rows, page 2 before the header
    // of Cato, page 3 with the end of the data.
    QVERIFY(pdfLines(pdf, 1).last().endsWith("last A-item-28"));
    QVERIFY(pdfLines(pdf, 2).last().endsWith("last B-item-25"));
    QVERIFY(pdfLines(pdf, 3).last().endsWith("last C-item-05"));
}

// The page count is to - from + 1. The first line carries the report's own page number, so a range
// from 2 starts with Page 2 although it is the first page of the file.
void TestEndToEnd::pageRange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("1-2") << 1 << 2 << 2 << "Order list Page 1";
    QTest::newRow("2-3") << 2 << 3 << 2 << "Order list Page 2";
    QTest::newRow("3-3") << 3 << 3 << 1 << "Order list Page 3";
}

void TestEndToEnd::pageRange()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, pages);
    QFETCH(QString, firstLine);

    XReport report;
    report.reset(false);
    report.setReportFile(fixture("orders.xml"));
    const QString pdf = m_dir->filePath("range.pdf");
    // The output is made by hand because the range has to be set on it before the run.
    XReportPdfOutput *out = new XReportPdfOutput(QPrinter::HighResolution, -1, QPrinter::PdfFormat);
    out->setFileName(pdf);
    out->setFromToPage(from, to);
    // The signal exists with a page number and with a text; the overload picks the number.
    QSignalSpy progress(&report, QOverload<int>::of(&XReport::pageProgress));
    report.setOutput(out, true);
    QVERIFY2(report.runReport(), qPrintable(report.lastErrorMsg()));
    report.setOutput(nullptr, true);
    QCOMPARE(pdfPages(pdf), pages);
    QCOMPARE(pdfLines(pdf, 1).value(0), firstLine);
    // Pages after the range are not laid out at all.
    QCOMPARE(progress.count(), to);
}

// Each customer has to start a page and have it alone: page 2 begins with Borin and names neither
// Acme nor Cato.
void TestEndToEnd::groupStartsOnNewPage()
{
    XReport report;
    const QString pdf = m_dir->filePath("newpage.pdf");
    QVERIFY(render(report, "newpage.xml", pdf));
    QCOMPARE(pdfPages(pdf), 3);
    const QStringList expected{"Acme", "Borin", "Cato"};
    for (int page = 1; page <= 3; ++page) {
        const QString text = pdfText(pdf, page).simplified();
        QVERIFY2(text.startsWith(QString("Page %1 Customer %2").arg(page).arg(expected.at(page - 1))),
                 qPrintable(text.left(80)));
        // Looks for the other two customers, since a correct first line does not rule out a second
        // group further down.
        for (int other = 0; other < 3; ++other) {
            if (other != page - 1)
                QVERIFY(!text.contains("Customer " + expected.at(other)));
        }
    }
}

void TestEndToEnd::groupFootersAfterHiddenDetails()
{
    XReport report;
    const QString pdf = m_dir->filePath("hidden.pdf");
    QVERIFY(render(report, "hidden.xml", pdf));
    // Comparing the whole document shows that nothing but the footers is printed. The subtotals
    // equal those in ordersToPdf(), so hidden rows still count in the sums.
    QCOMPARE(pdfLines(pdf), (QStringList{"Subtotal Acme 465", "Subtotal Borin 325", "Subtotal Cato 15"}));
}

void TestEndToEnd::reprintedGroupHeader()
{
    XReport report;
    const QString pdf = m_dir->filePath("reprint.pdf");
    QVERIFY(render(report, "reprint.xml", pdf));
    QCOMPARE(pdfPages(pdf), 2);
    const QStringList page2 = pdfLines(pdf, 2);
    // The page header comes first, then the repeated group header, then the rows.
    QCOMPARE(page2.value(0), QString("Top of page"));
    QCOMPARE(page2.value(1), QString("Customer Zeta"));
    QVERIFY(page2.value(2).startsWith("Z-"));
    // Once per page, not once per record.
    QCOMPARE(pdfText(pdf).simplified().count("Customer Zeta"), 2);
    // No record is lost or repeated over the break.
    const QString all = pdfText(pdf).simplified();
    // Two digits keep the names apart: Z-1 would also be found in Z-10 to Z-19, while Z-01 matches
    // one row.
    for (int i = 1; i <= 40; ++i)
        QCOMPARE(all.count(QString("Z-%1").arg(i, 2, 10, QChar('0'))), 1);
}

// Page 1 already has to print the total, which is known only after the last page is laid out. The
// expected total comes from the PDF file itself, so the fixture may grow without a change here.
void TestEndToEnd::doublePassKnowsPageCount()
{
    XReport report;
    const QString pdf = m_dir->filePath("double.pdf");
    QVERIFY(render(report, "doublepass.xml", pdf));
    const int pages = pdfPages(pdf);
    QVERIFY(pages >= 2);
    for (int page = 1; page <= pages; ++page)
        QCOMPARE(pdfLines(pdf, page).last(), QString("Page %1 of %2").arg(page).arg(pages));
    // The report's own count has to match the file, so the pages of two passes must not be added
    // up.
    QCOMPARE(report.pageCount(), pages);
}

// The same three regions are printed once on a single page and once with a page for each region.
void TestEndToEnd::drivingDataSource_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<int>("pages");
    QTest::newRow("continuous") << "sub_continuous.xml" << 1;
    QTest::newRow("page per row") << "sub_pages.xml" << 3;
}

void TestEndToEnd::drivingDataSource()
{
    QFETCH(QString, definition);
    QFETCH(int, pages);
    XReport report;
    const QString pdf = m_dir->filePath("sub.pdf");
    QVERIFY(render(report, definition, pdf));
    QCOMPARE(pdfPages(pdf), pages);
    const QString all = pdfText(pdf).simplified();
    QString missing;
    // Every region is followed by its own one and two, so the detail data have to be read anew for
    // each row of the driving source. Without that, South would have no rows.
    QVERIFY2(containsInOrder(all, {"Head", "North", "one", "two", "South", "one", "two", "West", "one", "two", "Foot"},
                             &missing),
             qPrintable(missing));
    // Head and Foot belong to the page: one of each in the continuous report, three of each with a
    // page per region.
    QCOMPARE(all.count("Head"), pages);
    QCOMPARE(all.count("Foot"), pages);
}

void TestEndToEnd::signalsAndProgressText()
{
    XReport report;
    // The spies have to be connected before the run, as the signals are sent while it is going on.
    QSignalSpy starts(&report, &XReport::reportStarts);
    QSignalSpy ends(&report, &XReport::reportEnds);
    QSignalSpy texts(&report, QOverload<QString>::of(&XReport::pageProgress));
    QSignalSpy opened(&report, &XReport::dataSourceOpened);
    QSignalSpy defChange(&report, &XReport::reportDefChange);
    QVERIFY(render(report, "orders.xml", m_dir->filePath("s.pdf")));
    QCOMPARE(starts.count(), 1);
    QCOMPARE(ends.count(), 1);
    QCOMPARE(defChange.count(), 1);
    // One text per page of the orders report; index 2 is therefore page 3.
    QCOMPARE(texts.count(), 3);
    QCOMPARE(texts.at(2).at(0).toString(), QString("Report is running (page 3)..."));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), QString("Data source opened: orders"));
    // The result of the run stays readable after it has ended.
    QVERIFY(report.succeeded());
    // The PDF output is gone after its run.
    QVERIFY(!report.output());
}

void TestEndToEnd::cancelFromProgress()
{
    XReport report;
    // Sender and receiver live in the same thread, so the slot runs inside the signal and the
    // cancel arrives while page 2 is being made, before the run can go on to page 3.
    connect(&report, QOverload<int>::of(&XReport::pageProgress), &report, [&report](int page) {
        if (page == 2)
            report.cancel();
    });
    const QString pdf = m_dir->filePath("cancel.pdf");
    report.reset(false);
    report.setReportFile(fixture("orders.xml"));
    QVERIFY(!report.runReportToPdf(pdf));
    QCOMPARE(report.lastErrorMsg(), QString("Report process cancelled."));
    // Holds for a shortened file and also when no readable file is left, as pdfPages() then
    // returns -1.
    QVERIFY(pdfPages(pdf) <= 2);
}

namespace {
// Answers the next input dialog: accepts it with the value, or rejects it.
void answerInputDialog(QVariant *preset, const QVariant &value, bool accept)
{
    // The dialog is modal and holds up the run, so the answer has to be scheduled before the run
    // starts; the timer then fires from the first event loop that spins. The lambda copies the
    // pointer, not the variable, so preset has to outlive the call.
    QTimer::singleShot(0, [=]() {
        QInputDialog *dialog = nullptr;
        // The timer may fire before the dialog is shown. Up to 100 tries of 10 ms give it about a
        // second to appear.
        for (int attempt = 0; attempt < 100 && !dialog; ++attempt) {
            dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                QTest::qWait(10);
        }
        // Without a dialog preset stays invalid, and the comparison in interactiveParameter() then
        // fails.
        if (!dialog)
            return;
        // The offered value is read before the answer is put in, as setIntValue() would overwrite
        // it.
        if (dialog->inputMode() == QInputDialog::IntInput) {
            *preset = dialog->intValue();
            // An invalid value leaves the offered one in place.
            if (value.isValid())
                dialog->setIntValue(value.toInt());
        } else {
            *preset = dialog->textValue();
        }
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}
} // namespace

void TestEndToEnd::interactiveParameter()
{
    // A "{GET}" parameter of the definition is asked once the definition is
    // read, preset with its integer default.
    XReport report;
    QVariant preset;
    // Scheduled ahead of render(), which does not return until the dialog is closed.
    answerInputDialog(&preset, 7, true);
    const QString pdf = m_dir->filePath("param.pdf");
    QVERIFY(render(report, "param.xml", pdf));
    // The default is offered as the number 5 in an integer dialog; the printed 7 below shows that
    // the answer replaced it.
    QCOMPARE(preset, QVariant(5));
    QCOMPARE(pdfLines(pdf).value(0), QString("Copies 7"));
}

void TestEndToEnd::interactiveParameterCancelled()
{
    XReport report;
    QVariant preset;
    // No value to enter: the dialog is rejected as soon as it is found.
    answerInputDialog(&preset, QVariant(), false);
    const QString pdf = m_dir->filePath("param.pdf");
    report.reset(false);
    report.setReportFile(fixture("param.xml"));
    // Cancelling makes the run fail with a message that names the parameter.
    QVERIFY(!report.runReportToPdf(pdf));
    QCOMPARE(report.lastErrorMsg(), QString("Parameter copies input is cancelled by the user."));
    // The question comes before any output is written, so not even an empty file may be left.
    QVERIFY(!QFile::exists(pdf));
}

// Follows one report object through a run, a full reset and a second run without output, checking
// which parameters it holds and which signals it sends.
void TestEndToEnd::reportObjectKeepsParametersAndOutput()
{
    XReport report;
    report.addParameter("title", "Kept");
    // The definition's own parameter replaces the application's value.
    const QString pdf = m_dir->filePath("p.pdf");
    QVERIFY(render(report, "orders.xml", pdf));
    QCOMPARE(pdfLines(pdf, 1).value(0), QString("Order list Page 1"));
    QCOMPARE(report.reportDef()->parameterValue("title").toString(), QString("Order list"));
    // With true the reset also empties the parameters; the definition object itself stays
    // available.
    report.reset(true);
    QVERIFY(report.reportDef()->parameters().isEmpty());

    // Without an output the run fails at once, with its signals.
    QSignalSpy starts(&report, &XReport::reportStarts);
    QSignalSpy ends(&report, &XReport::reportEnds);
    QVERIFY(!report.runReport());
    QCOMPARE(report.lastErrorMsg(), QString("No report output defined."));
    // A failed start still sends both signals, so a listener that shows something at the start can
    // remove it at the end.
    QCOMPARE(starts.count(), 1);
    QCOMPARE(ends.count(), 1);
}

void TestEndToEnd::headerAtPageBottom_data()
{
    // Customer A has 31 rows: the header of customer B lands at the bottom
    // of page 1 (11 mm left), and its first row does not fit there.
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("page");
    QTest::newRow("plain header stays") << "" << "" << 1;
    QTest::newRow("not alone, single pass") << "" << "notAlone='true'" << 1;
    // The same attribute as in the row above, but the header moves only when the report is laid
    // out twice.
    QTest::newRow("not alone, double pass") << "<doublePass>true</doublePass>" << "notAlone='true'" << 2;
    QTest::newRow("with one detail") << "" << "breakRole='spd'" << 2;
    // After the 8 mm header 3 mm would remain. Both 11 and 3 are below a tolerance of 15 and above
    // one of 2, so these two rows enclose the limit.
    QTest::newRow("tolerance 15 mm") << "" << "orphanedTolerance='15'" << 2;
    QTest::newRow("tolerance 2 mm") << "" << "orphanedTolerance='2'" << 1;
}

void TestEndToEnd::headerAtPageBottom()
{
    QFETCH(QString, options);
    QFETCH(QString, attributes);
    QFETCH(int, page);
    QStringList rows;
    // The number of rows fixes the space left on page 1; another count or height makes the
    // expected pages wrong.
    for (int i = 1; i <= 31; ++i)
        rows << QString("A;a%1").arg(i);
    rows << "B;b1" << "B;b2";
    const QString def = m_dir->filePath("bottom.xml");
    // All three values are filled in by one arg() call, which does not look for place marks inside
    // the inserted text.
    QVERIFY(writeFile(def, QString("<XReport version='2.0'><options><pagesize>A4</pagesize>%1</options>"
                                   "<datasources><datasource id='d' type='txt' columnDelimiter='semicolon'>%2"
                                   "</datasource></datasources><details><detail datasource='d' height='8'><items>"
                                   "<field id='r' posX='10' posY='0' width='40' height='6'>d.col1</field></items>"
                                   "<groups><group id='g' groupExp='d.col0'><groupheader height='8' %3>"
                                   "<label id='c' posX='0' posY='0' width='30' height='6'>Customer</label>"
                                   "<field id='n' posX='30' posY='0' width='30' height='6'>d.col0</field>"
                                   "</groupheader></group></groups></detail></details></XReport>")
                               .arg(options, rows.join('\n'), attributes)
                               .toUtf8()));
    XReport report;
    report.setReportFile(def);
    const QString pdf = m_dir->filePath("bottom.pdf");
    QVERIFY2(report.runReportToPdf(pdf), qPrintable(report.lastErrorMsg()));
    // Two pages in every case, since the first row of B goes to page 2 with or without its header.
    QCOMPARE(pdfPages(pdf), 2);
    // One hit on the expected page and one in the whole file together mean that the header is
    // neither on the other page nor printed twice.
    QCOMPARE(pdfText(pdf, page).simplified().count("Customer B"), 1);
    QCOMPARE(pdfText(pdf).simplified().count("Customer B"), 1);
    QVERIFY(pdfText(pdf, 2).simplified().contains("b1"));
}

void TestEndToEnd::footerAnchoredToPageFooter()
{
    const QString def = m_dir->filePath("anchor.xml");
    // A single row leaves most of the page empty. Without the anchor the report footer would
    // follow it at about 23 mm (15 plus 8), far from the place checked below.
    QVERIFY(writeFile(def, "<XReport version='2.0'><options><pagesize>A4</pagesize></options>"
                           "<datasources><datasource id='d' type='txt'>x</datasource></datasources>"
                           "<pagefooter height='10'><label id='p' posX='0' posY='0' width='30' height='6'>PageEnd</label></pagefooter>"
                           "<reportfooter height='10' anchorToPageFooter='true'><label id='f' posX='0' posY='0' width='30' "
                           "height='6'>Closing</label></reportfooter>"
                           "<details><detail datasource='d' height='8'><items><label id='l' posX='0' posY='0' width='30' "
                           "height='6'>Row</label></items></detail></details></XReport>"));
    XReport report;
    report.setReportFile(def);
    const QString pdf = m_dir->filePath("anchor.pdf");
    QVERIFY2(report.runReportToPdf(pdf), qPrintable(report.lastErrorMsg()));
    // 297 - 15 (bottom margin) - 10 (page footer) - 10 (report footer).
    QVERIFY(qAbs(pdfWordTopMM(pdf, 1, "Closing") - 262.0) < 1.5);
    // The page footer starts 10 mm lower, at 297 - 15 - 10, so the two footers touch without a
    // gap.
    QVERIFY(qAbs(pdfWordTopMM(pdf, 1, "PageEnd") - 272.0) < 1.5);
    // The row stays at the top margin: the anchor moves the footer and not the details.
    QVERIFY(qAbs(pdfWordTopMM(pdf, 1, "Row") - 15.0) < 1.5);
}

void TestEndToEnd::textDocument()
{
    if (!XReportItem::isKindRegistered("text"))
        QSKIP("the rich-text item is not part of the library");
    // Two details: every record of the first before any of the second; the
    // document is paginated between the page headers and footers.
    QStringList first;
    // Three digits make every word unique, so the ordered search below cannot mistake alpha1 for
    // the start of alpha10.
    for (int i = 1; i <= 150; ++i)
        first << QString("alpha%1").arg(i, 3, 10, QChar('0'));
    const QString def = m_dir->filePath("textdoc.xml");
    // The footer prints page number, the word of and page count as three items, which the text
    // extraction joins into one line such as 1 of 4.
    QVERIFY(writeFile(def, QString("<XReport version='2.0' type='textdoc'><options><pagesize>A4</pagesize></options>"
                                   "<datasources><datasource id='a' type='txt'>%1</datasource>"
                                   "<datasource id='b' type='txt'>beta1\nbeta2</datasource></datasources>"
                                   "<pageheader height='10'><label id='h' posX='0' posY='0' width='40' height='6'>Head</label></pageheader>"
                                   "<pagefooter height='10'><field id='p' ftype='sys' posX='0' posY='0' width='20' height='6'>pageno</field>"
                                   "<label id='o' posX='20' posY='0' width='10' height='6'>of</label>"
                                   "<field id='c' ftype='sys' posX='30' posY='0' width='20' height='6'>pagecount</field></pagefooter>"
                                   "<details>"
                                   "<detail datasource='a' height='8'><items><text id='t' resource='datasource' plain='true' "
                                   "posX='0' posY='0' width='170' height='8'>a.col0</text></items></detail>"
                                   "<detail datasource='b' height='8'><items><text id='u' resource='datasource' plain='true' "
                                   "posX='0' posY='0' width='170' height='8'>b.col0</text></items></detail>"
                                   "</details></XReport>")
                               .arg(first.join('\n'))
                               .toUtf8()));
    XReport report;
    report.setReportFile(def);
    const QString pdf = m_dir->filePath("textdoc.pdf");
    QVERIFY2(report.runReportToPdf(pdf), qPrintable(report.lastErrorMsg()));
    const int pages = pdfPages(pdf);
    // The exact number of pages depends on the font, so the test asks for a real page break and
    // takes the number from the file.
    QVERIFY(pages >= 2);
    // Header and footer have to enclose the text on every page, the last and shorter one included.
    for (int page = 1; page <= pages; ++page) {
        const QStringList lines = pdfLines(pdf, page);
        QCOMPARE(lines.first(), QString("Head"));
        QCOMPARE(lines.last(), QString("%1 of %2").arg(page).arg(pages));
    }
    // All 150 words and then the two of the second detail: a lost line, or a beta printed among
    // the alphas, breaks the order.
    QStringList expected = first;
    expected << "beta1" << "beta2";
    QString missing;
    QVERIFY2(containsInOrder(pdfText(pdf).simplified(), expected, &missing), qPrintable(missing));
}

void TestEndToEnd::previewOutputStaysWithCaller()
{
    XReport report;
    report.setReportFile(fixture("orders.xml"));
    const bool ok = report.runReportToPreview();
    // A library without this output reports that none is defined, which is a reason to skip; any
    // other error still fails the test.
    if (!ok && report.lastErrorMsg() == "No report output defined.")
        QSKIP("the preview output is not part of the library");
    QVERIFY2(ok, qPrintable(report.lastErrorMsg()));
    // QPointer turns null when its object is deleted, which lets the check after the reset tell a
    // forgotten output from a deleted one.
    QPointer<XReportOutput> preview = report.output();
    QVERIFY(preview);
    QCOMPARE(preview->outputType(), int(XReportOutput::PreviewOutput));
    QVERIFY(!preview->isAutoDelete());
    // A reset forgets the preview but does not delete it: it is the caller's.
    report.reset(false);
    QVERIFY(!report.output());
    QVERIFY(preview);
    // The test is the caller here and has to delete the output itself.
    delete preview.data();
}

// A value hidden while it repeats has to come back at the top of a page, where the reader cannot
// see the row that showed it last.
void TestEndToEnd::repeatedValueShownAgainOnNewPage()
{
    QStringList rows;
    // Auto-height rows of 6 mm: 44 on the first page.
    for (int i = 1; i <= 50; ++i)
        rows << QString("Zeta;Z-%1").arg(i, 2, 10, QChar('0'));
    const QString def = m_dir->filePath("repeat.xml");
    // The band is declared 8 mm high but shrinks to its 6 mm fields: 267 mm of page then hold 44
    // rows and leave 6 for page 2. At 8 mm only 33 would fit.
    QVERIFY(writeFile(def, QString("<XReport version='2.0'><options><pagesize>A4</pagesize></options>"
                                   "<datasources><datasource id='d' type='txt' columnDelimiter='semicolon'>%1"
                                   "</datasource></datasources><details><detail datasource='d' height='8' autoHeight='true'>"
                                   "<items><field id='c' hideRepeated='true' posX='0' posY='0' width='30' height='6'>d.col0</field>"
                                   "<field id='r' posX='40' posY='0' width='30' height='6'>d.col1</field></items>"
                                   "</detail></details></XReport>")
                               .arg(rows.join('\n'))
                               .toUtf8()));
    XReport report;
    report.setReportFile(def);
    const QString pdf = m_dir->filePath("repeat.pdf");
    QVERIFY2(report.runReportToPdf(pdf), qPrintable(report.lastErrorMsg()));
    QCOMPARE(pdfPages(pdf), 2);
    QCOMPARE(pdfLines(pdf, 1).value(0), QString("Zeta Z-01"));
    // The second row shows its number alone, so the repeated name is left out within the page.
    QCOMPARE(pdfLines(pdf, 1).value(1), QString("Z-02"));
    // The row number is left open, as the test is about the name and not about the exact break.
    QVERIFY(pdfLines(pdf, 2).value(0).startsWith("Zeta Z-"));
    // Once per page: rows after the first of page 2 hide the name again.
    QCOMPARE(pdfText(pdf).count("Zeta"), 2);
}

// Gives back the result of qExec(), 0 when every test passed.
int runEndToEndTests(int argc, char **argv)
{
    TestEndToEnd t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_endtoend.moc"
