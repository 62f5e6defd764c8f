// Renders a generated grouped report (page header, group header, four fields
// a row, group footer, page footer) of 1,000, 10,000 and 100,000 rows to
// PDF, text, HTML, spreadsheet HTML and the null output, reading the rows
// from an SQLite file and from a delimited text file, and prints for each
// the throughput in input rows per second and the peak memory of the run.
//
//   bench_render [--runs N] [--rows 1000,10000,100000]
//                [--outputs pdf,text,html,excel-html,null] [--sources sqlite,text]
//                [--malloc default|tuned]
//
// The data files are made once, before any run. Every run happens in a child
// process of its own, so that its peak memory (VmHWM) belongs to that run
// alone; each combination runs once to warm up (file cache, fonts) and then
// N times (default 5), the measured runs of the combinations interleaved
// (one run of each in turn, N rounds), and the figures are the median of
// those N runs, with the slowest and fastest run beside it. Only the report
// run is timed: not
// the start of the process, not the check of the output. Beside the rows
// per second of wall-clock time stand the rows per second of processor time
// of the run. "--malloc tuned" makes the C library keep freed memory (to
// compare; the programs run with the default).
//
// Every run's output is read back and checked before its figures count: the
// number of data rows found in it (the text of the PDF through pdftotext, the
// lines of the text output, the cells of the HTML files; the detail bands
// the null output was given) must be the number of input rows, and a PDF
// must have as many pages (pdfinfo) as the run reported. A run that fails
// its check makes the benchmark exit with 1.
//
// The end of the output compares the figures with the targets of this
// machine class: a grouped 100,000-row PDF from SQLite at 70,000 rows/s or
// more, text at 500,000 rows/s, the null output at 1,000,000 rows/s, and the
// peak memory of every file output at the largest size within 1.3 times
// that at the smallest.

#include "xreport.h"
#include "xreportoutput.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

namespace {

// The report; DATASOURCE is replaced by the element of the source kind.
const char *definitionText = R"(<?xml version="1.0" encoding="UTF-8"?>
<XReport version="2.0" name="bench">
  <options><pagesize>A4</pagesize><fontname>Liberation Sans</fontname><fontsize>9</fontsize></options>
  <datasources>
    DATASOURCE
  </datasources>
  <variables><variable id="total" funcType="SUM" scope="REPORT">orders.qty</variable></variables>
  <pageheader height="10">
    <label id="t" posX="0" posY="0" width="80" height="6">Orders</label>
  </pageheader>
  <pagefooter height="8">
    <field id="p" ftype="sys" posX="150" posY="0" width="20" height="6">pageno</field>
  </pagefooter>
  <reportfooter height="10">
    <field id="g" ftype="var" posX="0" posY="0" width="40" height="6">total</field>
  </reportfooter>
  <details>
    <detail id="Lines" datasource="orders" height="6">
      <items>
        <field id="no" posX="0" posY="0" width="20" height="5">orders.id</field>
        <field id="item" posX="25" posY="0" width="60" height="5">orders.item</field>
        <field id="qty" posX="90" posY="0" width="20" height="5">orders.qty</field>
        <field id="price" posX="115" posY="0" width="30" height="5" precision="2">orders.price</field>
      </items>
      <groups>
        <group id="customer" groupExp="orders.customer">
          <groupheader height="7"><field id="c" posX="0" posY="0" width="60" height="6">orders.customer</field></groupheader>
          <groupfooter height="7"><label id="s" posX="0" posY="0" width="30" height="6">Subtotal</label></groupfooter>
        </group>
      </groups>
    </detail>
  </details>
</XReport>
)";

const char *textSource = R"(<datasource id="orders" type="txt" source="file" columnDelimiter="semicolon" hasColumnHeader="true">orders.txt</datasource>)";
const char *sqlSource = R"(<datasource id="orders" type="sql" connection="external" driver="QSQLITE" connID="bench" database="{FILE}orders.db">select id, customer, item, qty, price from orders order by id</datasource>)";

const char *templateText = "<!-- BEGIN {D.Lines} -->\n"
                           "$D{orders.id};$D{orders.customer};$D{orders.item};$D{orders.qty};$D{orders.price}\n"
                           "<!-- END -->\n";

const QStringList allOutputs = {"pdf", "text", "html", "excel-html", "null"};
const QStringList fileOutputs = {"pdf", "text", "html", "excel-html"};

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QString itemName(int i)
{
    return QStringLiteral("Item %1").arg(i);
}

