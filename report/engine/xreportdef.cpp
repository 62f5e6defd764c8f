/*
 * Holds a report definition while it is loaded and run: bands, groups, variables, data sources,
 * parameters and lookup tables by id. The add methods build it up, and the order keys they give
 * sort the bands from the top of the report to its end. reset() takes it apart again and decides
 * what survives: bands, variables and ordinary data sources are deleted, while custom data sources
 * and item models belong to the application and are never deleted here. Because those can be
 * deleted elsewhere at any time, the tables watch their destroyed() signal.
 */
#include "xreportdef.h"

#include "xreportdatasource.h"
#include "xreportgroup.h"
#include "xreportitem.h"
#include "xreportsection.h"
#include "xreportvariable.h"

#include <QAbstractItemModel>
#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QTableView>
#include <QTextStream>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDefinition, "talvern.report.definition", QtWarningMsg)
}

XReportItemFunction::~XReportItemFunction() = default;

namespace {

// Registry key of the barcode program's application path.
const char zintRegistryKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\qtZint.exe";

QString normalisedRegistryKey(const QString &keyPath)
{
    QString key = keyPath.trimmed();
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return key.toLower();
}

// Takes off one pair of double quotes; spaces inside them are kept. The length test keeps a lone
// quote from counting as both ends.
QString unquoted(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        return t.mid(1, t.size() - 2);
    return t;
}

// Reads one value of the suite's registry file ("registry.ini" in the
// settings folder, sections named by full key paths); empty when the file,
// the key or the value is missing.
QString registryValue(const QString &keyPath, const QString &valueName)
{
    // QSettings is used only for the path of the file. Its own INI parser would treat the
    // backslashes in the section names as escapes, so the lines are read by hand.
    const QSettings where(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Talvern"),
                          QStringLiteral("registry"));
    QFile file(where.fileName());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QString wantedKey = normalisedRegistryKey(keyPath);
    const QString wantedName = valueName.trimmed().toLower();
    QTextStream in(&file);
    in.setCodec("UTF-8");
    bool inKey = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inKey = normalisedRegistryKey(line.mid(1, line.size() - 2)) == wantedKey;
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them. A line that starts
        // with one has no name and is passed over. The first match wins.
        const int eq = line.indexOf(QLatin1Char('='));
        if (inKey && eq > 0 && unquoted(line.left(eq)).toLower() == wantedName)
            return unquoted(line.mid(eq + 1));
    }
    return QString();
}

}

