// Every file output where the disk says no: the report runner writes into a
// small tmpfs (mounted in a mount namespace of its own, so nothing outside
// sees it) that already holds an earlier output of the same name. The run
// must fail with a message naming the file and the system's reason, exit
// non-zero, and leave the earlier files as they were, with no temporary file
// behind. Besides a disk that takes nothing or too little for the first
// write, a nearly full disk takes a large output part way: a write then gets
// only some of its bytes in, which must fail the run as well. A disk without
// a free file entry, a read-only disk, a missing folder and a folder the
// runner may not write are refused the same way.
//
// A run that succeeds leaves the file where the user expects it with the
// rights the user expects: through a symbolic link, with the umask for a new
// file, and with the owner and mode of the file it replaces.

#include "fileaccess.h"
#include "outputstest.h"
#include "smalldisk.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace OutputsTest;

namespace {

// Before main(), while the process has one thread: the exFAT disks of the
// tests are mounted in a namespace of the process's own.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// A user that owns nothing on this machine.
const uid_t kOtherUser = 12345;

// Files by path relative to a folder: the bytes of a file; a folder's path
// ends with '/' and holds nothing; a symbolic link holds "-> <its target>".
using Tree = QMap<QString, QByteArray>;

// Shell functions of the scripts run by runScript().
const char kScriptTools[] = R"sh(set -u
W=$1; shift
# disk FOLDER [KB [OPTIONS]]: a tmpfs of KB (256) kilobytes on FOLDER.
disk() { mount -t tmpfs -o "size=${2:-256}k${3:+,$3}" tmpfs "$1" || exit 90; }
# place NAME: the earlier files planted in $W/earlier/NAME into $W/NAME.
place() { if [ -d "$W/earlier/$1" ]; then cp -a "$W/earlier/$1/." "$W/$1/" || exit 91; fi; }
# fill FOLDER KB: fills the disk of FOLDER but KB kilobytes.
fill() {
    dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null
    if [ "$2" -gt 0 ]; then truncate -s "-$2k" "$1/filler" || exit 92; fi
}
# inodes FOLDER N: leaves room for N more files on the tmpfs of FOLDER.
inodes() { mount -o "remount,nr_inodes=$(( $(df --output=iused "$1" | tail -n 1) + $2 ))" "$1" || exit 93; }
# run COMMAND...: runs it, keeping its exit status and output in $W.
run() { "$@" >"$W/stdout" 2>"$W/stderr"; echo $? >"$W/status"; }
# keep NAME: what $W/NAME holds, the filler aside, to $W/after/NAME.
keep() { rm -f "$W/$1/filler"; mkdir -p "$W/after" && cp -a "$W/$1" "$W/after/$1" || exit 94; }
)sh";

// What a run of the runner in a script left.
struct Run {
    QString failure;  // the script itself failed (not the runner)
    QString status;   // the runner's exit status
    QString message;  // what it wrote on stderr
    QString output;   // and on stdout
};

// Runs `script` with sh in a mount namespace of its own: what it mounts goes
// with the namespace. The script gets the folder `work` (which stays) as $W,
// the runner's command line as "$@", and the functions of kScriptTools.
Run runScript(const QString &work, const QString &script, const QStringList &command)
{
    Run result;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Under the sanitizers: a run that ends on a full disk leaves a block of
    // Qt's own drawing library behind (allocated inside libQt5Gui, unnamed in
    // its stack). Leak checking is left to the runs of xreport-run in the
    // other tests; memory errors are still reported here.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("unshare"),
                  QStringList{QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                              QString::fromLatin1(kScriptTools) + script, QStringLiteral("sh"), work}
                      + command);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.failure = QStringLiteral("the script did not end within two minutes");
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.failure = QStringLiteral("the script failed with %1: %2")
                             .arg(process.exitCode())
                             .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        return result;
    }
    result.status = readFile(QDir(work).filePath(QStringLiteral("status"))).trimmed();
    result.message = readFile(QDir(work).filePath(QStringLiteral("stderr")));
    result.output = readFile(QDir(work).filePath(QStringLiteral("stdout")));
    if (result.status.isEmpty())
        result.failure = QStringLiteral("the runner was not run");
    return result;
}

// Makes the files of `files` under `root`.
bool plant(const QString &root, const Tree &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = QDir(root).filePath(it.key());
        if (it.key().endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
        } else if (!QDir().mkpath(QFileInfo(path).path()) || !writeFile(path, it.value())) {
            return false;
        }
    }
    return true;
}

// Everything under `root`, hidden files too.
Tree readTree(const QString &root)
{
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = base.relativeFilePath(path);
        if (info.isSymLink()) {
            tree.insert(name, "-> " + QFile::encodeName(QFile::symLinkTarget(path)));
        } else if (info.isDir()) {
            tree.insert(name + QLatin1Char('/'), QByteArray());
        } else {
            QFile file(path);
            tree.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
        }
    }
    return tree;
}

// The regular files of a tree.
QStringList filesOf(const Tree &tree)
{
    QStringList files;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        if (!it.key().endsWith(QLatin1Char('/')) && !it.value().startsWith("-> "))
            files << it.key();
    }
    return files;
}

// The names directly in the folder of a tree.
QStringList topLevel(const Tree &tree)
{
    QStringList names;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        if (slash < 0 || slash == it.key().size() - 1)
            names << it.key().left(slash < 0 ? it.key().size() : slash);
    }
    return names;
}

