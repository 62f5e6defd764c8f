#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

class ScannerKeySource;

// Captures the keystrokes of the barcode scanner's USB receiver below the
// window system, turns them into text and emits each code when the
// receiver sends Enter. One instance per process, created on first use and
// never deleted.
class BarcodeThread : public QThread
{
    Q_OBJECT

public:
    using KeySourceFactory = std::function<ScannerKeySource *()>;

    // The process-wide thread; the first call creates it (with the key
    // source of the factory) and checks once for the receiver. GUI thread
    // only.
    static BarcodeThread *instance();
    // Replaces the key source that instance() creates the thread with
    // (tests). Takes effect only before the first instance() call.
    static void setKeySourceFactory(KeySourceFactory factory);

    // Clears the stop flag and starts the thread; a running thread keeps
    // running.
    void start();

    bool hasReceiver();
    QStringList deviceIds();
    static QString scanCodeText(quint16 scanCode);

    // The receiver's vendor and product, as they appear in device ids.
    static QString receiverText();

    // Creates a thread reading from source (taken over). instance() uses it;
    // tests may create threads of their own.
    explicit BarcodeThread(ScannerKeySource *source);
    ~BarcodeThread() override;

signals:
    void sBarcode(QString bc);

protected:
    void run() override;

private slots:
    void checkDevice();
    void test();
    void test2();

private:
    QString barcodeBuffer;
    bool stopRequested = false;
    std::unique_ptr<ScannerKeySource> keySource;
};
