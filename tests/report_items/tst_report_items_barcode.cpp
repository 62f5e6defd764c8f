// Barcode item with the real zint and a recording stand-in, and the painter
// of zint's SVG.
#include "itemtestsupport.h"

#include "xreportbarcodeitem.h"
#include "xreportevaluator.h"
#include "xreportsvgbarcodereader.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace ItemTests;

namespace {

// A shell script that takes the place of zint. It logs one argument per line and closes each run
// with "--". A file named by --input is copied aside, since the item deletes it after the run.
// FAKE_ZINT_MODE chooses the ending: a long sleep, a silent failure, an error on stderr, or by
// default a small SVG. cat and sleep are called by full path because the tests cut PATH down to
// the script's folder. exec lets the sleep replace the shell, so killing the process also ends the
// sleep.
const char fakeZint[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do\n"
    "  printf '%s\\n' \"$a\" >> \"$FAKE_ZINT_LOG\"\n"
    "  case \"$a\" in --input=*) /bin/cat \"${a#--input=}\" > \"$FAKE_ZINT_LOG.input\";; esac\n"
    "done\n"
    "echo '--' >> \"$FAKE_ZINT_LOG\"\n"
    "case \"$FAKE_ZINT_MODE\" in\n"
    "  sleep) exec /bin/sleep 20;;\n"
    "  empty) exit 1;;\n"
    "  lower) echo 'error: bad data' >&2; exit 2;;\n"
    "  *) echo '<svg width=\"10\" height=\"10\"><g fill=\"#000000\"><rect x=\"0\" y=\"0\" width=\"5\" height=\"10\"/></g></svg>';;\n"
    "esac\n";

// Wraps the given elements in a document with a black group fill, which elements without a fill of
// their own inherit. The default size of 200 by 100 makes the scales in the painter tests easy to
// work out.
QByteArray svg(const QByteArray &body, int width = 200, int height = 100)
{
    return "<?xml version=\"1.0\" standalone=\"no\"?>\n<svg width=\"" + QByteArray::number(width) + "\" height=\""
        + QByteArray::number(height) + "\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">\n"
        + "<desc>test</desc>\n<g id=\"barcode\" fill=\"#000000\">\n" + body + "</g>\n</svg>\n";
}

// Coordinates are cut to whole pixels, and the colour is opaque, so it compares directly with the
// named Qt colours.
QColor pixel(const QImage &image, double x, double y)
{
    return QColor(image.pixel(int(x), int(y)));
}

} // namespace

// The environment decides what a test runs: with m_fakeDir as PATH the recording script is
// started, otherwise the installed zint. The slots whose names begin with svg start no process and
// feed hand-written documents straight to XReportSvgBarcodeReader. init() gives each slot and data
// row a new definition and an empty log, and cleanup() restores the search path and the time
// limit.
class TestReportItemsBarcode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void attributes();
    void arguments_data();
    void arguments();

    void realEan13();
    void realQrCodeWithText();
    void realErrorIsDrawn();
    void rotatedOnce();
    void missingProgram();
    void failedRunDropsPreviousSymbol();
    void timeout();
    void lowerCaseError();
    void emptyCodeStartsNothing();
    void rerunOnlyWhenValueChanges();
    void programFromRegistryFolder();
    void maxiCodeNotDrawn();
    void outputs();

    void svgScale_data();
    void svgScale();
    void svgColours();
    void svgTextOffStopsAtText();
    void svgTextCentred();
    void svgUnknownElementEnds();
    void svgErrors_data();
    void svgErrors();

private:
    XReportBarcodeItem *single(const QString &element);
    QStringList fakeCalls() const;

    XReportDef *m_def = nullptr;
    QTemporaryDir m_config;
    QTemporaryDir m_fakeDir;
    QString m_log;
    QByteArray m_path;
};

