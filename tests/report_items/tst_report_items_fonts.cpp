// Every text is drawn in its own item's font, however the items of a band
// alternate fonts, turn the painter or let other painting change its font
// between them: the painter keeps a font across items only while it still
// has the one last set.
#include "textrecorder.h"

#include "xreport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs one report over generated rows into an output that records each text with its font and
// page, then tells the drawing item from the text itself: B values come from the two bold fields,
// s values from the small one, R and Header from the labels.
class TestItemFonts : public QObject
{
    Q_OBJECT
private slots:
    void eachTextInItsFont();
};

void TestItemFonts::eachTextInItsFont()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray rows("a;b\n");
    // Sixty bands of 14 mm make 840 mm, far over the 297 mm of an A4 page, so the fonts are also
    // followed across page breaks.
    for (int i = 1; i <= 60; ++i)
        rows += "B" + QByteArray::number(i) + ";s" + QByteArray::number(i) + "\n";
    QFile data(dir.filePath("rows.txt"));
    QVERIFY(data.open(QIODevice::WriteOnly) && data.write(rows) == rows.size());
    // Closed here so that the rows are on disk before the report reads them.
    data.close();
    // The serif text sits between two fields of one font, so the second field must get its 16 pt
    // bold back. The page header names no size and takes the 10 pt of the options.
    const QByteArray definition = R"(<?xml version="1.0" encoding="UTF-8"?>
<XReport version="2.0" name="fonts">
  <options><pagesize>A4</pagesize><fontname>Liberation Sans</fontname><fontsize>10</fontsize></options>
  <datasources>
    <datasource id="r" type="txt" source="file" columnDelimiter="semicolon" hasColumnHeader="true">ROWS</datasource>
  </datasources>
  <pageheader height="10"><label id="h" posX="0" posY="0" width="40" height="6">Header</label></pageheader>
  <details>
    <detail id="d" datasource="r" height="14">
      <items>
        <field id="big" posX="0" posY="0" width="30" height="8" fontSize="16" fontWeight="bold">r.a</field>
        <text id="t" posX="35" posY="0" width="30" height="8" plain="true" useFont="true" fontName="Liberation Serif" fontSize="20">T</text>
        <field id="big2" posX="70" posY="0" width="30" height="8" fontSize="16" fontWeight="bold">r.a</field>
        <field id="small" posX="105" posY="0" width="30" height="6" fontSize="7">r.b</field>
        <label id="rot" posX="140" posY="0" width="12" height="12" rotation="90" fontSize="12">R</label>
      </items>
    </detail>
  </details>
</XReport>
)";
    QFile def(dir.filePath("fonts.xml"));
    QVERIFY(def.open(QIODevice::WriteOnly));
    // ROWS is replaced in a copy, as the path is known only at run time.
    def.write(QByteArray(definition).replace("ROWS", QFile::encodeName(dir.filePath("rows.txt"))));
    def.close();

    XReport report;
    report.setReportSource(XReportSource::File);
    report.setReportFile(def.fileName());
    auto *out = new TextRecordingOutput(300);
    report.setOutput(out, true);
    QVERIFY2(report.runReport(), qPrintable(report.lastErrorMsg()));
    QVERIFY(out->pages() > 1);

    int big = 0;
    int small = 0;
    int turned = 0;
    int header = 0;
    for (const RecordedText &t : out->texts()) {
        const QString text = t.text.trimmed();
        const QString where = QStringLiteral("%1 on page %2").arg(text).arg(t.page);
        // The T text matches no branch; its part is to change the font between its neighbours.
        if (text.startsWith(QLatin1Char('B'))) {
            ++big;
            QVERIFY2(t.font.pointSizeF() == 16 && t.font.bold(), qPrintable(where));
        } else if (text.startsWith(QLatin1Char('s'))) {
            ++small;
            QVERIFY2(t.font.pointSizeF() == 7 && !t.font.bold(), qPrintable(where));
        } else if (text == QLatin1String("R")) {
            ++turned;
            QVERIFY2(t.font.pointSizeF() == 12 && !t.font.bold(), qPrintable(where));
        } else if (text == QLatin1String("Header")) {
            ++header;
            QVERIFY2(t.font.pointSizeF() == 10 && !t.font.bold(), qPrintable(where));
        }
    }
    // Without the counts, a run that recorded no text would pass the loop. Two bold fields on 60
    // rows give 120.
    QCOMPARE(big, 120);
    QCOMPARE(small, 60);
    QCOMPARE(turned, 60);
    QCOMPARE(header, out->pages());
    report.setOutput(nullptr, true);
}

QTEST_MAIN(TestItemFonts)
#include "tst_report_items_fonts.moc"