// What changed from `before` to `after`, a line a file; empty when nothing.
QString differences(const Tree &before, const Tree &after)
{
    QString text;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            text += QStringLiteral("  %1: gone\n").arg(it.key());
        else if (after.value(it.key()) != it.value())
            text += QStringLiteral("  %1: was %2 bytes, now %3 bytes, not the same\n")
                        .arg(it.key())
                        .arg(it.value().size())
                        .arg(after.value(it.key()).size());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            text += QStringLiteral("  %1: new, %2 bytes\n").arg(it.key()).arg(it.value().size());
    }
    return text;
}

QString listing(const Tree &tree)
{
    QString text;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        text += QStringLiteral("  ") + it.key();
        if (it.value().startsWith("-> "))
            text += QLatin1Char(' ') + QString::fromLocal8Bit(it.value());
        else if (!it.key().endsWith(QLatin1Char('/')))
            text += QStringLiteral(" (%1 bytes)").arg(it.value().size());
        text += QLatin1Char('\n');
    }
    return text;
}

// Lets every user read (and enter) `path` and what is under it.
bool shareWithEveryone(const QString &path)
{
    const QFileDevice::Permissions folder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions file = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    bool ok = QFile::setPermissions(path, folder);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        ok = QFile::setPermissions(entry, it.fileInfo().isDir() ? folder : file) && ok;
    }
    return ok;
}

// Each output kind, the file the runner is given and the file it writes
// (the image output numbers its pages).
const struct {
    const char *kind;
    const char *file;
    const char *written;
} kOutputs[] = {
    {"pdf", "r.pdf", "r.pdf"},
    {"text", "r.txt", "r.txt"},
    {"html", "r.html", "r.html"},
    {"excel-html", "r.xls", "r.xls"},
    {"image", "r.png", "r_p1.png"},
};

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outputsOnAFullDisk_data();
    void outputsOnAFullDisk();
    void earlierFilesStayWhenARunFails_data();
    void earlierFilesStayWhenARunFails();
    void failureNamesTheFileAndTheReason_data();
    void failureNamesTheFileAndTheReason();
    void outputThroughASymbolicLink_data();
    void outputThroughASymbolicLink();
    void newOutputFollowsTheUmask_data();
    void newOutputFollowsTheUmask();
    void replacedOutputKeepsOwnerAndMode_data();
    void replacedOutputKeepsOwnerAndMode();
    void leftoversOfAnInterruptedPdfRun_data();
    void leftoversOfAnInterruptedPdfRun();
    void sharedFolderOfAnotherUser_data();
    void sharedFolderOfAnotherUser();
    void replacedOutputKeepsItsAcl_data();
    void replacedOutputKeepsItsAcl();
    void interruptedHtmlRunOnExfat();

private:
    // The reports the runs are made of: the definition and its text template.
    struct Report {
        QString definition;
        QString textTemplate;
    };
    enum ReportId {
        Small,    // a few rows, a text template whose header alone is large
        Large,    // many rows: an output of well over 100 KB in every format
        Plain,    // a few rows (two pages), no picture
        Pages,    // seven pages of about 30 KB each as images
        Picture,  // a few rows and a picture of about 43 KB
        Huge,     // 20,000 rows: an HTML document of several megabytes
    };
    const Report &report(int id) const;
    // The runner's command line for `kind` into `file`.
    QStringList command(const QString &kind, const QString &file, int reportId,
                        const QStringList &options = QStringList()) const;
    // A folder for one run, where the user nobody may look.
    bool makeWork(QTemporaryDir &work) const;

    QTemporaryDir m_dir;
    Report m_reports[Huge + 1];
    QString m_runner;
};

const TestFullDisk::Report &TestFullDisk::report(int id) const
{
    return m_reports[id];
}

QStringList TestFullDisk::command(const QString &kind, const QString &file, int reportId,
                                  const QStringList &options) const
{
    QStringList args{m_runner, QStringLiteral("-o"), kind, QStringLiteral("-f"), file};
    if (kind == QLatin1String("text"))
        args << QStringLiteral("-t") << report(reportId).textTemplate;
    return args << options << report(reportId).definition;
}

bool TestFullDisk::makeWork(QTemporaryDir &work) const
{
    return work.isValid() && shareWithEveryone(work.path());
}

