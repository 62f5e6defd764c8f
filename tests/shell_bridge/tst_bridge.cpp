// The page bridge called directly: its API as pages see it, the simple
// methods, configuration, settings, other programs, the desktop and the
// scanner.
#include "barcodethread.h"
#include "fakebackend.h"
#include "fakekeysource.h"
#include "programstub.h"
#include "runstatus.h"
#include "tempprogramdir.h"
#include "testhelpers.h"
#include "vqjavascript.h"
#include "xsetting.h"

#include "appconfig.h"

#include <QDesktopServices>
#include <QDir>
#include <QMetaMethod>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Device id that counts as the receiver. scannerMessage() also offers it in lower case and expects
// it to be recognised.
const QString Receiver = QStringLiteral("USB\\VID_3333&PID_5555\\6&1A2B3C4D&0&1");
// These four become section headers of the registry file, once openApp_data() has put brackets
// round them. The Wow6432Node paths are the 32-bit view, the others the native one.
const char GlimraWow[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glimra3";
const char GlimraNative[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glimra3";
const char HalvaneWow[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5B1D27E0-4C3A-4F19-9E62-0D8A7C3B14F5}";
const char HalvaneNative[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5B1D27E0-4C3A-4F19-9E62-0D8A7C3B14F5}";

// The key source the process's scanner thread reads; the thread owns it.
FakeKeySource *scannerSource = nullptr;

// Both values are filled in by one arg() call, so a "%2" inside the address would not be replaced
// again. They are not XML-escaped: a value with an ampersand or a double quote would break the
// document.
QByteArray configFile(const QString &serverUrl, const QString &path)
{
    return QStringLiteral("<!DOCTYPE hall>\n<hallinfo>\n"
                          "    <server url=\"%1\" hid=\"0\" isoffline=\"0\" path=\"%2\"/>\n"
                          "    <backup url=\"\" path=\"\" company=\"\"/>\n"
                          "    <db port=\"7878\" name=\"vesk_alum\"/>\n"
                          "    <web port=\"7877\"/>\n"
                          "    <app name=\"\" version=\"\" type=\"\"/>\n"
                          "</hallinfo>\n")
        .arg(serverUrl, path)
        .toUtf8();
}

// Replaces the whole registry file; empty content leaves an empty file. A failing QVERIFY in here
// returns from this helper only, so the calling test is marked as failed but runs on.
void writeRegistry(const QByteArray &content)
{
    // QSettings is asked only for the file's location. main() has pointed XDG_CONFIG_HOME to a
    // temporary folder, so the user's own settings are not touched.
    const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Talvern"),
                                   QStringLiteral("registry"))
                             .fileName();
    // QFile creates a missing file but not a missing folder, and the settings folder may not exist
    // yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Queues a code as the receiver would type it. For "42" that is 5 down, 5 up, 3 down, 3 up, then
// 28 down as the closing stroke. Pass digits only, and only after the factory set in
// initTestCase() has run, since scannerSource is null until then.
void typeOnReceiver(const QString &digits)
{
    for (QChar c : digits) {
        // The digits 1 to 9 map to codes 2 to 10, and 0 follows the 9 as code 11, so it cannot use
        // the sum.
        const quint16 code = c == QLatin1Char('0') ? 11 : quint16(c.digitValue() + 1);
        scannerSource->queue(code, ScannerStroke::Down, Receiver);
        scannerSource->queue(code, ScannerStroke::Up, Receiver);
    }
    scannerSource->queue(28, ScannerStroke::Down, Receiver);
}

}

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for its namesake. The order matters where tests share state of the process,
// such as the hasApp answer and the scanner thread.
class TestBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Has to precede setApp(): the answer is shared by the whole process, and an empty path does
    // not reset it.
    void hasAppBeforeSetApp();
    void pageApi_data();
    void pageApi();
    void privateQuitCallback();
    void propertiesReadOnly();
    void simpleMethods();
    void sayHello();

    void configAnswers_data();
    void configAnswers();
    void getConfig();
    void setConfig_data();
    void setConfig();
    void homeSetting();

    void vostra();
    void glimraInstalled();
    void glimraDownloaded();
    void glimraDownloadFails();
    void run_data();
    void run();
    void runBareNameFromProgramFolder();
    void openApp_data();
    void openApp();
    void explorer();
    void openUrlExt_data();
    void openUrlExt();
    void openUrlExtFailure();
    void setApp();
    void appVersion_data();
    void appVersion();
    void clearCache();
    void quitCallback();

    void scannerMessage();
    void runScanner();
};

void TestBridge::initTestCase()
{
    // Runs before the other tests, so the factory is in place when BarcodeThread::instance() first
    // creates the thread. The lambda keeps a copy of the pointer it hands over, which lets
    // typeOnReceiver() feed a source it does not own.
    BarcodeThread::setKeySourceFactory([] {
        scannerSource = new FakeKeySource;
        // Another device is listed first, so the receiver must be found among several ids rather
        // than taken from the front.
        scannerSource->ids = QStringList{QStringLiteral("HID\\VID_046D&PID_C31C"), Receiver};
        return scannerSource;
    });
}

