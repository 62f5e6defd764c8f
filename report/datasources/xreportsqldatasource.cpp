/*
 * Runs a report's SQL statement and walks through its result with a row cursor. evaluate() fills
 * in the statement, open() obtains a connection and a query, runStatement() executes it, and
 * close() drops the query before the source's own connection. Stepping takes one of three paths: a
 * forward-only query tracked by m_fwState, a plain scrollable query, or a streamed one whose
 * latest rows sit in m_kept. Helpers such as queryNext() and querySeek() hide the difference
 * between the last two from the public cursor methods. Connect options for MySQL drivers are
 * completed here as well.
 */
#include "xreportsqldatasource.h"

#include "xreporterror.h"
#include "xreportevaluator.h"
#include "xreportsettings.h"
#include "xreportxmlreader.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSql, "talvern.report.sql", QtWarningMsg)
}

namespace {

const XReportDataSourceRegistrar registrar(XReportDataSource::SQL, [](QObject *parent) -> XReportDataSource * {
    return new XReportSQLDataSource(parent);
});

// Qt delivers the native code as text. Text that is not a whole number, the empty one included,
// becomes -1, the code also used here for errors raised by the source itself.
int errorNumber(const QSqlError &error)
{
    bool ok = false;
    const int number = error.nativeErrorCode().toInt(&ok);
    return ok ? number : -1;
}

// When the database sent no text of its own, the combined text is used, so a failure on the
// driver's side still has a message.
QString databaseErrorText(const QSqlError &error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

// One time-out: the driver's option name, the settings key that can override it, and the seconds
// used without a usable setting. Entries are addressed by position, and runStatement() takes index
// 1 as the read time-out, so the order of the table matters.
struct TimeoutOption {
    const char *option;
    const char *setting;
    int defaultSeconds;
};

// A database that stops answering must not hold the program for ever.
const TimeoutOption timeoutOptions[] = {
    {"MYSQL_OPT_CONNECT_TIMEOUT", "database/connectTimeout", 10},
    {"MYSQL_OPT_READ_TIMEOUT", "database/readTimeout", 60},
    {"MYSQL_OPT_WRITE_TIMEOUT", "database/writeTimeout", 60},
};

bool isMySqlDriver(const QString &driver)
{
    return driver.startsWith(QLatin1String("QMYSQL")) || driver == QLatin1String("QMARIADB");
}

int timeoutSeconds(int index)
{
    const TimeoutOption &t = timeoutOptions[index];
    bool ok = false;
    const int seconds = XReportSettings::value(QLatin1String(t.setting), t.defaultSeconds).toInt(&ok);
    // A setting that is not an integer gives way to the default. Zero or a negative number is
    // passed on, and the callers take it to mean no time-out.
    return ok ? seconds : t.defaultSeconds;
}

// Lost connection during a query, server gone away.
bool isConnectionLost(const QSqlError &error)
{
    const int number = errorNumber(error);
    return number == 2013 || number == 2006;
}

}

// Adds the configured time-outs to the options of a MySQL or MariaDB connection; other drivers get
// their options back unchanged. An option the caller already names keeps the caller's value.
QString XReportDataSource::sqlConnectOptions(const QString &driver, const QString &ownOptions)
{
    if (!isMySqlDriver(driver))
        return ownOptions;
    QStringList options;
    QSet<QString> named;
    for (const QString &part : ownOptions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        options.append(part.trimmed());
        // Names are collected in upper case to match the spelling in the table, so an option
        // written in lower case still counts as given.
        named.insert(part.section(QLatin1Char('='), 0, 0).trimmed().toUpper());
    }
    // With the default settings, "mysql_opt_read_timeout=5" becomes
    // "mysql_opt_read_timeout=5;MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_WRITE_TIMEOUT=60".
    for (int i = 0; i < int(sizeof timeoutOptions / sizeof timeoutOptions[0]); ++i) {
        const QString option = QLatin1String(timeoutOptions[i].option);
        const int seconds = timeoutSeconds(i);
        if (!named.contains(option) && seconds > 0)
            options.append(option + QLatin1Char('=') + QString::number(seconds));
    }
    return options.join(QLatin1Char(';'));
}

XReportSQLDataSource::XReportSQLDataSource(QObject *parent)
    : XReportDataSource(parent)
{
    setDataSourceType(SQL);
    setLocationType(Static);
}

XReportSQLDataSource::~XReportSQLDataSource()
{
    // A source that dies open (a run that stopped half way) must not leave
    // its own connection registered: the next run could not open it again.
    if (m_query || !m_ownConnection.isEmpty())
        XReportSQLDataSource::close();
}

// Joining both IDs keeps sources that share a connection ID apart: connection "main" and source
// "orders" give "main_orders".
QString XReportSQLDataSource::ownConnectionName() const
{
    return connectionID() + QLatin1Char('_') + id();
}

void XReportSQLDataSource::reportError(const QString &message, int code)
{
    if (XReportError *handler = errorHandler())
        handler->setError(message, code);
}

// Absent attributes leave the members as they are, and so does a connection mode other than
// "internal" or "external".
bool XReportSQLDataSource::read(XReportXMLReader *reader)
{
    if (!reader)
        return true;
    if (reader->isAttrib(QStringLiteral("host")))
        m_host = reader->attribToString(QStringLiteral("host"));
    if (reader->isAttrib(QStringLiteral("database")))
        m_database = reader->attribToString(QStringLiteral("database"));
    if (reader->isAttrib(QStringLiteral("user")))
        m_user = reader->attribToString(QStringLiteral("user"));
    if (reader->isAttrib(QStringLiteral("password")))
        m_password = reader->attribToString(QStringLiteral("password"));
    if (reader->isAttrib(QStringLiteral("port")))
        m_port = reader->attribToString(QStringLiteral("port"));
    if (reader->isAttrib(QStringLiteral("driver")))
        m_driver = reader->attribToString(QStringLiteral("driver"));
    if (reader->isAttrib(QStringLiteral("connection"))) {
        const QString mode = reader->attribToString(QStringLiteral("connection"));
        if (mode == QLatin1String("internal"))
            m_connectionMode = Internal;
        else if (mode == QLatin1String("external"))
            m_connectionMode = External;
    }
    if (reader->isAttrib(QStringLiteral("connID")))
        setConnectionID(reader->attribToString(QStringLiteral("connID")));
    if (reader->isAttrib(QStringLiteral("parentID")))
        setParentID(reader->attribToString(QStringLiteral("parentID")));
    if (reader->isAttrib(QStringLiteral("fwOnly")))
        m_forwardOnly = reader->attribToBool(QStringLiteral("fwOnly"));
    if (reader->isAttrib(QStringLiteral("connOpt")))
        m_connectOptions = reader->attribToString(QStringLiteral("connOpt"));
    return true;
}

// ---------------------------------------------------------------------------
// Connections and running the statement

bool XReportSQLDataSource::openOwnConnection()
{
    const QString name = ownConnectionName();
    // addDatabase() would replace a registered connection of the same name, so a name in use is
    // refused before anything is created.
    if (QSqlDatabase::contains(name)) {
        reportError(QStringLiteral("Database connection ID %1 is already used.").arg(name), -1);
        return false;
    }
    bool opened = false;
    // The message is kept outside the inner block because the database handle must be gone before
    // removeDatabase() is called; Qt warns about a connection still in use otherwise.
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(m_driver, name);
        if (!db.isValid()) {
            failure = QStringLiteral("Could not load database driver: %1").arg(m_driver);
        } else {
            db.setHostName(m_host);
            db.setUserName(m_user);
            db.setPassword(m_password);
            QString database = m_database;
            // The marker asks for a file path: it is cut out and the rest is made absolute against
            // the working directory. "{FILE}data/shop.db" run in /srv becomes "/srv/data/shop.db".
            if (database.contains(QLatin1String("{FILE}"))) {
                database.remove(QStringLiteral("{FILE}"));
                database = QFileInfo(database).absoluteFilePath();
            }
            db.setDatabaseName(database);
            if (!m_port.isEmpty())
                db.setPort(m_port.toInt(nullptr, 10));
            // The driver reads its options when it connects.
            db.setConnectOptions(sqlConnectOptions(m_driver, m_connectOptions));
            opened = db.open();
            if (!opened)
                failure = db.lastError().text();
        }
    }
    if (!opened) {
        // The name was registered even when the driver is missing.
        QSqlDatabase::removeDatabase(name);
        reportError(failure, -1);
        return false;
    }
    // The name is stored after a successful open only, so a non-empty m_ownConnection means there
    // is a connection to remove.
    m_ownConnection = name;
    return true;
}

