#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Casora's deployment settings, mirrored from the XML file "config.dll" in the
// program folder:
//
//     <!DOCTYPE hall>
//     <hallinfo>
//         <server url="http://192.168.1.5" hid="0" isoffline="0" path="vesk2015"/>
//         <backup url="" path="" company=""/>
//         <db port="7878" name="vesk_alum"/>
//         <web port="7877"/>
//         <app name="" version="" type=""/>
//     </hallinfo>
//
// A plain value: every user makes its own record and calls read(). Only the
// settings dialog writes the whole file back; attribute() and setAttribute()
// read or change one attribute of the file directly.
class AppConfig
{
public:
    AppConfig();

    // Fills the record from the file. False when the file cannot be opened or
    // is not well-formed XML; the record then keeps what it held.
    bool read();
    // Replaces the file with the record (written to a temporary file and
    // renamed into place). False, with the old file untouched, on failure.
    bool write() const;

    // Attribute `attr` of the first child of the root named `tag`; empty when
    // the file cannot be read, or no such child or attribute exists.
    static QString attribute(const QString &tag, const QString &attr);
    // Sets `attr` to `value` on every child of the root named `tag` and
    // writes the document back; a file that cannot be parsed is left alone.
    // Never adds an element. False when nothing could be written.
    static bool setAttribute(const QString &tag, const QString &attr, const QString &value);

    QString serverUrl() const { return m_serverUrl; }
    QString serverPath() const { return m_serverPath; }
    // Stores `url`, with "http://" put in front when it does not start with it.
    void setServerUrl(const QString &url);

    // The web application's address: server address, web port (left out for
    // 80) and server path, e.g. "http://192.168.1.5:7877/vesk2015".
    QString siteUrl() const;

    // The machine's LAN address (the last interface address that contains
    // "192.168"), or an empty text.
    static QString lanIp();
    // Whether the configured server is this machine.
    bool isLocalServer() const;
    // False when the configured server is one of the maker's own sites.
    bool isCustomerSite() const;

    // The same decisions on a given list of interface addresses / LAN
    // address, so they can be checked without the machine's interfaces.
    static QString lanIpFrom(const QStringList &addresses);
    bool isLocalServerFor(const QString &lanIp) const;
    // The host part of the server address (between "http://" and the next
    // ":" or "/").
    QString serverHost() const;

    // The file: the program folder followed by "/config.dll".
    static QString filePath();

    // Settings whose values are the deployment's (stored in the program's
    // settings):
    //   "maker/siteHost"    host of the maker's own site, the default server;
    //                       without it the host of MakerSites::brandSite()
    //   "maker/siteMarkers" texts whose presence in the server address marks
    //                       one of the maker's sites; without it the hosts of
    //                       the brand site and the portal site, and "drov"
    static QString defaultServerHost();
    static QStringList makerSiteMarkers();

    int hid = 0;
    int isOffline = 0;
    QString siteAddress;
    QString backupUrl;
    QString backupPath;
    QString backupCompany;
    int dbPort = 7878;
    QString dbName = QStringLiteral("vesk_alum");
    int webPort = 7877;
    QString appName;
    QString appVersion;
    QString appType;
    int appMin = 0;
    QString extraTag;
    QString extraAttribute;
    QString extraValue;

private:
    QString m_serverUrl;
    QString m_serverPath;
};

// Announces that this process wrote the configuration file (write() or
// setAttribute()), so that what shows values from it can read it again.
class AppConfigNotifier : public QObject
{
    Q_OBJECT

public:
    static AppConfigNotifier *instance();

signals:
    void changed();
};

// At start-up: when the program folder has no "reports" folder but a reserve
// copy "reports_b", the copy becomes "reports".
void restoreReportsDir();
