/*
 * Reads delimited text from a file, an HTTP download or the source's own text, and keeps the lines
 * it has read in m_lines. open() sets up the stream through openInput() and calls readHeader(),
 * which finds the column names and also loads the first data line; next() fetches further lines
 * from the stream. The navigation methods share currentRow() as the cursor, with -1 standing
 * before the first line. On a closed source, keywordList() and columnNames() can open the input
 * briefly just to learn the names.
 */
#include "xreporttextdatasource.h"

#include "xreporterror.h"
#include "xreportevaluator.h"
#include "xreporthttpclient.h"
#include "xreportxmlreader.h"

#include <QFile>
#include <QTextCodec>
#include <QTextStream>

namespace {
XReportDataSourceRegistrar registerText(XReportDataSource::Text,
                                        [](QObject *parent) -> XReportDataSource * {
                                            return new XReportTextDataSource(parent);
                                        });
} // namespace

XReportTextDataSource::XReportTextDataSource(QObject *parent)
    : XReportDataSource(parent)
{
    setDataSourceType(Text);
    setLocationType(Static);
}

// Defined here because the unique_ptr members need QFile and QTextStream as complete types when
// they are destroyed.
XReportTextDataSource::~XReportTextDataSource()
{
    dropInput();
}

bool XReportTextDataSource::read(XReportXMLReader *reader)
{
    if (!reader)
        return true;
    // A value outside this list leaves the delimiter and its kind unchanged, which is tab on a
    // fresh source.
    const QString kind = reader->attribToString(QStringLiteral("columnDelimiter"));
    if (kind == QLatin1String("tab")) {
        m_delimiter = QLatin1Char('\t');
        m_delimiterKind = Tab;
    } else if (kind == QLatin1String("comma")) {
        m_delimiter = QLatin1Char(',');
        m_delimiterKind = Comma;
    } else if (kind == QLatin1String("semicolon")) {
        m_delimiter = QLatin1Char(';');
        m_delimiterKind = Semicolon;
    } else if (kind == QLatin1String("space")) {
        m_delimiter = QLatin1Char(' ');
        m_delimiterKind = Space;
    } else if (kind == QLatin1String("vbar")) {
        m_delimiter = QLatin1Char('|');
        m_delimiterKind = VerticalBar;
    } else if (kind == QLatin1String("custom")) {
        m_delimiterKind = CustomDelimiter;
        if (reader->isAttrib(QStringLiteral("customDelimChar")))
            m_delimiter = reader->attribToString(QStringLiteral("customDelimChar")).at(0);
    }
    if (reader->isAttrib(QStringLiteral("hasColumnHeader")))
        m_hasColumnHeader = reader->attribToBool(QStringLiteral("hasColumnHeader"));
    if (reader->isAttrib(QStringLiteral("encoding")))
        setEncoding(reader->attribToString(QStringLiteral("encoding")));
    return true;
}

int XReportTextDataSource::rowCount() const
{
    // -1 means the count is unknown, even after the stream has been read to its end; callers must
    // not use it as a row number or a limit.
    return -1;
}

int XReportTextDataSource::size()
{
    return -1;
}

int XReportTextDataSource::columnCount() const
{
    return m_columnNames.size();
}

void XReportTextDataSource::dropInput()
{
    // The stream goes first because it may still point at the file as its device.
    m_stream.reset();
    m_file.reset();
}

bool XReportTextDataSource::openInput()
{
    // The old stream must be gone before m_file or m_streamText is replaced, since it reads
    // through a pointer to one of them.
    dropInput();
    switch (locationType()) {
    case FileLocation: {
        const QString path = location();
        m_file = std::make_unique<QFile>(path);
        // Text mode turns "\r\n" line ends into "\n" while reading.
        if (!m_file->open(QIODevice::ReadOnly | QIODevice::Text)) {
            m_file.reset();
            if (errorHandler())
                errorHandler()->setError(tr("Cannot open file %1").arg(path), -1);
            return false;
        }
        m_stream = std::make_unique<QTextStream>(m_file.get());
        // The codec has to be in place before the first line is read. A name Qt does not know
        // yields no codec, and the stream keeps its default.
        if (!encoding().isEmpty()) {
            if (QTextCodec *codec = QTextCodec::codecForName(encoding().toLatin1()))
                m_stream->setCodec(codec);
        }
        return true;
    }
    case Http: {
        // A failed download is no error here: the source then has no rows.
        XReportHttpClient client;
        client.download(location());
        // The download replaces the source text and is decoded as UTF-8; encoding() is applied to
        // files only.
        setSourceText(QString::fromUtf8(client.data()));
        client.clearData();
        // QTextStream keeps a pointer to the string and makes no copy, so the text must sit in a
        // member that lives as long as the stream.
        m_streamText = sourceText();
        m_stream = std::make_unique<QTextStream>(&m_streamText, QIODevice::ReadOnly);
        return true;
    }
    // Fails without reporting an error to the handler.
    case Ftp:
        return false;
    default:
        m_streamText = sourceText();
        m_stream = std::make_unique<QTextStream>(&m_streamText, QIODevice::ReadOnly);
        return true;
    }
}