// Does nothing when the source has no connection of its own, so error paths can call it in either
// mode. Queries on the connection must have been deleted before.
void XReportSQLDataSource::removeOwnConnection()
{
    if (m_ownConnection.isEmpty())
        return;
    {
        // Passing false keeps Qt from opening a closed connection just to close it. The handle
        // ends with its block, before the name is removed.
        QSqlDatabase db = QSqlDatabase::database(m_ownConnection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_ownConnection);
    m_ownConnection.clear();
}

// Compares the trimmed, upper-cased start of the text with a list of words; empty text is refused
// too. " delete from t" begins with DELETE and is turned down.
bool XReportSQLDataSource::isRefusedStatement(const QString &statement)
{
    const QString head = statement.trimmed().toUpper();
    if (head.isEmpty())
        return true;
    static const char *const refused[] = {"INSERT", "UPDATE", "DELETE", "TRUNCATE"};
    for (const char *word : refused) {
        if (head.startsWith(QLatin1String(word)))
            return true;
    }
    return false;
}

bool XReportSQLDataSource::open()
{
    // An existing query means the source is already open; reQuery() is the way to run it again.
    if (m_query)
        return false;
    if (sourceText().isEmpty()) {
        reportError(QStringLiteral("Not a valid SQL statement: %1").arg(QString()), -1);
        return false;
    }

    QSqlDatabase db;
    // External gives the source a connection of its own, made from its host, user and driver. The
    // other mode borrows one the application has registered, by ID or as Qt's default connection.
    if (m_connectionMode == External) {
        if (!openOwnConnection())
            return false;
        db = QSqlDatabase::database(m_ownConnection, false);
    } else {
        const QString name = connectionID().isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection)
                                                      : connectionID();
        if (QSqlDatabase::contains(name)) {
            db = QSqlDatabase::database(name, false);
            if (db.isValid() && !db.isOpen()) {
                // A registered but closed connection is opened on the spot. Options of this source
                // take precedence over those stored in the connection, and close() later leaves
                // the connection open.
                db.setConnectOptions(sqlConnectOptions(
                    db.driverName(), m_connectOptions.isEmpty() ? db.connectOptions() : m_connectOptions));
                db.open();
            } else if (!m_connectOptions.isEmpty()) {
                // Options only take effect when a connection is made; an
                // open application connection is used as it is.
                qCDebug(lcSql, "Connect options of data source %s ignored: connection %s is open",
                       qPrintable(id()), qPrintable(name));
            }
        }
    }
    if (!db.isValid() || !db.isOpen()) {
        // The local handle is released first, since removing a connection requires that no copy of
        // it is still around.
        db = QSqlDatabase();
        removeOwnConnection();
        reportError(QStringLiteral("Database is not connected or invalid in \"%1\" data source.").arg(id()), -1);
        return false;
    }

    // A driver that cannot tell the number of rows keeps every row read in
    // a scrollable query; such a query is read forward instead (below).
    m_streamCapable = db.driver() && !db.driver()->hasFeature(QSqlDriver::QuerySize);
    m_query = new QSqlQuery(db);
    m_query->setForwardOnly(m_forwardOnly);
    // From here on the query alone works with the connection; a handle kept in this function would
    // be in the way of removeOwnConnection() below.
    db = QSqlDatabase();
    // evaluate() normally has set the statement. Without it the source text runs as it stands,
    // tokens included.
    if (m_statement.isEmpty())
        m_statement = sourceText();

    if (!runStatement()) {
        // The query is deleted before its connection is removed, the same order as in close().
        dropQuery();
        removeOwnConnection();
        return false;
    }
    setOpened(true);
    return true;
}