void TestFullDisk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_runner = QDir(binDir()).filePath(QStringLiteral("xreport-run"));
    // The test depends on the runner's target: it is there.
    QVERIFY2(QFileInfo::exists(m_runner), qPrintable(m_runner + QStringLiteral(" is missing")));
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

    const QString fixtureDefinition = readFile(fixture(QStringLiteral("orders.xml")));
    const auto folder = [this](const char *name) {
        const QString path = m_dir.filePath(QLatin1String(name));
        return QDir().mkpath(path) ? path : QString();
    };
    const QString small = folder("small");
    const QString large = folder("large");
    const QString plain = folder("plain");
    const QString pages = folder("pages");
    const QString picture = folder("picture");
    const QString huge = folder("huge");
    QVERIFY(!small.isEmpty() && !large.isEmpty() && !plain.isEmpty() && !pages.isEmpty() && !picture.isEmpty()
            && !huge.isEmpty());
    for (const QString &dir : {small, plain, picture})
        QVERIFY(QFile::copy(fixture(QStringLiteral("orders.txt")), dir + QStringLiteral("/orders.txt")));
    for (int id = Small; id <= Huge; ++id)
        m_reports[id].definition = QStringList{small, large, plain, pages, picture, huge}.at(id) + QStringLiteral("/orders.xml");

    QVERIFY(QFile::copy(fixture(QStringLiteral("orders.xml")), m_reports[Small].definition));
    // The reports of rows alone: the detail named for the text template,
    // and no picture.
    QString definition = fixtureDefinition;
    definition.replace(QStringLiteral("<detail datasource="), QStringLiteral("<detail id=\"Lines\" datasource="));
    definition.remove(QRegularExpression(QStringLiteral("<image [^\n]*</image>")));
    QVERIFY(definition.contains(QStringLiteral("id=\"Lines\"")) && !definition.contains(QStringLiteral("<image")));
    QVERIFY(writeFile(m_reports[Large].definition, definition.toUtf8()));
    QVERIFY(writeFile(m_reports[Plain].definition, definition.toUtf8()));
    QVERIFY(writeFile(m_reports[Huge].definition, definition.toUtf8()));
    // Pages of an item a row of 16 mm: little on a page (a page image of
    // about 30 KB), and many pages.
    const QString rowLine = QStringLiteral("<detail id=\"Lines\" datasource=\"orders\" height=\"8\">");
    QVERIFY(definition.contains(rowLine));
    definition.replace(rowLine, QStringLiteral("<detail id=\"Lines\" datasource=\"orders\" height=\"16\">"));
    definition.remove(QRegularExpression(QStringLiteral("<field id=\"(qty|amount)\"[^\n]*</field>")));
    QVERIFY(!definition.contains(QStringLiteral("orders.qty")) && !definition.contains(QStringLiteral("orders.amount")));
    QVERIFY(writeFile(m_reports[Pages].definition, definition.toUtf8()));

    // Many rows that differ: a new customer every 20 rows, items, amounts.
    QByteArray rows = "customer;item;qty;amount\n";
    QByteArray pageRows;
    QByteArray largeRows;
    for (int i = 0; i < 20000; ++i) {
        rows += "Customer " + QByteArray::number(i / 20) + ";Frame part " + QByteArray::number(i * 7919 % 10007)
            + ";" + QByteArray::number(i % 13 + 1) + ";" + QByteArray::number(i * 37.25, 'f', 2) + "\n";
        if (i == 99)
            pageRows = rows;
        if (i == 1499)
            largeRows = rows;
    }
    QVERIFY(writeFile(large + QStringLiteral("/orders.txt"), largeRows));
    QVERIFY(writeFile(huge + QStringLiteral("/orders.txt"), rows));
    QVERIFY(writeFile(pages + QStringLiteral("/orders.txt"), pageRows));

    // A picture of noise, which no PNG makes much smaller than its pixels:
    // 120 x 120 RGB pixels, about 43 KB.
    QImage noise(120, 120, QImage::Format_RGB32);
    quint32 seed = 20240611;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, 0xff000000u | (seed >> 8));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && noise.save(&buffer, "PNG"));
    QVERIFY2(png.size() > 41 * 1024, qPrintable(QStringLiteral("the picture has %1 bytes").arg(png.size())));
    QString withPicture = fixtureDefinition;
    QVERIFY(withPicture.contains(QStringLiteral("@PNG@")));
    withPicture.replace(QStringLiteral("@PNG@"), QString::fromLatin1(png.toBase64()));
    QVERIFY(writeFile(m_reports[Picture].definition, withPicture.toUtf8()));

    // A text template whose document header alone is larger than what is
    // left on the disk.
    m_reports[Small].textTemplate = small + QStringLiteral("/orders.tpl");
    QByteArray text = "<!-- BEGIN {DH} -->\n";
    for (int i = 0; i < 400; ++i)
        text += "Order list, line " + QByteArray::number(i) + " of the header block\n";
    text += "<!-- END -->\n";
    QVERIFY(writeFile(m_reports[Small].textTemplate, text));
    // A short header and a line of about 80 characters per row.
    const QByteArray rowTemplate = "<!-- BEGIN {DH} -->\nOrder list\n<!-- END -->\n"
                                   "<!-- BEGIN {D.Lines} -->\n"
                                   "$F{item} | quantity $F{qty} | amount $F{amount} | checked against the order sheet\n"
                                   "<!-- END -->\n";
    for (int id : {Large, Plain}) {
        m_reports[id].textTemplate = QFileInfo(m_reports[id].definition).path() + QStringLiteral("/orders.tpl");
        QVERIFY(writeFile(m_reports[id].textTemplate, rowTemplate));
    }
    // The runs as the user nobody read the reports too.
    QVERIFY(shareWithEveryone(m_dir.path()));
}