void TestBridge::hasAppBeforeSetApp()
{
    VqJavascript bridge;
    // Qt treats a null string and an empty one as equal here, so this demands an empty answer, not
    // a null one.
    QCOMPARE(bridge.hasApp(), QString());
    QCOMPARE(bridge.property("hasApp").toString(), QString());
    // An empty path changes nothing.
    bridge.setApp(QString());
    QCOMPARE(bridge.hasApp(), QString());
}

// Signatures are in the normalized form the meta-object stores: no blanks, and const references
// written as plain types. A method callable with fewer arguments has one entry for each length,
// which is why newWindow takes four rows and run two.
void TestBridge::pageApi_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("returnType");
    const QList<QPair<const char *, const char *>> api = {
        {"select(QString,QStringList)", "QString"},
        {"alert(QString)", "void"},
        {"confirm(QString)", "bool"},
        {"prompt(QString,QString)", "QString"},
        {"newWindow(QString,QString,bool,QString)", "void"},
        {"newWindow(QString,QString,bool)", "void"},
        {"newWindow(QString,QString)", "void"},
        {"newWindow(QString)", "void"},
        {"vostra(QString,QString)", "void"},
        {"glimra(QString)", "void"},
        {"setHome(QString)", "void"},
        {"goHome()", "void"},
        {"openUrlExt(QString)", "void"},
        {"clearCache()", "void"},
        {"sayHello()", "void"},
        {"runScanner()", "void"},
        {"stopScanner()", "void"},
        {"setApp(QString)", "void"},
        {"refreshTab(QString)", "void"},
        {"ConfigValue()", "QString"},
        {"openState()", "QString"},
        {"uploadOssRet()", "QString"},
        {"version()", "int"},
        {"name()", "QString"},
        {"appVersion(QString)", "int"},
        {"setConfig(QString,QString,QString)", "void"},
        {"getConfig(QString,QString)", "void"},
        {"urlAndPath()", "QString"},
        {"run(QString,QString)", "void"},
        {"run(QString)", "void"},
        {"openApp(QString)", "void"},
        {"setQuitCallback(QString)", "void"},
        {"explorer(QString)", "void"},
        {"isLocal()", "bool"},
        {"hasApp()", "QString"},
    };
    // The signature doubles as the row's name, so a failure shows directly which method is missing
    // or has changed.
    for (const auto &m : api)
        QTest::newRow(m.first) << QString::fromLatin1(m.first) << QString::fromLatin1(m.second);
}

void TestBridge::pageApi()
{
    QFETCH(QString, signature);
    QFETCH(QString, returnType);
    const QMetaObject &mo = VqJavascript::staticMetaObject;
    // indexOfMethod() compares the whole signature, so a changed parameter type gives -1 just as a
    // missing method does.
    const int index = mo.indexOfMethod(signature.toLatin1().constData());
    QVERIFY2(index >= 0, qPrintable(signature));
    const QMetaMethod method = mo.method(index);
    QCOMPARE(method.access(), QMetaMethod::Public);
    // Signals are public in the meta-object as well, so access alone would let one pass in place
    // of a callable method.
    QVERIFY(method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method);
    QCOMPARE(QString::fromLatin1(method.typeName()), returnType);
}

// The callback is private in the meta-object yet registered there, which is enough for
// QMetaObject::invokeMethod(). quitCallback() relies on that to call it by name.
void TestBridge::privateQuitCallback()
{
    const QMetaObject &mo = VqJavascript::staticMetaObject;
    const int index = mo.indexOfMethod("runQuitCallback()");
    QVERIFY(index >= 0);
    QCOMPARE(mo.method(index).access(), QMetaMethod::Private);

    QVERIFY(mo.indexOfSignal("printed()") >= 0);
    QVERIFY(mo.indexOfSignal("sRunScannerBack(QString)") >= 0);
}

void TestBridge::propertiesReadOnly()
{
    const QMetaObject &mo = VqJavascript::staticMetaObject;
    // Every value announces its changes, so the page's cached copy follows.
    for (const char *name : {"ConfigValue", "urlAndPath", "hasApp", "openState", "uploadOssRet"}) {
        const int index = mo.indexOfProperty(name);
        QVERIFY2(index >= 0, name);
        const QMetaProperty p = mo.property(index);
        QVERIFY(p.isReadable());
        QVERIFY(!p.isWritable());
        QVERIFY2(p.hasNotifySignal(), name);
        // Ties the signal's name to the property's: "hasApp" must announce itself through
        // "hasAppChanged".
        QCOMPARE(p.notifySignal().name(), QByteArray(name) + "Changed");
        QCOMPARE(p.type(), QVariant::String);
    }
}

