/*
 * Keeps a field's value together with its display type and id, and converts display types between
 * their names and numbers.
 */
#include "xreportfieldvalue.h"

#include "xreportutils.h"

namespace {
// The position in this table is the type's number, so the order must not change.
const char *const displayTypeNames[] = {"txt", "num", "date", "datetime", "bool", "img", "cust"};
}

void XReportFieldValue::setValue(const QVariant &value, int displayType)
{
    m_value = value;
    m_displayType = displayType;
}

int XReportFieldValue::displayTypeFromName(const QString &name)
{
    const QString lower = name.toLower();
    for (int i = 0; i < 7; ++i) {
        if (lower == QLatin1String(displayTypeNames[i]))
            return i;
    }
    return -1;
}

void XReportFieldValue::setDisplayTypeName(const QString &name)
{
    const int type = displayTypeFromName(name);
    // An unknown name leaves the current type in place.
    if (type >= 0)
        m_displayType = type;
}

QString XReportFieldValue::displayTypeName() const
{
    // Any number outside 0 to 5 is written as "cust".
    if (m_displayType < 0 || m_displayType > 5)
        return QStringLiteral("cust");
    return QLatin1String(displayTypeNames[m_displayType]);
}

void XReportFieldValue::setId(const QString &id)
{
    // The id "%" is replaced by a random string.
    if (id == QLatin1String("%"))
        m_id = XReportUtils::randomString(5);
    else
        m_id = id;
}