// Executes m_statement on the existing query, for open() as well as reQuery(). A failure leaves
// the query object in place; open() then drops it itself.
bool XReportSQLDataSource::runStatement()
{
    if (!m_query)
        return false;
    if (isRefusedStatement(m_statement)) {
        reportError(QStringLiteral("Not a valid SQL statement: %1").arg(m_statement),
                    errorNumber(m_query->lastError()));
        return false;
    }
    QString sql = m_statement;
    // Both placeholders receive the same foreign key value. The replacement is made in a copy, so
    // m_statement keeps them for the next run with another key.
    sql.replace(QLatin1String("{ID}"), foreignKeyValue());
    sql.replace(QLatin1String("{PK}"), foreignKeyValue());
    resetStepState();
    // Streaming needs a driver that cannot tell the row count, a source not declared forward-only,
    // and no earlier return to a lost row. The query's mode must be set before exec() to take
    // effect.
    m_streaming = m_streamCapable && !m_forwardOnly && !m_needsScrolling;
    m_query->setForwardOnly(m_forwardOnly || m_streaming);
    // Kept with the key already filled in, so that runScrollable() repeats exactly this statement.
    m_executedSql = sql;
    QElapsedTimer waited;
    waited.start();
    if (!m_query->exec(sql)) {
        const QSqlError error = m_query->lastError();
        QString text = databaseErrorText(error);
        // The server did not answer within the read time-out.
        const int readTimeout = timeoutSeconds(1);
        // A lost connection counts as a time-out when the wait nearly reached the limit. The 500
        // ms allow for an early return: with 60 s, any wait from 59500 ms on qualifies, while a
        // server that drops the connection at once keeps its plain message.
        if (isConnectionLost(error) && readTimeout > 0 && waited.elapsed() >= readTimeout * 1000 - 500)
            text = tr("The database did not answer within %1 s (read time-out).").arg(readTimeout) + QLatin1Char('\n')
                + text;
        reportError(text + QLatin1Char('\n') + sql, errorNumber(error));
        return false;
    }
    takeRecord();
    return true;
}

