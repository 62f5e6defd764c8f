#pragma once

#include <QStringList>
#include <QtGlobal>

// One keystroke as the scanner thread sees it: a set-1 make code, a state
// (0 for a plain key press; ScannerStroke::Up for a release,
// ScannerStroke::Extended for keys of the E0 group) and an information word.
struct ScannerStroke
{
    enum StateFlag : quint16 { Down = 0x00, Up = 0x01, Extended = 0x02 };

    quint16 code = 0;
    quint16 state = 0;
    quint32 information = 0;
};

// Where the scanner thread gets keystrokes from. A source captures the
// keystrokes of the keyboards it watches; whatever the thread does not keep
// it hands back through send() so that the system sees it unchanged.
class ScannerKeySource
{
public:
    virtual ~ScannerKeySource() = default;

    // Instance ids of the keyboards present, e.g. "USB\VID_3333&PID_5555\...".
    virtual QStringList deviceIds() = 0;

    // Starts capturing; false when there is nothing to capture from.
    virtual bool open() = 0;
    // Waits for the next keystroke of any captured device. Returns the number
    // of strokes received (1); 0 or less when nothing more will come. On
    // success deviceId holds the hardware id of the device (empty when
    // unknown) and keyboard whether the device is a keyboard.
    virtual int receive(ScannerStroke *stroke, QString *deviceId, bool *keyboard) = 0;
    // Passes a stroke on to the system as if it came from its device.
    virtual void send(const ScannerStroke &stroke) = 0;
    // Stops capturing; open() may be called again afterwards.
    virtual void close() = 0;
};
