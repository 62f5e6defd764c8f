#pragma once

#include <QString>

// Addresses of the maker's own hosts. Each is a setting of the program
// (group "maker"), with the default below when it is not set:
//   "maker/portalEntry"  the portal entry, .../appindex/index.php (version check)
//   "maker/brandSite"    the brand site (title-bar button)
//   "maker/portalSite"   the portal site (title-bar button)
//   "maker/serviceSite"  the service-system site, .../ServiceSystem/
//   "maker/homePage"     the home page of the tab toolbar
//   "maker/updateBase"   the download server of installers
namespace MakerSites {

QString portalEntry();
QString brandSite();
QString portalSite();
QString serviceSite();
QString homePage();
QString updateBase();

}