void TestFullDisk::outputsOnAFullDisk_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");     // the output file the runner is given
    QTest::addColumn<QString>("written");  // the file it writes (the image output numbers its pages)
    QTest::addColumn<int>("freeKb");       // what is left on the disk when the run starts
    QTest::addColumn<bool>("large");       // the report of many rows
    for (const auto &o : kOutputs) {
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

    QTemporaryDir work(m_dir.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(makeWork(work));
    const QString disk = work.filePath(QStringLiteral("a"));
    // The earlier output: a file of the same name from an earlier run.
    QByteArray earlier;
    for (int i = 0; i < 300; ++i)
        earlier += "earlier output " + QByteArray::number(i) + "\n";
    QVERIFY(QDir().mkpath(disk));
    QVERIFY(plant(work.filePath(QStringLiteral("earlier")), Tree{{QStringLiteral("a/") + written, earlier}}));

    // A 256 KB tmpfs with the earlier file, filled up to `freeKb`.
    const Run run = runScript(work.path(),
                              QStringLiteral("disk \"$W/a\"\nplace a\nfill \"$W/a\" %1\nrun \"$@\"\nkeep a\n").arg(freeKb),
                              command(kind, disk + QLatin1Char('/') + file, large ? Large : Small));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY2(run.status != QLatin1String("0"), qPrintable(QStringLiteral("the run succeeded: ") + run.output));
    QVERIFY2(run.status == QLatin1String("1"), qPrintable(run.status + QLatin1Char(' ') + run.message));
    // The message names the file.
    // (The pictures of the markup outputs go into "<file>_files" beside it.)
    const QString target = disk + QLatin1Char('/') + (kind == QLatin1String("image") ? written : file);
    QVERIFY2(run.message.contains(target + QLatin1Char(':')) || run.message.contains(target + QStringLiteral("_files/")),
             qPrintable(run.message));
    // The earlier file is as it was, and nothing else was left behind.
    const Tree after = readTree(work.filePath(QStringLiteral("after/a")));
    QVERIFY2(after.contains(written), qPrintable(QStringLiteral("the earlier file is gone:\n") + listing(after)));
    QCOMPARE(sha256(after.value(written)), sha256(earlier));
    QStringList names = topLevel(after);
    names.removeAll(file + QStringLiteral("_files"));
    QCOMPARE(names, QStringList{written});
}

void TestFullDisk::earlierFilesStayWhenARunFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");        // the output file on disk "a"
    QTest::addColumn<QStringList>("options"); // more of the command line ("@b@" is the folder of disk "b")
    QTest::addColumn<int>("report");
    QTest::addColumn<Tree>("earlier");        // the earlier files on the disks "a" and "b"
    QTest::addColumn<QString>("full");        // the disk that is (nearly) full
    QTest::addColumn<int>("sizeKb");          // the size of each disk
    QTest::addColumn<int>("freeKb");          // what is left on the full one (-1: not filled)
    QTest::addColumn<int>("freeInodes");      // files it has room for (-1: any number)

    const auto text = [](const char *what, int lines) {
        QByteArray bytes;
        for (int i = 0; i < lines; ++i)
            bytes += what + QByteArray(" ") + QByteArray::number(i) + "\n";
        return bytes;
    };

    // Pages: every page is written before any earlier one is replaced. The
    // seven pages of 30 KB take more than is left, but the first take less.
    const Tree earlierPages{{QStringLiteral("a/r_p1.png"), text("earlier page one", 20)},
                            {QStringLiteral("a/r_p2.png"), text("earlier page two", 30)},
                            {QStringLiteral("a/r_p3.png"), text("earlier page three", 40)}};
    for (int freeKb : {64, 100}) {
        QTest::addRow("image, 3 earlier pages, %d KB left", freeKb)
            << "image" << "r.png" << QStringList() << int(Pages) << earlierPages << "a" << 256 << freeKb << -1;
    }
    for (int freeInodes : {1, 2}) {
        QTest::addRow("image, 3 earlier pages, room for %d more files", freeInodes)
            << "image" << "r.png" << QStringList() << int(Pages) << earlierPages << "a" << 1024 << -1 << freeInodes;
    }

    // A picture beside the document: a new one that does not fit leaves the
    // earlier picture and the earlier document as they were.
    const struct {
        const char *kind;
        const char *file;
        const char *options;
    } markup[] = {
        {"excel-html", "r.xls", ""},
        {"html", "r.html", "--image-mode 1"},
    };
    for (const auto &m : markup) {
        const QString file = QLatin1String(m.file);
        const Tree earlier{{QStringLiteral("a/") + file, text("earlier document", 100)},
                           {QStringLiteral("a/") + file + QStringLiteral("_files/image0001.png"), text("earlier picture", 10)}};
        for (int freeKb : {0, 16, 32, 40}) {
            QTest::addRow("%s, earlier picture, %d KB left", m.kind, freeKb)
                << m.kind << file << QString::fromLatin1(m.options).split(QLatin1Char(' '), Qt::SkipEmptyParts)
                << int(Picture) << earlier << "a" << 256 << freeKb << -1;
        }
    }

    // The document and its style sheet on two disks: neither replaces its
    // earlier file unless both can.
    const Tree earlierHtmlAndCss{{QStringLiteral("a/r.html"), text("earlier document", 100)},
                                 {QStringLiteral("b/r.css"), text("p.earlier { margin: 0 }", 50)}};
    for (const char *full : {"a", "b"}) {
        QTest::addRow("html with a style sheet, %s disk full", full[0] == 'a' ? "document" : "style sheet")
            << "html" << "r.html" << QStringList{QStringLiteral("--css"), QStringLiteral("@b@/r.css")} << int(Plain)
            << earlierHtmlAndCss << full << 256 << 0 << -1;
    }

    // The system's reason when a write finds the disk full after the
    // first bytes: a buffered write that fails later, a page image cut short.
    const struct {
        const char *name;
        const char *kind;
        const char *file;
        const char *written;
        int report;
        int freeKb;
    } reasons[] = {
        {"html, 4 KB left", "html", "r.html", "r.html", Plain, 4},
        {"excel-html, 4 KB left", "excel-html", "r.xls", "r.xls", Plain, 4},
        {"image, 4 KB left", "image", "r.png", "r_p1.png", Plain, 4},
        {"image, 24 KB left, large output", "image", "r.png", "r_p1.png", Large, 24},
    };
    for (const auto &r : reasons) {
        const Tree earlier{{QStringLiteral("a/") + QLatin1String(r.written), text("earlier output", 300)}};
        QTest::newRow(r.name) << r.kind << r.file << QStringList() << r.report << earlier << "a" << 256 << r.freeKb << -1;
    }
}

