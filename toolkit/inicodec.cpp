#include "inicodec.h"

#include <QDataStream>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <vector>

// The format, as QSettings 5.15 on Linux has it (case-sensitive keys, no
// memory of the order in the file):
//
// - A file is lines; "[name]" starts a section, "[General]" (any case) is
//   the one of keys without a group, "[%General]" a group named "General".
//   The text before the first section header belongs to [General]; a
//   section that appears twice is one section, its parts in file order.
// - A line ends at a line break or a ';' outside quotes; ';' at its start
//   makes the rest of the line a comment; a '\' takes the character after
//   it along, a line break included. A line without '=' is an error and is
//   left out.
// - Key: up to the first '=' outside quotes, spaces and tabs before it
//   dropped; "%XX" and "%UXXXX" are characters, '\' is '/'; other bytes are
//   Latin-1. Written back, every character but letters, digits, '_', '-'
//   and '.' is escaped.
// - Value: C-like escapes, "..." keeps spaces and ',' ';' '=', an unquoted
//   ',' makes a list; bytes are Latin-1, or UTF-8 after a byte order mark.
//   "@Type(...)" spells values that are not text.
// - Written: sections in order of their names ([General] first), keys in
//   order within each, a blank line between sections; a key's group is
//   what precedes its first '/'.
//
// Where a key is read twice, the later one counts; sections are taken in
// order of their names.

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters a line's scan stops at.
struct SpecialBytes {
    bool table[256] = {};
    SpecialBytes()
    {
        for (uchar c : {'\n', '\r', '"', ';', '=', '\\'})
            table[c] = true;
    }
};

