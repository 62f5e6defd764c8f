// Reports of each item kind rendered to PDF and read back with pdftotext
// and pdftoppm, and shapes and barcodes rendered to page images.
#include "xreport.h"
#include "xreportdef.h"

#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The source directory comes from the environment; with the variable unset the path would start at
// /tests and no fixture would be found.
QString fixture(const QString &name)
{
    return qEnvironmentVariable("TALVERN_SOURCE_DIR") + QStringLiteral("/tests/report_items/fixtures/") + name;
}

// A program that cannot start, runs over 30 seconds or exits with an error gives an empty string,
// so a failed tool shows up in the callers as missing text.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The final "-" sends the text to standard output, where run() picks it up. -layout keeps the
// cells of a table row on one line, which crossTable() and table() depend on.
QString pdfText(const QString &file)
{
    return run(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), file, QStringLiteral("-") });
}

// Page 1 at 72 dpi: one pixel per point.
QImage pdfPage(const QString &file, const QString &dir)
{
    // With -singlefile the tool adds .png to the prefix and no page number, which is the name
    // loaded below. Each call writes over the page before it.
    const QString prefix = dir + QStringLiteral("/page");
    run(QStringLiteral("pdftoppm"), { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
                                       QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
                                       QStringLiteral("-singlefile"), file, prefix });
    return QImage(prefix + QStringLiteral(".png"));
}

// The colour at a point given in millimetres.
QColor at(const QImage &page, double xmm, double ymm)
{
    // At 72 dpi, 40 mm is 113.4 points and reads pixel 113.
    return QColor(page.pixel(int(xmm * 72 / 25.4), int(ymm * 72 / 25.4)));
}

// Colours come back through the PDF's image and colour conversions.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// The layout mode pads columns with runs of spaces; dropping the empty parts leaves the cells
// alone.
QStringList words(const QString &line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Each test renders a fixture through render(), then reads the PDF back with the poppler tools: as
// text for content and order, as a 72 dpi picture for colours at known millimetre positions.
// imageOutput() repeats the pixel checks on the report's own page images. QtTest calls init() and
// cleanup() around every test, so no test sees another's models or settings; the temporary
// directory is shared.
class TestReportItemsPdf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shapes();
    void images();
    void barcodes();
    void richText();
    void richTextOverPages();
    void crossTable();
    void table();
    void imageOutput();

private:
    bool render(const QString &name, QString *pdf);

    QTemporaryDir m_dir;
    XReport *m_report = nullptr;
};

void TestReportItemsPdf::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before init() makes the first XReport; the value is the absolute path of the fixtures
    // directory.
    qputenv("XREPORT_DIR", QFileInfo(fixture("blue.b64")).absolutePath().toLocal8Bit());
    // pdftoppm and pdfinfo, used further down, come in the same package.
    QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "poppler-utils must be installed");
}

void TestReportItemsPdf::init()
{
    m_report = new XReport;
}

// Runs after a failed test too, so the early return of a QVERIFY does not leak the report.
void TestReportItemsPdf::cleanup()
{
    delete m_report;
    m_report = nullptr;
}

// The name picks both the fixture and the PDF. The report runs in here, so models and views must
// be registered before the call. A failure is logged, since the bool carries no reason.
bool TestReportItemsPdf::render(const QString &name, QString *pdf)
{
    *pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
    m_report->setReportSource(XReportSource::File);
    m_report->setReportFile(fixture(name + QStringLiteral(".xml")));
    if (!m_report->runReportToPdf(*pdf)) {
        qWarning("%s", qPrintable(m_report->lastErrorMsg()));
        return false;
    }
    return true;
}

void TestReportItemsPdf::shapes()
{
    QString pdf;
    QVERIFY(render("items_shapes", &pdf));
    const QString text = pdfText(pdf);
    QVERIFY(text.contains("SHAPES REPORT"));
    QVERIFY(text.contains("AFTER THE GRAPH"));
    QVERIFY(text.contains("Alpha") && text.contains("Charlie"));
    const QImage page = pdfPage(pdf, m_dir.path());
    QVERIFY(!page.isNull());
    // The report header starts at the 10 mm margins.
    QVERIFY(near(at(page, 10 + 30, 10 + 30), QColor(Qt::red)));
    // Coordinates are written as page margin plus position in the header: 10 + 80 is 80 mm into
    // the band.
    QVERIFY(near(at(page, 10 + 80, 10 + 30), QColor(Qt::blue)));
    QVERIFY(near(at(page, 10 + 60.5, 10 + 20.5), QColor(Qt::white))); // rounded corner
    QVERIFY(near(at(page, 10 + 130, 10 + 30), QColor(Qt::green)));
    // The line is 2.8 pixels thick at this resolution and its edges may be blended, hence a grey
    // limit instead of an exact black.
    QVERIFY(qGray(at(page, 10 + 80, 10 + 50).rgb()) < 100);        // the 1 mm line
    QVERIFY(near(at(page, 10 + 30, 10 + 60), QColor(Qt::white)));        // the graph draws nothing
}

