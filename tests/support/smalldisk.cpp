/*
 * Provides a disk of known size and then uses it up to a chosen remainder. The process must first
 * have entered its own mount namespace; until then the constructor refuses to mount and reports
 * the stored reason. A tmpfs needs one mount call, while exFAT goes through an image file, a loop
 * device and two outside tools. Failures set the error text and leave the object unmounted, and
 * the destructor undoes whatever had been set up.
 */
#include "smalldisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const char kFiller[] = ".smalldisk-filler";

// One text for the whole process, where empty means that the namespace is ready. As a local static
// it is initialised on first use, so it also works from initialisers that run before main().
QString &namespaceError()
{
    static QString error = QStringLiteral("the process has no mount namespace of its own");
    return error;
}

// Call it directly after the failed system call, since later calls may overwrite errno.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}

QList<SmallDisk::Case> SmallDisk::cases()
{
    return {{"over 100 KB, 24 KB left", 110 * 1024, 24}, {"just under 16 KB, 8 KB left", 16 * 1024 - 100, 8}};
}

QString SmallDisk::noSpaceText()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

bool SmallDisk::enterOwnMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        namespaceError() = systemError("no mount namespace of its own (unshare)");
        return false;
    }
    // Mounts made here must not spread to the namespace the process came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        namespaceError() = systemError("the mounts cannot be made private");
        return false;
    }
    namespaceError().clear();
    return true;
}

SmallDisk::SmallDisk(const QString &folder, int sizeKb, Kind kind)
    : m_path(QDir(folder).absolutePath())
{
    // Without a private namespace the mount would show up in the rest of the system, so none is
    // tried.
    if (!namespaceError().isEmpty()) {
        m_error = namespaceError();
        return;
    }
    if (!QDir().mkpath(m_path)) {
        m_error = QStringLiteral("cannot make the folder ") + m_path;
        return;
    }
    if (kind == Exfat) {
        mountExfat(sizeKb);
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(sizeKb) + "k";
    if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_error = systemError("no tmpfs (mount)");
        return;
    }
    m_mounted = true;
}

void SmallDisk::mountExfat(int sizeKb)
{
    // The sbin folders are searched first because they are often missing from an ordinary user's
    // PATH.
    for (const char *tool : {"mkfs.exfat", "mount.exfat-fuse"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty()
            && QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            m_error = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            return;
        }
    }
    QTemporaryFile image(QDir::tempPath() + QStringLiteral("/smalldisk-XXXXXX.img"));
    // The image must outlive this local object, so the destructor of the disk removes it instead.
    image.setAutoRemove(false);
    // A request for 256 KB gives max(256, 4096) * 1024 = 4194304 bytes.
    if (!image.open() || !image.resize(qint64(qMax(sizeKb, 4096)) * 1024)) {
        m_error = QStringLiteral("no image file: ") + image.errorString();
        return;
    }
    // Stored before the steps that can still fail, so the image is removed after a failed mount
    // too.
    m_image = image.fileName();
    image.close();
    QProcess mkfs;
    mkfs.start(QStringLiteral("mkfs.exfat"), {QStringLiteral("-c"), QStringLiteral("4K"), m_image});
    if (!mkfs.waitForFinished(60000) || mkfs.exitCode() != 0) {
        m_error = QStringLiteral("mkfs.exfat failed: ") + QString::fromLocal8Bit(mkfs.readAllStandardError());
        return;
    }

    // A loop device that lets go of itself once the file system's process
    // has closed it (when the disk is unmounted).
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        m_error = systemError("no loop devices (/dev/loop-control)");
        return;
    }
    const int imageFd = ::open(QFile::encodeName(m_image).constData(), O_RDWR | O_CLOEXEC);
    int loop = -1;
    QByteArray device;
    // Another process may take the free device first: ask again.
    for (int attempt = 0; attempt < 20 && loop < 0 && imageFd >= 0; ++attempt) {
        // This only names a free device and does not reserve it; LOOP_SET_FD below is what claims
        // it.
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0)
            break;
        device = "/dev/loop" + QByteArray::number(number);
        loop = ::open(device.constData(), O_RDWR | O_CLOEXEC);
        // A failure here usually means that another process claimed the device in between. The
        // descriptor is closed and the loop asks for a new number, up to 20 times.
        if (loop >= 0 && ::ioctl(loop, LOOP_SET_FD, imageFd) != 0) {
            ::close(loop);
            loop = -1;
        }
    }
    if (loop < 0) {
        // The text is made before the descriptors are closed, while errno still belongs to the
        // failure.
        m_error = systemError("no free loop device");
    } else {
        struct loop_info64 info;
        std::memset(&info, 0, sizeof info);
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        ::ioctl(loop, LOOP_SET_STATUS64, &info);
    }
    // The loop device keeps its own reference to the image, so this descriptor is no longer
    // needed.
    if (imageFd >= 0)
        ::close(imageFd);
    ::close(control);
    if (loop < 0)
        return;
    QProcess mount;
    mount.start(QStringLiteral("mount.exfat-fuse"), {QFile::decodeName(device), m_path});
    // `loop` stays open until the mount tool has finished: with autoclear set, closing the last
    // user of the device would detach the image before the file system had opened it.
    const bool mounted = mount.waitForFinished(60000) && mount.exitCode() == 0;
    ::close(loop);
    if (!mounted) {
        m_error = QStringLiteral("mount.exfat-fuse failed: ") + QString::fromLocal8Bit(mount.readAllStandardError());
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // A lazy unmount takes the disk out of the folder at once, even if a file on it is still open.
    // It comes before the image is removed.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    if (!m_image.isEmpty())
        QFile::remove(m_image);
}

bool SmallDisk::isMounted() const
{
    return m_mounted;
}

QString SmallDisk::error() const
{
    return m_error;
}

QString SmallDisk::path() const
{
    return m_path;
}

bool SmallDisk::leaveFree(int freeKb)
{
    if (!m_mounted)
        return false;
    const QByteArray filler = QFile::encodeName(m_path + QLatin1Char('/') + QLatin1String(kFiller));
    // Truncating lets a second call start from an empty filler and set a new remainder.
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    static const char block[64 * 1024] = {};
    qint64 size = 0;
    // Smaller writes at the end: some file systems take nothing of a write
    // that does not fit whole.
    for (size_t chunk = sizeof block; chunk >= 512; chunk /= 8) {
        for (;;) {
            const ssize_t n = ::write(fd, block, chunk);
            if (n <= 0)
                break;
            size += n;
        }
    }
    // The last write of the loop failed, and errno still holds its reason. Anything other than a
    // full disk means that the free space is unknown, so the call fails.
    const bool full = errno == ENOSPC;
    const qint64 left = qint64(freeKb) * 1024;
    // The space is given back by shortening the filler: with 262144 bytes written and 24 KB
    // wanted, it is cut to 237568. A disk that took less than the wanted remainder gives false.
    const bool ok = full && size >= left && ::ftruncate(fd, size - left) == 0;
    ::close(fd);
    return ok;
}

QStringList SmallDisk::entries() const
{
    QStringList names;
    const QDir root(m_path);
    // Hidden files are included so that temporary files left behind by a write are found as well.
    QDirIterator it(m_path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(root.relativeFilePath(it.next()));
    names.removeAll(QLatin1String(kFiller));
    names.sort();
    return names;
}
