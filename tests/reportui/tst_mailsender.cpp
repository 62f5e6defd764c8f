// The SMTP mail sender: the message it composes, the dialogue with a
// scripted peer (every refusal, time-outs, replies in pieces), and real
// delivery to aiosmtpd, also from the report engine's PDF-and-mail run;
// TLS (STARTTLS and TLS from the start) with certificates made for the run,
// and the report view's word to the user when a certificate is refused.

#include "dialoganswerer.h"
#include "lmailsender.h"
#include "reportview.h"
#include "scriptedsmtp.h"
#include "sendmaildlg.h"
#include "smtptestserver.h"
#include "tempprogramdir.h"
#include "viewfixture.h"
#include "xreport.h"
#include "xsetting.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

using Steps = QList<ScriptedSmtp::Step>;
Q_DECLARE_METATYPE(ScriptedSmtp::Step)
Q_DECLARE_METATYPE(SmtpTestServer::Tls)
Q_DECLARE_METATYPE(LMailSender::Security)

namespace {

const QByteArray user = "mailer@talvern.test";
const QByteArray password = "pa55-w0rd-secret";

// A loopback port that nothing listens on.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

void fill(LMailSender &sender, quint16 port, bool login)
{
    sender.setHost("127.0.0.1");
    sender.setPort(port);
    // The product's own limits (30 s for each reply): they only end a hung
    // peer, so a peer slowed down by a busy machine is still waited for.
    // Cases about a peer that stops answering shorten them themselves.
    if (login)
        sender.setLogin(user, password);
    sender.setFrom("mailer@talvern.test");
    sender.setFromName("Talvern");
    sender.setTo({"a@talvern.test", "b@talvern.test"});
    sender.setSubject("Report");
    sender.setContentType(1);
    sender.setBody("<h1>Hi</h1>");
}

// The header block and the parts of a message, by boundary.
QString boundaryOf(const QString &message)
{
    return QRegularExpression("boundary=\"([^\"]+)\"").match(message).captured(1);
}

// Decodes "=?UTF-8?B?...?=" words (and the blanks or folds between them).
QString decodeWords(QString text)
{
    text.replace(QRegularExpression("\\?=(\\r\\n)?\\s+=\\?"), "?==?");
    QString out;
    QRegularExpression word("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?=");
    int at = 0;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        out += QString::fromUtf8(QByteArray::fromBase64(m.captured(1).toLatin1()));
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

Steps happyPath(bool login)
{
    Steps s{ScriptedSmtp::reply("220 smtp.test ESMTP\r\n"), ScriptedSmtp::reply("250 smtp.test\r\n")};
    if (login)
        s << ScriptedSmtp::reply("334 VXNlcm5hbWU6\r\n") << ScriptedSmtp::reply("334 UGFzc3dvcmQ6\r\n")
          << ScriptedSmtp::reply("235 2.7.0 ok\r\n");
    s << ScriptedSmtp::reply("250 ok\r\n") << ScriptedSmtp::reply("250 ok\r\n") << ScriptedSmtp::reply("250 ok\r\n")
      << ScriptedSmtp::reply("354 go on\r\n") << ScriptedSmtp::reply("250 queued\r\n")
      << ScriptedSmtp::reply("221 bye\r\n");
    return s;
}

// What Python's email package (the modern policy) reads in a stored
// message: {"from": [[display name, address]...], "to": [...], "subject": ...,
// "defects": [every defect of the message and its From, To and Subject]}.
QJsonObject parsedByPython(const QString &file)
{
    const char *script = R"(
import email, email.policy, json, sys
with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
defects = [repr(d) for d in msg.defects]
out = {'subject': str(msg['Subject'])}
for key in ('From', 'To'):
    header = msg[key]
    defects += [key + ': ' + repr(d) for d in header.defects]
    out[key.lower()] = [[a.display_name, a.addr_spec] for a in header.addresses]
defects += ['Subject: ' + repr(d) for d in msg['Subject'].defects]
out['defects'] = defects
print(json.dumps(out))
)";
    QProcess python;
    python.start(SmtpTestServer::python(), {"-c", QString::fromUtf8(script), file});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {{"error", QString::fromUtf8(python.readAllStandardError())}};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

bool waitUntil(const std::function<bool()> &done, int ms = 30000)   // the bound only ends a hang
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

} // namespace

class TestMailSender : public QObject
{
    Q_OBJECT
private slots:
    void composedMessage();
    void toLine_data();
    void toLine();
    void attachmentEncoding();
    void mimeTypes_data();
    void mimeTypes();
    void nonAsciiHeadersAreEncoded();
    void headerTextStaysOnOneLine();
    void addressWithLineBreakIsRefused();
    void freshIdsForEveryMessage();
    void dialogue_data();
    void dialogue();
    void refusedConnection();
    void dotStuffing();
    void deliveryToAiosmtpd_data();
    void deliveryToAiosmtpd();
    void wrongPasswordAtAiosmtpd();
    void threadRunSendsAndGoes();
    void engineMailsItsPdf();
    void displayNameReadByPython_data();
    void displayNameReadByPython();
    void securityFromSetting_data();
    void securityFromSetting();
    void deliveryOverTls_data();
    void deliveryOverTls();
    void refusedCertificateSendsNoPassword_data();
    void refusedCertificateSendsNoPassword();
    void plainServer_data();
    void plainServer();
    void viewSaysTheCertificateWasRefused();

private:
    enum class Authority { Ours, Others };
    // One running server of each kind serves every case of this file in
    // turn (each start of Python with aiosmtpd takes seconds on a busy
    // machine); a case gets it with the earlier cases' messages and commands
    // left out. A server that did not start says why in error().
    SmtpTestServer &server(SmtpTestServer::Tls tls = SmtpTestServer::Tls::None, Authority authority = Authority::Ours,
                           bool login = false);

