/*
 * Turns report expressions into values: it fills in tokens, runs script blocks, repeats scan
 * blocks for each row, and works out print conditions, group values and variable updates.
 * evaluate() is the central path, and scan bodies, print conditions and scripted group or variable
 * expressions come back through it. A data token is split once, kept in a table, and then read as
 * a cell or function of a data source. Scripts share one engine, created on first use. The
 * director supplies the current source and the page and row counters, and script errors are
 * recorded on the report definition.
 */
#include "xreportevaluator.h"

#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportdirector.h"
#include "xreportgroup.h"
#include "xreportpageoption.h"
#include "xreportsection.h"
#include "xreportvariable.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QScriptEngine>
#include <QTime>
#include <QTimer>
#include <QLoggingCategory>

namespace {
// Only warnings and above show by default, so the debug line in evaluatePrintWhen() stays silent
// until the category is enabled.
Q_LOGGING_CATEGORY(lcEvaluator, "talvern.report.evaluator", QtWarningMsg)
}

namespace {

const QString kDataSourceMarker = QStringLiteral("$D{");
const QString kParameterMarker = QStringLiteral("$P{");
const QString kVariableMarker = QStringLiteral("$V{");
const QString kFieldMarker = QStringLiteral("$F{");
const QString kSingleQuoteMark = QStringLiteral("{SINGLE_QUOTE_MARK}");
const QString kDoubleQuoteMark = QStringLiteral("{DOUBLE_QUOTE_MARK}");
const QString kNotAvailable = QStringLiteral("N/A");
const QString kUnknownVariable = QStringLiteral("#VAR#");

// A text whose block results keep producing new blocks stops here.
const int kMaxScriptBlocks = 10000;
// Scan blocks handled in one text.
const int kMaxScanBlocks = 100;
// A script that runs longer than this is stopped, so that a faulty
// definition cannot freeze the program.
int scriptTimeLimitMs = 10000;

const char kAppName[] = "XReport";
const char kAppLongName[] = "XReport Report Generator";
const char kAppVersion[] = "2.14.0";

QString scriptTimeoutMessage()
{
    return QStringLiteral("Error: the script ran too long and was stopped.");
}

// The director's counters; without a director every counter reads 0.
int pageNo(XReportDirector *d) { return d ? d->pageNo() : 0; }
int currentRow(XReportDirector *d) { return d ? d->currentRow() : 0; }

QString markerOf(int kind)
{
    switch (kind) {
    case XReportEvaluator::DataSourceToken: return kDataSourceMarker;
    case XReportEvaluator::ParameterToken: return kParameterMarker;
    case XReportEvaluator::VariableToken: return kVariableMarker;
    case XReportEvaluator::FieldToken: return kFieldMarker;
    default: return QString();
    }
}

bool endsWithCi(const QString &text, const char *suffix)
{
    return text.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

} // namespace

XReportEvaluator::XReportEvaluator() = default;

// The limit is shared by all evaluators. It is kept at 1 ms or more, and a running script is
// measured against the new value, since the guard in runScript() reads it at each check.
void XReportEvaluator::setScriptTimeLimit(int milliseconds)
{
    scriptTimeLimitMs = qMax(1, milliseconds);
}

int XReportEvaluator::scriptTimeLimit()
{
    return scriptTimeLimitMs;
}

XReportEvaluator::~XReportEvaluator() = default;

QString XReportEvaluator::banner()
{
    return QStringLiteral("Copyright (C) 2009-2024 the XReport authors");
}

// ---------------------------------------------------------------------------
// Tokens

QString XReportEvaluator::extractToken(const QString &text, const QString &open, const QString &close,
                                       int &position, int &length)
{
    // position and length cover the whole token for a later replace, the result only its inside.
    // For "a $D{x} b" the position is 2, the length 5 and the result "x". The length counts one
    // character for the closing marker. A missing marker leaves the length at 0.
    position = text.indexOf(open);
    length = 0;
    if (position < 0)
        return QString();
    const int end = text.indexOf(close, position + 1);
    if (end < 0)
        return QString(); // no closing marker: no token
    length = end - position + 1;
    const int innerStart = position + open.size();
    return innerStart <= end ? text.mid(innerStart, end - innerStart) : QString();
}

void XReportEvaluator::replaceQuoteMarks(QString &text, bool toPlaceholders)
{
    if (toPlaceholders) {
        text.replace(QLatin1Char('\''), kSingleQuoteMark);
        text.replace(QLatin1Char('"'), kDoubleQuoteMark);
    } else {
        text.replace(kSingleQuoteMark, QStringLiteral("'"));
        text.replace(kDoubleQuoteMark, QStringLiteral("\""));
    }
}

void XReportEvaluator::escapeDoubleQuotes(QString &text)
{
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
}

// Strips the wrapper of a multi-line value: "MLTXT(orders.note)" becomes "orders.note". Without a
// closing bracket the rest of the text is taken.
bool XReportEvaluator::takeMultiLine(QString &inner)
{
    if (!inner.startsWith(QLatin1String("MLTXT(")))
        return false;
    const int close = inner.indexOf(QLatin1Char(')'), 6);
    inner = close < 0 ? inner.mid(6) : inner.mid(6, close - 6);
    return true;
}

// True for a reference that names its row, such as "name,5" or "name,-1". These are the rows
// dataSourceValue() seeks to; a row below -1 is ignored there.
bool XReportEvaluator::referenceReadsFixedRow(const QString &reference)
{
    const Reference parts = splitReference(reference);
    return parts.valid && parts.hasRow && parts.row >= -1;
}

bool XReportEvaluator::readsFixedRow(const QString &text)
{
    // The "$D{" tokens as evaluateTokens finds them.
    for (int at = text.indexOf(kDataSourceMarker); at >= 0; at = text.indexOf(kDataSourceMarker, at + 1)) {
        const int end = text.indexOf(QLatin1Char('}'), at + 1);
        if (end < 0)
            break;
        const int innerStart = at + kDataSourceMarker.size();
        QString inner = innerStart <= end ? text.mid(innerStart, end - innerStart) : QString();
        takeMultiLine(inner);
        if (referenceReadsFixedRow(inner))
            return true;
    }
    return false;
}

// Replaces the tokens of one kind, each time taking the leftmost. The count is taken first, so a
// value that contains the same marker cannot keep the loop running. A read that fails puts "N/A"
// in the text.
bool XReportEvaluator::evaluateTokens(QString &text, int kind, XReportSection *section)
{
    const QString marker = markerOf(kind);
    if (marker.isEmpty())
        return false;
    const int count = text.count(marker);
    if (count == 0)
        return true;

    bool result = true;
    for (int i = 0; i < count; ++i) {
        int position = 0;
        int length = 0;
        QString inner = extractToken(text, marker, QStringLiteral("}"), position, length);
        if (position < 0 || length <= 0)
            break; // a marker without its closing brace is plain text

        const bool multiLine = takeMultiLine(inner);

        QVariant value;
        QString fieldText;
        bool ok = false;
        switch (kind) {
        case DataSourceToken:
            ok = dataSourceValue(inner, value);
            break;
        case ParameterToken:
            ok = parameterValue(inner, value);
            break;
        case VariableToken:
            ok = variableValue(inner, value);
            break;
        default:
            fieldText = fieldItemText(inner, section);
            ok = true;
            break;
        }

        QString replacement;
        if (!ok) {
            replacement = kNotAvailable;
        } else {
            replacement = kind == FieldToken ? fieldText : value.toString();
            // Each line break becomes a backslash and an n, so the value can stand inside a script
            // string literal, which may not hold a raw line break. The pairs are replaced first,
            // or a stray carriage return would remain.
            if (multiLine) {
                replacement.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
                replacement.replace(QLatin1String("\n\r"), QLatin1String("\\n"));
                replacement.replace(QLatin1String("\n"), QLatin1String("\\n"));
            }
        }
        text.replace(position, length, replacement);
        result = ok;
    }
    return result;
}

// The order matters: scripts fill in their own tokens with quotes protected, and scan bodies need
// theirs left alone until each row is read, so both come before the plain token passes. A step
// that fails ends the work and leaves the text partly replaced.
bool XReportEvaluator::evaluate(QString &text, XReportSection *section)
{
    if (!evaluateScriptBlocks(text))
        return false;
    if (!evaluateScan(text))
        return false;
    if (!evaluateTokens(text, DataSourceToken, section))
        return false;
    if (!evaluateTokens(text, ParameterToken, section))
        return false;
    if (!evaluateTokens(text, VariableToken, section))
        return false;
    if (!evaluateTokens(text, FieldToken, section))
        return false;
    return true;
}

// Prepares the content of a script block. If size is 5", the text "$D{size}", quotes included,
// becomes "5\"": its own quotes are held as placeholders while the one from the value gets a
// backslash, so that this quote does not end the string literal. Failed tokens are not reported;
// they show as "N/A".
bool XReportEvaluator::evaluateProtected(QString &text)
{
    replaceQuoteMarks(text, true);
    evaluateTokens(text, DataSourceToken, nullptr);
    evaluateTokens(text, ParameterToken, nullptr);
    evaluateTokens(text, VariableToken, nullptr);
    escapeDoubleQuotes(text);
    replaceQuoteMarks(text, false);
    return true;
}

bool XReportEvaluator::evaluateFullProtected(QString &text)
{
    replaceQuoteMarks(text, true);
    const bool ok = evaluate(text, nullptr);
    escapeDoubleQuotes(text);
    replaceQuoteMarks(text, false);
    return ok;
}

// ---------------------------------------------------------------------------
// Parameters and variables

bool XReportEvaluator::parameterValue(const QString &name, QVariant &value)
{
    // Without a definition the value is null and the token becomes empty text; this is not a
    // failure.
    value = m_def ? m_def->parameterValue(name) : QVariant();
    return true;
}

// A variable of the definition hides a system variable of the same name.
bool XReportEvaluator::variableValue(const QString &name, QVariant &value)
{
    if (m_def) {
        XReportVariable *variable = m_def->variables().value(name);
        if (variable) {
            value = variable->value();
            return true;
        }
    }
    return systemVariableValue(name, value);
}

// Fails for no name: an unknown one gives "#VAR#", so it shows in the text as that and not as
// "N/A". Without a director the counters read 0, except the page number, which is at least 1.
bool XReportEvaluator::systemVariableValue(const QString &name, QVariant &value)
{
    XReportDirector *d = m_director;
    if (name == QLatin1String("pageno") || name == QLatin1String("pagenum"))
        value = qMax(1, pageNo(d));
    else if (name == QLatin1String("gpageno"))
        value = d ? d->globalPageNo() : 0;
    else if (name == QLatin1String("pagecount"))
        value = d ? d->pageCount() : 0;
    else if (name == QLatin1String("reportno") || name == QLatin1String("reportnum"))
        value = d ? d->reportNo() : 0;
    else if (name == QLatin1String("reportcount"))
        value = d ? d->reportCount() : 0;
    else if (name == QLatin1String("forcecopies"))
        value = d ? d->forceCopies() : 0;
    else if (name == QLatin1String("currentcopy"))
        value = d ? d->currentCopy() : 0;
    else if (name == QLatin1String("currentrow"))
        value = currentRow(d);
    else if (name == QLatin1String("date"))
        value = QDate::currentDate();
    else if (name == QLatin1String("time"))
        value = QTime::currentTime();
    else if (name == QLatin1String("datetime"))
        value = QDateTime::currentDateTime();
    else if (name == QLatin1String("coreappname"))
        value = QCoreApplication::applicationName();
    else if (name == QLatin1String("coreappversion"))
        value = QCoreApplication::applicationVersion();
    else if (name == QLatin1String("coreorgname"))
        value = QCoreApplication::organizationName();
    else if (name == QLatin1String("coreorgdomain"))
        value = QCoreApplication::organizationDomain();
    else if (name == QLatin1String("appname"))
        value = QString::fromLatin1(kAppName);
    else if (name == QLatin1String("applongname"))
        value = QString::fromLatin1(kAppLongName);
    else if (name == QLatin1String("appinfo"))
        value = QStringLiteral("%1 %2  %3").arg(QLatin1String(kAppName), QLatin1String(kAppVersion), banner());
    else if (name == QLatin1String("appversion"))
        value = QString::fromLatin1(kAppVersion);
    else if (name == QLatin1String("appcopyright"))
        value = banner();
    else if (name == QLatin1String("qtversion"))
        value = QString::fromLatin1(qVersion());
    else if (name == QLatin1String("os"))
        value = 0; // the Windows version number; no such number here
    else if (name == QLatin1String("lang") || name == QLatin1String("language"))
        value = m_def ? QVariant(m_def->option().currentLanguage()) : QVariant(kUnknownVariable);
    else
        value = kUnknownVariable;
    return true;
}

// ---------------------------------------------------------------------------
// Data-source references

int XReportEvaluator::functionKind(const QString &text)
{
    // Matched by prefix and without regard to case, as the text still carries its arguments, such
    // as "left(3)".
    static const char *const stringFunctions[] = { "MID", "LEFT", "RIGHT", "USERFUNC" };
    static const char *const queries[] = { "rowCount", "isAvailable", "isValid", "isEmpty", "isNotEmpty", "update" };
    for (const char *name : stringFunctions) {
        if (text.startsWith(QLatin1String(name), Qt::CaseInsensitive))
            return StringFunction;
    }
    for (const char *name : queries) {
        if (text.startsWith(QLatin1String(name), Qt::CaseInsensitive))
            return QueryFunction;
    }
    return NoFunction;
}

bool XReportEvaluator::parseReference(const QString &reference, QString &dataSourceId, QString &column,
                                      QString &function, int &kind)
{
    // The number of dots decides. "total" is a column of the current source, "orders.total" names
    // the source too, "name.LEFT(3)" is a column with a function, "orders.rowCount()" is a query,
    // and three parts give source, column and function. A dot inside the arguments counts as well.
    // The outputs are cleared first, so nothing is left over from an earlier call.
    dataSourceId.clear();
    column.clear();
    function.clear();
    kind = NoFunction;

    const QStringList parts = reference.split(QLatin1Char('.'));
    switch (parts.size()) {
    case 1:
        if (!reference.contains(QLatin1Char('('))) {
            column = reference;
            return true;
        }
        kind = functionKind(reference);
        if (kind != QueryFunction)
            return false;
        function = reference;
        return true;
    case 2:
        if (!parts.at(1).contains(QLatin1Char('('))) {
            dataSourceId = parts.at(0);
            column = parts.at(1);
            return true;
        }
        kind = functionKind(parts.at(1));
        if (kind == StringFunction) {
            column = parts.at(0);
            function = parts.at(1);
            return true;
        }
        if (kind == QueryFunction) {
            dataSourceId = parts.at(0);
            function = parts.at(1);
            return true;
        }
        return false;
    case 3:
        dataSourceId = parts.at(0);
        column = parts.at(1);
        function = parts.at(2);
        kind = StringFunction;
        return true;
    default:
        return false;
    }
}

// Cuts the role suffix off the column and returns its code, or -1 when there is none: "name:e"
// gives "name" and 2, and "name:u{300}" gives "name" and 300.
int XReportEvaluator::roleCode(QString &column)
{
    // Group and variable expressions reach this point as written, so the column may still be
    // wrapped in "$D{" and "}".
    const int tokenStart = column.indexOf(kDataSourceMarker);
    if (tokenStart >= 0) {
        const int innerStart = tokenStart + kDataSourceMarker.size();
        const int close = column.indexOf(QLatin1Char('}'), innerStart);
        column = close < 0 ? column.mid(innerStart) : column.mid(innerStart, close - innerStart);
    }

    if (endsWithCi(column, ":e")) {
        column.chop(2);
        return 2;
    }
    if (endsWithCi(column, ":u")) {
        column.chop(2);
        return 256;
    }
    if (column.contains(QLatin1String(":u"), Qt::CaseInsensitive)) {
        const int open = column.indexOf(QLatin1Char('{'));
        const int close = open < 0 ? -1 : column.indexOf(QLatin1Char('}'), open + 1);
        if (close > open + 1) {
            bool isNumber = false;
            const int number = column.mid(open + 1, close - open - 1).toInt(&isNumber);
            if (isNumber) {
                column = column.left(column.indexOf(QLatin1Char(':')));
                return number;
            }
        }
    }
    struct Suffix { const char *text; int role; };
    static const Suffix suffixes[] = {
        { ":d", 0 }, { ":c", 1 }, { ":h", -2 }, { ":hd", -5 }, { ":hc", -3 }, { ":hu", -4 }, { ":ht", -6 }
    };
    for (const Suffix &s : suffixes) {
        if (endsWithCi(column, s.text)) {
            column.chop(int(qstrlen(s.text)));
            return s.role;
        }
    }
    return -1;
}

QVariant XReportEvaluator::dataSourceFunction(const QString &function, int kind, const QVariant &value,
                                              XReportDataSource *dataSource)
{
    if (!dataSource)
        return value;
    if (kind == QueryFunction) {
        if (function == QLatin1String("rowCount()"))
            return dataSource->rowCount();
        if (function == QLatin1String("isAvailable()"))
            return dataSource->isAvailable();
        if (function == QLatin1String("isValid()"))
            return dataSource->isValid();
        if (function == QLatin1String("isEmpty()"))
            return dataSource->rowCount() == 0;
        if (function == QLatin1String("isNotEmpty()"))
            return dataSource->rowCount() > 0;
        // Refreshes the source and moves to its first row when reQuery() reports success. The
        // empty text makes the token vanish from the output.
        if (function == QLatin1String("update()")) {
            dataSource->evaluate(this);
            if (dataSource->reQuery())
                dataSource->first();
            return QString();
        }
        return value;
    }
    if (kind == StringFunction) {
        // For "MID(2,3)" the arguments are "2,3", as the closing bracket is chopped off. Positions
        // count from 0, so "ABCDEF" gives "CDE". Missing or unreadable numbers become 0 and
        // negative ones are raised to 0.
        const int open = function.indexOf(QLatin1Char('('));
        QString arguments = open < 0 ? QString() : function.mid(open + 1);
        arguments.chop(1);
        arguments = arguments.trimmed();
        const QStringList args = arguments.split(QLatin1Char(','));
        const int first = args.value(0).trimmed().toInt();
        const int second = args.value(1).trimmed().toInt();
        const QString text = value.toString();
        if (function.startsWith(QLatin1String("MID"), Qt::CaseInsensitive))
            return text.mid(qMax(0, first), qMax(0, second));
        if (function.startsWith(QLatin1String("LEFT"), Qt::CaseInsensitive))
            return text.left(qMax(0, first));
        if (function.startsWith(QLatin1String("RIGHT"), Qt::CaseInsensitive))
            return text.right(qMax(0, first));
        if (function.startsWith(QLatin1String("USERFUNC"), Qt::CaseInsensitive))
            return dataSource->userFunction(value, arguments);
    }
    return value;
}

// The split depends on the text alone, so its outcome, an invalid one included, can be kept. The
// returned reference lasts only until the table is next changed.
const XReportEvaluator::Reference &XReportEvaluator::parsedReference(const QString &text)
{
    auto found = m_references.constFind(text);
    if (found != m_references.constEnd())
        return *found;
    // References that change from row to row (a parameter in them) would
    // make the table grow without end.
    if (m_references.size() >= 4096)
        m_references.clear();
    return *m_references.insert(text, splitReference(text));
}

// The role suffix has to come off before the row is read: "name,3:d" gives role 0, then "name,3"
// splits into column "name" and row 3. A row that is not a number counts as 0.
XReportEvaluator::Reference XReportEvaluator::splitReference(const QString &text)
{
    Reference parts;
    parts.valid = parseReference(text, parts.dataSourceId, parts.column, parts.function, parts.kind);
    if (parts.valid) {
        parts.role = roleCode(parts.column);
        const int comma = parts.column.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            parts.row = parts.column.mid(comma + 1).trimmed().toInt();
            parts.hasRow = true;
            parts.column = parts.column.left(comma);
        }
    }
    return parts;
}

