// The image output driven through the output interface: one file per page
// with the specified names, sizes, formats and white background; names
// and folders it cannot write fail its setup.

#include "outputstest.h"
#include "testsuites.h"

#include "xreportimageoutput.h"
#include "xreportpageoption.h"

#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace OutputsTest;

// Drives an image output from setup to cleanup, then reads the saved pictures back from disk to
// check names, sizes, formats and pixels. QtTest runs each private slot as a test and feeds it
// rows from the slot of the same name ending in _data. Tests that draw go through record, which
// makes the calls in the order setup, begin, newPage, end, cleanup. Files go into a temporary
// folder that init replaces before every test and every data row.
class TestImageOutput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaults();
    void onePageFilePerPage();
    void formatFromSuffix_data();
    void formatFromSuffix();
    void baseNameEndsAtFirstDot();
    void sizeFollowsResolutionAndOrientation_data();
    void sizeFollowsResolutionAndOrientation();
    void setupFails_data();
    void setupFails();

private:
    static void record(XReportImageOutput &out, int pages);
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestImageOutput::init()
{
    // Resetting deletes the previous folder with its files, so the directory listings below see
    // only what the current test wrote.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Not a slot, so QtTest does not run it as a test. A QVERIFY that fails here returns only from
// this helper; the caller carries on with its own checks.
void TestImageOutput::record(XReportImageOutput &out, int pages)
{
    QVERIFY(out.setup());
    out.begin();
    for (int i = 1; i <= pages; ++i) {
        // begin already opens page 1, so three pages take two newPage calls.
        if (i > 1)
            out.newPage();
        QVERIFY(out.painter() && out.painter()->isActive());
        QVERIFY(out.painter()->testRenderHint(QPainter::SmoothPixmapTransform));
        // The square's place encodes the page number: page 2 fills x 200 to 219, which lets a test
        // tell pages apart by pixel.
        out.painter()->fillRect(QRect(100 * i, 100, 20, 20), Qt::black);
    }
    out.end();
    out.cleanup();
}

void TestImageOutput::defaults()
{
    XReportImageOutput out;
    QCOMPARE(out.outputType(), 6);
    QCOMPARE(out.imageFormat(), QImage::Format_RGB32);
    QCOMPARE(out.pageSize(), QSize(-1, -1));
}

void TestImageOutput::onePageFilePerPage()
{
    XReportImageOutput out;
    out.scale().setDpi(96);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    out.setFileName(m_dir->filePath(QStringLiteral("out/report.png")));
    record(out, 3);
    QVERIFY(!out.saveFailed());
    QVERIFY(!out.painter());
    QCOMPARE(out.pageSize(), QSize(794, 1123));
    // The exact list also proves that no plain report.png is left beside the numbered pages.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("out"))).entryList(QDir::Files),
             QStringList({"report_p1.png", "report_p2.png", "report_p3.png"}));
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(out.pageFileName(i), m_dir->filePath(QStringLiteral("out/report_p%1.png").arg(i)));
        QImage image(out.pageFileName(i));
        QCOMPARE(image.size(), QSize(794, 1123));
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
        // The last pixel of a 794 by 1123 image, so the white background must reach the far
        // corner.
        QCOMPARE(image.pixelColor(793, 1122), QColor(Qt::white));
        QCOMPARE(image.pixelColor(400, 600), QColor(Qt::white));
        // Only this page's square.
        for (int j = 1; j <= 3; ++j)
            QCOMPARE(image.pixelColor(100 * j + 10, 110), i == j ? QColor(Qt::black) : QColor(Qt::white));
    }
}

void TestImageOutput::formatFromSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("first");
    // The reader reports jpeg for a jpg suffix, so the expected format differs from the file's
    // ending.
    QTest::newRow("jpg") << "r.jpg" << QByteArray("jpeg") << "r_p1.jpg";
    QTest::newRow("bmp") << "r.bmp" << QByteArray("bmp") << "r_p1.bmp";
    // The suffix keeps its upper case in the page name, yet still selects the format.
    QTest::newRow("upper case") << "R.PNG" << QByteArray("png") << "R_p1.PNG";
}

void TestImageOutput::formatFromSuffix()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QString, first);
    XReportImageOutput out;
    out.scale().setDpi(96);
    out.setFileName(m_dir->filePath(name));
    record(out, 2);
    QImageReader reader(m_dir->filePath(first));
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.size(), QSize(794, 1123));
    QVERIFY(QFileInfo::exists(out.pageFileName(2)));
}

void TestImageOutput::baseNameEndsAtFirstDot()
{
    XReportImageOutput out;
    out.scale().setDpi(96);
    // The base name stops at the first dot while the format comes from the last suffix, so "final"
    // disappears and the page is r_p1.png.
    out.setFileName(m_dir->filePath(QStringLiteral("r.final.png")));
    record(out, 1);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"r_p1.png"});
}

void TestImageOutput::sizeFollowsResolutionAndOrientation_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QSize>("size");
    // A4 is 210 by 297 mm: 210 / 25.4 * 96 = 793.7 and 297 / 25.4 * 96 = 1122.5, rounded to 794
    // and 1123.
    QTest::newRow("A4 at 96 dpi") << 96 << QString() << QSize(794, 1123);
    QTest::newRow("A4 at 300 dpi") << 300 << QString() << QSize(2480, 3508);
    QTest::newRow("A4 landscape") << 96 << "<orientation>landscape</orientation>" << QSize(1123, 794);
    // Sizes are in millimetres: 50 / 25.4 * 96 = 188.98 gives 189, and 25.4 mm is one inch, so 96.
    QTest::newRow("custom") << 96 << "<pagesize width=\"50\" height=\"25.4\">CUSTOM</pagesize>" << QSize(189, 96);
}

void TestImageOutput::sizeFollowsResolutionAndOrientation()
{
    QFETCH(int, dpi);
    QFETCH(QString, options);
    QFETCH(QSize, size);
    XReportImageOutput out;
    out.setOption(pageOptions(options));
    out.setResolution(dpi);
    QCOMPARE(out.resolution(), dpi);
    out.setFileName(m_dir->filePath(QStringLiteral("r.png")));
    record(out, 1);
    QCOMPARE(out.pageSize(), size);
    QCOMPARE(QImageReader(m_dir->filePath(QStringLiteral("r_p1.png"))).size(), size);
}

void TestImageOutput::setupFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no suffix") << "report";
    QTest::newRow("suffix of no image format") << "report.xyz";
    QTest::newRow("missing folder") << "missing/report.png";
    QTest::newRow("no name") << "";
    QTest::newRow("a file as folder") << "plain.txt/report.png";
}

void TestImageOutput::setupFails()
{
    QFETCH(QString, name);
    // Gives the "plain.txt/report.png" row a regular file where a folder would be needed.
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("plain.txt")), "x"));
    XReportImageOutput out;
    // Joining an empty name to the folder would yield the folder's own path, so that row passes a
    // null string instead.
    out.setFileName(name.isEmpty() ? QString() : m_dir->filePath(name));
    QVERIFY(!out.setup());
}

int runImageOutputTests(int argc, char **argv)
{
    TestImageOutput t;
    // Returns 0 when all tests pass, otherwise a nonzero value.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_imageoutput.moc"
