// Value formatter and engine utilities.
#include "xreportutils.h"
#include "xreportvalueformatter.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Runs table-driven and single-case checks of the value formatter and of the path, file,
// alignment, packing, list, random and statistics helpers. The formatter table stores a type code,
// a value, a bundle of settings and the expected text; one test body copies the bundle into a
// fresh formatter and compares its output. Defaults in the bundle let a row change just what it
// examines. The default locale, current directory, environment and application properties are
// process-wide, so values set in one test stay visible to later ones unless put back.
struct FormatSettings
{
    bool formatting = false;
    bool localized = false;
    // The sign carries meaning: positive pads on the left, negative pads on the right.
    int fieldWidth = 0;
    char format = 'f';
    int precision = -1;
    QChar fill = QLatin1Char(' ');
    bool blankIfZero = false;
    int justify = 0;
    QString dateFormat;
    QString arg;
    // Held as int because horizontal and vertical flags can be combined.
    int alignment = Qt::AlignLeft;
};
// Lets the struct travel inside a QVariant, which addColumn and QFETCH need; it must precede their
// first use.
Q_DECLARE_METATYPE(FormatSettings)

class TestReportFormat : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, so literals such as "3.5" do not depend on the machine's
    // regional settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void formatter_data();
    void formatter();
    void formatterLocalized();
    void formatterKeepsGivenTextForImages();
    void dataTypeNames();

    void expandPath_data();
    void expandPath();
    void expandPathRelativeToReport();
    void fileToString();
    void fileToStringMissingFile();
    void stringToFile();
    void alignIndex();
    void packPoint_data();
    void packPoint();
    void intLists();
    void randomString();
    void stdDeviation();
};

void TestReportFormat::formatter_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<FormatSettings>("settings");
    QTest::addColumn<QString>("expected");

    // Streaming copies the current state into the row, so s can be altered afterwards without
    // touching earlier rows. Settings carry over until s is reset.
    FormatSettings s;
    QTest::newRow("text") << 0 << QVariant("abc") << s << "abc";
    QTest::newRow("number plain") << 1 << QVariant(3.5) << s << "3.5";

    s = FormatSettings();
    s.formatting = true; s.precision = 2; s.fieldWidth = 10;
    QTest::newRow("number width precision") << 1 << QVariant(3.14159) << s << "      3.14";
    s.fieldWidth = -10;
    QTest::newRow("number left aligned width") << 1 << QVariant(3.14159) << s << "3.14      ";
    s.fieldWidth = 8; s.fill = QLatin1Char('*');
    // Precision 2 is still in force, so 2 becomes "2.00" and four fill characters bring it to 8.
    QTest::newRow("number fill") << 1 << QVariant(2) << s << "****2.00";
    s = FormatSettings();
    s.formatting = true; s.format = 'e'; s.precision = 1;
    QTest::newRow("number exponent") << 1 << QVariant(1234.0) << s << "1.2e+03";
    s = FormatSettings();
    s.formatting = true; s.precision = 0;
    // Numeric text is converted before rounding, so "41.6" at precision 0 gives "42".
    QTest::newRow("number from text") << 1 << QVariant("41.6") << s << "42";

    s = FormatSettings();
    s.blankIfZero = true; s.arg = "%1 mm"; s.justify = 6; s.fill = QLatin1Char('0');
    QTest::newRow("blank zero ignores template and width") << 1 << QVariant(0) << s << "";
    // Text that is not a number counts as zero here and is blanked too.
    QTest::newRow("blank zero non-number") << 1 << QVariant("abc") << s << "";
    // The template is applied before justification: 5 becomes "5 mm", four characters, and the
    // default left alignment appends two zeros to reach 6.
    QTest::newRow("blank zero keeps others") << 1 << QVariant(5) << s << "5 mm00";

    s = FormatSettings();
    // With no date format, the expected text comes from the locale's own short format, not from a
    // literal that could vary between Qt releases.
    QTest::newRow("date default short") << 2 << QVariant(QDate(2024, 3, 7)) << s
                                        << QDate(2024, 3, 7).toString(QLocale().dateFormat(QLocale::ShortFormat));
    s.dateFormat = "yyyy-MM-dd";
    QTest::newRow("date format") << 2 << QVariant(QDate(2024, 3, 7)) << s << "2024-03-07";
    QTest::newRow("date from text") << 2 << QVariant("2024-03-07") << s << "2024-03-07";
    s.dateFormat = "hh:mm:ss";
    // A number under type 3 is read as seconds since midnight: 3661 = 3600 + 60 + 1, hence
    // 01:01:01.
    QTest::newRow("seconds after midnight") << 3 << QVariant(3661) << s << "01:01:01";
    QTest::newRow("seconds as double") << 3 << QVariant(3661.0) << s << "01:01:01";
    QTest::newRow("seconds as 64-bit") << 3 << QVariant(qlonglong(59)) << s << "00:00:59";
    s.dateFormat.clear();
    // Unlike type 2, a number of seconds has no fallback format and yields empty text.
    QTest::newRow("seconds without format") << 3 << QVariant(3661) << s << "";
    s.dateFormat = "yyyy-MM-dd hh:mm";
    QTest::newRow("datetime format") << 3 << QVariant(QDateTime(QDate(2024, 1, 2), QTime(13, 5))) << s
                                     << "2024-01-02 13:05";

    s = FormatSettings();
    QTest::newRow("bool true") << 4 << QVariant(true) << s << "true";
    QTest::newRow("bool false") << 4 << QVariant(0) << s << "false";

    s = FormatSettings();
    s.arg = "%1 mm";
    QTest::newRow("template") << 0 << QVariant("12") << s << "12 mm";
    s.arg = "no placeholder";
    QTest::newRow("template without percent ignored") << 0 << QVariant("12") << s << "12";

    s = FormatSettings();
    s.justify = 8; s.fill = QLatin1Char('0'); s.alignment = Qt::AlignRight;
    QTest::newRow("justify right") << 0 << QVariant(42) << s << "00000042";
    // The vertical flag must not disturb the horizontal choice; the zeros now follow the value.
    s.alignment = Qt::AlignLeft | Qt::AlignTop;
    QTest::newRow("justify left") << 0 << QVariant(42) << s << "42000000";
    // Centring adds no padding, although the justify width is still 8.
    s.alignment = Qt::AlignHCenter;
    QTest::newRow("justify centre unchanged") << 0 << QVariant(42) << s << "42";
    s.alignment = Qt::AlignRight;
    // Ten characters exceed the width of 8; the width is a minimum, not a limit.
    QTest::newRow("longer text never cut") << 0 << QVariant("1234567890") << s << "1234567890";
}