    QTemporaryDir m_certDir;
    std::map<QString, std::unique_ptr<SmtpTestServer>> m_servers;
    SmtpTestServer::Certificates ours();
    SmtpTestServer::Certificates others();
};

SmtpTestServer &TestMailSender::server(SmtpTestServer::Tls tls, Authority authority, bool login)
{
    const bool plain = tls == SmtpTestServer::Tls::None;
    const QString key = QString("%1 %2 %3").arg(int(tls)).arg(plain ? 0 : int(authority)).arg(login);
    std::unique_ptr<SmtpTestServer> &slot = m_servers[key];
    if (!slot)
        slot = std::make_unique<SmtpTestServer>();
    SmtpTestServer &smtp = *slot;
    if (smtp.port() != 0) {
        smtp.forgetEarlier();
        return smtp;
    }
    const SmtpTestServer::Certificates certificates =
        plain ? SmtpTestServer::Certificates() : authority == Authority::Ours ? ours() : others();
    if (login)
        smtp.startTls(tls, certificates, QString::fromLatin1(user), QString::fromLatin1(password));
    else
        smtp.startTls(tls, certificates);
    return smtp;
}

// Two authorities of the run: the one the sender is told to trust, and
// another one it knows nothing of. Made once.
SmtpTestServer::Certificates TestMailSender::ours()
{
    static SmtpTestServer::Certificates made;
    if (made.caFile.isEmpty()) {
        QString error;
        if (!SmtpTestServer::makeCertificates(m_certDir.path(), "ours", &made, &error))
            qFatal("%s", qPrintable(error));
    }
    return made;
}

SmtpTestServer::Certificates TestMailSender::others()
{
    static SmtpTestServer::Certificates made;
    if (made.caFile.isEmpty()) {
        QString error;
        if (!SmtpTestServer::makeCertificates(m_certDir.path(), "others", &made, &error))
            qFatal("%s", qPrintable(error));
    }
    return made;
}

void TestMailSender::composedMessage()
{
    LMailSender sender;
    fill(sender, closedPort(), false);
    sender.addAttachment("1.pdf", QByteArray("%PDF-1.4 x"));
    QVERIFY(!sender.send());   // the message is composed before connecting
    QString m = sender.lastMessage();
    QVERIFY(!m.contains(QRegularExpression("[^\\r]\\n")));   // CR LF only
    const QString boundary = boundaryOf(m);
    QVERIFY(QRegularExpression("^_part_[0-9a-f]{26}$").match(boundary).hasMatch());
    m.replace(boundary, "B");
    m.replace(QRegularExpression("Message-ID: <[0-9a-f]{32}@"), "Message-ID: <ID@");
    const QRegularExpression date("Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [1-9]\\d? "
                                  "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
                                  "\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\\r\\n");
    QVERIFY2(date.match(m).hasMatch(), qPrintable(m));
    m.replace(date, "DATE\r\n");
    const QString expected = "Message-ID: <ID@127.0.0.1>\r\n"
                             "From: \"Talvern\" <mailer@talvern.test>\r\n"
                             "To: <a@talvern.test>,<b@talvern.test>\r\n"
                             "Subject: Report\r\n"
                             "DATE\r\n"
                             "MIME-Version: 1.0\r\n"
                             "Content-Type: Multipart/Mixed; boundary=\"B\"\r\n"
                             "\r\n"
                             "This is a multi-part message in MIME format.\r\n"
                             "\r\n"
                             "--B\r\n"
                             "Content-Type: text/html;\r\n"
                             "  charset=utf-8\r\n"
                             "Content-Transfer-Encoding: 8bit\r\n"
                             "\r\n"
                             "<h1>Hi</h1>\r\n"
                             "--B\r\n"
                             "Content-Type: application/pdf;  name=\"1.pdf\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "Content-Disposition: attachment;  filename=\"1.pdf\";\r\n"
                             "  size=\"10\";\r\n"
                             "\r\n"
                             "JVBERi0xLjQgeA==\r\n"
                             "--B--\r\n";
    QCOMPARE(m, expected);
}

void TestMailSender::toLine_data()
{
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QString>("line");   // "" = no To line
    QTest::newRow("none") << QStringList() << "";
    QTest::newRow("one") << QStringList{"x@t"} << "To: <x@t>\r\n";
    QTest::newRow("two") << QStringList{"x@t", "y@t"} << "To: <x@t>,<y@t>\r\n";
}

void TestMailSender::toLine()
{
    QFETCH(QStringList, to);
    QFETCH(QString, line);
    LMailSender sender;
    fill(sender, closedPort(), false);
    sender.setTo(to);
    sender.setFrom("f@t");   // display name = address
    sender.send();
    const QString m = sender.lastMessage();
    QVERIFY(m.contains("From: \"f@t\" <f@t>\r\n"));
    if (line.isEmpty())
        QVERIFY(!m.contains("\r\nTo:"));
    else
        QVERIFY2(m.contains("\r\n" + line), qPrintable(m));
}

void TestMailSender::attachmentEncoding()
{
    LMailSender sender;
    fill(sender, closedPort(), false);
    sender.setFromName(QString());
    const QByteArray data(100, 'z');
    sender.addAttachment("/home/someone/reports/tmp.pdf", data);   // only the file name shows
    sender.send();
    const QString m = sender.lastMessage();
    QVERIFY(m.contains("From: \"\" <mailer@talvern.test>\r\n"));
    QVERIFY(!m.contains("/home/someone"));
    QVERIFY(m.contains("filename=\"tmp.pdf\";\r\n  size=\"100\";\r\n\r\n"));
    const QString encoded = QString::fromLatin1(data.toBase64());
    QCOMPARE(encoded.size(), 136);
    QVERIFY(m.contains("\r\n\r\n" + encoded.left(72) + "\r\n" + encoded.mid(72) + "\r\n--"));
}

void TestMailSender::mimeTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("pdf") << "1.pdf" << "application/pdf";
    QTest::newRow("upper-case") << "report.PDF" << "text/plain";
    QTest::newRow("last dot") << "archive.tar.gz" << "application/x-gzip";
    QTest::newRow("no dot") << "png" << "image/png";
    QTest::newRow("no dot, unknown") << "README" << "text/plain";
    QTest::newRow("jpeg") << "a.jpeg" << "image/jpeg";
    QTest::newRow("xlsx") << "a.xlsx" << "application/excel";
    QTest::newRow("pps") << "a.pps" << "application/vnd.ms-powerpoint";
    QTest::newRow("m3u") << "a.m3u" << "audio/x-mpegurl";
    QTest::newRow("odt") << "a.odt" << "text/plain";
}

