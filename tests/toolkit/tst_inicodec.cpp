// The settings store's INI codec against Qt's own QSettings (IniFormat): for
// a table of earlier files, well formed and not, the codec reads the same
// keys and values as QSettings, and after the same setValue() it writes the
// same bytes as QSettings does.
#include <QtTest>

#include "inicodec.h"

#include <QColor>
#include <QKeySequence>
#include <QRandomGenerator>
#include <QUrl>

namespace {

// The name is a bare pointer that the struct does not own, so the characters must outlive the
// list: string literals below, static byte arrays for the scrambled files.
struct EarlierFile {
    const char *name;
    QByteArray bytes;
};

// Files as people and programs leave them, and the odd ones.
QList<EarlierFile> earlierFiles()
{
    // The null array of "no file" means that no file is created at all, which differs from an
    // empty one. The byte order mark before "a=1" is a separate literal because a hex escape takes
    // in every hex digit that follows, and "a" is one.
    return {
        {"no file", QByteArray()},
        {"General only", "[General]\na=1\nb=two\n"},
        {"keys without a header", "a=1\nb=2\n"},
        {"groups", "[General]\nx=1\n\n[grp]\nk=v\nz=last\n\n[grp2]\nk=v2\n"},
        {"nested groups", "[a]\nb\\c=1\nb=2\n\n[a\\b]\nd=3\n"},
        {"a key in [General] and in its group", "[General]\na\\b=1\nc=0\n[a]\nb=2\n"},
        {"a nested key in two sections", "[a]\nb\\c=1\n[a\\b]\nc=2\n"},
        {"duplicate keys", "[General]\nk=1\nk=2\n"},
        {"a section twice", "[s]\nk=1\n[t]\nk=2\n[s]\nk=3\nj=4\n"},
        {"comments", "; comment\n[General]\na=1 ; trailing\n;b=2\n  ; indented=3\nc=\"x;y\" ; after\n"},
        {"a line without =", "no equals sign here\n[General]\na=1\n"},
        {"a section without ]", "[General]\na=1\n[broken\nb=2\n"},
        {"last line cut short", "[General]\nkey0000=aaa\nkey00"},
        {"quotes left open", "[General]\na=\"unterminated\nb=2\n"},
        {"Chinese as Qt writes it", "[General]\n%U4E2D%U6587=\\x4e2d\\x6587\n\n[%U7EC4]\n%U952E=\\x503c\n"},
        {"Chinese in UTF-8", "[General]\n中文=值\n[组]\n键=\"值, 二\"\n"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[General]\nname=中文\nlist=甲, 乙\n"},
        {"byte order mark, no header", "\xEF\xBB\xBF" "a=1\nb=é\n"},
        {"quotes, commas, spaces", "a=\"x, y\"\nb=x, y\nc=  spaced  \nd=\"  quoted  \"\ne=back\\\\slash\n"
                                   "f=\\\"q\\\"\ng=a\\,b\nh=\"a\"b\"c\"\ni=, \nj=\"\"\n"},
        {"escapes", "a=\\x1\\0\\t\\n\\r\\a\\b\\f\\v\\?\\'\nb=\\x7f\\101\\x4E2D\\12345678\nc=\\q\\x\\xZ\nd=tail\\\n"
                    "e=\\x12345\nf=x\\\ncontinued\ng=\\\r\nh\n"},
        {"types", "r=@Rect(1 2 3 4)\ns=@Size(5 6)\np=@Point(7 8)\nb=@ByteArray(abc)\ni=@Invalid()\nat=@@x\n"
                  "bad=@Rect(1 2)\nodd=@Size(1)2 3)\nstr=@String(a\\0b)\nsingle=@\nfree=@text\nunclosed=@Size(1 2\n"},
        {"lists", "l=\"a\", b , \"c, d\"\nm=@Invalid(), x\nn=@@a, b\no=a,\np=,\nq=a, @Size(1 2)\n"},
        {"%General", "[%General]\nx=1\n[general]\ny=2\n[GENERAL]\nz=3\n"},
        {"CRLF lines", "[General]\r\na=1\r\nb=2\r\n\r\n[s]\r\nc=3\r\n"},
        {"CR lines", "[General]\ra=1\rb=2\r"},
        {"key escapes", "%41%42=1\n%U00e9=2\n%zz=3\n%4=4\n%U12=5\nk%=6\n%-1=7\n%U-FFF=8\nA%2FB=9\n"},
        {"spaces around", "  a  =  b  \n\t[ s ]\t\n c = d \n\t e\t=\tf\t\n"},
        {"= in a quoted key", "\"x=y\"=z\nq\"=\"=1\n"},
        {"empty value and key", "a=\n=b\n[s]\n=c\n"},
        {"empty section name", "[]\nx=1\n"},
        {"section with escapes", "[a%20b]\nk=1\n[%U4E2D]\nk=2\n[x\\y]\nk=3\n[ General ]\nk=4\n"},
        {"key with doubled slashes", "[General]\na\\\\b=1\n\\c=2\nd\\=3\n"},
        {"keys of one place", "\\x=1\nx=2\n[]\ny=3\n[General]\ny=4\n"},
        {"text after a header", "[s] x=1\ny=2\n[t];c\nz=3\n"},
    };
}

// Files of bytes picked from those that mean something to the format.
QList<EarlierFile> scrambledFiles()
{
    // Both lists are static, so the files are built once, and the name pointers handed out below
    // stay valid after the function returns.
    static QList<QByteArray> files;
    static QList<QByteArray> names;
    if (files.isEmpty()) {
        // Bytes are picked one at a time, so broken UTF-8 sequences turn up as well as whole ones.
        // The line feed is listed three times, which makes it likelier and the lines shorter.
        const QByteArray alphabet = "[]=;\"\\,@%/ \t\r\n\n\nabkUx0479Gg()\xEF\xBB\xBF\xC3\xA9\xE4\xB8\xAD";
        // A fixed seed gives the same files on every run, so a failing row can be repeated by its
        // name.
        QRandomGenerator random(4711);
        for (int n = 0; n < 40; ++n) {
            QByteArray bytes;
            // bounded(200) gives 0 to 199, so the random part is 20 to 219 bytes long.
            const int size = 20 + int(random.bounded(200));
            for (int i = 0; i < size; ++i)
                bytes += alphabet.at(int(random.bounded(alphabet.size())));
            // The order of the two prepends matters. File 4 starts with the byte order mark and
            // file 3 with the sections, but file 12 gets both, and there the mark ends up inside
            // section [s].
            if (n % 4 == 0)
                bytes.prepend("\xEF\xBB\xBF");
            if (n % 3 == 0)
                bytes.prepend("[General]\nk=v\n[s]\n");
            files << bytes;
            names << "scrambled " + QByteArray::number(n);
        }
    }
    QList<EarlierFile> list;
    for (int i = 0; i < files.size(); ++i)
        list.append({names.at(i).constData(), files.at(i)});
    return list;
}

// Whether two values are the same value of the same type.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // The types are compared first because QVariant's == may convert: the number 1 and the text
    // "1" could pass as equal, and a codec that lost the type would go unnoticed.
    if (a.userType() != b.userType() || a.isValid() != b.isValid())
        return false;
    if (a == b)
        return true;
    // For some types == cannot tell that two values are equal. Those get a second chance here: if
    // both serialise to the same bytes, they count as the same.
    QByteArray x;
    QByteArray y;
    QDataStream streamX(&x, QIODevice::WriteOnly);
    QDataStream streamY(&y, QIODevice::WriteOnly);
    streamX << a;
    streamY << b;
    return x == y;
}

QString describe(const QVariant &v)
{
    QString text;
    // The QDebug object is a temporary, so it has written everything into the text by the end of
    // this statement, before the return.
    QDebug(&text) << v;
    return text;
}

}