// These calls must answer at once without showing a box: the dialogs give an empty string or
// false, whatever they are passed. A box that did come up would be closed and recorded by
// BoxWatcher instead of blocking the test.
void TestBridge::simpleMethods()
{
    BoxWatcher boxes;
    VqJavascript bridge;
    QCOMPARE(bridge.select(QStringLiteral("pick"), {QStringLiteral("a"), QStringLiteral("b")}), QString());
    bridge.alert(QStringLiteral("hi"));
    QCOMPARE(bridge.confirm(QStringLiteral("sure?")), false);
    QCOMPARE(bridge.prompt(QStringLiteral("name"), QStringLiteral("x")), QString());
    QCOMPARE(bridge.version(), 7);
    QCOMPARE(bridge.name(), QStringLiteral("factory"));
    QCOMPARE(bridge.ConfigValue(), QString());
    QCOMPARE(bridge.openState(), QString());
    QCOMPARE(bridge.uploadOssRet(), QString());
    bridge.stopScanner();
    // Leaves BoxWatcher's 20 ms timer several ticks, so a box that opens only after its call has
    // returned is caught too.
    QTest::qWait(100);
    QVERIFY(boxes.texts.isEmpty());
}

void TestBridge::sayHello()
{
    BoxWatcher boxes;
    VqJavascript bridge;
    bridge.sayHello();
    // Compared without waiting, so the box has to be shown and answered before sayHello() returns.
    // BoxWatcher's timer can fire during the call because a modal box runs its own event loop.
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("test")});
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("hello")});
}

void TestBridge::configAnswers_data()
{
    QTest::addColumn<QString>("serverUrl");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("urlAndPath");
    QTest::newRow("local") << "http://127.0.0.1" << "vesk2015" << true << "http://127.0.0.1,vesk2015";
    QTest::newRow("localhost") << "http://localhost:8080" << "" << true << "http://localhost:8080,";
    QTest::newRow("remote, empty path") << "http://192.0.2.7" << "" << false << "http://192.0.2.7,";
    QTest::newRow("bare address") << "198.51.100.4" << "p" << false << "http://198.51.100.4,p";
}

// Each row's config.dll is read through the methods and through the property, then replaced under
// the same bridge.
void TestBridge::configAnswers()
{
    QFETCH(QString, serverUrl);
    QFETCH(QString, path);
    QFETCH(bool, local);
    QFETCH(QString, urlAndPath);
    TempProgramDir prog;
    QVERIFY(prog.writeFile(QStringLiteral("config.dll"), configFile(serverUrl, path)));
    VqJavascript bridge;
    QCOMPARE(bridge.isLocal(), local);
    QCOMPARE(bridge.urlAndPath(), urlAndPath);
    QCOMPARE(bridge.property("urlAndPath").toString(), urlAndPath);
    // Read afresh on every call.
    QVERIFY(prog.writeFile(QStringLiteral("config.dll"), configFile(QStringLiteral("http://192.0.2.9"), QStringLiteral("x"))));
    // A value cached at the first call would still show the row's own address here. For the two
    // local rows isLocal() must also turn from true to false.
    QCOMPARE(bridge.urlAndPath(), QStringLiteral("http://192.0.2.9,x"));
    QCOMPARE(bridge.isLocal(), false);
}

// getConfig() returns nothing itself; its result is left in ConfigValue, where the next call
// replaces it. Callers therefore have to read it before asking again.
void TestBridge::getConfig()
{
    TempProgramDir prog;
    QVERIFY(prog.writeFile(QStringLiteral("config.dll"), configFile(QStringLiteral("http://192.0.2.7"), QStringLiteral("vesk"))));
    VqJavascript bridge;
    bridge.getConfig(QStringLiteral("web"), QStringLiteral("port"));
    QCOMPARE(bridge.ConfigValue(), QStringLiteral("7877"));
    QCOMPARE(bridge.property("ConfigValue").toString(), QStringLiteral("7877"));
    bridge.getConfig(QStringLiteral("server"), QStringLiteral("path"));
    QCOMPARE(bridge.ConfigValue(), QStringLiteral("vesk"));
    // An element that does not exist must clear the answer. Otherwise "vesk" from the call before
    // would look like the value found.
    bridge.getConfig(QStringLiteral("nothing"), QStringLiteral("port"));
    QCOMPARE(bridge.ConfigValue(), QString());
}

void TestBridge::setConfig_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("attr");
    QTest::addColumn<QString>("value");
    // True where the write has to reach the file, false where it has to be refused without a
    // trace.
    QTest::addColumn<bool>("changed");
    QTest::newRow("web port") << "web" << "port" << "9000" << true;
    QTest::newRow("server path") << "server" << "path" << "vesk2016" << true;
    QTest::newRow("backup url") << "backup" << "url" << "http://b/" << true;
    QTest::newRow("db name") << "db" << "name" << "other" << true;
    QTest::newRow("app version") << "app" << "version" << "2017.1" << true;
    QTest::newRow("unknown attribute") << "web" << "onload" << "x" << false;
    QTest::newRow("unknown element") << "script" << "src" << "x" << false;
    // The root element does exist in the file, so being present is not enough to make an element
    // writable.
    QTest::newRow("root") << "hallinfo" << "url" << "x" << false;
    QTest::newRow("empty names") << "" << "" << "x" << false;
    // Names are matched exactly: "Web" is not "web", so the port must stay 7877.
    QTest::newRow("case matters") << "Web" << "port" << "1" << false;
}

