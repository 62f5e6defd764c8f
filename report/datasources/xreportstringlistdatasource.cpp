/*
 * Serves a list of strings as report rows and splits a string into fields when one of its values
 * is asked for. read() takes the delimiter and the list ID from the report XML and fetches the
 * matching list from the report definition; open() then refuses an empty list and puts the cursor
 * on row 0. The navigation methods move the shared currentRow(), and value() reads the string it
 * points at. Columns are addressed by number, written either as "col2" or as "2".
 */
#include "xreportstringlistdatasource.h"

#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportxmlreader.h"

namespace {

const XReportDataSourceRegistrar registrar(XReportDataSource::StringList, [](QObject *parent) -> XReportDataSource * {
    return new XReportStringListDataSource(parent);
});

}

XReportStringListDataSource::XReportStringListDataSource(QObject *parent)
    : XReportDataSource(parent)
{
    setDataSourceType(StringList);
    setLocationType(Static);
    currentRow() = 0;
}

void XReportStringListDataSource::delimiterFromName(const QString &name, const QString &customChar, QChar &delimiter,
                                                    int &kind)
{
    if (name == QLatin1String("tab")) {
        delimiter = QLatin1Char('\t');
        kind = Tab;
    } else if (name == QLatin1String("comma")) {
        delimiter = QLatin1Char(',');
        kind = Comma;
    } else if (name == QLatin1String("semicolon")) {
        delimiter = QLatin1Char(';');
        kind = Semicolon;
    } else if (name == QLatin1String("space")) {
        delimiter = QLatin1Char(' ');
        kind = Space;
    } else if (name == QLatin1String("vbar")) {
        delimiter = QLatin1Char('|');
        kind = VerticalBar;
    } else if (name == QLatin1String("custom")) {
        // The kind changes even when no character is given; the delimiter then keeps its earlier
        // value.
        kind = CustomDelimiter;
        if (!customChar.isEmpty())
            delimiter = customChar.at(0);
    }
}

bool XReportStringListDataSource::read(XReportXMLReader *reader)
{
    if (!reader)
        return false;
    if (reader->isAttrib(QStringLiteral("columnDelimiter")))
        delimiterFromName(reader->attribToString(QStringLiteral("columnDelimiter")),
                          reader->attribToString(QStringLiteral("customDelimChar")), m_delimiter, m_delimiterKind);
    if (reader->isAttrib(QStringLiteral("listID")))
        m_listID = reader->attribToString(QStringLiteral("listID"));

    // The reader's definition comes first; the parent serves only if it is itself an XReportDef,
    // since the cast gives null otherwise.
    XReportDef *def = reader->reportDef();
    if (!def)
        def = qobject_cast<XReportDef *>(parent());
    // An unknown list ID fails the read and leaves m_rows as it was.
    if (!def || !def->stringLists().contains(m_listID))
        return false;
    m_rows = def->stringLists().value(m_listID);
    return true;
}

int XReportStringListDataSource::rowCount() const
{
    return m_rows.size();
}

int XReportStringListDataSource::size()
{
    return m_rows.size();
}

int XReportStringListDataSource::columnCount() const
{
    if (m_rows.isEmpty())
        return 0;
    // Only the first row decides: "a,b,c" cut at commas holds two delimiters, so three columns.
    return m_rows.first().count(m_delimiter) + 1;
}

bool XReportStringListDataSource::open()
{
    if (m_rows.isEmpty()) {
        if (XReportError *handler = errorHandler())
            handler->setError(QStringLiteral("No StringList added to datasource"), -1);
        return false;
    }
    currentRow() = 0;
    setOpened(true);
    return true;
}

bool XReportStringListDataSource::close()
{
    currentRow() = 0;
    setOpened(false);
    return true;
}

bool XReportStringListDataSource::first()
{
    currentRow() = 0;
    return true;
}

bool XReportStringListDataSource::last()
{
    currentRow() = m_rows.size() - 1;
    return true;
}

bool XReportStringListDataSource::next()
{
    ++currentRow();
    // Stepping past the end puts the cursor back on the last row: with three rows, next() on row 2
    // reaches 3, returns to 2 and answers false.
    if (currentRow() > m_rows.size() - 1) {
        currentRow() = m_rows.size() - 1;
        return false;
    }
    return true;
}

bool XReportStringListDataSource::previous()
{
    --currentRow();
    if (currentRow() < 0) {
        currentRow() = 0;
        return false;
    }
    return true;
}

bool XReportStringListDataSource::hasNext()
{
    return currentRow() < m_rows.size() - 1;
}

bool XReportStringListDataSource::seek(int row)
{
    if (row < 0)
        row = 0;
    // A row past the end lands on the last one and fails, while a negative row has already become
    // row 0.
    if (row >= m_rows.size()) {
        currentRow() = m_rows.size() - 1;
        return false;
    }
    currentRow() = row;
    return true;
}

bool XReportStringListDataSource::isValid()
{
    return !m_rows.isEmpty();
}

QVariant XReportStringListDataSource::value(int column, bool *ok, int)
{
    const bool valid = isValid();
    if (ok)
        *ok = valid;
    const int row = currentRow();
    if (!valid || row < 0 || row >= m_rows.size())
        return QString();
    const QStringList fields = m_rows.at(row).split(m_delimiter);
    // Rows may differ in length, so a field this row lacks comes back as an empty string.
    return column >= 0 && column < fields.size() ? fields.at(column) : QString();
}

QVariant XReportStringListDataSource::value(const QString &column, bool *ok, int)
{
    return value(columnIndex(column), ok, -1);
}

int XReportStringListDataSource::columnIndex(const QString &column)
{
    // "col2" and "2" both give 2; toInt() gives 0 for text that is not a number.
    if (column.startsWith(QLatin1String("col")))
        return column.mid(3).toInt();
    return column.toInt();
}