// The name-to-index cache belongs to the record, so both are renewed together; an old index could
// point to a different column.
void XReportSQLDataSource::takeRecord()
{
    m_record = m_query->record();
    m_indexOf.clear();
}

// Leaves m_needsScrolling alone, so a source that once had to go back too far does not stream
// again after being reopened.
void XReportSQLDataSource::dropQuery()
{
    delete m_query;
    m_query = nullptr;
    m_record = QSqlRecord();
    m_indexOf.clear();
    m_streaming = false;
    resetStepState();
}

void XReportSQLDataSource::resetStepState()
{
    // State of a forward-only source: 0 means no row has been taken yet, 1 that the query's own
    // row is current, 2 that m_previousRecord is current while the query stands one row further
    // on, or past the end if m_atEnd is set.
    m_fwState = 0;
    m_peeked = false;
    m_peekOk = false;
    m_atEnd = false;
    m_previousRecord = QSqlRecord();
    // Old rows may remain in m_kept, but with the count at 0 they are out of reach until they are
    // overwritten.
    m_rowsRead = 0;
    m_exhausted = false;
    m_at = BeforeFirst;
}

bool XReportSQLDataSource::close()
{
    dropQuery();
    if (m_connectionMode == External)
        removeOwnConnection();
    setOpened(false);
    return true;
}

bool XReportSQLDataSource::reQuery()
{
    // Repeats the statement on the open connection, which spares a new connect; a closed source
    // takes the full way through open().
    if (m_query || isOpened())
        return runStatement();
    return open();
}

