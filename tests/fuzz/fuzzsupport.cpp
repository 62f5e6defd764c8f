#include "fuzzsupport.h"

#include "xreport.h"
#include "xreportdirector.h"
#include "xreportdatasource.h"
#include "xreportevaluator.h"
#include "xreportoutput.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace FuzzSupport {

namespace {

QString &scratchPath()
{
    static QString path;
    return path;
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(scratchPath()).filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

void start(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    QApplication::setOrganizationName(QStringLiteral("Talvern"));
    QApplication::setApplicationName(QStringLiteral("fuzz"));

    // Port 9 on loopback: nothing listens, every request fails at once.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
    XReportDataSourceFactory::registerKind(XReportDataSource::SQL, nullptr);
    // A script without end is stopped after this; the program's ten seconds
    // would only slow the fuzzing down.
    XReportEvaluator::setScriptTimeLimit(200);
    // The data of the seeds is a few rows, the text target's at most some
    // thousands: a run stops after this many records instead of a million.
    // (A detail that keeps moving its own source back to a fixed row, by a
    // row number the filter below cannot see as in a field's own expression
    // "rows.code,1", is stopped by the engine itself after a few restarts.)
    XReportDirector::setRecordLimit(10000);

    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/talvern-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    scratchPath() = dir.path();
    QDir::setCurrent(dir.path());

    // The data files the seed definitions read.
    QByteArray orders("customer;item;qty;amount\n");
    for (int i = 1; i <= 60; ++i)
        orders += (i <= 25 ? "Acme & Sons" : "Zeta <Ltd>") + QByteArray(";item-") + QByteArray::number(i) + ';'
                  + QByteArray::number(i % 7) + ';' + QByteArray::number(i * 1.25) + '\n';
    writeFile(QStringLiteral("orders.txt"), orders);
    writeFile(QStringLiteral("rows.txt"), "code;name;qty;cost;note\n"
                                          "503102187159;Alpha;5;2;first <i>row</i>\n"
                                          "400638133393;Bravo;7;3;second row\n"
                                          "ABC;Charlie;9;4;third row\n");
}

bool acceptable(const QByteArray &input)
{
    // Character references could spell a separator the test below misses.
    if (input.contains("{GET}") || input.contains('\\') || input.contains("&#") || readsFixedRow(input))
        return false;
    // A slash may divide ("a/b", "(a+b)/2") or stand inside a relative name
    // ("sub/x.txt", inside the scratch folder), but must not start a path
    // that leaves the scratch folder for a file or a device that reads
    // without end ("/dev/zero", "../x", "~/x") or a location of another kind
    // ("file:/", "http://", ":/"): outside markup, only a slash right after
    // a letter, a digit, "_" or ")" is taken. What stands before it there is
    // text of the definition itself, not a value a reference could replace
    // with nothing ("$P{dir}/dev/zero" ends in "}").
    auto at = [&input](int i, const char *text) {
        return i >= 0 && input.mid(i, int(qstrlen(text))) == text;
    };
    for (int i = input.indexOf('/'); i >= 0; i = input.indexOf('/', i + 1)) {
        if (at(i - 1, "</") || at(i, "/>") || at(i - 4, "&lt;/") || at(i, "/&gt;"))
            continue;
        const char before = i > 0 ? input.at(i - 1) : '\0';
        const bool divides = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z')
                             || (before >= '0' && before <= '9') || before == '_' || before == ')';
        if (!divides)
            return false;
    }
    return true;
}

bool readsFixedRow(const QByteArray &input)
{
    return XReportEvaluator::readsFixedRow(QString::fromUtf8(input));
}

QString scratch()
{
    return scratchPath();
}

void load(XReport &report, const QString &xml)
{
    report.reset(false);
    report.reportSource().setSourceType(XReportSource::XmlString);
    report.reportSource().setXmlString(xml);
}

void dropPreview(XReport &report)
{
    XReportOutput *out = report.output();
    if (out && !out->isAutoDelete()) {
        report.setOutput(nullptr, false);
        delete out;
    }
}

} // namespace FuzzSupport