void TestFullDisk::earlierFilesStayWhenARunFails()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(int, report);
    QFETCH(Tree, earlier);
    QFETCH(QString, full);
    QFETCH(int, sizeKb);
    QFETCH(int, freeKb);
    QFETCH(int, freeInodes);

    QTemporaryDir work(m_dir.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(makeWork(work));
    const QString earlierDir = work.filePath(QStringLiteral("earlier"));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("a"))) && QDir().mkpath(work.filePath(QStringLiteral("b"))));
    QVERIFY(QDir().mkpath(earlierDir + QStringLiteral("/a")) && QDir().mkpath(earlierDir + QStringLiteral("/b")));
    QVERIFY(plant(earlierDir, earlier));
    const Tree before = readTree(earlierDir);

    QString script = QStringLiteral("disk \"$W/a\" %1\ndisk \"$W/b\" %1\nplace a\nplace b\n").arg(sizeKb);
    if (freeKb >= 0)
        script += QStringLiteral("fill \"$W/%1\" %2\n").arg(full).arg(freeKb);
    if (freeInodes >= 0)
        script += QStringLiteral("inodes \"$W/%1\" %2\n").arg(full).arg(freeInodes);
    script += QStringLiteral("run \"$@\"\nkeep a\nkeep b\n");
    options.replaceInStrings(QStringLiteral("@b@"), work.filePath(QStringLiteral("b")));
    const Run run = runScript(work.path(), script,
                              command(kind, work.filePath(QStringLiteral("a/")) + file, report, options));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));

    const Tree after = readTree(work.filePath(QStringLiteral("after")));
    QVERIFY2(run.status != QLatin1String("0"),
             qPrintable(QStringLiteral("the run succeeded (%1 pages); the disks hold:\n%2")
                            .arg(run.output.trimmed(), listing(after))));
    QVERIFY2(run.status == QLatin1String("1"), qPrintable(run.status + QLatin1Char(' ') + run.message));
    // Every earlier file is as it was, and nothing new is left on the disks.
    const QString changed = differences(before, after);
    QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("the disks after the run:\n") + changed
                                           + QStringLiteral("the message: ") + run.message));
    // The message names a file on the disks and the system's reason.
    const QRegularExpression named(QStringLiteral("Cannot write file ")
                                   + QRegularExpression::escape(work.path())
                                   + QStringLiteral("/[ab]/[^\n]*: No space left on device"));
    QVERIFY2(named.match(run.message).hasMatch(), qPrintable(run.message));
}

void TestFullDisk::failureNamesTheFileAndTheReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");     // the output file the runner is given, in folder "a"
    QTest::addColumn<QString>("written");  // the file it writes (the image output numbers its pages)
    QTest::addColumn<QString>("setup");    // script lines making the folder what it is ($OUT: `written`)
    QTest::addColumn<QString>("folder");   // the output file's folder in "a"
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("asNobody");    // the runner runs as the user nobody
    const struct {
        const char *name;
        const char *setup;
        const char *folder;
        const char *reason;
        bool asNobody;
    } conditions[] = {
        {"read-only disk", "disk \"$W/a\" 256 ro\n", "", "Read-only file system", false},
        {"missing folder", "", "missing/", "No such file or directory", false},
        {"output is a folder", "mkdir \"$W/a/$OUT\" || exit 95\n", "", "Is a directory", false},
        // The folder is root's, and only root writes it: the message says
        // which folder and what it refused.
        {"folder not writable", "", "", "Permission denied (making a new file in the folder %1)", true},
    };
    for (const auto &o : kOutputs) {
        for (const auto &c : conditions) {
            QTest::addRow("%s, %s", o.kind, c.name)
                << o.kind << o.file << o.written << c.setup << c.folder << c.reason << c.asNobody;
        }
    }
}

void TestFullDisk::failureNamesTheFileAndTheReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, written);
    QFETCH(QString, setup);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QFETCH(bool, asNobody);
    if (asNobody && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is not installed");

    QTemporaryDir work(m_dir.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(makeWork(work));
    const QString disk = work.filePath(QStringLiteral("a"));
    QVERIFY(QDir().mkpath(disk) && shareWithEveryone(disk));
    const QString script = QStringLiteral("OUT='%1'\n").arg(written) + setup
        + (asNobody ? QStringLiteral("mkdir -m 700 \"$W/runtime\" && chown 65534:65534 \"$W/runtime\" || exit 96\n"
                                     "run setpriv --reuid=65534 --regid=65534 --clear-groups"
                                     " env XDG_RUNTIME_DIR=\"$W/runtime\" \"$@\"\n")
                    : QStringLiteral("run \"$@\"\n"));
    const QString target = disk + QLatin1Char('/') + folder + file;
    const Run run = runScript(work.path(), script, command(kind, target, Plain));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY2(run.status != QLatin1String("0"), qPrintable(QStringLiteral("the run succeeded: ") + run.output));
    QVERIFY2(run.status == QLatin1String("1"), qPrintable(run.status + QLatin1Char(' ') + run.message));
    // The output file (or for pages, the first page's) and the reason.
    const QString pageFile = disk + QLatin1Char('/') + folder + written;
    const QString suffix = QStringLiteral(": ") + QString(reason).replace(QStringLiteral("%1"), disk);
    QVERIFY2(run.message.contains(QStringLiteral("Cannot write file ") + target + suffix)
                 || run.message.contains(QStringLiteral("Cannot write file ") + pageFile + suffix),
             qPrintable(run.message));
}

void TestFullDisk::outputThroughASymbolicLink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("content");  // what the new output holds
    QTest::addColumn<bool>("dangling");       // the link's target does not exist yet
    const struct {
        const char *kind;
        const char *suffix;
        const char *content;
    } outputs[] = {
        {"pdf", "pdf", "%PDF-"},
        {"text", "txt", "Z-item-40"},
        {"html", "html", "Z-item-40"},
        {"excel-html", "xls", "Z-item-40"},
    };
    for (const auto &o : outputs) {
        QTest::addRow("%s, link to an earlier file", o.kind) << o.kind << o.suffix << QByteArray(o.content) << false;
        QTest::addRow("%s, dangling link", o.kind) << o.kind << o.suffix << QByteArray(o.content) << true;
    }
}