void TestBridge::setConfig()
{
    QFETCH(QString, tag);
    QFETCH(QString, attr);
    QFETCH(QString, value);
    QFETCH(bool, changed);
    TempProgramDir prog;
    // Kept as bytes, so that a refused write can be compared with the exact file that was there
    // before.
    const QByteArray before = configFile(QStringLiteral("http://192.0.2.7"), QStringLiteral("vesk"));
    QVERIFY(prog.writeFile(QStringLiteral("config.dll"), before));
    VqJavascript bridge;
    VqJavascript otherPage;
    // The spy sits on a bridge that writes nothing, which shows that the signal crosses from one
    // instance to another. Only the row "server path" expects one signal; the other rows expect
    // none.
    QSignalSpy urlAndPath(&otherPage, &VqJavascript::urlAndPathChanged);
    bridge.setConfig(tag, attr, value);
    // Every bridge announces a new server path; nothing else changes it.
    QCOMPARE(urlAndPath.count(), tag == QLatin1String("server") && changed ? 1 : 0);
    if (changed) {
        // Checked twice: through AppConfig, which the bridge does not pass through here, and
        // through the page's own getConfig().
        QCOMPARE(AppConfig::attribute(tag, attr), value);
        bridge.getConfig(tag, attr);
        QCOMPARE(bridge.ConfigValue(), value);
    } else {
        // Even a rewrite with the same meaning but other spacing would fail here, so a refused
        // call must leave the file alone.
        QCOMPARE(prog.readFile(QStringLiteral("config.dll")), before);
    }
}

void TestBridge::homeSetting()
{
    // Clears the stored address, so the first goHome() below runs with none set. For both goHome()
    // calls the test requires no more than that they return.
    QSettings().remove(QStringLiteral("MainWindow/home"));
    VqJavascript bridge;
    bridge.goHome();
    bridge.setHome(QStringLiteral("http://192.0.2.7:7877/vesk/?r=home"));
    QCOMPARE(QSettings().value(QStringLiteral("MainWindow/home")).toString(),
             QStringLiteral("http://192.0.2.7:7877/vesk/?r=home"));
    // The key sits in the group "MainWindow" of the program's settings.
    QSettings settings;
    settings.beginGroup(QStringLiteral("MainWindow"));
    // childKeys() lists only keys directly in the current group, so a key stored deeper or under a
    // literal name would not be found.
    QVERIFY(settings.childKeys().contains(QStringLiteral("home")));
    bridge.goHome();
}

void TestBridge::vostra()
{
    TempProgramDir prog;
    QVERIFY(prog.enter());
    const QString stub = prog.filePath(QStringLiteral("vostra.exe"));
    QVERIFY(ProgramStub::create(stub));
    VqJavascript bridge;
    // The address holds a blank, quotes and an ampersand, which a shell would split or interpret.
    // It has to arrive as one argument, unchanged.
    bridge.vostra(QStringLiteral("link"), QStringLiteral("http://h/a b?x='1'&y=2"));
    // The started program records its call in its own time, so the test waits for the record
    // before reading it.
    QVERIFY(ProgramStub::waitForCalls(stub, 1));
    const auto calls = ProgramStub::calls(stub);
    QCOMPARE(calls.first().args, (QStringList{"link", "http://h/a b?x='1'&y=2"}));
    // The canonical path is used because a temporary folder may be reached through a symbolic
    // link, while a process reports the resolved one.
    QCOMPARE(calls.first().workingDir, QDir(prog.path()).canonicalPath());
}

// With glimra/glimra.exe present below the program folder it is started directly, with the given
// text as its only argument and without a message.
void TestBridge::glimraInstalled()
{
    TempProgramDir prog;
    const QString stub = prog.filePath(QStringLiteral("glimra/glimra.exe"));
    QVERIFY(ProgramStub::create(stub));
    BoxWatcher boxes;
    VqJavascript bridge;
    bridge.glimra(QStringLiteral("13800138000"));
    QVERIFY(ProgramStub::waitForCalls(stub, 1));
    QCOMPARE(ProgramStub::calls(stub).first().args, QStringList{QStringLiteral("13800138000")});
    QVERIFY(boxes.texts.isEmpty());
}

// No glimra.exe is placed in the program folder, so the call has to fetch the installer from the
// update server. The checks follow without waiting, so glimra() must not return before the
// download is done.
void TestBridge::glimraDownloaded()
{
    TempProgramDir prog;
    FakeBackend backend;
    backend.setPath(QStringLiteral("/update/glimra_vesk.exe"), FakeBackend::text("installer bytes"));
    // Sends the download to the local backend. The setting is emptied again below, because the
    // backend's address is useless once this test ends.
    XSetting().setValue(QStringLiteral("maker/updateBase"), backend.baseUrl());
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    BoxWatcher boxes;
    VqJavascript bridge;
    bridge.glimra(QStringLiteral("13800138000"));
    // Handler and setting are undone before the first check, since a failing QCOMPARE leaves the
    // test at once. The desktop service would otherwise keep pointing to a recorder that no longer
    // exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    XSetting().setValue(QStringLiteral("maker/updateBase"), QVariant());
    QCOMPARE(backend.requestCount(), 1);
    QCOMPARE(backend.lastRequest().path, QStringLiteral("/update/glimra_vesk.exe"));
    QCOMPARE(prog.readFile(QStringLiteral("下载/glimra_vesk.exe")), QByteArray("installer bytes"));
    // The folder opens for the user; the downloaded program is not run.
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(prog.filePath(QStringLiteral("下载")))});
    QVERIFY(boxes.texts.isEmpty());
}

