/*
 * Checks Json::parse and Json::serialize through Qt Test by feeding them texts and variants and
 * comparing the value, its variant type and the success flag. A function ending in _data fills a
 * table, and the function of the same name runs once per row, fetching the columns by name. Parsed
 * trees are mostly turned into text by describe, so one string comparison covers both types and
 * values. The larger tests generate their input in loops, with fixed seeds where it is random, and
 * send it through both directions.
 */
#include <QtTest>

#include "json.h"

#include <QJsonDocument>

#include <cstring>
#include <limits>
#include <random>

namespace {

// A type-tagged text of a variant tree, so that the tables can check the
// variant types as well as the values: u:1 (unsigned), i:-3 (signed),
// d:2.5, b:true, s:"text", null, [..], {key:..}.
QString describe(const QVariant &v)
{
    // An invalid variant stands for JSON null, but a failed scalar read gives the same text
    // "null". The tables therefore carry a separate ok column to tell the two apart.
    if (!v.isValid())
        return "null";
    switch (v.userType()) {
    case QMetaType::ULongLong: return "u:" + QString::number(v.toULongLong());
    case QMetaType::LongLong: return "i:" + QString::number(v.toLongLong());
    // Seventeen significant digits are enough to tell any two finite doubles apart, so equal texts
    // mean equal numbers. The price is a longer text: 0.1 is shown as d:0.10000000000000001.
    case QMetaType::Double: return "d:" + QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool: return v.toBool() ? "b:true" : "b:false";
    case QMetaType::QString: return "s:\"" + v.toString() + "\"";
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : v.toList())
            items << describe(item);
        return "[" + items.join(",") + "]";
    }
    case QMetaType::QVariantMap: {
        QStringList items;
        // The map is kept in a local variable because toMap returns by value: begin and end taken
        // from two separate calls would belong to different temporaries. A QVariantMap iterates in
        // key order, so the text doesn't depend on the order of insertion.
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            items << it.key() + ":" + describe(it.value());
        return "{" + items.join(",") + "}";
    }
    default:
        // A type outside the list still gives a text, such as "?int" for an int. It matches no
        // expected value, and the failed comparison then shows which type turned up.
        return QString("?%1").arg(v.typeName());
    }
}

} // namespace