void TestFullDisk::outputThroughASymbolicLink()
{
    QFETCH(QString, kind);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, content);
    QFETCH(bool, dangling);

    QTemporaryDir work(m_dir.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(makeWork(work));
    const QString disk = work.filePath(QStringLiteral("a"));
    QVERIFY(QDir().mkpath(disk));
    const QString linkName = QStringLiteral("link.") + suffix;
    const QString targetName = (dangling ? QStringLiteral("missing.") : QStringLiteral("real.")) + suffix;
    const QByteArray earlier = "earlier output\n";
    if (!dangling)
        QVERIFY(writeFile(disk + QLatin1Char('/') + targetName, earlier));
    const QString link = disk + QLatin1Char('/') + linkName;
    QVERIFY(::symlink(QFile::encodeName(targetName).constData(), QFile::encodeName(link).constData()) == 0);

    const Run run = runScript(work.path(), QStringLiteral("run \"$@\"\n"), command(kind, link, Plain));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY2(run.status == QLatin1String("0"), qPrintable(run.status + QLatin1Char(' ') + run.message));

    // The link stays as it was; the file it names holds the new output.
    const Tree after = readTree(disk);
    char buffer[256] = {};
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer - 1);
    QVERIFY2(length > 0, qPrintable(QStringLiteral("%1 is no longer a link; the folder holds:\n%2").arg(link, listing(after))));
    QCOMPARE(QString::fromLocal8Bit(buffer, int(length)), targetName);
    QStringList names{linkName, targetName};
    names.sort();
    QVERIFY2(topLevel(after) == names, qPrintable(QStringLiteral("the folder holds:\n") + listing(after)));
    const QByteArray written = after.value(targetName);
    QVERIFY2(written != earlier && written.contains(content),
             qPrintable(QStringLiteral("%1 holds %2 bytes without \"%3\"")
                            .arg(targetName)
                            .arg(written.size())
                            .arg(QString::fromLatin1(content))));
}

void TestFullDisk::newOutputFollowsTheUmask_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("report");
    QTest::addColumn<QStringList>("written");  // every file the run makes
    QTest::addColumn<QString>("umask");
    const QStringList pictureInFolder{QStringLiteral("--image-mode"), QStringLiteral("1")};
    for (const char *umask : {"077", "027"}) {
        QTest::addRow("pdf, umask %s", umask) << "pdf" << "r.pdf" << QStringList() << int(Plain)
                                              << QStringList{QStringLiteral("r.pdf")} << umask;
        QTest::addRow("text, umask %s", umask) << "text" << "r.txt" << QStringList() << int(Plain)
                                               << QStringList{QStringLiteral("r.txt")} << umask;
        QTest::addRow("html with a picture, umask %s", umask)
            << "html" << "r.html" << pictureInFolder << int(Picture)
            << QStringList{QStringLiteral("r.html"), QStringLiteral("r.html_files/image0001.png")} << umask;
        QTest::addRow("excel-html with a picture, umask %s", umask)
            << "excel-html" << "r.xls" << QStringList() << int(Picture)
            << QStringList{QStringLiteral("r.xls"), QStringLiteral("r.xls_files/image0001.png")} << umask;
        QTest::addRow("image, umask %s", umask) << "image" << "r.png" << QStringList() << int(Plain)
                                                << QStringList{QStringLiteral("r_p1.png"), QStringLiteral("r_p2.png")}
                                                << umask;
    }
}

void TestFullDisk::newOutputFollowsTheUmask()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(int, report);
    QFETCH(QStringList, written);
    QFETCH(QString, umask);

    QTemporaryDir work(m_dir.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(makeWork(work));
    const QString disk = work.filePath(QStringLiteral("a"));
    QVERIFY(QDir().mkpath(disk));
    const Run run = runScript(work.path(), QStringLiteral("run sh -c 'umask %1; exec \"$@\"' sh \"$@\"\n").arg(umask),
                              command(kind, disk + QLatin1Char('/') + file, report, options));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY2(run.status == QLatin1String("0"), qPrintable(run.status + QLatin1Char(' ') + run.message));

    const Tree after = readTree(disk);
    QVERIFY2(filesOf(after) == written, qPrintable(QStringLiteral("the folder holds:\n") + listing(after)));
    const uint expected = 0666u & ~umask.toUInt(nullptr, 8);
    for (const QString &name : written) {
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(disk + QLatin1Char('/') + name).constData(), &st) == 0);
        QVERIFY2((st.st_mode & 07777) == expected,
                 qPrintable(QStringLiteral("%1 has mode %2, not %3")
                                .arg(name)
                                .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                                .arg(expected, 4, 8, QLatin1Char('0'))));
    }
}

void TestFullDisk::replacedOutputKeepsOwnerAndMode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("written");  // the files the run replaces
    QTest::addColumn<int>("mode");
    const struct {
        const char *kind;
        const char *file;
        QStringList written;
    } outputs[] = {
        {"pdf", "r.pdf", {QStringLiteral("r.pdf")}},
        {"text", "r.txt", {QStringLiteral("r.txt")}},
        {"html", "r.html", {QStringLiteral("r.html")}},
        {"excel-html", "r.xls", {QStringLiteral("r.xls")}},
        {"image", "r.png", {QStringLiteral("r_p1.png"), QStringLiteral("r_p2.png")}},
    };
    for (const auto &o : outputs) {
        for (int mode : {0444, 0640})
            QTest::addRow("%s, mode %o", o.kind, mode) << o.kind << o.file << o.written << mode;
    }
}