XReportDef::XReportDef(QObject *parent)
    : QObject(parent),
      m_dataSourceFactory(XReportDummyDataSourceFactory::instance())
{
    m_zintPath = registryValue(QLatin1String(zintRegistryKey), QStringLiteral("Path"));
    m_zintPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

XReportDef::~XReportDef()
{
    reset(true, true, true, true, true);
    // Custom data sources stay their creator's; stop watching them.
    for (XReportDataSource *ds : qAsConst(m_dataSources))
        disconnect(ds, nullptr, this, nullptr);
    m_dataSources.clear();
}

XReportSection *XReportDef::createSection()
{
    return new XReportSection(this);
}

static XReportSection *replaceBand(XReportDef *def, std::unique_ptr<XReportSection> &slot, int type, const char *id,
                                   int key)
{
    // Deletes the band that was in the slot, so pointers to it from an earlier call are no longer
    // valid.
    slot.reset(def->createSection());
    slot->setType(type);
    slot->setId(QLatin1String(id));
    slot->setOrderKey(key);
    return slot.get();
}

XReportSection *XReportDef::addPageHeader()
{
    return replaceBand(this, m_pageHeader, XReportSection::PageHeader, "PH", 1);
}

XReportSection *XReportDef::addPageFooter()
{
    return replaceBand(this, m_pageFooter, XReportSection::PageFooter, "PF", 999999);
}

XReportSection *XReportDef::addReportHeader()
{
    return replaceBand(this, m_reportHeader, XReportSection::ReportHeader, "RH", 5);
}

XReportSection *XReportDef::addReportFooter()
{
    return replaceBand(this, m_reportFooter, XReportSection::ReportFooter, "RF", 999995);
}

XReportSection *XReportDef::addDetail()
{
    XReportSection *detail = createSection();
    detail->setType(XReportSection::Detail);
    m_details.append(detail);
    renumberDetails();
    return detail;
}

void XReportDef::renumberDetails()
{
    for (int i = 0; i < m_details.size(); ++i) {
        XReportSection *detail = m_details.at(i);
        // Each detail has the keys around its own: the first is 150, its group headers go from 101
        // up and its footers from 199 down; the second is 250 with 201 and 299. Outer groups thus
        // enclose inner ones. Past 49 groups the header keys would run into the detail's own key.
        const int key = 150 + 100 * i;
        detail->setOrderKey(key);
        if (detail->id().isEmpty())
            detail->setId(QStringLiteral("Detail%1").arg(i + 1));
        const QList<XReportGroup *> &groups = detail->groups();
        for (int j = 0; j < groups.size(); ++j) {
            XReportGroup *group = groups.at(j);
            if (group->header()) {
                group->header()->setOrderKey(key - 49 + j);
                qCDebug(lcDefinition, "groupHeaderIndex: %i", key - 49 + j);
            }
            if (group->footer())
                group->footer()->setOrderKey(key + 49 - j);
        }
    }
}

XReportGroup *XReportDef::addGroup(XReportSection *detail)
{
    XReportGroup *group = new XReportGroup;
    group->setDetail(detail);
    if (detail)
        detail->groups().append(group);
    return group;
}

// Gives -1 for both values when the group has no detail; a header would then get key -51, so the
// group needs its detail first.
static int groupPosition(XReportGroup *group, int *detailKey)
{
    XReportSection *detail = group->detail();
    *detailKey = detail ? detail->orderKey() : -1;
    return detail ? detail->groups().indexOf(group) : -1;
}

XReportSection *XReportDef::addGroupHeader(XReportGroup *group)
{
    XReportSection *section = createSection();
    section->setType(XReportSection::GroupHeader);
    section->setGroup(group);
    m_groupSections.append(section);
    if (group) {
        group->setHeader(section);
        int key = 0;
        const int j = groupPosition(group, &key);
        section->setOrderKey(key - 49 + j);
        qCDebug(lcDefinition, "groupHeaderIndex: %i", key - 49 + j);
    }
    return section;
}

XReportSection *XReportDef::addGroupFooter(XReportGroup *group)
{
    XReportSection *section = createSection();
    section->setType(XReportSection::GroupFooter);
    section->setGroup(group);
    m_groupSections.append(section);
    if (group) {
        group->setFooter(section);
        int key = 0;
        const int j = groupPosition(group, &key);
        // Mirror of the header key: in the first detail the second group has header 102 and footer
        // 198, so the inner footer sorts before the outer one.
        section->setOrderKey(key + 49 - j);
    }
    return section;
}

void XReportDef::addDataSource(XReportDataSource *ds)
{
    if (!ds)
        return;
    // A new source under a known id takes its place; the old one is not deleted here, only no
    // longer watched.
    XReportDataSource *old = m_dataSources.value(ds->id());
    if (old && old != ds)
        disconnect(old, nullptr, this, nullptr);
    m_dataSources.insert(ds->id(), ds);
    // An application may delete its own data source while the report lives
    // on; forget it then instead of keeping a dangling entry.
    connect(ds, &QObject::destroyed, this, [this](QObject *obj) {
        // Only the address is compared, as the object is already being destroyed and its id can no
        // longer be asked. The whole table is walked because one source can stand under several
        // ids.
        for (auto it = m_dataSources.begin(); it != m_dataSources.end();) {
            if (static_cast<QObject *>(it.value()) == obj)
                it = m_dataSources.erase(it);
            else
                ++it;
        }
    }, Qt::UniqueConnection);
}

XReportDataSource *XReportDef::dataSource(const QString &id) const
{
    return m_dataSources.value(id, nullptr);
}

void XReportDef::setDataSources(const DataSourceTable &table)
{
    m_dataSources.clear();
    // Entries are filed under the id of the source itself, whatever key the given table used; null
    // entries are dropped.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.value())
            addDataSource(it.value());
    }
}

