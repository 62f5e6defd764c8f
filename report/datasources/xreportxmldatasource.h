#pragma once

#include "xreportdatasource.h"

#include <QList>
#include <QStringList>

class QXmlStreamReader;

// Rows from an XML data document that may carry several data sources and
// report parameters at once; each source takes the block with its own id.
// The document is read whole when the source opens.
class XReportXMLDataSource : public XReportDataSource
{
    Q_OBJECT
public:
    // Where the parser stands.
    enum ParseState {
        StateStart = 0,
        StateParameters = 1,
        StateDataSources = 3,
        StateDataSource = 4,
        StateColumns = 5,
        StateColumn = 6,
        StateRow = 7
    };

    explicit XReportXMLDataSource(QObject *parent = nullptr);

    int rowCount() const override;
    int columnCount() const override;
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
    bool evaluate(XReportEvaluator *evaluator) override;
    QStringList keywordList() override;
    QStringList columnNames() override;
    QString columnName(int column) const override;
    int columnIndex(const QString &column) override;

    const QList<QStringList> &rows() const { return m_rows; }

private:
    bool parse(QXmlStreamReader &xml);
    void reportError(const QString &message);

    int m_parseState = StateStart;
    QStringList m_columnNames;
    QList<QStringList> m_rows;
    QStringList m_currentCells;
};