void TestReportItemsPdf::images()
{
    QString pdf;
    QVERIFY(render("items_image", &pdf));
    QVERIFY(pdfText(pdf).contains("IMAGE REPORT"));
    const QImage page = pdfPage(pdf, m_dir.path());
    QVERIFY(near(at(page, 10 + 25, 10 + 35), QColor(Qt::blue))); // from the definition
    QVERIFY(near(at(page, 10 + 75, 10 + 35), QColor(Qt::blue))); // from the base64 file
    QVERIFY(near(at(page, 10 + 125, 10 + 35), QColor(Qt::white))); // data that is no picture
}

void TestReportItemsPdf::barcodes()
{
    QString pdf;
    QVERIFY(render("items_barcode", &pdf));
    const QString text = pdfText(pdf);
    QVERIFY(text.contains("BARCODE REPORT"));
    QVERIFY2(text.count("031021") == 2, qPrintable(text)); // the fixed symbol and the first row's
    QVERIFY(text.contains("006381")); // second row: 4 006381 333931
    QVERIFY(text.contains("Charlie"));
    QVERIFY2(text.contains("Error 2"), qPrintable(text)); // zint's message in the third row's place
    const QImage page = pdfPage(pdf, m_dir.path());
    int dark = 0;
    // Steps of 0.3 mm are 0.85 pixel, so no pixel column is skipped. About 200 samples cross the
    // symbol, and over a fifth must be dark, which neither an empty area nor a few letters would
    // reach.
    for (double x = 10; x < 70; x += 0.3)
        if (qGray(at(page, 10 + x, 10 + 20).rgb()) < 100)
            ++dark;
    QVERIFY2(dark > 40, qPrintable(QString::number(dark)));
    int qrDark = 0;
    // A grid of 60 by 60 samples over a 30 mm square; more than 600 of the 3600 must be dark.
    for (double x = 100; x < 130; x += 0.5)
        for (double y = 10; y < 40; y += 0.5)
            if (qGray(at(page, 10 + x, 10 + y).rgb()) < 100)
                ++qrDark;
    QVERIFY2(qrDark > 600, qPrintable(QString::number(qrDark)));
}

void TestReportItemsPdf::richText()
{
    QString pdf;
    QVERIFY(render("items_text", &pdf));
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains("RICH TEXT REPORT"), qPrintable(text));
    QVERIFY(text.contains("plain line one"));
    QVERIFY(text.contains("plain line two"));
    QVERIFY(text.contains("first row"));
    QVERIFY(text.contains("third row"));
    // A missing second row gives index -1 and fails here as well.
    QVERIFY(text.indexOf("first row") < text.indexOf("second row"));
}

void TestReportItemsPdf::richTextOverPages()
{
    // Three rows of a hundred-line text in a growing band: split line by
    // line over the pages, no line lost or repeated.
    QString pdf;
    QVERIFY(render("items_longtext", &pdf));
    const QString info = run(QStringLiteral("pdfinfo"), { pdf });
    // The word boundary keeps 50 or more pages from passing as 5.
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+5\\b")), qPrintable(info));
    QList<int> numbers;
    const QRegularExpression line(QStringLiteral("Line (\\d+) of the long text"));
    auto it = line.globalMatch(pdfText(pdf));
    while (it.hasNext())
        numbers << it.next().captured(1).toInt();
    QList<int> expected;
    for (int row = 0; row < 3; ++row)
        for (int i = 1; i <= 100; ++i)
            expected << i;
    // Comparing the whole list of 300 numbers catches a lost, a repeated and a misplaced line
    // alike.
    QCOMPARE(numbers, expected);
    // Each page ends on its page footer, and the text goes on on the next.
    const QString page2 = run(QStringLiteral("pdftotext"), { "-layout", "-f", "2", "-l", "2", pdf, "-" });
    QVERIFY(page2.contains("PAGE FOOTER"));
    QVERIFY(page2.trimmed().startsWith("Line"));
}

