#include "json.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Both directions work on the text in place: the reader walks the UTF-16
// units of the QString with a pointer and makes each string and number from
// its span in one step; the writer appends straight into one growing UTF-8
// buffer, encoding and escaping strings as it goes.

namespace Json {

namespace {

// Deeper nesting than this is refused instead of exhausting the stack.
const int kMaxDepth = 512;

using Unit = char16_t;

bool isBlank(Unit c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(Unit c)
{
    return c >= '0' && c <= '9';
}

// The characters a number's text is made of.
bool isNumberChar(Unit c)
{
    return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

int hexDigit(Unit u)
{
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// An empty string reads as a null QString.
QString makeString(const Unit *text, int length)
{
    return length ? QString(reinterpret_cast<const QChar *>(text), length) : QString();
}

// Object keys are shared: a document repeats its keys over and over, and a
// shared QString costs no allocation. A small direct-mapped table of the keys
// seen last is enough for that. (Values are rarely repeated often enough to
// pay for the look-up.)
class KeyTable
{
public:
    static const int kMaxLength = 24;

    QString get(const Unit *text, int length)
    {
        uint hash = uint(length);
        for (int i = 0; i < length; ++i)
            hash = hash * 31u + text[i];
        hash ^= hash >> 11;
        if (!m_slots)
            m_slots.reset(new Slot[kSlots]);
        // The hash sits beside the string, so that a miss does not have to
        // look at the string's own memory.
        Slot &slot = m_slots[hash & (kSlots - 1)];
        if (slot.hash == hash && slot.text.size() == length
            && std::memcmp(slot.text.constData(), text, size_t(length) * sizeof(Unit)) == 0) {
            return slot.text;
        }
        slot.hash = hash;
        slot.text = makeString(text, length);
        return slot.text;
    }

private:
    static const int kSlots = 1024;
    struct Slot
    {
        uint hash = 0;
        QString text;
    };
    std::unique_ptr<Slot[]> m_slots;
};

class Reader
{
public:
    Reader(const QString &text, bool &success)
        : m_p(reinterpret_cast<const Unit *>(text.constData()))
        , m_end(m_p + text.size())
        , m_success(success)
    {
    }

    // Reads one value into `out`. On failure the success flag is false and
    // `out` holds whatever was read so far; the caller drops it.
    void readValue(QVariant &out, int depth)
    {
        skipBlanks();
        if (m_p == m_end)
            return fail();
        switch (*m_p) {
        case '"':
            return readString(out);
        case '-': case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return readNumber(out);
        case '{':
            return readObject(out, depth + 1);
        case '[':
            return readArray(out, depth + 1);
        case 't':
            if (word(u"true", 4)) {
                out = QVariant(true);
                return;
            }
            break;
        case 'f':
            if (word(u"false", 5)) {
                out = QVariant(false);
                return;
            }
            break;
        case 'n':
            if (word(u"null", 4)) {
                out = QVariant();
                return;
            }
            break;
        default:
            break;
        }
        fail();
    }

private:
    void fail() { m_success = false; }

    void skipBlanks()
    {
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
    }

    // Consumes `word` when the text continues with it, whatever follows it.
    bool word(const Unit *text, int length)
    {
        if (m_end - m_p < length || std::memcmp(m_p, text, size_t(length) * sizeof(Unit)) != 0)
            return false;
        m_p += length;
        return true;
    }

    // Whether the unit under the cursor starts any token at all; object
    // members may begin with any of them (the key's quote is not checked).
    bool atToken()
    {
        switch (*m_p) {
        case '{': case '}': case '[': case ']': case ':': case ',': case '"': case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return true;
        case 't':
            return m_end - m_p >= 4 && std::memcmp(m_p, u"true", 4 * sizeof(Unit)) == 0;
        case 'f':
            return m_end - m_p >= 5 && std::memcmp(m_p, u"false", 5 * sizeof(Unit)) == 0;
        case 'n':
            return m_end - m_p >= 4 && std::memcmp(m_p, u"null", 4 * sizeof(Unit)) == 0;
        default:
            return false;
        }
    }

    enum Step { EndOfText, Closed, Item };

    // Inside an object or array: skips blanks and commas (they are optional,
    // and may be repeated or lead), consumes `close` if it comes next.
    Step nextItem(Unit close)
    {
        for (;;) {
            skipBlanks();
            if (m_p == m_end)
                return EndOfText;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == close) {
                ++m_p;
                return Closed;
            }
            return Item;
        }
    }

    void readObject(QVariant &out, int depth)
    {
        ++m_p; // "{"
        if (depth > kMaxDepth)
            return fail();
        QVariantMap map;
        QString key;
        for (;;) {
            const Step step = nextItem('}');
            if (step == EndOfText)
                return fail();
            if (step == Closed) {
                out = QVariant(map);
                return;
            }
            if (!atToken() || !readText(key, true))
                return fail();
            skipBlanks();
            if (m_p == m_end || *m_p != ':')
                return fail();
            ++m_p;
            // A repeated key reads its new value over the earlier one.
            auto slot = map.insert(key, QVariant());
            readValue(slot.value(), depth);
            if (!m_success)
                return;
        }
    }

    void readArray(QVariant &out, int depth)
    {
        ++m_p; // "["
        if (depth > kMaxDepth)
            return fail();
        QVariantList list;
        for (;;) {
            const Step step = nextItem(']');
            if (step == EndOfText)
                return fail();
            if (step == Closed) {
                out = QVariant(list);
                return;
            }
            list.append(QVariant());
            readValue(list.last(), depth);
            if (!m_success)
                return;
        }
    }

    void readString(QVariant &out)
    {
        QString text;
        if (!readText(text, false))
            return fail();
        out = QVariant(text);
    }

    // Reads a string whose opening quote is under the cursor (it is taken as
    // one, unchecked). Returns false when the text ends inside it.
    bool readText(QString &result, bool isKey)
    {
        const Unit *start = ++m_p;
        while (m_p != m_end && *m_p != '"' && *m_p != '\\')
            ++m_p;
        if (m_p == m_end)
            return false;
        if (*m_p == '"') {
            const int length = int(m_p - start);
            ++m_p;
            if (isKey && length <= KeyTable::kMaxLength)
                result = m_keys.get(start, length);
            else
                result = makeString(start, length);
            return true;
        }

        m_scratch.assign(start, m_p);
        for (;;) {
            if (m_p == m_end)
                return false;
            Unit c = *m_p++;
            if (c == '"')
                break;
            if (c != '\\') {
                m_scratch.push_back(c);
                continue;
            }
            if (m_p == m_end)
                return false;
            c = *m_p++;
            switch (c) {
            case '"': case '\\': case '/': m_scratch.push_back(c); break;
            case 'b': m_scratch.push_back(0x08); break;
            case 'f': m_scratch.push_back(0x0c); break;
            case 'n': m_scratch.push_back(0x0a); break;
            case 'r': m_scratch.push_back(0x0d); break;
            case 't': m_scratch.push_back(0x09); break;
            case 'u': {
                if (m_end - m_p < 4)
                    return false;
                // One UTF-16 unit; four characters that are not all
                // hexadecimal give 0. Pairs of escapes make surrogate pairs.
                Unit code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = hexDigit(m_p[i]);
                    if (d < 0) {
                        code = 0;
                        break;
                    }
                    code = Unit(code * 16 + d);
                }
                m_scratch.push_back(code);
                m_p += 4;
                break;
            }
            default:
                break; // unknown escapes are dropped
            }
        }
        result = makeString(m_scratch.data(), int(m_scratch.size()));
        return true;
    }

    // A number is the longest run of number characters. Its text holding a
    // "." makes a double, else a leading "-" a signed and anything else an
    // unsigned 64-bit integer; a text that does not convert gives 0.
    void readNumber(QVariant &out)
    {
        const Unit *start = m_p;
        bool point = false;
        bool digitsOnly = true;
        const Unit *digits = *m_p == '-' ? m_p + 1 : m_p;
        for (; m_p != m_end && isNumberChar(*m_p); ++m_p) {
            if (*m_p == '.')
                point = true;
            else if (!isDigit(*m_p) && m_p >= digits)
                digitsOnly = false;
        }
        if (point) {
            out = QVariant(toDouble(start, m_p));
            return;
        }
        if (digits == m_p)
            digitsOnly = false; // a lone "-"
        if (*start == '-') {
            qulonglong magnitude = 0;
            const qulonglong limit = qulonglong(std::numeric_limits<qlonglong>::max()) + 1;
            if (!digitsOnly || !toUnsigned(digits, m_p, &magnitude) || magnitude > limit)
                magnitude = 0;
            out = QVariant(qlonglong(0 - magnitude));
            return;
        }
        qulonglong value = 0;
        if (!digitsOnly || !toUnsigned(digits, m_p, &value))
            value = 0;
        out = QVariant(value);
    }

    // Decimal digits to an unsigned 64-bit integer; false when out of range.
    static bool toUnsigned(const Unit *begin, const Unit *end, qulonglong *value)
    {
        qulonglong n = 0;
        for (const Unit *p = begin; p != end; ++p) {
            if (__builtin_mul_overflow(n, 10u, &n) || __builtin_add_overflow(n, qulonglong(*p - '0'), &n))
                return false;
        }
        *value = n;
        return true;
    }

    // C-locale conversion of the whole text (exponents accepted); 0 when the
    // text is not a number or the value is out of the double's range.
    static double toDouble(const Unit *begin, const Unit *end)
    {
        const size_t length = size_t(end - begin);
        char shortText[64];
        std::string longText;
        char *text = shortText;
        if (length > sizeof shortText) {
            longText.resize(length);
            text = &longText[0];
        }
        for (size_t i = 0; i < length; ++i)
            text[i] = char(begin[i]);
        double value = 0;
        const std::from_chars_result r = std::from_chars(text, text + length, value);
        if (r.ec != std::errc() || r.ptr != text + length)
            return 0.0;
        return value;
    }

    const Unit *m_p;
    const Unit *const m_end;
    bool &m_success;
    KeyTable m_keys;
    std::vector<Unit> m_scratch;
};

class Writer
{
public:
    // Writes one value; false when it or anything inside it cannot be written.
    bool write(const QVariant &data)
    {
        switch (data.userType()) {
        case QMetaType::UnknownType:
            append("null", 4);
            return true;
        case QMetaType::QVariantList:
            return writeList(*static_cast<const QVariantList *>(data.constData()));
        case QMetaType::QStringList: {
            const QStringList &list = *static_cast<const QStringList *>(data.constData());
            append("[ ", 2);
            for (int i = 0; i < list.size(); ++i) {
                if (i)
                    append(", ", 2);
                writeString(list.at(i));
            }
            append(" ]", 2);
            return true;
        }
        case QMetaType::QVariantHash:
            return writeObject(*static_cast<const QVariantHash *>(data.constData()));
        case QMetaType::QVariantMap:
            return writeObject(*static_cast<const QVariantMap *>(data.constData()));
        case QMetaType::QString:
            writeString(*static_cast<const QString *>(data.constData()));
            return true;
        case QMetaType::QByteArray:
            writeString(data.toString());
            return true;
        case QMetaType::Double:
            return writeDouble(*static_cast<const double *>(data.constData()));
        case QMetaType::Float:
            return writeDouble(double(*static_cast<const float *>(data.constData())));
        case QMetaType::Bool:
            if (*static_cast<const bool *>(data.constData()))
                append("true", 4);
            else
                append("false", 5);
            return true;
        case QMetaType::ULongLong:
            writeUnsigned(*static_cast<const qulonglong *>(data.constData()));
            return true;
        case QMetaType::LongLong:
            writeSigned(*static_cast<const qlonglong *>(data.constData()));
            return true;
        case QMetaType::Int:
            writeSigned(*static_cast<const int *>(data.constData()));
            return true;
        case QMetaType::UInt:
            writeUnsigned(*static_cast<const uint *>(data.constData()));
            return true;
        default:
            return writeOther(data);
        }
    }

    QByteArray take()
    {
        m_buffer.resize(m_size);
        if (m_buffer.capacity() - m_size > m_size / 4 + 64)
            m_buffer.squeeze();
        return std::move(m_buffer);
    }

private:
    char *room(int bytes)
    {
        if (m_buffer.size() - m_size < bytes)
            m_buffer.resize(qMax(qMax(m_buffer.size() * 2, m_size + bytes), 256));
        return m_buffer.data() + m_size;
    }

    void append(const char *text, int length)
    {
        std::memcpy(room(length), text, size_t(length));
        m_size += length;
    }

    bool writeList(const QVariantList &list)
    {
        append("[ ", 2);
        for (int i = 0; i < list.size(); ++i) {
            if (i)
                append(", ", 2);
            if (!write(list.at(i)))
                return false;
        }
        append(" ]", 2);
        return true;
    }

    template <typename Container>
    bool writeObject(const Container &members)
    {
        append("{ ", 2);
        for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
            if (it != members.constBegin())
                append(", ", 2);
            writeString(it.key());
            append(" : ", 3);
            if (!write(it.value()))
                return false;
        }
        append(" }", 2);
        return true;
    }

    // The text in double quotes as UTF-8, with the backslash, the double
    // quote and the controls \b \f \n \r \t escaped; everything else as it
    // is. A surrogate without its partner is written as "?".
    void writeString(const QString &text)
    {
        const int length = text.size();
        char *out = room(length * 3 + 2);
        char *const start = out;
        *out++ = '"';
        const Unit *p = reinterpret_cast<const Unit *>(text.constData());
        const Unit *const end = p + length;
        while (p != end) {
            const Unit c = *p++;
            if (c < 0x80) {
                const char escape = escapeFor(c);
                if (escape) {
                    *out++ = '\\';
                    *out++ = escape;
                } else {
                    *out++ = char(c);
                }
            } else if (c < 0x800) {
                *out++ = char(0xc0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3f));
            } else if (c < 0xd800 || c > 0xdfff) {
                *out++ = char(0xe0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3f));
                *out++ = char(0x80 | (c & 0x3f));
            } else if (c < 0xdc00 && p != end && *p >= 0xdc00 && *p <= 0xdfff) {
                const uint code = 0x10000u + ((uint(c) - 0xd800u) << 10) + (uint(*p++) - 0xdc00u);
                *out++ = char(0xf0 | (code >> 18));
                *out++ = char(0x80 | ((code >> 12) & 0x3f));
                *out++ = char(0x80 | ((code >> 6) & 0x3f));
                *out++ = char(0x80 | (code & 0x3f));
            } else {
                *out++ = '?';
            }
        }
        *out++ = '"';
        m_size += int(out - start);
    }

