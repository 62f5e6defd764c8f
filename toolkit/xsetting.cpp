#include "xsetting.h"

#include "inicodec.h"
#include "settingsturn.h"
#include "toolkitflavour.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TALVERN_ORGANIZATION_DOMAIN
#define TALVERN_ORGANIZATION_DOMAIN "talvern.example"
#endif

// The store reads and writes the INI format itself, in memory, exactly as
// Qt does (inicodec.h): a QSettings user of the same file sees what the
// store wrote and the other way round. It never hands a change to a
// QSettings: Qt keeps a change it failed to write in its cache for that
// file and writes it later, unchecked, and it can leave its file cut short
// on a full disk while saying all is well. A change is made to what the
// file holds, checked to read back as written, and replaces the file whole
// (links followed, nothing left beside it) while the writer has the file's
// turn (settingsturn.h). Reads parse the file's bytes the same way, so that
// what was read always matches what is on the disk.

Q_LOGGING_CATEGORY(lcSettings, "talvern.settings", QtWarningMsg)

namespace {

const char kLastLocation[] = "last_location";

QMutex &storeMutex()
{
    static QMutex mutex;
    return mutex;
}

// When a file was last changed, in milliseconds (the precision QSettings
// compares); -1 when there is no such file.
qint64 changedAtMs(const struct stat &st)
{
    return st.st_mtim.tv_sec < 0 ? -1 : qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Reads the whole file: false when it is there but cannot be read; a
// missing file reads as no bytes. `changedMs` (when given) gets when it was
// last changed, -1 when it is missing.
bool readFile(const QString &path, QByteArray *bytes, qint64 *changedMs = nullptr)
{
    bytes->clear();
    if (changedMs)
        *changedMs = -1;
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (qint64(1) << 30);
    if (ok) {
        if (changedMs)
            *changedMs = changedAtMs(st);
        // One byte more than its length: a read that gets it all ends at once.
        bytes->resize(int(st.st_size) + 1);
        int done = 0;
        for (;;) {
            const ssize_t n = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            done += int(n);
            if (done == bytes->size())
                bytes->resize(done * 2);   // it grew meanwhile
        }
        bytes->resize(ok ? done : 0);
    }
    ::close(fd);
    return ok;
}

// What was last read or written of each settings file, by its path.
struct Known {
    QByteArray bytes;
    IniDocument settings;
};

// Kept until the process ends, never destroyed: a value may be of a type of
// a library that goes before the store's own globals when the process ends.
QHash<QString, Known> &knownFiles()
{
    static auto *files = new QHash<QString, Known>;
    return *files;
}

void remember(const QString &path, const QByteArray &bytes, const IniDocument &settings)
{
    QMutexLocker locker(&storeMutex());
    knownFiles().insert(path, Known{bytes, settings});
}

// What the file at `path` holds, `bytes` read now: parsed once while the
// bytes stay the same.
IniDocument settingsOf(const QString &path, const QByteArray &bytes)
{
    {
        QMutexLocker locker(&storeMutex());
        const auto known = knownFiles().constFind(path);
        if (known != knownFiles().constEnd() && known->bytes == bytes)
            return known->settings;
    }
    IniDocument settings(bytes);
    remember(path, bytes, settings);
    return settings;
}

// Whether a value read from the file is the one that was written. The store
// gives most values back as text, and an empty list as no value at all.
bool sameValue(const QVariant &read, const QVariant &written)
{
    if (read == written)
        return true;
    return !read.isValid() && written.canConvert<QStringList>() && written.toStringList().isEmpty();
}

bool sameSettings(const IniDocument &read, const IniDocument &written)
{
    const QMap<QString, QVariant> &r = read.values();
    const QMap<QString, QVariant> &w = written.values();
    if (r.size() != w.size())
        return false;
    for (auto i = r.cbegin(), j = w.cbegin(); i != r.cend(); ++i, ++j) {
        if (i.key() != j.key() || !sameValue(i.value(), j.value()))
            return false;
    }
    return true;
}

// A QSettings of the file, in this process or another one, reads it again
// only when its size or its time of change differ from what it read last.
// Files written within one tick of the system's clock get the same time:
// a file of the same size written so soon after the earlier one gets a time
// a millisecond later than the earlier one's.
void markChanged(const QString &path, qint64 earlierMs)
{
    struct stat st;
    if (earlierMs < 0 || ::stat(QFile::encodeName(path).constData(), &st) != 0 || changedAtMs(st) > earlierMs)
        return;
    const qint64 ms = earlierMs + 1;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ms / 1000);
    times[1].tv_nsec = long(ms % 1000) * 1000000;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Second names of the file that an earlier version of this store made while
// writing and left behind when it was stopped half way. This version makes
// none: they go with the first write of the file in each process.
void removeOldLeftovers(const QString &path)
{
    {
        static auto *done = new QSet<QString>;
        QMutexLocker locker(&storeMutex());
        if (done->contains(path))
            return;
        done->insert(path);
    }
    const QFileInfo info(path);
    static const QRegularExpression tagged(QStringLiteral("\\.(kept|check)-[0-9]+$"));
    const QStringList names = info.dir().entryList({info.fileName() + QStringLiteral(".kept-*"),
                                                    info.fileName() + QStringLiteral(".check-*")},
                                                   QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (tagged.match(name.mid(info.fileName().size())).hasMatch())
            QFile::remove(info.dir().filePath(name));
    }
}

}

XSetting::XSetting() = default;

XSetting::~XSetting() = default;

QString XSetting::applicationName() const
{
    return Toolkit::isTivolen() ? QStringLiteral("Tivolen") : QStringLiteral("vesk");
}

QString XSetting::organizationName() const
{
    return QStringLiteral("Talvern");
}

QString XSetting::organizationDomain() const
{
    return QStringLiteral(TALVERN_ORGANIZATION_DOMAIN);
}

void XSetting::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

void XSetting::applyNames() const
{
    QCoreApplication::setOrganizationName(organizationName());
    QCoreApplication::setOrganizationDomain(organizationDomain());
    QCoreApplication::setApplicationName(applicationName());
}

QString XSetting::filePath() const
{
    applyNames();
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).absoluteFilePath();
    // Where Qt keeps the user's settings of this format (QSettings::setPath()
    // and XDG_CONFIG_HOME taken into account), asked for a name that no
    // file has, so that Qt reads nothing of the store's own file.
    const QSettings probe(QSettings::defaultFormat(), QSettings::UserScope, QStringLiteral(".talvern-no-settings"));
    const QString folder = QFileInfo(probe.fileName()).absolutePath();
    return folder + QLatin1Char('/') + organizationName() + QLatin1Char('/') + applicationName()
        + QLatin1String(QSettings::defaultFormat() == QSettings::NativeFormat ? ".conf" : ".ini");
}