// The backend is given no path here, so the request for the installer finds nothing. The user must
// then get one message, no folder may open and no file may be left behind.
void TestBridge::glimraDownloadFails()
{
    TempProgramDir prog;
    FakeBackend backend;
    XSetting().setValue(QStringLiteral("maker/updateBase"), backend.baseUrl());
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    BoxWatcher boxes;
    VqJavascript bridge;
    bridge.glimra(QStringLiteral("1"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    XSetting().setValue(QStringLiteral("maker/updateBase"), QVariant());
    // Exactly one request: a failed download is not tried again.
    QCOMPARE(backend.requestCount(), 1);
    QVERIFY(!prog.exists(QStringLiteral("下载/glimra_vesk.exe")));
    QVERIFY(recorder.urls.isEmpty());
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().contains(QStringLiteral("升级出错，原因:下载升级文件出错")), qPrintable(boxes.texts.first()));
}

void TestBridge::run_data()
{
    // The tail is appended to the program's path to form one command line, while args goes in as
    // the separate second parameter. Each row fills at most one of the two.
    QTest::addColumn<QString>("commandTail");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QStringList>("expected");
    // The list is split at commas and empty parts are dropped, so "a,,b" gives two arguments, not
    // three.
    QTest::newRow("list") << "" << "a,,b" << QStringList{"a", "b"};
    // Only the comma separates here; blanks, semicolons and backquotes stay inside their argument.
    QTest::newRow("list with blanks") << "" << "one two,$(id);x,`y`" << QStringList{"one two", "$(id);x", "`y`"};
    QTest::newRow("only commas") << "" << ",," << QStringList{};
    // A command line is split at blanks instead, and double quotes hold "b c" together as one
    // argument without reaching the program.
    QTest::newRow("command line") << " a \"b c\" d" << "" << QStringList{"a", "b c", "d"};
    QTest::newRow("shell characters stay text") << " ;rm -rf x|y $(z)" << "" << QStringList{";rm", "-rf", "x|y", "$(z)"};
    QTest::newRow("no arguments") << "" << "" << QStringList{};
}

void TestBridge::run()
{
    QFETCH(QString, commandTail);
    QFETCH(QString, args);
    QFETCH(QStringList, expected);
    TempProgramDir prog;
    QVERIFY(prog.enter());
    const QString stub = prog.filePath(QStringLiteral("tools/helper.exe"));
    QVERIFY(ProgramStub::create(stub));
    VqJavascript bridge;
    // For the row "command line" this is a single string: the stub's path followed by three
    // arguments. In the rows with a list the tail is empty and the path stands alone.
    bridge.run(stub + commandTail, args);
    QVERIFY(ProgramStub::waitForCalls(stub, 1));
    QCOMPARE(ProgramStub::calls(stub).first().args, expected);
}

void TestBridge::runBareNameFromProgramFolder()
{
    TempProgramDir prog;
    QTemporaryDir elsewhere;
    const QString stub = prog.filePath(QStringLiteral("Querrin.exe"));
    QVERIFY(ProgramStub::create(stub));
    const QString old = QDir::currentPath();
    // Moves the working directory away from the program folder, so a bare name can be found only
    // if run() looks in that folder itself.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    VqJavascript bridge;
    bridge.run(QStringLiteral("Querrin.exe"), QStringLiteral("1,2"));
    bridge.run(QStringLiteral("Querrin.exe x"));
    // Nothing is started for an empty command.
    bridge.run(QString());
    bridge.run(QString(), QStringLiteral("a"));
    QVERIFY(ProgramStub::waitForCalls(stub, 2));
    // Restored before the comparisons, so a mismatch does not leave the process in a folder that
    // is deleted together with elsewhere.
    QDir::setCurrent(old);
    const auto calls = ProgramStub::calls(stub);
    QCOMPARE(calls.size(), 2);
    // The two programs run independently and may record their calls in either order, so the calls
    // are sorted before they are compared.
    QStringList seen{calls.at(0).args.join('|'), calls.at(1).args.join('|')};
    seen.sort();
    QCOMPARE(seen, (QStringList{"1|2", "x"}));
}

// The "@" in a registry text marks the program folder, which openApp() fills in once it is known.
// The state "0" does not prove a start: commands with neither known word give it too, and only a
// program that was looked for and not found gives "-1".
void TestBridge::openApp_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QByteArray>("registry");
    QTest::addColumn<QString>("started");   // stub path below the program folder, or empty
    QTest::addColumn<QString>("state");

    const QByteArray wow = QByteArray("[") + GlimraWow + "]\n";
    const QByteArray native = QByteArray("[") + GlimraNative + "]\n";
    const QByteArray hWow = QByteArray("[") + HalvaneWow + "]\n";
    const QByteArray hNative = QByteArray("[") + HalvaneNative + "]\n";

    // The word only has to occur somewhere in the command, as "open glimra" shows.
    QTest::newRow("glimra, 32-bit view") << "open glimra" << (wow + "DisplayIcon=@/glimra/glimra.exe\n")
                                         << "glimra/glimra.exe" << "0";
    // The 32-bit entry names other/tool.exe, which does exist. It must be passed over because it
    // is not glimra.exe, and the native view is then tried.
    QTest::newRow("glimra, native view") << "glimra"
                                         << (wow + "DisplayIcon=@/other/tool.exe\n" + native
                                             + "DisplayIcon=@/glimra2/glimra.exe\n")
                                         << "glimra2/glimra.exe" << "0";
    QTest::newRow("glimra missing") << "glimra" << (wow + "DisplayIcon=@/other/tool.exe\n") << "" << "-1";
    QTest::newRow("glimra, no registry") << "glimra" << QByteArray() << "" << "-1";
    // The comparison minds case, so this counts as a command with neither word: nothing starts and
    // the state is "0", not "-1".
    QTest::newRow("Glimra is not glimra") << "Glimra" << (wow + "DisplayIcon=@/glimra/glimra.exe\n") << "" << "0";
    // No Halvane.exe lies in the folder named by the 32-bit view, so the search goes on to the
    // native one.
    QTest::newRow("marvix, native view") << "marvix"
                                         << (hWow + "InstallLocation=@/nothing/\n" + hNative
                                             + "InstallLocation=@/Talvern/\n")
                                         << "Talvern/Halvane.exe" << "0";
    // Folder and file name are joined as they stand: "Talvern/Hal" and "Halvane.exe" become
    // "Talvern/HalHalvane.exe". A folder therefore needs its own trailing slash.
    QTest::newRow("marvix, no separator added") << "marvix" << (hWow + "InstallLocation=@/Talvern/Hal\n")
                                                << "Talvern/HalHalvane.exe" << "0";
    QTest::newRow("marvix missing") << "marvix" << (hNative + "InstallLocation=@/Other/\n") << "" << "-1";
    QTest::newRow("neither word") << "notepad" << (wow + "DisplayIcon=@/glimra/glimra.exe\n") << "" << "0";
}

