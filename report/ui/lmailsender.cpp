/*
 * Builds a MIME message and delivers it over SMTP with blocking socket calls. A send checks the
 * addresses, composes the text into the private state, creates a socket that fits the chosen
 * security and runs the dialogue on it. Each dialogue step writes a command and waits for one
 * expected reply code; the first mismatch ends the send with the reason in lastError. Bytes that
 * arrive after a reply stay in a shared buffer for the next wait. The setters must be done before
 * the send starts, as nothing here locks the shared state.
 */
#include "lmailsender.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QHostInfo>
#include <QList>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QPair>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>

#include <memory>

Q_LOGGING_CATEGORY(lcMail, "talvern.mail", QtWarningMsg)

struct LMailSenderPrivate {
    QString host;
    quint16 port = 25;
    int connectTimeout = 30000;
    int readTimeout = 30000;
    QString user;
    QString password;
    LMailSender::Security security = LMailSender::Security::StartTls;
    QString caFile;
    bool securityFailed = false;
    bool certificateRejected = false;
    QAuthenticator proxyCredentials;
    QString lastError;
    QString lastCommand;
    QString lastReply;
    // The message as composed, before dots are doubled; the dialogue sends from this text.
    QString lastMessage;
    QString from;
    QStringList to;
    QString subject;
    QString body;
    QList<QPair<QString, QByteArray>> attachments;
    QString fromName;
    int contentType = 0;
    QString transferEncoding = QStringLiteral("8bit");
    QString charset = QStringLiteral("utf-8");

    // Only while a send runs.
    QTcpSocket *socket = nullptr;
    // Bytes read from the socket but not yet taken as reply lines. They survive from one wait to
    // the next, as one packet may hold more than one reply.
    QByteArray received;
    bool answered = false;   // the last wait ended with a complete reply
    QList<QByteArray> replyLines;   // every line of the last reply
};

