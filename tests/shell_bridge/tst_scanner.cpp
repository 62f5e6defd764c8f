// The barcode scanner thread, its Linux key source, the registry reader and
// the run-time parameter store.
#include "barcodethread.h"
#include "evdevkeysource.h"
#include "fakekeysource.h"
#include "registry.h"
#include "runstatus.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QtTest>

#include <linux/input-event-codes.h>

#include <functional>

namespace {

// Feeds key strokes from a FakeKeySource through a BarcodeThread and checks the codes it emits:
// strokes from the receiver are gathered into text until Enter sends them as sBarcode, and strokes
// from other devices are passed on. Most of these tests fill the source with typeCode() and let
// runThread() start the thread, wait for its end and deliver the queued signals. The remaining
// tests cover the Linux source's key translation and device list, the Registry file reader and the
// process-wide RunStatus store, using temporary files where input is needed.
const QString Receiver = QStringLiteral("USB\\VID_3333&PID_5555\\6&1A2B3C4D&0&1");
// Carries another vendor and product than Receiver, so its strokes must not end up in a code.
const QString Keyboard = QStringLiteral("HID\\VID_046D&PID_C31C&MI_00\\7&2F0E&0&0000");

// Gives the set 1 scan code of a character. Each row of keys has consecutive codes, so the result
// is the row's first code plus the position: 0 is tenth in its row and gives 2 + 9 = 11, and C
// gives 44 + 2 = 46. Case is ignored.
quint16 setOneCode(QChar c)
{
    static const QString row1 = QStringLiteral("1234567890-");
    static const QString row2 = QStringLiteral("QWERTYUIOP");
    static const QString row3 = QStringLiteral("ASDFGHJKL");
    static const QString row4 = QStringLiteral("ZXCVBNM");
    const QChar u = c.toUpper();
    if (row1.contains(u))
        return quint16(2 + row1.indexOf(u));
    if (row2.contains(u))
        return quint16(16 + row2.indexOf(u));
    if (row3.contains(u))
        return quint16(30 + row3.indexOf(u));
    if (row4.contains(u))
        return quint16(44 + row4.indexOf(u));
    // No row contains code 0, so it can stand for a character without a key here.
    return 0;
}

// Presses and releases every character of text on the device, then Enter.
void typeCode(FakeKeySource *source, const QString &text, const QString &device, bool enter = true)
{
    // Text may come from the press alone: if releases counted as well, "123" would be read as
    // "112233".
    for (QChar c : text) {
        const quint16 code = setOneCode(c);
        source->queue(code, ScannerStroke::Down, device);
        source->queue(code, ScannerStroke::Up, device);
    }
    // Code 28 is Enter, which completes a code. Without it the characters stay in the thread's
    // buffer, which restartAfterEnd() makes use of.
    if (enter) {
        source->queue(28, ScannerStroke::Down, device);
        source->queue(28, ScannerStroke::Up, device);
    }
}

// Runs a thread over the fake source until the source is exhausted and
// returns the codes it emitted, as they arrived on the GUI thread. The
// thread owns the source: afterRun looks at it before both go.
QStringList runThread(FakeKeySource *source, bool *allOnGuiThread = nullptr,
                      const std::function<void()> &afterRun = {})
{
    BarcodeThread thread(source);
    QStringList codes;
    bool onGui = true;
    QObject receiver;
    // The receiver object belongs to the calling thread, so a signal emitted by the scanner thread
    // is queued to it. Without this context object the lambda would run in the scanner thread
    // itself.
    QObject::connect(&thread, &BarcodeThread::sBarcode, &receiver, [&](const QString &bc) {
        // Once one delivery has come on another thread, the flag stays false.
        onGui = onGui && QThread::currentThread() == qApp->thread();
        codes << bc;
    });
    thread.start();
    // The calling thread is blocked here, so no code is delivered while the scanner runs. QVERIFY
    // cannot be used, since it leaves with a plain return and this function returns a value.
    if (!thread.wait(5000))
        qFatal("scanner thread did not end");
    // Delivers the signals that were queued during the wait; without this the list would come back
    // empty.
    QCoreApplication::processEvents();
    if (allOnGuiThread)
        *allOnGuiThread = onGui;
    // The last moment at which the source can be looked at, as the thread is destroyed on return.
    if (afterRun)
        afterRun();
    return codes;
}

}

