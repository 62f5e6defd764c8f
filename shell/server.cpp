/*
 * Prepares and runs the local database and web servers as child processes. start() fills the
 * configuration templates, writes the web application's database settings and launches both
 * programs; stop() has the database server shut down through its admin tool and then ends the web
 * server. m_databasePort ties these steps together: start() settles it before the PHP file and the
 * command line use it, and shutdownMysql() connects through the same value. m_mysql and m_apache
 * are null whenever no process object is held, and endProcess() brings them back to that state.
 */
#include "server.h"

#include "processlist.h"
#include "programdir.h"
#include "savefile.h"
#include "xsetting.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

Q_LOGGING_CATEGORY(lcServer, "talvern.shell.server", QtWarningMsg)

const int kWaitMs = 10000;

const QLatin1String kMysqlProgram("k_mysqld.exe");
const QLatin1String kMysqlAdmin("mysqladmin.exe");
const QLatin1String kApacheProgram("k_apache.exe");

QString stackPath(const QString &relative)
{
    return Server::stackFolder() + QLatin1Char('/') + relative;
}

// Reads a template as text in the local 8-bit encoding; false when it cannot
// be opened.
bool readTemplate(const QString &relative, QString &text)
{
    QFile file(stackPath(relative));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    text = QString::fromLocal8Bit(file.readAll());
    return true;
}

// Replaces a configuration file with `text`, written in the local 8-bit
// encoding through a temporary file; false when it cannot be written whole
// (the earlier file then stays).
bool writeText(const QString &relative, const QString &text)
{
    QString why;
    if (Toolkit::writeWholeFile(stackPath(relative), text.toLocal8Bit(), &why))
        return true;
    qCDebug(lcServer) << relative << "not written:" << why;
    return false;
}

}

Server *Server::instance()
{
    // The static holds a bare pointer, so no destructor runs at exit; the servers are ended
    // through stop().
    static Server *const server = new Server;
    return server;
}

Server::Server(QObject *parent)
    : QObject(parent)
{
}

Server::~Server() = default;

QString Server::stackFolder()
{
    return ProgramDir::filePath(QStringLiteral("server"));
}

QString Server::mysqlRootPassword()
{
    const QVariant v = XSetting().value(QStringLiteral("server/mysqlRootPassword"));
    return v.isValid() ? v.toString() : QStringLiteral("vesk_root");
}

QString Server::phpQuoted(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size());
    for (const QChar c : text) {
        // Inside PHP single quotes only the backslash and the quote itself need escaping: it's
        // becomes it\'s and a\b becomes a\\b.
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted;
}

void Server::restoreServerDir()
{
    QDir dir(ProgramDir::path());
    // An existing server folder wins. The rename uses the reserve copy up, so a second call finds
    // nothing left to do.
    if (QDir(dir.filePath(QStringLiteral("server"))).exists()
        || !QDir(dir.filePath(QStringLiteral("server_b"))).exists())
        return;
    if (!dir.rename(QStringLiteral("server_b"), QStringLiteral("server")))
        qCDebug(lcServer) << "the reserve copy of the server folder could not be renamed";
}

void Server::start(const QString &type, const QString &host, int webPort, int dbPort,
                   const QString &dbName)
{
    // Web ports below 80 become 80, also 0 and negative ones; 8080 stays 8080.
    writeConfigs(qMax(80, webPort));
    // The database server runs on the larger of 3306 and the configured
    // port; the web application is told the port it really listens on.
    m_databasePort = qMax(m_databasePort, dbPort);
    writePhpConfig(type, host, m_databasePort, dbName);
    startMysql();
    startApache();
}

bool Server::writeConfigs(int webPort)
{
    const QString app = stackFolder();
    const QString nativeApp = QDir::toNativeSeparators(app);
    QString text;

    if (!readTemplate(QStringLiteral("myconf.dll"), text))
        return false;
    // my.ini gets forward slashes, because MySQL option files read a backslash as the start of an
    // escape sequence. The other two files get the native form of the same path.
    text.replace(QLatin1String("$app"), QDir::fromNativeSeparators(app), Qt::CaseInsensitive);
    if (!writeText(QStringLiteral("Mysql/my.ini"), text))
        return false;

    if (!readTemplate(QStringLiteral("htconf.dll"), text))
        return false;
    text.replace(QLatin1String("$app"), nativeApp, Qt::CaseInsensitive);
    text.replace(QLatin1String("$webport"), QString::number(webPort), Qt::CaseInsensitive);
    if (!writeText(QStringLiteral("Apache/conf/Vostras.conf"), text))
        return false;

    if (!readTemplate(QStringLiteral("phpconf.dll"), text))
        return false;
    text.replace(QLatin1String("$app"), nativeApp, Qt::CaseInsensitive);
    return writeText(QStringLiteral("php/php.ini"), text);
}

