#pragma once

#include <QObject>
#include <QString>

class QProcess;

// Controller of the local server stack (web server with PHP and database
// server) kept in the folder "server" of the program folder. When the
// configured server is this machine, start-up writes the stack's
// configuration files from their templates and starts it; the main window
// stops it when it goes.
//
//   server/myconf.dll  -> server/Mysql/my.ini             ($app)
//   server/htconf.dll  -> server/Apache/conf/Vostras.conf ($app, $webport)
//   server/phpconf.dll -> server/php/php.ini              ($app)
//   server/www/src/config/_config.php (the web application's database settings)
//   server/Mysql/bin/k_mysqld.exe, mysqladmin.exe, server/Apache/bin/k_apache.exe
//
// The database root password is the setting "server/mysqlRootPassword"; it
// reaches the control tool through MYSQL_PWD in its environment only.
class Server : public QObject
{
    Q_OBJECT

public:
    // The program's one controller, created on the first call.
    static Server *instance();
    // A controller of its own (tests); the program uses instance().
    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    // When "server" is missing and the reserve copy "server_b" exists, the
    // copy becomes "server".
    static void restoreServerDir();

    // Writes the configuration files and starts the database server and then
    // the web server, without waiting for either. `type` and `host` go into
    // the web application's configuration.
    void start(const QString &type, const QString &host, int webPort, int dbPort,
               const QString &dbName);
    // Shuts the database server down and ends the web server, when the
    // stack's database server runs.
    void stop();

    // Writes my.ini, Vostras.conf and php.ini in this order; each step runs
    // only when the one before succeeded. False when the chain stopped.
    bool writeConfigs(int webPort);
    // Writes _config.php; texts are escaped for PHP single-quoted strings.
    bool writePhpConfig(const QString &type, const QString &host, int dbPort,
                        const QString &dbName);
    void startMysql();
    void startApache();
    // Whether the stack's database server (k_mysqld.exe of this program
    // folder) runs.
    bool isMysqlRunning() const;
    void shutdownMysql();

    // The port the database server is started on and shut down through:
    // 3306, raised by start() to a larger configured port.
    int databasePort() const { return m_databasePort; }
    // The stack's folder: the program folder followed by "/server".
    static QString stackFolder();
    // The database root password (setting "server/mysqlRootPassword").
    static QString mysqlRootPassword();
    // `text` escaped for the inside of a PHP single-quoted string.
    static QString phpQuoted(const QString &text);

public slots:
    // Writes the sending process's error text and state to the debug log.
    void showStartError();

private:
    QProcess *startProcess(const QString &folder, const QString &program,
                           const QStringList &arguments);
    static void endProcess(QProcess *&process);

    int m_databasePort = 3306;
    QProcess *m_mysql = nullptr;
    QProcess *m_apache = nullptr;
};
