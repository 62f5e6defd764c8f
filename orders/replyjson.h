#pragma once

#include <QVariant>

class QNetworkReply;

namespace ReplyJson {

// The finished reply's body (UTF-8) as JSON. `ok` is false for a failed
// request and for a body that is not JSON, an empty one included.
QVariant parse(QNetworkReply *reply, bool &ok);

}
