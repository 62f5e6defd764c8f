/*
 * Lets one instance run per program file. The constructor tries to reach an earlier instance
 * through a local socket; if one answers, it hands over its last argument and stops there,
 * otherwise it becomes the listening instance. Later starts arrive in newLocalSocketConnection,
 * which passes the word on as a signal and brings the main window forward.
 */
#include "application.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTextStream>
#include <QTranslator>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    const QString name = serverName(QCoreApplication::applicationFilePath());

    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (socket.waitForConnected(500)) {
        const QStringList args = QCoreApplication::arguments();
        // The first argument is the program itself, so a start without parameters sends an empty
        // message.
        const QString message = args.size() >= 2 ? args.last() : QString();
        QTextStream out(&socket);
        out << message;
        out.flush();
        // No event loop runs yet, so the bytes must be pushed out here before the socket is
        // destroyed on return.
        socket.waitForBytesWritten(30000);
        return;
    }

    loadTranslator();
    m_localServer = new QLocalServer(this);
    connect(m_localServer, &QLocalServer::newConnection, this,
            &Application::newLocalSocketConnection);
    if (!m_localServer->listen(name)
        && m_localServer->serverError() == QAbstractSocket::AddressInUseError) {
        // Left behind by an instance that ended without closing it.
        QLocalServer::removeServer(name);
        m_localServer->listen(name);
    }
}

Application::~Application() = default;

bool Application::isRunning() const
{
    // The server object is created only when no earlier instance answered, so a null pointer means
    // the message was handed over.
    return m_localServer == nullptr;
}

bool Application::isListening() const
{
    // Also false when this instance created its server but listen() failed.
    return m_localServer && m_localServer->isListening();
}

void Application::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

QWidget *Application::mainWindow() const
{
    return m_mainWindow;
}

QString Application::serverName(const QString &programFilePath)
{
    // The hash turns a path of any length, slashes included, into 40 hex digits, and copies in
    // different folders get different names.
    const QByteArray hash =
        QCryptographicHash::hash(programFilePath.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("casora-") + QString::fromLatin1(hash);
}

QString Application::dataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void Application::loadTranslator()
{
    auto *translator = new QTranslator(this);
    if (translator->load(QStringLiteral(":/tr/qt_zh_CN.qm")))
        installTranslator(translator);
}

void Application::newLocalSocketConnection()
{
    QLocalSocket *socket = m_localServer ? m_localServer->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    // Waits at most a second for the text; a client that sends nothing yields an empty word, which
    // is still emitted.
    socket->waitForReadyRead(1000);
    QString word;
    QTextStream in(socket);
    in >> word;
    emit sCmd(word);
    delete socket;

    if (QWidget *window = m_mainWindow) {
        window->raise();
        window->activateWindow();
        // Clears only the minimized bit, so a maximized window comes back maximized.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
    }
}
