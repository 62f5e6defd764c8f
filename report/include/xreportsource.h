#pragma once

#include "xreport_global.h"

#include <QHash>
#include <QString>

class XReportDef;
class XReportXMLReader;

// Where a report's definition XML comes from (a file, an XML text or one
// column of a database row) and the loading of it into the definition.
class XREPORT_EXPORT XReportSource
{
public:
    enum ReportSourceType {
        File = 0,
        Database = 1,
        Custom2 = 2,
        Custom3 = 3,
        Custom4 = 4,
        XmlString = 5
    };

    XReportSource();
    virtual ~XReportSource();

    // Loads by kind into the definition given to setReportDef; false with
    // the message in the definition's error holder.
    virtual bool load(XReportXMLReader *reader);
    virtual bool loadFromFile(XReportXMLReader *reader);
    virtual bool loadFromDatabase(XReportXMLReader *reader);
    virtual bool loadFromCustom2(XReportXMLReader *reader);
    virtual bool loadFromCustom3(XReportXMLReader *reader);
    virtual bool loadFromCustom4(XReportXMLReader *reader);
    virtual bool loadFromString(XReportXMLReader *reader);
    // The statement that fetches the definition row; empty when the column
    // or the table is not set.
    virtual QString loadQuery() const;
    virtual void applyParameters();

    ReportSourceType sourceType() const { return m_sourceType; }
    void setSourceType(ReportSourceType type) { m_sourceType = type; }
    XReportDef *reportDef() const { return m_def; }
    void setReportDef(XReportDef *def) { m_def = def; }

    QString fileName() const { return m_fileName; }
    // Also sets the application property "REPORT_PATH" to the file's folder.
    void setFileName(const QString &path);
    QString xmlString() const { return m_xml; }
    void setXmlString(const QString &xml) { m_xml = xml; }

    QString connectionName() const { return m_connectionName; }
    void setConnectionName(const QString &name) { m_connectionName = name; }
    QString column() const { return m_column; }
    void setColumn(const QString &column) { m_column = column; }
    QString table() const { return m_table; }
    void setTable(const QString &table) { m_table = table; }
    QString keyColumn() const { return m_keyColumn; }
    void setKeyColumn(const QString &column) { m_keyColumn = column; }
    QString keyValue() const { return m_keyValue; }
    void setKeyValue(const QString &value) { m_keyValue = value; }

    // Name to replacement text for "{{name}}" and "$P{name}".
    QHash<QString, QString> &substitutions() { return m_substitutions; }
    void setSubstitutions(const QHash<QString, QString> &map) { m_substitutions = map; }

private:
    void setError(const QString &message);
    void setParseError(XReportXMLReader *reader);

    ReportSourceType m_sourceType = File;
    XReportDef *m_def = nullptr;
    QString m_fileName;
    QString m_xml;
    QString m_connectionName;
    QString m_column;
    QString m_table;
    QString m_keyColumn;
    QString m_keyValue;
    QHash<QString, QString> m_substitutions;
};