bool XReportSQLDataSource::evaluate(XReportEvaluator *evaluator)
{
    QString statement = sourceText();
    if (evaluator) {
        // Parameters are expanded first, so the second pass sees the text they brought in. This
        // has to happen before open(), which uses both the statement and the connection ID.
        evaluator->evaluateTokens(statement, XReportEvaluator::ParameterToken);
        evaluator->evaluateTokens(statement, XReportEvaluator::DataSourceToken);
        QString connection = connectionID();
        evaluator->evaluateTokens(connection, XReportEvaluator::ParameterToken);
        setConnectionID(connection);
    }
    m_statement = statement;
    return true;
}

// ---------------------------------------------------------------------------
// Cursor

void XReportSQLDataSource::reportQueryError()
{
    const QSqlError error = m_query->lastError();
    reportError(databaseErrorText(error), errorNumber(error));
}

bool XReportSQLDataSource::first()
{
    if (!m_query)
        return false;
    if (!m_forwardOnly)
        return queryFirst();
    // A forward-only query cannot rewind, so this succeeds just once, as long as no row has been
    // taken.
    return m_fwState == 0 ? next() : false;
}

bool XReportSQLDataSource::last()
{
    if (!m_query)
        return false;
    if (!m_forwardOnly)
        return queryLast();
    if (m_fwState == 1 && !m_query->isValid())
        previous();
    return true;
}

bool XReportSQLDataSource::next()
{
    if (!m_query)
        return false;
    if (!m_forwardOnly) {
        const bool moved = queryNext();
        if (m_query->lastError().type() != QSqlError::NoError) {
            reportQueryError();
            return false;
        }
        // Running off the end steps back onto the last row, so its values stay readable. In a
        // streamed result of 3 rows, row 2 moves to AfterLast and queryPrevious() brings it back
        // to row 2.
        if (!moved) {
            queryPrevious();
            return false;
        }
        return true;
    }

    switch (m_fwState) {
    case 2:
        // The query already stands on the row after the remembered one.
        if (m_atEnd)
            return false;
        m_fwState = 1;
        return true;
    case 0: {
        bool moved;
        // hasNext() may already have fetched the first row. That result is used up here; another
        // fetch would skip the row.
        if (m_peeked) {
            moved = m_peekOk;
            m_peeked = false;
        } else {
            moved = m_query->next();
            if (m_query->lastError().type() != QSqlError::NoError) {
                reportQueryError();
                return false;
            }
        }
        if (!moved)
            return false;
        m_fwState = 1;
        return true;
    }
    default: {
        // The row is saved before the query leaves it, which is what allows one step back in
        // previous() and a valid current row at the end.
        m_previousRecord = m_query->record();
        const bool moved = m_query->next();
        if (m_query->lastError().type() != QSqlError::NoError) {
            reportQueryError();
            return false;
        }
        if (!moved) {
            // Stay on the last row, which is the remembered one now.
            m_atEnd = true;
            m_fwState = 2;
            return false;
        }
        return true;
    }
    }
}

bool XReportSQLDataSource::previous()
{
    if (!m_query)
        return false;
    if (!m_forwardOnly) {
        // A failed step leaves the cursor before the first row; stepping forward again restores
        // the first row as current.
        const bool moved = queryPrevious();
        if (!moved)
            queryNext();
        return moved;
    }
    // One step back is possible, by making the saved record current while the query stays put. A
    // second call fails because the state is 2 by then, and the first row has no saved record.
    if (m_fwState == 1 && !m_previousRecord.isEmpty()) {
        m_fwState = 2;
        m_atEnd = !m_query->isValid();
        return true;
    }
    return false;
}