void TestReportItemsBarcode::initTestCase()
{
    // The definition reads the barcode program's folder from the suite's
    // registry file in the settings folder: give the test a folder of its own.
    QVERIFY(m_config.isValid());
    // Set here because initTestCase() runs before init() creates the first definition, which would
    // otherwise read the user's own settings.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    qputenv("HOME", m_config.path().toLocal8Bit());
    QVERIFY(m_fakeDir.isValid());
    QFile script(m_fakeDir.filePath("zint"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(fakeZint);
    script.close();
    // The script is started as a program in its own right, so it needs the execute bit.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_log = m_fakeDir.filePath("calls.log");
    qputenv("FAKE_ZINT_LOG", m_log.toLocal8Bit());
    // Saved before a test replaces it; cleanup() puts it back.
    m_path = qgetenv("PATH");
    // A failure in initTestCase() stops the whole suite, so a missing zint shows up here once and
    // not as many odd failures later.
    QVERIFY2(!QStandardPaths::findExecutable("zint").isEmpty(), "the zint program must be installed");
}

void TestReportItemsBarcode::init()
{
    m_def = new XReportDef;
    // With the log gone, fakeCalls() counts only the runs of the current test.
    QFile::remove(m_log);
    QFile::remove(m_log + ".input");
    qunsetenv("FAKE_ZINT_MODE");
}

void TestReportItemsBarcode::cleanup()
{
    delete m_def;
    m_def = nullptr;
    qputenv("PATH", m_path);
    // The limit is static and so shared by all items; without this reset the 300 ms from timeout()
    // would also apply to the real zint in later tests.
    XReportBarcodeItem::setProcessTimeout(30000);
}

// Gives the first item of the report header, or null if nothing was loaded or the item is of
// another kind. The item stays with the definition, so the tests do not delete it.
XReportBarcodeItem *TestReportItemsBarcode::single(const QString &element)
{
    const QList<XReportItem *> items = load(m_def, report(element));
    return items.isEmpty() ? nullptr : dynamic_cast<XReportBarcodeItem *>(items.first());
}

// Turns the log into one string per run, the arguments joined by blanks: the lines --direct,
// --data=1 and -- become "--direct --data=1". No log file means no run and gives an empty list.
// The joining hides where an argument with blanks ends, so arguments() reads the log itself.
QStringList TestReportItemsBarcode::fakeCalls() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList calls;
    QStringList current;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // A run counts once its closing mark is written; lines after the last mark are dropped.
        if (line == "--") {
            calls << current.join(QLatin1Char(' '));
            current.clear();
        } else if (!line.isEmpty()) {
            current << QString::fromUtf8(line);
        }
    }
    return calls;
}

void TestReportItemsBarcode::attributes()
{
    // The recording script serves here because the number of runs matters, not the symbol.
    qputenv("PATH", m_fakeDir.path().toLocal8Bit());
    XReportBarcodeItem *item = single(
        "<barcode posX=\"1\" posY=\"2\" width=\"40\" height=\"20\" barcodeType=\"EANX\" code=\"123\" heightFactor=\"5\" "
        "heightRatio=\"7\" whiteSpace=\"2\" borderType=\"1\" borderWidth=\"3\" rotation=\"90\" cols=\"4\" vers=\"5\" "
        "secure=\"6\" mode=\"2\" foreColor=\"#ff0000\" backColor=\"yellow\" scale=\"2.5\" primary=\"p\" showText=\"no\">ds.col</barcode>");
    QVERIFY(item);
    const XReportBarcodeData *d = item->barcodeData();
    // The name EANX is turned into zint's number for the symbology.
    QCOMPARE(d->barcodeType, 13);
    QCOMPARE(item->code(), QVariant("123"));
    // Both heightFactor and heightRatio are given; the 7 shows that heightRatio supplies the
    // value.
    QCOMPARE(d->heightRatio, 7);
    QCOMPARE(d->whiteSpace, 2);
    QCOMPARE(d->borderType, 1);
    QCOMPARE(d->borderWidth, 3);
    QCOMPARE(d->rotation, 90);
    QCOMPARE(d->columns, 4);
    QCOMPARE(d->version, 5);
    QCOMPARE(d->securityLevel, 6);
    QCOMPARE(d->mode, 2);
    QCOMPARE(d->foreColor, QColor(Qt::red));
    QCOMPARE(d->backColor, QColor(Qt::yellow));
    QCOMPARE(d->scale, 2.5);
    QCOMPARE(d->primaryMessage, QString("p"));
    QVERIFY(!d->showText);
    QCOMPARE(item->text(), QString("ds.col"));
    QCOMPARE(fakeCalls().size(), 1); // reading runs the program once

    // Two more names and the plain number all have to lead to the same type.
    for (const char *name : { "EAN", "EAN13", "13" }) {
        item = single(QStringLiteral("<barcode barcodeType=\"%1\"/>").arg(QLatin1String(name)));
        QCOMPARE(item->barcodeData()->barcodeType, 13);
    }
    item = single("<barcode barcodeType=\"QRCODE\"/>");
    // QRCODE is not a name the definition reader maps, so the type becomes 0. A QR code is chosen
    // by its number, as in the next element.
    QCOMPARE(item->barcodeData()->barcodeType, 0);
    item = single("<barcode barcodeType=\"58\" showText=\"1\"/>");
    QCOMPARE(item->barcodeData()->barcodeType, 58);
    QVERIFY(item->barcodeData()->showText);
    // Neither the element's attributes nor its text supplied a code, so the item counts as empty.
    QVERIFY(item->isEmpty());
}

