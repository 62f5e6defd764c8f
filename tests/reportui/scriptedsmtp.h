#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

class QTcpServer;
class QTcpSocket;

// An SMTP peer that answers from a script, for exact bytes and failure
// paths. It runs in a thread of its own, since the mail sender blocks the
// test's thread while it waits for replies.
//
// The first step answers the connection (the greeting); every later step
// answers one command line, or the message after DATA (up to CR LF "." CR LF).
// Without steps left it answers "500 unexpected".
class ScriptedSmtp : public QObject
{
    Q_OBJECT
public:
    struct Step {
        QByteArray reply;            // sent as it is (several lines allowed)
        QList<int> splitAt;          // send the reply in pieces cut at these offsets
        int pauseMs = 0;             // pause before each piece
        bool silent = false;         // send nothing
        bool close = false;          // close the connection instead of answering
    };
    static Step reply(const QByteArray &text) { Step s; s.reply = text; return s; }
    static Step split(const QByteArray &text, QList<int> at, int pauseMs)
    {
        Step s;
        s.reply = text;
        s.splitAt = at;
        s.pauseMs = pauseMs;
        return s;
    }
    static Step silence() { Step s; s.silent = true; return s; }
    static Step hangUp() { Step s; s.close = true; return s; }

    explicit ScriptedSmtp(const QList<Step> &steps);
    ~ScriptedSmtp() override;

    quint16 port() const { return m_port; }
    // Everything the client sent.
    QByteArray received() const;
    // The commands as read: each line without CR LF; the message after DATA
    // as one entry, without its final "." line.
    QList<QByteArray> commands() const;
    bool clientClosed() const;

private:
    void onConnection();
    void onReadyRead();
    void answer();

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_socket = nullptr;
    QList<Step> m_steps;
    quint16 m_port = 0;
    QByteArray m_buffer;
    bool m_inData = false;
    bool m_closed = false;
    mutable QMutex m_mutex;
    QByteArray m_received;
    QList<QByteArray> m_commands;
};
