/*
 * Runs a Python mail server as a child process and reads what it received from the files it leaves
 * in a temporary folder. Both start methods only assemble arguments; launching ends an earlier
 * server, clears its records, starts the script and waits for the port number on its standard
 * output. Messages and commands are read from disk again at each query, so there is no cache to
 * keep in step. Two counters mark how much of the records counts as old, and they return to zero
 * with each launch.
 */
#include "smtptestserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

QString scriptPath()
{
    // The script lies beside the fixtures folder, not in it: /a/fixtures gives /a/smtpserver.py.
    return QFileInfo(QStringLiteral(TALVERN_FIXTURES_DIR)).dir().filePath(QStringLiteral("smtpserver.py"));
}

} // namespace

SmtpTestServer::SmtpTestServer() = default;

SmtpTestServer::~SmtpTestServer()
{
    stop();
}

QString SmtpTestServer::python()
{
    // The system's interpreter is preferred to whichever python3 comes first in PATH.
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

bool SmtpTestServer::start(const QString &user, const QString &password)
{
    QStringList args;
    // With an empty user the option is left out altogether, and the script gets no user name.
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user;
    return launch(args, password);
}

bool SmtpTestServer::startTls(Tls tls, const Certificates &certificates, const QString &user, const QString &password)
{
    QStringList args;
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user;
    // Both TLS modes need the certificate and key; the implicit one adds a switch of its own. With
    // Tls::None the certificates are ignored, and the call amounts to start().
    if (tls != Tls::None)
        args << QStringLiteral("--cert") << certificates.certFile << QStringLiteral("--key") << certificates.keyFile;
    if (tls == Tls::Implicit)
        args << QStringLiteral("--implicit-tls");
    return launch(args, password);
}

// Makes a test authority and a server certificate signed by it. `error` is written without a
// check, so it must point to a string; it is set only on failure. The paths in `out` are filled in
// before openssl runs, so they mean nothing unless the result is true.
bool SmtpTestServer::makeCertificates(const QString &folder, const QString &name, Certificates *out, QString *error)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot make %1").arg(folder);
        return false;
    }
    const QString caKey = dir.filePath(name + QStringLiteral("-ca.key"));
    out->caFile = dir.filePath(name + QStringLiteral("-ca.pem"));
    out->keyFile = dir.filePath(name + QStringLiteral("-server.key"));
    out->certFile = dir.filePath(name + QStringLiteral("-server.pem"));
    const QString request = dir.filePath(name + QStringLiteral("-server.csr"));
    const QString extensions = dir.filePath(name + QStringLiteral("-server.ext"));
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1").arg(extensions);
        return false;
    }
    // Clients compare the name they connected to with subjectAltName, so both the host name and
    // the loopback address are listed.
    ext.write("basicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n"
              "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    ext.close();
    // -nodes leaves the private keys unencrypted; otherwise openssl would ask for a pass phrase
    // with nobody there to type it.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the first step makes the authority, the second the server's key and
    // request, and the third signs that request with the authority's key.
    const QList<QStringList> steps{
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
            + QStringList{QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), out->caFile,
                          QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=Talvern test CA ") + name, QStringLiteral("-addext"),
                          QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                          QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        QStringList{QStringLiteral("req")} + ec
            + QStringList{QStringLiteral("-keyout"), out->keyFile, QStringLiteral("-out"), request,
                          QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                    QStringLiteral("-CA"), out->caFile, QStringLiteral("-CAkey"), caKey,
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), out->certFile,
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions},
    };
    // Each step reads files written by the one before, so the first failure ends the run.
    for (const QStringList &args : steps) {
        QProcess openssl;
        openssl.setWorkingDirectory(folder);
        openssl.start(QStringLiteral("openssl"), args);
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
            *error = QStringLiteral("openssl %1 failed: %2 %3")
                         .arg(args.join(QLatin1Char(' ')), openssl.errorString(),
                              QString::fromUtf8(openssl.readAllStandardError()));
            return false;
        }
    }
    return true;
}

