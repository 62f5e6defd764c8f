#pragma once

#include "xreportdatasource.h"

#include <QHash>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

class QSqlDatabase;
class QSqlQuery;

// The rows of one SQL query. The query runs on a connection the application
// has registered (internal mode, by connection ID) or on a connection the
// source opens for itself from the element's attributes (external mode).
// Statements that would change data are refused.
class XReportSQLDataSource : public XReportDataSource
{
    Q_OBJECT
public:
    enum ConnectionMode { Internal = 0, External = 1 };

    explicit XReportSQLDataSource(QObject *parent = nullptr);
    ~XReportSQLDataSource() override;

    int rowCount() const override;
    int columnCount() const override;
    bool read(XReportXMLReader *reader) override;
    bool open() override;
    bool close() override;
    bool first() override;
    bool last() override;
    bool next() override;
    bool previous() override;
    bool hasNext() override;
    bool seek(int row) override;
    int size() override;
    bool reQuery() override;
    QVariant value(const QString &column, bool *ok, int role) override;
    QVariant value(int column, bool *ok, int role) override;
    bool isValid() override;
    bool evaluate(XReportEvaluator *evaluator) override;
    QStringList keywordList() override;
    QStringList columnNames() override;
    QString columnName(int column) const override;
    bool hasColumn(int column) const override;
    bool hasColumn(const QString &column) const override;
    int columnIndex(const QString &column) override;

    int connectionMode() const { return m_connectionMode; }
    void setConnectionMode(int mode) { m_connectionMode = mode; }
    bool isForwardOnly() const { return m_forwardOnly; }
    void setForwardOnly(bool on) { m_forwardOnly = on; }
    QString driver() const { return m_driver; }
    void setDriver(const QString &name) { m_driver = name; }
    QString host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    QString database() const { return m_database; }
    void setDatabase(const QString &name) { m_database = name; }
    QString user() const { return m_user; }
    void setUser(const QString &user) { m_user = user; }
    void setPassword(const QString &password) { m_password = password; }
    QString port() const { return m_port; }
    void setPort(const QString &port) { m_port = port; }
    QString connectOptions() const { return m_connectOptions; }
    void setConnectOptions(const QString &options) { m_connectOptions = options; }
    QString statement() const { return m_statement; }
    void setStatement(const QString &statement) { m_statement = statement; }

    // Name of the source's own connection: connection ID, "_", id.
    QString ownConnectionName() const;
    // Column names read from the statement text, up to its first "from".
    static QStringList namesFromStatement(const QString &text);
    // The check that refuses statements changing data.
    static bool isRefusedStatement(const QString &statement);
    // The query reads its rows once, forward, keeping only the last few
    // (see the cursor in the source file); false once a run stepped back
    // further than that and the statement was run again as a scrollable
    // query.
    bool isStreaming() const { return m_streaming; }
    // Runs the query scrollable from the start: every row read stays in
    // memory and no statement is ever run twice.
    void setScrollable(bool on) { m_needsScrolling = on; }
    bool isScrollable() const { return m_needsScrolling; }
    // How many rows a streaming query keeps behind the last one read.
    static constexpr int keptRows = 16;

private:
    bool openOwnConnection();
    void removeOwnConnection();
    bool runStatement();
    void dropQuery();
    void reportQueryError();
    void resetStepState();
    void reportError(const QString &message, int code);

    // The query's own cursor operations, or their stand-ins on the rows a
    // streaming query keeps.
    bool queryFirst();
    bool queryLast();
    bool queryNext();
    bool queryPrevious();
    bool querySeek(int row);
    bool queryIsValid() const;
    QVariant queryValue(int column) const;
    // Streaming: 1 when the row exists and is kept, 0 when there is no such
    // row, -1 when it exists but is no longer kept. Reads on as needed.
    int rowState(int row);
    bool readRow();
    // Streaming: stands on the row; a row no longer kept makes the
    // statement run again as a scrollable query standing on that row.
    bool moveTo(int row, int state);
    bool runScrollable(int row);
    void takeRecord();

    int m_connectionMode = Internal;
    QSqlQuery *m_query = nullptr;
    // Forward-only cursor: 0 before the first row, 1 on the query's row,
    // 2 on the remembered previous row (the query then stands one row on).
    int m_fwState = 0;
    bool m_forwardOnly = false;
    // Forward-only look-ahead: the query was moved once before the first
    // row was asked for (m_peeked, m_peekOk), or stepped past the end.
    bool m_peeked = false;
    bool m_peekOk = false;
    bool m_atEnd = false;
    QString m_driver;
    QString m_host;
    QString m_database;
    QString m_user;
    QString m_password;
    QString m_port;
    QString m_statement;
    QString m_connectOptions;
    QSqlRecord m_previousRecord;
    // The fields of the running query (names and order), taken once after
    // it ran, and the answers of its name look-ups (a report asks for the
    // same few columns row after row).
    QSqlRecord m_record;
    QHash<QString, int> m_indexOf;
    // The statement as last run, with the key values in place.
    QString m_executedSql;
    // Streaming cursor: the driver knows no row count, so reading forward
    // loses nothing; the rows read so far, whether the query is exhausted,
    // the position (a row, or BeforeFirst / AfterLast) and the last rows
    // read (row r in slot r % keptRows).
    enum { BeforeFirst = -1, AfterLast = -2 };
    bool m_streamCapable = false;
    bool m_streaming = false;
    bool m_needsScrolling = false;
    int m_rowsRead = 0;
    bool m_exhausted = false;
    int m_at = BeforeFirst;
    std::vector<QVector<QVariant>> m_kept;
    // The name of the own connection this source registered, if any.
    QString m_ownConnection;
};