void TestReportItemsBarcode::arguments_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QStringList>("expected");

    // Rows that set no barcode type start with these arguments, so 13 is also the default type.
    const QStringList head = { "--barcode=13", "--direct", "--filetype=svg" };
    QTest::newRow("defaults") << "code=\"503102187159\"" << head + QStringList{ "--data=503102187159" };
    // Only a colour that differs from the default is passed: red bars add --fg and no --bg. The
    // value goes out as lower-case hex without the hash.
    QTest::newRow("red on default background") << "code=\"1\" foreColor=\"red\""
                                               << head + QStringList{ "--fg=ff0000", "--data=1" };
    QTest::newRow("background") << "code=\"1\" backColor=\"#0000FF\"" << head + QStringList{ "--bg=0000ff", "--data=1" };
    QTest::newRow("bind with border") << "code=\"1\" borderType=\"1\" borderWidth=\"2\""
                                      << head + QStringList{ "--bind", "--border=2", "--data=1" };
    // The border width is sent along with the border type even when it is 0.
    QTest::newRow("box") << "code=\"1\" borderType=\"2\"" << head + QStringList{ "--box", "--border=0", "--data=1" };
    // Type 3 has no switch of its own, unlike bind for 1 and box for 2, so only the width is
    // passed.
    QTest::newRow("other border only width") << "code=\"1\" borderType=\"3\" borderWidth=\"4\""
                                             << head + QStringList{ "--border=4", "--data=1" };
    // Fixes the order of the options. The scale attribute is set too but must not appear: the
    // arguments carry a scale for MaxiCode only, and there it is 10.
    QTest::newRow("every option in order")
        << "code=\"1\" heightRatio=\"30\" whiteSpace=\"5\" rotation=\"180\" cols=\"2\" vers=\"3\" secure=\"4\" primary=\"a b\" mode=\"6\" scale=\"3\""
        << head + QStringList{ "--height=30", "--whitesp=5", "--rotate=180", "--cols=2", "--vers=3", "--secure=4",
                               "--primary=a b", "--mode=6", "--data=1" };
    QTest::newRow("maxicode") << "barcodeType=\"57\" code=\"1\""
                              << QStringList{ "--barcode=57", "--direct", "--filetype=svg", "--scale=10", "--data=1" };
    // The XML entities become plain quotes, and the blanks and the semicolon must not split the
    // value.
    QTest::newRow("blanks and quotes stay one argument") << "code=\"a &quot;b&quot; ;c\""
                                                         << head + QStringList{ "--data=a \"b\" ;c" };
}

void TestReportItemsBarcode::arguments()
{
    QFETCH(QString, attributes);
    QFETCH(QStringList, expected);
    qputenv("PATH", m_fakeDir.path().toLocal8Bit());
    XReportBarcodeItem *item = single(QStringLiteral("<barcode %1/>").arg(attributes));
    QVERIFY(item);
    QCOMPARE(item->zintArguments(), expected);
    // Each argument reaches the program as it is: no shell in between.
    QFile log(m_log);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QByteArray expectedLog;
    for (const QString &arg : expected)
        expectedLog += arg.toUtf8() + '\n';
    // The raw log keeps one line per argument, so a split argument would show. The single closing
    // mark also proves that loading the element ran the program exactly once.
    QCOMPARE(log.readAll(), expectedLog + "--\n");
}

void TestReportItemsBarcode::realEan13()
{
    // Twelve digits are given and zint adds the check digit: 21 + 3 × 21 is 84, so 6 completes the
    // code. Below the bars the first digit, 5, stands apart and the left half reads 031021, the
    // group looked for in the SVG.
    XReportBarcodeItem *item = single("<barcode posX=\"10\" posY=\"10\" width=\"50\" height=\"25\" code=\"503102187159\"/>");
    QVERIFY(item);
    QVERIFY(item->svg().startsWith("<?xml"));
    QVERIFY(item->svg().contains("<svg width="));
    QVERIFY(item->svg().contains("<rect"));
    QVERIFY(item->svg().contains("031021")); // the human-readable digits

    ImageOutput output(XReportOutput::ImageOutput, 200, QSize(700, 400));
    item->renderTo(&output, QPointF(0, 0));
    QCOMPARE(output.rendered.size(), 1);
    const QRect rect = output.rendered.first().second.toRect();
    // Millimetres at 200 dpi: 10 mm is 78.7 pixels, 50 mm is 393.7 and 25 mm is 196.9, each
    // rounded to whole pixels.
    QCOMPARE(rect, QRect(79, 79, 394, 197));
    const QImage image = output.finished();
    const double inside = inkShare(image, rect);
    // Bars and gaps share the area, so an empty or a solid rectangle fails.
    QVERIFY2(inside > 0.2 && inside < 0.8, qPrintable(QString::number(inside)));
    QCOMPARE(inkShare(image, QRect(0, 0, image.width(), rect.top() - 1)), 0.0);
    // Starting at right() + 3 leaves two columns for soft edges. The rectangle reaches past the
    // image, which inkShare() clips.
    QCOMPARE(inkShare(image, QRect(rect.right() + 3, 0, image.width(), image.height())), 0.0);
    QCOMPARE(inkShare(image, QRect(0, rect.bottom() + 3, image.width(), image.height())), 0.0);

    // The bars alternate along a line across the symbol.
    int changes = 0;
    bool dark = false;
    // A third of the way down the line crosses the bars and stays clear of the digits.
    const int y = rect.top() + rect.height() / 3;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        const bool d = qGray(image.pixel(x, y)) < 128;
        if (d != dark)
            ++changes;
        dark = d;
    }
    // Each bar gives two changes, so 30 bars give about 60. The limit of 50 leaves room for a few
    // that blur together at this size.
    QVERIFY2(changes >= 50, qPrintable(QString::number(changes))); // 30 bars and more

    // With the text off, only bars: the text row under the bars is blank.
    XReportBarcodeItem *plain = single("<barcode posX=\"10\" posY=\"10\" width=\"50\" height=\"25\" showText=\"false\" code=\"503102187159\"/>");
    ImageOutput noText(XReportOutput::ImageOutput, 200, QSize(700, 400));
    plain->renderTo(&noText, QPointF(0, 0));
    const QImage withoutText = noText.finished();
    // The same symbol without its digits must leave less ink in the same rectangle.
    QVERIFY(inkShare(withoutText, rect) < inside);
}

