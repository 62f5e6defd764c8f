/*
 * Parses a whole XML document into column names and rows when the source opens, then moves a
 * cursor over the rows in memory. open() picks the file, HTTP or text input by location type and
 * hands a stream reader to parse(), which fills m_columnNames and m_rows and also puts report
 * parameters into parameters(). Cells are stored by position, so a look-up by name first goes
 * through columnIndex(). close() empties the rows and names again.
 */
#include "xreportxmldatasource.h"

#include "xreporterror.h"
#include "xreportevaluator.h"

#include <QFile>
#include <QXmlStreamReader>

#include "xreporthttpclient.h"

namespace {

const XReportDataSourceRegistrar registrar(XReportDataSource::XML, [](QObject *parent) -> XReportDataSource * {
    return new XReportXMLDataSource(parent);
});

}

XReportXMLDataSource::XReportXMLDataSource(QObject *parent)
    : XReportDataSource(parent)
{
    setDataSourceType(XML);
}

void XReportXMLDataSource::reportError(const QString &message)
{
    if (XReportError *handler = errorHandler())
        handler->setError(message, -1);
}

bool XReportXMLDataSource::open()
{
    // parse() appends to m_rows, so without this a second open would add its rows to those of the
    // first.
    m_columnNames.clear();
    m_rows.clear();
    m_currentCells.clear();
    m_parseState = StateStart;

    bool parsed = false;
    switch (locationType()) {
    case FileLocation: {
        const QString path = location();
        QFile file(path);
        // Opened without text mode: the XML reader gets the raw bytes and works out the encoding
        // from them.
        if (!file.open(QIODevice::ReadOnly)) {
            reportError(QStringLiteral("Cannot open file %1").arg(path));
            return false;
        }
        QXmlStreamReader xml(&file);
        parsed = parse(xml);
        break;
    }
    case Http: {
        QByteArray bytes;
        XReportHttpClient client;
        client.download(location());
        bytes = client.data();
        client.clearData();
        // A failed download leaves no data, which the parser reports.
        QXmlStreamReader xml(bytes);
        parsed = parse(xml);
        break;
    }
    // Fails without reporting an error to the handler.
    case Ftp:
        return false;
    default: {
        QXmlStreamReader xml(sourceText());
        parsed = parse(xml);
        break;
    }
    }
    // parse() has already reported the error, so nothing is added here.
    if (!parsed)
        return false;
    setOpened(true);
    return true;
}

// Works as a flat state machine: elements are matched by name at whatever depth they stand, and
// m_parseState remembers the last one that set it. It decides how a "d" element is read.
bool XReportXMLDataSource::parse(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("parameters")) {
                m_parseState = StateParameters;
            } else if (name == QLatin1String("datasources")) {
                m_parseState = StateDataSources;
            } else if (name == QLatin1String("datasource")) {
                m_parseState = StateDataSource;
                // Skipping reads on to the block's end tag, so the columns and rows of a source
                // with another id never reach the branches below.
                if (xml.attributes().value(QLatin1String("id")) != id())
                    xml.skipCurrentElement();
            } else if (name == QLatin1String("columns")) {
                m_parseState = StateColumns;
                m_columnNames.clear();
            } else if (name == QLatin1String("column")) {
                m_parseState = StateColumn;
                // readElementText() also consumes the end tag, so the loop sees no end token for
                // this element. A child element inside it makes the reader raise an error.
                m_columnNames.append(xml.readElementText());
            } else if (name == QLatin1String("row")) {
                m_parseState = StateRow;
                m_currentCells.clear();
            } else if (name == QLatin1String("d")) {
                const QString key = xml.attributes().value(QLatin1String("id")).toString();
                // Under "parameters" the id attribute is the key of the value. In a row it is
                // ignored and the cells are taken in document order, so they must stand in the
                // order of the columns.
                if (m_parseState == StateParameters)
                    parameters().insert(key, xml.readElementText());
                else if (m_parseState == StateRow)
                    m_currentCells.append(xml.readElementText());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // The row is stored at its end tag, once its cells are complete: "d" elements holding
            // "a" and "b" give a row of two cells, and a row without any is stored as an empty
            // list.
            if (xml.name() == QLatin1String("row") && m_parseState == StateRow)
                m_rows.append(m_currentCells);
        }
    }
    // The loop also ends on malformed or cut-off input, so only this test tells an error from a
    // proper end of document.
    if (xml.hasError()) {
        reportError(xml.errorString());
        return false;
    }
    return true;
}

