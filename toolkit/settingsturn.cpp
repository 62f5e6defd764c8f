#include "settingsturn.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Byte 0 guards the ticket count; ticket N is byte kFirstTicket + N.
const off_t kFirstTicket = 1;
// More tickets than any number of writers takes between two moments when
// nobody waits (the file goes then): a longer file is not one of ours.
const off_t kMaxTicket = off_t(1) << 40;

// Sets (or, with F_UNLCK, lets go) a lock on `length` bytes from `start`:
// 0 or the system's error.
int lockRange(int fd, short type, off_t start, off_t length, bool wait)
{
    struct flock range;
    std::memset(&range, 0, sizeof range);
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    int rc;
    do {
        rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

bool locksUnsupported(int error)
{
    return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file of `open` (fstat of a file open).
bool stillNamed(const QByteArray &path, const struct stat &open)
{
    struct stat named;
    return ::stat(path.constData(), &named) == 0 && sameFile(open, named);
}

QString systemError(const QByteArray &path, int error)
{
    return QStringLiteral("%1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
}

}

QString SettingsTurn::lockPath(const QString &settingsPath)
{
    const QFileInfo info(settingsPath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

SettingsTurn::SettingsTurn(const QString &settingsPath)
    : m_lockPath(QFile::encodeName(lockPath(settingsPath)))
{
    m_held = take();
}

SettingsTurn::~SettingsTurn()
{
    release();
}

bool SettingsTurn::take()
{
    for (;;) {
        const int fd = ::open(m_lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            m_error = systemError(m_lockPath, errno);
            return false;
        }
        struct stat st;
        const int opened = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
        if (opened != 0) {
            m_error = systemError(m_lockPath, opened);
            ::close(fd);
            return false;
        }

        // A ticket: the count read and raised under byte 0, the ticket's
        // own byte locked before others can see the count.
        int error = lockRange(fd, F_WRLCK, 0, 1, true);
        if (locksUnsupported(error)) {
            // No locks here: the file is of no use and goes again.
            if (stillNamed(m_lockPath, st))
                ::unlink(m_lockPath.constData());
            ::close(fd);
            return true;
        }
        off_t ticket = 0;
        if (error == 0 && ::fstat(fd, &st) != 0)
            error = errno;
        if (error == 0) {
            ticket = st.st_size;
            if (ticket >= kMaxTicket) {
                // Not a file of ours: it goes, and the turns start anew.
                if (stillNamed(m_lockPath, st))
                    ::unlink(m_lockPath.constData());
                ::close(fd);
                continue;
            }
            error = lockRange(fd, F_WRLCK, kFirstTicket + ticket, 1, false);
            if (error == 0 && ::ftruncate(fd, ticket + 1) != 0)
                error = errno;
            // A file that no writer has a ticket of (a full disk that does
            // not even take the count) is not left behind.
            if (error != 0 && ticket == 0 && stillNamed(m_lockPath, st))
                ::unlink(m_lockPath.constData());
            lockRange(fd, F_UNLCK, 0, 1, false);
        }
        if (error != 0) {
            m_error = systemError(m_lockPath, error);
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_ticket = ticket;

        // Every earlier ticket's byte let go: each of those writers has had
        // its turn, or has died.
        if (ticket > 0) {
            error = lockRange(fd, F_RDLCK, kFirstTicket, ticket, true);
            if (error != 0) {
                m_error = systemError(m_lockPath, error);
                release();
                return false;
            }
            lockRange(fd, F_UNLCK, kFirstTicket, ticket, false);
        }
        if (stillNamed(m_lockPath, st))
            return true;
        // The last writer before this one removed the file after this one
        // had opened it: the turns go on in a new file.
        release();
    }
}

void SettingsTurn::release()
{
    if (m_fd < 0)
        return;
    // Nobody took a ticket after this one: nobody waits, and the file goes.
    struct stat st;
    if (lockRange(m_fd, F_WRLCK, 0, 1, true) == 0 && ::fstat(m_fd, &st) == 0 && st.st_size == m_ticket + 1
        && stillNamed(m_lockPath, st))
        ::unlink(m_lockPath.constData());
    // Closing lets go of every lock of the file.
    ::close(m_fd);
    m_fd = -1;
}