void TestMailSender::mimeTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(LMailSender::mimeTypeForExtension(name), type);
}

void TestMailSender::nonAsciiHeadersAreEncoded()
{
    LMailSender sender;
    fill(sender, closedPort(), false);
    const QString subject = QString::fromUtf8("送货单 2026 年度报表，") + QString(40, QChar(0x8868));
    sender.setSubject(subject);
    sender.setFromName(QString::fromUtf8("订单"));
    sender.addAttachment(QString::fromUtf8("报表.pdf"), "x");
    sender.send();
    const QString m = sender.lastMessage();
    QVERIFY(QString(m.toUtf8()) == m && m.toLatin1() == m.toUtf8());   // plain ASCII on the wire
    const QString subjectHeader = QRegularExpression("Subject: (.*?)\\r\\n(?! )", QRegularExpression::DotMatchesEverythingOption)
                                      .match(m)
                                      .captured(1);
    QVERIFY(subjectHeader.contains("\r\n "));   // folded over several lines
    for (const QString &line : subjectHeader.split("\r\n"))
        QVERIFY(line.trimmed().size() <= 76);
    QCOMPARE(decodeWords(subjectHeader), subject);
    // A display name is bare encoded words: quotes around them would hide them.
    const QString from = QRegularExpression("From: (.*) <").match(m).captured(1);
    QVERIFY2(from.startsWith("=?UTF-8?B?") && !from.contains('"'), qPrintable(from));
    QCOMPARE(decodeWords(from), QString::fromUtf8("订单"));
    const QString file = QRegularExpression("filename=\"(.*)\";").match(m).captured(1);
    QCOMPARE(decodeWords(file), QString::fromUtf8("报表.pdf"));
}

void TestMailSender::headerTextStaysOnOneLine()
{
    LMailSender sender;
    fill(sender, closedPort(), false);
    sender.setSubject("Report\r\nBcc: someone@else");
    sender.send();
    QVERIFY(sender.lastMessage().contains("Subject: Report  Bcc: someone@else\r\n"));
    QVERIFY(!sender.lastMessage().contains("\r\nBcc:"));
}

void TestMailSender::addressWithLineBreakIsRefused()
{
    ScriptedSmtp peer(happyPath(false));
    LMailSender sender;
    fill(sender, peer.port(), false);
    sender.setTo({"a@t>\r\nRCPT TO:<b@t"});
    QVERIFY(!sender.send());
    QCOMPARE(sender.lastError(), QString("Invalid address"));
    QTest::qWait(100);
    QVERIFY(peer.received().isEmpty());
}

