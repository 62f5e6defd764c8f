#include "bridgechannel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWebChannel>
#include <QWebChannelAbstractTransport>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

Q_LOGGING_CATEGORY(lcBridge, "talvern.shell.bridge", QtWarningMsg)

namespace {

const char kPageScriptName[] = "casora-bridge-page";
const char kRelayScriptName[] = "casora-bridge-relay";

// Runs in the page's main world at the start of every top-level document.
// It holds nothing of its own: when the relay says the document may use the
// bridge ("open"), it gives the page `qt.webChannelTransport`, whose messages
// travel as DOM events on the document. Only scripts of the document itself
// (and of frames of its own origin) can raise events there.
const char kPageScript[] = R"JS((function () {
    'use strict';
    var opened = false;
    document.addEventListener('casora-bridge-open', function () {
        if (opened)
            return;
        opened = true;
        var transport = {
            send: function (message) {
                document.dispatchEvent(new CustomEvent('casora-bridge-send', { detail: String(message) }));
            },
            onmessage: null
        };
        document.addEventListener('casora-bridge-message', function (event) {
            if (typeof transport.onmessage === 'function')
                transport.onmessage({ data: String(event.detail) });
        });
        document.addEventListener('casora-bridge-scan', function (event) {
            if (typeof window.__scannerDataRecieved === 'function')
                window.__scannerDataRecieved(String(event.detail));
        });
        window.qt = { webChannelTransport: transport };
    });
    document.dispatchEvent(new CustomEvent('casora-bridge-hello'));
})();
)JS";

// Runs in the shell's own world at the start of every top-level document,
// after the web channel client. %1 is the list of allowed origins.
const char kRelayScript[] = R"JS(
(function () {
    'use strict';
    var origins = %1;
    var origin = location.protocol + '//' + location.host;
    if (window.top !== window || origins.indexOf(origin) < 0)
        return;
    var gate = null;
    var waiting = [];
    function toPage(type, detail) {
        document.dispatchEvent(new CustomEvent(type, { detail: detail }));
    }
    function post(message) {
        if (gate)
            gate.post(origin, message);
        else
            waiting.push(message);
    }
    document.addEventListener('casora-bridge-send', function (event) {
        post(String(event.detail));
    });
    document.addEventListener('casora-bridge-hello', function () {
        toPage('casora-bridge-open', null);
    });
    self.__scannerDataRecieved = function (code) {
        toPage('casora-bridge-scan', String(code));
    };
    new QWebChannel(qt.webChannelTransport, function (channel) {
        gate = channel.objects.gate;
        gate.message.connect(function (message) {
            toPage('casora-bridge-message', String(message));
        });
        var queued = waiting;
        waiting = [];
        queued.forEach(post);
    });
    toPage('casora-bridge-open', null);
})();
)JS";

// The web channel client script that comes with Qt WebChannel.
QString channelClient()
{
    static const QString text = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

QWebEngineScript topFrameScript(const char *name, quint32 world, const QString &source)
{
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setWorldId(world);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}

} // namespace

// The object the relay talks to, published on the engine's channel in the
// shell's world only.
class BridgeGate : public QObject
{
    Q_OBJECT

public:
    explicit BridgeGate(BridgeChannel *owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }

public slots:
    void post(const QString &origin, const QString &message) { m_owner->receive(origin, message); }

signals:
    void message(const QString &message);

private:
    BridgeChannel *m_owner;
};

// The transport of the published objects' channel: messages go through the
// gate in both directions.
class BridgeTransport : public QWebChannelAbstractTransport
{
    Q_OBJECT

public:
    explicit BridgeTransport(BridgeChannel *owner)
        : QWebChannelAbstractTransport(owner)
        , m_owner(owner)
    {
    }

    void sendMessage(const QJsonObject &message) override { m_owner->send(message); }
    void deliver(const QJsonObject &message) { emit messageReceived(message, this); }

private:
    BridgeChannel *m_owner;
};

BridgeChannel::BridgeChannel(QWebEnginePage *page, Check check)
    : QObject(page)
    , m_page(page)
    , m_check(std::move(check))
{
    m_gate = new BridgeGate(this);
    m_engine = new QWebChannel(this);
    m_engine->registerObject(QStringLiteral("gate"), m_gate);
    m_page->setWebChannel(m_engine, quint32(worldId()));

    m_objects = new QWebChannel(this);
    m_transport = new BridgeTransport(this);
    m_objects->connectTo(m_transport);

    m_page->scripts().insert(
        topFrameScript(kPageScriptName, QWebEngineScript::MainWorld, QString::fromLatin1(kPageScript)));
    setOrigins(QStringList());
}

BridgeChannel::~BridgeChannel()
{
    m_objects->disconnectFrom(m_transport);
}

int BridgeChannel::worldId()
{
    // A world of the shell's own; page scripts run in the main world.
    return 64;
}

QString BridgeChannel::originText(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    int defaultPort = -1;
    if (scheme == QLatin1String("http"))
        defaultPort = 80;
    else if (scheme == QLatin1String("https"))
        defaultPort = 443;
    if (defaultPort == -1 || url.host().isEmpty())
        return QString();
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    const int port = url.port(defaultPort);
    origin.setPort(port == defaultPort ? -1 : port);
    return origin.toString(QUrl::FullyEncoded);
}

void BridgeChannel::setOrigins(const QStringList &origins)
{
    QWebEngineScriptCollection &scripts = m_page->scripts();
    const QWebEngineScript current = scripts.findScript(QString::fromLatin1(kRelayScriptName));
    if (!current.isNull() && origins == m_origins)
        return;
    m_origins = origins;
    if (!current.isNull())
        scripts.remove(current);
    const QString list =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(origins)).toJson(QJsonDocument::Compact));
    scripts.insert(topFrameScript(kRelayScriptName, quint32(worldId()),
                                  channelClient() + QString::fromLatin1(kRelayScript).arg(list)));
}

void BridgeChannel::runInRelay(const QString &script)
{
    m_page->runJavaScript(script, quint32(worldId()));
}

void BridgeChannel::receive(const QString &origin, const QString &message)
{
    const QUrl from(origin, QUrl::StrictMode);
    if (!from.isValid() || originText(from) != origin || !m_check(from)) {
        qCDebug(lcBridge) << "refused a message from a document of" << origin;
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject())
        return;
    m_transport->deliver(document.object());
}

void BridgeChannel::send(const QJsonObject &message)
{
    if (!m_check(m_page->url())) {
        qCDebug(lcBridge) << "held back a message: the page has left the bridge's origins";
        return;
    }
    emit m_gate->message(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

#include "bridgechannel.moc"
