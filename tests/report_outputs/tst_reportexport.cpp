// One fixture report (a text data source whose values hold markup
// characters, a group, a picture, amounts) run through the report object
// to the preview, HTML, Excel-HTML and image outputs, and through the
// report runner.

#include "outputstest.h"
#include "testsuites.h"

#include "xreport.h"
#include "xreportpreviewoutput.h"
#include "xreportpreviewpage.h"
#include "xreportpreviewpagecontainer.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace OutputsTest;

// Runs one orders fixture through several outputs and reads back what they produced. QtTest calls
// init() before every test function and every data row, so each run starts with its own folder.
// definition() fills that folder on first use, load() points a report at it, and the test then
// picks the output by the run call it makes. The expected counts, texts and sizes follow the
// fixture files, so a change there has to be carried into the tests.
class TestReportExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void preview();
    void textItemOverPagesInPreview();
    void html();
    void htmlStyleSheetBeside();
    void excelHtml();
    void images();
    void failedOutputsFailTheRun_data();
    void failedOutputsFailTheRun();
    void runner_data();
    void runner();

private:
    // The fixture definition, with its data file, in the temporary folder.
    QString definition();
    void load(XReport &report);
    static QStringList sectionBlocks(const QString &html);

    // Replacing the folder object deletes the previous folder with its contents, so output of one
    // test cannot satisfy the file checks of the next.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestReportExport::init()
{
    m_dir.reset(new QTemporaryDir);
    // QtTest does not enter the test function when init() fails, so the tests may take a usable
    // folder for granted.
    QVERIFY(m_dir->isValid());
}