void TestMailSender::freshIdsForEveryMessage()
{
    QSet<QString> ids;
    QSet<QString> boundaries;
    for (int i = 0; i < 3; ++i) {
        LMailSender sender;
        fill(sender, closedPort(), false);
        sender.send();
        ids.insert(QRegularExpression("Message-ID: <([^@]+)@").match(sender.lastMessage()).captured(1));
        boundaries.insert(boundaryOf(sender.lastMessage()));
    }
    QCOMPARE(ids.size(), 3);
    QCOMPARE(boundaries.size(), 3);
}

void TestMailSender::dialogue_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("commands");   // what the peer read, the message as "<message>"

    const QString u = QString::fromLatin1(user.toBase64());
    const QString p = QString::fromLatin1(password.toBase64());
    const QStringList plain{"EHLO there", "MAIL FROM:<mailer@talvern.test>", "RCPT TO:<a@talvern.test>",
                            "RCPT TO:<b@talvern.test>", "DATA", "<message>", "QUIT"};
    QStringList withLogin = plain;
    withLogin.insert(1, "AUTH LOGIN");
    withLogin.insert(2, u);
    withLogin.insert(3, p);
    using S = ScriptedSmtp;

    QTest::newRow("no login") << false << happyPath(false) << true << "" << plain;
    QTest::newRow("login") << true << happyPath(true) << true << "" << withLogin;
    {
        Steps s = happyPath(false);
        s.insert(1, S::reply("502 not here\r\n"));
        QStringList c = plain;
        c.insert(1, "HELO there");
        QTest::newRow("EHLO refused, HELO") << false << s << true << "" << c;
    }
    {
        Steps s = happyPath(false);
        s[1] = S::split("250-smtp.test\r\n250-AUTH LOGIN\r\n250 8BITMIME\r\n", {6, 20, 33}, 60);
        QTest::newRow("reply in pieces") << false << s << true << "" << plain;
    }
    {
        Steps s = happyPath(true);
        s[0] = S::reply("220-smtp.test\r\n220-more\r\n220 ready\r\n");
        QTest::newRow("several greeting lines") << true << s << true << "" << withLogin;
    }
    {
        Steps s = happyPath(false);
        s.last() = S::reply("500 what\r\n");
        QTest::newRow("QUIT refused: delivered all the same") << false << s << true << "" << plain;
        s.last() = S::silence();
        QTest::newRow("QUIT unanswered") << false << s << true << "" << plain;
    }
    struct Refusal {
        const char *name;
        int step;          // index into the login path
        const char *code;
        const char *expected;
        int commandsRead;  // commands the peer read by then
    };
    const Refusal refusals[] = {
        {"greeting", 0, "554", "220", 0},
        {"password", 4, "535", "235", 4},
        {"user", 3, "535", "334", 3},
        {"AUTH LOGIN", 2, "504", "334", 2},
        {"MAIL FROM", 5, "550", "250", 5},
        {"first RCPT TO", 6, "550", "250", 6},
        {"second RCPT TO", 7, "551", "250", 7},
        {"DATA", 8, "554", "354", 8},
        {"message", 9, "552", "250", 9},
    };
    for (const Refusal &r : refusals) {
        Steps s = happyPath(true);
        s[r.step] = S::reply(QByteArray(r.code) + " no\r\n");
        QTest::newRow(qPrintable(QString("refused: %1").arg(r.name)))
            << true << s << false << QString("waiting for %1, received %2").arg(r.expected, r.code)
            << QStringList(withLogin.mid(0, r.commandsRead));
    }
    {
        Steps s = happyPath(false);
        s[1] = S::reply("502 no\r\n");
        s.insert(2, S::reply("504 no\r\n"));
        QStringList c{"EHLO there", "HELO there"};
        QTest::newRow("refused: EHLO and HELO") << false << s << false << "waiting for 250, received 504" << c;
    }
    // The peers that stop answering (the sender gives up after its short read
    // time-out here) send what comes before the silence together with the
    // greeting, so it is in the sender's hands before it starts waiting for
    // the reply in question, however slowly the peer's thread runs.
    QTest::newRow("no greeting") << false << Steps{S::silence()} << false << "Read timeout" << QStringList();
    QTest::newRow("no answer to MAIL") << false << Steps{S::reply("220 x\r\n250 x\r\n"), S::silence(), S::silence()}
                                       << false << "Read timeout" << QStringList(plain.mid(0, 2));
    QTest::newRow("line never ends") << false << Steps{S::reply("220 x\r\n250"), S::silence()} << false
                                     << "Can't read" << QStringList(plain.mid(0, 1));
    QTest::newRow("hang-up") << false << Steps{S::reply("220 x\r\n"), S::hangUp()} << false << "Can't read"
                             << QStringList(plain.mid(0, 1));
    QTest::newRow("continuation never ends")
        << false << Steps{S::reply("220 x\r\n250-x\r\n250-y\r\n"), S::silence()} << false << "Can't read"
        << QStringList(plain.mid(0, 1));
    {
        // An empty To list sends no RCPT TO; the server refuses the DATA.
        Steps s{S::reply("220 x\r\n"), S::reply("250 x\r\n"), S::reply("250 ok\r\n"), S::reply("503 no recipients\r\n")};
        QTest::newRow("empty To list") << false << s << false << "waiting for 354, received 503"
                                       << QStringList{"EHLO there", "MAIL FROM:<mailer@talvern.test>", "DATA"};
    }
}