    static char escapeFor(Unit c)
    {
        switch (c) {
        case '\\': return '\\';
        case '"': return '"';
        case 0x08: return 'b';
        case 0x0c: return 'f';
        case 0x0a: return 'n';
        case 0x0d: return 'r';
        case 0x09: return 't';
        default: return 0;
        }
    }

    // General format with 20 significant digits (the shortest of fixed and
    // exponent form, trailing zeros dropped), ".0" added when the text would
    // read back as an integer. Zero is written without its sign.
    bool writeDouble(double value)
    {
        // NaN and infinity have no JSON form.
        if (!(value - value == 0))
            return false;
        if (value == 0) {
            append("0.0", 3);
            return true;
        }
        const char *text = nullptr;
        int length = 0;
        char digits[32];
        QByteArray halfway;
        if (halfwayAt20Digits(value)) {
            // Exactly halfway between two 20-digit texts: rounded away from
            // zero, which the standard formatter does not do (it rounds to even).
            halfway = QByteArray::number(value, 'g', 20);
            text = halfway.constData();
            length = halfway.size();
        } else {
            const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value,
                                                         std::chars_format::general, 20);
            text = digits;
            length = int(r.ptr - digits);
        }
        append(text, length);
        if (!std::memchr(text, '.', size_t(length)) && !std::memchr(text, 'e', size_t(length)))
            append(".0", 2);
        return true;
    }

    // Whether the exact decimal value of `value` has 21 significant digits,
    // the last a 5. With value = m * 2^-k (m odd) the exact digits are those
    // of m * 5^k, so that is the test; an integer (k <= 0) never has a 5 as
    // its last significant digit beyond the sixteenth.
    static bool halfwayAt20Digits(double value)
    {
        int exponent = 0;
        const double fraction = std::frexp(std::fabs(value), &exponent);
        quint64 m = quint64(std::ldexp(fraction, 53));
        int e = exponent - 53;
        const int zeros = __builtin_ctzll(m);
        m >>= zeros;
        e += zeros;
        if (e >= 0 || e < -30)
            return false;
        using Wide = unsigned __int128;
        Wide p = m;
        for (int i = 0; i < -e; ++i)
            p *= 5;
        const Wide low = Wide(10000000000ull) * 10000000000ull; // 10^20
        return p >= low && p < low * 10;
    }

    void writeUnsigned(qulonglong value)
    {
        char digits[20];
        int n = 0;
        do {
            digits[sizeof digits - 1 - n++] = char('0' + value % 10);
            value /= 10;
        } while (value);
        append(digits + sizeof digits - n, n);
    }

    void writeSigned(qlonglong value)
    {
        if (value < 0) {
            append("-", 1);
            writeUnsigned(0 - qulonglong(value));
        } else {
            writeUnsigned(qulonglong(value));
        }
    }

    // The other integer types, then anything Qt converts to a long or to text
    // (dates and the like).
    bool writeOther(const QVariant &data)
    {
        bool ok = false;
        const qlonglong n = data.toLongLong(&ok);
        if (ok) {
            writeSigned(n);
            return true;
        }
        QVariant asLong(data);
        if (asLong.convert(qMetaTypeId<long>())) {
            writeSigned(asLong.value<long>());
            return true;
        }
        QVariant asText(data);
        if (asText.convert(QMetaType::QString)) {
            writeString(asText.toString());
            return true;
        }
        return false;
    }

    QByteArray m_buffer;
    int m_size = 0;
};

} // namespace

QVariant parse(const QString &json, bool &success)
{
    success = true;
    if (json.isNull())
        return QVariant();
    QVariant result;
    Reader(json, success).readValue(result, 0);
    if (success)
        return result;
    // Every container drops what it had read: what is left is an empty
    // container of the outermost kind, or no value.
    int i = 0;
    while (i < json.size() && isBlank(json.at(i).unicode()))
        ++i;
    if (i < json.size() && json.at(i) == QLatin1Char('{'))
        return QVariantMap();
    if (i < json.size() && json.at(i) == QLatin1Char('['))
        return QVariantList();
    return QVariant();
}

QVariant parse(const QString &json)
{
    bool success = true;
    return parse(json, success);
}

QByteArray serialize(const QVariant &data, bool &success)
{
    Writer writer;
    success = writer.write(data);
    if (!success)
        return QByteArray();
    return writer.take();
}

QByteArray serialize(const QVariant &data)
{
    bool success = true;
    return serialize(data, success);
}

}
