#pragma once

#include "xreportfieldvalue.h"

#include <QList>
#include <QString>
#include <QVariant>

class XReportDataSource;

// A running aggregate over an expression, evaluated once per record.
// Copy assignment copies every member.
class XReportVariable : public XReportFieldValue
{
public:
    enum Function { Count = 0, Sum = 1, Average = 2, Std = 3, Min = 4, Max = 5 };
    enum Scope { ReportScope = 0, PageScope = 1, GroupScope = 2 };

    XReportVariable();

    int function() const { return m_function; }
    // "COUNT", "SUM", "AVERAGE", "STD", "MIN", "MAX" in any case; else COUNT.
    void setFunction(const QString &name);
    int scope() const { return m_scope; }
    // "REPORT", "PAGE", "GROUP" in any case; else REPORT.
    void setScope(const QString &name);
    // For COUNT the count's start value (truncated), else the number's.
    void setInitValue(double v);
    double initValue() const { return m_initValue; }
    int initCount() const { return m_initCount; }

    QString expression() const { return m_expression; }
    void setExpression(const QString &exp) { m_expression = exp; }
    XReportDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(XReportDataSource *ds) { m_dataSource = ds; }

    double runningValue() const { return m_running; }
    int count() const { return m_count; }
    const QList<double> &values() const { return m_values; }
    QVariant lastInput() const { return m_lastInput; }

    void reset();
    // direction 0 takes a value forward, 1 takes the last one back, 2 takes
    // it forward again.
    void update(const QVariant &input, int direction = 0);
    // update with the last input.
    void replay(int direction);
    void setNumber(double v);

    // 1.79769e308, the start of a MIN variable.
    static constexpr double minStart = 1.79769e308;

private:
    int m_function = Count;
    int m_scope = ReportScope;
    XReportDataSource *m_dataSource = nullptr;
    QString m_expression;
    double m_running = 0.0;
    int m_count = 0;
    QList<double> m_values;
    double m_initValue = 0.0;
    int m_initCount = 0;
    QVariant m_lastInput;
};