void TestBridge::openApp()
{
    QFETCH(QString, cmd);
    QFETCH(QByteArray, registry);
    QFETCH(QString, started);
    QFETCH(QString, state);
    TempProgramDir prog;
    // The replacement changes only the copy QFETCH made for this run, not the row's stored data.
    writeRegistry(registry.replace('@', QFile::encodeName(prog.path())));
    // All candidates exist in each row, so a wrong choice really starts something and can be seen.
    const QStringList stubs{"glimra/glimra.exe", "glimra2/glimra.exe", "other/tool.exe",
                            "Talvern/Halvane.exe", "Talvern/HalHalvane.exe"};
    for (const QString &s : stubs)
        QVERIFY(ProgramStub::create(prog.filePath(s)));
    VqJavascript bridge;
    bridge.openApp(cmd);
    QCOMPARE(bridge.openState(), state);
    QCOMPARE(bridge.property("openState").toString(), state);
    if (!started.isEmpty()) {
        QVERIFY(ProgramStub::waitForCalls(prog.filePath(started), 1));
        QCOMPARE(ProgramStub::calls(prog.filePath(started)).first().args, QStringList());
    }
    // A program that must not start gives nothing to wait for, so a wrongly started one gets 200
    // ms to show itself.
    QTest::qWait(200);
    for (const QString &s : stubs) {
        // With an empty started column no name is skipped, and all five stubs must have stayed
        // idle.
        if (s != started)
            QVERIFY2(ProgramStub::calls(prog.filePath(s)).isEmpty(), qPrintable(s));
    }
    // Empties the file again, so the entries of this row cannot reach a later test.
    writeRegistry(QByteArray());
}

// A file opens the folder that holds it, and a folder opens itself, so the first two calls give
// the same address. A missing file and an empty path open nothing, which leaves two addresses from
// four calls.
void TestBridge::explorer()
{
    TempProgramDir prog;
    QVERIFY(prog.writeFile(QStringLiteral("下载/a b.txt"), "x"));
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    VqJavascript bridge;
    bridge.explorer(prog.filePath(QStringLiteral("下载/a b.txt")));
    bridge.explorer(prog.filePath(QStringLiteral("下载")));
    bridge.explorer(prog.filePath(QStringLiteral("下载/missing.txt")));
    bridge.explorer(QString());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(recorder.urls.size(), 2);
    QCOMPARE(recorder.urls.at(0), QUrl::fromLocalFile(prog.filePath(QStringLiteral("下载"))));
    QCOMPARE(recorder.urls.at(1), QUrl::fromLocalFile(prog.filePath(QStringLiteral("下载"))));
}

