// Reads and writes a large JSON document of order records with the toolkit's
// codec and with QJsonDocument, and prints the throughput of each.
//
//   bench_json [megabytes] [runs]      (defaults 20 and 7)
//
// Every operation runs once to warm up and then `runs` times; the figures are
// the median of those runs (the fastest and slowest run are shown beside it).
// The runs of the codecs alternate (and which one goes first changes from run
// to run), so that all see the same machine. All speeds are megabytes (2^20
// bytes) of the INPUT document per second: the write speed divides that same
// input size by the time taken to write the parsed tree back out, whatever
// size each codec's own output has.
//
// The headline read figures compare like with like: both codecs start from
// the document's UTF-8 bytes, as they come from the network or a file (the
// toolkit's parser takes a QString, so its figure includes the decoding,
// QString::fromUtf8), and both include freeing the parsed tree, which every
// caller pays once it is done with it. The line "QString in" is the toolkit's
// parser alone, from text already decoded (tree freed as well). The times of
// freeing the trees are shown on their own below the table.
//
// The outputs are checked before any figure is printed: each codec's output
// must read back into a tree equal to the one it wrote, and the two codecs'
// trees must hold the same values.

#include "json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

QByteArray makeOrders(int megabytes, int *records)
{
    QByteArray text("[");
    const int target = megabytes * 1024 * 1024;
    int i = 0;
    for (; text.size() < target; ++i) {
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
    *records = i;
    return text;
}

bool isInteger(const QVariant &v)
{
    return v.userType() == QMetaType::LongLong || v.userType() == QMetaType::ULongLong;
}

// Strict equality of two trees of the toolkit's codec: same variant types,
// same values (doubles bit for bit), same keys in the same order. The one
// exception: a signed integer that is not negative (-0) is written as plain
// digits and so reads back unsigned; integers compare by value.
bool sameTree(const QVariant &a, const QVariant &b)
{
    if (isInteger(a) && isInteger(b)) {
        if (a.userType() == b.userType())
            return a == b;
        const QVariant &s = a.userType() == QMetaType::LongLong ? a : b;
        const QVariant &u = a.userType() == QMetaType::LongLong ? b : a;
        return s.toLongLong() >= 0 && qulonglong(s.toLongLong()) == u.toULongLong();
    }
    if (a.userType() != b.userType() || a.isValid() != b.isValid())
        return false;
    switch (a.userType()) {
    case QMetaType::QVariantList: {
        const QVariantList &la = *static_cast<const QVariantList *>(a.constData());
        const QVariantList &lb = *static_cast<const QVariantList *>(b.constData());
        if (la.size() != lb.size())
            return false;
        for (int i = 0; i < la.size(); ++i) {
            if (!sameTree(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap &ma = *static_cast<const QVariantMap *>(a.constData());
        const QVariantMap &mb = *static_cast<const QVariantMap *>(b.constData());
        if (ma.size() != mb.size())
            return false;
        for (auto ia = ma.begin(), ib = mb.begin(); ia != ma.end(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !sameTree(ia.value(), ib.value()))
                return false;
        }
        return true;
    }
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default:
        return a == b;
    }
}

// Whether the toolkit's tree holds the same values as QJsonDocument's.
// QJsonDocument keeps integers as qint64 or double, so numbers compare by value.
bool sameValues(const QVariant &ours, const QJsonValue &qt)
{
    switch (ours.userType()) {
    case QMetaType::UnknownType:
        return qt.isNull();
    case QMetaType::Bool:
        return qt.isBool() && qt.toBool() == ours.toBool();
    case QMetaType::QString:
        return qt.isString() && qt.toString() == ours.toString();
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return qt.isDouble() && qt.toVariant().toDouble() == ours.toDouble();
    case QMetaType::QVariantList: {
        const QVariantList &list = *static_cast<const QVariantList *>(ours.constData());
        const QJsonArray array = qt.toArray();
        if (!qt.isArray() || array.size() != list.size())
            return false;
        for (int i = 0; i < list.size(); ++i) {
            if (!sameValues(list.at(i), array.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap &map = *static_cast<const QVariantMap *>(ours.constData());
        const QJsonObject object = qt.toObject();
        if (!qt.isObject() || object.size() != map.size())
            return false;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!object.contains(it.key()) || !sameValues(it.value(), object.value(it.key())))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

struct Figure
{
    QString name;
    std::vector<double> mbPerSecond;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Times one call of `work` and returns MB of input per second.
double measure(qint64 inputBytes, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    const qint64 ns = timer.nsecsElapsed();
    return ns > 0 ? (inputBytes / 1048576.0) / (ns / 1e9) : 0.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 20;
    const int runs = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 7;
    QTextStream out(stdout);

    int records = 0;
    const QByteArray text = makeOrders(megabytes, &records);
    const QString unicode = QString::fromUtf8(text);
    const qint64 input = text.size();
    out << "document: " << input << " bytes of UTF-8, " << records << " order records; "
        << "1 warm-up run and " << runs << " measured runs per operation\n";
    out.flush();

    bool ok = true;
    QVariant ours;
    QByteArray oursText;
    QJsonDocument doc;
    QByteArray qtText;
    std::vector<double> releaseOurs;
    std::vector<double> releaseQt;

    Figure oursReadBytes{QStringLiteral("Json::parse, UTF-8 bytes in, tree freed"), {}};
    Figure qtRead{QStringLiteral("QJsonDocument::fromJson, tree freed"), {}};
    Figure oursRead{QStringLiteral("Json::parse, QString in, tree freed"), {}};
    Figure oursWrite{QStringLiteral("Json::serialize"), {}};
    Figure qtWrite{QStringLiteral("QJsonDocument::toJson (Compact)"), {}};

    // The trees the writers write, and the checks read.
    ours = Json::parse(unicode, ok);
    if (!ok) {
        out << "Json::parse failed\n";
        return 1;
    }
    QJsonParseError error{};
    doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        out << "QJsonDocument::fromJson failed: " << error.errorString() << "\n";
        return 1;
    }

    // One read: parse into a tree of its own, then free it. Returns MB of
    // input per second for both; `freed` gets the milliseconds of the freeing.
    auto readOurs = [&](const std::function<QVariant()> &parse, double *freed) {
        QElapsedTimer timer;
        timer.start();
        qint64 parsedAt = 0;
        int rows = 0;
        {
            const QVariant tree = parse();
            parsedAt = timer.nsecsElapsed();
            rows = ok && tree.userType() == QMetaType::QVariantList
                       ? static_cast<const QVariantList *>(tree.constData())->size() : -1;
        }
        const qint64 ns = timer.nsecsElapsed();
        *freed = (ns - parsedAt) / 1e6;
        ok = ok && rows == records;
        return (input / 1048576.0) / (ns / 1e9);
    };
    auto readQt = [&](double *freed) {
        QElapsedTimer timer;
        timer.start();
        qint64 parsedAt = 0;
        int rows = 0;
        {
            QJsonParseError e{};
            const QJsonDocument tree = QJsonDocument::fromJson(text, &e);
            parsedAt = timer.nsecsElapsed();
            rows = e.error == QJsonParseError::NoError && tree.isArray() ? tree.array().size() : -1;
        }
        const qint64 ns = timer.nsecsElapsed();
        *freed = (ns - parsedAt) / 1e6;
        ok = rows == records;
        return (input / 1048576.0) / (ns / 1e9);
    };

    for (int run = 0; run <= runs; ++run) {
        const bool counted = run > 0;
        double freedOurs = 0;
        double freedQt = 0;
        double freedString = 0;
        double bytesMb = 0;
        double qtMb = 0;
        if (run % 2) {
            bytesMb = readOurs([&] { return Json::parse(QString::fromUtf8(text), ok); }, &freedOurs);
            if (ok)
                qtMb = readQt(&freedQt);
        } else {
            qtMb = readQt(&freedQt);
            if (ok)
                bytesMb = readOurs([&] { return Json::parse(QString::fromUtf8(text), ok); }, &freedOurs);
        }
        if (!ok) {
            out << "a read failed or read another number of records\n";
            return 1;
        }
        const double stringMb = readOurs([&] { return Json::parse(unicode, ok); }, &freedString);
        if (!ok) {
            out << "Json::parse of the QString failed\n";
            return 1;
        }

        oursText.clear();
        const double oursWriteMb = measure(input, [&] { oursText = Json::serialize(ours, ok); });
        if (!ok || oursText.isNull()) {
            out << "Json::serialize failed\n";
            return 1;
        }
        qtText.clear();
        const double qtWriteMb = measure(input, [&] { qtText = doc.toJson(QJsonDocument::Compact); });

        if (counted) {
            oursReadBytes.mbPerSecond.push_back(bytesMb);
            qtRead.mbPerSecond.push_back(qtMb);
            oursRead.mbPerSecond.push_back(stringMb);
            oursWrite.mbPerSecond.push_back(oursWriteMb);
            qtWrite.mbPerSecond.push_back(qtWriteMb);
            releaseOurs.push_back(freedOurs);
            releaseQt.push_back(freedQt);
        }
    }

    // The outputs must hold what was read.
    const QVariant oursBack = Json::parse(QString::fromUtf8(oursText), ok);
    if (!ok || !sameTree(oursBack, ours)) {
        out << "check failed: Json::serialize output does not read back into the same tree\n";
        return 1;
    }
    if (QJsonDocument::fromJson(qtText, &error) != doc) {
        out << "check failed: QJsonDocument::toJson output does not read back into the same document\n";
        return 1;
    }
    if (ours.toList().size() != records || !sameValues(ours, doc.array())) {
        out << "check failed: the two codecs read different values\n";
        return 1;
    }
    out << "checked: both outputs read back equal; both codecs read the same " << records << " records\n";
    out << "output size: Json::serialize " << oursText.size() << " bytes, QJsonDocument " << qtText.size()
        << " bytes (speeds below are per input byte)\n";

    out << QStringLiteral("%1 %2 %3 %4\n").arg(QStringLiteral("MB/s of input"), -46)
                                          .arg(QStringLiteral("median"), 8)
                                          .arg(QStringLiteral("min"), 8)
                                          .arg(QStringLiteral("max"), 8);
    for (const Figure *f : {&oursReadBytes, &qtRead, &oursRead, &oursWrite, &qtWrite}) {
        const auto range = std::minmax_element(f->mbPerSecond.begin(), f->mbPerSecond.end());
        out << QStringLiteral("%1 %2 %3 %4\n").arg(f->name, -46)
                                              .arg(median(f->mbPerSecond), 8, 'f', 1)
                                              .arg(*range.first, 8, 'f', 1)
                                              .arg(*range.second, 8, 'f', 1);
    }
    out << QStringLiteral("of which freeing the parsed tree, median: Json %1 ms, QJsonDocument %2 ms\n")
               .arg(median(releaseOurs), 0, 'f', 1)
               .arg(median(releaseQt), 0, 'f', 1);
    return 0;
}