void TestReportItemsBarcode::realQrCodeWithText()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Sends the item's data file to a folder of the test's own, so that the listing below can show
    // that nothing stayed behind.
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    XReportBarcodeItem *item = single(
        QString::fromUtf8("<barcode posX=\"10\" posY=\"10\" width=\"30\" height=\"30\" barcodeType=\"58\" "
                          "code=\"订单 4711 – Grüße\"/>"));
    // Undone before the second run below, which expects the data file under the default temporary
    // folder.
    qunsetenv("TMPDIR");
    QVERIFY(item);
    QVERIFY(item->svg().contains("<svg width="));
    // The code went through a private file, never the command line, and the
    // file is gone.
    QVERIFY(item->zintArguments("/x/f.txt").last() == QLatin1String("--input=/x/f.txt"));
    QVERIFY(!item->zintArguments("/x/f.txt").join(' ').contains(QString::fromUtf8("订单")));
    // Hidden files are listed as well, so a leftover with a leading dot would be found too.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    ImageOutput output(XReportOutput::PdfOutput, 200, QSize(400, 400));
    item->renderTo(&output, QPointF(0, 0));
    const QRect rect = output.rendered.first().second.toRect();
    const QImage image = output.finished();
    const double inside = inkShare(image, rect);
    QVERIFY2(inside > 0.2 && inside < 0.8, qPrintable(QString::number(inside)));
    QCOMPARE(inkShare(image, QRect(rect.right() + 3, 0, image.width(), image.height())), 0.0);

    // The data file holds the code as UTF-8.
    qputenv("PATH", m_fakeDir.path().toLocal8Bit());
    // Runs the already loaded item again, this time with the recording script, whose copy of the
    // input file survives after the item has removed its own.
    item->generateSvg();
    QFile input(m_log + ".input");
    QVERIFY(input.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(input.readAll()), QString::fromUtf8("订单 4711 – Grüße"));
    const QStringList calls = fakeCalls();
    QCOMPARE(calls.size(), 1);
    // The path must lie in the temporary folder and begin with the item's own prefix; with --data
    // absent, the code itself never reached the command line.
    QVERIFY(calls.first().contains("--input=" + QDir::tempPath() + "/barcodetext_"));
    QVERIFY(!calls.first().contains("--data="));
}

void TestReportItemsBarcode::realErrorIsDrawn()
{
    // EAN takes digits only, so zint refuses this code. Its message then stands where the SVG
    // would, and the painter prints it.
    XReportBarcodeItem *item = single("<barcode posX=\"10\" posY=\"10\" width=\"60\" height=\"30\" code=\"not digits\"/>");
    QVERIFY(item);
    QVERIFY(item->svg().startsWith("Error "));
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    item->renderTo(&output, QPointF(0, 0));
    const QRect rect = output.rendered.first().second.toRect();
    const QImage image = output.finished();
    QVERIFY(inkShare(image, rect) > 0); // the message is printed in the barcode's place
    QCOMPARE(inkShare(image, QRect(0, rect.bottom() + 2, image.width(), image.height())), 0.0);
}