void TestBridge::openUrlExt_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("opened");
    QTest::newRow("bare host") << "example.com/a?b=1" << "http://example.com/a?b=1";
    QTest::newRow("http") << "http://example.com/" << "http://example.com/";
    QTest::newRow("https kept") << "https://example.com/x" << "https://example.com/x";
    QTest::newRow("upper-case scheme") << "HTTP://example.com/" << "http://example.com/";
    QTest::newRow("http inside the query") << "example.com/?u=http://x" << "http://example.com/?u=http://x";
}

void TestBridge::openUrlExt()
{
    QFETCH(QString, given);
    QFETCH(QString, opened);
    UrlRecorder recorder;
    // Both schemes are caught, so no row starts a real browser, and an https address turned into
    // http would show up in the comparison.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    BoxWatcher boxes;
    VqJavascript bridge;
    bridge.openUrlExt(given);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.urls.size(), 1);
    QCOMPARE(recorder.urls.first(), QUrl(opened));
    QVERIFY(boxes.texts.isEmpty());
}

void TestBridge::openUrlExtFailure()
{
    // An address the desktop cannot take (its port is no number). No
    // handler is registered: the desktop refuses invalid addresses itself.
    BoxWatcher boxes;
    VqJavascript bridge;
    bridge.openUrlExt(QStringLiteral("example.com:port"));
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("提示")});
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("网址语法错误! ")});
}

void TestBridge::setApp()
{
    TempProgramDir prog;
    // The file holds a single letter, so the answer "yes" cannot depend on its content being a
    // real program.
    QVERIFY(prog.writeFile(QStringLiteral("apps/tool.exe"), "x"));
    VqJavascript one;
    VqJavascript other;
    // One spy for each bridge, though only one of them makes the call. The counts hold because the
    // answer before it is still empty.
    QSignalSpy oneChanged(&one, &VqJavascript::hasAppChanged);
    QSignalSpy otherChanged(&other, &VqJavascript::hasAppChanged);
    one.setApp(QStringLiteral("apps/tool.exe"));
    QCOMPARE(one.hasApp(), QStringLiteral("yes"));
    // Both pages hear of it; the same answer again is no change.
    QCOMPARE(oneChanged.count(), 1);
    QCOMPARE(otherChanged.count(), 1);
    one.setApp(QStringLiteral("apps/tool.exe"));
    QCOMPARE(otherChanged.count(), 1);
    one.setApp(QStringLiteral("apps/missing.exe"));
    QCOMPARE(one.hasApp(), QStringLiteral("no"));
    // Counts so far: 1 for the change to "yes", nothing for the repeated "yes", and 2 now for the
    // change to "no".
    QCOMPARE(otherChanged.count(), 2);
    // The answer is the process's, not the page's.
    QCOMPARE(other.hasApp(), QStringLiteral("no"));
    // An absolute path works as well as the relative one above, and a call on this bridge changes
    // the answer of the other.
    other.setApp(prog.filePath(QStringLiteral("apps/tool.exe")));
    QCOMPARE(one.hasApp(), QStringLiteral("yes"));
    // An empty path is ignored, so the last answer stands instead of turning to "no".
    one.setApp(QString());
    QCOMPARE(one.hasApp(), QStringLiteral("yes"));
    one.setApp(QStringLiteral("/nonexistent/tool.exe"));
    QCOMPARE(one.property("hasApp").toString(), QStringLiteral("no"));
    // The bridges only pass on what RunStatus holds, which is why the two agree and why the answer
    // outlives them.
    QCOMPARE(RunStatus::instance()->hasApp(), QStringLiteral("no"));
}

void TestBridge::appVersion_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("version");
    QTest::newRow("3, 1, 0, 2") << peWithFileVersion(QStringLiteral("3, 1, 0, 2")) << 3;
    QTest::newRow("12,0") << peWithFileVersion(QStringLiteral("12,0")) << 12;
    QTest::newRow("3.1.0.2") << peWithFileVersion(QStringLiteral("3.1.0.2")) << 0;
    QTest::newRow("not a number") << peWithFileVersion(QStringLiteral("v3, 1")) << 0;
    QTest::newRow("not a program") << QByteArray("#!/bin/sh\necho 3, 1\n") << 0;
    QTest::newRow("missing") << QByteArray() << 0;
}

void TestBridge::appVersion()
{
    QFETCH(QByteArray, content);
    QFETCH(int, version);
    TempProgramDir prog;
    // Only a null array means that no file is written, so the row "missing" asks about a path that
    // does not exist.
    if (!content.isNull())
        QVERIFY(prog.writeFile(QStringLiteral("app.exe"), content));
    VqJavascript bridge;
    QCOMPARE(bridge.appVersion(prog.filePath(QStringLiteral("app.exe"))), version);
}

void TestBridge::clearCache()
{
    TempProgramDir prog;
    QVERIFY(prog.writeFile(QStringLiteral("server/www/template_c/a/b.php"), "<?php"));
    // A plain directory listing skips hidden files, and one left behind would keep the folder from
    // being removed.
    QVERIFY(prog.writeFile(QStringLiteral("server/www/template_c/.hidden"), "x"));
    QVERIFY(prog.writeFile(QStringLiteral("server/www/src/keep.txt"), "keep"));
    VqJavascript bridge;
    bridge.clearCache();
    // The cache folder itself has to go, not just its content, while its neighbour under www
    // stays.
    QVERIFY(!prog.exists(QStringLiteral("server/www/template_c")));
    QCOMPARE(prog.readFile(QStringLiteral("server/www/src/keep.txt")), QByteArray("keep"));
    // Without a cache there is nothing to do.
    bridge.clearCache();
    QVERIFY(prog.exists(QStringLiteral("server/www")));
}