void TestMailSender::dialogue()
{
    QFETCH(bool, login);
    QFETCH(Steps, steps);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QStringList, commands);

    ScriptedSmtp peer(steps);
    LMailSender sender;
    fill(sender, peer.port(), login);
    // A peer that stops answering: the sender gives up after its read time-out.
    if (QStringList{"no greeting", "no answer to MAIL", "line never ends", "continuation never ends"}.contains(
            QString(QTest::currentDataTag())))
        sender.setReadTimeout(400);
    if (QString(QTest::currentDataTag()) == "empty To list")
        sender.setTo({});
    sender.addAttachment("1.pdf", "%PDF");
    QCOMPARE(sender.send(), ok);
    QCOMPARE(sender.lastError(), error);
    // The socket is closed after the send, whatever its outcome.
    QVERIFY(waitUntil([&peer] { return peer.clientClosed(); }));

    QStringList read;
    for (const QByteArray &c : peer.commands())
        read << (c.startsWith("Message-ID:") ? QString("<message>") : QString::fromUtf8(c));
    QCOMPARE(read, commands);
    // Every command ends in CR LF.
    QVERIFY(!QString::fromLatin1(peer.received()).contains(QRegularExpression("[^\\r]\\n")));
    // No credentials in the diagnostics.
    for (const QString &text : {sender.lastError(), sender.lastCommand(), sender.lastReply()}) {
        QVERIFY(!text.contains(QString::fromLatin1(password)));
        QVERIFY(!text.contains(QString::fromLatin1(password.toBase64())));
    }
    if (ok) {
        const QByteArray wire = peer.received();
        QVERIFY(wire.contains("\r\n--" + boundaryOf(sender.lastMessage()).toLatin1() + "--\r\n.\r\nQUIT\r\n"));
    }
}

void TestMailSender::refusedConnection()
{
    LMailSender sender;
    fill(sender, closedPort(), true);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!sender.send());
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(sender.lastError(), QString("Time out connecting host"));
}

void TestMailSender::dotStuffing()
{
    SmtpTestServer &smtp = server();
    QVERIFY2(smtp.port(), qPrintable(smtp.error()));
    ScriptedSmtp peer(happyPath(false));
    const QString body = "first\n.hidden line\n..two\n.\nlast";
    for (quint16 port : {peer.port(), smtp.port()}) {
        LMailSender sender;
        fill(sender, port, false);
        sender.setContentType(0);
        sender.setBody(body);
        QVERIFY2(sender.send(), qPrintable(sender.lastError()));
    }
    QVERIFY(peer.received().contains("\r\nfirst\r\n..hidden line\r\n...two\r\n..\r\nlast\r\n"));
    QVERIFY(smtp.waitForMessages(1));
    QVERIFY(smtp.messages().first().data.contains("\r\nfirst\r\n.hidden line\r\n..two\r\n.\r\nlast\r\n"));
}

void TestMailSender::deliveryToAiosmtpd_data()
{
    QTest::addColumn<bool>("login");
    QTest::newRow("AUTH LOGIN") << true;
    QTest::newRow("no login") << false;
}

void TestMailSender::deliveryToAiosmtpd()
{
    QFETCH(bool, login);
    SmtpTestServer &smtp = server(SmtpTestServer::Tls::None, Authority::Ours, login);
    QVERIFY2(smtp.port(), qPrintable(smtp.error()));
    QByteArray pdf("%PDF-1.4\n");
    for (int i = 0; i < 500; ++i)
        pdf += char(i % 256);
    LMailSender sender;
    fill(sender, smtp.port(), login);
    sender.setSubject(QString::fromUtf8("月度报表"));
    sender.addAttachment("1.pdf", pdf);
    QVERIFY2(sender.send(), qPrintable(sender.lastError()));
    QVERIFY(smtp.waitForMessages(1));
    const SmtpTestServer::Message m = smtp.messages().first();
    QCOMPARE(m.mailFrom, QString("mailer@talvern.test"));
    QCOMPARE(m.rcptTos, (QStringList{"a@talvern.test", "b@talvern.test"}));
    QCOMPARE(m.login, login ? QString::fromLatin1(user) : QString());
    const QString text = QString::fromLatin1(m.data);
    const QString subject = QRegularExpression("Subject: (.*?)\\r\\n(?! )").match(text).captured(1);
    QCOMPARE(decodeWords(subject), QString::fromUtf8("月度报表"));
    const QString base64 = QRegularExpression("filename=\"1.pdf\";\\r\\n  size=\"\\d+\";\\r\\n\\r\\n([A-Za-z0-9+/=\\r\\n]+)\\r\\n--")
                               .match(text)
                               .captured(1);
    QCOMPARE(QByteArray::fromBase64(base64.toLatin1()), pdf);
}

