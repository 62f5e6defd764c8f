// The cost of storing one setting: XSetting::setValue() against
// QSettings::setValue() + sync() on a file of the same content in the same
// folder (so on the same disk), and the waits of several writers of one file.
//
//   bench_settings [--dir FOLDER] [--keys N] [--calls N] [--runs N]
//   bench_settings --writers N [--dir FOLDER] [--keys N] [--calls N]
//
// FOLDER (default: a new folder in the system's temporary folder) decides the
// disk: run it once on the disk of ~/.config (ext4 here) and once on a tmpfs
// (/dev/shm). The settings file starts with N keys of about 100 characters
// (default 50, some 5 KB, as a program's settings file grows to); each call
// stores one of ten keys anew with a new value.
//
// First mode: every store runs `calls` calls (default 200) once to warm up
// and then `runs` times (default 7), the two stores taking turns; the figure
// is the median of the runs in milliseconds per call, with the fastest and
// slowest run beside it. After every run each store's file must read back
// (through a fresh QSettings) with the earlier keys and the last values
// written, or the program fails before printing anything. The target: the
// store takes at most 1.5 times as long as QSettings.
//
// --writers N: N processes (this program again) store `calls` keys each of
// their own, all at the same time, into one file; each prints the longest any
// of its calls took (the wait for the other writers included) and how many
// were refused. At the end every key must be in the file, and nothing but
// the file beside it. The target: no call refused, none longer than about a
// second.

#include "xsetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Options {
    QString dir;
    int keys = 50;
    int calls = 200;
    int runs = 7;
    int writers = 0;
};

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_settings: %s\n", qPrintable(why));
    std::exit(1);
}

QByteArray earlierFile(int keys)
{
    QByteArray text = "[General]\n";
    for (int i = 0; i < keys; ++i)
        text += "key" + QByteArray::number(i).rightJustified(4, '0') + '=' + QByteArray(100, char('a' + i % 26)) + '\n';
    return text;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("cannot write ") + path);
}

QString benchKey(int i)
{
    return QStringLiteral("bench/value%1").arg(i % 10);
}

// The file holds the earlier keys and, for the ten bench keys, the values
// of the last ten of `calls` calls of run `run`.
void check(const QString &path, int keys, int calls, int run)
{
    const QSettings read(path, QSettings::IniFormat);
    for (int i = 0; i < keys; ++i) {
        const QString key = QStringLiteral("key%1").arg(i, 4, 10, QLatin1Char('0'));
        if (read.value(key).toString() != QString(100, QLatin1Char('a' + i % 26)))
            fail(path + QStringLiteral(": ") + key + QStringLiteral(" is lost"));
    }
    for (int i = calls - 10; i < calls; ++i) {
        if (read.value(benchKey(i)).toInt() != run * calls + i)
            fail(path + QStringLiteral(": ") + benchKey(i) + QStringLiteral(" is ") + read.value(benchKey(i)).toString());
    }
}

// Milliseconds per call of `calls` calls of one store.
double runStore(bool xsetting, const QString &path, int calls, int run)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i) {
        const int value = run * calls + i;
        if (xsetting) {
            XSetting ini;
            ini.setFileName(path);
            if (!ini.setValue(benchKey(i), value))
                fail(QStringLiteral("XSetting refused a value"));
        } else {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(benchKey(i), value);
            settings.sync();
            if (settings.status() != QSettings::NoError)
                fail(QStringLiteral("QSettings could not write"));
        }
    }
    return double(timer.nsecsElapsed()) / 1e6 / calls;
}

struct Figures {
    double median;
    double fastest;
    double slowest;
};

Figures figures(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.front(), runs.back()};
}

int compareStores(const Options &o, const QString &folder)
{
    const QString mine = folder + QStringLiteral("/xsetting.ini");
    const QString qt = folder + QStringLiteral("/qsettings.ini");
    const QByteArray earlier = earlierFile(o.keys);
    writeFile(mine, earlier);
    writeFile(qt, earlier);
    // Warm-up: run 0.
    runStore(true, mine, o.calls, 0);
    runStore(false, qt, o.calls, 0);
    check(mine, o.keys, o.calls, 0);
    check(qt, o.keys, o.calls, 0);
    std::vector<double> mineRuns;
    std::vector<double> qtRuns;
    for (int run = 1; run <= o.runs; ++run) {
        // Which one goes first changes from run to run.
        const bool mineFirst = run % 2;
        for (bool xsetting : {mineFirst, !mineFirst}) {
            const double ms = runStore(xsetting, xsetting ? mine : qt, o.calls, run);
            (xsetting ? mineRuns : qtRuns).push_back(ms);
            check(xsetting ? mine : qt, o.keys, o.calls, run);
        }
    }
    const Figures m = figures(mineRuns);
    const Figures q = figures(qtRuns);
    out() << "folder " << folder << ", settings file of " << QFileInfo(mine).size() << " bytes, " << o.calls
          << " calls a run, median of " << o.runs << " runs\n";
    out() << QStringLiteral("  XSetting::setValue            %1 ms a call (%2 .. %3)\n")
                 .arg(m.median, 0, 'f', 3)
                 .arg(m.fastest, 0, 'f', 3)
                 .arg(m.slowest, 0, 'f', 3);
    out() << QStringLiteral("  QSettings::setValue + sync    %1 ms a call (%2 .. %3)\n")
                 .arg(q.median, 0, 'f', 3)
                 .arg(q.fastest, 0, 'f', 3)
                 .arg(q.slowest, 0, 'f', 3);
    out() << QStringLiteral("  ratio %1 (target: at most 1.5)\n").arg(m.median / q.median, 0, 'f', 2);
    return 0;
}

