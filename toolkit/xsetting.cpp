#include "xsetting.h"

#include "toolkitflavour.h"
#include "wholefile.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#ifndef TALVERN_ORGANIZATION_DOMAIN
#define TALVERN_ORGANIZATION_DOMAIN "talvern.example"
#endif

// The store never hands a change to a QSettings of the settings file itself:
// Qt keeps a change it failed to write in its cache for that file and writes
// it later, unchecked, and it can leave its file cut short on a full disk
// while saying all is well. Qt writes the new content into a scratch file of
// the same format instead; those bytes, once they read back as written,
// replace the settings file whole (links followed, nothing left beside it).
// Reads parse the file's bytes the same way, so that what was read always
// matches what is on the disk.

namespace {

const char kLastLocation[] = "last_location";

// How long a writer waits for another one (of this or another process) to
// finish with the same file.
const int kLockWaitMs = 10000;

QMutex &storeMutex()
{
    static QMutex mutex;
    return mutex;
}

// A folder of the process's own (only its user may enter it) for the scratch
// files; every scratch file goes as soon as it has been read.
QString scratchName()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/talvern-settings-XXXXXX"));
    static QAtomicInt counter;
    if (!dir.isValid())
        return QString();
    return dir.filePath(QString::number(counter.fetchAndAddRelaxed(1)) + QStringLiteral(".ini"));
}

// Writes a new scratch file, every byte of it (it is read at once and
// removed: it needs no more than that).
bool writeScratch(const QString &scratch, const QByteArray &bytes)
{
    WholeFile::Checked<QFile> file(scratch);
    if (scratch.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.write(bytes);
    if (file.writtenWhole())
        return true;
    file.remove();
    return false;
}

// The settings `bytes` hold, as Qt reads a settings file; null when no
// scratch file could be written.
std::unique_ptr<QSettings> parse(const QByteArray &bytes)
{
    const QString scratch = scratchName();
    if (!writeScratch(scratch, bytes))
        return nullptr;
    auto settings = std::make_unique<QSettings>(scratch, QSettings::IniFormat);
    // Read whole when made; nothing is written to it.
    QFile::remove(scratch);
    return settings;
}

bool readFile(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        bytes->clear();
        return !file.exists();
    }
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// What was last read or written of each settings file, by its path.
struct Known {
    QByteArray bytes;
    std::unique_ptr<QSettings> settings;
};

// Kept until the process ends, never destroyed: a QSettings must not
// outlive the store's own globals, which go when the process ends.
QHash<QString, std::shared_ptr<Known>> &knownFiles()
{
    static auto *files = new QHash<QString, std::shared_ptr<Known>>;
    return *files;
}

// Remembers what the file at `path` holds; the caller holds storeMutex().
const Known &remember(const QString &path, const QByteArray &bytes, std::unique_ptr<QSettings> settings)
{
    std::shared_ptr<Known> &known = knownFiles()[path];
    known = std::make_shared<Known>();
    known->bytes = bytes;
    known->settings = std::move(settings);
    return *known;
}

// Whether a value read from the file is the one that was written. The store
// gives most values back as text, and an empty list as no value at all.
bool sameValue(const QVariant &read, const QVariant &written)
{
    if (read == written)
        return true;
    return !read.isValid() && written.canConvert<QStringList>() && written.toStringList().isEmpty();
}

bool sameSettings(const QSettings &read, const QSettings &written)
{
    const QStringList keys = read.allKeys();
    if (keys != written.allKeys())
        return false;
    for (const QString &key : keys) {
        if (!sameValue(read.value(key), written.value(key)))
            return false;
    }
    return true;
}

// Second names of the file that an earlier version of this store made while
// writing and left behind when it was stopped half way.
void removeOldLeftovers(const QString &path)
{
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
    return QSettings().fileName();
}

QVariant XSetting::value(const QString &key) const
{
    const QString path = filePath();
    QByteArray bytes;
    if (!readFile(path, &bytes) || bytes.isEmpty())
        return QVariant();
    QMutexLocker locker(&storeMutex());
    const std::shared_ptr<Known> known = knownFiles().value(path);
    const Known &now = known && known->settings && known->bytes == bytes ? *known
                                                                         : remember(path, bytes, parse(bytes));
    if (!now.settings) {
        // No scratch file to be had: Qt reads the file itself.
        return QSettings(path, QSettings::IniFormat).value(key, QVariant());
    }
    return now.settings->value(key, QVariant());
}

bool XSetting::setValue(const QString &key, const QVariant &value)
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Writers of the same file, in this process or another one (Qt's own
    // writers take the same lock), one after the other.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return false;
    removeOldLeftovers(path);

    QByteArray bytes;
    if (!readFile(path, &bytes))
        return false;   // a file that cannot be read is not written over
    // Qt writes the new content into a scratch copy of the file.
    const QString scratch = scratchName();
    if (!writeScratch(scratch, bytes))
        return false;
    QByteArray written;
    std::unique_ptr<QSettings> work = std::make_unique<QSettings>(scratch, QSettings::IniFormat);
    work->setValue(key, value);
    work->sync();
    // A format error is about the earlier file (a line cut short, say):
    // what could be read of it is written back with the new value.
    bool ok = work->status() != QSettings::AccessError && readFile(scratch, &written);
    // The new content must read back as Qt holds it.
    std::unique_ptr<QSettings> check = ok ? parse(written) : nullptr;
    ok = check && sameSettings(*check, *work);
    work.reset();
    QFile::remove(scratch);
    if (!ok || !WholeFile::write(path, written))
        return false;

    QMutexLocker locker(&storeMutex());
    remember(path, written, std::move(check));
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
