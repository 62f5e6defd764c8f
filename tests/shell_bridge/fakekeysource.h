/*
 * Feeds a scanner reader with a prepared list of strokes and keeps what it sends on. queue()
 * appends entries that receive() takes from the front, while send() fills a second list that
 * passedOn() copies out. One mutex guards both lists, so a test can queue while another thread
 * reads. The ids, the open answer and the two counters lie outside it.
 */
#pragma once

#include "scannerkeysource.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

// Key source fed by the test: hands out the queued strokes one by one and
// then reports that nothing more comes. Records what is passed on.
class FakeKeySource : public ScannerKeySource
{
public:
    struct Entry
    {
        ScannerStroke stroke;
        QString deviceId;
        bool keyboard = true;
    };

    QStringList ids;
    bool canOpen = true;
    int opened = 0;
    int closed = 0;

    void queue(quint16 code, quint16 state, const QString &deviceId, bool keyboard = true)
    {
        QMutexLocker lock(&mutex);
        Entry e;
        e.stroke.code = code;
        e.stroke.state = state;
        e.deviceId = deviceId;
        e.keyboard = keyboard;
        pending << e;
    }

    QList<ScannerStroke> passedOn()
    {
        QMutexLocker lock(&mutex);
        return sent;
    }

    QStringList deviceIds() override { return ids; }
    bool open() override
    {
        ++opened;
        return canOpen;
    }
    int receive(ScannerStroke *stroke, QString *deviceId, bool *keyboard) override
    {
        // Does not wait for input: an empty list gives 0 at once and leaves the three outputs
        // untouched.
        QMutexLocker lock(&mutex);
        if (pending.isEmpty())
            return 0;
        const Entry e = pending.takeFirst();
        *stroke = e.stroke;
        *deviceId = e.deviceId;
        *keyboard = e.keyboard;
        return 1;
    }
    void send(const ScannerStroke &stroke) override
    {
        QMutexLocker lock(&mutex);
        sent << stroke;
    }
    void close() override { ++closed; }

private:
    QMutex mutex;
    QList<Entry> pending;
    QList<ScannerStroke> sent;
};
