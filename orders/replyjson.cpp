/*
 * Reads a finished network reply and parses its body, telling through `ok` whether both steps
 * worked.
 */
#include "replyjson.h"

#include "json.h"

#include <QLoggingCategory>
#include <QNetworkReply>

Q_LOGGING_CATEGORY(lcReplyJson, "talvern.orders.reply", QtWarningMsg)

namespace ReplyJson {

QVariant parse(QNetworkReply *reply, bool &ok)
{
    // Set first, so the early return for a failed request reports failure too.
    ok = false;
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcReplyJson) << "request failed:" << reply->url().path() << reply->errorString();
        return QVariant();
    }
    QString text = QString::fromUtf8(reply->readAll());
    if (text.isNull())
        text = QLatin1String("");
    return Json::parse(text, ok);
}

}