// Qt Test finds the tests through the meta-object, so each must be a private slot and the class
// needs Q_OBJECT. sameValues sits outside the slots section and is therefore never run as a test.
class TestJson : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("ok");

        // A null QString counts as a successful read of null, while an empty but non-null text is
        // a failure. Only the ok column separates this row from the next two.
        QTest::newRow("null string") << QString() << "null" << true;
        QTest::newRow("empty text") << QString("") << "null" << false;
        QTest::newRow("blanks") << QString(" \t\r\n ") << "null" << false;
        // Reading stops after the first complete value, so whatever follows it can't cause a
        // failure. The row also shows how the type is chosen: digits alone give unsigned, a point
        // gives double, a leading minus without a point gives signed.
        QTest::newRow("numbers, rest ignored") << QString("[1, 2.5, -3] trailing {garbage") << "[u:1,d:2.5,i:-3]" << true;
        QTest::newRow("commas optional") << QString("[1 2]") << "[u:1,u:2]" << true;
        QTest::newRow("commas repeated and leading") << QString("[,1,,2,]") << "[u:1,u:2]" << true;
        QTest::newRow("plain array") << QString("[1,2]") << "[u:1,u:2]" << true;
        QTest::newRow("empty array") << QString("[ ]") << "[]" << true;
        QTest::newRow("empty object") << QString("{}") << "{}" << true;
        QTest::newRow("unclosed array") << QString("[") << "[]" << false;
        // A failure inside an array discards the elements already read: the 1 is lost and an empty
        // list comes back. Only the flag tells this from a real "[ ]".
        QTest::newRow("array ends after comma") << QString("[1,") << "[]" << false;
        QTest::newRow("array without close") << QString("[1 2") << "[]" << false;
        QTest::newRow("repeated key keeps last") << QString("{\"a\":1,\"a\":2}") << "{a:u:2}" << true;
        QTest::newRow("object without commas") << QString("{\"a\":1 \"b\":true}") << "{a:u:1,b:b:true}" << true;
        QTest::newRow("key without colon") << QString("{\"a\" 1}") << "{}" << false;
        QTest::newRow("unclosed object") << QString("{\"a\":1") << "{}" << false;
        // A failure travels outwards, and the outermost container decides the type of the result.
        // Here the inner object lacks a colon, so the whole document reads as an empty array,
        // without the leading 1.
        QTest::newRow("nested failure empties outer array") << QString("[1, {\"a\" 2}]") << "[]" << false;
        QTest::newRow("nested failure empties outer object") << QString("{\"x\":[1,{\"a\":}]}") << "{}" << false;
        QTest::newRow("nested") << QString("{\"list\":[{\"n\":null},false],\"s\":\"t\"}")
                                << "{list:[{n:null},b:false],s:s:\"t\"}" << true;
        QTest::newRow("leading point") << QString("[.5]") << "[]" << false;
        QTest::newRow("leading plus") << QString("[+1]") << "[]" << false;
        // The point alone makes a number a double. "1e5" has none, so it is converted as an
        // unsigned integer, which fails and gives 0 while ok stays true; "1.5e3" in the next row
        // has one and gives 1500.
        QTest::newRow("exponent without point") << QString("[1e5]") << "[u:0]" << true;
        QTest::newRow("exponent with point") << QString("[1.5e3]") << "[d:1500]" << true;
        QTest::newRow("minus zero") << QString("[-0]") << "[i:0]" << true;
        // The minus belongs to the same number text. If it started a new number, the rule that
        // commas are optional would yield two elements, u:1 and i:-2, instead of the single 0 of a
        // failed conversion.
        QTest::newRow("not a number") << QString("[1-2]") << "[u:0]" << true;
        QTest::newRow("unsigned out of range") << QString("[99999999999999999999]") << "[u:0]" << true;
        QTest::newRow("big unsigned") << QString("18446744073709551615") << "u:18446744073709551615" << true;
        QTest::newRow("signed minimum") << QString("-9223372036854775808") << "i:-9223372036854775808" << true;
        QTest::newRow("upper-case word") << QString("[TRUE]") << "[]" << false;
        QTest::newRow("words") << QString("[true,false,null]") << "[b:true,b:false,null]" << true;
        // Only the letters of the word itself are matched. After "true" the value is complete, so
        // the x is ignored like any other rest of the document.
        QTest::newRow("word prefix") << QString("truex") << "b:true" << true;
        QTest::newRow("short word") << QString("tru") << "null" << false;
        QTest::newRow("scalar after blanks") << QString("  \"x\"") << "s:\"x\"" << true;
        // An unknown escape loses both the backslash and the letter after it, and the string goes
        // on with the next character.
        QTest::newRow("unknown escape dropped") << QString("\"a\\qb\"") << "s:\"ab\"" << true;
        QTest::newRow("unicode escape") << QString("\"caf\\u00e9\"") << QString("s:\"caf\u00e9\"") << true;
        QTest::newRow("upper-case hex") << QString("\"\\u00C9\"") << QString("s:\"\u00c9\"") << true;
        // This character lies above 0xffff, so a QString holds it as two units. The two escapes
        // must give the same two units that fromUtf8 makes from the four bytes.
        QTest::newRow("surrogate pair") << QString("\"\\ud83d\\ude00\"") << QString("s:\"") + QString::fromUtf8("\xf0\x9f\x98\x80") + "\"" << true;
        QTest::newRow("non-hex escape gives 0") << QString("\"\\uzzzzA\"") << QString("s:\"") + QChar(0) + "A\"" << true;
        QTest::newRow("short unicode escape") << QString("\"\\u12") << "null" << false;
        QTest::newRow("escapes") << QString("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"") << "s:\"\"\\/\b\f\n\r\t\"" << true;
        QTest::newRow("backslash at end") << QString("\"abc\\") << "null" << false;
        QTest::newRow("unterminated string") << QString("\"abc") << "null" << false;
        QTest::newRow("raw control and non-ASCII kept") << QString("\"a\tb\u4e2d\"") << QString("s:\"a\tb\u4e2d\"") << true;
        QTest::newRow("stray close") << QString("]") << "null" << false;
        // The first character of this key is skipped without being compared with a quote, so the
        // digit 1 disappears and the key is a. A letter in that place, as in the next row, fails
        // the object.
        QTest::newRow("key quote not checked") << QString("{1a\":2}") << "{a:u:2}" << true;
        QTest::newRow("key starting with other char") << QString("{a\":1}") << "{}" << false;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, ok);
        // The flag starts as the opposite of the expected result, so the row fails if parse leaves
        // it untouched.
        bool success = !ok;
        const QVariant value = Json::parse(text, success);
        QCOMPARE(describe(value), expected);
        QCOMPARE(success, ok);
        // The overload without a flag must give the same tree, including the empty container or
        // null that a failed read leaves.
        QCOMPARE(describe(Json::parse(text)), expected);
    }

    void deepNestingFailsCleanly()
    {
        // With 100000 levels, a reader that recursed once per bracket without a limit could run
        // out of stack. The text is well formed, so the expected failure comes from its depth
        // alone.
        const QString deep = QString(100000, QChar('[')) + QString(100000, QChar(']'));
        bool ok = true;
        const QVariant value = Json::parse(deep, ok);
        QVERIFY(!ok);
        QCOMPARE(describe(value), QString("[]"));

        // The counterpart with 200 levels must still be read, so the limit can't be met by
        // refusing ordinary nesting. nestingLimit checks the exact boundary.
        const QString fine = QString(200, QChar('[')) + QString(200, QChar(']'));
        Json::parse(fine, ok);
        QVERIFY(ok);
    }

    void serialize_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("expected");

        QVariantMap map;
        map["b"] = 1;
        map["a"] = QVariantList{true, QVariant()};
        // The hash holds just one key because QVariantHash has no fixed iteration order. With two
        // keys the expected text could differ from run to run.
        QVariantHash hash;
        hash["k"] = "v";
        QVariantMap nested;
        nested["list"] = QStringList{"x", "y"};
        nested["map"] = QVariantMap{{"e", QVariantList()}};

        QTest::newRow("invalid") << QVariant() << QByteArray("null");
        // The key b was inserted before a, yet a is written first, because QVariantMap keeps its
        // keys sorted.
        QTest::newRow("map in key order") << QVariant(map) << QByteArray("{ \"a\" : [ true, null ], \"b\" : 1 }");
        // The two spaces are intended: one follows the opening brace and one precedes the closing
        // brace, with nothing in between. Empty lists follow the same pattern.
        QTest::newRow("empty map") << QVariant(QVariantMap()) << QByteArray("{  }");
        QTest::newRow("empty list") << QVariant(QVariantList()) << QByteArray("[  ]");
        QTest::newRow("hash") << QVariant(hash) << QByteArray("{ \"k\" : \"v\" }");
        QTest::newRow("nested") << QVariant(nested)
                                << QByteArray("{ \"list\" : [ \"x\", \"y\" ], \"map\" : { \"e\" : [  ] } }");
        // Only the quote, the backslash and the control characters with a short escape are escaped
        // here. The slash stays as it is, although parse accepts "\/", and the accented letter is
        // written as its two UTF-8 bytes.
        QTest::newRow("escapes") << QVariant(QString("q\"b\\t\t/\u00e9\b\f\n\r"))
                                 << QByteArray("\"q\\\"b\\\\t\\t/\xc3\xa9\\b\\f\\n\\r\"");
        QTest::newRow("other control kept") << QVariant(QString(QChar(1))) << QByteArray("\"\x01\"");
        QTest::newRow("byte array") << QVariant(QByteArray("ab\"c")) << QByteArray("\"ab\\\"c\"");
        QTest::newRow("chinese key") << QVariant(QVariantMap{{QString("\u540d"), "x"}}) << QByteArray("{ \"\xe5\x90\x8d\" : \"x\" }");
        // A double whose text would have no point gets ".0" added. Without it, parse would read
        // the 1 back as an unsigned integer.
        QTest::newRow("double 1.0") << QVariant(1.0) << QByteArray("1.0");
        // Doubles are written with up to 20 significant digits, which shows the binary value
        // nearest to 0.1 rather than the short decimal text.
        QTest::newRow("double 0.1") << QVariant(0.1) << QByteArray("0.10000000000000000555");
        QTest::newRow("double 1e21") << QVariant(1e21) << QByteArray("1e+21");
        QTest::newRow("double -2.5") << QVariant(-2.5) << QByteArray("-2.5");
        QTest::newRow("float") << QVariant(2.5f) << QByteArray("2.5");
        QTest::newRow("bool") << QVariant(false) << QByteArray("false");
        QTest::newRow("unsigned") << QVariant(std::numeric_limits<qulonglong>::max()) << QByteArray("18446744073709551615");
        QTest::newRow("signed") << QVariant(qlonglong(-9)) << QByteArray("-9");
        QTest::newRow("int") << QVariant(42) << QByteArray("42");
        QTest::newRow("uint") << QVariant(7u) << QByteArray("7");
        // A type without a JSON form of its own is written as a quoted string when it converts to
        // text, here as an ISO date. QSize has no such conversion and appears among the failures.
        QTest::newRow("date as text") << QVariant(QDate(2016, 12, 14)) << QByteArray("\"2016-12-14\"");
    }
    void serialize()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, expected);
        bool ok = false;
        QCOMPARE(Json::serialize(value, ok), expected);
        QVERIFY(ok);
        QCOMPARE(Json::serialize(value), expected);
    }

    void serializeFailure_data()
    {
        QTest::addColumn<QVariant>("value");
        // QSize can't be converted to a string, so there is nothing to write for it. The next two
        // rows put such a value inside containers, where the failure must reach the top.
        QTest::newRow("unconvertible") << QVariant::fromValue(QSize(1, 2));
        QTest::newRow("unconvertible in map") << QVariant(QVariantMap{{"a", 1}, {"b", QVariant::fromValue(QSize(1, 2))}});
        QTest::newRow("unconvertible deep in list") << QVariant(QVariantList{1, QVariantList{QVariant::fromValue(QPoint())}});
        // JSON has no notation for NaN or infinity, so these doubles must fail rather than produce
        // a text that no reader accepts.
        QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("infinity in list") << QVariant(QVariantList{std::numeric_limits<double>::infinity()});
    }
    void serializeFailure()
    {
        QFETCH(QVariant, value);
        bool ok = true;
        const QByteArray written = Json::serialize(value, ok);
        QVERIFY(!ok);
        // isNull is stricter than isEmpty: a failure must return a null array, with no partial
        // output such as the first entry of the map.
        QVERIFY(written.isNull());
        QVERIFY(Json::serialize(value).isNull());
    }

    void roundTrip()
    {
        QVariantMap order;
        // The integer types are chosen to match what parse returns. A plain int would be described
        // as "?int", and a positive qlonglong would come back as unsigned, which is why delta is
        // negative.
        order["id"] = qulonglong(12);
        order["delta"] = qlonglong(-4);
        order["price"] = 12.75;
        order["name"] = QString("\u95e8\u7a97 \"A\\B\"\n");
        order["tags"] = QVariantList{QString("x"), true, QVariant(), QVariantMap()};
        bool ok = false;
        const QByteArray text = Json::serialize(order, ok);
        QVERIFY(ok);
        const QVariant back = Json::parse(QString::fromUtf8(text), ok);
        QVERIFY(ok);
        QCOMPARE(describe(back), describe(order));
    }

    // Numbers at the edges of the three number types, checked for type and
    // exact value (bits, for doubles: the sign of zero included).
    void numberEdges_data()
    {
        QTest::addColumn<QString>("text");
        // The type column is an int and the rows cast the enum to int, because Qt Test insists
        // that the type of the streamed data matches the column exactly.
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");

        const double maxDouble = std::numeric_limits<double>::max();
        QTest::newRow("unsigned maximum") << "18446744073709551615" << int(QMetaType::ULongLong) << QVariant(std::numeric_limits<qulonglong>::max());
        // One above the maximum no longer fits in 64 bits. The conversion gives 0, the type stays
        // unsigned, and the read still counts as a success.
        QTest::newRow("unsigned maximum + 1") << "18446744073709551616" << int(QMetaType::ULongLong) << QVariant(qulonglong(0));
        QTest::newRow("leading zeros") << "007" << int(QMetaType::ULongLong) << QVariant(qulonglong(7));
        QTest::newRow("signed maximum as unsigned") << "9223372036854775807" << int(QMetaType::ULongLong) << QVariant(qulonglong(9223372036854775807ull));
        QTest::newRow("signed minimum") << "-9223372036854775808" << int(QMetaType::LongLong) << QVariant(std::numeric_limits<qlonglong>::min());
        QTest::newRow("signed minimum - 1") << "-9223372036854775809" << int(QMetaType::LongLong) << QVariant(qlonglong(0));
        // The leading minus has already selected the signed type, so a text that can't be
        // converted gives a signed 0 and not an unsigned one.
        QTest::newRow("lone minus") << "-" << int(QMetaType::LongLong) << QVariant(qlonglong(0));
        QTest::newRow("double minus") << "--1" << int(QMetaType::LongLong) << QVariant(qlonglong(0));
        QTest::newRow("negative zero double") << "-0.0" << int(QMetaType::Double) << QVariant(-0.0);
        QTest::newRow("point at end") << "1." << int(QMetaType::Double) << QVariant(1.0);
        QTest::newRow("minus point") << "-.5" << int(QMetaType::Double) << QVariant(-0.5);
        QTest::newRow("point and exponent") << "1.e5" << int(QMetaType::Double) << QVariant(1e5);
        QTest::newRow("upper-case exponent") << "2.5E-3" << int(QMetaType::Double) << QVariant(2.5e-3);
        // The point has already settled the type, so malformed text such as this gives a double
        // 0.0 with ok still true. The next three rows follow the same rule.
        QTest::newRow("exponent without digits") << "1.5e" << int(QMetaType::Double) << QVariant(0.0);
        QTest::newRow("exponent sign without digits") << "1.5e+" << int(QMetaType::Double) << QVariant(0.0);
        QTest::newRow("two points") << "1..5" << int(QMetaType::Double) << QVariant(0.0);
        QTest::newRow("minus inside") << "1.5-3" << int(QMetaType::Double) << QVariant(0.0);
        QTest::newRow("double maximum") << "1.7976931348623157e308" << int(QMetaType::Double) << QVariant(maxDouble);
        // The halfway point above the largest double is about 1.79769313486231581e308. This text
        // lies beyond it and would round to infinity, and the expected result is 0.0, while the
        // row above rounds down to the maximum.
        QTest::newRow("above double maximum") << "1.7976931348623159e308" << int(QMetaType::Double) << QVariant(0.0);
        // The expected value is positive zero although the text is negative. The comparison is
        // made on bits, so a result of -0.0 would fail this row.
        QTest::newRow("overflow") << "-1.0e999" << int(QMetaType::Double) << QVariant(0.0);
        QTest::newRow("underflow") << "1.0e-400" << int(QMetaType::Double) << QVariant(0.0);
        QTest::newRow("zero with big exponent") << "0.0e999" << int(QMetaType::Double) << QVariant(0.0);
        QTest::newRow("smallest subnormal") << "4.9406564584124654e-324" << int(QMetaType::Double) << QVariant(std::numeric_limits<double>::denorm_min());
        // Far more digits than a double can hold must still round correctly: 300 threes after the
        // point give the same bits as 1.0 / 3.
        QTest::newRow("many digits") << "0." + QString(300, QChar('3')) << int(QMetaType::Double) << QVariant(1.0 / 3);
        QTest::newRow("closest to 0.1, in full") << "0.1000000000000000055511151231257827021181583404541015625"
                                                 << int(QMetaType::Double) << QVariant(0.1);
    }
    void numberEdges()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QVariant, value);
        // Each text is read as a whole document, as an array element and as an object value, so
        // the number is ended in turn by the end of the text, a bracket and a brace.
        for (const QString &document : {text, "[" + text + "]", "{\"n\":" + text + "}"}) {
            bool ok = false;
            QVariant read = Json::parse(document, ok);
            QVERIFY(ok);
            // value(0) returns an invalid variant for an empty list where at(0) would assert, so a
            // wrong result turns into an ordinary failed type comparison.
            if (read.userType() == QMetaType::QVariantList)
                read = read.toList().value(0);
            else if (read.userType() == QMetaType::QVariantMap)
                read = read.toMap().value("n");
            // The type is checked on its own because comparing two variants may convert between
            // numeric types, which would let a signed 7 pass for an unsigned one.
            QCOMPARE(read.userType(), type);
            if (type == QMetaType::Double) {
                const double got = read.toDouble();
                const double expected = value.toDouble();
                // The bytes are compared because == treats 0.0 and -0.0 as equal, and the sign of
                // zero is part of what the table checks.
                QVERIFY2(std::memcmp(&got, &expected, sizeof got) == 0,
                         qPrintable(QString::number(got, 'g', 17) + " != " + QString::number(expected, 'g', 17)));
            } else {
                QCOMPARE(read, value);
            }
        }
    }

    void writeNumbers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("expected");

        // Writing drops the sign of zero, whereas parse keeps it when it reads "-0.0". This is why
        // doublesRoundTrip leaves zero out.
        QTest::newRow("negative zero") << QVariant(-0.0) << QByteArray("0.0");
        QTest::newRow("zero") << QVariant(0.0) << QByteArray("0.0");
        // With 20 significant digits, the exponent form starts at a decimal exponent of 20. 1e20
        // reaches it; 1e19 has exactly 20 digits, so it is written in full and gets ".0".
        QTest::newRow("1e20") << QVariant(1e20) << QByteArray("1e+20");
        QTest::newRow("1e19") << QVariant(1e19) << QByteArray("10000000000000000000.0");
        // Doubles of this size are 2048 apart, so the literal ending in 7890 is stored as the
        // nearest one, ending in 7168. The text shows the stored value.
        QTest::newRow("twenty digits") << QVariant(12345678901234567890.0) << QByteArray("12345678901234567168.0");
        // Small numbers stay in fixed form down to an exponent of -4. Zeros before the first
        // significant digit aren't counted, so this text has 20 digits after "0.000".
        QTest::newRow("1e-4 fixed") << QVariant(1e-4) << QByteArray("0.00010000000000000000479");
        QTest::newRow("1e-5 exponent") << QVariant(1e-5) << QByteArray("1.0000000000000000818e-05");
        QTest::newRow("double maximum") << QVariant(std::numeric_limits<double>::max()) << QByteArray("1.7976931348623157081e+308");
        QTest::newRow("smallest subnormal") << QVariant(std::numeric_limits<double>::denorm_min()) << QByteArray("4.9406564584124654418e-324");
        QTest::newRow("negative") << QVariant(-1200.5) << QByteArray("-1200.5");
        // Exactly halfway between two 20-digit texts: rounded away from zero.
        QTest::newRow("halfway float") << QVariant(12.35f) << QByteArray("12.350000381469726563");
        QTest::newRow("halfway negative") << QVariant(-double(12.35f)) << QByteArray("-12.350000381469726563");
        QTest::newRow("signed minimum") << QVariant(std::numeric_limits<qlonglong>::min()) << QByteArray("-9223372036854775808");
        QTest::newRow("signed maximum") << QVariant(std::numeric_limits<qlonglong>::max()) << QByteArray("9223372036854775807");
        QTest::newRow("int minimum") << QVariant(std::numeric_limits<int>::min()) << QByteArray("-2147483648");
        QTest::newRow("uint maximum") << QVariant(std::numeric_limits<uint>::max()) << QByteArray("4294967295");
        // fromValue with an explicit type stores a real short, whereas passing one to the QVariant
        // constructor would promote it to int and test a different case.
        QTest::newRow("short") << QVariant::fromValue<short>(-7) << QByteArray("-7");
        QTest::newRow("unsigned long") << QVariant::fromValue<ulong>(ulong(1) << 40) << QByteArray("1099511627776");
    }
    void writeNumbers()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, expected);
        bool ok = false;
        QCOMPARE(Json::serialize(value, ok), expected);
        QVERIFY(ok);
    }

    // Any finite, non-zero double written and read back is the same double.
    void doublesRoundTrip()
    {
        // The fixed seed gives the same sequence on every run, so a failing number can be
        // reproduced.
        std::mt19937_64 random(20260518);
        for (int i = 0; i < 20000; ++i) {
            // Random bit patterns, rather than random values from a range, spread the numbers over
            // all exponents, from subnormal to very large. memcpy turns the bits into a double
            // without breaking the aliasing rules.
            quint64 bits = random();
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            // NaN and infinity can't be written at all, and a negative zero comes back without its
            // sign, so none of them could pass the bit comparison below.
            if (!qIsFinite(d) || d == 0)
                continue;
            bool ok = false;
            const QByteArray text = Json::serialize(QVariant(d), ok);
            QVERIFY(ok);
            const QVariant back = Json::parse("[" + QString::fromLatin1(text) + "]", ok).toList().value(0);
            QVERIFY(ok);
            const double got = back.toDouble();
            // The check depends on the written form. A text with a point must give back identical
            // bits, which the 20 digits allow, since 17 are enough to identify a double.
            if (text.contains('.')) {
                QCOMPARE(back.userType(), int(QMetaType::Double));
                QVERIFY2(std::memcmp(&got, &d, sizeof d) == 0, text.constData());
            } else {
                // "1e+21" has no point and so reads as an integer text.
                QVERIFY(text.contains('e'));
            }
        }
    }

    void strings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("ok");

        const QString chinese = QString::fromUtf8("门窗订单 \xe6\xa8\xaa\xe6\xa1\x86");
        const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
        const QString longText = QString(40, QChar('x'));
        QTest::newRow("chinese value") << "[\"" + chinese + "\"]" << chinese << true;
        QTest::newRow("chinese escaped") << QString("[\"\\u95e8\\u7A97\"]") << QString::fromUtf8("门窗") << true;
        QTest::newRow("raw pair") << "[\"a" + face + "b\"]" << "a" + face + "b" << true;
        // Half of a surrogate pair is kept unchanged when read. Writing differs: there a lone half
        // becomes a question mark, as writeStrings_data shows.
        QTest::newRow("high half alone kept") << QString("[\"\\ud83dx\"]") << QString(QChar(0xd83d)) + "x" << true;
        QTest::newRow("escape first and last") << QString("[\"\\nmid\\t\"]") << QString("\nmid\t") << true;
        QTest::newRow("long with escape") << "[\"" + longText + "\\\"" + longText + "\"]" << longText + "\"" + longText << true;
        QTest::newRow("long plain") << "[\"" + longText + longText + "\"]" << longText + longText << true;
        QTest::newRow("quote inside unicode escape") << QString("[\"\\u1\"2x\"]") << QString(QChar(0)) << true;
        QTest::newRow("escape cut at end") << QString("[\"ab\\u00") << QString() << false;
        QTest::newRow("unterminated long") << "[\"" + longText << QString() << false;
    }
    void strings()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, ok);
        bool success = !ok;
        const QVariant value = Json::parse(text, success);
        QCOMPARE(success, ok);
        // Each text in the table starts with a bracket, so a failed read must give an empty list
        // and not an invalid variant.
        if (ok)
            QCOMPARE(value.toList().value(0).toString(), expected);
        else
            QCOMPARE(value, QVariant(QVariantList()));
    }

    void emptyStringsReadAsNull()
    {
        bool ok = false;
        // There are two ways to an empty string here: "" directly, and "\q", which is empty once
        // its unknown escape has been dropped. Both must come back as null strings.
        const QVariantMap map = Json::parse("{\"\":\"\", \"e\":\"\\q\", \"s\":\"x\"}", ok).toMap();
        QVERIFY(ok);
        QCOMPARE(map.size(), 3);
        // A null and an empty QString compare equal, so the lookup finds the key in either form. A
        // missing key would also give a null string below, which is why the size and this key are
        // checked first.
        QVERIFY(map.contains(QString()));
        QVERIFY(map.value(QString()).toString().isNull());
        QVERIFY(map.value("e").toString().isNull());
        QVERIFY(!map.value("s").toString().isNull());
    }

    void writeStrings_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("chinese") << QString::fromUtf8("门窗 \"双层\"\n") << QByteArray("\"\xe9\x97\xa8\xe7\xaa\x97 \\\"\xe5\x8f\x8c\xe5\xb1\x82\\\"\\n\"");
        QTest::newRow("two-byte") << QString::fromUtf8("\xc3\xa9\xc2\x80") << QByteArray("\"\xc3\xa9\xc2\x80\"");
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80") << QByteArray("\"\xf0\x9f\x98\x80\"");
        QTest::newRow("last BMP unit") << QString(QChar(0xffff)) << QByteArray("\"\xef\xbf\xbf\"");
        // UTF-8 has no encoding for half of a surrogate pair, so a lone half is written as "?" and
        // the characters around it are kept.
        QTest::newRow("lone high half") << QString(QChar(0xd800)) + "a" << QByteArray("\"?a\"");
        QTest::newRow("lone low half") << "a" + QString(QChar(0xdc00)) << QByteArray("\"a?\"");
        QTest::newRow("high half at end") << "a" + QString(QChar(0xdbff)) << QByteArray("\"a?\"");
        // The length has to be given, because a QByteArray built from a plain literal would stop
        // at the null byte and hold only the opening quote.
        QTest::newRow("null character") << QString(QChar(0)) << QByteArray("\"\0\"", 3);
        QTest::newRow("empty") << QString("") << QByteArray("\"\"");
        QTest::newRow("null") << QString() << QByteArray("\"\"");
        QTest::newRow("long") << QString(5000, QChar(0x4e2d)) << "\"" + QString(5000, QChar(0x4e2d)).toUtf8() + "\"";
    }
    void writeStrings()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(Json::serialize(QVariant(value)), expected);
        // Each string is also written as a map key, so keys are held to the same escaping and
        // encoding as values.
        QCOMPARE(Json::serialize(QVariantMap{{value, 1}}), "{ " + expected + " : 1 }");
    }

    void nestingLimit_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::newRow("arrays") << "[" << "]";
        QTest::newRow("objects") << "{\"k\":" << "}";
    }
    void nestingLimit()
    {
        QFETCH(QString, open);
        QFETCH(QString, close);
        // For objects the innermost level needs a value of its own.
        const QString inner = open.startsWith('{') ? "{}" : "[]";
        bool ok = false;
        // 511 repeated levels plus the inner container make 512, the deepest nesting accepted. The
        // call with 512 repeats makes 513 and must fail.
        Json::parse(open.repeated(511) + inner + close.repeated(511), ok);
        QVERIFY(ok);
        const QVariant deep = Json::parse(open.repeated(512) + inner + close.repeated(512), ok);
        QVERIFY(!ok);
        // Even after the failure, the outermost container decides the type, and it comes back
        // empty, so serializing it gives a bare pair of braces or brackets.
        QCOMPARE(deep.userType(), inner == "{}" ? int(QMetaType::QVariantMap) : int(QMetaType::QVariantList));
        QCOMPARE(Json::serialize(deep), inner == "{}" ? QByteArray("{  }") : QByteArray("[  ]"));
    }

    // Objects that share their keys keep each their own values, and a
    // repeated key inside one object reads its last value.
    void sharedKeys()
    {
        QString text = "[";
        // Each object names id twice. For i = 8 the text is
        // {"id":8,"name":"n8","id":16,"tag":"1"}, so id must read as 16. The comma left after the
        // last object relies on parse accepting extra commas.
        for (int i = 0; i < 3000; ++i)
            text += QString("{\"id\":%1,\"name\":\"n%1\",\"id\":%2,\"tag\":\"%3\"},").arg(i).arg(i * 2).arg(i % 7);
        text += "]";
        bool ok = false;
        const QVariantList list = Json::parse(text, ok).toList();
        QVERIFY(ok);
        QCOMPARE(list.size(), 3000);
        for (int i = 0; i < list.size(); ++i) {
            const QVariantMap map = list.at(i).toMap();
            // keys returns the sorted keys, each once, so this also shows that the repeated id
            // made a single entry.
            QCOMPARE(map.keys(), QStringList({"id", "name", "tag"}));
            QCOMPARE(map.value("id"), QVariant(qulonglong(i * 2)));
            QCOMPARE(map.value("name").toString(), QString("n%1").arg(i));
            QCOMPARE(map.value("tag").toString(), QString::number(i % 7));
        }
    }

    // A large document of the back-end's kind reads to the same values as
    // QJsonDocument reads, and writes and reads back to the same tree.
    void agreesWithQJsonDocument()
    {
        std::mt19937 random(7);
        QByteArray text = "[";
        for (int i = 0; i < 20000; ++i) {
            // The comma goes only between elements, because QJsonDocument, unlike Json::parse,
            // rejects a trailing one.
            if (i)
                text += ",";
            // Two 32-bit draws are combined into at most 63 bits. The result is never negative, so
            // -big below can't overflow.
            const qlonglong big = qlonglong(random()) << 31 | random();
            // The placeholders are filled in ascending order by the arg calls. "%4e-%5" builds an
            // exponent behind a number with six decimals, and "%9.5" turns a draw of 42 into 42.5,
            // so both contain the point that makes them doubles.
            text += QString("{\"id\":%1,\"delta\":%2,\"price\":%3,\"ratio\":%4e-%5,\"name\":\"%6 \\\"%7\\\"\\\\ \\u95e8\\ud83d\\ude00\","
                            "\"open\":%8,\"memo\":null,\"lines\":[{\"w\":%9.5,\"note\":\"\\t\xe7\xaa\x97\"},[],{}]}")
                        .arg(big)
                        .arg(-big)
                        .arg(double(random() % 100000) / 100, 0, 'f', 2)
                        .arg(double(random() % 1000) / 7, 0, 'f', 6)
                        .arg(random() % 30)
                        .arg(QString::fromUtf8("订单"))
                        .arg(i)
                        .arg(i % 3 ? "true" : "false")
                        .arg(random() % 3000)
                        .toUtf8();
        }
        text += "]";

        bool ok = false;
        const QVariant ours = Json::parse(QString::fromUtf8(text), ok);
        QVERIFY(ok);
        QJsonParseError error{};
        const QVariant theirs = QJsonDocument::fromJson(text, &error).toVariant();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(sameValues(ours, theirs));

        const QByteArray written = Json::serialize(ours, ok);
        QVERIFY(ok);
        const QVariant back = Json::parse(QString::fromUtf8(written), ok);
        QVERIFY(ok);
        // After the trip through serialize the comparison goes back to describe, which is stricter
        // than sameValues: the number types must match too.
        QCOMPARE(describe(back), describe(ours));
    }