void TestFullDisk::replacedOutputKeepsOwnerAndMode()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QStringList, written);
    QFETCH(int, mode);
    if (::geteuid() != 0)
        QSKIP("only root gives a file to another user");
    const uid_t owner = 65534;
    const gid_t group = 65534;

    QTemporaryDir work(m_dir.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(makeWork(work));
    const QString disk = work.filePath(QStringLiteral("a"));
    QVERIFY(QDir().mkpath(disk));
    const QByteArray earlier = "earlier output of another user\n";
    for (const QString &name : written) {
        const QByteArray path = QFile::encodeName(disk + QLatin1Char('/') + name);
        QVERIFY(writeFile(QFile::decodeName(path), earlier));
        QVERIFY(::chown(path.constData(), owner, group) == 0 && ::chmod(path.constData(), mode_t(mode)) == 0);
    }

    const Run run = runScript(work.path(), QStringLiteral("run \"$@\"\n"), command(kind, disk + QLatin1Char('/') + file, Plain));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY2(run.status == QLatin1String("0"), qPrintable(run.status + QLatin1Char(' ') + run.message));

    const Tree after = readTree(disk);
    QVERIFY2(filesOf(after) == written, qPrintable(QStringLiteral("the folder holds:\n") + listing(after)));
    for (const QString &name : written) {
        QVERIFY2(after.value(name) != earlier, qPrintable(name + QStringLiteral(" still holds the earlier output")));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(disk + QLatin1Char('/') + name).constData(), &st) == 0);
        QVERIFY2((st.st_mode & 07777) == uint(mode) && st.st_uid == owner && st.st_gid == group,
                 qPrintable(QStringLiteral("%1 has mode %2 and owner %3:%4, not %5 and %6:%7")
                                .arg(name)
                                .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                                .arg(st.st_uid)
                                .arg(st.st_gid)
                                .arg(mode, 4, 8, QLatin1Char('0'))
                                .arg(owner)
                                .arg(group)));
    }
}

void TestFullDisk::leftoversOfAnInterruptedPdfRun_data()
{
    QTest::addColumn<QStringList>("others");  // more hidden files beside the output, which stay
    QTest::addColumn<QString>("held");        // one of them another process holds locked
    QTest::addRow("a leftover") << QStringList() << QString();
    QTest::addRow("a leftover and one another run is writing")
        << QStringList{QStringLiteral(".r.pdf.part-HeLd42")} << QStringLiteral(".r.pdf.part-HeLd42");
    QTest::addRow("a leftover and one of another output")
        << QStringList{QStringLiteral(".s.pdf.part-AbC123")} << QString();
}

void TestFullDisk::leftoversOfAnInterruptedPdfRun()
{
    QFETCH(QStringList, others);
    QFETCH(QString, held);

    QTemporaryDir work(m_dir.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(makeWork(work));
    const QString disk = work.filePath(QStringLiteral("a"));
    QVERIFY(QDir().mkpath(disk));
    // What a run killed half way through left of r.pdf.
    const QString leftover = QStringLiteral(".r.pdf.part-AbC123");
    QVERIFY(writeFile(disk + QLatin1Char('/') + leftover, "%PDF-1.4\n% a run that was killed\n"));
    for (const QString &name : others)
        QVERIFY(writeFile(disk + QLatin1Char('/') + name, "%PDF-1.4\n% still being written\n"));

    // The shell holds the lock as long as the runner runs; the runner gets
    // no copy of it.
    const QString script = held.isEmpty()
        ? QStringLiteral("run \"$@\"\n")
        : QStringLiteral("exec 9<\"$W/a/%1\" && flock -n 9 || exit 95\nrun \"$@\" 9<&-\n").arg(held);
    const Run run = runScript(work.path(), script, command(QStringLiteral("pdf"), disk + QStringLiteral("/r.pdf"), Plain));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY2(run.status == QLatin1String("0"), qPrintable(run.status + QLatin1Char(' ') + run.message));

    const Tree after = readTree(disk);
    QStringList expected = others;
    expected << QStringLiteral("r.pdf");
    expected.sort();
    QVERIFY2(topLevel(after) == expected,
             qPrintable(QStringLiteral("the folder holds:\n%1instead of: %2").arg(listing(after), expected.join(QStringLiteral(", ")))));
    QVERIFY(after.value(QStringLiteral("r.pdf")).startsWith("%PDF-"));
}

void TestFullDisk::sharedFolderOfAnotherUser_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");      // the output file the runner is given, in the shared folder
    QTest::addColumn<QString>("written");   // the file it writes there
    QTest::addColumn<QString>("entry");     // "link": another user's link to a file of root's; "file": another user's file
    const struct {
        const char *kind;
        const char *file;
        const char *written;
    } outputs[] = {
        {"text", "r.txt", "r.txt"},
        {"pdf", "r.pdf", "r.pdf"},
        {"html", "r.html", "r.html"},
        {"image", "r.png", "r_p1.png"},
    };
    for (const auto &o : outputs) {
        for (const char *entry : {"link", "file"})
            QTest::addRow("%s, another user's %s", o.kind, entry) << o.kind << o.file << o.written << entry;
    }
}