QVariant XSetting::value(const QString &key) const
{
    const QString path = filePath();
    QByteArray bytes;
    if (!readFile(path, &bytes) || bytes.isEmpty())
        return QVariant();
    return settingsOf(path, bytes).value(key);
}

bool XSetting::setValue(const QString &key, const QVariant &value)
{
    const QString path = filePath();
    if (IniDocument::normalizedKey(key).isEmpty())
        return false;
    // Writers of the same file, in this process or another one, one after
    // the other. The first one makes the folder.
    std::optional<SettingsTurn> turn;
    turn.emplace(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (!turn->isHeld() && !QFileInfo::exists(folder) && QDir().mkpath(folder))
        turn.emplace(path);
    if (!turn->isHeld()) {
        qCDebug(lcSettings) << "no turn at writing the settings:" << turn->error();
        return false;
    }
    removeOldLeftovers(path);

    qint64 earlierMs;
    QByteArray bytes;
    if (!readFile(path, &bytes, &earlierMs))
        return false;   // a file that cannot be read is not written over
    // What could be read of a malformed earlier file (a line cut short,
    // say) is written back with the new value.
    IniDocument settings = settingsOf(path, bytes);
    settings.setValue(key, value);
    const QByteArray written = settings.toBytes();
    // The new content must read back as it is meant.
    const IniDocument check(written);
    if (!sameSettings(check, settings)) {
        qCDebug(lcSettings) << "a value of" << key << "does not read back as written";
        return false;
    }
    QString reason;
    if (!WholeFile::write(path, written, &reason)) {
        qCDebug(lcSettings) << "settings not written:" << reason;
        return false;
    }
    markChanged(path, earlierMs);
    remember(path, written, check);
    return true;
}

QString XSetting::lastLocation() const
{
    return value(QLatin1String(kLastLocation)).toString();
}

bool XSetting::setLastLocation(const QString &filePath)
{
    return setValue(QLatin1String(kLastLocation), QFileInfo(filePath).absolutePath());
}