bool XReportXMLDataSource::close()
{
    // Closing a source that is not open changes nothing and returns false.
    if (!isOpened())
        return false;
    setOpened(false);
    m_rows.clear();
    m_columnNames.clear();
    m_currentCells.clear();
    m_parseState = StateStart;
    return true;
}

int XReportXMLDataSource::rowCount() const
{
    return m_rows.size();
}

int XReportXMLDataSource::size()
{
    return m_rows.size();
}

int XReportXMLDataSource::columnCount() const
{
    return m_columnNames.size();
}

bool XReportXMLDataSource::first()
{
    currentRow() = 0;
    return true;
}

bool XReportXMLDataSource::last()
{
    // With no rows this gives -1, which isValid() and value() both reject.
    currentRow() = m_rows.size() - 1;
    return true;
}

bool XReportXMLDataSource::next()
{
    // Tested before the step, so a failed call leaves the cursor in place: with three rows, next()
    // on row 2 returns false and stays there.
    if (currentRow() >= m_rows.size() - 1)
        return false;
    ++currentRow();
    return true;
}

bool XReportXMLDataSource::previous()
{
    --currentRow();
    if (currentRow() < 0) {
        currentRow() = 0;
        return false;
    }
    return true;
}

bool XReportXMLDataSource::hasNext()
{
    return currentRow() < m_rows.size() - 1;
}

bool XReportXMLDataSource::seek(int row)
{
    if (!isOpened())
        return false;
    // A negative row counts as success but does not move the cursor.
    if (row <= -1)
        return true;
    if (row >= m_rows.size()) {
        currentRow() = m_rows.size() - 1;
        return false;
    }
    currentRow() = row;
    return true;
}

bool XReportXMLDataSource::isValid()
{
    return !m_rows.isEmpty() && currentRow() >= 0 && currentRow() < m_rows.size();
}

QVariant XReportXMLDataSource::value(int column, bool *ok, int)
{
    if (ok)
        *ok = true;
    const int row = currentRow();
    // The row's own length is checked as well as the column names, because a row may hold fewer
    // cells: with three columns and a row of two cells, column 2 gives no value.
    if (m_rows.isEmpty() || column > m_columnNames.size() - 1 || column < 0 || row < 0 || row >= m_rows.size()
        || column >= m_rows.at(row).size()) {
        if (ok)
            *ok = false;
        return QVariant();
    }
    return m_rows.at(row).at(column);
}

QVariant XReportXMLDataSource::value(const QString &column, bool *ok, int)
{
    if (ok)
        *ok = true;
    const int index = columnIndex(column);
    if (index < 0) {
        if (ok)
            *ok = false;
        return QVariant();
    }
    return value(index, nullptr, -1);
}

int XReportXMLDataSource::columnIndex(const QString &column)
{
    // A declared name wins, so "col2" is read as index 2 only when no column bears that name. The
    // number is not checked against the column count here; value() does that.
    const int index = m_columnNames.indexOf(column);
    if (index >= 0)
        return index;
    if (column.startsWith(QLatin1String("col")))
        return column.mid(3).toInt();
    return -1;
}

QString XReportXMLDataSource::columnName(int column) const
{
    return column >= 0 && column < m_columnNames.size() ? m_columnNames.at(column) : QString();
}

QStringList XReportXMLDataSource::columnNames()
{
    return m_columnNames;
}

QStringList XReportXMLDataSource::keywordList()
{
    QStringList list;
    // The names come from the last parse, so the list is empty until the source has been opened.
    for (const QString &name : qAsConst(m_columnNames)) {
        list.append(name);
        list.append(id() + QLatin1Char('.') + name);
    }
    return list;
}

bool XReportXMLDataSource::evaluate(XReportEvaluator *evaluator)
{
    // Only parameter tokens are replaced; without an evaluator the location is stored unchanged.
    QString text = location();
    if (evaluator)
        evaluator->evaluateTokens(text, XReportEvaluator::ParameterToken);
    setLocationRewritten(text);
    return true;
}
