/*
 * Tests how AppConfig reads, writes and patches the XML file config.dll in the program folder, and
 * what it answers about the configured server. Before each test, init() makes a fresh program
 * folder and names it in TALVERN_PROGRAM_DIR. The settings folder is set once and shared, so a
 * maker setting stored by one test has to be cleared before the next. A typical test puts raw
 * bytes in place with putFile(), calls AppConfig, then checks either the object, flattened by
 * summary(), or the bytes and DOM tree of the file. The final test drives restoreReportsDir() on
 * the same program folder.
 */
#include "appconfig.h"
#include "xsetting.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Flattens the record into one line so that a single QCOMPARE covers the fields and a failure
// prints them together. The order here is the order of the expected strings in read_data() and
// writeLayout(); a field added or moved here means editing those strings and defaults() as well.
QString summary(const AppConfig &c)
{
    // Fifteen parts give fourteen bars. An empty field leaves two bars side by side, so
    // "|0|0||||||7878" is hid 0, isOffline 0, five empty texts (server path to backup company),
    // then the database port.
    return QStringList{c.serverUrl(), QString::number(c.hid), QString::number(c.isOffline),
                       c.serverPath(), c.siteAddress, c.backupUrl, c.backupPath,
                       c.backupCompany, QString::number(c.dbPort), c.dbName,
                       QString::number(c.webPort), c.appName, c.appVersion, c.appType,
                       QString::number(c.appMin)}
        .join(QLatin1Char('|'));
}

// Expected summary() of a record that took nothing from a file, apart from the two values that
// rows vary. appMin is 0 when no app element was read; rows with an app element but no usable min
// expect 3 instead.
QString defaults(const QString &serverUrl = QStringLiteral("http://www.brenwick.cn"),
                 int appMin = 0)
{
    // The four bars after 7877 enclose the empty app name, version and type, and the minimum
    // follows the last one.
    return serverUrl + QStringLiteral("|0|0||||||7878|vesk_alum|7877||||")
        + QString::number(appMin);
}

// Builds a file with the doctype and root element that write() is expected to produce. The
// children are inserted raw, so the caller must pass well-formed XML with its own escaping.
QString wrap(const QString &children)
{
    // The children get no line break or indent of their own, which lets tests tell a rewritten
    // file from the one they put there.
    return QStringLiteral("<!DOCTYPE hall>\n<hallinfo>\n") + children + QStringLiteral("</hallinfo>\n");
}

}

