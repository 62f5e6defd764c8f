#pragma once

#include "xreport_global.h"
#include "xreporterror.h"
#include "xreportpageoption.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QAbstractItemModel;
class QTableView;
class XReportSection;
class XReportGroup;
class XReportVariable;
class XReportItem;
class XReportDataSource;
class XReportDataSourceFactory;
class XReportOutput;
class XReportEvaluator;
class XReportGraphRenderer;

// An application object that computes an item's value; an item whose
// function id names one calls it instead of its own update.
class XREPORT_EXPORT XReportItemFunction
{
public:
    virtual ~XReportItemFunction();
    virtual void update(XReportItem *item, XReportOutput *output, XReportEvaluator *evaluator) = 0;
};

// The in-memory form of one report definition: page options, bands, data
// sources, parameters, variables and the tables through which the
// application hands the engine its own objects; also the run's error holder.
class XREPORT_EXPORT XReportDef : public QObject
{
    Q_OBJECT
public:
    typedef QHash<QString, XReportDataSource *> DataSourceTable;
    typedef QHash<QString, XReportVariable *> VariableTable;
    typedef QHash<QString, QVariant> ParameterTable;
    typedef QHash<QString, XReportItemFunction *> ItemFunctionTable;
    typedef QHash<QString, XReportGraphRenderer *> GraphRendererTable;
    typedef QHash<QString, QStringList> StringListTable;
    typedef QHash<QString, QAbstractItemModel *> ItemModelTable;
    typedef QHash<QString, QTableView *> TableViewTable;

    explicit XReportDef(QObject *parent = nullptr);
    ~XReportDef() override;

    // Every section adder obtains its section here.
    virtual XReportSection *createSection();

    // Bands; each adder replaces (and deletes) an existing band of its kind.
    XReportSection *addPageHeader();
    XReportSection *addPageFooter();
    XReportSection *addReportHeader();
    XReportSection *addReportFooter();
    XReportSection *addDetail();
    XReportGroup *addGroup(XReportSection *detail);
    XReportSection *addGroupHeader(XReportGroup *group);
    XReportSection *addGroupFooter(XReportGroup *group);

    XReportSection *pageHeader() const { return m_pageHeader.get(); }
    XReportSection *pageFooter() const { return m_pageFooter.get(); }
    XReportSection *reportHeader() const { return m_reportHeader.get(); }
    XReportSection *reportFooter() const { return m_reportFooter.get(); }
    const QList<XReportSection *> &details() const { return m_details; }
    const QList<XReportSection *> &groupSections() const { return m_groupSections; }

    // Data sources, keyed by id; an entry with the same id is replaced.
    void addDataSource(XReportDataSource *ds);
    XReportDataSource *dataSource(const QString &id) const;
    DataSourceTable &dataSources() { return m_dataSources; }
    void setDataSources(const DataSourceTable &table);

    // A repeated id makes the entered variable take over the new one's
    // fields; the new one then stays its caller's.
    void addVariable(XReportVariable *var);
    VariableTable &variables() { return m_variables; }

    void addParameter(const QString &name, const QVariant &value);
    void addParameters(const ParameterTable &values, bool clearFirst);
    QVariant parameterValue(const QString &name) const;
    ParameterTable &parameters() { return m_parameters; }
    void setParameters(const ParameterTable &table) { m_parameters = table; }

    void addItemModel(const QString &id, QAbstractItemModel *model);
    ItemModelTable &itemModels() { return m_itemModels; }
    void setItemModels(const ItemModelTable &table);
    StringListTable &stringLists() { return m_stringLists; }
    void setStringLists(const StringListTable &table) { m_stringLists = table; }
    TableViewTable &tableViews() { return m_tableViews; }
    GraphRendererTable &graphRenderers() { return m_graphRenderers; }
    ItemFunctionTable &itemFunctions() { return m_itemFunctions; }
    XReportItemFunction *itemFunction(const QString &id) const;

    void addFieldItem(XReportItem *item) { m_fieldItems.append(item); }
    const QList<XReportItem *> &fieldItems() const { return m_fieldItems; }
    void addDynamicItem(XReportItem *item) { m_dynamicItems.append(item); }
    const QList<XReportItem *> &dynamicItems() const { return m_dynamicItems; }

    QString defaultDataSourceID() const { return m_defaultDataSourceID; }
    void setDefaultDataSourceID(const QString &id) { m_defaultDataSourceID = id; }
    QString defaultConnectionID() const { return m_defaultConnectionID; }
    void setDefaultConnectionID(const QString &id) { m_defaultConnectionID = id; }

    // Creates custom data sources; starts as the process-wide factory that
    // creates nothing. Not owned.
    XReportDataSourceFactory *dataSourceFactory() const { return m_dataSourceFactory; }
    void setDataSourceFactory(XReportDataSourceFactory *factory);

    XReportPageOption &option() { return m_option; }
    const XReportPageOption &option() const { return m_option; }
    XReportError *error() { return &m_error; }

    // Folder of the barcode program, possibly empty (search path then).
    QString zintPath() const { return m_zintPath; }
    void notifyZintNotFound();

    void reset(bool clearGraphRenderers, bool clearParameters, bool clearItemFunctions,
               bool clearStringLists, bool keepCustomDataSources);
    void reset(bool clearTables);

signals:
    void zintNotFound();

private:
    void renumberDetails();

    std::unique_ptr<XReportSection> m_pageHeader;
    std::unique_ptr<XReportSection> m_pageFooter;
    std::unique_ptr<XReportSection> m_reportHeader;
    std::unique_ptr<XReportSection> m_reportFooter;
    XReportDataSourceFactory *m_dataSourceFactory;
    XReportPageOption m_option;
    XReportError m_error;
    DataSourceTable m_dataSources;
    VariableTable m_variables;
    ParameterTable m_parameters;
    ItemFunctionTable m_itemFunctions;
    GraphRendererTable m_graphRenderers;
    StringListTable m_stringLists;
    ItemModelTable m_itemModels;
    TableViewTable m_tableViews;
    QList<XReportSection *> m_details;
    QList<XReportSection *> m_groupSections;
    QList<XReportItem *> m_fieldItems;
    QList<XReportItem *> m_dynamicItems;
    QString m_defaultDataSourceID;
    QString m_defaultConnectionID;
    QString m_zintPath;
};