void TestReportFormat::formatter()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(FormatSettings, settings);
    QFETCH(QString, expected);

    XReportValueFormatter f(type, value);
    f.setNumberFormatting(settings.formatting);
    f.setLocalized(settings.localized);
    f.setFieldWidth(settings.fieldWidth);
    f.setFormatChar(settings.format);
    f.setPrecision(settings.precision);
    f.setFillChar(settings.fill);
    f.setBlankIfZero(settings.blankIfZero);
    f.setJustifyWidth(settings.justify);
    f.setDateFormat(settings.dateFormat);
    f.setArgTemplate(settings.arg);
    f.setAlignment(settings.alignment);
    QCOMPARE(f.formattedText(), expected);
}

void TestReportFormat::formatterLocalized()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Created while German is the default locale, which supplies the dot for thousands and the
    // comma for decimals.
    XReportValueFormatter f(1, 1234.5);
    f.setNumberFormatting(true);
    f.setPrecision(2);
    f.setLocalized(true);
    QCOMPARE(f.formattedText(), QString("1.234,50"));
    // Reusing the object shows that the text is worked out again after a setting changes, and that
    // unlocalized output ignores the German default.
    f.setLocalized(false);
    QCOMPARE(f.formattedText(), QString("1234.50"));
    // Puts back the locale that the other tests' literals rely on.
    QLocale::setDefault(QLocale::c());
}

void TestReportFormat::formatterKeepsGivenTextForImages()
{
    XReportValueFormatter f(5, QVariant("ignored"));
    QString text = "given";
    // Type 5 leaves the caller's string as it was instead of replacing it with the value.
    f.format(text);
    QCOMPARE(text, QString("given"));
    XReportValueFormatter c(6, QVariant(1));
    QCOMPARE(c.formattedText(), QString());
}