void TestReportItemsBarcode::rotatedOnce()
{
    // zint turns the symbol; the painter draws it as it comes, so a quarter
    // turn gives horizontal bars inside the item's rectangle.
    XReportBarcodeItem *item = single("<barcode posX=\"10\" posY=\"10\" width=\"30\" height=\"60\" rotation=\"90\" "
                                      "showText=\"false\" code=\"503102187159\"/>");
    QVERIFY(item);
    QVERIFY(item->zintArguments().contains("--rotate=90"));
    ImageOutput output(XReportOutput::ImageOutput, 150, QSize(400, 600));
    item->renderTo(&output, QPointF(0, 0));
    const QRect rect = output.rendered.first().second.toRect();
    const QImage image = output.finished();
    // Counts the changes between light and dark along one line: down the middle of the rectangle,
    // or across it at a third of its height.
    auto changes = [&](bool vertical) {
        int count = 0;
        bool dark = false;
        const int n = vertical ? rect.height() : rect.width();
        for (int i = 0; i < n; ++i) {
            const QPoint p = vertical ? QPoint(rect.left() + rect.width() / 2, rect.top() + i)
                                      : QPoint(rect.left() + i, rect.top() + rect.height() / 3);
            const bool d = qGray(image.pixel(p)) < 128;
            if (d != dark)
                ++count;
            dark = d;
        }
        return count;
    };
    QVERIFY2(changes(true) >= 50, qPrintable(QString::number(changes(true))));
    // With horizontal bars, a line across stays within one bar or one gap, so hardly any changes
    // may occur, while the line down crosses every bar. A second turn by the painter would swap
    // the two counts.
    QVERIFY2(changes(false) <= 4, qPrintable(QString::number(changes(false))));
    QCOMPARE(inkShare(image, QRect(rect.right() + 3, 0, 400, 600)), 0.0);
    QCOMPARE(inkShare(image, QRect(0, rect.bottom() + 3, 400, 600)), 0.0);
}

void TestReportItemsBarcode::missingProgram()
{
    QTemporaryDir empty;
    // An empty folder as the whole search path makes zint impossible to find.
    qputenv("PATH", empty.path().toLocal8Bit());
    XReportBarcodeItem item(m_def);
    // Connected before generateSvg(), since the signal is sent during that call.
    QSignalSpy spy(m_def, &XReportDef::zintNotFound);
    item.itemData()->valueRef().setValue("503102187159");
    item.itemData()->setSize(QSizeF(40, 20));
    QVERIFY(!item.generateSvg());
    QCOMPARE(spy.count(), 1);
    QVERIFY(item.svg().isEmpty());
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    item.renderTo(&output, QPointF(0, 0));
    // With no SVG to draw, rendering puts a message in the barcode's place and does not leave it
    // blank.
    QVERIFY(inkShare(output.finished(), output.rendered.first().second.toRect()) > 0); // "Barcode error"
}

void TestReportItemsBarcode::failedRunDropsPreviousSymbol()
{
    // Rows of a label batch: the second row's code fails to print; its label
    // must not carry the first row's symbol.
    auto *ds = new TableSource("ds", { "code" }, { { "503102187159" }, { "400638133393" } }, m_def);
    // The element is read before the data source exists and carries no code, so the symbol first
    // appears with updateValue().
    XReportBarcodeItem *item = single("<barcode resource=\"datasource\" posX=\"0\" posY=\"0\" width=\"50\" height=\"25\">ds.code</barcode>");
    QVERIFY(item);
    ds->open();
    m_def->addDataSource(ds);
    XReportEvaluator evaluator;
    evaluator.setReportDef(m_def);
    item->updateValue(nullptr, &evaluator);
    QCOMPARE(item->code(), QVariant("503102187159"));
    QVERIFY(item->svg().contains("<rect"));

    QTemporaryDir empty;
    // Taking zint off the search path is what makes the second row fail; its code alone would
    // print. The item must take over the new code and drop the old SVG together.
    qputenv("PATH", empty.path().toLocal8Bit());
    ds->next();
    item->updateValue(nullptr, &evaluator);
    QCOMPARE(item->code(), QVariant("400638133393"));
    QVERIFY(item->svg().isEmpty());
    // The reader gets no painter because only its error state is asked for, which it works out
    // when it is constructed.
    XReportSvgBarcodeReader reader(nullptr, item->svg(), QRectF(0, 0, 10, 10));
    QVERIFY(reader.isErrorState());
    QCOMPARE(reader.errorText(), QString("Barcode error"));
}

void TestReportItemsBarcode::timeout()
{
    qputenv("PATH", m_fakeDir.path().toLocal8Bit());
    qputenv("FAKE_ZINT_MODE", "sleep");
    // The script sleeps for 20 seconds against a limit of 300 ms.
    XReportBarcodeItem::setProcessTimeout(300);
    XReportBarcodeItem item(m_def);
    item.itemData()->valueRef().setValue("123");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!item.generateSvg());
    // Five seconds allow for a slow machine but stay far below the 20, so the call cannot have
    // waited for the script to end.
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(item.svg().isEmpty());
}