// Qt Test runs the slots in the order of their declaration. Those ending in _data are not tests of
// their own but supply the rows for the slot of the same name.
class TestScanner : public QObject
{
    Q_OBJECT

private slots:
    // Must run first: nothing may have created the store before.
    void runStatusConcurrentFirstUse();
    void runStatusParams();

    void registryValues();
    void registryMissingFile();
    void registryDefaultFile();

    void scanCodeText_data();
    void scanCodeText();
    void receiverCodes_data();
    void receiverCodes();
    void receiverStrokesAreSwallowed();
    void otherKeyboardsPassedOn();
    void deliveredQueuedInOrder();
    void noSourceEndsQuietly();
    void restartAfterEnd();
    void hasReceiver_data();
    void hasReceiver();

    void evdevStroke_data();
    void evdevStroke();
    void evdevDeviceIds();
    void evdevWithoutDeviceEndsQuietly();
};

// The semaphore starts empty, so the threads block in acquire() until they are released together.
// Each notes the address it was given, and all addresses must be the same.
void TestScanner::runStatusConcurrentFirstUse()
{
    // Sixteen threads ask for the store at the same moment.
    const int count = 16;
    // Sized before the threads start, so each one writes its own element and the vector never has
    // to grow under them.
    QVector<quintptr> seen(count, 0);
    QSemaphore go;
    QList<QThread *> threads;
    for (int i = 0; i < count; ++i) {
        // The index is captured by value because the loop goes on changing it; the vector and the
        // semaphore are shared by reference.
        threads << QThread::create([&seen, &go, i] {
            go.acquire();
            seen[i] = quintptr(RunStatus::instance());
        });
        threads.last()->start();
    }
    // Releases all sixteen at once. Without this gate, early threads could be done before the last
    // was even created.
    go.release(count);
    for (QThread *t : threads) {
        // The elements of seen may only be read once their threads have ended.
        QVERIFY(t->wait(5000));
        delete t;
    }
    // Rules out sixteen null pointers, which would also be equal to one another.
    QVERIFY(seen.first() != 0);
    for (quintptr p : seen)
        QCOMPARE(p, seen.first());
    QCOMPARE(quintptr(RunStatus::instance()), seen.first());
}

void TestScanner::runStatusParams()
{
    RunStatus *status = RunStatus::instance();
    QVERIFY(status);
    // The start values: the slot before this one only asked for the instance and set nothing.
    QCOMPARE(status->hasApp(), QString());
    QCOMPARE(status->appKey(), QString());
    QCOMPARE(status->substitute, false);

    status->setParam(QStringLiteral("uid"), QStringLiteral("7"));
    status->setParam(QStringLiteral("uid"), QStringLiteral("8"));
    status->setParam(QStringLiteral("callbackUrl"), QStringLiteral("http://a/cb"));
    const QMap<QString, QString> params = status->params();
    // uid was set to 7 and then to 8; the second value replaces the first.
    QCOMPARE(params.count(QStringLiteral("uid")), 1);
    QCOMPARE(params.value(QStringLiteral("uid")), QStringLiteral("8"));
    QCOMPARE(params.value(QStringLiteral("callbackUrl")), QStringLiteral("http://a/cb"));

    // The copy is the caller's own.
    QMap<QString, QString> copy = status->params();
    copy.insert(QStringLiteral("uid"), QStringLiteral("9"));
    QCOMPARE(status->params().value(QStringLiteral("uid")), QStringLiteral("8"));

    status->setAppKey(QStringLiteral("k1"));
    status->setHasApp(QStringLiteral("yes"));
    QCOMPARE(status->appKey(), QStringLiteral("k1"));
    QCOMPARE(status->hasApp(), QStringLiteral("yes"));
    // The store lives as long as the process, so the key and hasApp are put back to empty. The
    // parameters set above remain.
    status->setAppKey(QString());
    status->setHasApp(QString());
}

