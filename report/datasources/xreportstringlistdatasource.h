#pragma once

#include "xreportdatasource.h"

#include <QStringList>

// Rows from a string list the application registered with the report
// definition: each string is one row, cut into fields at the delimiter.
// The list is copied when the definition is read.
class XReportStringListDataSource : public XReportDataSource
{
    Q_OBJECT
public:
    enum DelimiterKind { Tab = 0, Comma = 1, Semicolon = 2, Space = 3, VerticalBar = 4, CustomDelimiter = 5 };

    explicit XReportStringListDataSource(QObject *parent = nullptr);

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
    QVariant value(const QString &column, bool *ok, int role) override;
    QVariant value(int column, bool *ok, int role) override;
    bool isValid() override;
    int columnIndex(const QString &column) override;

    QChar delimiter() const { return m_delimiter; }
    void setDelimiter(QChar c) { m_delimiter = c; }
    int delimiterKind() const { return m_delimiterKind; }
    QString listID() const { return m_listID; }
    void setListID(const QString &id) { m_listID = id; }
    const QStringList &rows() const { return m_rows; }
    void setRows(const QStringList &rows) { m_rows = rows; }

    // Applies a `columnDelimiter` value ("tab", "comma", "semicolon",
    // "space", "vbar", "custom" with its character); other values change
    // nothing.
    static void delimiterFromName(const QString &name, const QString &customChar, QChar &delimiter, int &kind);

private:
    QChar m_delimiter = QLatin1Char('\t');
    int m_delimiterKind = Tab;
    QStringList m_rows;
    QString m_listID;
};
