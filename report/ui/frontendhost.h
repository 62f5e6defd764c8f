#pragma once

#include <QMap>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

// What the print front end reads and writes of the program's shared state:
// the run-time parameter store that pages fill, the site rule of the
// program's configuration and the print ids and addresses that the page
// bridge keeps. The front end is linked into both programs and knows neither
// program's classes, so each program installs its host once at start-up.
// Without a host, or for a member left empty, the defaults below apply.
struct FrontEndHost {
    // Run-time parameter store.
    std::function<QString(const QString &name)> param;                    // "" when absent
    std::function<void(const QString &name, const QString &value)> setParam;
    std::function<bool()> substitute;                                     // false
    std::function<QString()> appKey;                                      // ""
    // The configured server is a customer's own site, not the maker's portal.
    std::function<bool()> isCustomerSite;                                 // false
    // The bridge's process-wide print user id, application key and print slot address.
    std::function<QString()> printUserId;                                 // ""
    std::function<QString()> printAppKey;                                 // ""
    std::function<QString()> printSlotUrl;                                // ""
    // Makes the program's data-source window showing an address (Casora's
    // web view; the caller runs and deletes it); none in Tivolen.
    std::function<QDialog *(QWidget *parent, const QString &url)> createDataSourceDialog; // nullptr
};

namespace FrontEnd {

void setHost(const FrontEndHost &host);
const FrontEndHost &host();

// Makes the report engine read and write its settings through the
// program's settings store (XSetting); each program calls it at start-up.
void installSettingsStore();

// Convenience readers that apply the defaults.
QString param(const QString &name);
void setParam(const QString &name, const QString &value);
bool substitute();
QString appKey();
bool isCustomerSite();
QString printUserId();
QString printAppKey();
QString printSlotUrl();

}
