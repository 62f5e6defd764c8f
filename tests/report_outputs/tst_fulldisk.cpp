// Every file output on a full disk: the report runner writes into a small
// tmpfs (mounted in a mount namespace of its own, so nothing outside sees
// it) that already holds an earlier output of the same name. The run must
// fail with a message naming the file, exit non-zero, and leave the earlier
// file as it was, with no temporary file behind. Besides a disk that takes
// nothing or too little for the first write, a nearly full disk takes a
// large output part way: a write then gets only some of its bytes in, which
// must fail the run as well.

#include "outputstest.h"
#include "testsuites.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace OutputsTest;

class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outputsOnAFullDisk_data();
    void outputsOnAFullDisk();

private:
    QTemporaryDir m_dir;
    // The report and its text template, over a few rows and over many
    // (an output of well over 100 KB in every format).
    struct Report {
        QString definition;
        QString textTemplate;
    };
    Report m_small;
    Report m_large;
};

void TestFullDisk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!QFileInfo::exists(QDir(binDir()).filePath(QStringLiteral("xreport-run"))))
        QSKIP("the report runner is not built");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        QSKIP("unshare is not installed");
    // A mount namespace and a tmpfs need root (as the test run has).
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$0\""), m_dir.path()});
    QVERIFY(probe.waitForFinished(30000));
    if (probe.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("no private tmpfs here: ") + QString::fromLocal8Bit(probe.readAllStandardError())));

    const QString small = m_dir.filePath(QStringLiteral("small"));
    const QString large = m_dir.filePath(QStringLiteral("large"));
    QVERIFY(QDir().mkpath(small) && QDir().mkpath(large));
    m_small.definition = small + QStringLiteral("/orders.xml");
    m_large.definition = large + QStringLiteral("/orders.xml");
    QVERIFY(QFile::copy(fixture(QStringLiteral("orders.xml")), m_small.definition));
    // The large report: its detail named for the text template, and no
    // picture (the rows make the bulk).
    QString definition = readFile(fixture(QStringLiteral("orders.xml")));
    definition.replace(QStringLiteral("<detail datasource="), QStringLiteral("<detail id=\"Lines\" datasource="));
    definition.remove(QRegularExpression(QStringLiteral("<image [^\n]*</image>")));
    QVERIFY(definition.contains(QStringLiteral("id=\"Lines\"")) && !definition.contains(QStringLiteral("<image")));
    QVERIFY(writeFile(m_large.definition, definition.toUtf8()));
    QVERIFY(QFile::copy(fixture(QStringLiteral("orders.txt")), small + QStringLiteral("/orders.txt")));
    // Many rows that differ: a new customer every 20 rows, items, amounts.
    QByteArray rows = "customer;item;qty;amount\n";
    for (int i = 0; i < 1500; ++i) {
        rows += "Customer " + QByteArray::number(i / 20) + ";Frame part " + QByteArray::number(i * 7919 % 10007)
            + ";" + QByteArray::number(i % 13 + 1) + ";" + QByteArray::number(i * 37.25, 'f', 2) + "\n";
    }
    QVERIFY(writeFile(large + QStringLiteral("/orders.txt"), rows));

    // A text template whose document header alone is larger than what is
    // left on the disk.
    m_small.textTemplate = small + QStringLiteral("/orders.tpl");
    QByteArray text = "<!-- BEGIN {DH} -->\n";
    for (int i = 0; i < 400; ++i)
        text += "Order list, line " + QByteArray::number(i) + " of the header block\n";
    text += "<!-- END -->\n";
    QVERIFY(writeFile(m_small.textTemplate, text));
    // A short header and a line of about 80 characters per row.
    m_large.textTemplate = large + QStringLiteral("/orders.tpl");
    QVERIFY(writeFile(m_large.textTemplate,
                      "<!-- BEGIN {DH} -->\nOrder list\n<!-- END -->\n"
                      "<!-- BEGIN {D.Lines} -->\n"
                      "$F{item} | quantity $F{qty} | amount $F{amount} | checked against the order sheet\n"
                      "<!-- END -->\n"));
}

