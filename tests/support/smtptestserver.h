#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

// A real SMTP server for a test: Debian's aiosmtpd (tests/support/smtpserver.py)
// on 127.0.0.1 on a free port, stopped again on destruction.
//
//     SmtpTestServer smtp;
//     QVERIFY2(smtp.start("mailer@test", "secret"), qPrintable(smtp.error()));  // AUTH LOGIN required
//     sender.setHost("127.0.0.1"); sender.setPort(smtp.port());
//     ...
//     QVERIFY(smtp.waitForMessages(1));
//     QCOMPARE(smtp.messages().first().rcptTos, QStringList{"to@test"});
class SmtpTestServer
{
public:
    struct Message {
        QByteArray data;        // the message as received, dot-stuffing removed
        QString mailFrom;
        QStringList rcptTos;
        QString login;          // the authenticated user; empty without login
        bool tls = false;       // the message came over an encrypted connection
        QString file;           // where the message is stored
    };

    // TLS of the server: none, STARTTLS offered, or TLS from the first byte.
    enum class Tls { None, StartTls, Implicit };

    // A certificate authority of its own and a server certificate it signed
    // for localhost and 127.0.0.1, made with the openssl program.
    struct Certificates {
        QString caFile;      // the authority's certificate (PEM)
        QString certFile;    // the server's certificate (PEM)
        QString keyFile;     // the server's key (PEM)
    };
    // Makes them in `folder` (created when missing); `name` tells two
    // authorities apart.
    static bool makeCertificates(const QString &folder, const QString &name, Certificates *out, QString *error);

    SmtpTestServer();
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    // Starts the server; with a user, only that login is accepted and mail
    // needs it. The password goes to the server through its environment.
    bool start(const QString &user = QString(), const QString &password = QString());
    // The same, with the server's certificate; with a user, login is offered
    // only over TLS.
    bool startTls(Tls tls, const Certificates &certificates, const QString &user = QString(),
                  const QString &password = QString());
    void stop();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    // The messages stored so far, oldest first.
    QList<Message> messages() const;
    // The command verbs received so far, oldest first, each with " tls"
    // after it when it came encrypted ("EHLO", "STARTTLS", "EHLO tls", ...).
    QStringList commands() const;
    // Spins the event loop until `count` messages in all have arrived.
    bool waitForMessages(int count, int timeoutMs = 10000) const;
    // Leaves the messages and commands received so far out of messages(),
    // commands() and waitForMessages() from now on, so that one running
    // server can serve one test case after another. Call it between
    // conversations: the sender waits for every answer, and the server
    // records each command before it answers.
    void forgetEarlier();

    // The interpreter that has aiosmtpd (Debian's python3, not one earlier
    // on the search path).
    static QString python();

private:
    bool launch(const QStringList &extraArgs, const QString &password);

    QTemporaryDir m_dir;
    QProcess *m_process = nullptr;
    quint16 m_port = 0;
    QString m_error;
    int m_messagesBefore = 0;   // left out by forgetEarlier()
    int m_commandsBefore = 0;
};
