/*
 * Fetches a report definition from a file, a database row or a string and hands it to the XML
 * reader. load() picks the route by m_sourceType; the database route puts the fetched column into
 * m_xml and then continues along the string route. Failures come back as false, and their messages
 * are recorded only while a definition object is attached. Setting the file name also sets the
 * folder that XReportUtils uses for relative paths.
 */
#include "xreportsource.h"

#include "xreportdef.h"
#include "xreportutils.h"
#include "xreportxmlreader.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

XReportSource::XReportSource() = default;

XReportSource::~XReportSource() = default;

void XReportSource::setFileName(const QString &path)
{
    m_fileName = path;
    // The property receives the folder alone: /a/b/r.xml leaves /a/b there, while m_fileName keeps
    // the full path for opening the file.
    XReportUtils::setPathProperty("REPORT_PATH", path);
}

void XReportSource::setError(const QString &message)
{
    if (m_def)
        m_def->error()->setError(message, -1);
}

void XReportSource::setParseError(XReportXMLReader *reader)
{
    setError(QStringLiteral("Parse error in file %1 at line %2, column %3:\n%4")
                 .arg(m_fileName)
                 .arg(reader->lineNumber())
                 .arg(reader->columnNumber())
                 .arg(reader->errorString()));
}

bool XReportSource::load(XReportXMLReader *reader)
{
    // Only the string route takes m_xml as its input, so it must be filled beforehand. The other
    // routes drop the text of an earlier load.
    if (m_sourceType == XmlString) {
        if (m_xml.isEmpty()) {
            setError(QStringLiteral("Report definition XML string is undefined."));
            return false;
        }
    } else {
        m_xml.clear();
    }
    bool ok = true;
    switch (m_sourceType) {
    case File:
        ok = loadFromFile(reader);
        break;
    case Database:
        ok = loadFromDatabase(reader);
        break;
    case Custom2:
        ok = loadFromCustom2(reader);
        break;
    case Custom3:
        ok = loadFromCustom3(reader);
        break;
    case Custom4:
        ok = loadFromCustom4(reader);
        break;
    case XmlString:
        ok = loadFromString(reader);
        break;
    default:
        break;
    }
    if (ok)
        applyParameters();
    return ok;
}

bool XReportSource::loadFromFile(XReportXMLReader *reader)
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(QStringLiteral("Cannot open file %1").arg(m_fileName));
        return false;
    }
    // The reader takes a device or a text: here the device is given and the text is empty, while
    // loadFromString() passes a null device and m_xml.
    if (!reader || !reader->read(&file, QString())) {
        // The message needs the reader's position, so a null reader fails without one.
        if (reader)
            setParseError(reader);
        return false;
    }
    return true;
}

bool XReportSource::loadFromString(XReportXMLReader *reader)
{
    if (!reader)
        return false;
    const bool ok = reader->read(nullptr, m_xml);
    if (!ok)
        setParseError(reader);
    return ok;
}

bool XReportSource::loadFromCustom2(XReportXMLReader *)
{
    return true;
}

bool XReportSource::loadFromCustom3(XReportXMLReader *)
{
    return true;
}

bool XReportSource::loadFromCustom4(XReportXMLReader *)
{
    return true;
}

bool XReportSource::loadFromDatabase(XReportXMLReader *reader)
{
    const QString statement = loadQuery();
    if (statement.isEmpty()) {
        setError(QStringLiteral("Report load sql query is undefined."));
        return false;
    }
    // An empty connection name selects Qt's default connection.
    QSqlDatabase db = m_connectionName.isEmpty()
        ? QSqlDatabase::database()
        : QSqlDatabase::database(m_connectionName);
    QSqlQuery query(db);
    bool ok = query.prepare(statement);
    if (ok) {
        // The key is bound as a value, not spliced in, and fills the single placeholder at the end
        // of the loadQuery() statement.
        query.addBindValue(m_keyValue);
        ok = query.exec();
    }
    if (!ok) {
        const QString text = query.lastError().text();
        // A failed query may carry no text of its own; the connection's last error then stands in
        // for it.
        setError(text.trimmed().isEmpty() ? db.lastError().text() : text);
        return false;
    }
    // Drivers that cannot tell the size of a result answer -1; step to the
    // first row instead of trusting the reported size.
    if (!query.next()) {
        setError(QStringLiteral("No report definition found!"));
        return false;
    }
    // The statement selects one column, so index 0 is the definition. Rows after the first are
    // ignored.
    m_xml = query.value(0).toString();
    if (m_xml.isEmpty()) {
        setError(QStringLiteral("Report definition is empty!"));
        return false;
    }
    return loadFromString(reader);
}

// Letters, digits, underscore, dot and dollar pass, so app.reports is accepted; a space, quote or
// semicolon rejects the whole name.
static bool isPlainIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('$')))
            return false;
    }
    return true;
}

// Column xml, table reports and key column id give "SELECT xml FROM reports WHERE id=?". An empty
// result tells loadFromDatabase() to stop, whether a name was absent or rejected.
QString XReportSource::loadQuery() const
{
    if (m_column.isEmpty() || m_table.isEmpty())
        return QString();
    // Column, table and key column are spliced into the statement; accept
    // only plain identifiers so that a setting cannot change the statement.
    if (!isPlainIdentifier(m_column) || !isPlainIdentifier(m_table)
        || (!m_keyColumn.isEmpty() && !isPlainIdentifier(m_keyColumn)))
        return QString();
    return QStringLiteral("SELECT ") + m_column + QStringLiteral(" FROM ") + m_table
        + QStringLiteral(" WHERE ") + m_keyColumn + QStringLiteral("=?");
}

void XReportSource::applyParameters()
{
    for (auto it = m_substitutions.constBegin(); it != m_substitutions.constEnd(); ++it) {
        m_xml.replace(QStringLiteral("{{") + it.key() + QStringLiteral("}}"), it.value());
        m_xml.replace(QStringLiteral("$P{%1}").arg(it.key()), it.value());
    }
}