void TestReportItemsPdf::crossTable()
{
    QString pdf;
    QVERIFY(render("items_crosstab", &pdf));
    QStringList lines = pdfText(pdf).split(QLatin1Char('\n'));
    QList<QStringList> table;
    // Blank lines depend on the layout, so they are dropped to give the table rows fixed indices.
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            table << words(line);
    // value() returns an empty list past the end, so a short output fails the comparison instead
    // of asserting.
    QCOMPARE(table.value(0), QStringList({ "CROSSTAB", "REPORT" }));
    QCOMPARE(table.value(1), QStringList({ "Item", "Alpha", "Bravo", "Charlie", "Total" }));
    // The totals run both ways: 5 + 7 + 9 is 21 along the row, and 21 + 9 is the 30 in the corner.
    QCOMPARE(table.value(2), QStringList({ "qty", "5", "7", "9", "21" }));
    QCOMPARE(table.value(3), QStringList({ "cost", "2", "3", "4", "9" }));
    QCOMPARE(table.value(4), QStringList({ "Sum", "7", "10", "13", "30" }));
    QCOMPARE(table.value(5), QStringList({ "END", "OF", "TABLE" }));
}

void TestReportItemsPdf::table()
{
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({ "Order", "Amount" });
    const QStringList orders = { "A-100", "A-101", "A-102" };
    for (int r = 0; r < 3; ++r) {
        // The model takes ownership of the items.
        model.setItem(r, 0, new QStandardItem(orders.at(r)));
        model.setItem(r, 1, new QStandardItem(QString::number((r + 1) * 10)));
    }
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->hide();
    // The model and its view are registered under separate names, both before render() runs the
    // report.
    m_report->addItemModel(&model, "orders");
    m_report->reportDef()->tableViews().insert("ordersView", &view);
    QString pdf;
    QVERIFY(render("items_table", &pdf));
    QStringList rows;
    for (const QString &line : pdfText(pdf).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            rows << words(line).join(QLatin1Char(' '));
    QCOMPARE(rows, QStringList({ "TABLE REPORT", "Order Amount", "A-100 10", "A-101 20", "A-102 30", "END OF MODEL" }));
}

// The same shapes and barcodes through the image output: the pixels land
// where the items are.
void TestReportItemsPdf::imageOutput()
{
    // The output writes one file per page with _p1, _p2 and so on before the suffix, so the first
    // page is not under the name passed in. A failed run or a missing page gives a null image.
    const auto firstPage = [this](const QString &name) {
        const QString file = m_dir.filePath(name + QStringLiteral(".png"));
        m_report->setReportSource(XReportSource::File);
        m_report->setReportFile(fixture(name + QStringLiteral(".xml")));
        if (!m_report->runReportToImage(file)) {
            qWarning("%s", qPrintable(m_report->lastErrorMsg()));
            return QImage();
        }
        return QImage(m_dir.filePath(name + QStringLiteral("_p1.png")));
    };
    // A4 is 210 mm wide, whatever the output's resolution.
    const auto atMm = [](const QImage &page, double xmm, double ymm) {
        // A page 2100 pixels wide, for example, gives 10 pixels per millimetre.
        const double perMm = page.width() / 210.0;
        return QColor(page.pixel(int(xmm * perMm), int(ymm * perMm)));
    };

    const QImage shapes = firstPage(QStringLiteral("items_shapes"));
    QVERIFY(!shapes.isNull());
    QVERIFY(near(atMm(shapes, 10 + 30, 10 + 30), QColor(Qt::red)));
    QVERIFY(near(atMm(shapes, 10 + 80, 10 + 30), QColor(Qt::blue)));
    QVERIFY(near(atMm(shapes, 10 + 130, 10 + 30), QColor(Qt::green)));
    QVERIFY(qGray(atMm(shapes, 10 + 80, 10 + 50).rgb()) < 100);

    const QImage barcodes = firstPage(QStringLiteral("items_barcode"));
    QVERIFY(!barcodes.isNull());
    int dark = 0;
    // The sampling and limits are those of barcodes(), with positions scaled to this image's
    // width.
    for (double x = 10; x < 70; x += 0.3)
        if (qGray(atMm(barcodes, 10 + x, 10 + 20).rgb()) < 100)
            ++dark;
    QVERIFY2(dark > 40, qPrintable(QString::number(dark)));
    int qrDark = 0;
    for (double x = 100; x < 130; x += 0.5)
        for (double y = 10; y < 40; y += 0.5)
            if (qGray(atMm(barcodes, 10 + x, 10 + y).rgb()) < 100)
                ++qrDark;
    QVERIFY2(qrDark > 600, qPrintable(QString::number(qrDark)));
}

// QTEST_MAIN makes the application object that the QTableView in table() needs.
QTEST_MAIN(TestReportItemsPdf)
#include "tst_report_items_pdf.moc"
