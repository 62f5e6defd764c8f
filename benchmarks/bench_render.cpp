// Renders generated grouped reports of 1,000, 10,000 and 100,000 rows to PDF,
// text and the null output, and prints rows per second, pages per second and
// the peak memory of each run. Every run happens in a child process of its
// own, so the peak memory belongs to that run alone.
//
//   bench_render                     all sizes and outputs
//   bench_render ROWS pdf|text|null  one run (used by the loop above)

#include "xreport.h"
#include "xreportoutput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const char *definitionText = R"(<?xml version="1.0" encoding="UTF-8"?>
<XReport version="2.0" name="bench">
  <options><pagesize>A4</pagesize><fontname>Liberation Sans</fontname><fontsize>9</fontsize></options>
  <datasources>
    <datasource id="orders" type="txt" source="file" columnDelimiter="semicolon" hasColumnHeader="true">orders.txt</datasource>
  </datasources>
  <variables><variable id="total" funcType="SUM" scope="REPORT">orders.qty</variable></variables>
  <pageheader height="10">
    <label id="t" posX="0" posY="0" width="80" height="6">Orders</label>
    <field id="p" ftype="sys" posX="150" posY="0" width="20" height="6">pageno</field>
  </pageheader>
  <reportfooter height="10">
    <field id="g" ftype="var" posX="0" posY="0" width="40" height="6">total</field>
  </reportfooter>
  <details>
    <detail id="Lines" datasource="orders" height="6">
      <items>
        <field id="item" posX="10" posY="0" width="60" height="5">orders.item</field>
        <field id="qty" posX="80" posY="0" width="20" height="5">orders.qty</field>
        <field id="price" posX="110" posY="0" width="30" height="5" precision="2">orders.price</field>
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

const char *templateText =
    "<!-- BEGIN {D.Lines} -->\n"
    "$D{orders.customer};$D{orders.item};$D{orders.qty};$D{orders.price}\n"
    "<!-- END -->\n";

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

bool writeData(const QString &path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out << "customer;item;qty;price\n";
    for (int i = 0; i < rows; ++i)
        out << "Customer " << (i / 25) << ";Item " << i << ';' << (i % 9 + 1) << ';' << (i % 1000) * 1.25 << '\n';
    return true;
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

int runOne(int rows, const QString &kind)
{
    QTemporaryDir dir;
    const QString definition = dir.filePath(QStringLiteral("bench.xml"));
    if (!writeFile(definition, definitionText) || !writeData(dir.filePath(QStringLiteral("orders.txt")), rows)
        || !writeFile(dir.filePath(QStringLiteral("bench.tpl")), templateText)) {
        QTextStream(stderr) << "cannot write the generated report\n";
        return 1;
    }

    XReport report;
    report.setReportFile(definition);
    int pages = 0;
    QObject::connect(&report, QOverload<int>::of(&XReport::pageProgress), [&pages](int page) {
        pages = qMax(pages, page);
    });
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    if (kind == QLatin1String("pdf")) {
        ok = report.runReportToPDF(dir.filePath(QStringLiteral("bench.pdf")));
    } else if (kind == QLatin1String("text")) {
        ok = report.runReportToText(dir.filePath(QStringLiteral("bench.txt")), dir.filePath(QStringLiteral("bench.tpl")));
    } else {
        report.setOutput(new XReportNullOutput(nullptr), true);
        ok = report.runReport();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!ok) {
        QTextStream(stderr) << kind << " run failed: " << report.lastErrorMsg() << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << qSetFieldWidth(8) << rows << qSetFieldWidth(6) << kind << qSetFieldWidth(0)
                        << "  " << qSetRealNumberPrecision(6) << rows / seconds << " rows/s  "
                        << pages / seconds << " pages/s  " << pages << " pages  "
                        << peakKilobytes() / 1024 << " MB peak\n";
    return 0;
}

}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 3)
        return runOne(QByteArray(argv[1]).toInt(), QString::fromLatin1(argv[2]));

    int failures = 0;
    for (int rows : {1000, 10000, 100000}) {
        for (const char *kind : {"pdf", "text", "null"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QString::number(rows), QString::fromLatin1(kind)});
            if (!child.waitForFinished(-1) || child.exitCode() != 0)
                ++failures;
        }
    }
    return failures ? 1 : 0;
}
