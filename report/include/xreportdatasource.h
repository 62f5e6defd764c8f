#pragma once

#include "xreport_global.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class XReportError;
class XReportEvaluator;
class XReportXMLReader;
class XReportXMLWriter;

// The record cursor of the report engine. The definition reader creates one
// per `datasource` element through XReportDataSourceFactory; applications
// may derive their own (kind 5, custom) and register them with the report.
class XREPORT_EXPORT XReportDataSource : public QObject
{
    Q_OBJECT
public:
    enum DataSourceType { SQL = 0, Text = 1, XML = 2, StringList = 3, ItemModel = 4, Custom = 5 };
    enum LocationType { Static = 0, FileLocation = 1, Http = 2, Ftp = 3, Parameter = 4 };
    enum OpenRole { Begin = 0, Child = 1, Group = 2, Sub = 3 };

    explicit XReportDataSource(QObject *parent = nullptr);
    ~XReportDataSource() override;

    virtual int rowCount() const;
    virtual int columnCount() const;
    // Reads the kind's own attributes of the current element.
    virtual bool read(XReportXMLReader *reader);
    virtual bool write(XReportXMLWriter *writer);
    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual bool first() = 0;
    virtual bool last() = 0;
    virtual bool next() = 0;
    virtual bool previous() = 0;
    virtual bool hasNext() = 0;
    virtual bool seek(int row) = 0;
    virtual int size() = 0;
    // Emits updateRequestFKey(id, foreign key value); true.
    virtual bool reQuery();
    virtual QVariant value(const QString &column, bool *ok, int role) = 0;
    virtual QVariant value(int column, bool *ok, int role) = 0;
    virtual bool isValid() = 0;
    virtual bool evaluate(XReportEvaluator *evaluator);
    virtual QStringList keywordList();
    virtual QStringList columnNames();
    virtual QString fieldInfo() const;
    virtual QString columnName(int column) const;
    virtual QString columnTitle(int column) const;
    virtual QString rowTitle(int row) const;
    virtual bool hasColumn(int column) const;
    virtual bool hasColumn(const QString &column) const;
    // -1 when there is no such column; -2 asks to read values by name.
    virtual int columnIndex(const QString &column);
    virtual bool hasParameters() const;
    virtual QHash<QString, QVariant> &parameters();
    virtual QVariant userFunction(const QVariant &value, const QString &arguments);
    virtual QString columnToolTip(int column);

    QString id() const { return m_id; }
    void setID(const QString &id) { m_id = id; }
    int dataSourceType() const { return m_dataSourceType; }
    void setDataSourceType(int type) { m_dataSourceType = type; }
    XReportError *errorHandler() const { return m_errorHandler; }
    void setErrorHandler(XReportError *handler) { m_errorHandler = handler; }
    int locationType() const { return m_locationType; }
    void setLocationType(int type) { m_locationType = type; }
    int currentRow() const { return m_currentRow; }
    int &currentRow() { return m_currentRow; }
    bool allowEmpty() const { return m_allowEmpty; }
    void setAllowEmpty(bool on) { m_allowEmpty = on; }
    QString sourceText() const { return m_sourceText; }
    void setSourceText(const QString &text) { m_sourceText = text; }
    // The location after the path macros are expanded (http texts as they are).
    QString location() const;
    // Stores the location after the run-time rewrite.
    void setLocationRewritten(const QString &text);
    int openRole() const { return m_openRole; }
    void setOpenRole(int role) { m_openRole = role; }
    QString parentID() const { return m_parentID; }
    void setParentID(const QString &id) { m_parentID = id; }
    bool isOpened() const { return m_opened; }
    void setOpened(bool on) { m_opened = on; }
    bool isAvailable() const { return m_available; }
    void setAvailable(bool on) { m_available = on; }
    XReportDataSource *parentDataSource() const { return m_parentDataSource; }
    void setParentDataSource(XReportDataSource *ds) { m_parentDataSource = ds; }
    QString encoding() const { return m_encoding; }
    void setEncoding(const QString &name) { m_encoding = name; }
    int primaryKeyColumn() const { return m_primaryKeyColumn; }
    void setPrimaryKeyColumn(int column) { m_primaryKeyColumn = column; }
    QString foreignKeyValue() const { return m_foreignKeyValue; }
    void setForeignKeyValue(const QString &value) { m_foreignKeyValue = value; }
    bool useFormatRoles() const { return m_useFormatRoles; }
    void setUseFormatRoles(bool on) { m_useFormatRoles = on; }
    QString briefDescription() const { return m_briefDescription; }
    void setBriefDescription(const QString &text) { m_briefDescription = text; }
    QString connectionID() const { return m_connectionID; }
    void setConnectionID(const QString &id) { m_connectionID = id; }
    QList<int> &formatRoles() { return m_formatRoles; }
    void addFormatRole(int role) { m_formatRoles.append(role); }

