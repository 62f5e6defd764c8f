/*
 * Gives callers one way to build menu actions and to track a single pending request: the awaited
 * reply sits in a QPointer, dropReply cancels it, and takeReply or takeJsonReply consumes it in
 * the finished slot.
 */
#include "templatewidgets.h"

#include "json.h"

#include <QAction>
#include <QNetworkReply>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerTemplateImages()
{
    Q_INIT_RESOURCE(templateimages);
}

namespace ReportUi {

void initTemplateImages()
{
    static const bool registered = (registerTemplateImages(), true);
    Q_UNUSED(registered);
}

QAction *newAction(const QString &text, const QString &icon, QObject *parent)
{
    auto *action = new QAction(text, parent);
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    return action;
}

void dropReply(QPointer<QNetworkReply> &reply, QObject *receiver)
{
    if (!reply)
        return;
    // abort() emits finished at once, so the receiver is disconnected first; otherwise its slot
    // would run for the dropped request.
    QObject::disconnect(reply, nullptr, receiver, nullptr);
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
}

bool takeReply(QObject *sender, QPointer<QNetworkReply> &reply, QString *body)
{
    auto *finished = qobject_cast<QNetworkReply *>(sender);
    if (!finished || finished != reply)
        return false;
    reply = nullptr;
    // Deletion waits for the event loop, so the body can still be read below.
    finished->deleteLater();
    *body = QString::fromUtf8(finished->readAll());
    return true;
}

bool takeJsonReply(QObject *sender, QPointer<QNetworkReply> &reply, QVariant *value)
{
    QString body;
    bool ok = false;
    if (takeReply(sender, reply, &body))
        *value = Json::parse(body, ok);
    // Stays false for a reply that was not awaited; one that fails to parse has still been taken
    // and cleared.
    return ok;
}

}