bool SmtpTestServer::launch(const QStringList &extraArgs, const QString &password)
{
    // Ending the old server first keeps it from writing new records while the folder is being
    // cleared.
    stop();
    // A new server counts its messages from 1 again: records of an earlier
    // one in the same folder go.
    const QStringList records = QDir(m_dir.path()).entryList(QDir::Files);
    for (const QString &name : records)
        QFile::remove(m_dir.filePath(name));
    // The counters are offsets into the records just removed; if kept, they would hide the first
    // messages of the new server.
    m_messagesBefore = 0;
    m_commandsBefore = 0;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password travels in the environment and so stays out of the argument list.
    env.insert(QStringLiteral("SMTP_TEST_PASSWORD"), password);
    m_process->setProcessEnvironment(env);
    // Standard output must carry nothing but the port line; error output is kept apart for the
    // failure text.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList args = QStringList{scriptPath(), m_dir.path()} + extraArgs;
    m_process->start(python(), args);
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(python(), m_process->errorString());
        stop();
        return false;
    }
    // The script prints its port once it listens. Its start (Python importing
    // aiosmtpd) can take long on a busy machine: wait as long as the process
    // runs and has not answered; the bound only ends a hung start.
    constexpr int startHangMs = 180000;
    QElapsedTimer timer;
    timer.start();
    // Waiting for a whole line avoids reading half a port number. The short waits let the loop
    // notice soon that the process has ended.
    while (!m_process->canReadLine() && m_process->state() == QProcess::Running
           && timer.elapsed() < startHangMs) {
        m_process->waitForReadyRead(200);
    }
    bool ok = false;
    // An empty line, as after an early exit, fails the conversion and leads to the error branch,
    // as does port 0.
    m_port = quint16(m_process->readLine().trimmed().toUInt(&ok));
    if (!ok || m_port == 0) {
        // The exit code, elapsed time and error output are collected before stop(), which deletes
        // the process object.
        const QString how = m_process->state() == QProcess::NotRunning
            ? QStringLiteral("it ended with %1").arg(m_process->exitCode())
            : QStringLiteral("no port after %1 ms").arg(timer.elapsed());
        m_error = QStringLiteral("the SMTP server did not start (%1): %2")
                      .arg(how, QString::fromUtf8(m_process->readAllStandardError()));
        stop();
        return false;
    }
    return true;
}

// May be called at any time, also twice: without a process it does nothing. The error text is left
// alone, so a failed launch can call this and still report its reason.
void SmtpTestServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // The server gets five seconds to end by itself before it is killed. The second wait
        // collects the killed process before its object is deleted.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    delete m_process;
    m_process = nullptr;
    m_port = 0;
}

// Moves the starting points past everything recorded so far without touching the files. Since both
// queries return only what is new, their sizes are added: after 3 messages the counter is 3, and 2
// more make it 5.
void SmtpTestServer::forgetEarlier()
{
    m_messagesBefore += messages().size();
    m_commandsBefore += commands().size();
}

QList<SmtpTestServer::Message> SmtpTestServer::messages() const
{
    QList<Message> list;
    // Files are numbered without gaps from 1, so the first missing .json ends the list. With 3
    // messages forgotten, reading starts at 4.json.
    for (int n = m_messagesBefore + 1;; ++n) {
        QFile meta(m_dir.filePath(QString::number(n) + QStringLiteral(".json")));
        if (!meta.open(QIODevice::ReadOnly))
            break;
        // Text that does not parse gives an empty object; the message is still listed, with its
        // envelope fields empty.
        const QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
        Message m;
        QFile data(m_dir.filePath(QString::number(n) + QStringLiteral(".eml")));
        // Without a readable .eml the data stays empty, but `file` below still names the expected
        // path.
        if (data.open(QIODevice::ReadOnly))
            m.data = data.readAll();
        m.mailFrom = o.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue &v : o.value(QStringLiteral("rcpt_tos")).toArray())
            m.rcptTos.append(v.toString());
        m.login = o.value(QStringLiteral("login")).toString();
        m.tls = o.value(QStringLiteral("tls")).toBool();
        m.file = data.fileName();
        list.append(m);
    }
    return list;
}

QStringList SmtpTestServer::commands() const
{
    QFile log(m_dir.filePath(QStringLiteral("commands.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are dropped before the offset is applied, the same way as when forgetEarlier()
    // counted them.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(m_commandsBefore);
}

bool SmtpTestServer::waitForMessages(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (messages().size() < count && timer.elapsed() < timeoutMs) {
        // The mail client under test may live in this thread, and without its events it could
        // never finish sending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    // Counted afresh, so a message that arrived just as the time ran out still counts.
    return messages().size() >= count;
}
