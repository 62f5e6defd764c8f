#include "scriptedsmtp.h"

#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

ScriptedSmtp::ScriptedSmtp(const QList<Step> &steps)
    : m_steps(steps)
{
    QSemaphore ready;
    m_thread.start();
    // The server and its sockets live in the thread.
    QObject *starter = new QObject;
    starter->moveToThread(&m_thread);
    QMetaObject::invokeMethod(starter, [this, &ready, starter] {
        m_server = new QTcpServer;
        connect(m_server, &QTcpServer::newConnection, m_server, [this] { onConnection(); });
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        delete starter;
        ready.release();
    });
    ready.acquire();
}

ScriptedSmtp::~ScriptedSmtp()
{
    QSemaphore done;
    QObject *stopper = new QObject;
    stopper->moveToThread(&m_thread);
    QMetaObject::invokeMethod(stopper, [this, &done, stopper] {
        delete m_server;   // and the sockets it parents
        m_server = nullptr;
        delete stopper;
        done.release();
    });
    done.acquire();
    m_thread.quit();
    m_thread.wait();
}

QByteArray ScriptedSmtp::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

QList<QByteArray> ScriptedSmtp::commands() const
{
    QMutexLocker lock(&m_mutex);
    return m_commands;
}

bool ScriptedSmtp::clientClosed() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

void ScriptedSmtp::onConnection()
{
    QTcpSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    if (m_socket) {   // one client at a time
        socket->abort();
        return;
    }
    m_socket = socket;
    socket->setParent(m_server);
    connect(socket, &QTcpSocket::readyRead, m_server, [this] { onReadyRead(); });
    connect(socket, &QTcpSocket::disconnected, m_server, [this] {
        QMutexLocker lock(&m_mutex);
        m_closed = true;
    });
    answer();   // the greeting
}

void ScriptedSmtp::onReadyRead()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    {
        QMutexLocker lock(&m_mutex);
        m_received += bytes;
    }
    m_buffer += bytes;
    for (;;) {
        QByteArray command;
        if (m_inData) {
            int end = m_buffer.startsWith(".\r\n") ? 0 : m_buffer.indexOf("\r\n.\r\n");
            if (end < 0)
                break;
            command = end == 0 ? QByteArray() : m_buffer.left(end);
            m_buffer.remove(0, end == 0 ? 3 : end + 5);
            m_inData = false;
        } else {
            const int end = m_buffer.indexOf("\r\n");
            if (end < 0)
                break;
            command = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
        }
        {
            QMutexLocker lock(&m_mutex);
            m_commands.append(command);
        }
        answer();
        if (!m_socket)
            break;
    }
}

void ScriptedSmtp::answer()
{
    const Step step = m_steps.isEmpty() ? reply("500 unexpected\r\n") : m_steps.takeFirst();
    if (step.close) {
        m_socket->disconnectFromHost();
        m_socket = nullptr;
        return;
    }
    if (step.silent)
        return;
    if (step.reply.startsWith("354"))
        m_inData = true;
    int from = 0;
    QList<int> cuts = step.splitAt;
    cuts.append(step.reply.size());
    for (const int cut : qAsConst(cuts)) {
        if (step.pauseMs > 0)
            QThread::msleep(step.pauseMs);
        m_socket->write(step.reply.mid(from, cut - from));
        m_socket->flush();
        m_socket->waitForBytesWritten(1000);
        from = cut;
    }
}
