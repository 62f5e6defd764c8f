#pragma once

#include "xreportdatasource.h"

#include <QStringList>

#include <memory>

class QFile;
class QTextStream;

// Rows of delimited text, one line per row, read lazily: the source reads
// one line further each time it steps past the lines it already holds, so
// its row count is never known in advance. The text stands in the
// definition, in a report parameter, in a file or behind an http address.
// An optional first line names the columns.
class XReportTextDataSource : public XReportDataSource
{
    Q_OBJECT
public:
    enum DelimiterKind { Tab = 0, Comma = 1, Semicolon = 2, Space = 3, VerticalBar = 4, CustomDelimiter = 5 };

    explicit XReportTextDataSource(QObject *parent = nullptr);
    ~XReportTextDataSource() override;

    bool read(XReportXMLReader *reader) override;
    int rowCount() const override;
    int size() override;
    int columnCount() const override;
    bool open() override;
    bool close() override;
    bool first() override;
    bool last() override;
    bool next() override;
    bool previous() override;
    bool hasNext() override;
    bool seek(int row) override;
    QVariant value(int column, bool *ok, int role) override;
    QVariant value(const QString &column, bool *ok, int role) override;
    bool isValid() override;
    bool evaluate(XReportEvaluator *evaluator) override;
    QStringList keywordList() override;
    QStringList columnNames() override;
    QString columnName(int column) const override;
    int columnIndex(const QString &column) override;

    QChar delimiter() const { return m_delimiter; }
    void setDelimiter(QChar c) { m_delimiter = c; }
    int delimiterKind() const { return m_delimiterKind; }
    bool hasColumnHeader() const { return m_hasColumnHeader; }
    void setHasColumnHeader(bool on) { m_hasColumnHeader = on; }
    const QStringList &lines() const { return m_lines; }

private:
    bool openInput();
    void readHeader();
    void dropInput();

    QChar m_delimiter = QLatin1Char('\t');
    int m_delimiterKind = Tab;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QTextStream> m_stream;
    // The text the stream reads for static, parameter and http sources.
    QString m_streamText;
    bool m_hasColumnHeader = false;
    QStringList m_columnNames;
    QStringList m_lines;
};
