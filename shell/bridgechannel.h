#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QStringList>

#include <functional>

class QJsonObject;
class QUrl;
class QWebChannel;
class QWebEnginePage;
class BridgeGate;
class BridgeTransport;

Q_DECLARE_LOGGING_CATEGORY(lcBridge)

// The only way between a page's script and the objects the shell publishes
// to it (the `vq` bridge).
//
// The engine's web channel transport is never given to the page. It lives in
// a script world of the shell's own, which no page script can enter, and the
// shell's relay script runs there in each new document of the page's top
// frame (never in frames). The relay reads its own document's address; only
// on one of the allowed origins does it give the page's main world a
// `qt.webChannelTransport` and pass the page's messages on, each with the
// origin of the document that sent it. A document keeps its origin for its
// whole life, whatever it later navigates, stops, pushes or replaces, so a
// document of another origin never gets a transport, also while a navigation
// to an allowed origin is under way.
//
// Every message the relay passes on arrives at one gate here, which hands it
// to the channel of the published objects only when the page says yes for
// the sending document's origin; every answer and signal goes back only when
// the page says yes for its committed address at that moment.
class BridgeChannel : public QObject
{
    Q_OBJECT

public:
    // Answers whether a document of this origin may reach the published
    // objects now; the page compares it with its committed address.
    using Check = std::function<bool(const QUrl &origin)>;

    BridgeChannel(QWebEnginePage *page, Check check);
    ~BridgeChannel() override;

    // The channel that the page's objects are registered on.
    QWebChannel *channel() const { return m_objects; }

    // The origins ("scheme://host[:port]") for which the relay opens, in
    // documents created from now on. The gate decides each message afresh.
    void setOrigins(const QStringList &origins);
    QStringList origins() const { return m_origins; }

    // Runs `script` in the shell's script world of the page's current
    // document. There, while the relay is open, `__scannerDataRecieved(code)`
    // calls the page's function of that name with `code`.
    void runInRelay(const QString &script);

    // The script world of the relay and of the engine's transport.
    static int worldId();
    // "scheme://host[:port]" as a document's location gives it (port left
    // out when it is the scheme's default); empty for other URLs.
    static QString originText(const QUrl &url);

private:
    friend class BridgeGate;
    friend class BridgeTransport;

    // From the relay: a message of a document of `origin`.
    void receive(const QString &origin, const QString &message);
    // From the published objects' channel: a message for the page.
    void send(const QJsonObject &message);

    QWebEnginePage *m_page;
    Check m_check;
    QStringList m_origins;
    QWebChannel *m_engine = nullptr;
    BridgeGate *m_gate = nullptr;
    QWebChannel *m_objects = nullptr;
    BridgeTransport *m_transport = nullptr;
};
