/*
 * Looks up the maker's addresses in the settings, one getter per address, each going through
 * setting() with its own key and built-in default.
 */
#include "makersites.h"

#include "xsetting.h"

namespace MakerSites {

namespace {
QString setting(const char *key, const char *fallback)
{
    const QVariant v = XSetting().value(QLatin1String("maker/") + QLatin1String(key));
    // An empty text is a valid QVariant and is returned as it is; only an invalid one gives the
    // default.
    return v.isValid() ? v.toString() : QString::fromLatin1(fallback);
}
}

QString portalEntry()
{
    return setting("portalEntry", "http://portal.brenwick.cn/appindex/index.php");
}

QString brandSite()
{
    return setting("brandSite", "http://www.brenwick.cn");
}

QString portalSite()
{
    return setting("portalSite", "http://portal.brenwick.cn");
}

QString serviceSite()
{
    return setting("serviceSite", "http://www.brenwick.com.cn/ServiceSystem/");
}

QString homePage()
{
    return setting("homePage", "http://www.brenwick.cn");
}

QString updateBase()
{
    return setting("updateBase", "http://download.brenwick.cn");
}

}