// One folder per size: the two definitions, the text template and the data
// as an SQLite file and as a delimited text file, both with the same rows.
bool makeData(const QString &folder, int rows)
{
    if (!QDir().mkpath(folder))
        return false;
    QByteArray definition(definitionText);
    if (!writeFile(folder + "/sqlite.xml", QByteArray(definition).replace("DATASOURCE", sqlSource))
        || !writeFile(folder + "/text.xml", QByteArray(definition).replace("DATASOURCE", textSource))
        || !writeFile(folder + "/bench.tpl", templateText))
        return false;

    QFile text(folder + "/orders.txt");
    if (!text.open(QIODevice::WriteOnly))
        return false;
    QTextStream textOut(&text);
    textOut << "id;customer;item;qty;price\n";

    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(folder + "/orders.db");
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && query.exec("create table orders (id integer primary key, customer text, item text, qty integer, price real)");
        ok = ok && db.transaction();
        ok = ok && query.prepare("insert into orders values (?, ?, ?, ?, ?)");
        for (int i = 0; ok && i < rows; ++i) {
            const QString customer = QStringLiteral("Customer %1").arg(i / 25);
            const int qty = i % 9 + 1;
            const double price = (i % 1000) * 1.25;
            query.addBindValue(i);
            query.addBindValue(customer);
            query.addBindValue(itemName(i));
            query.addBindValue(qty);
            query.addBindValue(price);
            ok = query.exec();
            textOut << i << ';' << customer << ';' << itemName(i) << ';' << qty << ';' << price << '\n';
        }
        ok = ok && db.commit();
        if (!ok)
            err() << "cannot make the SQLite data: " << query.lastError().text() << '\n';
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    return ok;
}

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

QByteArray runTool(const QString &program, const QStringList &args)
{
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QByteArray();
    return tool.readAllStandardOutput();
}