void TestMailSender::wrongPasswordAtAiosmtpd()
{
    SmtpTestServer &smtp = server(SmtpTestServer::Tls::None, Authority::Ours, true);
    QVERIFY2(smtp.port(), qPrintable(smtp.error()));
    LMailSender sender;
    fill(sender, smtp.port(), false);
    sender.setLogin(user, "not-it");
    QVERIFY(!sender.send());
    QCOMPARE(sender.lastError(), QString("waiting for 235, received 535"));
    QTest::qWait(200);
    QCOMPARE(smtp.messages().size(), 0);
}

void TestMailSender::threadRunSendsAndGoes()
{
    SmtpTestServer &smtp = server();
    QVERIFY2(smtp.port(), qPrintable(smtp.error()));
    QPointer<LMailSender> sender = new LMailSender;
    fill(*sender, smtp.port(), false);
    sender->start();
    QVERIFY(smtp.waitForMessages(1));
    QVERIFY(waitUntil([&sender] { return sender.isNull(); }));
}

void TestMailSender::engineMailsItsPdf()
{
    SmtpTestServer &smtp = server(SmtpTestServer::Tls::None, Authority::Ours, true);
    QVERIFY2(smtp.port(), qPrintable(smtp.error()));
    QTemporaryDir dir;
    const QString def = dir.filePath("mail.xml");
    QFile file(def);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<XReport version='2.0'><options><pagesize>A4</pagesize></options>"
               "<datasources><datasource id='d' type='txt'>x</datasource></datasources>"
               "<details><detail datasource='d' height='8'><items><label id='l' posX='0' posY='0' width='40' "
               "height='6'>Mailed</label></items></detail></details></XReport>");
    file.close();
    XReport report;
    report.setReportFile(def);
    LMailSender sender;
    fill(sender, smtp.port(), true);
    const QString pdf = dir.filePath("out.pdf");
    QVERIFY2(report.runReportToPDFSendMail(pdf, &sender), qPrintable(report.lastErrorMsg()));
    QVERIFY(smtp.waitForMessages(1));
    const QString text = QString::fromLatin1(smtp.messages().first().data);
    QVERIFY(!text.contains(dir.path()));   // the attachment goes by its file name
    const QString base64 = QRegularExpression("filename=\"out.pdf\";\\r\\n  size=\"\\d+\";\\r\\n\\r\\n([A-Za-z0-9+/=\\r\\n]+)\\r\\n--")
                               .match(text)
                               .captured(1);
    QFile written(pdf);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    QVERIFY(bytes.startsWith("%PDF"));
    QCOMPARE(bytes, written.readAll());
}

void TestMailSender::displayNameReadByPython_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Chinese") << QString::fromUtf8("订单报表");
    QTest::newRow("Chinese and ASCII") << QString::fromUtf8("订单 orders 2026");
    QTest::newRow("long, folded") << QString::fromUtf8("送货单") + QString(40, QChar(0x8868));
    QTest::newRow("ASCII with quotes") << QString("Tal \"vern\" reports");
}

// The receiving side reads the sender's name as it was given, without
// defects.
void TestMailSender::displayNameReadByPython()
{
    QFETCH(QString, name);
    SmtpTestServer &smtp = server();
    QVERIFY2(smtp.port(), qPrintable(smtp.error()));
    LMailSender sender;
    fill(sender, smtp.port(), false);
    sender.setFromName(name);
    sender.setSubject(name);
    sender.setTo({"boss@talvern.test"});
    QVERIFY2(sender.send(), qPrintable(sender.lastError()));
    QVERIFY(smtp.waitForMessages(1));
    const QJsonObject parsed = parsedByPython(smtp.messages().first().file);
    QVERIFY2(!parsed.contains("error"), qPrintable(parsed.value("error").toString()));
    QCOMPARE(parsed.value("defects").toArray(), QJsonArray());
    const QJsonArray from = parsed.value("from").toArray();
    QCOMPARE(from.size(), 1);
    QString shown = from.at(0).toArray().at(0).toString();
    // Python reads a name folded over several encoded words with a blank
    // between the words (its own output of such a name reads back the same).
    if (QString(QTest::currentDataTag()) == "long, folded")
        shown.remove(' ');
    QCOMPARE(shown, name);
    QCOMPARE(from.at(0).toArray().at(1).toString(), QString("mailer@talvern.test"));
    // One address, without a name (a list that holds one pair; braces alone
    // would make some compilers copy the pair itself).
    QJsonArray to;
    to.append(QJsonArray{"", "boss@talvern.test"});
    QCOMPARE(parsed.value("to").toArray(), to);
    QCOMPARE(parsed.value("subject").toString(), name);
}

void TestMailSender::securityFromSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<LMailSender::Security>("security");
    QTest::newRow("unset") << "" << LMailSender::Security::StartTls;
    QTest::newRow("starttls") << "starttls" << LMailSender::Security::StartTls;
    QTest::newRow("tls") << "tls" << LMailSender::Security::Tls;
    QTest::newRow("TLS, blanks") << " TLS " << LMailSender::Security::Tls;
    QTest::newRow("none") << "none" << LMailSender::Security::None;
    QTest::newRow("unknown: the safe default") << "ssl" << LMailSender::Security::StartTls;
}