void TestScanner::registryValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Mixes the forms the reader has to cope with: both comment signs, a key in lower case, a
    // quoted name and value with spaces around the equals sign, an empty value, and a line that is
    // no assignment.
    f.write("; helper programs\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glimra3]\n"
            "DisplayIcon=/opt/glimra/glimra.exe\n"
            "\"Publisher\" = \"Talvern 公司\"\n"
            "\n"
            "[hkey_local_machine\\software\\microsoft\\windows\\currentversion\\uninstall\\{5B1D27E0-4C3A-4F19-9E62-0D8A7C3B14F5}]\n"
            "InstallLocation=/opt/Talvern/Halvane/\n"
            "# a comment = not a value\n"
            "Empty=\n"
            "no equals sign here\n");
    // Closing writes out buffered data, so that the reader sees the complete file.
    f.close();

    Registry reg(path);
    QCOMPARE(reg.fileName(), path);
    const QString glimra = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glimra3");
    QCOMPARE(reg.value(glimra, QStringLiteral("DisplayIcon")), QStringLiteral("/opt/glimra/glimra.exe"));
    // Value names match without regard to case.
    QCOMPARE(reg.value(glimra, QStringLiteral("displayicon")), QStringLiteral("/opt/glimra/glimra.exe"));
    // A backslash at the end of the key makes no difference.
    QCOMPARE(reg.value(glimra + QLatin1Char('\\'), QStringLiteral("DisplayIcon")),
             QStringLiteral("/opt/glimra/glimra.exe"));
    // The quotes and the spaces around the equals sign are gone, and the bytes are read as UTF-8.
    QCOMPARE(reg.value(glimra, QStringLiteral("Publisher")), QStringLiteral("Talvern 公司"));
    // The native view is another key: absent here.
    QCOMPARE(reg.value(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glimra3"),
                       QStringLiteral("DisplayIcon")),
             QString());
    // The file has this key in lower case, so finding it here shows that keys ignore case as well.
    const QString halvane = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5B1D27E0-4C3A-4F19-9E62-0D8A7C3B14F5}");
    QCOMPARE(reg.value(halvane, QStringLiteral("InstallLocation")), QStringLiteral("/opt/Talvern/Halvane/"));
    // value() returns an empty string both for an empty entry and for a missing one; only
    // contains() tells them apart.
    QVERIFY(reg.contains(halvane, QStringLiteral("Empty")));
    QCOMPARE(reg.value(halvane, QStringLiteral("Empty")), QString());
    // The comment line contains an equals sign and would look like an entry if # were not
    // recognised.
    QVERIFY(!reg.contains(halvane, QStringLiteral("a comment")));
    QVERIFY(!reg.contains(halvane, QStringLiteral("Missing")));
}

