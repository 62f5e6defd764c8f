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
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

bool SmtpTestServer::start(const QString &user, const QString &password)
{
    stop();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SMTP_TEST_PASSWORD"), password);
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{scriptPath(), m_dir.path()};
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user;
    m_process->start(python(), args);
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(python(), m_process->errorString());
        stop();
        return false;
    }
    // The script prints its port once it listens.
    QElapsedTimer timer;
    timer.start();
    while (!m_process->canReadLine() && timer.elapsed() < 10000) {
        if (!m_process->waitForReadyRead(200) && m_process->state() == QProcess::NotRunning)
            break;
    }
    bool ok = false;
    m_port = quint16(m_process->readLine().trimmed().toUInt(&ok));
    if (!ok || m_port == 0) {
        m_error = QStringLiteral("the SMTP server did not start: %1")
                      .arg(QString::fromUtf8(m_process->readAllStandardError()));
        stop();
        return false;
    }
    return true;
}

void SmtpTestServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    delete m_process;
    m_process = nullptr;
    m_port = 0;
}

QList<SmtpTestServer::Message> SmtpTestServer::messages() const
{
    QList<Message> list;
    for (int n = 1;; ++n) {
        QFile meta(m_dir.filePath(QString::number(n) + QStringLiteral(".json")));
        if (!meta.open(QIODevice::ReadOnly))
            break;
        const QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
        Message m;
        QFile data(m_dir.filePath(QString::number(n) + QStringLiteral(".eml")));
        if (data.open(QIODevice::ReadOnly))
            m.data = data.readAll();
        m.mailFrom = o.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue &v : o.value(QStringLiteral("rcpt_tos")).toArray())
            m.rcptTos.append(v.toString());
        m.login = o.value(QStringLiteral("login")).toString();
        list.append(m);
    }
    return list;
}

bool SmtpTestServer::waitForMessages(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (messages().size() < count && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return messages().size() >= count;
}
