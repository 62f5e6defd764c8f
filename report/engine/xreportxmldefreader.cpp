/*
 * Builds an XReportDef from the stream by overriding the element hooks that the base reader calls.
 * Sections and items are filled while the stream passes over them, and each handler must consume
 * its element up to the end tag. References between elements are resolved by id against what the
 * definition already holds, so document order matters: a detail finds its data source only if that
 * was read earlier. Links from child data sources to their parents are the exception, being made
 * after the whole list is read.
 */
#include "xreportxmldefreader.h"

#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportgroup.h"
#include "xreportitem.h"
#include "xreportsection.h"
#include "xreportvariable.h"

#include <QDebug>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDefinition, "talvern.report.definition", QtWarningMsg)
}

#include <memory>

XReportXMLDefReader::XReportXMLDefReader(XReportDef *def)
{
    // Set before initialize(), which takes the page options from m_def. Called from a constructor,
    // initialize() runs this class's version even when a subclass overrides it.
    m_def = def;
    initialize();
}

void XReportXMLDefReader::initialize()
{
    m_rootElementName = QStringLiteral("XReport");
    m_pageOption = m_def ? &m_def->option() : nullptr;
}

void XReportXMLDefReader::readDataSources()
{
    readChildren("datasource", [&] { readDataSource(); });
    // Linked after the loop so that a child may name a parent that comes later in the list.
    linkChildDataSources();
}

void XReportXMLDefReader::linkChildDataSources()
{
    if (!m_def)
        return;
    const XReportDef::DataSourceTable &sources = m_def->dataSources();
    for (XReportDataSource *ds : sources) {
        if (!ds || ds->openRole() != XReportDataSource::Child || ds->parentID().isEmpty())
            continue;
        // A parent id that matches no source leaves the child unlinked, without an error.
        if (XReportDataSource *parent = m_def->dataSource(ds->parentID()))
            ds->setParentDataSource(parent);
    }
}

// Names match case-sensitively, so "http" gives Http, while "HTTP", a misspelt name or a missing
// attribute gives Static.
static int locationTypeFromName(const QString &name)
{
    static const XReportXMLReader::NameRow<int> table[] = {
        {"file", XReportDataSource::FileLocation}, {"http", XReportDataSource::Http},
        {"ftp", XReportDataSource::Ftp},           {"parameter", XReportDataSource::Parameter},
    };
    // The cast lets the template deduce the same type, int, from the table and from the fallback.
    return XReportXMLReader::valueFromName(name, table, int(XReportDataSource::Static));
}

static int openRoleFromName(const QString &name)
{
    static const XReportXMLReader::NameRow<int> table[] = {
        {"child", XReportDataSource::Child}, {"group", XReportDataSource::Group}, {"sub", XReportDataSource::Sub},
    };
    return XReportXMLReader::valueFromName(name, table, int(XReportDataSource::Begin));
}

void XReportXMLDefReader::readDataSource()
{
    const QString id = attribToString(QStringLiteral("id"));
    if (!m_def || m_def->dataSource(id)) {
        // Registered before: the registered source keeps its own settings.
        readElementText();
        return;
    }
    const QString typeName = attribToString(QStringLiteral("type"));
    const int type = XReportDataSourceFactory::typeCodeFromName(typeName);
    // The element may be left unconsumed here: raiseError makes atEnd() true, which ends the
    // reading loops around this one.
    if (type < 0) {
        raiseError(QStringLiteral("Invalid datasource type: %1").arg(typeName));
        return;
    }
    const int locationType = locationTypeFromName(attribToString(QStringLiteral("source")));
    const int openRole = openRoleFromName(attribToString(QStringLiteral("openRole")));

    XReportDataSource *ds = nullptr;
    if (type == XReportDataSource::Custom)
        ds = customDataSource(id);
    else
        ds = XReportDataSourceFactory::createDataSource(type, m_def);
    // Without a source the element is still consumed, so reading goes on with the next one and no
    // error is raised.
    if (!ds) {
        readElementText();
        return;
    }

    ds->setID(id);
    ds->setLocationType(locationType);
    ds->setOpenRole(openRole);
    if (isAttrib(QStringLiteral("briefDesc")))
        ds->setBriefDescription(attribToString(QStringLiteral("briefDesc")));
    if (isAttrib(QStringLiteral("emptyIsForbidden")))
        ds->setAllowEmpty(!attribToBool(QStringLiteral("emptyIsForbidden")));
    // Read after emptyIsForbidden, so allowEmpty wins when an element carries both.
    if (isAttrib(QStringLiteral("allowEmpty")))
        ds->setAllowEmpty(attribToBool(QStringLiteral("allowEmpty")));
    if (isAttrib(QStringLiteral("primaryKeyColumn")))
        ds->setPrimaryKeyColumn(attribToInt(QStringLiteral("primaryKeyColumn")));
    // This must leave the stream on the start tag, because readElementText below works only from
    // there.
    ds->read(this);
    // The default applies only when the source's own read has set no connection.
    if (ds->connectionID().isEmpty())
        ds->setConnectionID(m_def->defaultConnectionID());

    const QString text = readElementText().trimmed();
    switch (locationType) {
    case XReportDataSource::Static:
        ds->setSourceText(text);
        break;
    // The text is a parameter's name, looked up now; a parameters element further down the
    // document has not contributed its values yet. The name itself is kept as the location either
    // way.
    case XReportDataSource::Parameter: {
        const QVariant value = m_def->parameterValue(text);
        if (value.isValid())
            ds->setSourceText(value.toString());
        ds->setLocationRewritten(text);
        break;
    }
    default:
        ds->setLocationRewritten(text);
        break;
    }
    m_def->addDataSource(ds);
}