bool XReportSQLDataSource::hasNext()
{
    if (!m_query)
        return false;
    bool more = false;
    if (!m_forwardOnly) {
        // Looks ahead by really stepping and then undoing it, so the position is the same
        // afterwards.
        more = queryNext();
        queryPrevious();
    } else {
        // A forward-only query cannot step back: read one row ahead and keep
        // the current row as the remembered one.
        switch (m_fwState) {
        case 0:
            if (!m_peeked) {
                m_peekOk = m_query->next();
                m_peeked = true;
            }
            more = m_peekOk;
            break;
        case 1:
            // Reading ahead replaces the saved record with the current row. The row before it is
            // lost, so previous() fails until next() has moved on.
            m_previousRecord = m_query->record();
            more = m_query->next();
            m_atEnd = !more;
            m_fwState = 2;
            break;
        default:
            more = !m_atEnd;
            break;
        }
    }
    if (more)
        return true;
    // A source without further rows passes the question to its parent: a detail list at its end
    // still has something to come if the master has another row.
    if (XReportDataSource *parent = parentDataSource())
        return parent->hasNext();
    return false;
}

bool XReportSQLDataSource::seek(int row)
{
    if (row < -1)
        return true;
    if (!m_query)
        return false;
    if (!m_forwardOnly)
        return querySeek(row);
    // The query already stands on the wanted row after a look-ahead, so switching the state is
    // enough. With row 4 remembered and the query on 5, seek(5) ends here.
    if (m_fwState == 2 && !m_atEnd && row == m_query->at()) {
        m_fwState = 1;
        return true;
    }
    const bool moved = m_query->seek(row);
    // The saved record and the look-ahead describe the old position and are dropped after a jump,
    // so previous() has nothing to return to until next() is called.
    m_peeked = false;
    m_atEnd = false;
    m_previousRecord = QSqlRecord();
    m_fwState = moved ? 1 : 0;
    return moved;
}

// Qt answers -1 when the driver cannot tell the number of rows, which is the case for streamed
// queries; 0 is also given when there is no query.
int XReportSQLDataSource::size()
{
    return m_query ? m_query->size() : 0;
}

int XReportSQLDataSource::rowCount() const
{
    return m_query ? m_query->size() : 0;
}

bool XReportSQLDataSource::isValid()
{
    if (!m_query)
        return false;
    if (!m_forwardOnly)
        return queryIsValid();
    if (m_fwState == 1)
        return m_query->isValid();
    // In this state the remembered record is the current row, whatever the query itself points to.
    if (m_fwState == 2)
        return !m_previousRecord.isEmpty();
    return false;
}

// ---------------------------------------------------------------------------
// The query's cursor, or a streaming stand-in for it
//
// A scrollable query of a driver that does not know the number of rows
// (SQLite) keeps a copy of every row it has read, so a long report holds
// all its rows in memory at the end. A report steps its sources forward and
// only now and then back by a row or two (a group footer, a page break that
// moves a row to the next page). Such a query therefore runs forward-only
// and the source keeps the last `keptRows` rows it read; the operations
// below answer exactly as the scrollable query would (positions before the
// first and after the last row included). Only when a run goes back to a
// row no longer kept (a cross table reading the source again, a row
// addressed by number) is the statement run once more as a scrollable
// query, which stays so for this source from then on.

bool XReportSQLDataSource::readRow()
{
    // Once the end is seen the query is not asked again, so repeated looks past the last row cost
    // nothing.
    if (m_exhausted || !m_query->next()) {
        m_exhausted = true;
        return false;
    }
    if (m_kept.size() != size_t(keptRows))
        m_kept.resize(keptRows);
    // m_kept is a ring in which a new row overwrites the oldest. If keptRows were 4, row 5 would
    // go to slot 1 and replace row 1.
    QVector<QVariant> &slot = m_kept[size_t(m_rowsRead % keptRows)];
    const int columns = m_record.count();
    slot.resize(columns);
    for (int c = 0; c < columns; ++c)
        slot[c] = m_query->value(c);
    ++m_rowsRead;
    return true;
}