// A file that does not exist acts like an empty one: the lookup gives an empty string.
void TestScanner::registryMissingFile()
{
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("none.ini")));
    QCOMPARE(reg.value(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE"), QStringLiteral("x")), QString());
}

void TestScanner::registryDefaultFile()
{
    QTemporaryDir home;
    // Kept so that the variable can be put back at the end, as it applies to the whole process.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QCOMPARE(Registry::defaultFileName(), home.filePath(QStringLiteral("Talvern/registry.ini")));
    // Opening a file for writing does not create its folder, so that is done first.
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Talvern"))));
    QFile f(home.filePath(QStringLiteral("Talvern/registry.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[HKEY_LOCAL_MACHINE\\K]\nV=1\n");
    f.close();
    // Without an argument the Registry reads the default file, which now lies in the temporary
    // folder.
    QCOMPARE(Registry().value(QStringLiteral("HKEY_LOCAL_MACHINE\\K"), QStringLiteral("V")), QStringLiteral("1"));
    // A null value means the variable was not set before. That differs from being set to nothing,
    // so it is removed again and not written as an empty string.
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

void TestScanner::scanCodeText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The table has gaps among the letters: 18, 30 and 48, the keys E, A and B, give no text.
    const QMap<int, QString> table = {
        {2, "1"},  {3, "2"},  {4, "3"},  {5, "4"},  {6, "5"},  {7, "6"},  {8, "7"},  {9, "8"},
        {10, "9"}, {11, "0"}, {12, "-"}, {16, "Q"}, {17, "W"}, {19, "R"}, {21, "Y"}, {23, "I"},
        {24, "O"}, {25, "P"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"}, {37, "K"},
        {44, "Z"}, {45, "X"}, {46, "C"},
    };
    // Codes missing from the table get the empty string that value() returns by default, so the
    // gaps are tested along with the entries.
    for (int code = 0; code <= 130; ++code)
        QTest::addRow("%d", code) << code << table.value(code);
    // The largest code a quint16 can hold, far beyond the table.
    QTest::newRow("65535") << 65535 << QString();
}

void TestScanner::scanCodeText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(BarcodeThread::scanCodeText(quint16(code)), text);
}

void TestScanner::receiverCodes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QStringList>("codes");

    QTest::newRow("digits") << "123" << Receiver << QStringList{"123"};
    QTest::newRow("long code") << "2015071500012" << Receiver << QStringList{"2015071500012"};
    // Enter without characters still emits one signal, with an empty code. That is not the same as
    // the empty list in the last row, where no signal comes at all.
    QTest::newRow("enter alone") << "" << Receiver << QStringList{""};
    QTest::newRow("letters in the table") << "QWR-ZXC" << Receiver << QStringList{"QWR-ZXC"};
    // A, B and E have no text, so their strokes add nothing and only 1, 2 and 3 remain.
    QTest::newRow("letters outside the table") << "A1B2E3" << Receiver << QStringList{"123"};
    QTest::newRow("lower-case id") << "42" << Receiver.toLower() << QStringList{"42"};
    QTest::newRow("other keyboard") << "123" << Keyboard << QStringList{};
}

void TestScanner::receiverCodes()
{
    QFETCH(QString, typed);
    QFETCH(QString, deviceId);
    QFETCH(QStringList, codes);
    // Not deleted here: the thread made in runThread() takes ownership.
    auto *source = new FakeKeySource;
    typeCode(source, typed, deviceId);
    QCOMPARE(runThread(source), codes);
}

void TestScanner::receiverStrokesAreSwallowed()
{
    auto *source = new FakeKeySource;
    // Shift, keypad Enter (extended), a release without press, a stroke of a
    // device that is no keyboard, then a plain code.
    source->queue(42, ScannerStroke::Down, Receiver);
    // Code 4 is the key 3, the first character of the expected "35".
    source->queue(4, ScannerStroke::Down, Receiver);
    source->queue(4, ScannerStroke::Up, Receiver);
    source->queue(42, ScannerStroke::Up, Receiver);
    // Both Enter keys have code 28 and differ only in the Extended bit. If this one ended the
    // code, "3" would be emitted too early.
    source->queue(28, ScannerStroke::Down | ScannerStroke::Extended, Receiver);
    source->queue(28, ScannerStroke::Up | ScannerStroke::Extended, Receiver);
    // The false marks the device as no keyboard. If the stroke counted, its 4 would turn the
    // result into "345".
    source->queue(5, ScannerStroke::Down, Receiver, false);
    source->queue(6, ScannerStroke::Down, Receiver);
    source->queue(28, ScannerStroke::Down, Receiver);
    BarcodeThread thread(source);
    QSignalSpy spy(&thread, &BarcodeThread::sBarcode);
    thread.start();
    QVERIFY(thread.wait(5000));
    QTRY_COMPARE(spy.count(), 1);
    // Shifted keys give the unshifted text; keypad Enter emits nothing.
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("35"));
    // Strokes that add nothing to the code, such as Shift and keypad Enter, are not passed on
    // either.
    QVERIFY(source->passedOn().isEmpty());
    QCOMPARE(source->opened, 1);
    // One run opens the source once and closes it once.
    QCOMPARE(source->closed, 1);
}

void TestScanner::otherKeyboardsPassedOn()
{
    auto *source = new FakeKeySource;
    // The keyboard's strokes are mixed in between the receiver's 1 and Enter, and must not get
    // into that code.
    source->queue(30, ScannerStroke::Down, Keyboard);
    source->queue(2, ScannerStroke::Down, Receiver);
    source->queue(30, ScannerStroke::Up, Keyboard);
    source->queue(28, ScannerStroke::Down | ScannerStroke::Extended, Keyboard);
    source->queue(28, ScannerStroke::Down, Receiver);
    // Devices without id, or with an id longer than the driver's buffer.
    source->queue(17, ScannerStroke::Down, QString());
    // The id contains the receiver's text, yet its length keeps it from being recognised, so code
    // 18 has to turn up among the strokes passed on.
    source->queue(18, ScannerStroke::Down, Receiver + QString(500, QLatin1Char('x')));
    QList<ScannerStroke> sent;
    QCOMPARE(runThread(source, nullptr, [&] { sent = source->passedOn(); }), QStringList{"1"});
    // Seven strokes were queued and two came from the receiver, which leaves five, in their
    // original order.
    QCOMPARE(sent.size(), 5);
    QCOMPARE(sent.at(0).code, quint16(30));
    QCOMPARE(sent.at(0).state, quint16(ScannerStroke::Down));
    QCOMPARE(sent.at(1).state, quint16(ScannerStroke::Up));
    // The state is passed on whole, with the Extended bit still set.
    QCOMPARE(sent.at(2).state, quint16(ScannerStroke::Down | ScannerStroke::Extended));
    QCOMPARE(sent.at(3).code, quint16(17));
    QCOMPARE(sent.at(4).code, quint16(18));
}

void TestScanner::deliveredQueuedInOrder()
{
    auto *source = new FakeKeySource;
    QStringList expected;
    // Fifty codes, 1000 to 1049, are ready before the thread starts; comparing the lists shows a
    // lost, doubled or swapped one.
    for (int i = 0; i < 50; ++i) {
        const QString code = QString::number(1000 + i);
        typeCode(source, code, Receiver);
        expected << code;
    }
    // Starts as false, so a true value can only have been written by runThread().
    bool onGui = false;
    QCOMPARE(runThread(source, &onGui), expected);
    QVERIFY(onGui);
}

void TestScanner::noSourceEndsQuietly()
{
    auto *source = new FakeKeySource;
    source->canOpen = false;
    typeCode(source, "1", Receiver);
    int opened = 0;
    // Starts at -1, so that the check for 0 also proves that the lambda ran.
    int sent = -1;
    QCOMPARE(runThread(source, nullptr, [&] {
                 opened = source->opened;
                 sent = source->passedOn().size();
             }),
             QStringList());
    // An attempt to open is counted even when it fails, and there is no second one.
    QCOMPARE(opened, 1);
    QCOMPARE(sent, 0);
}

void TestScanner::restartAfterEnd()
{
    auto *source = new FakeKeySource;
    BarcodeThread thread(source);
    QSignalSpy spy(&thread, &BarcodeThread::sBarcode);
    // No Enter, so the first run ends with "12" still unsent.
    typeCode(source, "12", Receiver, false);
    thread.start();
    QVERIFY(thread.wait(5000));
    // The buffer keeps what came before the thread ended.
    typeCode(source, "3", Receiver);
    // A QThread can be started again once it has finished. The source is refilled only between the
    // runs, while the scanner thread is not reading it. The second run adds "3" and Enter, which
    // gives the single code "123".
    thread.start();
    QVERIFY(thread.wait(5000));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("123"));
    // Each run opens the source anew.
    QCOMPARE(source->opened, 2);
}

