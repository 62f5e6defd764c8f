#pragma once

#include <QAction>
#include <QPointer>
#include <QString>
#include <QVariant>

class QNetworkReply;

// What the template windows (library, repository, template list) share.
namespace ReportUi {

// Registers the template windows' embedded images (":/report/images/...",
// ":/ext/images/...", ":/images/next.png"). The classes that use them call
// it themselves; calling it again does nothing.
void initTemplateImages();

// A menu action with its text and, unless `icon` is empty, the image of
// that resource path.
QAction *newAction(const QString &text, const QString &icon, QObject *parent);
// The same, owned by `owner`, whose `slot` runs when it is triggered.
template <typename Owner, typename Slot>
QAction *newAction(const QString &text, const QString &icon, Owner *owner, Slot slot)
{
    QAction *action = newAction(text, icon, static_cast<QObject *>(owner));
    QObject::connect(action, &QAction::triggered, owner, slot);
    return action;
}

// Drops the request still on its way in `reply` (its reply goes nowhere),
// before a newer one takes its place.
void dropReply(QPointer<QNetworkReply> &reply, QObject *receiver);
// In the slot of a finished reply (`sender`): when it is the one awaited in
// `reply`, releases it, clears `reply` and gives its body as UTF-8; false
// for any other (an older, dropped) reply.
bool takeReply(QObject *sender, QPointer<QNetworkReply> &reply, QString *body);
// The same for a JSON reply: false also when the body is not JSON.
bool takeJsonReply(QObject *sender, QPointer<QNetworkReply> &reply, QVariant *value);

}