    // What the location rewrite reads of the process-wide run-time
    // parameter store: its parameters and its substitute flag.
    struct RunParameters {
        QMap<QString, QString> params;
        bool substitute = false;
    };
    typedef std::function<RunParameters()> RunParameterProvider;
    // The application that owns the run-time parameter store installs its
    // reader here at start-up; without one the store reads as empty.
    static void setRunParameterProvider(const RunParameterProvider &provider);
    static RunParameters runParameters();

    // The connect options for an SQL connection of `driver`: `ownOptions`
    // ("NAME=VALUE;...", a definition's or the caller's) and, for a MySQL
    // connection, the connect, read and write time-outs of the settings
    // ("database/connectTimeout", "database/readTimeout",
    // "database/writeTimeout", seconds; defaults 10, 60, 60) for each that
    // `ownOptions` does not set itself.
    static QString sqlConnectOptions(const QString &driver, const QString &ownOptions);

signals:
    void updateRequestFKey(QString dsID, QString foreignKeyValue);
    void updateRequest(QString dsID, QString data);

private:
    int m_dataSourceType = Custom;
    int m_locationType = Static;
    XReportError *m_errorHandler = nullptr;
    int m_currentRow = 0;
    bool m_allowEmpty = true;
    QString m_sourceText;
    QString m_location;
    int m_openRole = Begin;
    QString m_parentID;
    bool m_opened = false;
    bool m_available = true;
    XReportDataSource *m_parentDataSource = nullptr;
    QString m_encoding = QStringLiteral("UTF-8");
    int m_primaryKeyColumn = 0;
    QString m_foreignKeyValue;
    bool m_useFormatRoles = false;
    QString m_briefDescription;
    QString m_id;
    QString m_connectionID;
    QHash<QString, QVariant> m_parameters;
    QList<int> m_formatRoles;
};

// Creates data sources. Instances create custom data sources by id; the
// static kind registry creates the built-in kinds by type code, so that
// each kind registers itself (XReportDataSourceRegistrar) and the reader
// needs no change when a kind is added.
class XREPORT_EXPORT XReportDataSourceFactory
{
public:
    typedef std::function<XReportDataSource *(QObject *parent)> Creator;

    virtual ~XReportDataSourceFactory();
    virtual XReportDataSource *createCustomDataSource(const QString &id) = 0;

    // Type code of a `type` attribute: "sql" 0, "txt" 1, "xml" 2, "list" 3,
    // "model" 4, "custom" 5; -1 for anything else.
    static int typeCodeFromName(const QString &name);
    // Kind registry: type code -> creator; a later registration replaces.
    static void registerKind(int typeCode, const Creator &creator);
    static bool isKindRegistered(int typeCode);
    // A new data source of a registered kind, or null.
    static XReportDataSource *createDataSource(int typeCode, QObject *parent);
};

// The factory every definition starts with: it creates nothing.
class XREPORT_EXPORT XReportDummyDataSourceFactory : public XReportDataSourceFactory
{
public:
    XReportDataSource *createCustomDataSource(const QString &id) override;
    // The process-wide instance.
    static XReportDummyDataSourceFactory *instance();
};

// Registers a data-source kind at library load:
//   static XReportDataSourceRegistrar reg(XReportDataSource::SQL,
//       [](QObject *parent) -> XReportDataSource * { return new XReportSQLDataSource(parent); });
struct XREPORT_EXPORT XReportDataSourceRegistrar
{
    XReportDataSourceRegistrar(int typeCode, const XReportDataSourceFactory::Creator &creator);
};
