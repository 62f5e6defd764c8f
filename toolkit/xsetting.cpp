#include "xsetting.h"

#include "toolkitflavour.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <memory>

#include <cstdio>
#include <unistd.h>

#ifndef TALVERN_ORGANIZATION_DOMAIN
#define TALVERN_ORGANIZATION_DOMAIN "talvern.example"
#endif

namespace {

const char kLastLocation[] = "last_location";

// A second name for the file at `path`, unused so far: `path` + `tag` + a number.
QByteArray otherName(const QString &path, const char *tag)
{
    return QFile::encodeName(path) + tag + QByteArray::number(QRandomGenerator::global()->generate());
}

// Whether a value read from the file is the one that was written. The store
// gives most values back as text, and an empty list as no value at all.
bool sameValue(const QVariant &read, const QVariant &written)
{
    if (read == written)
        return true;
    return !read.isValid() && written.canConvert<QStringList>() && written.toStringList().isEmpty();
}

// Whether the settings file at `path` reads back as `written` holds them.
// It is read under a second name: under its own name the store would answer
// from what it keeps in memory. Where the file system gives no second name
// (no hard links), the store's own status has the last word.
bool readsBack(const QString &path, const QSettings &written)
{
    const QByteArray check = otherName(path, ".check-");
    if (::link(QFile::encodeName(path).constData(), check.constData()) != 0)
        return QFileInfo::exists(path);
    bool same = false;
    {
        const QSettings read(QFile::decodeName(check), QSettings::IniFormat);
        const QStringList keys = read.allKeys();
        same = read.status() == QSettings::NoError && keys == written.allKeys();
        for (int i = 0; same && i < keys.size(); ++i)
            same = sameValue(read.value(keys.at(i)), written.value(keys.at(i)));
    }
    ::unlink(check.constData());
    return same;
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

QVariant XSetting::value(const QString &key) const
{
    applyNames();
    std::unique_ptr<QSettings> settings(m_fileName.isEmpty()
                                            ? new QSettings()
                                            : new QSettings(m_fileName, QSettings::IniFormat));
    return settings->value(key, QVariant());
}

bool XSetting::setValue(const QString &key, const QVariant &value)
{
    applyNames();
    std::unique_ptr<QSettings> settings(m_fileName.isEmpty()
                                            ? new QSettings()
                                            : new QSettings(m_fileName, QSettings::IniFormat));
    // The store replaces its file through a temporary one, but it misses the
    // last part of a small file not getting onto a full disk: the file can
    // end up cut short, even empty, while status() says all is well. The
    // earlier file is kept under a second name until the new one reads back
    // as written, and put back otherwise.
    const QString path = settings->fileName();
    const bool existed = QFileInfo::exists(path);
    const QByteArray kept = otherName(path, ".kept-");
    const bool keeping = existed && ::link(QFile::encodeName(path).constData(), kept.constData()) == 0;
    settings->setValue(key, value);
    settings->sync();
    const bool stored = settings->status() == QSettings::NoError && readsBack(path, *settings);
    if (keeping) {
        if (!stored)
            std::rename(kept.constData(), QFile::encodeName(path).constData());
        ::unlink(kept.constData());
    } else if (!existed && !stored) {
        QFile::remove(path);   // a first file cut short
    }
    return stored;
}

QString XSetting::lastLocation() const
{
    return value(QLatin1String(kLastLocation)).toString();
}

bool XSetting::setLastLocation(const QString &filePath)
{
    return setValue(QLatin1String(kLastLocation), QFileInfo(filePath).absolutePath());
}
