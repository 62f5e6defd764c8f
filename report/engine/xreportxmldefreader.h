#pragma once

#include "xreportxmlreader.h"

class XReportGroup;
class XReportDataSource;

// Turns a report definition document into an XReportDef in one forward
// pass. Every section, item, variable and data source it creates is handed
// to the definition.
class XReportXMLDefReader : public XReportXMLReader
{
public:
    explicit XReportXMLDefReader(XReportDef *def);

    void initialize() override;
    void readDataSources() override;
    void readDataSource() override;
    void readVariables() override;
    void readVariable() override;
    void readParameters() override;
    void readPageHeader() override;
    void readPageFooter() override;
    void readReportHeader() override;
    void readReportFooter() override;
    void readDetails() override;
    void fieldItemCreated(XReportItem *item) override;
    void itemRead(XReportItem *item) override;
    void defaultFont(QFont &font) override;

    virtual void readDetail();
    virtual void readGroups(XReportSection *detail);
    virtual void readGroup(XReportSection *detail);
    virtual void readGroupHeader(XReportGroup *group);
    virtual void readGroupFooter(XReportGroup *group);
    // The data source for a "custom" element: one already registered
    // under the id, else what the definition's factory creates.
    virtual XReportDataSource *customDataSource(const QString &id);

private:
    void readBand(XReportSection *section);
    void linkChildDataSources();
};
