#pragma once

#include "xreportlabelitem.h"

#include <QChar>
#include <QList>
#include <QString>

class XReportDataSource;

class XReportFieldData : public XReportLabelData
{
public:
    XReportFieldData() = default;

    int precision = -1;
    int numwidth = 0;
    char format = 'f';
    QChar fillchar = QLatin1Char(' ');
    bool localized = false;
    bool blankifzero = false;
    bool formatting = false;
    int numChars = 0;
    // Lookup cache of the evaluator: after the first read by column index
    // the field reads this cell directly.
    XReportDataSource *cachedDataSource = nullptr;
    int cachedColumn = -1;
    int cachedColumnDetail = -1; // role code
    QString dateFormat;
    QString arg;
};

// A label whose text is a value that changes per row: a data-source column,
// a parameter, a variable, a system variable, a script or a template.
class XReportFieldItem : public XReportLabelItem
{
public:
    explicit XReportFieldItem(XReportDef *def, QGraphicsItem *parent = nullptr);

    bool isEmpty() const override;
    void updateValue(XReportOutput *output, XReportEvaluator *evaluator) override;
    QList<int> sourceTypes() const override;
    bool readExtraAttributes(XReportXMLReader *reader) override;
    void setDesignDefaults() override;
    bool numberFormat(int &decimals) const override;
    void newPageStarted() override;

    XReportFieldData *fieldData() const { return static_cast<XReportFieldData *>(m_data.get()); }

    // The display string is what the field paints and what "$F{id}" reads.
    void setDisplayText(const QString &text);
    QString dateFormat() const { return fieldData()->dateFormat; }
    QString argFormat() const { return fieldData()->arg; }

    // Formats the value into the display string.
    void applyFormatting();

    // Runs the "$V{id} op expression" lines of a format code; false at the
    // first line that fails.
    static bool evaluateAssignment(const QString &code, XReportEvaluator *evaluator);
    static bool applyAssignment(const QString &line, XReportEvaluator *evaluator);

protected:
    QString displayString() const override;
};
