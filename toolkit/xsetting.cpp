#include "xsetting.h"

#include "toolkitflavour.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <memory>

#ifndef TALVERN_ORGANIZATION_DOMAIN
#define TALVERN_ORGANIZATION_DOMAIN "talvern.example"
#endif

namespace {
const char kLastLocation[] = "last_location";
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

void XSetting::setValue(const QString &key, const QVariant &value)
{
    applyNames();
    std::unique_ptr<QSettings> settings(m_fileName.isEmpty()
                                            ? new QSettings()
                                            : new QSettings(m_fileName, QSettings::IniFormat));
    settings->setValue(key, value);
}

QString XSetting::lastLocation() const
{
    return value(QLatin1String(kLastLocation)).toString();
}

void XSetting::setLastLocation(const QString &filePath)
{
    setValue(QLatin1String(kLastLocation), QFileInfo(filePath).absolutePath());
}