void TestReportItemsBarcode::lowerCaseError()
{
    qputenv("PATH", m_fakeDir.path().toLocal8Bit());
    qputenv("FAKE_ZINT_MODE", "lower");
    XReportBarcodeItem item(m_def);
    item.itemData()->valueRef().setValue("123");
    QVERIFY(item.generateSvg()); // the program ran to its end
    // The script wrote nothing to stdout, so the text from stderr is kept as the result, line
    // break included.
    QCOMPARE(item.svg(), QByteArray("error: bad data\n"));
    qputenv("FAKE_ZINT_MODE", "empty");
    // An exit code of 1 without output still returns true: the result says that the program ran to
    // its end, not that there is a symbol. The message from the previous run must be gone.
    QVERIFY(item.generateSvg());
    QVERIFY(item.svg().isEmpty());
}

void TestReportItemsBarcode::emptyCodeStartsNothing()
{
    qputenv("PATH", m_fakeDir.path().toLocal8Bit());
    XReportBarcodeItem *item = single("<barcode posX=\"0\" posY=\"0\" width=\"40\" height=\"20\"/>");
    QVERIFY(item);
    QVERIFY(item->isEmpty());
    QVERIFY(!item->generateSvg());
    QVERIFY(fakeCalls().isEmpty());
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    item->renderTo(&output, QPointF(0, 0));
    // The item is still reported to the output with its rectangle; only the painting is left out.
    QCOMPARE(output.rendered.size(), 1);
    QCOMPARE(inkShare(output.finished(), output.image.rect()), 0.0);
}

void TestReportItemsBarcode::rerunOnlyWhenValueChanges()
{
    qputenv("PATH", m_fakeDir.path().toLocal8Bit());
    // The first value starts a run, its repetition does not, the 2 starts the second run, and the
    // empty value starts none but clears the symbol. That makes two runs for four rows.
    auto *ds = new TableSource("ds", { "code" }, { { "1" }, { "1" }, { "2" }, { "" } }, m_def);
    XReportBarcodeItem *item = single("<barcode resource=\"datasource\" width=\"40\" height=\"20\">ds.code</barcode>");
    ds->open();
    m_def->addDataSource(ds);
    XReportEvaluator evaluator;
    evaluator.setReportDef(m_def);
    QVERIFY(fakeCalls().isEmpty()); // no code yet at reading
    // open() already stands on the first row and next() returns false at the last, so the body
    // sees each of the four rows once.
    do
        item->updateValue(nullptr, &evaluator);
    while (ds->next());
    const QStringList calls = fakeCalls();
    QCOMPARE(calls.size(), 2);
    QVERIFY(calls.at(0).endsWith("--data=1"));
    QVERIFY(calls.at(1).endsWith("--data=2"));
    QVERIFY(item->svg().isEmpty()); // the empty last code cleared it
}

void TestReportItemsBarcode::programFromRegistryFolder()
{
    QDir(m_config.path()).mkpath("Talvern");
    QFile ini(m_config.filePath("Talvern/registry.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\qtZint.exe]\n"
              "Path=\"" + m_fakeDir.path().toLocal8Bit() + "\"\n");
    ini.close();
    // Created while the file is there. The file is then deleted, so the folder can only have been
    // read during construction.
    XReportDef def;
    QFile::remove(m_config.filePath("Talvern/registry.ini"));
    QCOMPARE(def.zintPath(), m_fakeDir.path());
    XReportBarcodeItem item(&def);
    // The program's name is joined to the configured folder; the item over m_def below shows the
    // bare name used without one.
    QCOMPARE(item.zintProgram(), m_fakeDir.filePath("zint"));
    item.itemData()->valueRef().setValue("77");
    QVERIFY(item.generateSvg()); // the search path still has the real zint
    // The logged call proves that the configured folder wins over the search path.
    QCOMPARE(fakeCalls().size(), 1);
    // m_def was created in init(), before the registry file was written, so it knows no folder and
    // leaves the program to the search path.
    QCOMPARE(XReportBarcodeItem(m_def).zintProgram(), QString("zint"));
}

void TestReportItemsBarcode::maxiCodeNotDrawn()
{
    // Type 57 runs the program like any other, with its fixed scale, but rendering only reports
    // the item and paints nothing.
    XReportBarcodeItem *item = single("<barcode posX=\"0\" posY=\"0\" width=\"40\" height=\"40\" barcodeType=\"57\" code=\"HELLO\"/>");
    QVERIFY(item);
    QVERIFY(item->zintArguments().contains("--scale=10"));
    ImageOutput output(XReportOutput::PreviewOutput, 96);
    item->renderTo(&output, QPointF(0, 0));
    QCOMPARE(output.rendered.size(), 1);
    QCOMPARE(inkShare(output.finished(), output.image.rect()), 0.0);
}

void TestReportItemsBarcode::outputs()
{
    XReportBarcodeItem *item = single("<barcode posX=\"10\" posY=\"10\" width=\"40\" height=\"20\" pinToRight=\"true\" code=\"503102187159\"/>");
    QVERIFY(item);
    // For these type codes renderTo() hands the item and its rectangle to renderItem() and draws
    // nothing itself, which the blank image shows.
    for (int type : { 7, 9, 11, 14, 4 }) {
        ImageOutput output(type, 96);
        item->renderTo(&output, QPointF(5, 5));
        QCOMPARE(output.rendered.size(), 1);
        // The offset counts in millimetres: 10 + 5 mm at 96 dpi is 56.7 pixels, rounded to 57. The
        // size of 40 by 20 mm gives 151 by 76.
        QCOMPARE(output.rendered.first().second, QRectF(57, 57, 151, 76)); // designed size, pins ignored
        QCOMPARE(inkShare(output.finished(), output.image.rect()), 0.0);
    }
    // Drawn without an output; the white corner shows that the pixmap gets a ground of its own.
    const QPixmap pixmap = item->toPixmap(QSize(200, 100));
    const QImage image = pixmap.toImage();
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::white));
    QVERIFY(inkShare(image, image.rect()) > 0.2);
}

