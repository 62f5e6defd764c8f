/*
 * Keeps one process-wide set of callbacks and answers the print front end through it. Each reader
 * tests its callback first, because calling an empty std::function throws, and otherwise gives an
 * empty text or false. Setting a host replaces the whole set, so a member left empty in the new
 * one also drops its earlier callback.
 */
#include "frontendhost.h"

#include "xreportsettings.h"
#include "xsetting.h"

namespace {

FrontEndHost &installedHost()
{
    static FrontEndHost host;
    return host;
}

template <typename F>
QString textOf(const F &f)
{
    return f ? f() : QString();
}

} // namespace

namespace FrontEnd {

void setHost(const FrontEndHost &host)
{
    installedHost() = host;
}

const FrontEndHost &host()
{
    return installedHost();
}

void installSettingsStore()
{
    // A new XSetting is made for each read and write, so the lambdas hold no settings object
    // between calls.
    XReportSettings::setStore([](const QString &key) { return XSetting().value(key); },
                              [](const QString &key, const QVariant &value) { return XSetting().setValue(key, value); });
}

QString param(const QString &name)
{
    const FrontEndHost &h = installedHost();
    return h.param ? h.param(name) : QString();
}

void setParam(const QString &name, const QString &value)
{
    const FrontEndHost &h = installedHost();
    if (h.setParam)
        h.setParam(name, value);
}

bool substitute()
{
    const FrontEndHost &h = installedHost();
    return h.substitute ? h.substitute() : false;
}

QString appKey() { return textOf(installedHost().appKey); }

bool isCustomerSite()
{
    const FrontEndHost &h = installedHost();
    return h.isCustomerSite ? h.isCustomerSite() : false;
}

QString printUserId() { return textOf(installedHost().printUserId); }
QString printAppKey() { return textOf(installedHost().printAppKey); }
QString printSlotUrl() { return textOf(installedHost().printSlotUrl); }

}