void TestReportFormat::dataTypeNames()
{
    // Letter case in the name does not matter, and an unknown name gives -1.
    QCOMPARE(XReportValueFormatter::dataTypeFromName("NUM"), 1);
    QCOMPARE(XReportValueFormatter::dataTypeFromName("DateTime"), 3);
    QCOMPARE(XReportValueFormatter::dataTypeFromName("cust"), 6);
    QCOMPARE(XReportValueFormatter::dataTypeFromName("money"), -1);
}

void TestReportFormat::expandPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // An http address skips both placeholder expansion and trimming, so its trailing spaces
    // survive; the "home" row shows other paths being trimmed.
    QTest::newRow("http untouched") << "http://host/{TEMP}/a  " << "http://host/{TEMP}/a  ";
    QTest::newRow("temp") << "{TEMP}/x.txt" << QDir::tempPath() + "/x.txt";
    QTest::newRow("percent temp") << "%TEMP%/x.txt" << QDir::tempPath() + "/x.txt";
    QTest::newRow("home") << " {HOME}/a " << QDir::homePath() + "/a";
    QTest::newRow("curr") << "{CURR}/b" << QDir::currentPath() + "/b";
    QTest::newRow("xreport dir") << "{XREPORT_DIR}/c" << "/opt/xr/c";
    QTest::newRow("root") << "{ROOT}/d" << "/srv/root/d";
}

void TestReportFormat::expandPath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The last two rows depend on these: {XREPORT_DIR} resolves from the environment, {ROOT} from
    // an application property.
    qputenv("XREPORT_DIR", "/opt/xr");
    QCoreApplication::instance()->setProperty("XREPORT_ROOT_DIR", "/srv/root");
    QCOMPARE(XReportUtils::expandedPath(path), expected);
    // The in-place variant must agree with the returning one; path is a local copy, so changing it
    // is harmless.
    XReportUtils::expandPath(path);
    QCOMPARE(path, expected);
}

void TestReportFormat::expandPathRelativeToReport()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString old = QDir::currentPath();
    // Relative names are looked up from the current directory, so an empty temporary one decides
    // which files exist.
    QDir::setCurrent(work.path());
    QFile existing("here.txt");
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    // Just the folder part is stored; "def.xml" is dropped.
    XReportUtils::setPathProperty("REPORT_PATH", "/reports/sub/def.xml");
    QCOMPARE(QCoreApplication::instance()->property("REPORT_PATH").toString(), QString("/reports/sub"));
    // A relative name not found in the current directory is placed under the report folder, with
    // no need for the result to exist.
    QCOMPARE(XReportUtils::expandedPath("missing.txt"), QString("/reports/sub/missing.txt"));
    QCOMPARE(XReportUtils::expandedPath("here.txt"), QString("here.txt"));
    QCOMPARE(XReportUtils::expandedPath("/abs/missing.txt"), QString("/abs/missing.txt"));

    // No report folder known: a relative name stays relative.
    QCoreApplication::instance()->setProperty("REPORT_PATH", QVariant());
    QCOMPARE(XReportUtils::expandedPath("missing.txt"), QString("missing.txt"));
    // Leaves the temporary directory before its destructor removes it, since some platforms refuse
    // to delete the current directory.
    QDir::setCurrent(old);
}

void TestReportFormat::fileToString()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("t.txt");
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("first\n\nthird\n");
    f.close();
    QString text = "old";
    // Spaces around the file name are trimmed before opening.
    QVERIFY(XReportUtils::fileToString("  " + name + "  ", text));
    // The old content is replaced and the empty line is dropped.
    QCOMPARE(text, QString("first\nthird\n"));
}

void TestReportFormat::fileToStringMissingFile()
{
    QString text = "keep";
    // A blank name and an unopenable file both return false and leave the target string alone.
    QVERIFY(!XReportUtils::fileToString("   ", text));
    QVERIFY(!XReportUtils::fileToString("/nonexistent/dir/file.txt", text));
    QCOMPARE(text, QString("keep"));
}