namespace {

const char crlf[] = "\r\n";

// The server's reply to QUIT is only waited for this long: the message is
// delivered by then.
const int quitWaitMs = 2000;

QString randomHex()
{
    // The hash only gives the number a fixed width of 32 hex digits; the uniqueness comes from the
    // 64 random bits.
    const QByteArray number = QByteArray::number(QRandomGenerator::global()->generate64());
    return QString::fromLatin1(QCryptographicHash::hash(number, QCryptographicHash::Md5).toHex());
}

bool isPlainAscii(const QString &text)
{
    for (const QChar c : text) {
        // Control characters count as not plain, so a text holding one is encoded. An empty text
        // is plain.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// A header text on one line: line breaks and tabs become blanks.
QString oneLine(const QString &text)
{
    // A line break left in a subject or name would end the header line and make the rest of the
    // text a header of its own.
    QString line = text;
    for (QChar &c : line) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return line;
}

// RFC 2047 encoded words ("=?UTF-8?B?...?="), each at most 75 characters,
// never splitting a character; joined by `separator`.
QString encodedWords(const QString &text, const QString &separator)
{
    const int maxBytes = 45;   // 60 base64 characters + 12 of framing
    QStringList words;
    QByteArray chunk;
    const QVector<uint> codePoints = text.toUcs4();
    for (const uint cp : codePoints) {
        // Whole code points are added, so a word never ends inside a UTF-8 sequence. Sixteen
        // 3-byte characters make 48 bytes: the first word takes 15 of them (45 bytes) and the
        // second takes the last one.
        const QByteArray bytes = QString::fromUcs4(&cp, 1).toUtf8();
        if (chunk.size() + bytes.size() > maxBytes) {
            words.append(QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?="));
            chunk.clear();
        }
        chunk += bytes;
    }
    // The last chunk is still open here. An empty text gives one word with nothing in it, so the
    // result is never an empty string.
    if (!chunk.isEmpty() || words.isEmpty())
        words.append(QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?="));
    return words.join(separator);
}

// A header text as it may stand in the header: plain ASCII as it is, any
// other text as encoded words folded onto continuation lines.
QString headerText(const QString &text)
{
    const QString line = oneLine(text);
    // The blank after the line break marks the next line as a continuation; without it a reader
    // would take the second word for a new header.
    return isPlainAscii(line) ? line : encodedWords(line, QStringLiteral("\r\n "));
}

QString quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes go first: done second, this would double the ones just added before the quotes.
    // The text a"b becomes "a\"b" with its outer quotes.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// A display name before an address: quoted ASCII, or bare encoded words
// (they must not stand inside quotes) folded onto continuation lines.
QString displayName(const QString &text)
{
    const QString line = oneLine(text);
    if (isPlainAscii(line))
        return quoted(line);
    return encodedWords(line, QStringLiteral("\r\n "));
}

// A parameter value: quoted ASCII, or encoded words in quotes (as mail
// programs read attachment names).
QString quotedHeaderValue(const QString &text)
{
    const QString line = oneLine(text);
    if (isPlainAscii(line))
        return quoted(line);
    return QLatin1Char('"') + encodedWords(line, QStringLiteral(" ")) + QLatin1Char('"');
}

// An address that can stand in angle brackets and in a command line.
bool isSendableAddress(const QString &address)
{
    for (const QChar c : address) {
        // CR and LF lie below 0x20, so an accepted address cannot break its SMTP command or header
        // line in two. An empty text passes.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    }
    return true;
}

// Every line break as CR LF.
QString withCrLf(const QString &text)
{
    QString t = text;
    // Pairs are reduced first; otherwise the CR and the LF of one break would each become a break
    // of their own.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String(crlf));
    return t;
}

QString dateLine()
{
    // Day and month names are fixed in English, as the mail date format demands, rather than taken
    // from the locale.
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    // Offset in minutes. The sign is written apart and the parts come from the absolute value:
    // -210 gives "-0330" and 330 gives "+0530".
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Date: %1, %2 %3 %4 %5 %6")
        .arg(QLatin1String(days[date.dayOfWeek() - 1]))
        .arg(date.day())
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(now.time().toString(QStringLiteral("hh:mm:ss")), zone);
}

const char *socketErrorName(int code)
{
    // The numbers are the values of QAbstractSocket::SocketError; a code without a case here, such
    // as 11, ends in the default.
    switch (code) {
    case 0: return "ConnectionRefusedError";
    case 1: return "RemoteHostClosedError";
    case 2: return "HostNotFoundError";
    case 3: return "SocketAccessError";
    case 4: return "SocketResourceError";
    case 5: return "SocketTimeoutError";
    case 6: return "DatagramTooLargeError";
    case 7: return "NetworkError";
    case 8: return "AddressInUseError";
    case 9: return "SocketAddressNotAvailableError";
    case 10: return "UnsupportedSocketOperationError";
    case 12: return "ProxyAuthenticationRequiredError";
    default: return "Unknown Error";
    }
}

} // namespace

LMailSender::LMailSender(bool ssl, QObject *parent)
    : QThread(parent)
    , d(new LMailSenderPrivate)
{
    d->security = ssl ? Security::Tls : Security::StartTls;
}

LMailSender::~LMailSender()
{
    delete d;
}

void LMailSender::setHost(const QString &host) { d->host = host; }
void LMailSender::setPort(quint16 port) { d->port = port; }
void LMailSender::setConnectTimeout(int milliseconds) { d->connectTimeout = milliseconds; }
void LMailSender::setReadTimeout(int milliseconds) { d->readTimeout = milliseconds; }
void LMailSender::setSecurity(Security security) { d->security = security; }
LMailSender::Security LMailSender::security() const { return d->security; }
void LMailSender::setCaFile(const QString &path) { d->caFile = path; }

LMailSender::Security LMailSender::securityFromText(const QString &text)
{
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("tls"))
        return Security::Tls;
    if (value == QLatin1String("none"))
        return Security::None;
    return Security::StartTls;
}

void LMailSender::setLogin(const QString &user, const QString &password)
{
    d->user = user;
    d->password = password;
}

void LMailSender::setFrom(const QString &address)
{
    // The display name is overwritten too, so setFromName has to be called after setFrom to have
    // an effect.
    d->from = address;
    d->fromName = address;
}

void LMailSender::setFromName(const QString &name) { d->fromName = name; }
void LMailSender::setTo(const QStringList &addresses) { d->to = addresses; }
void LMailSender::setSubject(const QString &subject) { d->subject = subject; }
void LMailSender::setBody(const QString &body) { d->body = body; }
void LMailSender::setContentType(int kind) { d->contentType = kind; }

void LMailSender::addAttachment(const QString &fileName, const QByteArray &data)
{
    d->attachments.append(qMakePair(QFileInfo(fileName).fileName(), data));
}

QString LMailSender::lastError() const { return d->lastError; }
QString LMailSender::lastCommand() const { return d->lastCommand; }
QString LMailSender::lastReply() const { return d->lastReply; }
QString LMailSender::lastMessage() const { return d->lastMessage; }
bool LMailSender::securityFailed() const { return d->securityFailed; }
bool LMailSender::certificateRejected() const { return d->certificateRejected; }

bool LMailSender::send()
{
    return sendMail();
}

void LMailSender::run()
{
    sendMail();
    // Deletion is left to the event loop of the thread the sender lives in, so a sender that is
    // started must have been made with new. Its diagnostics go with it.
    deleteLater();
}

void LMailSender::errorReceived(QAbstractSocket::SocketError socketError)
{
    // Only logs, and the category shows warnings and above unless configured otherwise. The reason
    // the caller sees is set by the dialogue's own steps.
    qCDebug(lcMail, "Socket error [%s]", socketErrorName(int(socketError)));
}

void LMailSender::proxyAuthentication(const QNetworkProxy &, QAuthenticator *authenticator)
{
    if (authenticator)
        *authenticator = d->proxyCredentials;
}

QString LMailSender::mimeTypeForExtension(const QString &fileName)
{
    // Filled on the first call and only read afterwards; the language guarantees a single
    // initialisation even when two threads arrive together.
    static const QHash<QString, QString> types = [] {
        QHash<QString, QString> t;
        const auto add = [&t](std::initializer_list<const char *> extensions, const char *type) {
            for (const char *e : extensions)
                t.insert(QLatin1String(e), QLatin1String(type));
        };
        add({"txt"}, "text/plain");
        add({"htm", "html"}, "text/html");
        add({"css"}, "text/css");
        add({"png"}, "image/png");
        add({"gif"}, "image/gif");
        add({"jpg", "jpeg"}, "image/jpeg");
        add({"bmp"}, "image/bmp");
        add({"tif"}, "image/tiff");
        add({"bz2"}, "application/x-bzip");
        add({"gz"}, "application/x-gzip");
        add({"tar"}, "application/x-tar");
        add({"zip"}, "application/zip");
        add({"aif", "aiff"}, "audio/aiff");
        add({"mid", "midi"}, "audio/mid");
        add({"mp3"}, "audio/mpeg");
        add({"ogg"}, "audio/ogg");
        add({"wav"}, "audio/wav");
        add({"wma"}, "audio/x-ms-wma");
        add({"asf", "asx"}, "video/x-ms-asf");
        add({"avi"}, "video/avi");
        add({"mpg", "mpeg"}, "video/mpeg");
        add({"wmv"}, "video/x-ms-wmv");
        add({"wmx"}, "video/x-ms-wmx");
        add({"xml"}, "text/xml");
        add({"xsl"}, "text/xsl");
        add({"doc", "rtf", "docx"}, "application/msword");
        add({"xls", "xlsx"}, "application/excel");
        add({"ppt", "pps", "pptx"}, "application/vnd.ms-powerpoint");
        add({"pdf"}, "application/pdf");
        add({"ai", "eps"}, "application/postscript");
        add({"psd"}, "image/psd");
        add({"swf"}, "application/x-shockwave-flash");
        add({"ra"}, "audio/vnd.rn-realaudio");
        add({"ram"}, "audio/x-pn-realaudio");
        add({"rm"}, "application/vnd.rn-realmedia");
        add({"rv"}, "video/vnd.rn-realvideo");
        add({"exe"}, "application/x-msdownload");
        add({"pls"}, "audio/scpls");
        add({"m3u"}, "audio/x-mpegurl");
        return t;
    }();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The text after the last dot counts: "a.tar.gz" is looked up as "gz" and gives
    // application/x-gzip.
    const QString extension = dot < 0 ? fileName : fileName.mid(dot + 1);
    return types.value(extension, QStringLiteral("text/plain"));
}

QString LMailSender::composeMessage()
{
    // With the prefix the boundary is 32 characters long. It is drawn anew for each message, which
    // makes a clash with a line of the body very unlikely.
    const QString boundary = QStringLiteral("_part_") + randomHex().left(26);
    const QString messageId = randomHex();
    const QString domain = d->host.isEmpty() ? QHostInfo::localHostName() : d->host;

    QStringList lines;
    lines << QStringLiteral("Message-ID: <%1@%2>").arg(messageId, oneLine(domain));
    // Both values go into one arg call, which replaces the places in a single pass, so a "%2"
    // inside the display name stays as it is.
    lines << QStringLiteral("From: %1 <%2>").arg(displayName(d->fromName), d->from);
    if (!d->to.isEmpty()) {
        QStringList bracketed;
        for (const QString &address : qAsConst(d->to))
            bracketed << QLatin1Char('<') + address + QLatin1Char('>');
        lines << QStringLiteral("To: ") + bracketed.join(QLatin1Char(','));
    }
    lines << QStringLiteral("Subject: ") + headerText(d->subject);
    lines << dateLine();
    lines << QStringLiteral("MIME-Version: 1.0");
    lines << QStringLiteral("Content-Type: Multipart/Mixed; boundary=\"%1\"").arg(boundary);
    // The first empty entry becomes the blank line that ends the message's headers. The sentence
    // after it stands before the first boundary, where MIME readers ignore it.
    lines << QString() << QStringLiteral("This is a multi-part message in MIME format.") << QString();

    const QString textType = d->contentType == 1   ? QStringLiteral("text/html")
                             : d->contentType == 2 ? QStringLiteral("multipart/mixed")
                                                   : QStringLiteral("text/plain");
    lines << QStringLiteral("--") + boundary;
    lines << QStringLiteral("Content-Type: ") + textType + QLatin1Char(';');
    // The leading blanks continue the Content-Type line above, which ends in a semicolon for that
    // reason.
    lines << QStringLiteral("  charset=") + d->charset;
    lines << QStringLiteral("Content-Transfer-Encoding: ") + d->transferEncoding;
    lines << QString();
    // The body goes in unencoded. It leaves the program as UTF-8 in sendCommand, which is what the
    // charset and the 8bit encoding announce, so these three must change together.
    lines << withCrLf(d->body);

    for (const auto &attachment : qAsConst(d->attachments)) {
        const QString name = quotedHeaderValue(attachment.first);
        lines << QStringLiteral("--") + boundary;
        lines << QStringLiteral("Content-Type: %1;  name=%2").arg(mimeTypeForExtension(attachment.first), name);
        lines << QStringLiteral("Content-Transfer-Encoding: base64");
        lines << QStringLiteral("Content-Disposition: attachment;  filename=%1;").arg(name);
        // Size of the raw data, not of the longer base64 text below.
        lines << QStringLiteral("  size=\"%1\";").arg(attachment.second.size());
        lines << QString();
        const QString encoded = QString::fromLatin1(attachment.second.toBase64());
        // 72 base64 characters hold 54 bytes, well within mail line limits. An attachment of 100
        // bytes encodes to 136 characters, so it takes lines of 72 and 64; an empty one adds no
        // line.
        for (int i = 0; i < encoded.size(); i += 72)
            lines << encoded.mid(i, 72);
    }
    // The two dashes after the boundary close the multipart; without them a reader would expect
    // another part.
    lines << QStringLiteral("--") + boundary + QStringLiteral("--");

    d->lastMessage = lines.join(QLatin1String(crlf)) + QLatin1String(crlf);
    return d->lastMessage;
}

bool LMailSender::sendMail()
{
    // Only the error and the two flags are reset here. If the send stops before the dialogue,
    // lastCommand and lastReply still show the send before it.
    d->lastError.clear();
    d->securityFailed = false;
    d->certificateRejected = false;
    // Checked before composing and connecting, because the addresses are put unchanged into the
    // headers and into the MAIL and RCPT commands. One bad recipient stops the whole send.
    bool sendable = isSendableAddress(d->from);
    for (const QString &address : qAsConst(d->to))
        sendable = sendable && isSendableAddress(address);
    if (!sendable) {
        d->lastError = QStringLiteral("Invalid address");
        return false;
    }
    composeMessage();

    // Created inside the send and not in the constructor, so the socket belongs to the thread that
    // uses it, also when run() calls this on the new thread.
    std::unique_ptr<QTcpSocket> socket;
    if (d->security == Security::None) {
        socket.reset(new QTcpSocket);
    } else {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!d->caFile.isEmpty()) {
            // FixedString takes the path literally, so characters such as "*" or "[" in it are not
            // read as a pattern.
            const QList<QSslCertificate> extra =
                QSslCertificate::fromPath(d->caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
            // A CA file that yields nothing is an error and not ignored: the send stops before a
            // socket exists.
            if (extra.isEmpty()) {
                d->lastError = QStringLiteral("TLS failed: no certificate in the CA file %1").arg(d->caFile);
                d->securityFailed = true;
                return false;
            }
            // setCaCertificates replaces the list, so the system's authorities have to be put in
            // again beside the extra ones.
            configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
        }
        auto *ssl = new QSslSocket;
        ssl->setSslConfiguration(configuration);
        socket.reset(ssl);
    }
    // Direct, because under run() the sender object lives in another thread than the socket and an
    // automatic connection would queue the calls. The proxy slot must fill the authenticator
    // before the signal returns.
    connect(socket.get(), &QAbstractSocket::errorOccurred, this, &LMailSender::errorReceived, Qt::DirectConnection);
    connect(socket.get(), &QAbstractSocket::proxyAuthenticationRequired, this, &LMailSender::proxyAuthentication,
            Qt::DirectConnection);
    d->socket = socket.get();
    d->received.clear();

    const bool ok = dialogue();
    if (ok) {
        // After a success the connection is closed in an orderly way, but waited for at most 2
        // seconds; a failed dialogue goes straight to abort.
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(quitWaitMs);
    }
    socket->abort();
    socket->disconnect(this);
    d->socket = nullptr;
    d->received.clear();
    return ok;
}

// Runs the SMTP steps in their fixed order: connect, greeting, hello, optional TLS, optional
// login, envelope, message, QUIT. It returns false at the first step that fails, and that step has
// already set lastError.
bool LMailSender::dialogue()
{
    QTcpSocket *socket = d->socket;
    if (d->security == Security::Tls) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        ssl->connectToHostEncrypted(d->host, d->port);
        if (ssl->state() != QAbstractSocket::ConnectedState && !ssl->waitForConnected(d->connectTimeout)) {
            d->lastError = QStringLiteral("Time out connecting host");
            return false;
        }
        // With Tls the handshake must be complete before the greeting is read, since the server
        // sends it encrypted.
        if (!ssl->isEncrypted() && !ssl->waitForEncrypted(d->connectTimeout))
            return encryptionFailed();
    } else {
        socket->connectToHost(d->host, d->port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    }
    // Already connected in the Tls case, so this wait then has no effect.
    if (socket->state() != QAbstractSocket::ConnectedState && !socket->waitForConnected(d->connectTimeout)) {
        d->lastError = QStringLiteral("Time out connecting host");
        return false;
    }

    if (!waitForResponse("220"))
        return false;
    // A server that refuses EHLO gets HELO; one that does not answer is given up.
    const bool extended = sendCommand(QStringLiteral("EHLO there"), "250");
    if (!extended && (!d->answered || !sendCommand(QStringLiteral("HELO there"), "250")))
        return false;
    if (d->security == Security::StartTls && extended) {
        // The scan only notes the offer. startEncryption runs after the loop because its commands
        // clear replyLines, the very list being walked.
        bool offered = false;
        for (const QByteArray &line : qAsConst(d->replyLines)) {
            // Drops the code and its separator: "250-STARTTLS" leaves "STARTTLS".
            const QByteArray keyword = line.mid(4).trimmed().toUpper();
            offered = offered || keyword == "STARTTLS" || keyword.startsWith("STARTTLS ");
        }
        // Offered, TLS is a must: nothing else goes out in clear.
        if (offered && !startEncryption())
            return false;
    }
    if (!d->user.isEmpty()) {
        // Stands in for the encoded user and password in lastCommand, which callers can read.
        const QString hidden = QStringLiteral("<credentials>");
        // The server asks for the user and then for the password with 334, and confirms the login
        // with 235. Each -1 selects the normal read time-out.
        if (!sendCommand(QStringLiteral("AUTH LOGIN"), "334")
            || !sendCommand(QString::fromLatin1(d->user.toUtf8().toBase64()), "334", -1, hidden)
            || !sendCommand(QString::fromLatin1(d->password.toUtf8().toBase64()), "235", -1, hidden))
            return false;
    }
    if (!sendCommand(QStringLiteral("MAIL FROM:<%1>").arg(d->from), "250"))
        return false;
    for (const QString &address : qAsConst(d->to)) {
        // One refused recipient fails the send while DATA is still ahead, so the message then goes
        // to nobody.
        if (!sendCommand(QStringLiteral("RCPT TO:<%1>").arg(address), "250"))
            return false;
    }
    if (!sendCommand(QStringLiteral("DATA"), "354"))
        return false;

    // A line that begins with "." gets a second one; the server removes it.
    QString data = d->lastMessage;
    // The replacement below finds only dots that follow a line break, so the start of the text
    // needs its own test. A body line ".5 mm" goes out as "..5 mm".
    if (data.startsWith(QLatin1Char('.')))
        data.prepend(QLatin1Char('.'));
    data.replace(QLatin1String("\r\n."), QLatin1String("\r\n.."));
    if (!data.endsWith(QLatin1String(crlf)))
        data += QLatin1String(crlf);
    // sendCommand adds CR LF, which makes this dot a line of its own, the mark that ends the
    // message. The text before it must therefore end in CR LF.
    if (!sendCommand(data + QLatin1Char('.'), "250", -1, QStringLiteral("<message>")))
        return false;

    // The server has the message: a missing or odd answer to QUIT does not
    // make the send fail.
    sendCommand(QStringLiteral("QUIT"), "221", qMin(d->readTimeout, quitWaitMs));
    // A failed wait for the QUIT reply has written an error that must not show after a success.
    d->lastError.clear();
    return true;
}

bool LMailSender::startEncryption()
{
    if (!sendCommand(QStringLiteral("STARTTLS"), "220")) {
        d->securityFailed = true;
        return false;
    }
    // Anything the server sent before the handshake would be taken as
    // coming encrypted.
    if (!d->received.isEmpty() || d->socket->bytesAvailable() > 0) {
        d->lastError = QStringLiteral("TLS failed: the server sent data before the handshake");
        d->securityFailed = true;
        return false;
    }
    // The cast holds because sendMail creates a QSslSocket for every mode but None, and this step
    // runs only with StartTls.
    auto *ssl = static_cast<QSslSocket *>(d->socket);
    ssl->startClientEncryption();
    if (!ssl->waitForEncrypted(d->connectTimeout))
        return encryptionFailed();
    // The server forgets what it knew of the client: hello again.
    return sendCommand(QStringLiteral("EHLO there"), "250");
}

// Turns the socket's state into lastError and the two flags. It always answers false, so callers
// can return its result directly.
bool LMailSender::encryptionFailed()
{
    auto *ssl = static_cast<QSslSocket *>(d->socket);
    QStringList reasons;
    const QList<QSslError> errors = ssl->sslHandshakeErrors();
    for (const QSslError &error : errors)
        reasons << error.errorString();
    // Handshake errors concern the certificate. When there are none, as after a time-out, the
    // socket's general error text is the reason and the certificate is not blamed.
    d->certificateRejected = !errors.isEmpty();
    if (reasons.isEmpty())
        reasons << ssl->errorString();
    d->lastError = QStringLiteral("TLS failed: ") + reasons.join(QStringLiteral("; "));
    d->securityFailed = true;
    return false;
}

bool LMailSender::sendCommand(const QString &command, const QByteArray &expectedCode, int timeoutMs,
                              const QString &shownCommand)
{
    // Recorded before writing, so after a failure it names the command that was under way.
    d->lastCommand = shownCommand.isEmpty() ? command : shownCommand;
    const QByteArray bytes = command.toUtf8() + crlf;
    qint64 written = 0;
    // write may take only part of the bytes, so the rest is offered again. A negative result ends
    // the loop, and the wait for the reply then decides the outcome.
    while (written < bytes.size()) {
        const qint64 n = d->socket->write(bytes.constData() + written, bytes.size() - written);
        if (n < 0)
            break;
        written += n;
    }
    d->socket->flush();
    // Pushes the data out without relying on an event loop. The time-out counts anew for each
    // round, so a large message over a slow line goes on as long as some bytes leave.
    while (d->socket->bytesToWrite() > 0 && d->socket->waitForBytesWritten(timeoutMs < 0 ? d->readTimeout : timeoutMs)) {
    }
    return waitForResponse(expectedCode, timeoutMs);
}

// Reads one complete reply and compares its code with the expected one. The time-out covers the
// whole reply: after 12000 of 30000 ms, the next wait lasts at most 18000.
bool LMailSender::waitForResponse(const QByteArray &expectedCode, int timeoutMs)
{
    const int timeout = timeoutMs < 0 ? d->readTimeout : timeoutMs;
    d->answered = false;
    d->replyLines.clear();
    QElapsedTimer timer;
    timer.start();
    bool anything = !d->received.isEmpty();
    for (;;) {
        d->received += d->socket->readAll();
        anything = anything || !d->received.isEmpty();
        // A reply may span several lines and packets: only a line whose
        // fourth character is not "-" ends it.
        int end;
        while ((end = d->received.indexOf('\n')) >= 0) {
            const QByteArray line = d->received.left(end + 1);
            // Only the line taken is removed; what follows it stays for the next line or the next
            // wait.
            d->received.remove(0, end + 1);
            d->lastReply = QString::fromUtf8(line);
            const QByteArray text = line.trimmed();
            d->replyLines.append(text);
            // For "250-SIZE" and then "250 HELP" the first line goes on and the second decides. A
            // line of three characters or fewer ends the reply as well.
            if (text.size() >= 4 && text.at(3) == '-')
                continue;
            const QByteArray code = text.left(3);
            // Set for an unexpected code too: the caller can tell a refusal, where HELO is worth a
            // try, from silence.
            d->answered = true;
            if (code == expectedCode)
                return true;
            d->lastError = QStringLiteral("waiting for %1, received %2")
                               .arg(QString::fromLatin1(expectedCode), QString::fromUtf8(code));
            return false;
        }
        const qint64 remaining = timeout - timer.elapsed();
        // Tested after the buffer has been searched, so a reply that came just before the server
        // closed is still used.
        if (remaining <= 0 || d->socket->state() != QAbstractSocket::ConnectedState)
            break;
        // A failed wait alone does not end the loop: bytes that are still unread get one more
        // round, and the check above handles a time-out.
        if (!d->socket->waitForReadyRead(int(remaining)) && d->socket->bytesAvailable() == 0
            && d->socket->state() != QAbstractSocket::ConnectedState)
            break;
    }
    const bool closed = d->socket->state() != QAbstractSocket::ConnectedState;
    // "Read timeout" is kept for a connection that is still open and brought no byte at all; a
    // partial reply or a closed connection gives "Can't read".
    d->lastError = (anything || closed) ? QStringLiteral("Can't read") : QStringLiteral("Read timeout");
    return false;
}
