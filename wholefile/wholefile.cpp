#include "wholefile.h"

#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace WholeFile {

namespace {

// The files a writer makes beside a target are named after it: "." NAME
// TAG and six letters or digits, NAME shortened so that the whole stays a
// valid file name. New files are tagged ".part-", copies of earlier files
// kept while a set is put in place ".old-".
const char kPartTag[] = ".part-";
const char kOldTag[] = ".old-";
const int kRandomLength = 6;
const int kMaxNameBytes = 200;
// As many symbolic links as the system itself follows in one path.
const int kMaxLinks = 40;

const char kAccessAcl[] = "system.posix_acl_access";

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

// At most kMaxNameBytes of `name`, never half of a (UTF-8) character.
QByteArray shortened(const QByteArray &name)
{
    if (name.size() <= kMaxNameBytes)
        return name;
    int end = kMaxNameBytes;
    while (end > 0 && (uchar(name.at(end)) & 0xC0) == 0x80)
        --end;
    return name.left(end);
}

QByteArray ownPrefix(const QByteArray &name, const char *tag)
{
    return '.' + shortened(name) + tag;
}

QString folderText(const QByteArray &folder)
{
    return QFile::decodeName(folder);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A folder that has the sticky bit and that other users may write (/tmp,
// say): there a user may only remove or replace names of their own, and
// another user may have put a name first. The writer follows a link there,
// or replaces a file, only when it belongs to the writing user or to the
// folder's owner, as a plain write on a protected system does.
bool mayFollowLink(const struct stat &link, const struct stat &folder)
{
    if (!(folder.st_mode & S_ISVTX) || !(folder.st_mode & S_IWOTH))
        return true;
    return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// 0 when the file may be replaced in its folder, else the system's error
// for the refusal.
int replaceRefusal(const struct stat &file, const struct stat &folder)
{
    if (!(folder.st_mode & S_ISVTX))
        return 0;
    const uid_t me = ::geteuid();
    if (file.st_uid == me)
        return 0;
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) && file.st_uid != folder.st_uid)
        return EACCES;
    // The system's own rule for a sticky folder: only the file's or the
    // folder's owner replaces a name there.
    if (me != 0 && folder.st_uid != me)
        return EPERM;
    return 0;
}

// The file that a write to `path` replaces: every symbolic link on the way
// followed (the last name need not exist yet). False, with `reason`, when a
// link may not be followed or there are too many.
bool resolve(const QByteArray &path, QByteArray *target, QString *reason)
{
    QByteArray done;   // resolved so far, without a trailing '/'; "" is the root
    if (!path.startsWith('/')) {
        char *cwd = ::getcwd(nullptr, 0);
        if (!cwd) {
            *reason = systemReason(errno);
            return false;
        }
        done = cwd;
        ::free(cwd);
        if (done == "/")
            done.clear();
    }
    QList<QByteArray> todo = path.split('/');
    std::reverse(todo.begin(), todo.end());
    int links = 0;
    while (!todo.isEmpty()) {
        const QByteArray part = todo.takeLast();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            done = done.left(qMax(0, done.lastIndexOf('/')));
            continue;
        }
        const QByteArray next = done + '/' + part;
        struct stat st;
        if (::lstat(next.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            // Not a link (or not there: making the file there says why).
            done = next;
            continue;
        }
        if (++links > kMaxLinks) {
            *reason = systemReason(ELOOP);
            return false;
        }
        const QByteArray folder = done.isEmpty() ? QByteArray("/") : done;
        struct stat folderSt;
        if (::stat(folder.constData(), &folderSt) == 0 && !mayFollowLink(st, folderSt)) {
            *reason = QCoreApplication::translate("WholeFile", "%1 (following a symbolic link of another user in the shared folder %2)")
                          .arg(systemReason(EACCES), folderText(folder));
            return false;
        }
        QByteArray link(int(qMax<qint64>(st.st_size, 0)) + 256, '\0');
        const ssize_t n = ::readlink(next.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size()) {
            *reason = systemReason(n < 0 ? errno : EINVAL);
            return false;
        }
        link.truncate(int(n));
        if (link.startsWith('/'))
            done.clear();
        // The link's parts come next, in order.
        const QList<QByteArray> parts = link.split('/');
        for (auto it = parts.crbegin(); it != parts.crend(); ++it)
            todo.append(*it);
    }
    *target = done.isEmpty() ? QByteArray("/") : done;
    return true;
}

QByteArray randomLetters()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out(kRandomLength, 'x');
    for (int i = 0; i < kRandomLength; ++i)
        out[i] = letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return out;
}

// Removes what earlier writers of `name` in the folder left there (new
// files, copies) when they are gone: a writer holds a lock on each of its
// files as long as it lives.
void removeLeftovers(int dirFd, const QByteArray &name)
{
    const QByteArray prefixes[] = {ownPrefix(name, kPartTag), ownPrefix(name, kOldTag)};
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    while (struct dirent *entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        bool ours = false;
        for (const QByteArray &prefix : prefixes) {
            ours = ours
                || (length == size_t(prefix.size() + kRandomLength)
                    && std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0);
        }
        if (!ours)
            continue;
        const int file = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            continue;
        struct stat st;
        struct stat named;
        if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && ::flock(file, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, named)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(file);
    }
    ::closedir(dir);
}

// Makes a file of this writer's own in the folder, named after `name` with
// `tag`, and locks it: no other writer's sweep takes it. Its name goes to
// `made`. -1 with `reason` when it cannot be made.
int makeOwnFile(int dirFd, const QByteArray &folder, const QByteArray &name, const char *tag, mode_t mode,
                QByteArray *made, QString *reason)
{
    const QByteArray prefix = ownPrefix(name, tag);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = prefix + randomLetters();
        const int fd = ::openat(dirFd, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (errno == EACCES || errno == EPERM) {
                *reason = QCoreApplication::translate("WholeFile", "%1 (making a new file in the folder %2)")
                              .arg(systemReason(errno), folderText(folder));
            } else {
                *reason = systemReason(errno);
            }
            return -1;
        }
        // Another writer's sweep may have found the file before it was
        // locked; then it is that writer's to remove, and this one makes
        // another.
        struct stat st;
        struct stat named;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0
            && ::fstatat(dirFd, candidate.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, named)) {
            *made = candidate;
            return fd;
        }
        ::close(fd);
    }
    *reason = systemReason(EEXIST);
    return -1;
}

