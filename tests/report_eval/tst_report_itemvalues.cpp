// Values of rich-text, image, graph and barcode items through the evaluator.
#include "testdatasource.h"

#include "xreportbarcodeitem.h"
#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreportgraphitem.h"
#include "xreportimageitem.h"
#include "xreporttextitem.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

// Each slot builds an item over the definition from init(), picks a resource type with
// setResourceType(), evaluates the item and compares what it then holds. Qt Test runs init() and
// cleanup() around every slot and every data row, so a slot may step the data source to another
// row without disturbing the next one.
class TestReportItemValues : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void textFromDataSource();
    void textFromFileWithTokens();
    void textFromFileWithoutTokens();
    void textFileFromDataSource();
    void textFromParameter();
    void textTemplate();
    void textToOutString();
    void imageReloadedOnlyWhenChanged();
    void graphText();
    void barcodeValues_data();
    void barcodeValues();

private:
    XReportDef *m_def = nullptr;
    XReportEvaluator *m_eval = nullptr;
    TestDataSource *m_ds = nullptr;
    // Created with the test object and removed with it, so the folder outlives the single slots;
    // init() writes a.html into it anew each time.
    QTemporaryDir m_dir;
};

// Encodes a 4 by 4 picture of one colour in memory. Rows one and two of the data source both use
// red, so their bytes are equal, which imageReloadedOnlyWhenChanged() relies on.
static QByteArray png(const QColor &color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void TestReportItemValues::init()
{
    QVERIFY(m_dir.isValid());
    QFile file(m_dir.filePath("a.html"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<b>from file</b>\n");
    file.close();

    m_def = new XReportDef;
    // The rows cover different cases: the file column holds an existing path, a missing one and an
    // empty one, and the picture changes only at the third row. The quote column of the first row
    // carries double quotes for the script test in barcodeValues().
    m_ds = new TestDataSource("ds", { "name", "file", "picture", "quote" },
                              { { "Alice", m_dir.filePath("a.html"), png(Qt::red), "say \"hi\"" },
                                { "Bob", m_dir.filePath("missing.html"), png(Qt::red), "x" },
                                { "Carol", "", png(Qt::blue), "y" } },
                              m_def);
    // The slots expect the first row, Alice, right after this call and move on with next()
    // themselves.
    m_ds->open();
    m_def->addDataSource(m_ds);
    m_def->addParameter("doc", "<i>param text</i>");
    m_def->addParameter("dir", m_dir.path());
    m_def->addParameter("code", "12345");
    m_eval = new XReportEvaluator;
    m_eval->setReportDef(m_def);
}

void TestReportItemValues::cleanup()
{
    // The evaluator was given the definition, so it goes first and never outlives it.
    delete m_eval;
    delete m_def;
}

void TestReportItemValues::textFromDataSource()
{
    XReportTextItem item(m_def);
    item.itemData()->setResourceType(XReportItemData::DataSource);
    // For this resource type the item's text is a reference of the form source.column, not text to
    // print.
    item.setText("ds.name");
    // Plants an old value to show that evaluating a text item clears it: the result goes to the
    // content text and the document, and the value ends up invalid.
    item.itemData()->valueRef().setValue("stale");
    QVERIFY(m_eval->evaluateTextItem(&item));
    QCOMPARE(item.contentText(), QString("Alice"));
    QVERIFY(!item.itemData()->value().value().isValid());
    QCOMPARE(item.document()->toPlainText(), QString("Alice"));
}

void TestReportItemValues::textFromFileWithTokens()
{
    XReportTextItem item(m_def);
    item.itemData()->setResourceType(XReportItemData::File);
    // The parameter token is replaced first, giving the path of a.html in the temporary folder,
    // and that file is then read.
    item.setText("$P{dir}/a.html");
    QVERIFY(m_eval->evaluateTextItem(&item));
    QCOMPARE(item.contentText(), QString("<b>from file</b>\n"));
    // The content text keeps the raw file with its tags and line break, while the document has
    // parsed the HTML. The trim removes white space that the trailing line break may leave.
    QCOMPARE(item.document()->toPlainText().trimmed(), QString("from file"));

    // An unreadable file leaves the content as it was.
    item.setText("$P{dir}/none.html");
    QVERIFY(m_eval->evaluateTextItem(&item));
    QCOMPARE(item.contentText(), QString("<b>from file</b>\n"));
}

void TestReportItemValues::textFromFileWithoutTokens()
{
    XReportTextItem item(m_def);
    item.itemData()->setResourceType(XReportItemData::File);
    // The path names an existing file but holds no token. The item's own content must survive, so
    // evaluation does not load the file here.
    item.setText(m_dir.filePath("a.html"));
    item.setContentText("own");
    QVERIFY(m_eval->evaluateTextItem(&item));
    QCOMPARE(item.contentText(), QString("own"));
}

void TestReportItemValues::textFileFromDataSource()
{
    XReportTextItem item(m_def);
    item.itemData()->setResourceType(XReportItemData::FileFromDs);
    // The column's value is taken as the path, so each row can bring its own file.
    item.setText("ds.file");
    QVERIFY(m_eval->evaluateTextItem(&item));
    QCOMPARE(item.document()->toPlainText().trimmed(), QString("from file"));

    // The second row names a file that does not exist. Evaluation still returns true, and the
    // message with the full path goes into the document.
    m_ds->next();
    QVERIFY(m_eval->evaluateTextItem(&item));
    QCOMPARE(item.document()->toPlainText(), QString("File not found: ") + m_dir.filePath("missing.html"));
}

void TestReportItemValues::textFromParameter()
{
    XReportTextItem item(m_def);
    item.itemData()->setResourceType(XReportItemData::Param);
    item.setText("doc");
    QVERIFY(m_eval->evaluateTextItem(&item));
    QCOMPARE(item.contentText(), QString("<i>param text</i>"));

    // An unknown parameter is no failure of the evaluation either. The message appears in the
    // document only; the content text keeps the result of the call before.
    item.setText("nope");
    QVERIFY(m_eval->evaluateTextItem(&item));
    QCOMPARE(item.document()->toPlainText(), QString("Parameter not found: nope"));
    QCOMPARE(item.contentText(), QString("<i>param text</i>"));
}

void TestReportItemValues::textTemplate()
{
    XReportTextItem item(m_def);
    item.itemData()->setResourceType(XReportItemData::Static);
    // A static text is taken as a template with this flag. The data token becomes the row's name
    // and the script part its result, so 1 + 1 prints as 2.
    item.itemData()->setTemplate(true);
    item.setContentText("Hello $D{ds.name} <% 1 + 1 %>");
    QVERIFY(m_eval->evaluateTextItem(&item));
    QCOMPARE(item.document()->toPlainText(), QString("Hello Alice 2"));
    // The template itself stays for the next row.
    m_ds->next();
    QVERIFY(m_eval->evaluateTextItem(&item));
    QCOMPARE(item.document()->toPlainText(), QString("Hello Bob 2"));
    QCOMPARE(item.contentText(), QString("Hello $D{ds.name} <% 1 + 1 %>"));
}

void TestReportItemValues::textToOutString()
{
    XReportTextItem item(m_def);
    item.itemData()->setResourceType(XReportItemData::DataSource);
    item.setText("ds.name");
    // A marker in the document. When a string is passed for the output, the result goes there and
    // the document must still show the marker.
    item.setHtmlWithColor("before");
    QString out;
    QVERIFY(m_eval->evaluateTextItem(&item, &out));
    QCOMPARE(out, QString("Alice"));
    QCOMPARE(item.document()->toPlainText(), QString("before"));
}

void TestReportItemValues::imageReloadedOnlyWhenChanged()
{
    XReportImageItem item(m_def);
    item.itemData()->setResourceType(XReportItemData::DataSource);
    item.setText("ds.picture");
    QVERIFY(m_eval->evaluateImageItem(&item));
    QVERIFY(!item.image().isNull());
    QCOMPARE(item.image().toImage().pixelColor(1, 1), QColor(Qt::red));

    // The same picture on the next row: nothing is loaded again.
    item.imageData()->pixmap = QPixmap();
    m_ds->next();
    QVERIFY(m_eval->evaluateImageItem(&item));
    // The pixmap was emptied by hand, so it stays null only if evaluation skipped the load; a
    // reload would have made it red again.
    QVERIFY(item.image().isNull());

    // The third row's picture is blue, so its bytes differ from those last loaded and the item
    // must load again.
    m_ds->next();
    QVERIFY(m_eval->evaluateImageItem(&item));
    QCOMPARE(item.image().toImage().pixelColor(1, 1), QColor(Qt::blue));
}

void TestReportItemValues::graphText()
{
    XReportGraphItem item(m_def);
    item.itemData()->setResourceType(XReportItemData::DataSource);
    item.setText("ds.name");
    QVERIFY(m_eval->evaluateGraphItem(&item));
    QCOMPARE(item.graphText(), QString("Alice"));
    // Unlike a text item, a graph item also keeps the result as its value.
    QCOMPARE(item.itemData()->value().value().toString(), QString("Alice"));

    XReportGraphItem other(m_def);
    other.itemData()->setResourceType(XReportItemData::Param);
    // The definition has the parameters doc, dir and code, so this name finds none. Evaluation
    // returns true and leaves the graph text alone.
    other.setText("ds.name");
    other.setGraphText("kept");
    QVERIFY(m_eval->evaluateGraphItem(&other));
    QCOMPARE(other.graphText(), QString("kept"));
}

void TestReportItemValues::barcodeValues_data()
{
    QTest::addColumn<int>("resource");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("data source") << int(XReportItemData::DataSource) << "ds.name" << "Alice";
    QTest::newRow("parameter") << int(XReportItemData::Param) << "code" << "12345";
    // The token is replaced before the script runs: '12345'.length is 5, and twice that is 10.
    QTest::newRow("expression") << int(XReportItemData::Exp) << "'$P{code}'.length * 2" << "10";
    // The value is say "hi", 8 characters with its quotes. Put in unescaped, its first quote would
    // end the script's string literal early.
    QTest::newRow("expression with quote in value") << int(XReportItemData::Exp) << "\"$D{ds.quote}\".length"
                                                    << "8";
    // Tokens are replaced but nothing is run as a script, so the hyphens stay as text.
    QTest::newRow("template") << int(XReportItemData::Tpl) << "N-$D{ds.name}-$P{code}" << "N-Alice-12345";
    // A static item is not evaluated: the value that barcodeValues() plants before the call
    // remains.
    QTest::newRow("static unchanged") << int(XReportItemData::Static) << "ds.name" << "start";
}

void TestReportItemValues::barcodeValues()
{
    QFETCH(int, resource);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    XReportBarcodeItem item(m_def);
    item.itemData()->setResourceType(resource);
    item.setText(text);
    // A known starting value tells a written result from an untouched one. Only the static row
    // expects it back.
    item.itemData()->valueRef().setValue(QStringLiteral("start"));
    QVERIFY(m_eval->evaluateBarcodeItem(&item));
    // Compared as text, so a script's number and a column's string go through the same check.
    QCOMPARE(item.itemData()->value().value().toString(), expected);
}

// QPixmap needs a GUI application object, which this main creates before the slots run. The moc
// file is included below because the class with Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestReportItemValues)
#include "tst_report_itemvalues.moc"