// Root's run writes into a shared folder (sticky and writable by all, as
// /tmp) where another user put the output's name first: a link to a file
// of root's is not followed, another user's file is not replaced and
// handed back to that user. The run fails, names the folder, and nothing
// changes.
void TestFullDisk::sharedFolderOfAnotherUser()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, written);
    QFETCH(QString, entry);
    if (::geteuid() != 0)
        QSKIP("only root writes files of other users");

    QTemporaryDir work(m_dir.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(makeWork(work));
    const QString shared = work.filePath(QStringLiteral("shared"));
    const QString secret = work.filePath(QStringLiteral("private/secret.txt"));
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(work.filePath(QStringLiteral("private"))));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QByteArray secretBytes = "root's own file\n";
    QVERIFY(writeFile(secret, secretBytes));
    const QByteArray path = QFile::encodeName(shared + QLatin1Char('/') + written);
    const QByteArray theirs = "another user's file\n";
    if (entry == QLatin1String("link")) {
        QVERIFY(::symlink("../private/secret.txt", path.constData()) == 0);
        QVERIFY(::lchown(path.constData(), kOtherUser, kOtherUser) == 0);
    } else {
        QVERIFY(writeFile(QFile::decodeName(path), theirs));
        QVERIFY(::chown(path.constData(), kOtherUser, kOtherUser) == 0 && ::chmod(path.constData(), 0666) == 0);
    }
    const Tree before = readTree(work.path());

    const Run run = runScript(work.path(), QStringLiteral("run \"$@\"\n"),
                              command(kind, shared + QLatin1Char('/') + file, Plain));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY2(run.status == QLatin1String("1"), qPrintable(run.status + QLatin1Char(' ') + run.message + run.output));
    const QString why = QStringLiteral("Permission denied (%1 of another user in the shared folder %2)")
                            .arg(entry == QLatin1String("link") ? QStringLiteral("following a symbolic link")
                                                                : QStringLiteral("replacing a file"),
                                 shared);
    QVERIFY2(run.message.contains(QStringLiteral("Cannot write file ")) && run.message.contains(why),
             qPrintable(run.message));
    Tree after = readTree(work.path());
    for (const char *name : {"status", "stdout", "stderr"})
        after.remove(QLatin1String(name));
    const QString changed = differences(before, after);
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
    struct stat st;
    QVERIFY(::lstat(path.constData(), &st) == 0);
    QCOMPARE(uint(st.st_uid), uint(kOtherUser));
}

void TestFullDisk::replacedOutputKeepsItsAcl_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("written");   // the file the run replaces
    QTest::newRow("text") << "text" << "r.txt" << "r.txt";
    QTest::newRow("pdf") << "pdf" << "r.pdf" << "r.pdf";
    QTest::newRow("excel-html") << "excel-html" << "r.xls" << "r.xls";
    QTest::newRow("image") << "image" << "r.png" << "r_p1.png";
}

// An output that replaces a file with an ACL and a user attribute keeps
// both: the owning group gets no write access it did not have, the named
// user keeps theirs.
void TestFullDisk::replacedOutputKeepsItsAcl()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, written);
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        QSKIP("setfacl is not installed (package acl)");

    QTemporaryDir work(m_dir.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(makeWork(work));
    const QString disk = work.filePath(QStringLiteral("a"));
    QVERIFY(QDir().mkpath(disk));
    const QString path = disk + QLatin1Char('/') + written;
    QVERIFY(writeFile(path, "earlier output\n"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    bool ok = false;
    QString printed = FileAccess::commandOutput(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:12345:rw"), path}, &ok);
    QVERIFY2(ok, qPrintable(printed));
    QVERIFY(::setxattr(QFile::encodeName(path).constData(), "user.note", "keep", 4, 0) == 0);
    const QString acl = FileAccess::acl(path);
    QVERIFY2(acl.contains(QStringLiteral("user:12345:rw-")) && acl.contains(QStringLiteral("group::r--")), qPrintable(acl));

    const Run run = runScript(work.path(), QStringLiteral("run \"$@\"\n"), command(kind, disk + QLatin1Char('/') + file, Plain));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY2(run.status == QLatin1String("0"), qPrintable(run.status + QLatin1Char(' ') + run.message));
    QVERIFY(readFile(path) != QLatin1String("earlier output\n"));
    QCOMPARE(FileAccess::acl(path), acl);
    QCOMPARE(FileAccess::attribute(path, "user.note"), QByteArray("keep"));
}

// An HTML run on exFAT (a disk that has no files without a name) killed
// while it writes its body beside the document leaves files there; the
// next run of the same document removes them.
void TestFullDisk::interruptedHtmlRunOnExfat()
{
    SmallDisk disk(m_dir.filePath(QStringLiteral("exfat")), 65536, SmallDisk::Exfat);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString target = disk.path() + QStringLiteral("/r.html");
    QVERIFY(writeFile(target, "earlier document\n"));

    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(env);
    const QStringList args = command(QStringLiteral("html"), target, Huge);
    first.start(args.first(), args.mid(1));
    QVERIFY(first.waitForStarted());
    // Killed once the document and its body are both on their way.
    const auto beside = [&] {
        QStringList hidden = disk.entries();
        hidden.removeAll(QStringLiteral("r.html"));
        return hidden;
    };
    QTRY_VERIFY_WITH_TIMEOUT(beside().size() >= 2 || first.state() == QProcess::NotRunning, 120000);
    QVERIFY2(first.state() != QProcess::NotRunning, "the run ended before it could be stopped");
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished());
    QCOMPARE(readFile(target), QStringLiteral("earlier document\n"));
    QVERIFY2(beside().size() >= 2, qPrintable(beside().join(QLatin1Char(' '))));

    QProcess second;
    second.setProcessEnvironment(env);
    const QStringList again = command(QStringLiteral("html"), target, Plain);
    second.start(again.first(), again.mid(1));
    QVERIFY(second.waitForFinished(120000));
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
    QCOMPARE(disk.entries(), QStringList{QStringLiteral("r.html")});
    QVERIFY(readFile(target).contains(QStringLiteral("Z-item-40")));
}

QTEST_MAIN(TestFullDisk)

#include "tst_fulldisk.moc"
