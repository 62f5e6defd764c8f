#pragma once

#include "fakebackend.h"
#include "tempprogramdir.h"

#include <QString>
#include <QStringList>

// One print front end under test: a temporary program folder whose
// config.dll names either a customer's own server or one of the maker's
// demonstration hosts, and one fake back-end that plays the customer's site
// (/?r=appPrint, /?r=AppPrintText), the maker's portal
// (/appindex/index.php) and the print-text repository (/vesk2015/). The
// endpoints point at it, and the installed front-end host answers the site
// rule from the folder's config.dll at every call, as Casora's does.
class FrontEndFixture
{
public:
    explicit FrontEndFixture(bool customerSite = true, const QString &appKey = QStringLiteral("orders"));
    ~FrontEndFixture();

    // Writes config.dll for a customer's server or for a demonstration host.
    void setCustomerSite(bool customerSite);
    // The print user id and app key that the page bridge's print call leaves.
    void setPrintIdentity(const QString &userId, const QString &appKey);

    // A template file in reports/.
    void writeTemplate(const QString &name, const QByteArray &content);
    QByteArray readTemplate(const QString &name) const;
    bool hasTemplate(const QString &name) const;
    // The names of reports/*.xml without ".xml", sorted.
    QStringList templateNames() const;

    // The requests that carried query "r" = route / "cmd" = command.
    QList<FakeBackend::Request> routeRequests(const QString &route) const;
    QList<FakeBackend::Request> commandRequests(const QString &command) const;

    // A file outside the program folder (for open-file dialogs).
    QString outsideFile(const QString &fileName, const QByteArray &content);

    TempProgramDir prog;
    FakeBackend backend;

private:
    QList<FakeBackend::Request> requestsWith(const QString &key, const QString &value) const;

    QTemporaryDir m_outside;
    QString m_printUserId;
    QString m_printAppKey;
    QString m_appKey;
};

// Lets every logging category through and keeps every message written while
// it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList messages() const;
    bool contains(const QString &text) const;
};

// Used by main(): settings go to a temporary folder.
void useTemporarySettings();

// A report definition of exactly `bytes` bytes (at least 40): an empty
// report padded with a comment.
QByteArray reportDefinitionOfSize(int bytes);