void XReportDef::addVariable(XReportVariable *var)
{
    if (!var)
        return;
    XReportVariable *existing = m_variables.value(var->id(), nullptr);
    if (existing) {
        // The object already in the table is overwritten rather than replaced, so pointers to it
        // stay valid. The one passed in is not taken over and stays with the caller; a variable
        // with a new id is, and reset() deletes it.
        if (existing != var)
            *existing = *var;
        return;
    }
    m_variables.insert(var->id(), var);
}

void XReportDef::addParameter(const QString &name, const QVariant &value)
{
    m_parameters.insert(name, value);
}

void XReportDef::addParameters(const ParameterTable &values, bool clearFirst)
{
    if (clearFirst)
        m_parameters.clear();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_parameters.insert(it.key(), it.value());
}

QVariant XReportDef::parameterValue(const QString &name) const
{
    return m_parameters.value(name);
}

void XReportDef::addItemModel(const QString &id, QAbstractItemModel *model)
{
    m_itemModels.insert(id, model);
    if (model) {
        connect(model, &QObject::destroyed, this, [this](QObject *obj) {
            for (auto it = m_itemModels.begin(); it != m_itemModels.end();) {
                if (static_cast<QObject *>(it.value()) == obj)
                    it = m_itemModels.erase(it);
                else
                    ++it;
            }
        }, Qt::UniqueConnection);
    }
}

void XReportDef::setItemModels(const ItemModelTable &table)
{
    m_itemModels.clear();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        addItemModel(it.key(), it.value());
}

XReportItemFunction *XReportDef::itemFunction(const QString &id) const
{
    return m_itemFunctions.value(id, nullptr);
}

void XReportDef::setDataSourceFactory(XReportDataSourceFactory *factory)
{
    m_dataSourceFactory = factory ? factory : XReportDummyDataSourceFactory::instance();
}

void XReportDef::notifyZintNotFound()
{
    emit zintNotFound();
}

void XReportDef::reset(bool clearGraphRenderers, bool clearParameters, bool clearItemFunctions,
                       bool clearStringLists, bool keepCustomDataSources)
{
    m_fieldItems.clear();
    m_dynamicItems.clear();

    // The table is emptied before its objects are deleted, here and for the lists below, so
    // nothing reached from a destructor can find a half-deleted entry.
    const VariableTable variables = m_variables;
    m_variables.clear();
    qDeleteAll(variables);

    m_pageHeader.reset();
    m_pageFooter.reset();
    m_reportHeader.reset();
    m_reportFooter.reset();

    const QList<XReportSection *> details = m_details;
    m_details.clear();
    qDeleteAll(details);
    const QList<XReportSection *> groupSections = m_groupSections;
    m_groupSections.clear();
    qDeleteAll(groupSections);

    const DataSourceTable dataSources = m_dataSources;
    m_dataSources.clear();
    QList<XReportDataSource *> deleted;
    for (auto it = dataSources.constBegin(); it != dataSources.constEnd(); ++it) {
        XReportDataSource *ds = it.value();
        // One source may be listed under several ids; the list of deleted ones keeps it from being
        // deleted twice. The test has to come before ds is used.
        if (!ds || deleted.contains(ds))
            continue;
        if (ds->dataSourceType() == XReportDataSource::Custom) {
            if (keepCustomDataSources)
                m_dataSources.insert(it.key(), ds);
            else
                disconnect(ds, nullptr, this, nullptr);
            continue;
        }
        deleted.append(ds);
        disconnect(ds, nullptr, this, nullptr);
        delete ds;
    }

    if (clearGraphRenderers)
        m_graphRenderers.clear();
    if (clearParameters)
        m_parameters.clear();
    if (clearItemFunctions)
        m_itemFunctions.clear();
    if (clearStringLists)
        m_stringLists.clear();
}

void XReportDef::reset(bool clearTables)
{
    // With false, the form used around a run, parameters and the other tables stay; custom data
    // sources are kept either way.
    reset(clearTables, clearTables, clearTables, clearTables, true);
}
