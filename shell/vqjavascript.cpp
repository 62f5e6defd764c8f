/*
 * Answers the page's simple calls and keeps its properties current. ConfigValue, openState and
 * uploadOssRet are stored in this bridge, and their setters signal each write. hasApp and
 * urlAndPath are looked up in shared state at each read, so the bridge forwards that state's
 * change signals instead.
 */
#include "vqjavascript.h"

#include "appconfig.h"
#include "newwindow.h"
#include "runstatus.h"

#include <QMessageBox>

QString VqJavascript::printUserId;
QString VqJavascript::printAppKey;
QString VqJavascript::printSlotUrl;

VqJavascript::VqJavascript(QObject *parent)
    : QObject(parent)
{
    // The process-wide values behind hasApp and urlAndPath change through
    // any bridge or the settings dialog; each bridge tells its page.
    if (RunStatus *status = RunStatus::instance())
        connect(status, &RunStatus::hasAppChanged, this, &VqJavascript::hasAppChanged);
    // Taken before the notifier is connected, so configChanged has a value to compare with.
    m_urlAndPath = urlAndPath();
    connect(AppConfigNotifier::instance(), &AppConfigNotifier::changed, this, &VqJavascript::configChanged);
}

VqJavascript::~VqJavascript()
{
    delete popupWindow;
}

// Like confirm and prompt below, this opens no dialog; the page gets an empty text, or false from
// confirm, at once.
QString VqJavascript::select(QString msg, QStringList options)
{
    Q_UNUSED(msg)
    Q_UNUSED(options)
    return QString();
}

void VqJavascript::alert(QString msg)
{
    Q_UNUSED(msg)
}

bool VqJavascript::confirm(QString msg)
{
    Q_UNUSED(msg)
    return false;
}

QString VqJavascript::prompt(QString msg, QString value)
{
    Q_UNUSED(msg)
    Q_UNUSED(value)
    return QString();
}

void VqJavascript::sayHello()
{
    QMessageBox::information(nullptr, QStringLiteral("test"), QStringLiteral("hello"), QMessageBox::Ok);
}

void VqJavascript::stopScanner()
{
    // The scanner thread keeps running; pages cannot stop it.
}

QString VqJavascript::ConfigValue()
{
    return configValue;
}

QString VqJavascript::openState()
{
    return openStateText;
}

QString VqJavascript::uploadOssRet()
{
    return m_uploadOssRet;
}

void VqJavascript::setConfigValue(const QString &value)
{
    configValue = value;
    emit ConfigValueChanged();
}

void VqJavascript::setOpenState(const QString &value)
{
    openStateText = value;
    emit openStateChanged();
}

void VqJavascript::setUploadOssRet(const QString &value)
{
    // Signals even when the text is the same, so a second upload that sets -1 again is still
    // announced.
    m_uploadOssRet = value;
    emit uploadOssRetChanged();
}

int VqJavascript::version()
{
    return 7;
}

QString VqJavascript::name()
{
    return QStringLiteral("factory");
}

QString VqJavascript::hasApp()
{
    RunStatus *status = RunStatus::instance();
    return status ? status->hasApp() : QString();
}

bool VqJavascript::isLocal()
{
    AppConfig config;
    config.read();
    return config.isLocalServer();
}

void VqJavascript::configChanged()
{
    const QString value = urlAndPath();
    // The page is told only when the address or path really differs, not at every configuration
    // signal.
    if (value == m_urlAndPath)
        return;
    m_urlAndPath = value;
    emit urlAndPathChanged();
}

QString VqJavascript::urlAndPath()
{
    AppConfig config;
    config.read();
    // Both values go in with one call, so a %2 inside the address is left alone; a and b give
    // "a,b".
    return QStringLiteral("%1,%2").arg(config.serverUrl(), config.serverPath());
}