// Builds the definition from the fixture by putting a generated picture in place of its @PNG@
// mark, and returns the path of the result. The picture is thus known to the pixel without a
// binary fixture file.
QString TestReportExport::definition()
{
    const QString path = m_dir->filePath(QStringLiteral("orders.xml"));
    // The written definition also marks the setup as done: a second call within the same test
    // returns here and leaves both files alone.
    if (QFileInfo::exists(path))
        return path;
    // Size and colour are both checked later: html() and excelHtml() expect 6 by 4 pixels back,
    // and images() searches a page for pure red. PNG is lossless, so the exact colour survives the
    // encoding.
    QImage logo(6, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    QString xml = readFile(fixture(QStringLiteral("orders.xml")));
    xml.replace(QStringLiteral("@PNG@"), QString::fromLatin1(png.toBase64()));
    writeFile(path, xml.toUtf8());
    // The data file lies beside the definition. failedOutputsFailTheRun() lists exactly these two
    // names as the content of an otherwise untouched folder.
    QFile::copy(fixture(QStringLiteral("orders.txt")), m_dir->filePath(QStringLiteral("orders.txt")));
    return path;
}

// Prepares the report but does not run it; the caller picks the output and reads lastErrorMsg()
// when the run returns false.
void TestReportExport::load(XReport &report)
{
    report.reset(false);
    report.setReportSource(XReportSource::File);
    report.setReportFile(definition());
}

// Returns the section names in document order with repeats kept, read from the comments that the
// HTML outputs write. Since \w also matches the underscore, GH_customer comes back as one name. A
// document without such comments gives an empty list.
QStringList TestReportExport::sectionBlocks(const QString &html)
{
    const QRegularExpression block(QStringLiteral("<!-- SECTION: (\\w+) -->"));
    QStringList blocks;
    for (QRegularExpressionMatchIterator it = block.globalMatch(html); it.hasNext();)
        blocks << it.next().captured(1);
    return blocks;
}

void TestReportExport::preview()
{
    XReport report;
    load(report);
    QVERIFY2(report.runReportToPreview(), qPrintable(report.lastErrorMsg()));
    QVERIFY(report.output());
    // The preview output stays with the caller, who deletes it.
    const std::unique_ptr<XReportOutput> owned(report.output());
    XReportPreviewOutput *out = qobject_cast<XReportPreviewOutput *>(report.output());
    // When the output is of another class the cast gives null, and the message then names the
    // class that was found.
    QVERIFY2(out, report.output()->metaObject()->className());
    // The unique_ptr above is right only for an output that does not delete itself; otherwise it
    // would be deleted twice.
    QVERIFY(!out->isAutoDelete());
    QCOMPARE(out->pageCount(), 2);
    // Pages of the output count from 1, widgets of the container from 0, so pageSize(1) and
    // page(0) concern the same page. 210 by 297 mm is A4.
    QCOMPARE(out->pageSize(1), QSizeF(210, 297));
    QCOMPARE(out->pageSize(2), QSizeF(210, 297));

    // Declared after the owning pointer and so destroyed before it: the output still exists while
    // the container that shows it goes away.
    XReportPreviewPageContainer container;
    container.setShowType(XReportPreviewPageContainer::Continuous);
    container.setOutput(out);
    QCOMPARE(container.pageWidgetCount(), 2);
    // The first page shows the report: dark pixels on white.
    const QImage image = container.page(0)->grab().toImage();
    // Looks at every second pixel both ways, about a quarter of the image, and counts those with a
    // grey value below 100 of 255. A blank page gives none, while the limit of 50 leaves room for
    // differences between fonts.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    QVERIFY(dark > 50);
}

void TestReportExport::textItemOverPagesInPreview()
{
    // A text item in a detail band over enough rows for a second page: every
    // row lays the text out again, also after the first page's picture is
    // finished and gone.
    QStringList rows;
    // 40 rows of 8 mm need 320 mm, more than the 297 mm of an A4 page before any margin is taken
    // off, so the text has to be laid out on a second page too.
    for (int i = 1; i <= 40; ++i)
        rows << QStringLiteral("row %1").arg(i);
    const QString path = m_dir->filePath(QStringLiteral("textpages.xml"));
    // The rows stand inside the datasource element, so this definition needs no data file. The
    // text item itself is the constant xxxx and does not depend on the row.
    QVERIFY(writeFile(path, QStringLiteral(
        "<XReport version=\"2.0\" name=\"textpages\">"
        "<datasources><datasource id=\"o\" type=\"txt\">%1</datasource></datasources>"
        "<details><detail datasource=\"o\" height=\"8\"><items>"
        "<text plain=\"true\" posX=\"0\" posY=\"0\" width=\"60\" height=\"6\">xxxx</text>"
        "</items></detail></details></XReport>").arg(rows.join(QLatin1Char('\n'))).toUtf8()));
    XReport report;
    report.reset(false);
    report.setReportSource(XReportSource::File);
    report.setReportFile(path);
    QVERIFY2(report.runReportToPreview(), qPrintable(report.lastErrorMsg()));
    const std::unique_ptr<XReportOutput> owned(report.output());
    XReportPreviewOutput *out = qobject_cast<XReportPreviewOutput *>(report.output());
    QVERIFY(out);
    QCOMPARE(out->pageCount(), 2);

    // Both pages show their rows' text.
    XReportPreviewPageContainer container;
    // Continuous display gives both pages a widget at the same time, which lets the loop below
    // grab them one after the other.
    container.setShowType(XReportPreviewPageContainer::Continuous);
    container.setOutput(out);
    QCOMPARE(container.pageWidgetCount(), 2);
    // Pages are counted apart, since a full first page would otherwise hide an empty second one.
    // Here every pixel is read, because these pages hold little but short words.
    for (int page = 0; page < 2; ++page) {
        const QImage image = container.page(page)->grab().toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        QVERIFY2(dark > 20, qPrintable(QStringLiteral("page %1: %2 dark pixels").arg(page + 1).arg(dark)));
    }
}

void TestReportExport::html()
{
    XReport report;
    load(report);
    const QString file = m_dir->filePath(QStringLiteral("orders.html"));
    // This run leaves the style rules inside the page, where the checks further down read them;
    // htmlStyleSheetBeside() passes "@" and finds them in a separate file.
    QVERIFY2(report.runReportToHtml(file, 0, QString()), qPrintable(report.lastErrorMsg()));
    const QString html = readFile(file);
    QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"")));
    QVERIFY(html.contains(QStringLiteral("<title>orders &amp; more</title>")));

    // Page header, report header, the two customers' groups with their
    // details, report footer.
    QStringList blocks = sectionBlocks(html);
    // Page header blocks are dropped so that the comparison covers the order of the other sections
    // and does not depend on where the pages break.
    blocks.removeAll(QStringLiteral("PH"));
    QCOMPARE(blocks, QStringList({"RH", "GH_customer", "Detail1", "GH_customer", "Detail1", "RF"}));
    // The class name is cut before its last part, so odd and even rows are both counted. Detail1
    // appears above once per customer although there are 40 rows: the section comment stands for a
    // run of rows, not for one.
    QCOMPARE(count(html, QStringLiteral("<tr class=\"r_Detail1_")), 40);
    // Three rows of the first customer, 37 of the second.
    QCOMPARE(count(html, QStringLiteral("<tr class=\"r_Detail1_odd\">")), 2 + 19);

    // Values shown as written, never as markup.
    QVERIFY(html.contains(QStringLiteral("<td class=\"GH_customer_item_custname\">Acme &amp; Sons</td>")));
    QVERIFY(html.contains(QStringLiteral("<td class=\"GH_customer_item_custname\">Zeta &lt;Ltd&gt;</td>")));
    QVERIFY(html.contains(QStringLiteral("<td class=\"Detail1_item_item\">&lt;b&gt;bold&lt;/b&gt;</td>")));
    QVERIFY(html.contains(QStringLiteral("<td class=\"Detail1_item_item\">&quot;quoted&quot; item</td>")));
    // The data hold a bold tag and a name in angle brackets. Finding the escaped form is not
    // enough, as the raw form could occur elsewhere in the page as well.
    QVERIFY(!html.contains(QStringLiteral("<b>")));
    QVERIFY(!html.contains(QStringLiteral("<Ltd>")));

    // The picture embedded, a spacer before the first detail cell, and the
    // rules of cells, sections and the body.
    const QRegularExpression img(QStringLiteral("<td class=\"RH_item_logo\"><img width=\"(\\d+)\" height=\"(\\d+)\" "
                                                "src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\"/></td>"));
    const QRegularExpressionMatch m = img.match(html);
    // The message is cut to the first 3000 characters, which keeps a failure readable.
    QVERIFY2(m.hasMatch(), qPrintable(html.left(3000)));
    const XReportUnitScale scale;
    // The item's size of 16 by 8 mm becomes the width and height attributes through a default unit
    // scale, so the test holds no pixel numbers of its own.
    QCOMPARE(m.captured(1).toInt(), scale.mmToPixel(16));
    QCOMPARE(m.captured(2).toInt(), scale.mmToPixel(8));
    // The embedded data decode to the original 6 by 4 pixels: the enlargement to the item's size
    // is left to the browser.
    QCOMPARE(QImage::fromData(QByteArray::fromBase64(m.captured(3).toLatin1()), "PNG").size(), QSize(6, 4));
    QVERIFY(html.contains(QStringLiteral("<td class=\"Detail1_spc_row0\">&nbsp;</td><td class=\"Detail1_item_item\">")));

    // The rules are compared by selector, so their order in the style sheet does not matter.
    const QMap<QString, QString> rules = cssRules(between(html, QStringLiteral("<style type=\"text/css\">"),
                                                          QStringLiteral("</style>")));
    QCOMPARE(rules.value(QStringLiteral(".RH")), QStringLiteral("margin-bottom:4px;"));
    QVERIFY(rules.value(QStringLiteral("body")).contains(QStringLiteral("font-family:Liberation Sans;font-size:9pt;")));
    QVERIFY(rules.value(QStringLiteral("td.Detail1_item_qty")).contains(QStringLiteral("text-align:right;")));
    QVERIFY(rules.value(QStringLiteral("td.PH_item_title")).contains(QStringLiteral("font-weight:bold;")));
    // The first detail cell starts 10 mm from the left; the spacer cell in front of it carries
    // that distance as its width.
    QCOMPARE(rules.value(QStringLiteral("td.Detail1_spc_row0")), QStringLiteral("width:%1px;").arg(scale.mmToPixel(10)));
    // With the picture embedded there is no need for a folder beside the page, unlike in
    // excelHtml().
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("_files")));
}

