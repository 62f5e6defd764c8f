#pragma once

#include <QString>

class MyNetwork;
class QNetworkReply;
class QObject;

// Where the photo code sends its requests, and the little rules its replies share.
namespace PhotoNet {

// The endpoint of the marking commands ("MarkPhoto", registered by Casora's start-up).
MyNetwork *commands();
// The endpoint whose root serves the photo files: Casora's "defalut",
// Tivolen's single endpoint.
MyNetwork *files();

// A bare-text command reply that means success: exactly "yes".
bool isYes(const QString &reply);
// The reply whose finished() called a reply handler (the handler's sender()),
// released once control is back in the event loop; null when the sender is no
// reply. With `restoreCursor` the wait cursor its request raised is lowered.
QNetworkReply *finishedReply(QObject *sender, bool restoreCursor);

// Registers the photo code's embedded images (":/images/..."). Calling it
// again does nothing.
void initResources();

}
