#include "smalldisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const char kFiller[] = ".smalldisk-filler";

QString &namespaceError()
{
    static QString error = QStringLiteral("the process has no mount namespace of its own");
    return error;
}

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

SmallDisk::SmallDisk(const QString &folder, int sizeKb)
    : m_path(QDir(folder).absolutePath())
{
    if (!namespaceError().isEmpty()) {
        m_error = namespaceError();
        return;
    }
    if (!QDir().mkpath(m_path)) {
        m_error = QStringLiteral("cannot make the folder ") + m_path;
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(sizeKb) + "k";
    if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_error = systemError("no tmpfs (mount)");
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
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
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    static const QByteArray block(64 * 1024, '\0');
    qint64 size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n <= 0)
            break;
        size += n;
    }
    const bool full = errno == ENOSPC;
    const qint64 left = qint64(freeKb) * 1024;
    const bool ok = full && size >= left && ::ftruncate(fd, size - left) == 0;
    ::close(fd);
    return ok;
}

QStringList SmallDisk::entries() const
{
    QStringList names;
    const QDir root(m_path);
    QDirIterator it(m_path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(root.relativeFilePath(it.next()));
    names.removeAll(QLatin1String(kFiller));
    names.sort();
    return names;
}