// Reads forward until the row is reached and answers 1 for a kept row, 0 for one that does not
// exist, and -1 for one already overwritten. If keptRows were 4 and 10 rows were read, rows 6 to 9
// would give 1 and row 5 would give -1. The cursor m_at is not moved.
int XReportSQLDataSource::rowState(int row)
{
    if (row < 0)
        return 0;
    while (row >= m_rowsRead) {
        if (!readRow())
            return 0;
    }
    return row >= m_rowsRead - keptRows ? 1 : -1;
}

// Leaves streaming for good and puts a scrollable query on the given row. The row is found by its
// number, which relies on the statement returning its rows in the same order again.
bool XReportSQLDataSource::runScrollable(int row)
{
    qCDebug(lcSql, "%s: row %d is no longer kept; the statement runs again as a scrollable query",
            qPrintable(id()), row);
    m_needsScrolling = true;
    // With this flag off the query helpers go straight to m_query, and m_at no longer counts.
    m_streaming = false;
    m_query->setForwardOnly(false);
    if (!m_query->exec(m_executedSql)) {
        const QSqlError error = m_query->lastError();
        reportError(databaseErrorText(error) + QLatin1Char('\n') + m_executedSql, errorNumber(error));
        return false;
    }
    takeRecord();
    return m_query->seek(row);
}

// Expects a row that exists, that is a state of 1 or -1; callers deal with 0 themselves.
bool XReportSQLDataSource::moveTo(int row, int state)
{
    m_at = row;
    if (state > 0)
        return true;
    return runScrollable(row);
}

bool XReportSQLDataSource::queryFirst()
{
    if (!m_streaming)
        return m_query->first();
    const int state = rowState(0);
    return state != 0 && moveTo(0, state);
}

bool XReportSQLDataSource::queryLast()
{
    if (!m_streaming)
        return m_query->last();
    // Reading to the end is the way to find the last row of a streamed result. It is the newest
    // one read and therefore still kept.
    while (readRow()) {
    }
    if (m_rowsRead == 0)
        return false;
    m_at = m_rowsRead - 1;
    return true;
}

bool XReportSQLDataSource::queryNext()
{
    if (!m_streaming)
        return m_query->next();
    if (m_at == AfterLast)
        return false;
    const int row = m_at == BeforeFirst ? 0 : m_at + 1;
    const int state = rowState(row);
    if (state == 0) {
        // An empty result leaves the cursor before the first row; after at least one row it moves
        // behind the last, as a scrollable query does.
        if (m_at != BeforeFirst)
            m_at = AfterLast;
        return false;
    }
    return moveTo(row, state);
}

bool XReportSQLDataSource::queryPrevious()
{
    if (!m_streaming)
        return m_query->previous();
    if (m_at == BeforeFirst)
        return false;
    // AfterLast is set when no more rows can be read, so going back to the last row fetches
    // nothing.
    if (m_at == AfterLast)
        return queryLast();
    if (m_at == 0) {
        m_at = BeforeFirst;
        return false;
    }
    // The row before the current one has been read already, so its state is 1 or -1, as moveTo()
    // requires.
    return moveTo(m_at - 1, rowState(m_at - 1));
}

bool XReportSQLDataSource::querySeek(int row)
{
    if (!m_streaming)
        return m_query->seek(row);
    if (row < 0) {
        m_at = BeforeFirst;
        return false;
    }
    // Seeking ahead reads and keeps the rows in between, so a far target costs as many fetches as
    // there are rows up to it.
    const int state = rowState(row);
    if (state == 0) {
        m_at = AfterLast;
        return false;
    }
    return moveTo(row, state);
}

bool XReportSQLDataSource::queryIsValid() const
{
    if (!m_streaming)
        return m_query->isValid();
    // Relies on BeforeFirst and AfterLast both being negative, so that they cannot be mistaken for
    // a row number.
    return m_at >= 0;
}

QVariant XReportSQLDataSource::queryValue(int column) const
{
    if (!m_streaming)
        return m_query->value(column);
    // The cursor must stand on a kept row: value() checks queryIsValid() first, and moveTo()
    // leaves streaming when the row is gone. A column outside the row gives a null value.
    const QVector<QVariant> &row = m_kept[size_t(m_at % keptRows)];
    return column >= 0 && column < row.size() ? row.at(column) : QVariant();
}