private:
    // Values compared as a second reader gives them: numbers by value.
    static bool sameValues(const QVariant &ours, const QVariant &theirs)
    {
        switch (ours.userType()) {
        case QMetaType::UnknownType:
            // JSON null from the other reader may be a valid variant holding a null value, so
            // isNull is tested and not the type.
            return theirs.isNull();
        case QMetaType::QVariantList: {
            const QVariantList a = ours.toList();
            const QVariantList b = theirs.toList();
            // The type check matters because toList gives an empty list for a variant that isn't
            // one; by size alone, an empty array would equal such a value.
            if (theirs.userType() != QMetaType::QVariantList || a.size() != b.size())
                return false;
            for (int i = 0; i < a.size(); ++i) {
                if (!sameValues(a.at(i), b.at(i)))
                    return false;
            }
            return true;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap a = ours.toMap();
            const QVariantMap b = theirs.toMap();
            // Both key lists are sorted, so one comparison proves the same set of keys, and every
            // lookup in b below finds an entry.
            if (theirs.userType() != QMetaType::QVariantMap || a.keys() != b.keys())
                return false;
            for (auto it = a.begin(); it != a.end(); ++it) {
                if (!sameValues(it.value(), b.value(it.key())))
                    return false;
            }
            return true;
        }
        case QMetaType::Double:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // The readers may choose different number types for one text, so both sides are
            // compared as doubles. Integers above 53 bits are rounded the same way on each side
            // before the comparison.
            return theirs.canConvert<double>() && ours.toDouble() == theirs.toDouble();
        default:
            // Booleans and strings must agree in type as well, because comparing variants could
            // otherwise convert one into the other.
            return ours.userType() == theirs.userType() && ours == theirs;
        }
    }
};

// The guiless main creates only a QCoreApplication, which is enough since nothing here opens a
// window. The moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