bool Server::writePhpConfig(const QString &type, const QString &host, int dbPort,
                            const QString &dbName)
{
    QString h = host;
    const int slashes = h.indexOf(QLatin1String("//"));
    if (slashes >= 0)
        h = h.mid(slashes + 2);
    // The arg() overload with several texts fills all places in one pass, so a %3 inside a host or
    // database name is not taken for a placeholder.
    const QString text =
        QStringLiteral("<?php \n return array('type'=>'%1','host'=>'%2','dbport'=>'%3','dbname'=>'%4',);")
            .arg(phpQuoted(type), phpQuoted(h), QString::number(dbPort), phpQuoted(dbName));
    return writeText(QStringLiteral("www/src/config/_config.php"), text);
}

QProcess *Server::startProcess(const QString &folder, const QString &program,
                               const QStringList &arguments)
{
    auto *process = new QProcess(this);
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Returns at once. A program that cannot be launched shows up later in the state and error of
    // the process object, not here.
    process->start(folder + QLatin1Char('/') + program, arguments);
    return process;
}

void Server::startMysql()
{
    // Ends the process of an earlier start first, so that its object is not lost and two servers
    // do not compete for the port.
    endProcess(m_mysql);
    m_mysql = startProcess(stackPath(QStringLiteral("Mysql/bin")), kMysqlProgram,
                           {QStringLiteral("--port=%1").arg(m_databasePort)});
}

void Server::startApache()
{
    endProcess(m_apache);
    m_apache = startProcess(stackPath(QStringLiteral("Apache/bin")), kApacheProgram, QStringList());
}

bool Server::isMysqlRunning() const
{
    // Asks ProcessList instead of m_mysql, which knows only a server launched by this object.
    return ProcessList().isRunning(kMysqlProgram, stackFolder());
}

void Server::shutdownMysql()
{
    const QString folder = stackPath(QStringLiteral("Mysql/bin"));
    QProcess admin;
    admin.setWorkingDirectory(folder);
    admin.setProcessChannelMode(QProcess::ForwardedChannels);
    // setProcessEnvironment() replaces the inherited environment, so the system's variables are
    // copied first and the password is added to them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), mysqlRootPassword());
    admin.setProcessEnvironment(env);
    admin.start(folder + QLatin1Char('/') + kMysqlAdmin,
                {QStringLiteral("--port=%1").arg(m_databasePort), QStringLiteral("-uroot"),
                 QStringLiteral("shutdown")});
    // When the tool does not start, there is nothing to wait for and control goes straight to
    // endProcess(). A tool still running after 10 seconds is killed, and the second wait collects
    // it before the local QProcess is destroyed.
    if (admin.waitForStarted(kWaitMs) && !admin.waitForFinished(kWaitMs)) {
        admin.kill();
        admin.waitForFinished(kWaitMs);
    }
    endProcess(m_mysql);
}

void Server::stop()
{
    // After this branch m_mysql is already null, and the endProcess() call for it below returns at
    // once. Without a running database server only processes held by this object are ended.
    if (isMysqlRunning()) {
        shutdownMysql();
        ProcessList().terminate(kApacheProgram, stackFolder(), kWaitMs);
    }
    // Servers this controller started never outlive the program.
    endProcess(m_mysql);
    endProcess(m_apache);
}

// Takes the pointer by reference so that the caller's member is null afterwards and a repeated
// call does nothing. It asks the process to end, waits 10 seconds, then kills it and waits up to
// 10 more, so the caller can be blocked for about 20 seconds.
void Server::endProcess(QProcess *&process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(kWaitMs)) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
    }
    delete process;
    process = nullptr;
}

void Server::showStartError()
{
    // sender() is null when this is called directly rather than through a signal; then nothing is
    // logged.
    auto *process = qobject_cast<QProcess *>(sender());
    if (process)
        qCDebug(lcServer) << process->errorString() << process->state();
}