void TestReportExport::htmlStyleSheetBeside()
{
    XReport report;
    load(report);
    const QString file = m_dir->filePath(QStringLiteral("orders.html"));
    // The "@" asks for a style sheet named after the page: orders.html gets orders.css in the same
    // folder.
    QVERIFY2(report.runReportToHtml(file, 0, QStringLiteral("@")), qPrintable(report.lastErrorMsg()));
    const QString html = readFile(file);
    const QString css = m_dir->filePath(QStringLiteral("orders.css"));
    // The link holds the full file URL of the style sheet, not a relative name.
    QVERIFY(html.contains(QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">")
                              .arg(QUrl::fromLocalFile(css).toString())));
    QVERIFY(!html.contains(QStringLiteral("<style")));
    const QMap<QString, QString> rules = cssRules(readFile(css));
    // One cell rule and the table rule stand for the whole sheet; html() checks rule contents in
    // detail.
    QVERIFY(rules.contains(QStringLiteral("td.Detail1_item_amount")));
    QVERIFY(rules.contains(QStringLiteral("table.xrp")));
}

void TestReportExport::excelHtml()
{
    XReport report;
    load(report);
    const QString file = m_dir->filePath(QStringLiteral("orders.xls"));
    QVERIFY2(report.runReportToExcelHtml(file), qPrintable(report.lastErrorMsg()));
    const QString html = readFile(file);
    QVERIFY(html.contains(QStringLiteral("<x:Name>Sheet1</x:Name>")));
    QVERIFY(html.contains(QStringLiteral("<title>orders &amp; more</title>")));
    QStringList blocks = sectionBlocks(html);
    blocks.removeAll(QStringLiteral("PH"));
    // The same section order as in html(), so both outputs have to follow the report in the same
    // way.
    QCOMPARE(blocks, QStringList({"RH", "GH_customer", "Detail1", "GH_customer", "Detail1", "RF"}));

    // Amounts keep every digit; the number format shows two decimals.
    const QString amount = QStringLiteral("<td nowrap=\"nowrap\" align=\"right\" "
                                          "style=\"vnd.ms-excel.numberformat:#,##0.00\">%1</td>");
    // Seven digits before the point are the telling case: written with six significant digits,
    // 1234567.891 would become 1.23457e+06 and lose its end. The check for e+06 below catches that
    // form.
    QVERIFY2(html.contains(amount.arg(QStringLiteral("1234567.891"))), qPrintable(html));
    QVERIFY(html.contains(amount.arg(QStringLiteral("0.5"))));
    QVERIFY(html.contains(amount.arg(QStringLiteral("4000.25"))));
    QVERIFY(!html.contains(QStringLiteral("e+06")));

    QVERIFY(html.contains(QStringLiteral(">Acme &amp; Sons</td>")));
    QVERIFY(html.contains(QStringLiteral(">&lt;b&gt;bold&lt;/b&gt;</td>")));
    // The apostrophe is written as it is, while ampersands and angle brackets are escaped.
    QVERIFY(html.contains(QStringLiteral(">it's</td>")));
    // Bold text is a tag inside the cell in this output, where html() finds it as a style rule. A
    // check that no bold tag occurs, as made there, would therefore fail here.
    QVERIFY(html.contains(QStringLiteral("<td nowrap=\"nowrap\" align=\"left\"><b>Order list</b></td>")));

    // The picture is a file beside the document.
    const QString picture = file + QStringLiteral("_files/image0001.png");
    QVERIFY(html.contains(QStringLiteral("src=\"%1\"/>").arg(picture)));
    // QImageReader takes the size from the file itself and gives an invalid size when the file is
    // missing, so this line also proves that it exists.
    QCOMPARE(QImageReader(picture).size(), QSize(6, 4));
    QCOMPARE(QDir(file + QStringLiteral("_files")).entryList(QDir::Files), QStringList{"image0001.png"});
}

