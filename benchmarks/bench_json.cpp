// Parses and writes a large JSON document of order records with the toolkit's
// codec and with QJsonDocument, and prints the throughput of each.
//
//   bench_json [megabytes]      (default 20)

#include "json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTextStream>

#include <cstdio>

namespace {

QByteArray makeOrders(int megabytes)
{
    QByteArray text("[");
    const int target = megabytes * 1024 * 1024;
    for (int i = 0; text.size() < target; ++i) {
        if (i)
            text += ',';
        text += QStringLiteral(
                    "{\"id\":%1,\"no\":\"SO-2026-%1\",\"client\":\"客户 %2\",\"amount\":%3,"
                    "\"discount\":-%4,\"urgent\":%5,\"note\":\"门窗 \\\"双层\\\" 玻璃\\n第%1单\","
                    "\"items\":[{\"part\":\"横框\",\"length\":1200.5,\"qty\":2},"
                    "{\"part\":\"竖框\",\"length\":800,\"qty\":4}],\"memo\":null}")
                    .arg(i)
                    .arg(i % 97)
                    .arg(1000.25 + i, 0, 'f', 2)
                    .arg(i % 13)
                    .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"))
                    .toUtf8();
    }
    text += ']';
    return text;
}

double mbPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return nanoseconds > 0 ? (bytes / 1048576.0) / (nanoseconds / 1e9) : 0.0;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 20;
    const QByteArray text = makeOrders(megabytes);
    const QString unicode = QString::fromUtf8(text);
    QTextStream out(stdout);
    out << "document: " << text.size() << " bytes\n";

    QElapsedTimer timer;
    bool ok = false;
    timer.start();
    const QVariant ours = Json::parse(unicode, ok);
    const qint64 oursParse = timer.nsecsElapsed();
    if (!ok) {
        out << "Json::parse failed\n";
        return 1;
    }
    timer.restart();
    const QByteArray oursText = Json::serialize(ours, ok);
    const qint64 oursWrite = timer.nsecsElapsed();

    timer.restart();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    const qint64 qtParse = timer.nsecsElapsed();
    if (error.error != QJsonParseError::NoError) {
        out << "QJsonDocument failed: " << error.errorString() << "\n";
        return 1;
    }
    timer.restart();
    const QByteArray qtText = doc.toJson(QJsonDocument::Compact);
    const qint64 qtWrite = timer.nsecsElapsed();

    out << qSetRealNumberPrecision(4)
        << "Json::parse          " << mbPerSecond(text.size(), oursParse) << " MB/s\n"
        << "Json::serialize      " << mbPerSecond(oursText.size(), oursWrite) << " MB/s\n"
        << "QJsonDocument parse  " << mbPerSecond(text.size(), qtParse) << " MB/s\n"
        << "QJsonDocument write  " << mbPerSecond(qtText.size(), qtWrite) << " MB/s\n";
    return 0;
}
