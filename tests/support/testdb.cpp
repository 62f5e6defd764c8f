/*
 * Reads the server's address from the environment and prepares databases for tests. openFresh()
 * works in two steps: an administrative connection recreates the database, then a second
 * connection opens it for the caller. makeSqliteFile() needs no server and leaves no connection
 * behind. Both let go of their handles before removing a connection, because Qt expects none to be
 * in use then.
 */
#include "testdb.h"

#include <QSqlError>
#include <QSqlQuery>

namespace TestDb {

static QString env(const char *name, const QString &fallback = QString())
{
    // A variable that is set but empty counts as unset and gives the fallback, so an empty port
    // makes available() false.
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

bool available() { return !env("TALVERN_TEST_MYSQL_PORT").isEmpty(); }
bool required() { return !env("CI").isEmpty(); }
QString host() { return env("TALVERN_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1")); }
int port() { return env("TALVERN_TEST_MYSQL_PORT", QStringLiteral("3306")).toInt(); }
QString user() { return env("TALVERN_TEST_MYSQL_USER", QStringLiteral("root")); }
QString password() { return env("TALVERN_TEST_MYSQL_PASSWORD"); }

QSqlDatabase openFresh(const QString &connectionName, const QString &database, QString *error)
{
    {
        // Names no database, since the wanted one may not exist yet.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName + QStringLiteral("_admin"));
        admin.setHostName(host());
        admin.setPort(port());
        admin.setUserName(user());
        admin.setPassword(password());
        if (!admin.open()) {
            if (error)
                *error = admin.lastError().text();
            // The handle is still in scope on this early return, so it is emptied before the
            // connection is removed.
            admin = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName + QStringLiteral("_admin"));
            return QSqlDatabase();
        }
        QSqlQuery q(admin);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
        if (!q.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(database)) && error)
            *error = q.lastError().text();
        admin.close();
    }
    QSqlDatabase::removeDatabase(connectionName + QStringLiteral("_admin"));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setHostName(host());
    db.setPort(port());
    db.setUserName(user());
    db.setPassword(password());
    db.setDatabaseName(database);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return QSqlDatabase();
    }
    return db;
}

bool makeSqliteFile(const QString &path, const QStringList &statements, QString *error)
{
    const QString name = QStringLiteral("testdb_sqlite_file");
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // The first failure turns `ok` false, which ends the loop and skips the commit; with three
        // statements and an error in the second, the third never runs.
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        for (int i = 0; ok && i < statements.size(); ++i)
            ok = q.exec(statements.at(i));
        ok = ok && db.commit();
        // A failed statement leaves its error in the query; a failure to open, begin or commit is
        // found on the connection instead.
        if (!ok && error)
            *error = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

}