void TestReportExport::images()
{
    XReport report;
    load(report);
    // The pages get a folder of their own, as the listing below has to be free of the definition
    // and its data file.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("pages")));
    const QString file = m_dir->filePath(QStringLiteral("pages/orders.png"));
    QVERIFY2(report.runReportToImage(file), qPrintable(report.lastErrorMsg()));
    // The page number goes in front of the suffix, and no file is written under the plain name
    // orders.png.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("pages"))).entryList(QDir::Files),
             QStringList({"orders_p1.png", "orders_p2.png"}));
    const XReportUnitScale scale;
    for (int i = 1; i <= 2; ++i) {
        const QImage image(m_dir->filePath(QStringLiteral("pages/orders_p%1.png").arg(i)));
        QCOMPARE(image.size(), QSize(scale.mmToPixel(210), scale.mmToPixel(297)));
        // The corner lies in the margin, so it shows whether the page background was filled before
        // the drawing began.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
        int dark = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        QVERIFY(dark > 20);
    }
    // The picture of the report header is on the first page: red pixels
    // at its place (120 mm right of the left margin, below the header).
    const QImage first(m_dir->filePath(QStringLiteral("pages/orders_p1.png")));
    // The search covers the upper quarter of the page between 140 and 156 mm, which is a left
    // margin of 20 mm plus the item's 120 mm, then its width of 16 mm. Both loops stop at the
    // first pixel that is exactly red.
    bool red = false;
    for (int y = 0; y < first.height() / 4 && !red; ++y)
        for (int x = scale.mmToPixel(140); x < scale.mmToPixel(156) && !red; ++x)
            red = first.pixelColor(x, y) == QColor(Qt::red);
    QVERIFY(red);
}

