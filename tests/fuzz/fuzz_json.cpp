// The JSON codec: read, write, read again. What was read must come back the
// same, except where the codec's own rules lose it:
//   - a number's text without "." reads as an integer, so a double that is
//     written in exponent form ("1e+20") reads back as 0;
//   - "-0" reads as a signed 0 and is written "0", which reads unsigned;
//   - a surrogate without its partner is written as "?".
// (Controls other than \b \f \n \r \t are written unescaped, NUL too: the
// text is read back with its size.)
// Anything else that differs, and any write of a read value that fails, is
// a finding.

#include "json.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString withoutLoneSurrogates(const QString &text)
{
    QString out = text;
    for (int i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            out[i] = QLatin1Char('?');
    }
    return out;
}

bool isZero(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Double:
        return v.toDouble() == 0;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toLongLong() == 0;
    default:
        return false;
    }
}

bool same(const QVariant &first, const QVariant &again)
{
    switch (first.userType()) {
    case QMetaType::UnknownType:
        return !again.isValid();
    case QMetaType::Bool:
        return again.userType() == QMetaType::Bool && again.toBool() == first.toBool();
    case QMetaType::QString:
        return again.userType() == QMetaType::QString && again.toString() == withoutLoneSurrogates(first.toString());
    case QMetaType::ULongLong:
        return again.userType() == QMetaType::ULongLong && again.toULongLong() == first.toULongLong();
    case QMetaType::LongLong:
        if (first.toLongLong() == 0)
            return isZero(again);
        return again.userType() == QMetaType::LongLong && again.toLongLong() == first.toLongLong();
    case QMetaType::Double: {
        const QByteArray text = Json::serialize(first);
        if (!text.contains('.'))
            return isZero(again);
        return again.userType() == QMetaType::Double && again.toDouble() == first.toDouble();
    }
    case QMetaType::QVariantList: {
        const QVariantList a = first.toList();
        const QVariantList b = again.toList();
        if (again.userType() != QMetaType::QVariantList || a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (!same(a.at(i), b.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        // Keys that differ only in lone surrogates become one key; the
        // member written last is the one read back.
        const QVariantMap written = first.toMap();
        QVariantMap a;
        for (auto it = written.constBegin(); it != written.constEnd(); ++it)
            a.insert(withoutLoneSurrogates(it.key()), it.value());
        const QVariantMap b = again.toMap();
        if (again.userType() != QMetaType::QVariantMap || a.size() != b.size())
            return false;
        for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
            const auto other = b.constFind(it.key());
            if (other == b.constEnd() || !same(it.value(), other.value()))
                return false;
        }
        return true;
    }
    default:
        return false; // the reader makes no other kind
    }
}

[[noreturn]] void finding(const char *what, const QByteArray &written)
{
    std::fprintf(stderr, "fuzz_json: %s\nwritten: %.2000s\n", what, written.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    bool ok = false;
    const QVariant first = Json::parse(text, ok);
    if (!ok)
        return 0;
    bool written = false;
    const QByteArray json = Json::serialize(first, written);
    if (!written)
        finding("a value that was read cannot be written", json);
    bool readAgain = false;
    // With its size: the writer leaves controls other than \b \f \n \r \t
    // as they are, NUL included.
    const QVariant again = Json::parse(QString::fromUtf8(json.constData(), json.size()), readAgain);
    if (!readAgain)
        finding("the written text does not read", json);
    if (!same(first, again))
        finding("the value read back differs", json);
    return 0;
}