// QtTest runs the private slots in order of declaration, with initTestCase() once at the start and
// init() before each test row. The helpers stand outside the slots section so that they are not
// run as tests.
class TestAppConfig : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so stored settings survive from one test to the next.
    QTemporaryDir m_settings;
    // Replaced by init(). Deleting the old QTemporaryDir also removes its folder with whatever the
    // last test left there.
    QScopedPointer<QTemporaryDir> m_prog;

    QString configPath() const { return m_prog->filePath(QStringLiteral("config.dll")); }
    // Creates the file or replaces its whole content. A failing QVERIFY leaves just this helper:
    // the test is marked as failed, but the caller carries on.
    void putFile(const QByteArray &bytes)
    {
        // The destructor of the local QFile flushes and closes it, so the bytes are on disk before
        // the caller lets AppConfig open the same path.
        QFile f(configPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Returns an empty array when the file cannot be opened, so a missing file and an empty one
    // look the same here. Tests that care about the difference ask QFile::exists() or QFileInfo.
    QByteArray fileBytes() const
    {
        QFile f(configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // Has to happen before the first XSetting is made, which is in init(), so that the test
        // values go to a temporary folder and not to the user's configuration.
        qputenv("XDG_CONFIG_HOME", m_settings.path().toLocal8Bit());
    }
    void init()
    {
        // The new folder is empty, so a test that does not call putFile() runs without a
        // config.dll.
        m_prog.reset(new QTemporaryDir);
        // Set again before each row, which also undoes the missing folder that
        // writeFailsWithoutFolder() puts in this variable.
        qputenv("TALVERN_PROGRAM_DIR", m_prog->path().toLocal8Bit());
        // isCustomerSite() stores markers and leaves them behind; the invalid QVariant clears them
        // so that later rows start from the default list.
        XSetting().setValue(QStringLiteral("maker/siteMarkers"), QVariant());
    }

    // Each row gives the file content, the expected result of read() and the expected summary().
    // Failed reads expect plain defaults, so nothing from a damaged file may reach the record.
    void read_data()
    {
        QTest::addColumn<QString>("content"); // "<none>": no file
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no file") << "<none>" << false << defaults();
        // The server element could be parsed before the error turns up at the end, yet its url
        // must not show: the expected host is still the default.
        QTest::newRow("broken xml") << "<hallinfo><server url='x'>" << false << defaults();
        QTest::newRow("empty root") << wrap("") << true << defaults();
        QTest::newRow("full")
            << wrap("<server url=\"http://192.168.1.5\" hid=\"4\" isoffline=\"1\" path=\"vesk2015\"/>"
                    "<site url=\"http://site\"/><backup url=\"http://b\" path=\"/bk\" company=\"公司\"/>"
                    "<db port=\"7000\" name=\"shop\"/><web port=\"8080\"/>"
                    "<app name=\"n\" version=\"1.2\" type=\"t\" min=\"5\"/>")
            << true << "http://192.168.1.5|4|1|vesk2015|http://site|http://b|/bk|公司|7000|shop|8080|n|1.2|t|5";
        QTest::newRow("bare host") << wrap("<server url=\"192.168.1.5\"/>") << true
                                   << defaults("http://192.168.1.5");
        QTest::newRow("no url") << wrap("<server/>") << true << defaults("http://");
        QTest::newRow("upper-case scheme") << wrap("<server url=\"HTTP://h\"/>") << true
                                           << defaults("HTTP://h");
        QTest::newRow("https kept") << wrap("<server url=\"https://secure.example\"/>") << true
                                    << defaults("https://secure.example");
        // Text that is not a number becomes 0 for hid, while isoffline is kept as the number read,
        // here 2, and not reduced to 0 or 1.
        QTest::newRow("hid not a number") << wrap("<server url=\"http://h\" hid=\"x\" isoffline=\"2\"/>")
                                          << true << "http://h|0|2||||||7878|vesk_alum|7877||||0";
        // Zero, negative and non-numeric web ports all fall back to 7877. The save test of the
        // dialog relies on this for a port typed as "abc".
        QTest::newRow("web port 0") << wrap("<web port=\"0\"/>") << true << defaults();
        QTest::newRow("web port -1") << wrap("<web port=\"-1\"/>") << true << defaults();
        QTest::newRow("web port abc") << wrap("<web port=\"abc\"/>") << true << defaults();
        // An unusable port and an empty name both fall back to the defaults, 7878 and vesk_alum.
        QTest::newRow("db port abc, empty name") << wrap("<db port=\"abc\" name=\"\"/>") << true << defaults();
        // An app element without min gives 3, not the 0 of a file with no app element. The next
        // row shows that an explicit 0 gives 3 too.
        QTest::newRow("app without min") << wrap("<app name=\"a\"/>") << true
                                         << "http://www.brenwick.cn|0|0||||||7878|vesk_alum|7877|a|||3";
        QTest::newRow("app min 0") << wrap("<app min=\"0\"/>") << true << defaults(QStringLiteral("http://www.brenwick.cn"), 3);
        // Elements of the same name are applied in turn. The second db has no port, so 7001 from
        // the first one stays while the name changes to "second".
        QTest::newRow("last element wins")
            << wrap("<db port=\"7001\" name=\"first\"/><db name=\"second\"/>") << true
            << "http://www.brenwick.cn|0|0||||||7001|second|7877||||0";
        // Element names are matched by case: neither Server nor WEB has an effect, so the result
        // is the plain defaults.
        QTest::newRow("unknown and wrong-case names ignored")
            << wrap("<Server url=\"http://x\"/><foo url=\"y\"/><WEB port=\"1\"/>") << true << defaults();
        // The name of the root element is not checked; its web child is read as usual and gives
        // port 9.
        QTest::newRow("other root name") << "<other><web port=\"9\"/></other>" << true
                                         << "http://www.brenwick.cn|0|0||||||7878|vesk_alum|9||||0";
        // write() produces neither a byte order mark nor an XML declaration, but a file that has
        // both must still be readable. toUtf8() in read() turns the character U+FEFF into the
        // three mark bytes.
        QTest::newRow("xml declaration and BOM")
            << QString(QChar(0xfeff)) + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + wrap("<web port=\"81\"/>")
            << true << "http://www.brenwick.cn|0|0||||||7878|vesk_alum|81||||0";
    }
    // Compares the whole record even when read() returns false, which pins the rule that a failed
    // read leaves a new record at its defaults.
    void read()
    {
        QFETCH(QString, content);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        if (content != QLatin1String("<none>"))
            putFile(content.toUtf8());
        AppConfig c;
        QCOMPARE(c.read(), ok);
        QCOMPARE(summary(c), expected);
    }

    void makerSettingsFollowTheSites()
    {
        XSetting().setValue(QStringLiteral("maker/brandSite"), QStringLiteral("http://brand.test:81/x"));
        XSetting().setValue(QStringLiteral("maker/portalSite"), QStringLiteral("http://portal.test"));
        const QString server = AppConfig().serverUrl();
        const QStringList markers = AppConfig::makerSiteMarkers();
        // Both settings are cleared before the comparisons, because a failing QCOMPARE returns at
        // once and would leave them in the shared settings folder for the tests that follow.
        XSetting().setValue(QStringLiteral("maker/brandSite"), QVariant());
        XSetting().setValue(QStringLiteral("maker/portalSite"), QVariant());
        QCOMPARE(server, QStringLiteral("http://brand.test"));
        // The order counts: brand host, portal host, then the fixed word "drov".
        QCOMPARE(markers, (QStringList{"brand.test", "portal.test", "drov"}));
    }

    // The setting is cleared before serverUrl() is asked, so the test also requires that the
    // record took its default host when it was constructed.
    void defaultServerFromSetting()
    {
        XSetting().setValue(QStringLiteral("maker/siteHost"), QStringLiteral("own.example"));
        AppConfig c;
        XSetting().setValue(QStringLiteral("maker/siteHost"), QVariant());
        QCOMPARE(c.serverUrl(), QStringLiteral("http://own.example"));
    }

    // Pins the file format down to line order, indent and number of attributes, then reads the
    // file back. Only some of the fields are set, so the test also shows that empty ones are still
    // written as attributes.
    void writeLayout()
    {
        AppConfig c;
        c.setServerUrl(QStringLiteral("192.168.1.5"));
        c.hid = 2;
        c.isOffline = 1;
        c.backupUrl = QStringLiteral("http://backup/");
        c.dbPort = 7000;
        c.webPort = 8080;
        c.appName = QStringLiteral("门窗");
        QVERIFY(c.write());

        const QByteArray bytes = fileBytes();
        QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));
        QVERIFY(!bytes.contains("<?xml"));
        // Expected are the doctype at index 0, the root at 1, five elements at 2 to 6 and the
        // closing tag at 7. value() returns an empty array past the end, so a file that is too
        // short fails the comparison and does not crash.
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.value(0), QByteArray("<!DOCTYPE hall>"));
        QCOMPARE(lines.value(1), QByteArray("<hallinfo>"));
        // There is no site element in this list; siteAddress is read but not written.
        const char *order[] = {"server", "backup", "db", "web", "app"};
        for (int i = 0; i < 5; ++i)
            QVERIFY2(lines.value(2 + i).startsWith(QByteArray("    <") + order[i] + ' '), lines.value(2 + i));
        QCOMPARE(lines.value(7), QByteArray("</hallinfo>"));
        QVERIFY(bytes.contains("\xe9\x97\xa8\xe7\xaa\x97")); // UTF-8 of 门窗

        QDomDocument doc;
        QVERIFY(doc.setContent(bytes));
        QCOMPARE(doc.doctype().name(), QStringLiteral("hall"));
        QDomElement server = doc.documentElement().firstChildElement(QStringLiteral("server"));
        // Four attributes although no path was set: the empty path is written as well. attribute()
        // returns an empty string for a missing attribute too, so it is the count that proves its
        // presence.
        QCOMPARE(server.attributes().count(), 4);
        QCOMPARE(server.attribute(QStringLiteral("url")), QStringLiteral("http://192.168.1.5"));
        QCOMPARE(server.attribute(QStringLiteral("hid")), QStringLiteral("2"));
        QCOMPARE(server.attribute(QStringLiteral("isoffline")), QStringLiteral("1"));
        QCOMPARE(server.attribute(QStringLiteral("path")), QString());
        QCOMPARE(doc.documentElement().firstChildElement(QStringLiteral("backup")).attributes().count(), 3);
        QCOMPARE(doc.documentElement().firstChildElement(QStringLiteral("db")).attributes().count(), 2);
        QCOMPARE(doc.documentElement().firstChildElement(QStringLiteral("web")).attributes().count(), 1);
        // Name, version and type, without min.
        QCOMPARE(doc.documentElement().firstChildElement(QStringLiteral("app")).attributes().count(), 3);

        AppConfig back;
        QVERIFY(back.read());
        // Since min is not in the file, the app element read back gives the fallback 3 at the end
        // of the summary.
        QCOMPARE(summary(back), QStringLiteral("http://192.168.1.5|2|1|||http://backup/|||7000|vesk_alum|8080|门窗|||3"));
    }

    // Quotes, markup characters, tab, line feed and Chinese text must come back unchanged. Tab and
    // line feed are the delicate ones: an XML parser turns them into blanks inside an attribute
    // value unless they were written as character references.
    void writeRoundTripsAwkwardText()
    {
        AppConfig c;
        const QString text = QStringLiteral("a\"b'c<d>&e\tf\ng 中文");
        c.setServerUrl(QStringLiteral("http://h/") + text);
        c.backupUrl = text;
        c.dbName = text;
        QVERIFY(c.write());
        AppConfig back;
        QVERIFY(back.read());
        QCOMPARE(back.serverUrl(), c.serverUrl());
        QCOMPARE(back.backupUrl, text);
        QCOMPARE(back.dbName, text);
    }

    // The extra element needs both a tag and an attribute name; if one of them is empty, the
    // element is left out and write() still succeeds.
    void writeExtraElement_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("attr");
        QTest::addColumn<bool>("written");
        QTest::newRow("both") << "extra" << "key" << true;
        QTest::newRow("no attribute") << "extra" << "" << false;
        QTest::newRow("no tag") << "" << "key" << false;
    }
    void writeExtraElement()
    {
        QFETCH(QString, tag);
        QFETCH(QString, attr);
        QFETCH(bool, written);
        AppConfig c;
        c.extraTag = tag;
        c.extraAttribute = attr;
        c.extraValue = QStringLiteral("v");
        QVERIFY(c.write());
        QDomDocument doc;
        QVERIFY(doc.setContent(fileBytes()));
        // An extra element goes after the five standard ones. Without it the last child is app, so
        // the tag comparison is false, as the "written" column expects.
        const QDomElement last = doc.documentElement().lastChildElement();
        QCOMPARE(last.tagName() == QLatin1String("extra"), written);
        if (written) {
            QCOMPARE(last.attribute(QStringLiteral("key")), QStringLiteral("v"));
            QCOMPARE(doc.documentElement().childNodes().count(), 6);
        } else {
            QCOMPARE(doc.documentElement().childNodes().count(), 5);
        }
    }

    // write() builds the file from the record and does not patch the old one. An unknown element
    // such as foo is therefore lost, and so are the site address and app min, although read() does
    // take them in.
    void writeDropsWhatTheRecordDoesNotHold()
    {
        putFile(wrap("<server url=\"http://h\"/><site url=\"http://s\"/><app name=\"a\" min=\"7\"/><foo/>").toUtf8());
        AppConfig c;
        QVERIFY(c.read());
        // Shows that 7 did reach the record, so its absence from the file further down is due to
        // write().
        QCOMPARE(c.appMin, 7);
        QVERIFY(c.write());
        QDomDocument doc;
        QVERIFY(doc.setContent(fileBytes()));
        QVERIFY(doc.documentElement().firstChildElement(QStringLiteral("site")).isNull());
        QVERIFY(doc.documentElement().firstChildElement(QStringLiteral("foo")).isNull());
        QVERIFY(!doc.documentElement().firstChildElement(QStringLiteral("app")).hasAttribute(QStringLiteral("min")));
    }

    // Neither write() nor setAttribute() creates the program folder; both report false when it is
    // missing.
    void writeFailsWithoutFolder()
    {
        qputenv("TALVERN_PROGRAM_DIR", m_prog->filePath(QStringLiteral("missing/folder")).toLocal8Bit());
        QVERIFY(!AppConfig().write());
        QVERIFY(!AppConfig::setAttribute(QStringLiteral("web"), QStringLiteral("port"), QStringLiteral("1")));
    }

    void writeFailureKeepsOldFile()
    {
        // A folder standing where the file should go cannot be replaced.
        QVERIFY(QDir(m_prog->path()).mkdir(QStringLiteral("config.dll")));
        QVERIFY(!AppConfig().write());
        QVERIFY(QFileInfo(configPath()).isDir());
    }

    // Rows for the static lookup, which returns an empty string for a missing attribute, element
    // or file and for a broken file. A caller cannot tell these apart from an attribute that is
    // present but empty.
    void attribute_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("attr");
        QTest::addColumn<QString>("expected");
        const QString two = wrap("<db port=\"1\" name=\"first\"/><db name=\"second\"/>");
        // The lookup takes the first matching element, whereas read() lets later ones override.
        // For this content attribute() gives "first", but a record read from it would hold
        // "second".
        QTest::newRow("first of two") << two << "db" << "name" << "first";
        QTest::newRow("missing attribute") << two << "db" << "user" << "";
        QTest::newRow("missing element") << two << "web" << "port" << "";
        QTest::newRow("case matters") << two << "DB" << "name" << "";
        QTest::newRow("broken file") << "<hallinfo><db name='x'>" << "db" << "name" << "";
        QTest::newRow("no file") << "<none>" << "db" << "name" << "";
    }
    void attribute()
    {
        QFETCH(QString, content);
        QFETCH(QString, tag);
        QFETCH(QString, attr);
        QFETCH(QString, expected);
        if (content != QLatin1String("<none>"))
            putFile(content.toUtf8());
        QCOMPARE(AppConfig::attribute(tag, attr), expected);
    }

    // setAttribute() patches the file in place of rebuilding it: both web elements change, while
    // the other attributes, the db element, the doctype and the root stay. This is the way to
    // change one value without the losses that write() brings.
    void setAttributeEveryMatch()
    {
        putFile(wrap("<web port=\"1\"/><db port=\"2\"/><web port=\"3\" x=\"y\"/>").toUtf8());
        QVERIFY(AppConfig::setAttribute(QStringLiteral("web"), QStringLiteral("port"), QStringLiteral("9000")));
        QDomDocument doc;
        QVERIFY(doc.setContent(fileBytes()));
        QCOMPARE(doc.doctype().name(), QStringLiteral("hall"));
        QDomElement root = doc.documentElement();
        QCOMPARE(root.tagName(), QStringLiteral("hallinfo"));
        QCOMPARE(root.childNodes().count(), 3);
        QCOMPARE(root.firstChildElement().attribute(QStringLiteral("port")), QStringLiteral("9000"));
        QCOMPARE(root.lastChildElement().attribute(QStringLiteral("port")), QStringLiteral("9000"));
        QCOMPARE(root.lastChildElement().attribute(QStringLiteral("x")), QStringLiteral("y"));
        QCOMPARE(root.firstChildElement(QStringLiteral("db")).attribute(QStringLiteral("port")), QStringLiteral("2"));
        // The input had its children on one line, so the line break and four blanks show that the
        // file is indented anew when saved.
        QVERIFY(fileBytes().contains("\n    <db"));
        AppConfig c;
        QVERIFY(c.read());
        QCOMPARE(c.webPort, 9000);
    }

    // Finding no match is not an error. The call returns true, adds no element, and still rewrites
    // the file in the indented layout.
    void setAttributeNoMatchKeepsContent()
    {
        putFile("<!DOCTYPE hall><hallinfo><web port=\"1\"/></hallinfo>");
        QVERIFY(AppConfig::setAttribute(QStringLiteral("nothing"), QStringLiteral("a"), QStringLiteral("b")));
        const QByteArray after = fileBytes();
        QVERIFY(after.startsWith("<!DOCTYPE hall>\n<hallinfo>\n    <web"));
        QCOMPARE(AppConfig::attribute(QStringLiteral("web"), QStringLiteral("port")), QStringLiteral("1"));
        QVERIFY(!after.contains("nothing"));
    }

    // A file that cannot be parsed is left byte for byte as it was, and a missing one is not
    // created; both cases return false.
    void setAttributeBrokenFileUntouched()
    {
        const QByteArray broken("<hallinfo><web port=\"1\">");
        putFile(broken);
        QVERIFY(!AppConfig::setAttribute(QStringLiteral("web"), QStringLiteral("port"), QStringLiteral("2")));
        QCOMPARE(fileBytes(), broken);
        // Second half of the test: the same call with no file at all. exists() is needed here
        // because fileBytes() would return an empty array for an empty file as well.
        QFile::remove(configPath());
        QVERIFY(!AppConfig::setAttribute(QStringLiteral("web"), QStringLiteral("port"), QStringLiteral("2")));
        QVERIFY(!QFile::exists(configPath()));
    }

    // What XML cannot hold never replaces a readable file.
    void unwritableTextKeepsFile_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("attr");
        QTest::addColumn<QString>("value");
        // Both rows use a name that is not a valid XML attribute name. Written raw, the second
        // would close the web element early and open another.
        QTest::newRow("attribute name with blank") << "web" << "a b" << "1";
        QTest::newRow("attribute name with markup") << "web" << "a=\"1\"/><x" << "1";
    }
    // Takes both routes to the file, patching with setAttribute() and rebuilding with write().
    // Each must return false and leave the old bytes in place.
    void unwritableTextKeepsFile()
    {
        QFETCH(QString, tag);
        QFETCH(QString, attr);
        QFETCH(QString, value);
        const QByteArray before = wrap("<web port=\"1\"/>").toUtf8();
        putFile(before);
        QVERIFY(!AppConfig::setAttribute(tag, attr, value));
        QCOMPARE(fileBytes(), before);

        AppConfig c;
        QVERIFY(c.read());
        // The value is "1" in both rows and the tag "x" is valid, so the refusal of write() comes
        // from the name in extraAttribute.
        c.backupUrl = value;
        c.extraTag = QStringLiteral("x");
        c.extraAttribute = attr;
        QVERIFY(!c.write());
        QCOMPARE(fileBytes(), before);
    }

    void setServerUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("bare") << "192.168.1.5" << "http://192.168.1.5";
        QTest::newRow("with scheme and port") << "http://host:8080" << "http://host:8080";
        QTest::newRow("upper-case scheme") << "HTTP://h" << "HTTP://h";
        QTest::newRow("https") << "https://h:8443" << "https://h:8443";
        QTest::newRow("empty") << "" << "http://";
    }
    void setServerUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        AppConfig c;
        c.setServerUrl(typed);
        QCOMPARE(c.serverUrl(), stored);
    }

    // The site address is server, port, a slash and the path. Port 80 is left out; others are
    // written, including 443 on an https server. The slash stays when the path is empty.
    void siteUrl_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("port and path") << "http://192.168.1.5" << 7877 << "vesk2015" << "http://192.168.1.5:7877/vesk2015";
        QTest::newRow("port 80, no path") << "http://192.168.1.5" << 80 << "" << "http://192.168.1.5/";
        QTest::newRow("no path") << "http://h" << 7877 << "" << "http://h:7877/";
        // Guards against treating a port that merely resembles 80 as the default one.
        QTest::newRow("port 70 kept") << "http://h" << 70 << "p" << "http://h:70/p";
        QTest::newRow("https site stays https") << "https://h" << 443 << "p" << "https://h:443/p";
    }
    void siteUrl()
    {
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The first arg() call fills %1 and %2 together; the second then fills %3, the lowest
        // marker left.
        putFile(wrap(QStringLiteral("<server url=\"%1\" path=\"%2\"/><web port=\"%3\"/>")
                         .arg(server, path).arg(port)).toUtf8());
        AppConfig c;
        QVERIFY(c.read());
        QCOMPARE(c.siteUrl(), expected);
    }

    // A missing file still gives a usable address built from the defaults.
    void defaultSiteUrl()
    {
        AppConfig c;
        QVERIFY(!c.read());
        QCOMPARE(c.siteUrl(), QStringLiteral("http://www.brenwick.cn:7877/"));
        // The address already ends in a slash, so text that starts with one gives two in a row.
        // This pins the exact result for callers that join it this way.
        QCOMPARE(c.siteUrl() + QStringLiteral("/?r=appPrint"), QStringLiteral("http://www.brenwick.cn:7877//?r=appPrint"));
        QVERIFY(!c.isCustomerSite());
    }

    void lanIpFrom_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList() << "";
        QTest::newRow("no LAN") << QStringList{"127.0.0.1", "10.0.0.7", "::1"} << "";
        QTest::newRow("one") << QStringList{"127.0.0.1", "192.168.1.5", "::1"} << "192.168.1.5";
        QTest::newRow("last wins") << QStringList{"192.168.1.5", "10.0.0.7", "192.168.2.9"} << "192.168.2.9";
    }
    void lanIpFrom()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, expected);
        QCOMPARE(AppConfig::lanIpFrom(addresses), expected);
    }

    // The result depends on the machine that runs the test, so it checks just the form: empty or a
    // 192.168 address. The choice between addresses is tested through lanIpFrom() with fixed
    // lists.
    void machineLanIp()
    {
        const QString ip = AppConfig::lanIp();
        QVERIFY(ip.isEmpty() || ip.contains(QLatin1String("192.168")));
    }

    void isLocalServer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("lan");
        QTest::addColumn<bool>("local");
        QTest::newRow("own LAN address") << "http://192.168.1.5" << "192.168.1.5" << true;
        QTest::newRow("own LAN address with port") << "http://192.168.1.5:7877/x" << "192.168.1.5" << true;
        QTest::newRow("other machine") << "http://192.168.1.5" << "" << false;
        QTest::newRow("other LAN address") << "http://192.168.1.5" << "192.168.1.50" << false;
        QTest::newRow("prefix of address") << "http://192.168.1.50" << "192.168.1.5" << false;
        QTest::newRow("localhost") << "http://localhost:8080" << "" << true;
        QTest::newRow("loopback") << "http://127.0.0.1" << "" << true;
        QTest::newRow("remote host") << "http://127.0.1.1" << "10.0.0.7" << false;
        // The host is compared with case, so this spelling does not count as local.
        QTest::newRow("upper-case localhost") << "http://LOCALHOST" << "" << false;
    }
    void isLocalServer()
    {
        QFETCH(QString, server);
        QFETCH(QString, lan);
        QFETCH(bool, local);
        AppConfig c;
        c.setServerUrl(server);
        QCOMPARE(c.isLocalServerFor(lan), local);
        // isLocalServer() uses the real address of the machine. For servers outside 192.168 that
        // address cannot change the answer, so the row's expectation holds there too; for the
        // others it might, and they are skipped.
        if (!server.contains(QLatin1String("192.168")))
            QCOMPARE(c.isLocalServer(), local);
    }

    // A server is a customer's site when its address contains none of the markers. Matching is by
    // substring and by case, so "drov.example" belongs to the maker and "DROV.example" does not.
    void isCustomerSite_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("markers"); // empty: the default markers
        QTest::addColumn<bool>("customer");
        QTest::newRow("maker word") << "http://drov.example" << QStringList() << false;
        QTest::newRow("brand host") << "http://www.brenwick.cn" << QStringList() << false;
        QTest::newRow("portal host") << "http://portal.brenwick.cn:81" << QStringList() << false;
        QTest::newRow("customer") << "http://192.168.1.5" << QStringList() << true;
        QTest::newRow("case matters") << "http://DROV.example" << QStringList() << true;
        QTest::newRow("set markers") << "http://shop.maker.test" << QStringList{"maker.test", "drov"} << false;
        // Stored markers replace the defaults and are not added to them: the brand host, no
        // customer in the rows above, becomes one here.
        QTest::newRow("set markers, customer") << "http://www.brenwick.cn" << QStringList{"maker.test", "drov"} << true;
    }
    void isCustomerSite()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, markers);
        QFETCH(bool, customer);
        // An empty list means that nothing is stored, and init() has already cleared what an
        // earlier row set.
        if (!markers.isEmpty())
            XSetting().setValue(QStringLiteral("maker/siteMarkers"), markers);
        AppConfig c;
        c.setServerUrl(server);
        QCOMPARE(c.isCustomerSite(), customer);
    }

    // reports_b is a reserve that takes the place of reports only if reports is missing. With both
    // present, both stay.
    void restoreReports_data()
    {
        QTest::addColumn<bool>("reports");
        QTest::addColumn<bool>("reserve");
        QTest::addColumn<bool>("reportsAfter");
        QTest::addColumn<bool>("reserveAfter");
        QTest::newRow("neither") << false << false << false << false;
        QTest::newRow("only reserve") << false << true << true << false;
        QTest::newRow("only reports") << true << false << true << false;
        QTest::newRow("both") << true << true << true << true;
    }
    void restoreReports()
    {
        QFETCH(bool, reports);
        QFETCH(bool, reserve);
        QFETCH(bool, reportsAfter);
        QFETCH(bool, reserveAfter);
        QDir dir(m_prog->path());
        // The subfolders "a" and "b" mark where a reports folder came from.
        if (reports)
            QVERIFY(dir.mkpath(QStringLiteral("reports/a")));
        if (reserve)
            QVERIFY(dir.mkpath(QStringLiteral("reports_b/b")));
        restoreReportsDir();
        QCOMPARE(dir.exists(QStringLiteral("reports")), reportsAfter);
        QCOMPARE(dir.exists(QStringLiteral("reports_b")), reserveAfter);
        // Finding b inside reports proves that the reserve was moved with its content and that no
        // empty folder was made.
        if (reserve && !reports)
            QVERIFY(dir.exists(QStringLiteral("reports/b")));
        // An existing reports folder must keep its own content, whether or not there is a reserve.
        if (reports)
            QVERIFY(dir.exists(QStringLiteral("reports/a")));
    }
};

// These tests open no window, so the application object without a GUI is enough. The class is
// declared in a .cpp file, which is why the moc file is included after it.
QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