void TestReportFormat::stringToFile()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("out.txt");
    QVERIFY(XReportUtils::stringToFile(name, QString::fromUtf8("打印\nx"), "GBK"));
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // In GBK each of the two Chinese characters takes two bytes, while the newline and x take one,
    // six bytes in total.
    QCOMPARE(f.readAll(), QByteArray("\xb4\xf2\xd3\xa1\nx"));
    f.close();
    // Five bytes over the previous six prove that the file is truncated, as a leftover byte would
    // fail the comparison.
    QVERIFY(XReportUtils::stringToFile(name, "short", "UTF-8"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("short"));
    // Missing parent folders are not created; the call fails.
    QVERIFY(!XReportUtils::stringToFile(dir.filePath("no/such/dir/x.txt"), "x", "UTF-8"));
}

void TestReportFormat::alignIndex()
{
    // Left wins when both flags are set, and index 0 is also the answer when no horizontal flag is
    // present.
    QCOMPARE(XReportUtils::horizontalAlignToIndex(Qt::AlignLeft | Qt::AlignRight), 0);
    QCOMPARE(XReportUtils::horizontalAlignToIndex(Qt::AlignHCenter | Qt::AlignVCenter), 1);
    QCOMPARE(XReportUtils::horizontalAlignToIndex(Qt::AlignRight), 2);
    QCOMPARE(XReportUtils::horizontalAlignToIndex(Qt::AlignTop), 0);
    QCOMPARE(XReportUtils::indexToHorizontalAlign(1), int(Qt::AlignHCenter));
    QCOMPARE(XReportUtils::indexToHorizontalAlign(2), int(Qt::AlignRight));
    // An index outside the known range falls back to left.
    QCOMPARE(XReportUtils::indexToHorizontalAlign(7), int(Qt::AlignLeft));
}

void TestReportFormat::packPoint_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("positive") << 5 << 7;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("negative x") << -1 << 3;
    QTest::newRow("negative y") << 4 << -2;
    QTest::newRow("both negative") << -300 << -9;
    // Both coordinates must fit a signed 16-bit range; this row's key, -2147450881, still fits a
    // 32-bit int.
    QTest::newRow("limits") << 32767 << -32768;
}

void TestReportFormat::packPoint()
{
    QFETCH(int, x);
    QFETCH(int, y);
    const int key = XReportUtils::packPoint(x, y);
    // Packing is arithmetic, so a negative x borrows from the upper half: (-1, 3) gives 196607,
    // whose upper 16 bits hold 2. Unpacking has to undo that borrow to return 3.
    QCOMPARE(key, y * 65536 + x);
    QCOMPARE(XReportUtils::packedX(key), x);
    QCOMPARE(XReportUtils::packedY(key), y);
}

void TestReportFormat::intLists()
{
    QCOMPARE(XReportUtils::intListToString({}), QString());
    QCOMPARE(XReportUtils::intListToString({ 3, -1, 10 }), QString("3,-1,10"));
    QList<int> list{ 99 };
    XReportUtils::stringToIntList("1,,2,3-5,x,-4", list);
    // The earlier 99 is discarded and the empty item skipped, while "3-5" and "x" do not parse and
    // become 0; ranges are not expanded.
    QCOMPARE(list, QList<int>({ 1, 2, 0, 0, -4 }));
    XReportUtils::stringToIntList("", list);
    QVERIFY(list.isEmpty());
}

void TestReportFormat::randomString()
{
    const QString a = XReportUtils::randomString(5);
    QCOMPARE(a.size(), 5);
    QVERIFY(QRegularExpression("^[0-9A-Z]{5}$").match(a).hasMatch());
    QCOMPARE(XReportUtils::randomString(0), QString());
    // Two equal strings of this length would in practice mean a repeated random sequence.
    QVERIFY(XReportUtils::randomString(32) != XReportUtils::randomString(32));
}

void TestReportFormat::stdDeviation()
{
    // The mean is 5 and the squared deviations sum to 32; dividing by all 8 values gives 4, whose
    // root is 2. Dividing by 7 would give about 2.14.
    QCOMPARE(XReportUtils::stdDeviation({ 2, 4, 4, 4, 5, 5, 7, 9 }), 2.0);
    QCOMPARE(XReportUtils::stdDeviation({ 3 }), 0.0);
    // An empty list yields NaN, which is unequal even to itself under ==, hence isnan.
    QVERIFY(std::isnan(XReportUtils::stdDeviation({})));
}

// Creates a QCoreApplication without a GUI, which the property-based path tests need. The moc
// include follows because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestReportFormat)
#include "tst_report_format.moc"