// ---------------------------------------------------------------------------
// SVG painter

void TestReportItemsBarcode::svgScale_data()
{
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("bar");
    // The symbol is 200 by 100, so the smaller ratio counts: 100/200 is 0.5 against 100/100,
    // giving a bar of 100 by 50.
    QTest::newRow("width-bound") << QRectF(0, 0, 100, 100) << 0.5 << QRect(0, 0, 100, 50);
    // The height limits here: 400/200 is 2 but 100/100 is 1. The spare width stays on the right; a
    // centred symbol would start at 110 and not at 10.
    QTest::newRow("height-bound, left-aligned") << QRectF(10, 0, 400, 100) << 1.0 << QRect(10, 0, 200, 100);
}

void TestReportItemsBarcode::svgScale()
{
    QFETCH(QRectF, target);
    QFETCH(double, scale);
    QFETCH(QRect, bar);
    QImage image(500, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // One bar covers the whole symbol, so the inked area shows exactly where the symbol was
    // placed.
    XReportSvgBarcodeReader reader(&painter, svg("<rect x=\"0\" y=\"0\" width=\"200\" height=\"100\"/>\n"), target);
    QVERIFY(reader.paint(true));
    // Painting has to end before the image's pixels are read.
    painter.end();
    QCOMPARE(reader.scale(), scale);
    // A share of 1.0 means not a single white pixel within the expected rectangle.
    QCOMPARE(inkShare(image, bar), 1.0);
    QCOMPARE(inkShare(image, QRect(bar.right() + 2, 0, 500, 200)), 0.0);
    QCOMPARE(inkShare(image, QRect(0, bar.bottom() + 2, 500, 200)), 0.0);
}

void TestReportItemsBarcode::svgColours()
{
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The first bar takes the group's blue, while the second has a fill of its own that must win.
    // The pixel at x 15 lies in the gap between them.
    const QByteArray doc = "<svg width=\"200\" height=\"100\"><g fill=\"#0000FF\">"
                           "<rect x=\"0\" y=\"0\" width=\"10\" height=\"100\"/>"
                           "<rect x=\"20\" y=\"0\" width=\"10\" height=\"100\" fill=\"#FF0000\"/>"
                           "</g></svg>";
    XReportSvgBarcodeReader reader(&painter, doc, QRectF(0, 0, 200, 100));
    QVERIFY(reader.paint());
    painter.end();
    QCOMPARE(pixel(image, 5, 50), QColor(Qt::blue));
    QCOMPARE(pixel(image, 25, 50), QColor(Qt::red));
    QCOMPARE(pixel(image, 15, 50), QColor(Qt::white));
}

void TestReportItemsBarcode::svgTextOffStopsAtText()
{
    const QByteArray doc = svg("<rect x=\"0\" y=\"0\" width=\"10\" height=\"50\"/>\n"
                               "<text x=\"100\" y=\"90\" font-family=\"Liberation Sans\" font-size=\"20\">12345</text>\n"
                               "<rect x=\"150\" y=\"0\" width=\"10\" height=\"50\"/>\n");
    for (bool showText : { true, false }) {
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        XReportSvgBarcodeReader reader(&painter, doc, QRectF(0, 0, 200, 100));
        // Without text the reading ends at the text's end: the bar after it
        // is then an unexpected element of the document.
        QCOMPARE(reader.paint(showText), showText);
        painter.end();
        QCOMPARE(pixel(image, 5, 25), QColor(Qt::black));
        QCOMPARE(pixel(image, 155, 25) == QColor(Qt::black), showText);
        // The digits are centred at x 100 with their baseline at y 90. This rectangle surrounds
        // them and touches neither bar, as those lie at x 0 to 9 and 150 to 159 and end at y 50.
        QCOMPARE(inkShare(image, QRect(60, 60, 80, 35)) > 0, showText);
    }
}

void TestReportItemsBarcode::svgTextCentred()
{
    const QByteArray doc = svg("<text x=\"50\" y=\"60\" font-family=\"Liberation Sans\" font-size=\"30\" fill=\"#FF0000\"> 888 </text>\n",
                               100, 100);
    QImage image(300, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The target starts at x 100 with a scale of 1, so the text's x of 50 lands at 150 in the
    // image.
    XReportSvgBarcodeReader reader(&painter, doc, QRectF(100, 0, 100, 100));
    QVERIFY(reader.paint());
    painter.end();
    int left = -1;
    int right = -1;
    // Goes through the columns from left to right and leaves a column at its first coloured pixel;
    // left keeps the first such column and right the last.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
        }
    }
    // Also fails when nothing was drawn, since left is then still -1.
    QVERIFY(left > 100);
    // The digits 888 look the same from both sides, so the middle of their ink is the middle of
    // the text. Three pixels are allowed for the font's side spacing.
    QVERIFY2(qAbs((left + right) / 2.0 - 150) <= 3, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
    QCOMPARE(inkShare(image, QRect(0, 62, 300, 38)) < 0.02, true); // baseline at y 60
}

void TestReportItemsBarcode::svgUnknownElementEnds()
{
    const QByteArray doc = svg("<rect x=\"0\" y=\"0\" width=\"10\" height=\"50\"/>\n<circle cx=\"5\" cy=\"5\" r=\"5\"/>\n"
                               "<rect x=\"150\" y=\"0\" width=\"10\" height=\"50\"/>\n");
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    XReportSvgBarcodeReader reader(&painter, doc, QRectF(0, 0, 200, 100));
    // The return value is not compared; what counts is that the bar before the circle is drawn and
    // the one after it is not.
    reader.paint();
    painter.end();
    QCOMPARE(pixel(image, 5, 25), QColor(Qt::black));
    QCOMPARE(pixel(image, 155, 25), QColor(Qt::white));
}

void TestReportItemsBarcode::svgErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("errorState");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("ink");
    // With no bytes at all the reader falls back to its own message: painting returns false and
    // still leaves ink.
    QTest::newRow("empty") << QByteArray() << true << false << true;
    QTest::newRow("lower-case error") << QByteArray("error: no data") << true << false << true;
    QTest::newRow("zint's error") << QByteArray("Error 284: Invalid character in data") << true << false << true;
    QTest::newRow("other root") << QByteArray("<html><rect/></html>") << false << false << false;
    // Only text that starts like an error message, as in the two rows above, is printed. This text
    // does not, so it is read as XML, fails and leaves nothing behind.
    QTest::newRow("not xml") << QByteArray("zint: unrecognized option") << false << false << false;
    // A size that is zero or not a number draws nothing, yet the document is well formed, so
    // painting returns true.
    QTest::newRow("no size") << QByteArray("<svg width=\"0\" height=\"x\"><rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/></svg>")
                             << false << true << false;
    // The first 150 bytes end inside the opening g tag, so the XML breaks off before the bar is
    // reached.
    QTest::newRow("cut short") << svg("<rect x=\"0\" y=\"0\" width=\"10\" height=\"50\"/>").left(150) << false << false << false;
}

void TestReportItemsBarcode::svgErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, errorState);
    QFETCH(bool, result);
    QFETCH(bool, ink);
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    XReportSvgBarcodeReader reader(&painter, bytes, QRectF(0, 0, 200, 100));
    // Known from the constructor on, before painting starts.
    QCOMPARE(reader.isErrorState(), errorState);
    QCOMPARE(reader.paint(), result);
    painter.end();
    // Separates a printed message from a quiet failure, as painting returns false in both cases.
    QCOMPARE(inkShare(image, image.rect()) > 0, ink);
    if (bytes.isEmpty())
        QCOMPARE(reader.errorText(), QString("Barcode error"));
    else if (errorState)
        QCOMPARE(reader.errorText(), QString::fromUtf8(bytes));
}

// The main creates the application object that fonts and pixmaps need. The moc file below belongs
// to the test class in this .cpp; the helper classes with Q_OBJECT are declared in a header.
QTEST_MAIN(TestReportItemsBarcode)
#include "tst_report_items_barcode.moc"
