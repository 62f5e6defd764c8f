#include "json.h"

#include <QLocale>
#include <QStringList>
#include <QtMath>

namespace Json {

namespace {

enum Token {
    TokenNone,
    TokenCurlyOpen,
    TokenCurlyClose,
    TokenSquaredOpen,
    TokenSquaredClose,
    TokenColon,
    TokenComma,
    TokenString,
    TokenNumber,
    TokenTrue,
    TokenFalse,
    TokenNull
};

// Deeper nesting than this is refused instead of exhausting the stack.
const int kMaxDepth = 512;

QVariant parseValue(const QString &json, int &index, bool &success, int depth);

void eatWhitespace(const QString &json, int &index)
{
    for (; index < json.size(); ++index) {
        const QChar c = json.at(index);
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            break;
    }
}

bool wordAt(const QString &json, int index, QLatin1String word)
{
    const int length = word.size();
    if (json.size() - index < length)
        return false;
    return json.midRef(index, length) == word;
}

int nextToken(const QString &json, int &index)
{
    eatWhitespace(json, index);
    if (index >= json.size())
        return TokenNone;

    const QChar c = json.at(index);
    switch (c.unicode()) {
    case '{': ++index; return TokenCurlyOpen;
    case '}': ++index; return TokenCurlyClose;
    case '[': ++index; return TokenSquaredOpen;
    case ']': ++index; return TokenSquaredClose;
    case ':': ++index; return TokenColon;
    case ',': ++index; return TokenComma;
    case '"': ++index; return TokenString;
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
        ++index;
        return TokenNumber;
    default:
        break;
    }

    if (wordAt(json, index, QLatin1String("false"))) {
        index += 5;
        return TokenFalse;
    }
    if (wordAt(json, index, QLatin1String("true"))) {
        index += 4;
        return TokenTrue;
    }
    if (wordAt(json, index, QLatin1String("null"))) {
        index += 4;
        return TokenNull;
    }
    return TokenNone;
}

int peekToken(const QString &json, int index)
{
    return nextToken(json, index);
}

int lastIndexOfNumber(const QString &json, int index)
{
    static const QString numberChars = QStringLiteral("0123456789+-.eE");
    int last = index;
    for (; last < json.size(); ++last) {
        if (!numberChars.contains(json.at(last)))
            break;
    }
    return last - 1;
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QVariant parseString(const QString &json, int &index, bool &success)
{
    QString s;
    eatWhitespace(json, index);
    ++index; // the opening quote

    for (;;) {
        if (index >= json.size()) {
            success = false;
            return QVariant();
        }
        QChar c = json.at(index++);
        if (c == QLatin1Char('"'))
            break;
        if (c != QLatin1Char('\\')) {
            s.append(c);
            continue;
        }
        if (index >= json.size()) {
            success = false;
            return QVariant();
        }
        c = json.at(index++);
        switch (c.unicode()) {
        case '"': case '\\': case '/': s.append(c); break;
        case 'b': s.append(QChar(0x08)); break;
        case 'f': s.append(QChar(0x0c)); break;
        case 'n': s.append(QChar(0x0a)); break;
        case 'r': s.append(QChar(0x0d)); break;
        case 't': s.append(QChar(0x09)); break;
        case 'u': {
            if (json.size() - index < 4) {
                success = false;
                return QVariant();
            }
            ushort code = 0;
            for (int i = 0; i < 4; ++i) {
                const int d = hexDigit(json.at(index + i));
                if (d < 0) {
                    code = 0;
                    break;
                }
                code = ushort(code * 16 + d);
            }
            s.append(QChar(code));
            index += 4;
            break;
        }
        default:
            break; // unknown escapes are dropped
        }
    }
    return QVariant(s);
}

QVariant parseNumber(const QString &json, int &index)
{
    eatWhitespace(json, index);
    const int last = lastIndexOfNumber(json, index);
    const QString text = json.mid(index, last - index + 1);
    index = last + 1;

    if (text.contains(QLatin1Char('.'))) {
        bool ok = false;
        const double d = QLocale::c().toDouble(text, &ok);
        return QVariant(ok ? d : 0.0);
    }
    bool ok = false;
    if (text.startsWith(QLatin1Char('-'))) {
        const qlonglong n = text.toLongLong(&ok, 10);
        return QVariant(ok ? n : qlonglong(0));
    }
    const qulonglong n = text.toULongLong(&ok, 10);
    return QVariant(ok ? n : qulonglong(0));
}

QVariant parseObject(const QString &json, int &index, bool &success, int depth)
{
    QVariantMap map;
    nextToken(json, index); // "{"
    if (depth > kMaxDepth) {
        success = false;
        return QVariantMap();
    }

    for (;;) {
        const int token = peekToken(json, index);
        if (token == TokenNone) {
            success = false;
            return QVariantMap();
        }
        if (token == TokenComma) {
            nextToken(json, index);
            continue;
        }
        if (token == TokenCurlyClose) {
            nextToken(json, index);
            return map;
        }
        const QString name = parseString(json, index, success).toString();
        if (!success)
            return QVariantMap();
        if (nextToken(json, index) != TokenColon) {
            success = false;
            return QVariantMap();
        }
        const QVariant value = parseValue(json, index, success, depth);
        if (!success)
            return QVariantMap();
        map[name] = value;
    }
}

QVariant parseArray(const QString &json, int &index, bool &success, int depth)
{
    QVariantList list;
    nextToken(json, index); // "["
    if (depth > kMaxDepth) {
        success = false;
        return QVariantList();
    }

    for (;;) {
        const int token = peekToken(json, index);
        if (token == TokenNone) {
            success = false;
            return QVariantList();
        }
        if (token == TokenComma) {
            nextToken(json, index);
            continue;
        }
        if (token == TokenSquaredClose) {
            nextToken(json, index);
            return list;
        }
        const QVariant value = parseValue(json, index, success, depth);
        if (!success)
            return QVariantList();
        list.append(value);
    }
}

QVariant parseValue(const QString &json, int &index, bool &success, int depth)
{
    switch (peekToken(json, index)) {
    case TokenString:
        return parseString(json, index, success);
    case TokenNumber:
        return parseNumber(json, index);
    case TokenCurlyOpen:
        return parseObject(json, index, success, depth + 1);
    case TokenSquaredOpen:
        return parseArray(json, index, success, depth + 1);
    case TokenTrue:
        nextToken(json, index);
        return QVariant(true);
    case TokenFalse:
        nextToken(json, index);
        return QVariant(false);
    case TokenNull:
        nextToken(json, index);
        return QVariant();
    default:
        success = false;
        return QVariant();
    }
}

QString sanitizeString(QString value)
{
    value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    value.replace(QLatin1String("\""), QLatin1String("\\\""));
    value.replace(QLatin1String("\b"), QLatin1String("\\b"));
    value.replace(QLatin1String("\f"), QLatin1String("\\f"));
    value.replace(QLatin1String("\n"), QLatin1String("\\n"));
    value.replace(QLatin1String("\r"), QLatin1String("\\r"));
    value.replace(QLatin1String("\t"), QLatin1String("\\t"));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QByteArray join(const QList<QByteArray> &items, const QByteArray &separator)
{
    QByteArray result;
    for (const QByteArray &item : items) {
        if (!result.isEmpty())
            result += separator;
        result += item;
    }
    return result;
}

bool writeMember(const QString &key, const QVariant &value, QList<QByteArray> &members)
{
    const QByteArray written = serialize(value);
    if (written.isNull())
        return false;
    members.append(sanitizeString(key).toUtf8() + " : " + written);
    return true;
}

} // namespace

QVariant parse(const QString &json, bool &success)
{
    success = true;
    if (json.isNull())
        return QVariant();
    int index = 0;
    return parseValue(json, index, success, 0);
}

QVariant parse(const QString &json)
{
    bool success = true;
    return parse(json, success);
}

QByteArray serialize(const QVariant &data, bool &success)
{
    success = true;
    const int type = data.userType();

    if (!data.isValid())
        return QByteArrayLiteral("null");

    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        QList<QByteArray> values;
        const QVariantList list = data.toList();
        for (const QVariant &v : list) {
            const QByteArray written = serialize(v);
            if (written.isNull()) {
                success = false;
                return QByteArray();
            }
            values.append(written);
        }
        return "[ " + join(values, ", ") + " ]";
    }

    if (type == QMetaType::QVariantHash || type == QMetaType::QVariantMap) {
        QList<QByteArray> members;
        if (type == QMetaType::QVariantHash) {
            const QVariantHash hash = data.toHash();
            for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) {
                if (!writeMember(it.key(), it.value(), members)) {
                    success = false;
                    return QByteArray();
                }
            }
        } else {
            const QVariantMap map = data.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                if (!writeMember(it.key(), it.value(), members)) {
                    success = false;
                    return QByteArray();
                }
            }
        }
        return "{ " + join(members, ", ") + " }";
    }

    if (type == QMetaType::QString || type == QMetaType::QByteArray)
        return sanitizeString(data.toString()).toUtf8();

    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = data.toDouble();
        // NaN and infinity have no JSON form.
        if (!qIsFinite(d)) {
            success = false;
            return QByteArray();
        }
        QByteArray text = QByteArray::number(d, 'g', 20);
        if (!text.contains('.') && !text.contains('e'))
            text += ".0";
        return text;
    }

    if (type == QMetaType::Bool)
        return data.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");

    if (type == QMetaType::ULongLong)
        return QByteArray::number(data.toULongLong());

    bool ok = false;
    const qlonglong n = data.toLongLong(&ok);
    if (ok)
        return QByteArray::number(n);

    QVariant asLong(data);
    if (asLong.convert(qMetaTypeId<long>()))
        return QByteArray::number(qlonglong(asLong.value<long>()));

    QVariant asText(data);
    if (asText.convert(QMetaType::QString))
        return sanitizeString(asText.toString()).toUtf8();

    success = false;
    return QByteArray();
}

QByteArray serialize(const QVariant &data)
{
    bool success = true;
    return serialize(data, success);
}

}
