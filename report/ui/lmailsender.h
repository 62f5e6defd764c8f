#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

class QAuthenticator;
class QNetworkProxy;
struct LMailSenderPrivate;

// Composes one MIME message (a text part and any number of attachments) and
// delivers it to one SMTP server in a single blocking dialogue on the
// calling thread:
//
//     LMailSender sender(false);
//     sender.setHost("mail.example.com");
//     sender.setLogin(account, password);     // empty account: no AUTH
//     sender.setFrom(account);
//     sender.setTo({"someone@example.com"});
//     sender.setSubject(title);
//     sender.setContentType(1);               // text/html
//     sender.setBody("<h1>...</h1>");
//     sender.addAttachment("1.pdf", bytes);
//     const bool ok = sender.send();          // true once the server took the message
//
// Every wait (connect, each reply) blocks the thread up to its time-out.
// The message's lines end in CR LF and are dot-stuffed on the wire; header
// texts that are not plain ASCII go out as RFC 2047 encoded words (a display
// name as bare encoded words, never inside quotes). The socket lives only
// for one send and is closed whatever the outcome. Started as a thread
// instead, the sender sends once and deletes itself.
//
// Encryption (setSecurity): with StartTls (the default) the sender starts
// TLS when the server offers STARTTLS in its EHLO reply and speaks plain
// SMTP to a server that does not offer it; Tls is TLS from the first byte
// (as on port 465); None never encrypts. The server's certificate is
// verified against the system's authorities and those of an extra CA file
// (setCaFile), and must name the host. When TLS cannot be set up, or the
// certificate does not verify, the send fails before any login or message
// is sent (securityFailed()).
class LMailSender : public QThread
{
    Q_OBJECT
public:
    enum class Security { StartTls, Tls, None };

    // `ssl` true is Security::Tls.
    explicit LMailSender(bool ssl = false, QObject *parent = nullptr);
    ~LMailSender() override;

    // Host of the SMTP server; also the domain part of the Message-ID.
    void setHost(const QString &host);
    void setPort(quint16 port);                  // 25 unless set
    void setConnectTimeout(int milliseconds);    // 30000 unless set
    void setReadTimeout(int milliseconds);       // 30000 unless set: the wait for each reply
    void setSecurity(Security security);
    Security security() const;
    // The value of the "mail/security" setting: "starttls", "tls" or "none"
    // (any case, blanks ignored); anything else, an empty text included, is
    // StartTls.
    static Security securityFromText(const QString &text);
    // A PEM file of further certificate authorities trusted besides the
    // system's (a private mail server's own authority); empty: none.
    void setCaFile(const QString &path);
    // Account for AUTH LOGIN; an empty user means no authentication.
    void setLogin(const QString &user, const QString &password);
    // The sender address; the display name becomes the same text.
    void setFrom(const QString &address);
    void setFromName(const QString &name);
    void setTo(const QStringList &addresses);
    void setSubject(const QString &subject);
    void setBody(const QString &body);
    // 1 text/html, 2 multipart/mixed, anything else text/plain.
    void setContentType(int kind);

    // Appends an attachment. Only the file name part of `fileName` is
    // shown in the message (a path's folders are dropped); its extension
    // chooses the MIME type.
    Q_INVOKABLE void addAttachment(const QString &fileName, const QByteArray &data);
    // Runs the whole dialogue; true once the server accepted the message.
    Q_INVOKABLE bool send();

    // Diagnostics of the last send. The reason of a failure is one of
    // "Time out connecting host", "TLS failed: <why>" (the certificate's
    // errors among them), "Read timeout", "Can't read", "Invalid address" and
    // "waiting for <code>, received <code>". No credentials appear in them.
    QString lastError() const;
    QString lastCommand() const;
    QString lastReply() const;
    QString lastMessage() const;
    // The last send failed because no encrypted connection could be made;
    // nothing after the hello was sent.
    bool securityFailed() const;
    // ... and the reason was the server's certificate (not trusted, expired,
    // or not for this host).
    bool certificateRejected() const;

    // MIME type of an attachment by the extension after the last "." (the
    // whole name without one); "text/plain" for anything not listed.
    static QString mimeTypeForExtension(const QString &fileName);

protected:
    void run() override;

private slots:
    void errorReceived(QAbstractSocket::SocketError socketError);
    void proxyAuthentication(const QNetworkProxy &proxy, QAuthenticator *authenticator);

private:
    QString composeMessage();
    bool sendMail();
    bool dialogue();
    bool startEncryption();
    bool encryptionFailed();
    bool sendCommand(const QString &command, const QByteArray &expectedCode, int timeoutMs = -1,
                     const QString &shownCommand = QString());
    bool waitForResponse(const QByteArray &expectedCode, int timeoutMs = -1);

    LMailSenderPrivate *d;
};
