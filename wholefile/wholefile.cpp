#include "wholefile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WholeFile {

namespace {

// A new file is named after its target: "." NAME ".part-" and six letters
// or digits, NAME shortened so that the whole stays a valid file name.
const char kPartTag[] = ".part-";
const int kRandomLength = 6;
const int kMaxNameBytes = 200;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file that a write to `path` replaces: `path` itself or, where it is a
// symbolic link, the file the link names (links followed to the end; that
// file need not exist yet).
QByteArray resolved(const QByteArray &path)
{
    QByteArray current = path;
    // As many links as the system itself follows.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray link(qMax<qint64>(st.st_size, 0) + 256, '\0');
        const ssize_t n = ::readlink(current.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size())
            return current;
        link.truncate(int(n));
        current = link.startsWith('/') ? link : folderOf(current) + '/' + link;
    }
    return current;
}

QByteArray partPrefix(const QByteArray &name)
{
    return '.' + name.left(kMaxNameBytes) + kPartTag;
}

// Removes the new files of earlier writers of `name` in `folder` that are
// gone: a writer holds a lock on its file as long as it lives.
void removeLeftovers(const QByteArray &folder, const QByteArray &name)
{
    const QByteArray prefix = partPrefix(name);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (struct dirent *entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length != size_t(prefix.size() + kRandomLength) || std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

QByteArray randomLetters()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out(kRandomLength, 'x');
    for (int i = 0; i < kRandomLength; ++i)
        out[i] = letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return out;
}

QByteArray otherName(const QByteArray &target, const char *tag)
{
    return folderOf(target) + "/." + nameOf(target).left(kMaxNameBytes) + tag + randomLetters();
}

} // namespace

struct Set::Entry {
    QString given;
    QByteArray target;
    QByteArray staged;
    Checked<QFile> file;
    int fd = -1;
    bool existed = false;
    // While the files are put in place: the earlier target under a second
    // name (or "" when it was swapped into the staged name).
    QByteArray earlier;
    bool swapped = false;
    bool placed = false;
};

Set::Set() = default;

Set::~Set()
{
    drop();
}

