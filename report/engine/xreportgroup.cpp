/*
 * Compares each new group value with the stored one to detect changes.
 */
#include "xreportgroup.h"

void XReportGroup::reset()
{
    m_currentValue = initialValue();
    m_changed = true;
}

void XReportGroup::updateValue(const QString &value)
{
    m_changed = value != m_currentValue;
    m_currentValue = value;
}
