#pragma once

#include <QFileDevice>
#include <QSaveFile>
#include <QString>

// A file (QFile, QSaveFile, QTemporaryFile) whose writes count only when every byte
// reached it. Qt reports a write that got only part of its bytes in (the
// disk filled up half way) as a success, and streams and image writers on
// top of it never see the loss. Here the rest of such a write is tried once
// more, which either gets in or fails with the system's reason; a write that
// still falls short fails, and so do all writes after it.
//
//     XReportWholeFile<QSaveFile> file(name);
//     ... writes, streams ...
//     if (!file.commitWhole())
//         report(file.failure());   // the earlier file is as it was
template <class File>
class XReportWholeFile : public File
{
public:
    using File::File;

    // Every byte given so far reached the file, the last buffered ones
    // included; failure() says why not.
    bool writtenWhole()
    {
        if (m_failed)
            return false;
        if (this->error() == QFileDevice::NoError && this->flush() && this->error() == QFileDevice::NoError)
            return true;
        fail();
        return false;
    }

    // Puts a QSaveFile in place of its target when every byte reached it;
    // else drops it, and the target stays as it was.
    bool commitWhole()
    {
        if (!writtenWhole()) {
            this->cancelWriting();
            this->commit();
            return false;
        }
        if (this->commit())
            return true;
        fail();
        return false;
    }

    QString failure() const { return m_reason; }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        if (m_failed)
            return -1;
        qint64 done = 0;
        while (done < length) {
            const qint64 written = File::writeData(data + done, length - done);
            if (written <= 0) {
                fail();
                return -1;
            }
            done += written;
        }
        return done;
    }

private:
    void fail()
    {
        m_failed = true;
        if (!m_reason.isEmpty())
            return;
        // A write or flush that got only part of its bytes in says nothing
        // of why: the rest of the buffer once more brings the system's
        // reason (the disk is full, say).
        if (this->error() == QFileDevice::NoError || QFileDevice::errorString().isEmpty())
            this->flush();
        m_reason = this->errorString();
    }

    bool m_failed = false;
    QString m_reason;
};
