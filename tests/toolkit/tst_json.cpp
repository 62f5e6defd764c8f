#include <QtTest>

#include "json.h"

#include <limits>

namespace {

// A type-tagged text of a variant tree, so that the tables can check the
// variant types as well as the values: u:1 (unsigned), i:-3 (signed),
// d:2.5, b:true, s:"text", null, [..], {key:..}.
QString describe(const QVariant &v)
{
    if (!v.isValid())
        return "null";
    switch (v.userType()) {
    case QMetaType::ULongLong: return "u:" + QString::number(v.toULongLong());
    case QMetaType::LongLong: return "i:" + QString::number(v.toLongLong());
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
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            items << it.key() + ":" + describe(it.value());
        return "{" + items.join(",") + "}";
    }
    default:
        return QString("?%1").arg(v.typeName());
    }
}

} // namespace

class TestJson : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("ok");

        QTest::newRow("null string") << QString() << "null" << true;
        QTest::newRow("empty text") << QString("") << "null" << false;
        QTest::newRow("blanks") << QString(" \t\r\n ") << "null" << false;
        QTest::newRow("numbers, rest ignored") << QString("[1, 2.5, -3] trailing {garbage") << "[u:1,d:2.5,i:-3]" << true;
        QTest::newRow("commas optional") << QString("[1 2]") << "[u:1,u:2]" << true;
        QTest::newRow("commas repeated and leading") << QString("[,1,,2,]") << "[u:1,u:2]" << true;
        QTest::newRow("plain array") << QString("[1,2]") << "[u:1,u:2]" << true;
        QTest::newRow("empty array") << QString("[ ]") << "[]" << true;
        QTest::newRow("empty object") << QString("{}") << "{}" << true;
        QTest::newRow("unclosed array") << QString("[") << "[]" << false;
        QTest::newRow("array ends after comma") << QString("[1,") << "[]" << false;
        QTest::newRow("array without close") << QString("[1 2") << "[]" << false;
        QTest::newRow("repeated key keeps last") << QString("{\"a\":1,\"a\":2}") << "{a:u:2}" << true;
        QTest::newRow("object without commas") << QString("{\"a\":1 \"b\":true}") << "{a:u:1,b:b:true}" << true;
        QTest::newRow("key without colon") << QString("{\"a\" 1}") << "{}" << false;
        QTest::newRow("unclosed object") << QString("{\"a\":1") << "{}" << false;
        QTest::newRow("nested failure empties outer array") << QString("[1, {\"a\" 2}]") << "[]" << false;
        QTest::newRow("nested failure empties outer object") << QString("{\"x\":[1,{\"a\":}]}") << "{}" << false;
        QTest::newRow("nested") << QString("{\"list\":[{\"n\":null},false],\"s\":\"t\"}")
                                << "{list:[{n:null},b:false],s:s:\"t\"}" << true;
        QTest::newRow("leading point") << QString("[.5]") << "[]" << false;
        QTest::newRow("leading plus") << QString("[+1]") << "[]" << false;
        QTest::newRow("exponent without point") << QString("[1e5]") << "[u:0]" << true;
        QTest::newRow("exponent with point") << QString("[1.5e3]") << "[d:1500]" << true;
        QTest::newRow("minus zero") << QString("[-0]") << "[i:0]" << true;
        QTest::newRow("not a number") << QString("[1-2]") << "[u:0]" << true;
        QTest::newRow("unsigned out of range") << QString("[99999999999999999999]") << "[u:0]" << true;
        QTest::newRow("big unsigned") << QString("18446744073709551615") << "u:18446744073709551615" << true;
        QTest::newRow("signed minimum") << QString("-9223372036854775808") << "i:-9223372036854775808" << true;
        QTest::newRow("upper-case word") << QString("[TRUE]") << "[]" << false;
        QTest::newRow("words") << QString("[true,false,null]") << "[b:true,b:false,null]" << true;
        QTest::newRow("word prefix") << QString("truex") << "b:true" << true;
        QTest::newRow("short word") << QString("tru") << "null" << false;
        QTest::newRow("scalar after blanks") << QString("  \"x\"") << "s:\"x\"" << true;
        QTest::newRow("unknown escape dropped") << QString("\"a\\qb\"") << "s:\"ab\"" << true;
        QTest::newRow("unicode escape") << QString("\"caf\\u00e9\"") << QString("s:\"caf\u00e9\"") << true;
        QTest::newRow("upper-case hex") << QString("\"\\u00C9\"") << QString("s:\"\u00c9\"") << true;
        QTest::newRow("surrogate pair") << QString("\"\\ud83d\\ude00\"") << QString("s:\"") + QString::fromUtf8("\xf0\x9f\x98\x80") + "\"" << true;
        QTest::newRow("non-hex escape gives 0") << QString("\"\\uzzzzA\"") << QString("s:\"") + QChar(0) + "A\"" << true;
        QTest::newRow("short unicode escape") << QString("\"\\u12") << "null" << false;
        QTest::newRow("escapes") << QString("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"") << "s:\"\"\\/\b\f\n\r\t\"" << true;
        QTest::newRow("backslash at end") << QString("\"abc\\") << "null" << false;
        QTest::newRow("unterminated string") << QString("\"abc") << "null" << false;
        QTest::newRow("raw control and non-ASCII kept") << QString("\"a\tb\u4e2d\"") << QString("s:\"a\tb\u4e2d\"") << true;
        QTest::newRow("stray close") << QString("]") << "null" << false;
        QTest::newRow("key quote not checked") << QString("{1a\":2}") << "{a:u:2}" << true;
        QTest::newRow("key starting with other char") << QString("{a\":1}") << "{}" << false;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, ok);
        bool success = !ok;
        const QVariant value = Json::parse(text, success);
        QCOMPARE(describe(value), expected);
        QCOMPARE(success, ok);
        QCOMPARE(describe(Json::parse(text)), expected);
    }

    void deepNestingFailsCleanly()
    {
        const QString deep = QString(100000, QChar('[')) + QString(100000, QChar(']'));
        bool ok = true;
        const QVariant value = Json::parse(deep, ok);
        QVERIFY(!ok);
        QCOMPARE(describe(value), QString("[]"));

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
        QVariantHash hash;
        hash["k"] = "v";
        QVariantMap nested;
        nested["list"] = QStringList{"x", "y"};
        nested["map"] = QVariantMap{{"e", QVariantList()}};

        QTest::newRow("invalid") << QVariant() << QByteArray("null");
        QTest::newRow("map in key order") << QVariant(map) << QByteArray("{ \"a\" : [ true, null ], \"b\" : 1 }");
        QTest::newRow("empty map") << QVariant(QVariantMap()) << QByteArray("{  }");
        QTest::newRow("empty list") << QVariant(QVariantList()) << QByteArray("[  ]");
        QTest::newRow("hash") << QVariant(hash) << QByteArray("{ \"k\" : \"v\" }");
        QTest::newRow("nested") << QVariant(nested)
                                << QByteArray("{ \"list\" : [ \"x\", \"y\" ], \"map\" : { \"e\" : [  ] } }");
        QTest::newRow("escapes") << QVariant(QString("q\"b\\t\t/\u00e9\b\f\n\r"))
                                 << QByteArray("\"q\\\"b\\\\t\\t/\xc3\xa9\\b\\f\\n\\r\"");
        QTest::newRow("other control kept") << QVariant(QString(QChar(1))) << QByteArray("\"\x01\"");
        QTest::newRow("byte array") << QVariant(QByteArray("ab\"c")) << QByteArray("\"ab\\\"c\"");
        QTest::newRow("chinese key") << QVariant(QVariantMap{{QString("\u540d"), "x"}}) << QByteArray("{ \"\xe5\x90\x8d\" : \"x\" }");
        QTest::newRow("double 1.0") << QVariant(1.0) << QByteArray("1.0");
        QTest::newRow("double 0.1") << QVariant(0.1) << QByteArray("0.10000000000000000555");
        QTest::newRow("double 1e21") << QVariant(1e21) << QByteArray("1e+21");
        QTest::newRow("double -2.5") << QVariant(-2.5) << QByteArray("-2.5");
        QTest::newRow("float") << QVariant(2.5f) << QByteArray("2.5");
        QTest::newRow("bool") << QVariant(false) << QByteArray("false");
        QTest::newRow("unsigned") << QVariant(std::numeric_limits<qulonglong>::max()) << QByteArray("18446744073709551615");
        QTest::newRow("signed") << QVariant(qlonglong(-9)) << QByteArray("-9");
        QTest::newRow("int") << QVariant(42) << QByteArray("42");
        QTest::newRow("uint") << QVariant(7u) << QByteArray("7");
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
        QTest::newRow("unconvertible") << QVariant::fromValue(QSize(1, 2));
        QTest::newRow("unconvertible in map") << QVariant(QVariantMap{{"a", 1}, {"b", QVariant::fromValue(QSize(1, 2))}});
        QTest::newRow("unconvertible deep in list") << QVariant(QVariantList{1, QVariantList{QVariant::fromValue(QPoint())}});
        QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("infinity in list") << QVariant(QVariantList{std::numeric_limits<double>::infinity()});
    }
    void serializeFailure()
    {
        QFETCH(QVariant, value);
        bool ok = true;
        const QByteArray written = Json::serialize(value, ok);
        QVERIFY(!ok);
        QVERIFY(written.isNull());
        QVERIFY(Json::serialize(value).isNull());
    }

    void roundTrip()
    {
        QVariantMap order;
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
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
