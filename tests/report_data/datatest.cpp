/*
 * Builds report definitions from XML fragments, loads them from a string, and provides a row
 * source held in memory. Opening or requerying the source copies the rows that match the foreign
 * key from m_rows to m_visible and puts the cursor at -1. The moving methods then shift the cursor
 * within m_visible, and values are read at that position, so a successful move must come before a
 * read.
 */
#include "datatest.h"

#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportsource.h"
#include "xreportxmldefreader.h"

namespace DataTest {

// The body is inserted unescaped, so the caller must write characters such as < in text as
// entities.
QString report(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XReport version=\"2.0\">%1</XReport>").arg(body);
}

bool load(XReportDef &def, const QString &xml, QString *error)
{
    XReportSource source;
    source.setReportDef(&def);
    source.setSourceType(XReportSource::XmlString);
    source.setXmlString(xml);
    XReportXMLDefReader reader(&def);
    const bool ok = source.load(&reader);
    if (error)
        *error = def.error()->errorMsg();
    return ok;
}

}

MemSource::MemSource(const QString &id, int openRole, const QList<QVariantList> &rows, int filterColumn,
                     QObject *parent)
    : XReportDataSource(parent)
    , m_rows(rows)
    , m_filterColumn(filterColumn)
{
    setID(id);
    setOpenRole(openRole);
}

int MemSource::columnCount() const
{
    return m_rows.isEmpty() ? 0 : m_rows.first().size();
}

void MemSource::filter()
{
    m_visible.clear();
    keysQueried.append(foreignKeyValue());
    for (const QVariantList &row : qAsConst(m_rows)) {
        // A negative filter column lets every row through. Otherwise the comparison is by text, so
        // a cell holding the number 1 matches the key "1".
        if (m_filterColumn < 0 || row.value(m_filterColumn).toString() == foreignKeyValue())
            m_visible.append(row);
    }
    currentRow() = -1;
}

bool MemSource::open()
{
    ++calls;
    ++openCount;
    filter();
    setOpened(true);
    return true;
}

bool MemSource::close()
{
    setOpened(false);
    m_visible.clear();
    return true;
}

bool MemSource::reQuery()
{
    ++calls;
    filter();
    return true;
}

bool MemSource::first()
{
    ++calls;
    if (m_visible.isEmpty())
        return false;
    currentRow() = 0;
    return true;
}

bool MemSource::last()
{
    ++calls;
    if (m_visible.isEmpty())
        return false;
    currentRow() = m_visible.size() - 1;
    return true;
}

bool MemSource::next()
{
    ++calls;
    // A failed step leaves the cursor alone: with two rows it goes -1, 0, 1 and then stays on 1,
    // still valid.
    if (currentRow() + 1 >= m_visible.size())
        return false;
    ++currentRow();
    return true;
}

bool MemSource::previous()
{
    ++calls;
    if (currentRow() <= 0)
        return false;
    --currentRow();
    return true;
}

bool MemSource::hasNext()
{
    return currentRow() + 1 < m_visible.size();
}

bool MemSource::seek(int row)
{
    if (row < 0 || row >= m_visible.size())
        return false;
    currentRow() = row;
    return true;
}

QVariant MemSource::value(const QString &column, bool *ok, int role)
{
    // Drops three characters and reads the rest as an index, so "col2" gives 2. Text without a
    // number gives column 0.
    return value(column.mid(3).toInt(), ok, role);
}

QVariant MemSource::value(int column, bool *ok, int)
{
    // isValid must come first, since it guards the at() calls behind it.
    const bool valid = isValid() && column >= 0 && column < m_visible.at(currentRow()).size();
    if (ok)
        *ok = valid;
    return valid ? m_visible.at(currentRow()).at(column) : QVariant();
}

bool MemSource::isValid()
{
    return currentRow() >= 0 && currentRow() < m_visible.size();
}

QString MemSource::current()
{
    if (!isValid())
        return QStringLiteral("-");
    const QVariantList &row = m_visible.at(currentRow());
    return row.value(row.size() > 1 ? 1 : 0).toString();
}