void TestMailSender::securityFromSetting()
{
    QFETCH(QString, text);
    QFETCH(LMailSender::Security, security);
    QCOMPARE(LMailSender::securityFromText(text), security);
    QCOMPARE(LMailSender().security(), LMailSender::Security::StartTls);
    QCOMPARE(LMailSender(true).security(), LMailSender::Security::Tls);
}

void TestMailSender::deliveryOverTls_data()
{
    QTest::addColumn<SmtpTestServer::Tls>("serverTls");
    QTest::addColumn<LMailSender::Security>("security");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("commands");
    const QStringList afterTls{"EHLO tls", "AUTH tls", "MAIL tls", "RCPT tls", "RCPT tls", "DATA tls", "QUIT tls"};
    QTest::newRow("STARTTLS offered, the default") << SmtpTestServer::Tls::StartTls << LMailSender::Security::StartTls
                                                   << "127.0.0.1" << QStringList({"EHLO", "STARTTLS"}) + afterTls;
    QTest::newRow("STARTTLS, by host name") << SmtpTestServer::Tls::StartTls << LMailSender::Security::StartTls
                                            << "localhost" << QStringList({"EHLO", "STARTTLS"}) + afterTls;
    QTest::newRow("TLS from the start") << SmtpTestServer::Tls::Implicit << LMailSender::Security::Tls << "127.0.0.1"
                                        << afterTls;
}

// Delivery to aiosmtpd with a certificate of an authority made for the run,
// trusted through the extra CA file; the login goes out only encrypted.
void TestMailSender::deliveryOverTls()
{
    QFETCH(SmtpTestServer::Tls, serverTls);
    QFETCH(LMailSender::Security, security);
    QFETCH(QString, host);
    QFETCH(QStringList, commands);
    SmtpTestServer &smtp = server(serverTls, Authority::Ours, true);
    QVERIFY2(smtp.port(), qPrintable(smtp.error()));
    for (int i = 1; i <= 2; ++i) {   // one sender after another, each with its own connection
        LMailSender sender;
        fill(sender, smtp.port(), true);
        sender.setHost(host);
        sender.setSecurity(security);
        sender.setCaFile(ours().caFile);
        sender.setSubject(QString::fromUtf8("月度报表 %1").arg(i));
        sender.addAttachment("1.pdf", "%PDF-1.4 tls");
        QVERIFY2(sender.send(), qPrintable(sender.lastError()));
        QVERIFY(!sender.securityFailed());
        QVERIFY(smtp.waitForMessages(i));
        const SmtpTestServer::Message m = smtp.messages().at(i - 1);
        QVERIFY(m.tls);
        QCOMPARE(m.login, QString::fromLatin1(user));
        QCOMPARE(m.rcptTos, (QStringList{"a@talvern.test", "b@talvern.test"}));
        QCOMPARE(decodeWords(QRegularExpression("Subject: (.*?)\\r\\n(?! )").match(QString::fromLatin1(m.data)).captured(1)),
                 QString::fromUtf8("月度报表 %1").arg(i));
    }
    QVERIFY(waitUntil([&] { return smtp.commands().size() == 2 * commands.size(); }));
    QCOMPARE(smtp.commands(), commands + commands);
}

void TestMailSender::refusedCertificateSendsNoPassword_data()
{
    QTest::addColumn<SmtpTestServer::Tls>("serverTls");
    QTest::addColumn<LMailSender::Security>("security");
    QTest::addColumn<bool>("caFile");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("STARTTLS, another authority") << SmtpTestServer::Tls::StartTls << LMailSender::Security::StartTls
                                                 << true << QStringList{"EHLO", "STARTTLS"};
    QTest::newRow("STARTTLS, system authorities only") << SmtpTestServer::Tls::StartTls
                                                       << LMailSender::Security::StartTls << false
                                                       << QStringList{"EHLO", "STARTTLS"};
    QTest::newRow("TLS from the start, another authority") << SmtpTestServer::Tls::Implicit
                                                           << LMailSender::Security::Tls << true << QStringList();
}

// A server whose certificate does not verify gets no login, no message and
// no further command; the failure says why.
void TestMailSender::refusedCertificateSendsNoPassword()
{
    QFETCH(SmtpTestServer::Tls, serverTls);
    QFETCH(LMailSender::Security, security);
    QFETCH(bool, caFile);
    QFETCH(QStringList, commands);
    // The server's certificate is of the other authority.
    SmtpTestServer &smtp = server(serverTls, Authority::Others, true);
    QVERIFY2(smtp.port(), qPrintable(smtp.error()));
    LMailSender sender;
    fill(sender, smtp.port(), true);
    sender.setSecurity(security);
    if (caFile)
        sender.setCaFile(ours().caFile);
    QVERIFY(!sender.send());
    QVERIFY(sender.securityFailed());
    QVERIFY(sender.certificateRejected());
    QVERIFY2(sender.lastError().startsWith("TLS failed: "), qPrintable(sender.lastError()));
    QVERIFY2(sender.lastError().contains("certificate", Qt::CaseInsensitive), qPrintable(sender.lastError()));
    QVERIFY(!sender.lastError().contains(QString::fromLatin1(password)));
    // What the server heard: it logs each command before it answers, and the
    // sender waits for every answer, so the log is complete by now.
    QCOMPARE(smtp.commands(), commands);
    QCOMPARE(smtp.messages().size(), 0);

    // A CA file without a certificate in it fails the same way, before connecting.
    LMailSender broken;
    fill(broken, smtp.port(), true);
    broken.setCaFile(m_certDir.filePath("missing.pem"));
    QVERIFY(!broken.send());
    QVERIFY(broken.securityFailed());
    QVERIFY(broken.lastError().contains("missing.pem"));
    QCOMPARE(smtp.commands(), commands);
}

