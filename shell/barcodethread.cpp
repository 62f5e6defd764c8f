/*
 * Reads key strokes on a worker thread, keeps those whose device id contains the receiver's id
 * text, and joins them into a string that is emitted at Enter. instance() builds the shared thread
 * from the registered factory, or around an EvdevKeySource when none is set. After start(), run()
 * opens the key source, loops on its receive() and closes it; strokes of other devices go back
 * through send().
 */
#include "barcodethread.h"

#include "evdevkeysource.h"
#include "scannerkeysource.h"

#include <QMessageBox>

namespace {

BarcodeThread::KeySourceFactory &keySourceFactory()
{
    // Built on the first call, so a factory can be registered whatever the order in which static
    // objects are initialised.
    static BarcodeThread::KeySourceFactory factory;
    return factory;
}

const quint16 EnterCode = 28;

}

BarcodeThread::BarcodeThread(ScannerKeySource *source)
    : QThread(nullptr)
    , keySource(source)
{
}

BarcodeThread::~BarcodeThread()
{
    // run() works with keySource and barcodeBuffer, which are destroyed after this body, so it
    // must have returned by then.
    wait();
}

void BarcodeThread::setKeySourceFactory(KeySourceFactory factory)
{
    keySourceFactory() = std::move(factory);
}

BarcodeThread *BarcodeThread::instance()
{
    static BarcodeThread *thread = nullptr;
    if (!thread) {
        const KeySourceFactory &factory = keySourceFactory();
        thread = new BarcodeThread(factory ? factory() : new EvdevKeySource);
        // Called only once the pointer is set: the message box runs its own event loop, and an
        // instance() call made from there must find this thread instead of creating another.
        thread->checkDevice();
    }
    return thread;
}

QString BarcodeThread::receiverText()
{
    return QStringLiteral("Vid_3333&Pid_5555");
}

void BarcodeThread::start()
{
    if (isRunning())
        return;
    stopRequested = false;
    QThread::start(QThread::InheritPriority);
}

void BarcodeThread::checkDevice()
{
    if (!hasReceiver()) {
        QMessageBox::information(nullptr, tr("提示"), tr("未检测到接收器!"), QMessageBox::Ok);
    }
}

bool BarcodeThread::hasReceiver()
{
    const QStringList ids = deviceIds();
    for (const QString &id : ids) {
        if (id.contains(receiverText(), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList BarcodeThread::deviceIds()
{
    return keySource ? keySource->deviceIds() : QStringList();
}

QString BarcodeThread::scanCodeText(quint16 scanCode)
{
    // Codes 2 to 10 are the digits 1 to 9, so 2 gives "1" and 10 gives "9"; zero comes after nine,
    // at 11. A code without an entry gives an empty string and adds nothing to the barcode.
    if (scanCode >= 2 && scanCode <= 10)
        return QString::number(scanCode - 1);
    switch (scanCode) {
    case 11: return QStringLiteral("0");
    case 12: return QStringLiteral("-");
    case 16: return QStringLiteral("Q");
    case 17: return QStringLiteral("W");
    case 19: return QStringLiteral("R");
    case 21: return QStringLiteral("Y");
    case 23: return QStringLiteral("I");
    case 24: return QStringLiteral("O");
    case 25: return QStringLiteral("P");
    case 31: return QStringLiteral("S");
    case 32: return QStringLiteral("D");
    case 33: return QStringLiteral("F");
    case 34: return QStringLiteral("G");
    case 35: return QStringLiteral("H");
    case 37: return QStringLiteral("K");
    case 44: return QStringLiteral("Z");
    case 45: return QStringLiteral("X");
    case 46: return QStringLiteral("C");
    default: return QString();
    }
}

void BarcodeThread::run()
{
    if (!keySource)
        return;
    // Without a receiver to capture (or the permission to) the thread ends
    // at once; keyboards work as usual.
    if (!keySource->open())
        return;
    for (;;) {
        ScannerStroke stroke;
        QString deviceId;
        bool keyboard = false;
        // receive() blocks until there is a stroke; zero or a negative result means that no more
        // will come.
        if (keySource->receive(&stroke, &deviceId, &keyboard) <= 0 || stopRequested)
            break;
        // Ids as long as the driver's buffer cannot be trusted: pass on.
        if (deviceId.isEmpty() || deviceId.size() * 2 > 999) {
            keySource->send(stroke);
            continue;
        }
        if (!deviceId.contains(receiverText(), Qt::CaseInsensitive)) {
            keySource->send(stroke);
            continue;
        }
        // A receiver stroke: swallowed, presses become text.
        if (keyboard && stroke.state == 0) {
            if (stroke.code == EnterCode) {
                // Codes 3, 11 and 28 in turn emit "20". The signal is raised on this thread, so
                // receivers living in the GUI thread get it queued under an automatic connection.
                emit sBarcode(barcodeBuffer);
                barcodeBuffer.clear();
            } else {
                barcodeBuffer += scanCodeText(stroke.code);
            }
        }
    }
    keySource->close();
}

void BarcodeThread::test()
{
    emit sBarcode(QStringLiteral("2015071500012"));
}

void BarcodeThread::test2()
{
    emit sBarcode(QStringLiteral("2015071500029"));
}
