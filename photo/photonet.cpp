/*
 * Picks the MyNetwork instance a photo request goes through and tidies up finished replies for
 * their handlers.
 */
#include "photonet.h"

#include "mynetwork.h"
#include "toolkitflavour.h"

#include <QGuiApplication>
#include <QNetworkReply>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerPhotoResources()
{
    Q_INIT_RESOURCE(photo);
}

namespace PhotoNet {

MyNetwork *commands()
{
    return MyNetwork::instance(QStringLiteral("MarkPhoto"));
}

MyNetwork *files()
{
    if (Toolkit::isTivolen())
        return MyNetwork::instance();
    // The spelling is part of the lookup name, so it has to stay as it is.
    return MyNetwork::instance(QStringLiteral("defalut"));
}

bool isYes(const QString &reply)
{
    return reply == QLatin1String("yes");
}

QNetworkReply *finishedReply(QObject *sender, bool restoreCursor)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender);
    if (!reply)
        return nullptr;
    if (restoreCursor)
        QGuiApplication::restoreOverrideCursor();
    // Deletion is deferred, so the handler can still read the reply after this returns.
    reply->deleteLater();
    return reply;
}

void initResources()
{
    // The initialiser of the static runs on the first call only.
    static const bool registered = (registerPhotoResources(), true);
    Q_UNUSED(registered);
}

}