// The folder named missing is never created, so those rows fail on opening the file; the first two
// image rows fail on the format instead.
void TestReportExport::failedOutputsFailTheRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("image without suffix") << "image" << "orders";
    QTest::newRow("image of an unknown format") << "image" << "orders.nothing";
    QTest::newRow("image in a missing folder") << "image" << "missing/orders.png";
    QTest::newRow("html in a missing folder") << "html" << "missing/orders.html";
    QTest::newRow("excel-html in a missing folder") << "excel-html" << "missing/orders.xls";
}

// Runs each kind of output against a path it cannot write, expecting both a false result and an
// unchanged folder.
void TestReportExport::failedOutputsFailTheRun()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    XReport report;
    load(report);
    const QString path = m_dir->filePath(file);
    // Starts as true, so that the check below passes only when a run has really reported failure.
    bool ok = true;
    if (kind == QLatin1String("image"))
        ok = report.runReportToImage(path);
    else if (kind == QLatin1String("html"))
        ok = report.runReportToHtml(path, 0, QString());
    else
        ok = report.runReportToExcelHtml(path);
    QVERIFY(!ok);
    // Folders are listed too, so neither a half-written file, a newly made missing folder nor a
    // picture folder can go unnoticed. The names come sorted, which fixes the order of the
    // expected list.
    const QStringList written = QDir(m_dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(written, QStringList({"orders.txt", "orders.xml"}));
}

// The third column lists what a good run leaves in its output folder, sorted by name with files
// and folders mixed. Excel-HTML adds its picture folder, and images get one file per page.
void TestReportExport::runner_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("html") << "html" << "r.html" << QStringList{"r.html"};
    QTest::newRow("excel-html") << "excel-html" << "r.xls" << QStringList{"r.xls", "r.xls_files"};
    QTest::newRow("image") << "image" << "r.png" << QStringList{"r_p1.png", "r_p2.png"};
}

void TestReportExport::runner()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QStringList, files);
    // The runner is a separate program, so it is found by path at run time, and a build without it
    // skips the test instead of failing.
    const QString program = QDir(binDir()).filePath(QStringLiteral("xreport-run"));
    if (!QFileInfo::exists(program))
        QSKIP("the report runner is not built");
    const QString def = definition();
    // The runner writes into an empty folder, which lets the listing below be compared as a whole.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    QProcess run;
    run.start(program, {QStringLiteral("-o"), kind, QStringLiteral("-f"), m_dir->filePath(QStringLiteral("out/") + file), def});
    // A runner that hangs fails the test after a minute, since waitForFinished() then returns
    // false.
    QVERIFY(run.waitForFinished(60000));
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             files);

    // A file it cannot write: the runner fails.
    QProcess bad;
    // The same command with a folder that does not exist. Scripts see nothing but the exit code,
    // so a failed output has to reach it.
    bad.start(program, {QStringLiteral("-o"), kind, QStringLiteral("-f"), m_dir->filePath(QStringLiteral("nothere/") + file), def});
    QVERIFY(bad.waitForFinished(60000));
    QVERIFY(bad.exitCode() != 0);
}

// Returns what qExec() returns, which is 0 when all tests passed, so the caller can use it for its
// own exit code.
int runReportExportTests(int argc, char **argv)
{
    TestReportExport t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_reportexport.moc"