// The compare helpers return a description of the first difference, or an empty string when there
// is none, and the test slots compare that with QString(). A QCOMPARE inside a helper would leave
// only the helper, while this way the slot itself stops and prints the difference.
class TestIniCodec : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Numbers the files f0.ini, f1.ini and so on. It only grows, so no path is used twice in one
    // run.
    int m_files = 0;

    // A new file of `bytes`: every QSettings reads it afresh (Qt keeps what
    // it read of a file by its name).
    QString newFile(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.ini").arg(m_files++));
        QFile file(path);
        // Null bytes leave the path without a file, which is how the "no file" row reaches
        // QSettings. Empty but non-null bytes would create an empty file.
        if (!bytes.isNull()) {
            // A file that was not fully written would make later comparisons meaningless, so the
            // whole run is aborted.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    QByteArray readFile(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, as does one that was never created.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The codec reads `bytes` as QSettings does; "" or what differs.
    QString compareReading(const QByteArray &bytes, const QStringList &moreKeys = {})
    {
        // The codec gets the bytes directly, while QSettings has to read them from a file.
        const IniDocument doc(bytes);
        const QString path = newFile(bytes);
        QSettings qt(path, QSettings::IniFormat);
        const QStringList keys = qt.allKeys();
        // The lists are compared as they stand, so the codec must return the keys in the same
        // order as QSettings and not just the same set.
        if (doc.keys() != keys)
            return QStringLiteral("keys %1, Qt's %2").arg(doc.keys().join('|'), keys.join('|'));
        if (doc.hasFormatError() != (qt.status() == QSettings::FormatError))
            return QStringLiteral("format error %1, Qt's status %2").arg(doc.hasFormatError()).arg(qt.status());
        // Once the whole file is read. (A key read as "", "/x" or "a//b" is
        // not one that can be asked for: QSettings asks for "x" and "a/b".)
        for (const QString &key : keys) {
            if (key.isEmpty() || key != IniDocument::normalizedKey(key))
                continue;
            // values() is the codec's view of the whole file, and value() further down is a single
            // lookup. They are checked apart because QSettings parses a section only when a key
            // needs it. In "[General] a\b=1 [a] b=2" the key a/b has two candidates, and which one
            // is returned can depend on what has been parsed.
            if (!sameValue(doc.values().value(key), qt.value(key)))
                return QStringLiteral("%1 (whole file read) is %2, Qt's %3")
                    .arg(key, describe(doc.values().value(key)), describe(qt.value(key)));
        }
        // A key asked of a QSettings that has just read the file.
        for (const QString &key : keys + moreKeys) {
            if (key.isEmpty())
                continue;
            // Each key gets its own file and its own QSettings, because an earlier lookup on the
            // same object could already have parsed further sections and changed the answer.
            const QSettings fresh(newFile(bytes), QSettings::IniFormat);
            if (!sameValue(doc.value(key), fresh.value(key)))
                return QStringLiteral("%1 is %2, Qt's %3").arg(key, describe(doc.value(key)), describe(fresh.value(key)));
        }
        return QString();
    }

    // The codec writes what QSettings writes after setValue(key, value) on
    // a file of `bytes`; "" or what differs. `written` is QSettings' file.
    QString compareWriting(const QByteArray &bytes, const QString &key, const QVariant &value, QByteArray *written)
    {
        const QString path = newFile(bytes);
        {
            QSettings qt(path, QSettings::IniFormat);
            qt.setValue(key, value);
            // sync() writes the file now and brings the status up to date. Only an access error
            // ends the comparison: a format error is expected for the malformed files, and their
            // output is compared all the same.
            qt.sync();
            if (qt.status() == QSettings::AccessError)
                return QStringLiteral("QSettings could not write");
        }
        *written = readFile(path);
        IniDocument doc(bytes);
        // setValue() returns false for a key that is empty once normalised, such as "///".
        if (!doc.setValue(key, value))
            return QStringLiteral("the codec refused the key");
        const QByteArray mine = doc.toBytes();
        // The message percent-encodes the bytes, so control characters and non-ASCII bytes can be
        // seen. The characters listed, line feed included, are left alone to keep the INI layout
        // readable.
        if (mine != *written)
            return QStringLiteral("wrote\n%1\nQt wrote\n%2").arg(QString::fromLatin1(mine.toPercentEncoding(" =[]\n\\\",;@")),
                                                                 QString::fromLatin1(written->toPercentEncoding(" =[]\n\\\",;@")));
        // What it holds now, as a QSettings would after the write.
        for (const QString &k : doc.keys()) {
            if (k.isEmpty() || k != IniDocument::normalizedKey(k))
                continue;
            // After a write, a single lookup and the whole-file view must agree, even for keys
            // where compareReading() has to check the two separately.
            if (!sameValue(doc.value(k), doc.values().value(k)))
                return QStringLiteral("%1 after the write is %2").arg(k, describe(doc.value(k)));
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        // When initTestCase() fails, Qt Test skips the test functions, so none of them runs
        // without a folder to write in.
        QVERIFY(m_dir.isValid());
    }

    void readsAsQSettings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const EarlierFile &f : earlierFiles() + scrambledFiles())
            QTest::newRow(f.name) << f.bytes;
    }
    void readsAsQSettings()
    {
        QFETCH(QByteArray, bytes);
        // Besides the keys the file has: keys of each section that another
        // section's key hides, and ones it lacks.
        const QStringList more{"a/b", "a/b/c", "b/c", "a", "x", "s/k", "t/k", "General/x", "//a//b/", "k", "zz/top"};
        // A null QString equals an empty one, so this passes when nothing differs and otherwise
        // prints the difference.
        QCOMPARE(compareReading(bytes, more), QString());
    }

    void writesAsQSettings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");

        // The time is in UTC, so the bytes written do not depend on the time zone of the machine.
        QDateTime when(QDate(2024, 2, 29), QTime(13, 14, 15, 16), Qt::UTC);
        // The strings with a NUL inside carry an explicit length, as they would otherwise end at
        // the NUL. The literal "\x01" "bad" is split so that the hex escape does not take in the
        // letters after it. The unsigned value 4000000000 is above the largest int, 2147483647, so
        // it shows whether the sign is kept out.
        const QList<QPair<const char *, QVariant>> values = {
            {"number", 812},
            {"negative number", -7},
            {"large number", QVariant(qlonglong(1) << 60)},
            {"unsigned", QVariant(uint(4000000000u))},
            {"truth", true},
            {"fraction", 0.1},
            {"large fraction", 1e300},
            {"text", QString("plain")},
            {"empty text", QString("")},
            {"null text", QString()},
            {"spaces at the ends", QString("  spaced  ")},
            {"comma, semicolon, equals", QString("a, b; c=d")},
            {"quotes and backslashes", QString("say \"hi\" \\ there\\")},
            {"Chinese", QString("门 A 中文")},
            {"Latin-1 and beyond", QString::fromUtf8("é ß \u00ff \u0100 \U0001F600")},
            {"control characters", QString("a\tb\nc\rd\x01" "e\x1f\x7f")},
            {"escape then hex digit", QString("\x01" "bad\x02" "9")},
            {"NUL inside", QString::fromLatin1("a\0b", 3)},
            {"starts with @", QString("@Invalid()")},
            {"starts with @@", QString("@@x")},
            {"just @", QString("@")},
            {"list", QStringList{"a", "b"}},
            {"list of one", QStringList{"a"}},
            {"empty list", QStringList()},
            {"list of empty texts", QStringList{"", ""}},
            {"list with @ and spaces", QStringList{"@x", " y ", "b,c", "\"q\""}},
            {"variant list", QVariantList{1, "x", QSize(1, 2)}},
            {"variant list of one", QVariantList{5}},
            {"empty variant list", QVariantList()},
            {"bytes", QByteArray("\x01\x02\xff\0z", 5)},
            {"empty bytes", QByteArray("")},
            {"rectangle", QRect(1, -2, 30, 40)},
            {"size", QSize(3, 4)},
            {"point", QPoint(-5, 6)},
            {"date and time", when},
            {"date", QDate(2020, 1, 2)},
            {"map", QVariantMap{{"w", 3}, {"h", "x"}}},
            {"address", QUrl("https://example.com/a?b=c")},
            {"character", QChar(0x4E2D)},
            {"colour", QColor(10, 20, 30)},
            {"key sequence", QKeySequence(QStringLiteral("Ctrl+S"))},
            {"no value", QVariant()},
        };
        // Some entries meet keys that the earlier files already hold, so existing lines get
        // replaced as well as new ones added. "//a//b/" normalises to "a/b" and must land on the
        // same entry as the plain spelling.
        const QList<QPair<const char *, QString>> keys = {
            {"plain key", "plain"},
            {"a group", "grp/k"},
            {"nested groups", "a/b/c"},
            {"doubled slashes", "//a//b/"},
            {"group General", "General/x"},
            {"group general", "general/x"},
            {"key General", "General"},
            {"upper case", "Ab/Cd"},
            {"Chinese key", "中文/键"},
            {"space in a key", "a b"},
            {"= in a key", "k=v"},
            {"; in a key", "x;y"},
            {"brackets in a key", "[s]"},
            {"percent in a key", "%41"},
            {"backslash in a key", "a\\b"},
            {"accents in a key", QString::fromUtf8("ünï/çø")},
            {"dots and dashes", "a.b-c_d"},
            {"a key of an earlier file", "a"},
            {"a key in [General] and in its group", "a/b"},
        };
        // Each file is combined with every value under one plain key, and with every key under one
        // plain value. Adding the two sets keeps the number of rows far below that of all key and
        // value pairs. Rows are named "file: value" or "file: key", which tells the failing
        // combination.
        for (const EarlierFile &f : earlierFiles()) {
            for (const auto &v : values) {
                // QSettings itself crashes writing a date and time into a
                // file that starts with a byte order mark.
                if (f.bytes.startsWith("\xEF\xBB\xBF") && v.second.userType() == QMetaType::QDateTime)
                    continue;
                QTest::addRow("%s: %s", f.name, v.first) << f.bytes << QStringLiteral("key") << v.second;
            }
            for (const auto &k : keys)
                QTest::addRow("%s: %s", f.name, k.first) << f.bytes << k.second << QVariant("v");
        }
        // The scrambled files get a single write each, since they are there to vary the file and
        // not the value.
        for (const EarlierFile &f : scrambledFiles())
            QTest::addRow("%s", f.name) << f.bytes << QStringLiteral("a/b") << QVariant("v");
    }
    void writesAsQSettings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QByteArray written;
        QCOMPARE(compareWriting(bytes, key, value, &written), QString());
        // The file written is read alike, and written alike once more.
        QCOMPARE(compareReading(written, {key, "a/b"}), QString());
        QByteArray again;
        // The second write starts from the output of the first, so the codec is also tested on a
        // file that QSettings has just rewritten. It adds a list under a new group.
        QCOMPARE(compareWriting(written, QStringLiteral("z/next"), QStringList{"1", "2"}, &again), QString());
    }

    void normalizedKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("plain") << "a" << "a";
        QTest::newRow("group") << "a/b" << "a/b";
        QTest::newRow("doubled and at the ends") << "//a//b/" << "a/b";
        QTest::newRow("only slashes") << "///" << "";
        QTest::newRow("backslash stays") << "a\\b" << "a\\b";
    }
    void normalizedKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, normalized);
        QCOMPARE(IniDocument::normalizedKey(key), normalized);
        IniDocument doc;
        // A write is accepted exactly when something is left of the key: "//a//b/" becomes "a/b"
        // and is stored, while "///" becomes empty and is refused.
        QCOMPARE(doc.setValue(key, 1), !normalized.isEmpty());
        if (!normalized.isEmpty()) {
            // The key is listed in its normalised form, yet the value can be fetched by either
            // spelling, because value() normalises what it is asked for.
            QCOMPARE(doc.keys(), QStringList{normalized});
            QCOMPARE(doc.value(key), QVariant(1));
            QCOMPARE(doc.value(normalized), QVariant(1));
        }
    }
};

// The .moc include that follows supplies the meta-object code for the test class. It is needed
// because a Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestIniCodec)
#include "tst_inicodec.moc"
