#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>
#include <vector>

// Files replaced whole or not at all, alone or several together. Both the
// programs (through the toolkit) and the report engine write their files
// through this.
namespace WholeFile {

// A file (QFile, QTemporaryFile) whose writes count only when every byte
// reached it. Qt answers a write that got only part of its bytes in (the
// disk filled up half way) with the count of what got in and no error, and
// streams and image writers on top of it never notice. Here the rest of
// such a write is tried once more, which either gets in or fails with the
// system's reason; a write that still falls short fails, and so does every
// write after it.
template <class File>
class Checked : public File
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

    bool hasFailed() const { return m_failed; }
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
        m_reason = this->errorString();
        // A flush that got only part of the buffer in has no reason of its
        // own: the rest of the buffer once more brings the system's (the
        // disk is full, say).
        if (this->error() == QFileDevice::NoError || m_reason == QIODevice::tr("Unknown error")) {
            this->unsetError();
            if (!this->flush() && this->error() != QFileDevice::NoError)
                m_reason = this->errorString();
        }
    }

    bool m_failed = false;
    QString m_reason;
};

// Files that replace their targets together: each is written to a new file
// beside its target, and only when every byte of every one of them reached
// the disk are they put in place, all of them; otherwise none is, and every
// target is as it was.
//
//     WholeFile::Set files;
//     QFile *page = files.add(path);          // nullptr: files.reason() says why
//     ... write to page, add and write more ...
//     if (!files.commit())
//         report(files.failedPath(), files.reason());
//
// A target that is a symbolic link keeps the link: the file it names is
// replaced. In a shared folder (sticky, and others may write it, as /tmp) a
// link is followed, and a file replaced, only when it belongs to the
// writing user or to the folder's owner: another user may have put the name
// there first. A replaced file keeps its access rights: every mode bit, its
// ACL and other extended attributes, and, where the writer may set them,
// its owner and group (where its ACL cannot be set, the group gets no more
// than the ACL granted it); a new file gets the rights any new file of the
// process gets. A second hard link of a replaced file keeps the earlier
// content. At every moment each target is its earlier or its new file,
// never missing, also where files cannot swap places in one step (exFAT):
// the earlier bytes are then kept in a copy until all are in place. Files
// that a process left beside a target when it died while writing it are
// removed when the target is next written.
class Set
{
    Q_DECLARE_TR_FUNCTIONS(WholeFile)
public:
    Set();
    ~Set();
    Set(const Set &) = delete;
    Set &operator=(const Set &) = delete;

    // Starts the file that replaces `path`: the device to write it through
    // (open for reading and writing, at its start), owned by the set. Null
    // when the file cannot be made here (the folder is missing or cannot be
    // written, `path` is a folder or a file that may not be written): the
    // set has then failed.
    QFile *add(const QString &path);
    // The name of the new file that `file` (from add()) writes, for writers
    // that open a file by its name.
    QString stagedPath(const QFile *file) const;
    // A file of the writer's own beside the target of `path`, open for
    // reading and writing, for what it must keep until the end (a part of
    // a file that is written last, say). It replaces nothing and goes with
    // the set; where the file system gives it a name, the next write of
    // `path` removes it when this process was stopped. Null when it cannot
    // be made; the set goes on.
    Checked<QFile> *scratch(const QString &path);

    // Fails the set for the file started for `path`, e.g. when a writer that
    // wrote it by name left it incomplete. A failed write to the file gives
    // its own reason instead.
    void fail(const QString &path, const QString &reason);
    // The path (as given to add()) that failed and why, e.g. "No space left
    // on device".
    QString failedPath() const;
    QString reason() const;

    // Puts every file in place of its target, all or none; false when a
    // file did not reach the disk whole or could not be put in place. The
    // set is empty afterwards either way.
    bool commit();

private:
    // Removes the files started so far; the targets stay as they were.
    void drop();
    struct Entry;
    bool prepare(Entry &entry, const QString &path);
    void closeEntry(Entry &entry);
    bool failWith(const QString &path, const QString &reason);
    bool failWithErrno(const QString &path);
    bool flushToDisk();
    bool keepCopyOfEarlier(Entry &entry);
    bool putInPlace();

    std::vector<std::unique_ptr<Entry>> m_entries;
    QString m_failedPath;
    QString m_reason;
    bool m_failed = false;
};

// Replaces the file at `path` with `bytes`, whole or not at all (a set of
// one file). On failure `reason` (when given) holds the system's reason.
bool write(const QString &path, const QByteArray &bytes, QString *reason = nullptr);

}
