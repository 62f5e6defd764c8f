#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Small, lenient JSON reader and writer over Qt's variant types.
//
// Reading gives a QVariant tree: objects as QVariantMap, arrays as
// QVariantList, strings as QString, numbers as double (text holds "."),
// qlonglong (text begins with "-") or qulonglong (any other), true/false as
// bool and null as an invalid QVariant. Commas are optional, text after the
// first value is ignored and unknown escapes are dropped. On failure `success`
// is false and the result is an empty map, an empty list or an invalid
// variant, after the kind of the outermost value. A null QString gives an
// invalid variant with `success` true.
//
// Writing produces one line of UTF-8 in a fixed, spaced layout:
//     { "a" : [ true, null ], "b" : 1 }        [  ] and {  } when empty
// Writing fails (null QByteArray, `success` false) as soon as any value
// inside cannot be written.
namespace Json {

QVariant parse(const QString &json, bool &success);
// Parses and discards the success flag.
QVariant parse(const QString &json);

QByteArray serialize(const QVariant &data, bool &success);
// Failure shows as a null QByteArray.
QByteArray serialize(const QVariant &data);

}