bool isSpecial(char c)
{
    static const SpecialBytes special;
    return special.table[uchar(c)];
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// One line of a file, from `pos` on.
struct Line {
    int start = 0;
    int length = 0;
    int equals = -1;   // the first '=' outside quotes, or -1
};

// Finds the next line at or after `pos` and moves `pos` past it; false
// when only spaces and comments are left (line.start is then the end).
bool nextLine(const QByteArray &data, int &pos, Line &line)
{
    const int size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    line.start = pos;
    while (line.start < size && isSpace(data.at(line.start)))
        ++line.start;

    int i = line.start;
    while (i < size) {
        while (i < size && !isSpecial(data.at(i)))
            ++i;
        if (i == size)
            break;
        const char c = data.at(i++);
        if (c == '=') {
            if (!inQuotes && line.equals == -1)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == line.start + 1) {
                ++line.start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            // The next character belongs to the line, a line break of two
            // characters as one.
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else {   // ';'
            if (i == line.start + 1) {
                // A comment: the line after it is the one read.
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < size && isSpace(data.at(i)))
                    ++i;
                line.start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.length = i - line.start;
    return line.length > 0;
}

// The key written as bytes[from, to): "%XX", "%UXXXX" and '\' undone.
void appendUnescapedKey(const QByteArray &bytes, int from, int to, QString &key)
{
    const char *data = bytes.constData();
    if (!std::memchr(data + from, '%', size_t(to - from)) && !std::memchr(data + from, '\\', size_t(to - from))) {
        key += QLatin1String(data + from, to - from);
        return;
    }
    int i = from;
    while (i < to) {
        const uchar c = uchar(bytes.at(i));
        if (c == '\\') {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != '%' || i == to - 1) {
            key += QLatin1Char(char(c));
            ++i;
            continue;
        }
        const bool wide = bytes.at(i + 1) == 'U';
        const int digits = wide ? 4 : 2;
        const int first = i + 1 + (wide ? 1 : 0);
        bool ok = false;
        const int code = first + digits <= to ? bytes.mid(first, digits).toInt(&ok, 16) : 0;
        if (!ok) {
            // Not an escape: the '%' stands for itself (and the rest is read on).
            key += QLatin1Char('%');
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
}

void appendEscapedKey(QStringView key, QByteArray &out)
{
    // At most 6 bytes a character ("%UXXXX").
    const int start = out.size();
    out.resize(start + 6 * int(key.size()));
    char *p = out.data() + start;
    for (const QChar qc : key) {
        const ushort c = qc.unicode();
        if (c == '/') {
            *p++ = '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == '.') {
            *p++ = char(c);
        } else if (c <= 0xFF) {
            *p++ = '%';
            *p++ = kHexDigits[c / 16];
            *p++ = kHexDigits[c % 16];
        } else {
            *p++ = '%';
            *p++ = 'U';
            *p++ = kHexDigits[(c >> 12) & 0xF];
            *p++ = kHexDigits[(c >> 8) & 0xF];
            *p++ = kHexDigits[(c >> 4) & 0xF];
            *p++ = kHexDigits[c & 0xF];
        }
    }
    out.resize(int(p - out.constData()));
}

// Drops spaces and tabs at the end of `text`, not before `limit`.
void chopSpaces(QString &text, int limit)
{
    int n = text.size();
    while (n > limit && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t')))
        --n;
    text.truncate(n);
}

// Reads the value written as bytes[from, to). A value with a ',' outside
// quotes is a list (`list`, true is returned), otherwise text (`text`).
bool readValue(const QByteArray &bytes, int from, int to, QTextCodec *codec, QString &text, QStringList &list)
{
    enum State { SkipSpaces, Normal, HexEscape, OctalEscape };
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;   // the current item had quotes
    bool chopAtEnd = true;
    char16_t escaped = 0;
    int chopLimit = 0;
    int i = from;
    State state = SkipSpaces;

    for (bool done = false; !done;) {
        switch (state) {
        case SkipSpaces:
            while (i < to && (bytes.at(i) == ' ' || bytes.at(i) == '\t'))
                ++i;
            state = Normal;
            chopLimit = text.size();
            break;
        case HexEscape:
        case OctalEscape: {
            const bool hex = state == HexEscape;
            if (i < to && (hex ? isHexDigit(bytes.at(i)) : bytes.at(i) >= '0' && bytes.at(i) <= '7')) {
                const char digit = bytes.at(i++);
                escaped = char16_t(hex ? (escaped << 4) + hexValue(digit) : (escaped << 3) + (digit - '0'));
                break;
            }
            // The escape ends with the first byte that is not one of its digits.
            text += QChar(escaped);
            if (i >= to) {
                chopAtEnd = false;
                done = true;
            } else {
                state = Normal;
                chopLimit = text.size();
            }
            break;
        }
        case Normal:
            if (i >= to) {
                done = true;
                break;
            }
            switch (bytes.at(i)) {
            case '\\': {
                if (++i >= to) {
                    chopAtEnd = false;
                    done = true;
                    break;
                }
                const char c = bytes.at(i++);
                static const char simple[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                                 {'r', '\r'}, {'t', '\t'}, {'v', '\v'},  {'"', '"'},
                                                 {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
                bool handled = false;
                for (const auto &s : simple) {
                    if (c == s[0]) {
                        text += QLatin1Char(s[1]);
                        handled = true;
                        break;
                    }
                }
                if (handled) {
                    chopLimit = text.size();
                    break;
                }
                if (c == 'x') {
                    escaped = 0;
                    if (i >= to) {
                        chopAtEnd = false;
                        done = true;
                        break;
                    }
                    if (isHexDigit(bytes.at(i))) {
                        state = HexEscape;
                        break;
                    }
                } else if (c >= '0' && c <= '7') {
                    escaped = char16_t(c - '0');
                    state = OctalEscape;
                    break;
                } else if (c == '\n' || c == '\r') {
                    // A line continued: the break (of one or two characters) is dropped.
                    if (i < to) {
                        const char after = bytes.at(i);
                        if ((after == '\n' || after == '\r') && after != c)
                            ++i;
                    }
                }
                // Any other escaped character is dropped.
                chopLimit = text.size();
                break;
            }
            case '"':
                ++i;
                quoted = true;
                inQuotes = !inQuotes;
                if (!inQuotes)
                    state = SkipSpaces;
                break;
            case ',':
                if (!inQuotes) {
                    if (!quoted)
                        chopSpaces(text, chopLimit);
                    if (!isList) {
                        isList = true;
                        list.clear();
                    }
                    list.append(text);
                    text.clear();
                    quoted = false;
                    ++i;
                    state = SkipSpaces;
                    break;
                }
                Q_FALLTHROUGH();
            default: {
                int j = i + 1;
                while (j < to && bytes.at(j) != '\\' && bytes.at(j) != '"' && bytes.at(j) != ',')
                    ++j;
                if (codec)
                    text += codec->toUnicode(bytes.constData() + i, j - i);
                else
                    text += QString::fromLatin1(bytes.constData() + i, j - i);
                i = j;
                break;
            }
            }
            break;
        }
    }
    if (chopAtEnd && !quoted)
        chopSpaces(text, chopLimit);
    if (isList)
        list.append(text);
    return isList;
}

// The items of "@Type(a b c)" from `open` (the '(') on.
QStringList arguments(const QString &text, int open)
{
    QStringList items;
    QString item;
    for (int i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            items.append(item);
        } else if (c == QLatin1Char(' ')) {
            items.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return items;
}

QVariant streamedValue(const QString &text, int offset, QDataStream::Version version)
{
    QByteArray bytes = text.midRef(offset).toLatin1();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(version);
    QVariant value;
    stream >> value;
    return value;
}

// The value that text read from a file stands for.
QVariant valueOfText(const QString &text)
{
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return text.midRef(11, text.size() - 12).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return text.mid(8, text.size() - 9);
        if (text.startsWith(QLatin1String("@Variant(")))
            return streamedValue(text, 9, QDataStream::Qt_4_0);
        if (text.startsWith(QLatin1String("@DateTime(")))
            return streamedValue(text, 10, QDataStream::Qt_5_6);
        if (text.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = arguments(text, 5);
            if (a.size() == 4)
                return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList a = arguments(text, 5);
            if (a.size() == 2)
                return QSize(a[0].toInt(), a[1].toInt());
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList a = arguments(text, 6);
            if (a.size() == 2)
                return QPoint(a[0].toInt(), a[1].toInt());
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    return text;
}

// A list read from a file: text items, or values when an item names a type.
QVariant valueOfList(const QStringList &items)
{
    QStringList texts = items;
    for (QString &item : texts) {
        if (!item.startsWith(QLatin1Char('@')))
            continue;
        if (item.startsWith(QLatin1String("@@"))) {
            item.remove(0, 1);
            continue;
        }
        QVariantList values;
        values.reserve(items.size());
        for (const QString &original : items)
            values.append(valueOfText(original));
        return values;
    }
    return texts;
}

// The text a value is written as (before the escapes of the file).
QString textOfValue(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QKeySequence: {
        const QString text = value.toString();
        if (text.contains(QChar::Null))
            return QLatin1String("@String(") + text + QLatin1Char(')');
        if (text.startsWith(QLatin1Char('@')))
            return QLatin1Char('@') + text;
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = value.userType() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(bytes.constData(), bytes.size())
            + QLatin1Char(')');
    }
    }
}

// Writes "\x" and `c` in lower-case hexadecimal digits at `p`.
char *putLowerHex(uint c, char *p)
{
    static const char digits[] = "0123456789abcdef";
    *p++ = '\\';
    *p++ = 'x';
    int shift = 12;
    while (shift > 0 && (c >> shift) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        *p++ = digits[(c >> shift) & 0xF];
    return p;
}

// Appends `text` as a value of the file: escapes, and quotes where spaces
// at either end or ',' ';' '=' would otherwise be lost.
void appendEscapedText(const QString &text, QTextCodec *codec, QByteArray &out)
{
    const bool useCodec = codec && !text.startsWith(QLatin1String("@ByteArray("))
                          && !text.startsWith(QLatin1String("@Variant("));
    const int n = text.size();
    const QChar *chars = text.constData();
    bool quoted = false;
    for (int i = 0; i < n && !quoted; ++i) {
        const ushort c = chars[i].unicode();
        quoted = c == ';' || c == ',' || c == '=';
    }
    // At most 6 bytes a character ("\xXXXX"; UTF-8 takes 3).
    const int start = out.size();
    out.resize(start + 6 * n);
    char *p = out.data() + start;
    // After "\0" or "\x.." a hexadecimal digit would be read as part of
    // the escape: it is escaped as well.
    bool escapeHexDigit = false;
    for (int i = 0; i < n; ++i) {
        const uint c = chars[i].unicode();
        if (escapeHexDigit && c < 0x80 && isHexDigit(char(c))) {
            p = putLowerHex(c, p);
            continue;
        }
        escapeHexDigit = false;
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            *p++ = char(c);
            continue;
        }
        switch (c) {
        case '\0':
            *p++ = '\\';
            *p++ = '0';
            escapeHexDigit = true;
            break;
        case '\a':
            *p++ = '\\';
            *p++ = 'a';
            break;
        case '\b':
            *p++ = '\\';
            *p++ = 'b';
            break;
        case '\f':
            *p++ = '\\';
            *p++ = 'f';
            break;
        case '\n':
            *p++ = '\\';
            *p++ = 'n';
            break;
        case '\r':
            *p++ = '\\';
            *p++ = 'r';
            break;
        case '\t':
            *p++ = '\\';
            *p++ = 't';
            break;
        case '\v':
            *p++ = '\\';
            *p++ = 'v';
            break;
        case '"':
        case '\\':
            *p++ = '\\';
            *p++ = char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && !useCodec)) {
                p = putLowerHex(c, p);
                escapeHexDigit = true;
            } else if (useCodec) {
                const QByteArray encoded = codec->fromUnicode(chars + i, 1);
                const int written = int(p - out.constData());
                if (written + encoded.size() + (n - i) * 6 > out.size()) {
                    out.resize(written + encoded.size() + (n - i) * 6);
                    p = out.data() + written;
                }
                std::memcpy(p, encoded.constData(), size_t(encoded.size()));
                p += encoded.size();
            } else {
                *p++ = char(c);
            }
        }
    }
    out.resize(int(p - out.constData()));
    // Spaces at the ends of what was written (a character the codec has no
    // bytes for writes nothing) are kept by quotes.
    if (quoted || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void appendValue(const QVariant &value, QTextCodec *codec, QByteArray &out)
{
    // A list of one item that is not a string list is written as that
    // one value (through the stream).
    const int type = value.userType();
    if (type != QMetaType::QStringList && !(type == QMetaType::QVariantList && value.toList().size() != 1)) {
        appendEscapedText(textOfValue(value), codec, out);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        // An empty list reads back as no value, which is an empty list too.
        out += "@Invalid()";
        return;
    }
    for (int i = 0; i < items.size(); ++i) {
        if (i != 0)
            out += ", ";
        appendEscapedText(textOfValue(items.at(i)), codec, out);
    }
}

QTextCodec *utf8Codec()
{
    return QTextCodec::codecForName("UTF-8");
}

// Reads the keys of one section's lines into `keys`; false when a line is
// malformed.
bool readSection(const QString &prefix, const QByteArray &data, QTextCodec *codec, QMap<QString, QVariant> &keys)
{
    bool ok = true;
    int pos = 0;
    Line line;
    QString text;
    QStringList list;
    while (nextLine(data, pos, line)) {
        if (line.equals == -1) {
            if (data.at(line.start) != ';')
                ok = false;
            continue;
        }
        int keyEnd = line.equals;
        while (keyEnd > line.start && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        QString key = prefix;
        appendUnescapedKey(data, line.start, keyEnd, key);
        text.clear();
        const bool isList = readValue(data, line.equals + 1, line.start + line.length, codec, text, list);
        keys.insert(key, isList ? valueOfList(list) : valueOfText(text));
    }
    return ok;
}

}

IniDocument::IniDocument(const QByteArray &data)
{
    int pos = 0;
    if (data.startsWith("\xEF\xBB\xBF")) {
        m_utf8 = true;
        pos = 3;
    }
    // The lines of each section, by its prefix; the text before the first
    // header belongs to [General] (a byte order mark as well).
    QMap<QString, QByteArray> sectionLines;
    QString section;
    int sectionStart = 0;
    const auto endSection = [&](int end) {
        QByteArray &lines = sectionLines[section];
        if (!lines.isEmpty())
            lines.append('\n');
        lines += data.mid(sectionStart, end - sectionStart);
    };
    Line line;
    while (nextLine(data, pos, line)) {
        if (data.at(line.start) != '[')
            continue;
        endSection(line.start);
        const int close = data.indexOf(']', line.start);
        QByteArray name;
        if (close == -1 || close >= line.start + line.length) {
            m_formatError = true;
            name = data.mid(line.start + 1, line.length - 1);
        } else {
            name = data.mid(line.start + 1, close - line.start - 1);
        }
        name = name.trimmed();
        section.clear();
        if (name.compare("general", Qt::CaseInsensitive) != 0) {
            if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QLatin1String(name.constData() + 1, name.size() - 1);
            else
                appendUnescapedKey(name, 0, name.size(), section);
            section += QLatin1Char('/');
        }
        sectionStart = pos;
    }
    endSection(data.size());

    QTextCodec *codec = m_utf8 ? utf8Codec() : nullptr;
    for (auto it = sectionLines.cbegin(); it != sectionLines.cend(); ++it) {
        QMap<QString, QVariant> &keys = m_sections[it.key()];
        if (!readSection(it.key(), it.value(), codec, keys))
            m_formatError = true;
        if (m_values.isEmpty()) {
            m_values = keys;
            continue;
        }
        for (auto k = keys.cbegin(); k != keys.cend(); ++k)
            m_values.insert(k.key(), k.value());
    }
}

QString IniDocument::normalizedKey(const QString &key)
{
    QString result;
    result.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('/') && (result.isEmpty() || result.endsWith(QLatin1Char('/'))))
            continue;
        result += c;
    }
    if (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

QVariant IniDocument::value(const QString &key) const
{
    if (key.isEmpty())
        return QVariant();
    const QString k = normalizedKey(key);
    if (m_changed)
        return m_values.value(k);
    // A key with a group is looked for in the last section whose name
    // is a start of it; any other key in [General].
    auto section = m_sections.cend();
    if (k.contains(QLatin1Char('/'))) {
        auto it = m_sections.upperBound(k);
        if (it != m_sections.cbegin()) {
            --it;
            if (!it.key().isEmpty() && k.startsWith(it.key()))
                section = it;
        }
    } else {
        auto it = m_sections.cbegin();
        if (it != m_sections.cend() && it.key().isEmpty())
            section = it;
    }
    return section == m_sections.cend() ? QVariant() : section.value().value(k);
}

bool IniDocument::setValue(const QString &key, const QVariant &value)
{
    const QString k = normalizedKey(key);
    if (k.isEmpty())
        return false;
    m_values.insert(k, value);
    m_changed = true;
    return true;
}

QByteArray IniDocument::toBytes() const
{
    // Each key under its group (what precedes its first '/'), groups in
    // order of their names and keys in order within each: the keys are in
    // order already, and keep it within a group.
    struct Entry {
        QStringView group;
        QStringView name;
        const QVariant *value;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(m_values.size()));
    int textSize = 0;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const QStringView key(it.key());
        const int slash = key.indexOf(QLatin1Char('/'));
        if (slash == -1)
            entries.push_back({QStringView(), key, &it.value()});
        else
            entries.push_back({key.left(slash), key.mid(slash + 1), &it.value()});
        textSize += int(key.size()) + 8;
        if (it.value().userType() == QMetaType::QString)
            textSize += it.value().toString().size();
    }
    // By group, then by name. Two keys can have one place: "x" and "/x"
    // (read from a file) are both "x" of [General]; the later key's value
    // is written, once.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int byGroup = a.group.compare(b.group);
        return byGroup != 0 ? byGroup < 0 : a.name.compare(b.name) < 0;
    });

    QTextCodec *codec = m_utf8 ? utf8Codec() : nullptr;
    QByteArray out;
    out.reserve(textSize + textSize / 4 + 64);
    const Entry *written = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        if (i + 1 < entries.size() && e.group == entries[i + 1].group && e.name == entries[i + 1].name)
            continue;
        if (!written || e.group != written->group) {
            if (written)
                out += '\n';
            const int start = out.size();
            appendEscapedKey(e.group, out);
            const QByteArray header = out.mid(start);
            out.truncate(start);
            if (header.isEmpty())
                out += "[General]";
            else if (header.compare("general", Qt::CaseInsensitive) == 0)
                out += "[%General]";
            else
                out += '[' + header + ']';
            out += '\n';
        }
        appendEscapedKey(e.name, out);
        out += '=';
        appendValue(*e.value, codec, out);
        out += '\n';
        written = &e;
    }
    return out;
}