void TestBridge::quitCallback()
{
    FakeBackend backend;
    backend.setPath(QStringLiteral("/quit"), FakeBackend::text("bye"));
    VqJavascript bridge;
    bridge.setQuitCallback(backend.url(QStringLiteral("/quit?uid=7")));
    // The slot is private, so it is called by name. Bridge and test live in the same thread, which
    // makes this a direct call that returns after the slot has run.
    QVERIFY(QMetaObject::invokeMethod(&bridge, "runQuitCallback"));
    // Checked straight after the call, so the slot has to wait for its request. A count of one
    // also shows that setQuitCallback() sent nothing by itself.
    QCOMPARE(backend.requestCount(), 1);
    QCOMPARE(backend.lastRequest().method, QByteArray("GET"));
    QCOMPARE(backend.lastRequest().path, QStringLiteral("/quit"));
    QCOMPARE(backend.lastRequest().queryValue(QStringLiteral("uid")), QStringLiteral("7"));
}

void TestBridge::scannerMessage()
{
    BoxWatcher boxes;
    auto *none = new FakeKeySource;
    none->ids = QStringList{QStringLiteral("HID\\VID_046D&PID_C31C")};
    // Used without being started: the object lives in the test's thread, so checkDevice() runs
    // there directly. The thread takes over the source, which is why nothing deletes it here.
    BarcodeThread without(none);
    QVERIFY(QMetaObject::invokeMethod(&without, "checkDevice"));
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("提示")});
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("未检测到接收器!")});

    auto *present = new FakeKeySource;
    // The id in lower case must still be recognised as the receiver.
    present->ids = QStringList{Receiver.toLower()};
    BarcodeThread with(present);
    QVERIFY(QMetaObject::invokeMethod(&with, "checkDevice"));
    // Still the one message from the first object, so a present receiver adds none.
    QCOMPARE(boxes.texts.size(), 1);
}

void TestBridge::runScanner()
{
    BoxWatcher boxes;
    VqJavascript first;
    VqJavascript second;
    QSignalSpy firstSpy(&first, &VqJavascript::sRunScannerBack);
    QSignalSpy secondSpy(&second, &VqJavascript::sRunScannerBack);

    // The first call creates the process's scanner thread.
    BarcodeThread *thread = BarcodeThread::instance();
    QVERIFY(scannerSource);
    QVERIFY(boxes.texts.isEmpty());
    // Queued before the thread starts, because the source reports the end as soon as its list is
    // empty and the thread would finish without a code.
    typeOnReceiver(QStringLiteral("2015071500012"));
    // Three calls from the same page must register it once, so the code below arrives as one
    // signal and not three.
    first.runScanner();
    first.runScanner();
    first.runScanner();
    QCOMPARE(BarcodeThread::instance(), thread);
    // The thread finishes by itself once the source has run dry, so this waits for all queued
    // strokes to be handled.
    QVERIFY(thread->wait(5000));
    // The code comes from another thread and is delivered through the event loop. QTRY_COMPARE
    // keeps that loop running until the signal arrives.
    QTRY_COMPARE(firstSpy.count(), 1);
    QCOMPARE(firstSpy.at(0).at(0).toString(), QStringLiteral("2015071500012"));
    // This bridge has not called runScanner() yet, so it must not receive the code.
    QCOMPARE(secondSpy.count(), 0);

    // A second page joins: every code reaches each page once.
    typeOnReceiver(QStringLiteral("42"));
    // The thread has finished by now, so runScanner() must be able to start it again for the newly
    // queued strokes.
    second.runScanner();
    first.runScanner();
    QVERIFY(thread->wait(5000));
    QTRY_COMPARE(secondSpy.count(), 1);
    // One signal from the first round and one from this: calling runScanner() again must not
    // deliver a code twice to the same page.
    QTRY_COMPARE(firstSpy.count(), 2);
    QCOMPARE(firstSpy.at(1).at(0).toString(), QStringLiteral("42"));
    QCOMPARE(secondSpy.at(0).at(0).toString(), QStringLiteral("42"));
    QVERIFY(boxes.texts.isEmpty());
}

int main(int argc, char **argv)
{
    // Settings and the registry file go to a folder of the test's own.
    QTemporaryDir config;
    // Set before any QSettings is used, because Qt works out its settings folder once and then
    // keeps it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // A full QApplication is needed, since the bridge shows message boxes and BoxWatcher looks for
    // modal widgets.
    QApplication app(argc, argv);
    // A default QSettings finds its file by these two names. The organization must match the one
    // writeRegistry() uses, so both files lie in the same folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Talvern"));
    QCoreApplication::setApplicationName(QStringLiteral("vesk"));
    TestBridge test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bridge.moc"
