/*
 * Supplies the defaults a concrete data source inherits, plus the registry that turns a type code
 * into a new source. The column helpers build on columnCount() and columnName(), so a subclass
 * that supplies those two gets matching names, keywords and searches. Creators and the run
 * parameter provider live in process-wide statics, which have to be filled before
 * createDataSource() or setLocationRewritten() can make use of them.
 */
#include "xreportdatasource.h"

#include "xreportutils.h"

#include <QDebug>
#include <QRegularExpression>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDataSource, "talvern.report.datasource", QtWarningMsg)
}

namespace {

XReportDataSource::RunParameterProvider &runParameterProvider()
{
    static XReportDataSource::RunParameterProvider provider;
    return provider;
}

QHash<int, XReportDataSourceFactory::Creator> &kindRegistry()
{
    // Built on first use, so a registrar constructed during static initialisation in another
    // source file finds the hash ready.
    static QHash<int, XReportDataSourceFactory::Creator> registry;
    return registry;
}

}

XReportDataSource::XReportDataSource(QObject *parent)
    : QObject(parent)
{
}

XReportDataSource::~XReportDataSource() = default;

int XReportDataSource::rowCount() const
{
    // Not 0, which the relation tree takes for "no rows": with -1, its openSource() still calls
    // first().
    return -1;
}

int XReportDataSource::columnCount() const
{
    // With -1 the column loops below run zero times and hasColumn(int) rejects every index.
    return -1;
}

bool XReportDataSource::read(XReportXMLReader *)
{
    return true;
}

bool XReportDataSource::write(XReportXMLWriter *)
{
    return true;
}

bool XReportDataSource::reQuery()
{
    // The base class fetches nothing itself; it hands its id and key value to whoever is
    // connected. The relation tree sets the key before it calls this.
    emit updateRequestFKey(m_id, m_foreignKeyValue);
    return true;
}

bool XReportDataSource::evaluate(XReportEvaluator *)
{
    return true;
}

QStringList XReportDataSource::keywordList()
{
    const QStringList names = columnNames();
    // Plain names come first, then the qualified ones: source "ds1" with columns a and b gives a,
    // b, ds1.a, ds1.b.
    QStringList list = names;
    for (const QString &name : names)
        list.append(m_id + QLatin1Char('.') + name);
    return list;
}

QStringList XReportDataSource::columnNames()
{
    QStringList names;
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        const QString name = columnName(i);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString XReportDataSource::fieldInfo() const
{
    return QString();
}

QString XReportDataSource::columnName(int column) const
{
    return QStringLiteral("col%1").arg(column);
}

QString XReportDataSource::columnTitle(int column) const
{
    return columnName(column);
}

QString XReportDataSource::rowTitle(int) const
{
    return QString();
}

bool XReportDataSource::hasColumn(int column) const
{
    return column >= 0 && column < columnCount();
}

bool XReportDataSource::hasColumn(const QString &column) const
{
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        if (columnName(i) == column)
            return true;
    }
    return false;
}

// Compares case-sensitively and returns the first match when names repeat, -1 when there is none.
int XReportDataSource::columnIndex(const QString &column)
{
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        if (columnName(i) == column)
            return i;
    }
    return -1;
}

bool XReportDataSource::hasParameters() const
{
    return !m_parameters.isEmpty();
}

QHash<QString, QVariant> &XReportDataSource::parameters()
{
    return m_parameters;
}

QVariant XReportDataSource::userFunction(const QVariant &, const QString &)
{
    return QVariant();
}

QString XReportDataSource::columnToolTip(int column)
{
    return columnName(column);
}

QString XReportDataSource::location() const
{
    return XReportUtils::expandedPath(m_location);
}

// The rewrites run in order, and a later one replaces the whole result of an earlier one. They
// read m_locationType and m_id, so both must be set before this call.
void XReportDataSource::setLocationRewritten(const QString &text)
{
    const RunParameters run = runParameters();
    QString location = text;
    // With uid 7, "list?u=$P{uid}" becomes "list?u=7".
    if (run.params.contains(QStringLiteral("uid")))
        location.replace(QRegularExpression(QStringLiteral("\\$P\\{uid\\}")), run.params.value(QStringLiteral("uid")));
    m_location = location;
    if (m_locationType == Http && run.params.contains(QStringLiteral("darrowDynamicUrl"))) {
        m_location = QStringLiteral("http://") + run.params.value(QStringLiteral("darrowDynamicUrl"));
        qCDebug(lcDataSource, "datasource: %s", qPrintable(m_location));
    }
    // Wins over both steps above: urlAndName "r?n=1" and id "ds1" give "r?n=1&_ds=ds1".
    if (run.substitute && m_locationType == Http && run.params.contains(QStringLiteral("urlAndName")))
        m_location = run.params.value(QStringLiteral("urlAndName")) + QStringLiteral("&_ds=") + m_id;
}

void XReportDataSource::setRunParameterProvider(const RunParameterProvider &provider)
{
    runParameterProvider() = provider;
}

XReportDataSource::RunParameters XReportDataSource::runParameters()
{
    const RunParameterProvider &provider = runParameterProvider();
    // Without a provider the caller gets a default-constructed set, so it needs no null check.
    return provider ? provider() : RunParameters();
}

// ---------------------------------------------------------------------------

XReportDataSourceFactory::~XReportDataSourceFactory() = default;

int XReportDataSourceFactory::typeCodeFromName(const QString &name)
{
    // The position in this array is the type code, from "sql" 0 to "custom" 5, so reordering
    // changes the codes. The loop bound has to match the array's length.
    static const char *const names[] = {"sql", "txt", "xml", "list", "model", "custom"};
    for (int i = 0; i < 6; ++i) {
        if (name == QLatin1String(names[i]))
            return i;
    }
    return -1;
}

void XReportDataSourceFactory::registerKind(int typeCode, const Creator &creator)
{
    // An empty creator unregisters the kind; registering a kind again replaces its creator.
    if (creator)
        kindRegistry().insert(typeCode, creator);
    else
        kindRegistry().remove(typeCode);
}

bool XReportDataSourceFactory::isKindRegistered(int typeCode)
{
    return kindRegistry().contains(typeCode);
}

XReportDataSource *XReportDataSourceFactory::createDataSource(int typeCode, QObject *parent)
{
    const auto it = kindRegistry().constFind(typeCode);
    if (it == kindRegistry().constEnd() || !*it)
        return nullptr;
    return (*it)(parent);
}

XReportDataSource *XReportDummyDataSourceFactory::createCustomDataSource(const QString &)
{
    return nullptr;
}

XReportDummyDataSourceFactory *XReportDummyDataSourceFactory::instance()
{
    static XReportDummyDataSourceFactory factory;
    return &factory;
}

XReportDataSourceRegistrar::XReportDataSourceRegistrar(int typeCode, const XReportDataSourceFactory::Creator &creator)
{
    XReportDataSourceFactory::registerKind(typeCode, creator);
}