void TestScanner::hasReceiver_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("present");
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("keyboard only") << QStringList{Keyboard} << false;
    QTest::newRow("receiver") << QStringList{Keyboard, Receiver} << true;
    QTest::newRow("lower case") << QStringList{Receiver.toLower()} << true;
    // Only the last digit of the product differs, so a match on the vendor alone would be wrong.
    QTest::newRow("other product") << QStringList{"USB\\VID_3333&PID_5556"} << false;
}

void TestScanner::hasReceiver()
{
    QFETCH(QStringList, ids);
    QFETCH(bool, present);
    auto *source = new FakeKeySource;
    source->ids = ids;
    // The thread is not started: both questions are answered from the ids its source reports.
    BarcodeThread thread(source);
    QCOMPARE(thread.deviceIds(), ids);
    QCOMPARE(thread.hasReceiver(), present);
}

// The value follows the Linux input events: 1 is a press, 0 a release and 2 a repeat, which counts
// as another press. In the state column 1 marks a release and 2 an extended key, so letting go of
// keypad Enter gives 1 + 2 = 3. Keys without a translation and unknown values are refused.
void TestScanner::evdevStroke_data()
{
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("state");
    QTest::newRow("1 press") << KEY_1 << 1 << true << 2 << 0;
    QTest::newRow("1 release") << KEY_1 << 0 << true << 2 << 1;
    QTest::newRow("1 repeat") << KEY_1 << 2 << true << 2 << 0;
    QTest::newRow("0") << KEY_0 << 1 << true << 11 << 0;
    QTest::newRow("minus") << KEY_MINUS << 1 << true << 12 << 0;
    QTest::newRow("Q") << KEY_Q << 1 << true << 16 << 0;
    QTest::newRow("C") << KEY_C << 1 << true << 46 << 0;
    QTest::newRow("enter") << KEY_ENTER << 1 << true << 28 << 0;
    QTest::newRow("left shift") << KEY_LEFTSHIFT << 1 << true << 42 << 0;
    QTest::newRow("keypad enter") << KEY_KPENTER << 1 << true << 28 << 2;
    QTest::newRow("keypad enter up") << KEY_KPENTER << 0 << true << 28 << 3;
    QTest::newRow("F12") << KEY_F12 << 1 << true << 88 << 0;
    QTest::newRow("mute") << KEY_MUTE << 1 << false << 0 << 0;
    QTest::newRow("bad value") << KEY_1 << 3 << false << 0 << 0;
}