void TestMailSender::plainServer_data()
{
    QTest::addColumn<SmtpTestServer::Tls>("serverTls");
    QTest::addColumn<LMailSender::Security>("security");
    QTest::addColumn<bool>("login");
    QTest::addColumn<QStringList>("commands");
    const QStringList plain{"EHLO", "MAIL", "RCPT", "RCPT", "DATA", "QUIT"};
    QStringList withLogin = plain;
    withLogin.insert(1, "AUTH");
    QTest::newRow("no STARTTLS offered, the default") << SmtpTestServer::Tls::None << LMailSender::Security::StartTls
                                                      << true << withLogin;
    QTest::newRow("no STARTTLS offered, none") << SmtpTestServer::Tls::None << LMailSender::Security::None << true
                                               << withLogin;
    QTest::newRow("STARTTLS offered, none") << SmtpTestServer::Tls::StartTls << LMailSender::Security::None << false
                                            << plain;
}

// Plain SMTP where the server has no TLS or the setting asks for none.
void TestMailSender::plainServer()
{
    QFETCH(SmtpTestServer::Tls, serverTls);
    QFETCH(LMailSender::Security, security);
    QFETCH(bool, login);
    QFETCH(QStringList, commands);
    SmtpTestServer &smtp = server(serverTls, Authority::Ours, login);
    QVERIFY2(smtp.port(), qPrintable(smtp.error()));
    LMailSender sender;
    fill(sender, smtp.port(), login);
    sender.setSecurity(security);
    sender.setCaFile(ours().caFile);
    QVERIFY2(sender.send(), qPrintable(sender.lastError()));
    QVERIFY(smtp.waitForMessages(1));
    QVERIFY(!smtp.messages().first().tls);
    QCOMPARE(smtp.messages().first().login, login ? QString::fromLatin1(user) : QString());
    QVERIFY(waitUntil([&] { return smtp.commands().size() == commands.size(); }));
    QCOMPARE(smtp.commands(), commands);
}

// The report view mails through the settings; a refused certificate is
// named to the user, beside the dialog's short failure text.
void TestMailSender::viewSaysTheCertificateWasRefused()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    ViewFixture::install();
    TempProgramDir prog;
    prog.enter();
    QVERIFY(prog.writeFile("reports/m.xml", ViewFixture::pagedTemplate(1, "Mailed")));

    SmtpTestServer &smtp = server(SmtpTestServer::Tls::StartTls, Authority::Others, true);
    QVERIFY2(smtp.port(), qPrintable(smtp.error()));
    ViewFixture::useMailServer(smtp, QString::fromLatin1(user), QString::fromLatin1(password));
    XSetting().setValue("mail/caFile", ours().caFile);

    ReportView view("orders");
    view.resize(800, 600);
    SendMailDlg dialog;
    connect(&dialog, &SendMailDlg::sSend, &view, &ReportView::sendMail);
    connect(&view, &ReportView::sMailSend, &dialog, &SendMailDlg::doMailSend);
    view.renderReport("m");
    dialog.setReceiver("", "boss@talvern.test");
    dialog.show();
    DialogAnswerer dialogs;
    QTest::mouseClick(dialog.findChild<QPushButton *>("pbSend"), Qt::LeftButton);
    QVERIFY(dialogs.waitForDialogs(1));
    QVERIFY2(dialogs.last().text.contains(QString::fromUtf8("证书未通过验证")), qPrintable(dialogs.last().text));
    QVERIFY(dialogs.last().text.contains(QString::fromUtf8("密码也未发出")));
    QCOMPARE(dialog.statusText(), QString::fromUtf8("发送失败!"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(smtp.commands(), (QStringList{"EHLO", "STARTTLS"}));
    QCOMPARE(smtp.messages().size(), 0);

    // With the server's own authority trusted, the same dialog sends.
    XSetting().setValue("mail/caFile", others().caFile);
    QTest::mouseClick(dialog.findChild<QPushButton *>("pbSend"), Qt::LeftButton);
    QVERIFY(smtp.waitForMessages(1));
    QVERIFY(smtp.messages().first().tls);
    QCOMPARE(smtp.messages().first().login, QString::fromLatin1(user));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialogs.count(), 1);
}

QTEST_MAIN(TestMailSender)
#include "tst_mailsender.moc"