// ---------------------------------------------------------------------------
// Values and columns

QVariant XReportSQLDataSource::value(int column, bool *ok, int role)
{
    if (!m_query)
        return QVariant();
    if (role == -5)
        return columnName(column);
    // The value comes from the query or from the remembered record, depending on which one
    // m_fwState marks as current.
    if (m_forwardOnly) {
        if (m_fwState == 1 && m_query->isValid()) {
            if (ok)
                *ok = true;
            return m_query->value(column);
        }
        if (m_fwState == 2 && !m_previousRecord.isEmpty()) {
            if (ok)
                *ok = true;
            return m_previousRecord.value(column);
        }
        if (ok)
            *ok = false;
        return QVariant();
    }
    if (ok)
        *ok = true;
    return queryIsValid() ? queryValue(column) : QVariant();
}

QVariant XReportSQLDataSource::value(const QString &column, bool *ok, int role)
{
    if (column == QLatin1String("0") || column == QLatin1String("1")) {
        if (ok)
            *ok = true;
        return QStringLiteral("0");
    }
    // Without a query the index is -1 as well, so a closed source ends in the same warning as an
    // unknown column.
    const int index = m_query ? columnIndex(column) : -1;
    if (index < 0) {
        qWarning("Column '%s' not found in %s", qPrintable(column), qPrintable(id()));
        if (ok)
            *ok = false;
        return QVariant();
    }
    return value(index, ok, role);
}

int XReportSQLDataSource::columnCount() const
{
    // -1 tells a source that is not open from a statement without columns.
    return m_query ? m_record.count() : -1;
}

QString XReportSQLDataSource::columnName(int column) const
{
    return m_query ? m_record.fieldName(column) : QString();
}

int XReportSQLDataSource::columnIndex(const QString &column)
{
    if (!m_query)
        return -1;
    // Lookups by name recur for row after row, so each result is cached, including -1 for an
    // unknown name. takeRecord() and dropQuery() empty the cache when the columns may change.
    auto found = m_indexOf.constFind(column);
    if (found == m_indexOf.cend())
        found = m_indexOf.insert(column, m_record.indexOf(column));
    return found.value();
}

bool XReportSQLDataSource::hasColumn(int column) const
{
    return m_query && column >= 0 && column < m_record.count();
}

bool XReportSQLDataSource::hasColumn(const QString &column) const
{
    return m_query && m_record.contains(column);
}

// Takes the names from the statement's text, so they are available without a connection or an
// executed query.
QStringList XReportSQLDataSource::columnNames()
{
    return namesFromStatement(sourceText());
}

QStringList XReportSQLDataSource::keywordList()
{
    return XReportDataSource::keywordList();
}

// Collects the words before the first FROM, leaving out SELECT, AS and SHOW. "SELECT id, t.name AS
// title FROM t" gives id, t, name and title: qualifiers and aliases are listed beside the columns.
QStringList XReportSQLDataSource::namesFromStatement(const QString &text)
{
    // Letters of any script, digits and underscores form words; everything else separates them.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}_]+"));
    const QStringList words = text.split(separators, Qt::SkipEmptyParts);
    QStringList names;
    for (const QString &word : words) {
        if (word.compare(QLatin1String("from"), Qt::CaseInsensitive) == 0)
            break;
        if (word.compare(QLatin1String("select"), Qt::CaseInsensitive) == 0
            || word.compare(QLatin1String("as"), Qt::CaseInsensitive) == 0
            || word.compare(QLatin1String("show"), Qt::CaseInsensitive) == 0)
            continue;
        if (word.size() > 1 && word.at(0).isDigit())
            continue;
        // The first spelling wins: of "Id" and "ID" the list keeps "Id".
        if (names.contains(word, Qt::CaseInsensitive))
            continue;
        names.append(word);
    }
    return names;
}
