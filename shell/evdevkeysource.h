#pragma once

#include "scannerkeysource.h"

#include <QList>
#include <QString>

// Linux key source: reads the scanner receiver's input event devices
// (/dev/input/event*, recognised by vendor and product id) and grabs them,
// so that their keys reach no window. Other keyboards are never touched, so
// nothing needs to be passed on. Without a matching device, or without the
// permission to read it, open() fails.
class EvdevKeySource : public ScannerKeySource
{
public:
    EvdevKeySource(quint16 vendor = 0x3333, quint16 product = 0x5555,
                   const QString &inputDir = QStringLiteral("/dev/input"),
                   const QString &deviceList = QStringLiteral("/proc/bus/input/devices"));
    ~EvdevKeySource() override;

    QStringList deviceIds() override;
    bool open() override;
    int receive(ScannerStroke *stroke, QString *deviceId, bool *keyboard) override;
    void send(const ScannerStroke &stroke) override;
    void close() override;

    // Converts a Linux key code and event value (1 press, 0 release,
    // 2 repeat) into a set-1 stroke; false for codes without a set-1 form.
    static bool toStroke(int keyCode, int value, ScannerStroke *stroke);
    // The id text under which a device of this vendor and product shows.
    static QString deviceIdText(quint16 vendor, quint16 product, const QString &name);

private:
    struct Device
    {
        int fd = -1;
        QString id;
    };

    quint16 m_vendor;
    quint16 m_product;
    QString m_inputDir;
    QString m_deviceList;
    QList<Device> m_devices;
};