QString writerKey(int writer, int n)
{
    return QStringLiteral("w%1/k%2").arg(writer).arg(n, 4, 10, QLatin1Char('0'));
}

// One of the writers: waits for a line on its input, stores its keys and
// prints "LONGEST_MS REFUSED".
int runWriter(const QString &path, int writer, int calls)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly) || in.readLine().isEmpty())
        return 1;
    qint64 longest = 0;
    int refused = 0;
    for (int n = 0; n < calls; ++n) {
        QElapsedTimer timer;
        timer.start();
        XSetting ini;
        ini.setFileName(path);
        if (!ini.setValue(writerKey(writer, n), n))
            ++refused;
        longest = std::max(longest, timer.nsecsElapsed());
    }
    std::printf("%.1f %d\n", double(longest) / 1e6, refused);
    return 0;
}

int compareWriters(const Options &o, const QString &folder)
{
    const QString path = folder + QStringLiteral("/vesk.conf");
    writeFile(path, earlierFile(o.keys));
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < o.writers; ++w) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers.back()->start(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--writer"), path, QString::number(w), QString::number(o.calls)});
        if (!writers.back()->waitForStarted())
            fail(QStringLiteral("a writer did not start"));
    }
    QElapsedTimer timer;
    timer.start();
    for (auto &w : writers) {
        w->write("go\n");
        w->waitForBytesWritten();
    }
    out() << "folder " << folder << ", " << o.writers << " writers of " << o.calls << " keys each into one file\n";
    int refused = 0;
    for (int w = 0; w < o.writers; ++w) {
        QProcess &p = *writers[size_t(w)];
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            fail(QStringLiteral("writer %1 failed").arg(w));
        const QList<QByteArray> figures = p.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 2)
            fail(QStringLiteral("writer %1 said nothing").arg(w));
        refused += figures[1].toInt();
        out() << QStringLiteral("  writer %1: longest call %2 ms, %3 refused\n")
                     .arg(w)
                     .arg(QString::fromLatin1(figures[0]))
                     .arg(QString::fromLatin1(figures[1]));
    }
    out() << QStringLiteral("  all done in %1 ms\n").arg(timer.elapsed());
    const QSettings read(path, QSettings::IniFormat);
    int lost = 0;
    for (int w = 0; w < o.writers; ++w) {
        for (int n = 0; n < o.calls; ++n)
            lost += read.value(writerKey(w, n)).toInt() == n && read.contains(writerKey(w, n)) ? 0 : 1;
    }
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    out() << QStringLiteral("  %1 refused, %2 lost, left in the folder: %3\n").arg(refused).arg(lost).arg(left.join(QStringLiteral(", ")));
    out().flush();
    return refused == 0 && lost == 0 && left == QStringList{QStringLiteral("vesk.conf")} ? 0 : 1;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--writer") && args.size() == 4)
        return runWriter(args.at(1), args.at(2).toInt(), args.at(3).toInt());
    Options o;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        const QString value = args.isEmpty() ? QString() : args.takeFirst();
        bool ok = true;
        if (option == QLatin1String("--dir"))
            o.dir = value;
        else if (option == QLatin1String("--keys"))
            o.keys = value.toInt(&ok);
        else if (option == QLatin1String("--calls"))
            o.calls = value.toInt(&ok);
        else if (option == QLatin1String("--runs"))
            o.runs = value.toInt(&ok);
        else if (option == QLatin1String("--writers"))
            o.writers = value.toInt(&ok);
        else
            ok = false;
        if (!ok || value.isEmpty())
            fail(QStringLiteral("usage: bench_settings [--writers N] [--dir FOLDER] [--keys N] [--calls N] [--runs N]"));
    }
    if (o.calls < 10 || o.runs < 1 || o.keys < 0)
        fail(QStringLiteral("at least 10 calls and 1 run"));
    QTemporaryDir dir((o.dir.isEmpty() ? QDir::tempPath() : o.dir) + QStringLiteral("/bench_settings-XXXXXX"));
    if (!dir.isValid())
        fail(QStringLiteral("no folder for the files: ") + dir.errorString());
    const int rc = o.writers > 0 ? compareWriters(o, dir.path()) : compareStores(o, dir.path());
    out().flush();
    return rc;
}
