// The section renderer: auto-height bands in zones, items broken across
// pages, where fixed bands leave the paint position.

#include "rendertest.h"
#include "testsuites.h"

#include "xreport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace RenderTest;

class TestZones : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void itemBrokenAcrossPages();
    void remainderThatNeverFits();
    void bandThatNeverFitsInZones();
    void zonesInIdOrder();
    void crossTableInZone();
    void paintPosition_data();
    void paintPosition();

private:
    QString definition(const QString &options, const QString &bands);
    bool render(const QString &def, const QString &pdf, QString *error = nullptr);
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestZones::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

QString TestZones::definition(const QString &options, const QString &bands)
{
    const QString path = m_dir->filePath("zones.xml");
    writeFile(path, QString("<XReport version='2.0'><options><pagesize>A4</pagesize><fontname>Liberation Sans</fontname>"
                            "<fontsize>8</fontsize>%1</options>"
                            "<datasources><datasource id='d' type='txt'>one</datasource></datasources>%2</XReport>")
                        .arg(options, bands)
                        .toUtf8());
    return path;
}

bool TestZones::render(const QString &def, const QString &pdf, QString *error)
{
    XReport report;
    report.setReportFile(def);
    const bool ok = report.runReportToPdf(pdf);
    if (error)
        *error = report.lastErrorMsg();
    return ok;
}

void TestZones::itemBrokenAcrossPages()
{
    // 120 lines of 5 mm on a 267 mm page body: 53, 53 and 14 lines.
    const QString def = definition("<zoneBreak>true</zoneBreak>",
                                   "<details><detail datasource='d' height='10' autoHeight='true'><items>"
                                   "<block id='B' posX='0' posY='0' width='80' height='10' lines='120'/>"
                                   "</items></detail></details>"
                                   "<reportfooter height='10'><label id='e' posX='0' posY='0' width='40' "
                                   "height='6'>After</label></reportfooter>");
    const QString pdf = m_dir->filePath("broken.pdf");
    QString error;
    QVERIFY2(render(def, pdf, &error), qPrintable(error));
    QCOMPARE(pdfPages(pdf), 3);
    QCOMPARE(pdfLines(pdf, 1).size(), 53);
    QCOMPARE(pdfLines(pdf, 1).first(), QString("B line 1"));
    QCOMPARE(pdfLines(pdf, 2).first(), QString("B line 54"));
    QCOMPARE(pdfLines(pdf, 3).first(), QString("B line 107"));
    QStringList expected;
    for (int i = 1; i <= 120; ++i)
        expected << QString("B line %1").arg(i);
    expected << "After";
    QCOMPARE(pdfLines(pdf), expected);
    // The remainder starts at the top of the new page body.
    QVERIFY(qAbs(pdfWordTopMM(pdf, 2, "B") - 15.0) < 2.0);
}

void TestZones::remainderThatNeverFits()
{
    // The first line fits; the second is higher than any page body: the
    // run ends with an error instead of adding pages without end.
    const QString def = definition("<zoneBreak>true</zoneBreak>",
                                   "<details><detail datasource='d' height='10' autoHeight='true'><items>"
                                   "<block id='B' posX='0' posY='0' width='80' height='10' heights='5,300,5'/>"
                                   "</items></detail></details>");
    QString error;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!render(def, m_dir->filePath("never.pdf"), &error));
    QCOMPARE(error, QString("Invalid section size: Detail1"));
    QVERIFY(timer.elapsed() < 20000);
}

void TestZones::bandThatNeverFitsInZones()
{
    // Without zone breaking an auto-height band higher than the page body
    // cannot be placed anywhere.
    const QString def = definition("",
                                   "<details><detail datasource='d' height='10' autoHeight='true'><items>"
                                   "<block id='B' posX='0' posY='0' width='80' height='10' lines='100'/>"
                                   "</items></detail></details>");
    QString error;
    QVERIFY(!render(def, m_dir->filePath("big.pdf"), &error));
    QCOMPARE(error, QString("Detail section is too large."));
}

void TestZones::zonesInIdOrder()
{
    const QString def = definition("",
                                   "<details><detail datasource='d' height='10' autoHeight='true'><items>"
                                   "<block id='Second' zoneID='2' posX='0' posY='0' width='80' height='5' lines='2'/>"
                                   "<block id='First' zoneID='1' posX='0' posY='3' width='80' height='5' lines='3'/>"
                                   "</items></detail></details>"
                                   "<reportfooter height='10'><label id='e' posX='0' posY='0' width='40' "
                                   "height='6'>After</label></reportfooter>");
    const QString pdf = m_dir->filePath("order.pdf");
    QString error;
    QVERIFY2(render(def, pdf, &error), qPrintable(error));
    QCOMPARE(pdfLines(pdf), (QStringList{"First line 1", "First line 2", "First line 3", "Second line 1",
                                        "Second line 2", "After"}));
    // Each zone advances by its own height: 15 mm, then 10 mm.
    const double first = pdfWordTopMM(pdf, 1, "First");
    QVERIFY(qAbs(first - 15.0) < 1.5);
    QVERIFY(qAbs(pdfWordTopMM(pdf, 1, "Second") - (first + 15.0)) < 1.5);
    QVERIFY(qAbs(pdfWordTopMM(pdf, 1, "After") - (first + 25.0)) < 1.5);
}

void TestZones::crossTableInZone()
{
    const QString def = definition("",
                                   "<details><detail datasource='d' height='10' autoHeight='true'><items>"
                                   "<crosstab id='X' posX='0' posY='0' width='80' height='5' lines='1'/>"
                                   "</items></detail></details>");
    QString error;
    QVERIFY(!render(def, m_dir->filePath("cross.pdf"), &error));
    QCOMPARE(error, QString("Cross-Tab item is unsupported in zones."));
}

void TestZones::paintPosition_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<double>("top");
    const QString item = "<label id='h' posX='0' posY='0' width='40' height='6'>Head</label>";
    QTest::newRow("fixed band advances by its height") << "<reportheader height='20'>" + item + "</reportheader>"
                                                       << 35.0;
    QTest::newRow("band hidden by its condition takes no space")
        << "<reportheader height='20' printWhen='1 == 2'>" + item + "</reportheader>" << 15.0;
    QTest::newRow("empty band takes its height") << "<reportheader height='20'/>" << 35.0;
    QTest::newRow("empty band hidden when blank") << "<reportheader height='20' hideIfBlank='true'/>" << 15.0;
    QTest::newRow("invisible items in zones take no space")
        << "<reportheader height='20' autoHeight='true'><label id='h' posX='0' posY='0' width='40' height='6' "
           "printWhen='false'>Head</label></reportheader>"
        << 15.0;
}

void TestZones::paintPosition()
{
    QFETCH(QString, header);
    QFETCH(double, top);
    const QString def = definition("",
                                   header
                                       + "<details><detail datasource='d' height='10'><items><label id='x' posX='0' "
                                         "posY='0' width='40' height='6'>Marker</label></items></detail></details>");
    const QString pdf = m_dir->filePath("pos.pdf");
    QString error;
    QVERIFY2(render(def, pdf, &error), qPrintable(error));
    const double y = pdfWordTopMM(pdf, 1, "Marker");
    QVERIFY2(qAbs(y - top) < 1.5, qPrintable(QString::number(y)));
}

int runZoneTests(int argc, char **argv)
{
    TestZones t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_zones.moc"