// The group class bits that an access ACL really grants: the owning group's
// entry as far as the mask lets it through. -1 when `acl` is not one.
int grantedGroupBits(const QByteArray &acl)
{
    // A version word, then entries of a tag, the rights and an id.
    enum { GroupObject = 0x04, Mask = 0x10 };
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0)
        return -1;
    int group = -1;
    int mask = 7;
    for (int at = 4; at + 8 <= acl.size(); at += 8) {
        quint16 tag;
        quint16 rights;
        std::memcpy(&tag, acl.constData() + at, 2);
        std::memcpy(&rights, acl.constData() + at + 2, 2);
        if (tag == GroupObject)
            group = rights & 7;
        else if (tag == Mask)
            mask = rights & 7;
    }
    return group < 0 ? -1 : (group & mask);
}

QByteArray attribute(const QByteArray &path, const char *name)
{
    const ssize_t size = ::lgetxattr(path.constData(), name, nullptr, 0);
    if (size < 0)
        return QByteArray();
    QByteArray value(int(size), '\0');
    const ssize_t n = ::lgetxattr(path.constData(), name, value.data(), size_t(value.size()));
    return n < 0 ? QByteArray() : value.left(int(n));
}

// Gives the new file `fd` what the earlier file at `from` had: owner and
// group where this process may set them, extended attributes (its ACL
// among them) and every mode bit. Where its ACL cannot be set, the group
// gets no more than the ACL granted it.
void copyAccess(const QByteArray &from, const struct stat &st, int fd)
{
    // A change of owner drops the set-id bits: the mode comes last.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), st.st_gid);

    bool hadAcl = false;
    bool aclKept = false;
    QByteArray acl;
    const ssize_t size = ::llistxattr(from.constData(), nullptr, 0);
    if (size > 0) {
        QByteArray names(int(size), '\0');
        const ssize_t n = ::llistxattr(from.constData(), names.data(), size_t(names.size()));
        for (const QByteArray &name : names.left(int(qMax<ssize_t>(n, 0))).split('\0')) {
            if (name.isEmpty())
                continue;
            const QByteArray value = attribute(from, name.constData());
            const bool isAcl = name == kAccessAcl;
            const bool set = ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) == 0;
            if (isAcl) {
                hadAcl = true;
                aclKept = set;
                acl = value;
            }
        }
    }
    // No ACL of the folder's defaults where the earlier file had none.
    if (!hadAcl)
        (void)::fremovexattr(fd, kAccessAcl);

    mode_t mode = st.st_mode & 07777;
    if (hadAcl && !aclKept) {
        // With an ACL the group bits are its mask, which may grant the
        // owning group more than it had.
        const int group = grantedGroupBits(acl);
        mode = (mode & ~mode_t(S_IRWXG)) | (group < 0 ? 0 : mode_t(group) << 3);
    }
    (void)::fchmod(fd, mode);
}

} // namespace