void TestFullDisk::outputsOnAFullDisk_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");     // the output file the runner is given
    QTest::addColumn<QString>("written");  // the file it writes (the image output numbers its pages)
    QTest::addColumn<int>("freeKb");       // what is left on the disk when the run starts
    QTest::addColumn<bool>("large");       // the report of many rows
    const struct {
        const char *kind;
        const char *file;
        const char *written;
    } outputs[] = {
        {"pdf", "r.pdf", "r.pdf"},
        {"text", "r.txt", "r.txt"},
        {"html", "r.html", "r.html"},
        {"excel-html", "r.xls", "r.xls"},
        {"image", "r.png", "r_p1.png"},
    };
    for (const auto &o : outputs) {
        QTest::addRow("%s, disk full", o.kind) << o.kind << o.file << o.written << 0 << false;
        QTest::addRow("%s, 4 KB left", o.kind) << o.kind << o.file << o.written << 4 << false;
        // A write cut short: part of it fits.
        QTest::addRow("%s, 24 KB left, large output", o.kind) << o.kind << o.file << o.written << 24 << true;
    }
}

void TestFullDisk::outputsOnAFullDisk()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, written);
    QFETCH(int, freeKb);
    QFETCH(bool, large);
    const Report &report = large ? m_large : m_small;

    QTemporaryDir work(m_dir.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(work.isValid());
    const QString disk = work.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    // The earlier output: a file of the same name from an earlier run.
    QByteArray earlier;
    for (int i = 0; i < 300; ++i)
        earlier += "earlier output " + QByteArray::number(i) + "\n";
    QVERIFY(writeFile(work.filePath(QStringLiteral("earlier")), earlier));

    // In the namespace: a 256 KB tmpfs with the earlier file, filled up to
    // `freeKb`; the run; then what is left is copied out before the
    // namespace (and its tmpfs) goes.
    const QString script = QStringLiteral(
        "set -u\n"
        "disk=$1; out=$2; kept=$3; free=$4; shift 4\n"
        "mount -t tmpfs -o size=256k tmpfs \"$disk\" || exit 90\n"
        "cp \"$kept/earlier\" \"$disk/$out\" || exit 91\n"
        "dd if=/dev/zero of=\"$disk/filler\" bs=4k 2>/dev/null\n"
        "if [ \"$free\" -gt 0 ]; then truncate -s -${free}k \"$disk/filler\" || exit 92; fi\n"
        "\"$@\" >\"$kept/stdout\" 2>\"$kept/stderr\"\n"
        "echo $? >\"$kept/status\"\n"
        "rm -f \"$disk/filler\"\n"
        "cp \"$disk/$out\" \"$kept/after\" 2>/dev/null\n"
        "ls -A \"$disk\" >\"$kept/listing\"\n");
    QStringList args{QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                     disk, written, work.path(), QString::number(freeKb),
                     QDir(binDir()).filePath(QStringLiteral("xreport-run")), QStringLiteral("-o"), kind,
                     QStringLiteral("-f"), disk + QLatin1Char('/') + file};
    if (kind == QLatin1String("text"))
        args << QStringLiteral("-t") << report.textTemplate;
    args << report.definition;

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Under the sanitizers: a run that ends on a full disk leaves a block of
    // Qt's own drawing library behind (allocated inside libQt5Gui, unnamed in
    // its stack). Leak checking is left to the runs of xreport-run in the
    // other tests; memory errors are still reported here.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral("unshare"), args);
    QVERIFY(run.waitForFinished(120000));
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());

    const QString status = readFile(work.filePath(QStringLiteral("status"))).trimmed();
    const QString message = readFile(work.filePath(QStringLiteral("stderr")));
    QVERIFY2(status != QLatin1String("0"), qPrintable(QStringLiteral("the run succeeded: ") + readFile(work.filePath(QStringLiteral("stdout")))));
    QVERIFY2(status == QLatin1String("1"), qPrintable(status + QLatin1Char(' ') + message));
    // The message names the file.
    // (The pictures of the markup outputs go into "<file>_files" beside it.)
    const QString target = disk + QLatin1Char('/') + (kind == QLatin1String("image") ? written : file);
    QVERIFY2(message.contains(target + QLatin1Char(':')) || message.contains(target + QStringLiteral("_files/")),
             qPrintable(message));
    // The earlier file is as it was, and nothing else was left behind.
    QFile after(work.filePath(QStringLiteral("after")));
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(QCryptographicHash::hash(after.readAll(), QCryptographicHash::Sha256),
             QCryptographicHash::hash(earlier, QCryptographicHash::Sha256));
    QStringList listing = readFile(work.filePath(QStringLiteral("listing"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    listing.removeAll(file + QStringLiteral("_files"));
    QCOMPARE(listing, QStringList{written});
}

int runFullDiskTests(int argc, char **argv)
{
    TestFullDisk t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_fulldisk.moc"