void XReportTextDataSource::readHeader()
{
    m_columnNames.clear();
    m_lines.clear();
    if (!m_stream || m_stream->atEnd())
        return;
    if (!m_hasColumnHeader) {
        // Without a header the first line is data: next() stores it as row 0, and it is only
        // counted here, not consumed.
        next();
        if (m_lines.isEmpty())
            return;
        // "a;b;c" cut at semicolons holds two delimiters, so the loop runs from 0 to 2 and makes
        // col0, col1 and col2.
        const int delimiters = m_lines.first().count(m_delimiter);
        for (int i = 0; i <= delimiters; ++i)
            m_columnNames.append(QStringLiteral("col%1").arg(i));
        return;
    }
    // The header line goes into the names and not into m_lines, so row 0 is the line after it. If
    // no line follows, next() fails and m_lines stays empty.
    m_columnNames = m_stream->readLine().split(m_delimiter);
    next();
}

bool XReportTextDataSource::open()
{
    if (!openInput())
        return false;
    // The header read steps onto the first line: start before it.
    currentRow() = -1;
    readHeader();
    setOpened(true);
    return true;
}

bool XReportTextDataSource::close()
{
    dropInput();
    setOpened(false);
    m_columnNames.clear();
    m_lines.clear();
    return true;
}

bool XReportTextDataSource::first()
{
    currentRow() = 0;
    return true;
}

bool XReportTextDataSource::last()
{
    // Looks only at the lines held so far and reads nothing further. An empty final line is passed
    // over: with "a", "b" and "" the cursor goes to row 1.
    int row = m_lines.size() - 1;
    if (row > 0 && m_lines.at(row).isEmpty())
        --row;
    currentRow() = row;
    return true;
}

bool XReportTextDataSource::next()
{
    if (!m_stream)
        return false;
    if (!m_stream->atEnd()) {
        ++currentRow();
        m_lines.append(m_stream->readLine());
        return true;
    }
    // The stream is exhausted, so the cursor can move only within the held lines: with three of
    // them it steps from row 1 to 2 and then fails.
    if (currentRow() >= m_lines.size() - 1)
        return false;
    ++currentRow();
    return true;
}

bool XReportTextDataSource::previous()
{
    --currentRow();
    if (currentRow() < 0) {
        currentRow() = 0;
        return false;
    }
    return true;
}

bool XReportTextDataSource::hasNext()
{
    // There is no next row only when the cursor is on the last held line and the stream has
    // nothing more to give.
    return !(currentRow() >= m_lines.size() - 1 && (!m_stream || m_stream->atEnd()));
}

bool XReportTextDataSource::seek(int row)
{
    if (!isOpened())
        return false;
    // A row below -1 counts as success but leaves the cursor where it is; -1 itself moves it
    // before the first line.
    if (row < -1)
        return true;
    if (row == -1) {
        currentRow() = -1;
        return true;
    }
    // Only lines already held can be reached; a row beyond them stops at the last held line and
    // fails.
    if (row >= m_lines.size()) {
        currentRow() = m_lines.size() - 1;
        return false;
    }
    currentRow() = row;
    return true;
}

QVariant XReportTextDataSource::value(int column, bool *ok, int)
{
    if (ok)
        *ok = true;
    // No record under the cursor (nothing read, before the first line, or
    // a stale row): no value.
    if (m_lines.isEmpty() || currentRow() < 0 || currentRow() >= m_lines.size()) {
        if (ok)
            *ok = false;
        return QVariant();
    }
    if (column < 0)
        return QString();
    const QStringList fields = m_lines.at(currentRow()).split(m_delimiter);
    // QStringList::value() returns an empty string when the line has fewer fields than the column
    // asks for.
    return fields.value(column);
}

QVariant XReportTextDataSource::value(const QString &column, bool *ok, int)
{
    return value(columnIndex(column), ok, -1);
}

bool XReportTextDataSource::isValid()
{
    return !m_lines.isEmpty() && currentRow() >= 0 && currentRow() < m_lines.size();
}

bool XReportTextDataSource::evaluate(XReportEvaluator *evaluator)
{
    // Only parameter tokens are replaced; without an evaluator the location is stored unchanged.
    QString text = location();
    if (evaluator)
        evaluator->evaluateTokens(text, XReportEvaluator::ParameterToken);
    setLocationRewritten(text);
    return true;
}

QStringList XReportTextDataSource::keywordList()
{
    QStringList list;
    // An open source keeps its cursor: its header is already read.
    if (!isOpened()) {
        if (!openInput())
            return list;
        // readHeader() moves the cursor through next(), so the position is saved and put back
        // around it.
        const int savedRow = currentRow();
        currentRow() = -1;
        readHeader();
        dropInput();
        currentRow() = savedRow;
    }
    for (const QString &name : qAsConst(m_columnNames)) {
        list.append(name);
        // Each column is offered in two forms: for id "d1" and column "name" these are "name" and
        // "d1.name".
        list.append(id() + QLatin1Char('.') + name);
    }
    return list;
}

QStringList XReportTextDataSource::columnNames()
{
    if (m_columnNames.isEmpty() && !isOpened() && openInput()) {
        currentRow() = -1;
        readHeader();
        dropInput();
    }
    return m_columnNames;
}

QString XReportTextDataSource::columnName(int column) const
{
    return m_columnNames.value(column);
}

int XReportTextDataSource::columnIndex(const QString &column)
{
    // With a header only the exact name counts, and an unknown one gives -1, for which value()
    // returns an empty string on a valid row.
    if (m_hasColumnHeader)
        return m_columnNames.indexOf(column);
    // Without a header "col3" and "3" both mean column 3; text that is not a number gives 0.
    QString number = column;
    if (number.startsWith(QLatin1String("col")))
        number = number.mid(3);
    bool ok = false;
    const int index = number.toInt(&ok, 10);
    return ok ? index : 0;
}