void TestScanner::evdevStroke()
{
    QFETCH(int, keyCode);
    QFETCH(int, value);
    QFETCH(bool, ok);
    QFETCH(int, code);
    QFETCH(int, state);
    ScannerStroke stroke;
    QCOMPARE(EvdevKeySource::toStroke(keyCode, value, &stroke), ok);
    // For a refused event the stroke is not looked at; the zeros in those rows are only fillers.
    if (ok) {
        QCOMPARE(int(stroke.code), code);
        QCOMPARE(int(stroke.state), state);
    }
}

void TestScanner::evdevDeviceIds()
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("devices"));
    QFile f(list);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Laid out like the kernel's list of input devices, with a blank line between entries. The
    // first two have kbd among their handlers, the mouse does not.
    f.write("I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
            "N: Name=\"AT Translated Set 2 keyboard\"\n"
            "H: Handlers=sysrq kbd event0 leds \n"
            "\n"
            "I: Bus=0003 Vendor=3333 Product=5555 Version=0110\n"
            "N: Name=\"Scanner Receiver\"\n"
            "H: Handlers=sysrq kbd leds event5 \n"
            "\n"
            "I: Bus=0003 Vendor=046d Product=c077 Version=0111\n"
            "N: Name=\"Logitech USB Optical Mouse\"\n"
            "H: Handlers=mouse0 event6 \n");
    f.close();
    // The input folder named here does not exist, so the ids have to come from the list alone.
    EvdevKeySource source(0x3333, 0x5555, dir.filePath(QStringLiteral("input")), list);
    const QStringList ids = source.deviceIds();
    // The mouse is left out, and the other two keep the order of the file.
    QCOMPARE(ids.size(), 2);
    QVERIFY(!ids.at(0).contains(BarcodeThread::receiverText(), Qt::CaseInsensitive));
    QVERIFY(ids.at(1).contains(BarcodeThread::receiverText(), Qt::CaseInsensitive));

    BarcodeThread thread(new EvdevKeySource(0x3333, 0x5555, dir.path(), list));
    QVERIFY(thread.hasReceiver());
    // A list that cannot be read yields no receiver.
    BarcodeThread none(new EvdevKeySource(0x3333, 0x5555, dir.path(), dir.filePath("missing")));
    QVERIFY(!none.hasReceiver());
}

void TestScanner::evdevWithoutDeviceEndsQuietly()
{
    // An input folder without the receiver (or unreadable devices): the
    // thread ends at once.
    QTemporaryDir dir;
    // An ordinary empty file with the name of an event device; it is no input device and so cannot
    // be the receiver.
    QFile event(dir.filePath(QStringLiteral("event0")));
    QVERIFY(event.open(QIODevice::WriteOnly));
    event.close();
    EvdevKeySource source(0x3333, 0x5555, dir.path(), dir.filePath(QStringLiteral("devices")));
    // Checks the source by itself first, then the thread that depends on it.
    QVERIFY(!source.open());
    BarcodeThread thread(new EvdevKeySource(0x3333, 0x5555, dir.path(), dir.filePath("devices")));
    QSignalSpy spy(&thread, &BarcodeThread::sBarcode);
    thread.start();
    QVERIFY(thread.wait(5000));
    QCOMPARE(spy.count(), 0);
}

// Creates the application object that runThread() needs, both to compare threads and to deliver
// the queued signals.
QTEST_MAIN(TestScanner)
#include "tst_scanner.moc"