QFile *Set::add(const QString &path)
{
    if (m_failed)
        return nullptr;
    if (path.isEmpty()) {
        failWith(path, systemReason(ENOENT));
        return nullptr;
    }
    auto entry = std::make_unique<Entry>();
    entry->given = path;
    entry->target = resolved(QFile::encodeName(path));

    struct stat st;
    if (::stat(entry->target.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            failWith(path, systemReason(EISDIR));
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            failWith(path, tr("not a regular file"));
            return nullptr;
        }
        // A file its owner made read-only is not replaced behind its back.
        if (::access(entry->target.constData(), W_OK) != 0) {
            failWithErrno(path);
            return nullptr;
        }
        entry->existed = true;
    } else if (errno != ENOENT) {
        failWithErrno(path);
        return nullptr;
    }

    const QByteArray folder = folderOf(entry->target);
    const QByteArray name = nameOf(entry->target);
    removeLeftovers(folder, name);
    const QByteArray prefix = folder + '/' + partPrefix(name);
    for (int attempt = 0; attempt < 100 && entry->fd < 0; ++attempt) {
        entry->staged = prefix + randomLetters();
        // 0666: a new file gets what the process's umask leaves of it.
        entry->fd = ::open(entry->staged.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (entry->fd < 0 && errno != EEXIST) {
            failWithErrno(path);
            return nullptr;
        }
    }
    if (entry->fd < 0) {
        failWith(path, systemReason(EEXIST));
        return nullptr;
    }
    // Held while this writer lives: the file is not a leftover.
    ::flock(entry->fd, LOCK_EX | LOCK_NB);
    if (entry->existed) {
        // Owner and group where this process may set them (a change of
        // owner drops the set-id bits, so the mode comes after).
        if (::fchown(entry->fd, st.st_uid, st.st_gid) != 0)
            (void)::fchown(entry->fd, uid_t(-1), st.st_gid);
        (void)::fchmod(entry->fd, st.st_mode & 07777);
    }
    if (!entry->file.open(entry->fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        const QString reason = entry->file.errorString();
        ::close(entry->fd);
        ::unlink(entry->staged.constData());
        failWith(path, reason);
        return nullptr;
    }
    m_entries.push_back(std::move(entry));
    return &m_entries.back()->file;
}

QString Set::stagedPath(const QFile *file) const
{
    for (const auto &entry : m_entries) {
        if (&entry->file == file)
            return QFile::decodeName(entry->staged);
    }
    return QString();
}

void Set::fail(const QString &path, const QString &reason)
{
    for (const auto &entry : m_entries) {
        if (entry->given == path && entry->file.hasFailed())
            return (void)failWith(path, entry->file.failure());
    }
    failWith(path, reason);
}

bool Set::failWith(const QString &path, const QString &reason)
{
    if (!m_failed) {
        m_failed = true;
        m_failedPath = path;
        m_reason = reason;
    }
    return false;
}

bool Set::failWithErrno(const QString &path)
{
    return failWith(path, systemReason(errno));
}

QString Set::failedPath() const
{
    return m_failedPath;
}

QString Set::reason() const
{
    return m_reason;
}

bool Set::flushToDisk()
{
    for (const auto &entry : m_entries) {
        if (!entry->file.writtenWhole())
            return failWith(entry->given, entry->file.failure());
        // Some file systems say only now that a write did not fit.
        if (::fsync(entry->fd) != 0)
            return failWithErrno(entry->given);
    }
    return true;
}

bool Set::putInPlace()
{
    // The earlier files stay open and locked while the files change
    // places: no leftover sweep of another writer takes one of them.
    std::vector<int> held;
    for (const auto &entry : m_entries) {
        if (!entry->existed)
            continue;
        const int fd = ::open(entry->target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            held.push_back(fd);
        }
    }
    const bool alone = m_entries.size() == 1;
    bool ok = true;
    for (const auto &entry : m_entries) {
        const char *staged = entry->staged.constData();
        const char *target = entry->target.constData();
        if (alone || !entry->existed) {
            // One file replaces its target in one step; a new one has no
            // earlier file to give back.
            if (::rename(staged, target) != 0) {
                ok = failWithErrno(entry->given);
                break;
            }
        } else if (::renameat2(AT_FDCWD, staged, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
            // The earlier file now has the staged name, ready to go back.
            entry->swapped = true;
        } else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            ok = failWithErrno(entry->given);
            break;
        } else {
            // Where the files cannot swap places in one step, the earlier
            // one moves aside first.
            entry->earlier = otherName(entry->target, ".old-");
            if (::rename(target, entry->earlier.constData()) != 0) {
                entry->earlier.clear();
                ok = failWithErrno(entry->given);
                break;
            }
            if (::rename(staged, target) != 0) {
                ok = failWithErrno(entry->given);
                ::rename(entry->earlier.constData(), target);
                entry->earlier.clear();
                break;
            }
        }
        entry->placed = true;
    }

    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        Entry &entry = **it;
        if (!entry.placed)
            continue;
        if (ok) {
            // The earlier files go.
            if (entry.swapped)
                ::unlink(entry.staged.constData());
            else if (!entry.earlier.isEmpty())
                ::unlink(entry.earlier.constData());
            entry.staged.clear();
        } else if (entry.swapped) {
            // Swapped back: the new file has its staged name again and goes
            // with the others.
            ::renameat2(AT_FDCWD, entry.staged.constData(), AT_FDCWD, entry.target.constData(), RENAME_EXCHANGE);
        } else {
            if (!entry.earlier.isEmpty())
                ::rename(entry.earlier.constData(), entry.target.constData());
            else
                ::unlink(entry.target.constData());
            entry.staged.clear();
        }
    }
    for (int fd : held)
        ::close(fd);
    return ok;
}

bool Set::commit()
{
    const bool ok = !m_failed && flushToDisk() && putInPlace();
    drop();
    return ok;
}

void Set::drop()
{
    for (const auto &entry : m_entries) {
        entry->file.close();
        if (!entry->staged.isEmpty())
            ::unlink(entry->staged.constData());
        ::close(entry->fd);
    }
    m_entries.clear();
}

bool write(const QString &path, const QByteArray &bytes, QString *reason)
{
    Set set;
    if (QFile *file = set.add(path))
        file->write(bytes);
    if (set.commit())
        return true;
    if (reason)
        *reason = set.reason();
    return false;
}

}