struct Set::Entry {
    QString given;
    QByteArray target;   // the file replaced, links followed
    QByteArray name;     // its name in its folder
    int dirFd = -1;      // its folder
    QByteArray staged;   // the new file's name in the folder ("" when it has none)
    Checked<QFile> file;
    int fd = -1;
    bool existed = false;
    bool scratch = false;
    struct stat earlierStat;
    // While the files are put in place: the copy of the earlier file (where
    // files cannot swap places), or the earlier file swapped into the
    // staged name.
    QByteArray earlier;
    int earlierFd = -1;
    bool swapped = false;
    bool placed = false;
};

Set::Set() = default;

Set::~Set()
{
    drop();
}

bool Set::prepare(Entry &entry, const QString &path)
{
    entry.given = path;
    if (path.isEmpty())
        return failWith(path, systemReason(ENOENT));
    QString why;
    if (!resolve(QFile::encodeName(path), &entry.target, &why))
        return failWith(path, why);
    entry.name = nameOf(entry.target);
    const QByteArray folder = folderOf(entry.target);
    entry.dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (entry.dirFd < 0)
        return failWithErrno(path);
    return true;
}

QFile *Set::add(const QString &path)
{
    if (m_failed)
        return nullptr;
    auto entry = std::make_unique<Entry>();
    if (!prepare(*entry, path)) {
        closeEntry(*entry);
        return nullptr;
    }
    const QByteArray folder = folderOf(entry->target);
    const QByteArray &name = entry->name;

    struct stat &st = entry->earlierStat;
    if (::fstatat(entry->dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            failWith(path, systemReason(EISDIR));
        } else if (!S_ISREG(st.st_mode)) {
            failWith(path, tr("not a regular file"));
        } else {
            struct stat folderSt;
            const int refusal = ::fstat(entry->dirFd, &folderSt) == 0 ? replaceRefusal(st, folderSt) : 0;
            if (refusal) {
                failWith(path, tr("%1 (replacing a file of another user in the shared folder %2)")
                                   .arg(systemReason(refusal), folderText(folder)));
            } else if (::faccessat(entry->dirFd, name.constData(), W_OK, AT_EACCESS) != 0) {
                // A file its owner made read-only is not replaced behind its back.
                failWithErrno(path);
            } else {
                entry->existed = true;
            }
        }
        if (!entry->existed) {
            closeEntry(*entry);
            return nullptr;
        }
    } else if (errno != ENOENT) {
        failWithErrno(path);
        closeEntry(*entry);
        return nullptr;
    }

    removeLeftovers(entry->dirFd, name);
    QString why;
    // 0666: a new file gets what the process's umask leaves of it.
    entry->fd = makeOwnFile(entry->dirFd, folder, name, kPartTag, 0666, &entry->staged, &why);
    if (entry->fd < 0) {
        failWith(path, why);
        closeEntry(*entry);
        return nullptr;
    }
    if (entry->existed)
        copyAccess(entry->target, st, entry->fd);
    if (!entry->file.open(entry->fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        failWith(path, entry->file.errorString());
        closeEntry(*entry);
        return nullptr;
    }
    m_entries.push_back(std::move(entry));
    return &m_entries.back()->file;
}

Checked<QFile> *Set::scratch(const QString &path)
{
    if (m_failed)
        return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->scratch = true;
    bool ok = prepare(*entry, path);
    if (ok) {
        // A file without a name where the file system has them: nothing is
        // left of it, whatever happens to the process.
        entry->fd = ::openat(entry->dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        QString why;
        if (entry->fd < 0)
            entry->fd = makeOwnFile(entry->dirFd, folderOf(entry->target), entry->name, kPartTag, 0600, &entry->staged, &why);
        ok = entry->fd >= 0
            && entry->file.open(entry->fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    }
    if (!ok) {
        // The set itself does not fail for want of it: the writer may keep
        // what it needs elsewhere.
        closeEntry(*entry);
        m_failed = false;
        m_failedPath.clear();
        m_reason.clear();
        return nullptr;
    }
    m_entries.push_back(std::move(entry));
    return &m_entries.back()->file;
}

QString Set::stagedPath(const QFile *file) const
{
    for (const auto &entry : m_entries) {
        if (&entry->file == file && !entry->staged.isEmpty())
            return QFile::decodeName(folderOf(entry->target) + '/' + entry->staged);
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
        if (entry->scratch)
            continue;
        if (!entry->file.writtenWhole())
            return failWith(entry->given, entry->file.failure());
        // Some file systems say only now that a write did not fit.
        if (::fsync(entry->fd) != 0)
            return failWithErrno(entry->given);
    }
    return true;
}

bool Set::keepCopyOfEarlier(Entry &entry)
{
    QString why;
    entry.earlierFd = makeOwnFile(entry.dirFd, folderOf(entry.target), entry.name, kOldTag, 0600, &entry.earlier, &why);
    if (entry.earlierFd < 0) {
        entry.earlier.clear();
        return failWith(entry.given, why);
    }
    const int from = ::openat(entry.dirFd, entry.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = from >= 0;
    int error = errno;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(entry.earlierFd, buffer + done, size_t(n - done));
            if (w > 0)
                done += w;
            else if (w < 0 && errno == EINTR)
                continue;
            else {
                error = w < 0 ? errno : ENOSPC;
                ok = false;
            }
        }
    }
    if (from >= 0)
        ::close(from);
    if (ok) {
        copyAccess(entry.target, entry.earlierStat, entry.earlierFd);
        const struct timespec times[2] = {entry.earlierStat.st_atim, entry.earlierStat.st_mtim};
        (void)::futimens(entry.earlierFd, times);
        if (::fsync(entry.earlierFd) != 0) {
            error = errno;
            ok = false;
        }
    }
    if (!ok) {
        ::unlinkat(entry.dirFd, entry.earlier.constData(), 0);
        ::close(entry.earlierFd);
        entry.earlierFd = -1;
        entry.earlier.clear();
        return failWith(entry.given, systemReason(error));
    }
    return true;
}

bool Set::putInPlace()
{
    // The earlier files stay open and locked while the files change
    // places: no leftover sweep of another writer takes one of them once it
    // has the staged name.
    std::vector<int> held;
    for (const auto &entry : m_entries) {
        if (entry->scratch || !entry->existed)
            continue;
        const int fd = ::openat(entry->dirFd, entry->name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            held.push_back(fd);
        }
    }
    const size_t files = size_t(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &e) { return !e->scratch; }));
    bool ok = true;
    for (const auto &entry : m_entries) {
        if (entry->scratch)
            continue;
        const int dir = entry->dirFd;
        const char *staged = entry->staged.constData();
        const char *target = entry->name.constData();
        struct stat now;
        if (::fstatat(dir, target, &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(now.st_mode)) {
            // Something else took the file's name meanwhile: it is not
            // swapped away nor replaced.
            ok = failWith(entry->given, S_ISDIR(now.st_mode) ? systemReason(EISDIR) : tr("not a regular file"));
            break;
        }
        if (files == 1 || !entry->existed) {
            // One file replaces its target in one step; a new one has no
            // earlier file to give back.
            if (::renameat(dir, staged, dir, target) != 0) {
                ok = failWithErrno(entry->given);
                break;
            }
        } else if (::renameat2(dir, staged, dir, target, RENAME_EXCHANGE) == 0) {
            // The earlier file now has the staged name, ready to go back.
            entry->swapped = true;
        } else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            ok = failWithErrno(entry->given);
            break;
        } else {
            // Where files cannot swap places in one step, the earlier bytes
            // are kept in a copy, and the new file replaces the target in
            // one step: the target is never missing.
            if (!keepCopyOfEarlier(*entry)) {
                ok = false;
                break;
            }
            if (::renameat(dir, staged, dir, target) != 0) {
                ok = failWithErrno(entry->given);
                break;
            }
        }
        entry->placed = true;
    }

    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        Entry &entry = **it;
        if (entry.scratch)
            continue;
        if (!entry.placed) {
            // A copy made for a file that was not put in place.
            if (!entry.earlier.isEmpty())
                ::unlinkat(entry.dirFd, entry.earlier.constData(), 0);
            entry.earlier.clear();
            continue;
        }
        if (ok) {
            // The earlier files go.
            if (entry.swapped)
                ::unlinkat(entry.dirFd, entry.staged.constData(), 0);
            else if (!entry.earlier.isEmpty())
                ::unlinkat(entry.dirFd, entry.earlier.constData(), 0);
            entry.staged.clear();
        } else if (entry.swapped) {
            // Swapped back: the new file has its staged name again and goes
            // with the others.
            ::renameat2(entry.dirFd, entry.staged.constData(), entry.dirFd, entry.name.constData(), RENAME_EXCHANGE);
        } else {
            if (!entry.earlier.isEmpty())
                ::renameat(entry.dirFd, entry.earlier.constData(), entry.dirFd, entry.name.constData());
            else
                ::unlinkat(entry.dirFd, entry.name.constData(), 0);
            entry.staged.clear();
        }
        entry.earlier.clear();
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

void Set::closeEntry(Entry &entry)
{
    entry.file.close();
    if (entry.dirFd >= 0) {
        if (!entry.staged.isEmpty())
            ::unlinkat(entry.dirFd, entry.staged.constData(), 0);
        if (!entry.earlier.isEmpty())
            ::unlinkat(entry.dirFd, entry.earlier.constData(), 0);
        ::close(entry.dirFd);
    }
    if (entry.fd >= 0)
        ::close(entry.fd);
    if (entry.earlierFd >= 0)
        ::close(entry.earlierFd);
    entry.dirFd = entry.fd = entry.earlierFd = -1;
}

void Set::drop()
{
    for (const auto &entry : m_entries)
        closeEntry(*entry);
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
