#pragma once

#include "xreport_global.h"

#include <QString>
#include <QVariant>

// The value record at the start of an item's data and of a report
// variable: current value, display type and id.
class XREPORT_EXPORT XReportFieldValue
{
public:
    // Display types.
    enum DisplayType { Txt = 0, Num = 1, Date = 2, DateTime = 3, Bool = 4, Img = 5, Cust = 6 };

    XReportFieldValue() = default;
    explicit XReportFieldValue(int displayType) : m_displayType(displayType) {}

    QVariant value() const { return m_value; }
    // Stores value and display type.
    void setValue(const QVariant &value, int displayType);
    // Stores the value, keeping the display type.
    void setValue(const QVariant &value) { m_value = value; }

    int displayType() const { return m_displayType; }
    void setDisplayType(int type) { m_displayType = type; }
    // Sets the type from its name ("txt", "num", "date", "datetime", "bool",
    // "img", "cust"; ignoring case); another name leaves it unchanged.
    void setDisplayTypeName(const QString &name);
    // Name of the display type; "cust" for a type outside 0-5.
    QString displayTypeName() const;
    // The type of a name, -1 when the name is not known.
    static int displayTypeFromName(const QString &name);

    QString id() const { return m_id; }
    // Stores the id; "%" stores a random id of 5 characters instead.
    void setId(const QString &id);

private:
    QVariant m_value;
    int m_displayType = Cust;
    QString m_id = QStringLiteral("0");
};