int countOf(const QByteArray &text, const QByteArray &needle)
{
    int count = 0;
    for (int at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

// Reads the output back: the number of data rows in it, and for a PDF the
// number of pages; -1 where it cannot be read.
void readBack(const QString &kind, const QString &file, int *rows, int *pages)
{
    *rows = -1;
    if (kind == QLatin1String("pdf")) {
        *pages = -1;
        const QByteArray info = runTool("pdfinfo", {file});
        const QRegularExpressionMatch m = QRegularExpression("(?m)^Pages:\\s+(\\d+)").match(QString::fromLatin1(info));
        if (m.hasMatch())
            *pages = m.captured(1).toInt();
        const QByteArray text = runTool("pdftotext", {file, "-"});
        if (!text.isEmpty())
            *rows = countOf(text, "Item ");
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = f.readAll();
    if (kind == QLatin1String("text"))
        *rows = countOf(data, ";Item ");
    else
        *rows = countOf(data, ">Item ");
}

double cpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One run in this process: prints "RESULT seconds pages rows peak-kB
// cpu-seconds".
int runChild(int rows, const QString &source, const QString &kind, const QString &folder)
{
    const QString work = folder + QStringLiteral("/out-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(work);
    QDir::setCurrent(folder);

    XReport report;
    report.setReportFile(folder + (source == QLatin1String("sqlite") ? "/sqlite.xml" : "/text.xml"));
    int pages = 0;
    int rowsSeen = 0;
    QObject::connect(&report, QOverload<int>::of(&XReport::pageProgress), [&pages](int page) {
        pages = qMax(pages, page);
    });
    // The null output keeps nothing to read back: its rows are the detail
    // bands rendered.
    QObject::connect(&report, &XReport::sectionProgress, [&rowsSeen](const QString &section) {
        rowsSeen += section == QLatin1String("Lines");
    });

    const QString file = work + "/bench." + (kind == QLatin1String("excel-html") ? QString("xls") : kind);
    QElapsedTimer timer;
    const double cpuAtStart = cpuSeconds();
    timer.start();
    bool ok = false;
    if (kind == QLatin1String("pdf"))
        ok = report.runReportToPdf(file);
    else if (kind == QLatin1String("text"))
        ok = report.runReportToText(file, folder + "/bench.tpl");
    else if (kind == QLatin1String("html"))
        ok = report.runReportToHtml(file);
    else if (kind == QLatin1String("excel-html"))
        ok = report.runReportToExcelHtml(file);
    else {
        report.setOutput(new XReportNullOutput(nullptr), true);
        ok = report.runReport();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuAtStart;
    const long peak = peakKilobytes();
    if (!ok) {
        err() << source << ' ' << kind << " run failed: " << report.lastErrorMsg() << '\n';
        return 1;
    }

    int found = rowsSeen;
    int pdfPages = pages;
    if (kind != QLatin1String("null"))
        readBack(kind, file, &found, &pdfPages);
    QDir(work).removeRecursively();
    if (found != rows || pdfPages != pages) {
        err() << rows << ' ' << source << ' ' << kind << ": the output holds " << found << " rows and "
              << pdfPages << " pages; expected " << rows << " rows and " << pages << " pages\n";
        return 1;
    }
    out() << "RESULT " << QString::number(seconds, 'f', 6) << ' ' << pages << ' ' << rows << ' ' << peak << ' '
          << QString::number(cpu, 'f', 6) << Qt::endl;
    return 0;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    int pages = 0;
    long peakKb = 0;
};

bool runInChild(int rows, const QString &source, const QString &kind, const QString &folder, Run *run)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setReadChannel(QProcess::StandardOutput);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", QString::number(rows), source, kind, folder});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (fields.size() != 6 || fields.at(0) != "RESULT")
        return false;
    run->seconds = fields.at(1).toDouble();
    run->pages = fields.at(2).toInt();
    run->peakKb = fields.at(4).toLong();
    run->cpuSeconds = fields.at(5).toDouble();
    return true;
}

template<typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString number(double value)
{
    return QLocale::c().toString(value, 'f', 0);
}

struct Figure {
    double rowsPerSecond = 0;
    double peakMb = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 6 && qstrcmp(argv[1], "--child") == 0) {
        // "--malloc tuned": the C library keeps freed blocks of a few
        // megabytes instead of handing them back to the system.
        if (qEnvironmentVariableIntValue("BENCH_MALLOPT")) {
            mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
            mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
            mallopt(M_TOP_PAD, 4 * 1024 * 1024);
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runChild(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                        QString::fromLocal8Bit(argv[5]));
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session (root on a console, a CI job) Qt would warn in every
    // run that it has no runtime folder: give the runs one of their own.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Report rendering throughput and peak memory.");
    parser.addHelpOption();
    const QCommandLineOption runsOption("runs", "Measured runs per combination (after one warm-up).", "n", "5");
    const QCommandLineOption rowsOption("rows", "Row counts, comma-separated.", "list", "1000,10000,100000");
    const QCommandLineOption outputsOption("outputs", "Outputs: pdf,text,html,excel-html,null.", "list",
                                           allOutputs.join(','));
    const QCommandLineOption sourcesOption("sources", "Data sources: sqlite,text.", "list", "sqlite,text");
    const QCommandLineOption mallocOption(
        "malloc", "Memory set-up of the runs: default, or tuned (freed memory kept by the C library).", "kind",
        "default");
    parser.addOptions({runsOption, rowsOption, outputsOption, sourcesOption, mallocOption});
    parser.process(app);
    qputenv("BENCH_MALLOPT", parser.value(mallocOption) == QLatin1String("tuned") ? "1" : "0");

    const int runs = qMax(1, parser.value(runsOption).toInt());
    std::vector<int> sizes;
    for (const QString &s : parser.value(rowsOption).split(',', Qt::SkipEmptyParts))
        sizes.push_back(s.toInt());
    std::sort(sizes.begin(), sizes.end());
    const QStringList outputs = parser.value(outputsOption).split(',', Qt::SkipEmptyParts);
    const QStringList sources = parser.value(sourcesOption).split(',', Qt::SkipEmptyParts);

    QTemporaryDir dir;
    for (int rows : sizes) {
        if (!makeData(dir.filePath(QString::number(rows)), rows)) {
            err() << "cannot write the data of " << rows << " rows\n";
            return 1;
        }
    }

    out() << "Median of " << runs << " runs after one warm-up; each run in its own process, the runs of all\n"
          << "combinations taken in turn (the table follows when all have run).\n"
          << "rows/s: input rows per second of the run; per CPU s: per second of processor time of the run\n"
          << "(steadier than the first when other programs share the machine).\n\n"
          << QString::asprintf("%8s  %-6s  %-10s  %9s  %21s  %10s  %6s  %7s\n", "rows", "source", "output", "rows/s",
                               "(slowest .. fastest)", "per CPU s", "pages", "peak MB");
    QMap<QString, Figure> figures; // "source output rows"
    int failures = 0;

    // Every combination warms up once, then the measured runs go round the
    // combinations: run 1 of each, then run 2 of each, and so on, so that a
    // drift in the machine's load spreads over all of them instead of
    // favouring the ones measured while it was quiet.
    struct Combination {
        QString source;
        QString kind;
        int rows = 0;
        QString folder;
        bool failed = false;
        int pages = 0;
        std::vector<double> speeds;
        std::vector<double> cpuSpeeds;
        std::vector<double> peaks;
    };
    std::vector<Combination> combinations;
    for (const QString &source : sources) {
        for (const QString &kind : outputs) {
            for (int rows : sizes) {
                Combination c;
                c.source = source;
                c.kind = kind;
                c.rows = rows;
                c.folder = dir.filePath(QString::number(rows));
                combinations.push_back(c);
            }
        }
    }
    for (Combination &c : combinations) {
        Run warm;
        c.failed = !runInChild(c.rows, c.source, c.kind, c.folder, &warm);
        c.pages = warm.pages;
    }
    for (int i = 0; i < runs; ++i) {
        for (Combination &c : combinations) {
            if (c.failed)
                continue;
            Run run;
            if (!runInChild(c.rows, c.source, c.kind, c.folder, &run)) {
                c.failed = true;
                continue;
            }
            c.speeds.push_back(c.rows / run.seconds);
            c.cpuSpeeds.push_back(c.rows / run.cpuSeconds);
            c.peaks.push_back(run.peakKb / 1024.0);
            c.pages = run.pages;
        }
    }

    for (const Combination &c : combinations) {
        if (c.failed) {
            ++failures;
            continue;
        }
        const Figure f{median(c.speeds), median(c.peaks)};
        figures.insert(QStringLiteral("%1 %2 %3").arg(c.source, c.kind).arg(c.rows), f);
        const bool paged = c.kind == QLatin1String("pdf") || c.kind == QLatin1String("null");
        const QString spread = QStringLiteral("(%1 .. %2)")
                                   .arg(number(*std::min_element(c.speeds.begin(), c.speeds.end())),
                                        number(*std::max_element(c.speeds.begin(), c.speeds.end())));
        out() << QString::asprintf("%8d  %-6s  %-10s  %9s  %21s  %10s  %6s  %7.1f", c.rows, qPrintable(c.source),
                                   qPrintable(c.kind), qPrintable(number(f.rowsPerSecond)), qPrintable(spread),
                                   qPrintable(number(median(c.cpuSpeeds))),
                                   paged ? qPrintable(QString::number(c.pages)) : "-", f.peakMb)
              << Qt::endl;
    }

    // The targets, where the figures they need were measured.
    if (!sizes.empty()) {
        const int small = sizes.front();
        const int large = sizes.back();
        out() << "\nTargets (" << large << " rows):\n";
        auto speedTarget = [&](const QString &source, const QString &kind, double target) {
            const QString key = QStringLiteral("%1 %2 %3").arg(source, kind).arg(large);
            if (!figures.contains(key))
                return;
            const double value = figures.value(key).rowsPerSecond;
            out() << "  " << source << ' ' << kind << ": " << number(value) << " rows/s, target " << number(target)
                  << (value >= target ? "  met" : "  MISSED") << Qt::endl;
        };
        for (const QString &source : sources) {
            speedTarget(source, "pdf", 70000);
            speedTarget(source, "text", 500000);
            speedTarget(source, "null", 1000000);
        }
        if (large != small) {
            for (const QString &source : sources) {
                for (const QString &kind : fileOutputs) {
                    const QString a = QStringLiteral("%1 %2 %3").arg(source, kind).arg(small);
                    const QString b = QStringLiteral("%1 %2 %3").arg(source, kind).arg(large);
                    if (!figures.contains(a) || !figures.contains(b))
                        continue;
                    const double ratio = figures.value(b).peakMb / figures.value(a).peakMb;
                    out() << "  " << source << ' ' << kind << ": peak " << QString::number(figures.value(b).peakMb, 'f', 1)
                          << " MB at " << large << " rows, " << QString::number(ratio, 'f', 2) << "x that at "
                          << small << ", target 1.30x" << (ratio <= 1.3 ? "  met" : "  MISSED") << Qt::endl;
                }
            }
        }
    }
    if (failures)
        err() << failures << " combination(s) failed\n";
    return failures ? 1 : 0;
}