XReportDataSource *XReportXMLDefReader::customDataSource(const QString &id)
{
    qCDebug(lcDefinition, "Load custom datasource: %s", qPrintable(id));
    if (!m_def)
        return nullptr;
    // readDataSource has already ruled out a registered id, so this lookup matters to other
    // callers.
    if (XReportDataSource *ds = m_def->dataSource(id))
        return ds;
    XReportDataSourceFactory *factory = m_def->dataSourceFactory();
    return factory ? factory->createCustomDataSource(id) : nullptr;
}

void XReportXMLDefReader::readVariables()
{
    readChildren("variable", [&] { readVariable(); });
}

void XReportXMLDefReader::readVariable()
{
    auto var = std::make_unique<XReportVariable>();
    var->setId(attribToString(QStringLiteral("id")));
    var->setFunction(attribToString(QStringLiteral("funcType")));
    var->setScope(attribToString(QStringLiteral("scope")));
    // The function must be set first, since it decides which start value this fills: "5.7" gives
    // COUNT a start of 5 and SUM one of 5.7.
    var->setInitValue(attribToDouble(QStringLiteral("initValue")));
    var->setExpression(readElementText());
    var->setValue(QVariant(0));
    if (!m_def)
        return;
    // A new id: the definition takes the variable. A repeated one: the
    // variable entered first takes over the fields, and this one goes.
    const bool known = m_def->variables().contains(var->id());
    // Whether the id was known has to be asked before this call, because afterwards it is present
    // in both cases.
    m_def->addVariable(var.get());
    if (!known)
        var.release();
}

void XReportXMLDefReader::readParameters()
{
    readChildren("parameter", [&] {
        if (m_def)
            readParameter(m_def->parameters());
        else
            skipUnknownElement();
    });
}

// Attributes come first: they belong to the band's start tag, and readItems moves the stream past
// it.
void XReportXMLDefReader::readBand(XReportSection *section)
{
    readSectionAttributes(section);
    readItems(section);
}

void XReportXMLDefReader::readPageHeader()
{
    readBand(m_def->addPageHeader());
}

void XReportXMLDefReader::readPageFooter()
{
    readBand(m_def->addPageFooter());
}

void XReportXMLDefReader::readReportHeader()
{
    readBand(m_def->addReportHeader());
}

void XReportXMLDefReader::readReportFooter()
{
    readBand(m_def->addReportFooter());
}

void XReportXMLDefReader::readDetails()
{
    readChildren("detail", [&] { readDetail(); });
}

void XReportXMLDefReader::readDetail()
{
    XReportSection *detail = m_def->addDetail();
    readSectionAttributes(detail);
    const QString dsId = attribToString(QStringLiteral("datasource"));
    detail->setDataSourceID(dsId);
    detail->setDataSource2ID(attribToString(QStringLiteral("datasource2")));
    detail->setPageBreakExpression(attribToString(QStringLiteral("pageBreakExp")));
    detail->setDataSource(m_def->dataSource(dsId));
    readChildren({
        {"items", [this, detail] { readItems(detail); }},
        {"groups", [this, detail] { readGroups(detail); }},
    });
}

void XReportXMLDefReader::readGroups(XReportSection *detail)
{
    readChildren("group", [&] { readGroup(detail); });
}

void XReportXMLDefReader::readGroup(XReportSection *detail)
{
    XReportGroup *group = m_def->addGroup(detail);
    group->setGroupId(attribToString(QStringLiteral("id")));
    const QString exp = attribToString(QStringLiteral("groupExp"));
    // Only the exact text "0" is replaced; "0.0" or an empty expression is stored as written.
    group->setGroupExpression(exp == QLatin1String("0") ? QStringLiteral("%CONST") : exp);
    group->setResetVariables(attribToString(QStringLiteral("resetVariables")));
    group->setReprintHeader(attribToBool(QStringLiteral("reprintHeader")));
    group->setStartsOnNewPage(attribToBool(QStringLiteral("startsOnNewPage")));
    if (isAttrib(QStringLiteral("pageBreakExp")))
        group->setPageBreakExpression(attribToString(QStringLiteral("pageBreakExp")));
    readChildren({
        {"groupheader", [this, group] { readGroupHeader(group); }},
        {"groupfooter", [this, group] { readGroupFooter(group); }},
    });
}

void XReportXMLDefReader::readGroupHeader(XReportGroup *group)
{
    XReportSection *section = m_def->addGroupHeader(group);
    // Set before readBand, so that an id attribute on the element replaces it. A group "city"
    // otherwise gets the header id "GH_city".
    section->setId(QStringLiteral("GH_") + group->groupId());
    readBand(section);
}

void XReportXMLDefReader::readGroupFooter(XReportGroup *group)
{
    XReportSection *section = m_def->addGroupFooter(group);
    section->setId(QStringLiteral("GF_") + group->groupId());
    readBand(section);
}

// Runs before the item reads its attributes, so nothing here may depend on its contents.
void XReportXMLDefReader::fieldItemCreated(XReportItem *item)
{
    if (m_def)
        m_def->addFieldItem(item);
}

// Runs once the item has been read, so isDynamic() is asked of a loaded item.
void XReportXMLDefReader::itemRead(XReportItem *item)
{
    if (m_def && item->isDynamic())
        m_def->addDynamicItem(item);
}

// Replaces the whole font, not just the family; readFont applies the element's other font
// attributes on top of it.
void XReportXMLDefReader::defaultFont(QFont &font)
{
    if (m_pageOption)
        font = m_pageOption->defaultFont();
}
