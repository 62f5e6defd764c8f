#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A small file system for tests of writes on a full disk: a tmpfs mounted
// over a folder of the test, in a mount namespace of the test process's own,
// so that nothing outside the process sees it and it goes with the process.
// Needs root (as the test run has); tests skip where it cannot be had.
//
//     // at file scope: runs before main(), while the process has one thread
//     static const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();
//     ...
//     SmallDisk disk(prog.filePath("reports"), 256);
//     if (!disk.isMounted())
//         QSKIP(qPrintable(disk.error()));
//     QVERIFY(prog.writeFile("reports/a.xml", earlier));
//     QVERIFY(disk.leaveFree(24));                   // 24 KB left
//     ... the write under test ...
//     QCOMPARE(disk.entries(), QStringList{"a.xml"});  // nothing else left behind
class SmallDisk
{
public:
    // The two ways a write meets a full disk, for the rows of a test table:
    // over 100 KB with 24 KB left (a write that large goes straight to the
    // disk, which takes only part of it) and just under 16 KB with 8 KB left
    // (a write that small is buffered, and only the flush finds out).
    struct Case {
        const char *name;
        int bytes;
        int freeKb;
    };
    static QList<Case> cases();
    // The system's text for a full disk, as the failures give it.
    static QString noSpaceText();

    // Gives the process a mount namespace of its own whose mounts do not
    // reach the rest of the system. The kernel allows this only while the
    // process has a single thread. False when it cannot be had; error() of
    // each SmallDisk then says why.
    static bool enterOwnMountNamespace();

    // What the disk is: a tmpfs, or an exFAT file system (no hard links,
    // no owners or access rights of its own) on an image file through a
    // loop device and Debian's exfat-fuse.
    enum Kind { Tmpfs, Exfat };

    // Mounts a disk of `sizeKb` KB over `folder` (created when missing);
    // what the folder held is hidden until the disk goes. An exFAT disk is
    // at least 4 MB (smaller sizes are taken as 4 MB).
    SmallDisk(const QString &folder, int sizeKb, Kind kind = Tmpfs);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const;
    // Why there is no disk; "" when it is mounted.
    QString error() const;
    QString path() const;

    // Fills the disk with a file of its own so that `freeKb` KB (a multiple
    // of 4: the disk counts in pages) are left; 0 fills it up.
    bool leaveFree(int freeKb);
    // The files on the disk, hidden ones too, as paths relative to it in
    // name order (folders are not listed); the filling file is not among them.
    QStringList entries() const;

private:
    void mountExfat(int sizeKb);

    QString m_path;
    QString m_image;
    QString m_error;
    bool m_mounted = false;
};
