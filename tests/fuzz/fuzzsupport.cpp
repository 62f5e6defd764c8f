#include "fuzzsupport.h"

#include "xreport.h"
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
    // A slash only in markup: "</", "/>" and their escaped forms in text.
    auto at = [&input](int i, const char *text) {
        return i >= 0 && input.mid(i, int(qstrlen(text))) == text;
    };
    for (int i = input.indexOf('/'); i >= 0; i = input.indexOf('/', i + 1)) {
        if (!at(i - 1, "</") && !at(i, "/>") && !at(i - 4, "&lt;/") && !at(i, "/&gt;"))
            return false;
    }
    return true;
}

bool readsFixedRow(const QByteArray &input)
{
    for (int i = input.indexOf("$D{"); i >= 0; i = input.indexOf("$D{", i + 3)) {
        const int end = input.indexOf('}', i);
        const QByteArray token = input.mid(i + 3, end < 0 ? -1 : end - i - 3);
        const int comma = token.indexOf(',');
        // A comma inside a function's brackets ("LEFT(orders.item,2)")
        // separates its arguments; any other one starts a row number.
        if (comma >= 0 && !token.left(comma).contains('('))
            return true;
    }
    return false;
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
