#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Access to the MariaDB server that the test script starts on loopback.
// Its address comes from TALVERN_TEST_MYSQL_HOST/PORT/USER/PASSWORD.
namespace TestDb {

// True when the test script started a server for this run.
bool available();
// True when a missing server must fail a test instead of skipping it (CI).
bool required();
QString host();
int port();
QString user();
QString password();

// Opens a MySQL connection named `connectionName` to a fresh, empty database
// `database` (dropped first when it exists). Returns an invalid database and
// sets `error` on failure.
QSqlDatabase openFresh(const QString &connectionName, const QString &database, QString *error);

// Makes the SQLite file `path` by running the statements in one
// transaction; false with `error` set on failure.
bool makeSqliteFile(const QString &path, const QStringList &statements, QString *error = nullptr);

}

// Skips the test when no database is running, or fails it under CI.
#define TALVERN_REQUIRE_DB()                                                        \
    do {                                                                            \
        if (!TestDb::available()) {                                                 \
            if (TestDb::required())                                                 \
                QFAIL("the MariaDB test server is not running (TALVERN_TEST_MYSQL_PORT unset)"); \
            QSKIP("no MariaDB test server");                                        \
        }                                                                           \
    } while (0)