// True does not mean that value was set: a source that is not opened counts as success and leaves
// it alone, so the token becomes empty text. False means an empty or malformed reference, an
// unknown source or column, or a failed read.
bool XReportEvaluator::dataSourceValue(const QString &reference, QVariant &value)
{
    if (reference.isEmpty())
        return false;
    if (reference == QLatin1String("%CONST")) {
        value = QStringLiteral("0");
        return true;
    }
    // A reference that begins with a parameter has it filled in first, so the parameter can supply
    // the source or column name.
    QString ref = reference;
    if (ref.startsWith(kParameterMarker))
        evaluateTokens(ref, ParameterToken, nullptr);

    // updateVariable() takes the source from here afterwards. A function result leaves it null; a
    // cell read without a function sets it.
    m_lastDataSource = nullptr;
    m_lastColumn = -1;

    // A copy: a query function may read other references while it runs.
    const Reference parts = parsedReference(ref);
    if (!parts.valid)
        return false;
    const QString &dataSourceId = parts.dataSourceId;
    const QString &column = parts.column;
    const QString &function = parts.function;
    const int kind = parts.kind;
    const int role = parts.role;
    const bool hasRow = parts.hasRow;
    const int row = parts.row;

    XReportDataSource *ds = nullptr;
    // Without a name the director's current source is meant; without a director there is none and
    // the read fails.
    if (dataSourceId.isEmpty())
        ds = m_director ? m_director->currentDataSource() : nullptr;
    else if (m_def)
        ds = m_def->dataSource(dataSourceId);
    if (!ds)
        return false;
    if (!ds->isOpened())
        return true;
    // Seeking moves the source itself, and this method does not move it back. The director is
    // told, as it steps sources through their records.
    if (hasRow && row >= -1) {
        ds->seek(row);
        if (m_director)
            m_director->noteFixedRowSeek(ds);
    }

    if (kind == QueryFunction) {
        value = dataSourceFunction(function, kind, value, ds);
        m_lastDataSource = nullptr;
        return true;
    }

    // With an index of -2 the cell is asked for by column name; other negative values mean that
    // there is no such column.
    const int index = ds->columnIndex(column);
    m_lastColumn = index;
    bool ok = true;
    QVariant cell;
    if (index >= 0)
        cell = ds->value(index, &ok, role);
    else if (index == -2)
        cell = ds->value(column, &ok, role);
    else
        return false;
    m_lastDataSource = ds;
    m_lastRole = role;
    if (!ok)
        return false; // a failed read leaves the value as it was

    value = cell;
    if (kind == StringFunction) {
        value = dataSourceFunction(function, kind, value, ds);
        m_lastDataSource = nullptr;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Scripts

void XReportEvaluator::recordError(const QString &message)
{
    // An empty message would clear an error recorded earlier.
    if (m_def && !message.isEmpty())
        m_def->error()->setError(message, -1);
}

// Runs one script in the engine shared by all scripts of this evaluator, so globals set by one are
// seen by later ones. On an exception or timeout result holds the message; on an undefined value
// it stays as passed in. All three return false.
bool XReportEvaluator::runScript(const QString &script, QVariant &result)
{
    if (!m_engine)
        m_engine = std::make_unique<QScriptEngine>();

    // A script that runs for a while hands control to the event loop now and
    // then; the guard stops it there once it has used up the time limit, so a
    // definition with an endless script cannot freeze the program.
    m_engine->setProcessEventsInterval(qMax(1, scriptTimeLimitMs / 4));
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    QTimer guard;
    // With an interval of 0 the guard fires whenever the engine processes events. At the default
    // limit of 10000 ms that is about every 2500 ms, so a script is stopped at the first check at
    // or past the limit.
    guard.setInterval(0);
    QScriptEngine *engine = m_engine.get();
    QObject::connect(&guard, &QTimer::timeout, [engine, &timedOut, &clock]() {
        if (!timedOut && engine->isEvaluating() && clock.elapsed() >= scriptTimeLimitMs) {
            timedOut = true;
            engine->abortEvaluation(QScriptValue(scriptTimeoutMessage()));
        }
    });
    guard.start();
    const QScriptValue value = m_engine->evaluate(script, QString(), 1);
    guard.stop();

    // Tested first: an aborted evaluation returns the message as an ordinary value, which would
    // otherwise pass for a result.
    if (timedOut) {
        result = scriptTimeoutMessage();
        m_engine->clearExceptions();
        return false;
    }
    if (m_engine->hasUncaughtException() || value.isError()) {
        result = value.toString();
        // Cleared so that the next script does not meet this exception.
        m_engine->clearExceptions();
        return false;
    }
    if (value.isUndefined())
        return false;
    result = value.toVariant();
    return true;
}

bool XReportEvaluator::evaluateScript(const QString &script, QVariant &result)
{
    return runScript(script, result);
}

bool XReportEvaluator::evaluateScriptToNumber(const QString &script, double &result)
{
    QVariant value;
    const bool ok = evaluateScript(script, value);
    result = value.toDouble();
    return ok;
}

bool XReportEvaluator::evaluateScriptToBool(const QString &script, bool &result)
{
    QVariant value;
    const bool ok = evaluateScript(script, value);
    result = ok ? value.toBool() : false;
    return ok;
}

bool XReportEvaluator::evaluateScriptToString(const QString &script, QString &result)
{
    QVariant value;
    const bool ok = evaluateScript(script, value);
    result = value.toString();
    return ok;
}

// For "a<%1+1%>b" the block starts at 1 and its end marker at 6, so 7 characters are replaced by
// "2", giving "a2b". A script that throws or times out puts its message in the text and on the
// definition.
bool XReportEvaluator::evaluateScriptBlocks(QString &text)
{
    bool result = true;
    int position = 0;
    int blocks = 0;
    for (;;) {
        const int start = text.indexOf(QLatin1String("<%"), position);
        if (start < 0)
            return result;
        // Searched past the opening marker, so that the "%" in "<%>" does not serve both.
        const int end = text.indexOf(QLatin1String("%>"), start + 2);
        if (end < 0)
            return result;
        if (++blocks > kMaxScriptBlocks) {
            recordError(QStringLiteral("Too many script blocks in one text; the script results keep producing new blocks."));
            return false;
        }

        QString content = text.mid(start + 2, end - start - 2);
        if (!content.isEmpty()) {
            evaluateProtected(content);
            QVariant value;
            const bool ok = evaluateScript(content, value);
            content = value.toString();
            result = ok;
            // An undefined result fails without a message, so the block vanishes and recordError()
            // has nothing to store.
            if (!ok)
                recordError(content);
        }
        text.replace(start, end + 2 - start, content);
        // Going on from the same place lets a result that holds a new block be run as well; the
        // block limit ends such a chain.
        position = start;
    }
}

// Repeats the text between "$SCAN{source}" and "$ENDSCAN{}" for each row of the source, with its
// tokens filled in by evaluate(). An unknown source leaves the block as it stands.
bool XReportEvaluator::evaluateScan(QString &text)
{
    static const QString scanMarker = QStringLiteral("$SCAN{");
    static const QString endMarker = QStringLiteral("$ENDSCAN{");
    if (!text.contains(scanMarker) || !text.contains(endMarker))
        return true;

    bool result = true;
    int position = 0;
    for (int n = 0; n < kMaxScanBlocks; ++n) {
        const int start = text.indexOf(scanMarker, position);
        if (start < 0)
            break;
        const int specStart = start + scanMarker.size();
        const int specEnd = text.indexOf(QLatin1Char('}'), specStart);
        const int end = text.indexOf(endMarker, start);
        if (specEnd < 0 || end < 0)
            break; // an unfinished block is plain text
        if (end < specEnd) {
            position = specStart; // "$SCAN{" without its own "}" before the end marker
            continue;
        }

        QString spec = text.mid(specStart, specEnd - specStart);
        const QString body = text.mid(specEnd + 1, end - specEnd - 1);
        QChar mode;
        // "orders,U" gives mode "U" and source "orders": the mode is one character, and chop(2)
        // drops it with its comma.
        if (spec.contains(QLatin1Char(','))) {
            mode = spec.at(spec.size() - 1);
            spec.chop(2);
        }
        if (spec.isEmpty() && m_def)
            spec = m_def->defaultDataSourceID();

        XReportDataSource *ds = m_def ? m_def->dataSource(spec) : nullptr;
        if (!ds) {
            position = end + endMarker.size();
            continue;
        }

        // The extra character is the "}" that closes the end marker; qMin covers a text that ends
        // without it.
        const int blockEnd = qMin(text.size(), end + endMarker.size() + 1);
        text.remove(start, blockEnd - start);
        if (mode == QLatin1Char('U')) {
            ds->evaluate(this);
            ds->reQuery();
        }
        // Placed before the first row, so that the loop below includes it.
        ds->seek(-1);
        QString output;
        while (ds->next()) {
            QString copy = body;
            result = evaluate(copy, nullptr);
            output += copy;
        }
        text.insert(start, output);
        // Past the inserted rows, so a scan marker in their data is not run by this loop.
        position = start + output.size();
    }
    return result;
}

// ---------------------------------------------------------------------------
// Print conditions, groups and variables

bool XReportEvaluator::evaluatePrintWhen(const QString &condition)
{
    if (condition.isEmpty())
        return true;

    if (m_director) {
        // The counter's odd values, such as 1, 3 and 5, satisfy "@EVEN", and 0, 2 and 4 satisfy
        // "@ODD".
        if (condition == QLatin1String("%2") || condition == QLatin1String("@EVEN"))
            return m_director->currentRow() % 2 != 0;
        if (condition == QLatin1String("!%2") || condition == QLatin1String("@ODD"))
            return m_director->currentRow() % 2 == 0;
        if (condition == QLatin1String("@ISFINISHED"))
            return m_director->flag(XReportDirector::DataFinished);
        if (condition == QLatin1String("@ISNOTFINISHED"))
            return !m_director->flag(XReportDirector::DataFinished);
        // This condition acts as well as tests: it steps the data on by one record and stops the
        // run when there is none left. Each evaluation skips another record.
        if (condition == QLatin1String("@SKIP_NEXT")) {
            if (!m_director->stepDataSource(nullptr))
                m_director->stop();
            return false;
        }
        if (condition == QLatin1String("@DS2")) {
            XReportSection *detail = m_director->currentDetail();
            if (detail && !detail->dataSource2ID().isEmpty() && m_def) {
                if (XReportDataSource *ds = m_def->dataSource(detail->dataSource2ID()))
                    return ds->isAvailable();
            }
            return false;
        }
    }

    // "$D{qty} > 0" becomes "5 > 0" and is then run as a script. A plain 1, 0, true or false is
    // answered without the engine. A failure on the way means that nothing is printed.
    QString text = condition;
    if (!evaluate(text, nullptr))
        return false;
    if (text == QLatin1String("1") || text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("0") || text == QLatin1String("false"))
        return false;
    bool print = true;
    if (!evaluateScriptToBool(text, print)) {
        qCDebug(lcEvaluator, "Evaluate printWhen error: %s", condition.toLocal8Bit().constData());
        return false;
    }
    return print;
}

// A value that cannot be read becomes the text "NULL" and the method still returns true, so such
// rows share one group value. A failed script expression does return false.
bool XReportEvaluator::updateGroup(XReportGroup *group)
{
    if (!group)
        return false;
    const QString expression = group->groupExpression();
    if (expression.contains(QLatin1String("<%"))) {
        QString text = expression;
        const bool ok = evaluate(text, nullptr);
        group->updateValue(text);
        return ok;
    }

    static const char *const datePrefixes[] = { "$YEAR{", "$MONTH{", "$WEEK{", "$DAY{" };
    QVariant value;
    bool ok = false;
    int datePart = -1;
    for (int i = 0; i < 4; ++i) {
        const QLatin1String prefix(datePrefixes[i]);
        if (expression.startsWith(prefix)) {
            const int close = expression.indexOf(QLatin1Char('}'), prefix.size());
            const QString reference = close < 0 ? expression.mid(prefix.size())
                                                : expression.mid(prefix.size(), close - prefix.size());
            ok = dataSourceValue(reference, value);
            datePart = i;
            break;
        }
    }
    if (datePart < 0) {
        ok = dataSourceValue(expression, value);
    } else if (ok) {
        // "$MONTH{orders.day}" with a date in March gives 3, whatever the year. Weeks are ISO
        // weeks, and days run from 1 for Monday to 7.
        const QDate date = value.toDate();
        switch (datePart) {
        case 0: value = date.year(); break;
        case 1: value = date.month(); break;
        case 2: value = date.weekNumber(); break;
        default: value = date.dayOfWeek(); break;
        }
    }
    group->updateValue(ok ? value.toString() : QStringLiteral("NULL"));
    return true;
}

// The variable is updated only after a successful evaluation, so a failed read leaves its value as
// it was. A script result is passed as a number, and text that is not one counts as 0.
bool XReportEvaluator::updateVariable(XReportVariable *variable)
{
    if (!variable)
        return false;
    const QString expression = variable->expression();
    if (expression.contains(QLatin1String("<%"))) {
        QString text = expression;
        const bool ok = evaluate(text, nullptr);
        if (ok)
            variable->update(text.toDouble(), 0);
        return ok;
    }
    QVariant value;
    const bool ok = dataSourceValue(expression, value);
    if (ok) {
        // Has to be read before another dataSourceValue() call, which could replace it.
        variable->setDataSource(m_lastDataSource);
        variable->update(value, 0);
    }
    return ok;
}
