/*
 * Keeps the running result of a report variable: count, sum, average, deviation, minimum or
 * maximum. reset() sets the starting state, update() works in one input and publishes the result
 * through setValue(), and replay() repeats the last input recorded. The function has to be chosen
 * before the initial value is set, because that value is stored differently for a count.
 */
#include "xreportvariable.h"

#include "xreportutils.h"

#include <QtGlobal>

#include <cmath>

// A count taken from a number: truncated toward zero, NaN as 0, and kept
// within a billion either way. The director ends a run after a million
// records, so counting from there never leaves the range of int, and a
// definition's or an expression's wild number (or a MIN variable's start)
// never meets an undefined conversion.
static int countFrom(double v)
{
    // Comparisons with NaN are false, so it has to be caught before the clamp. Otherwise 2.9 gives
    // 2, -2.9 gives -2 and 5e12 gives 1000000000.
    if (std::isnan(v))
        return 0;
    const double limit = 1e9;
    return int(qBound(-limit, std::trunc(v), limit));
}

XReportVariable::XReportVariable()
    : XReportFieldValue(Num)
{
}

// Case is ignored, and any name not listed here, an empty one included, selects Count.
void XReportVariable::setFunction(const QString &name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("SUM"))
        m_function = Sum;
    else if (upper == QLatin1String("AVERAGE"))
        m_function = Average;
    else if (upper == QLatin1String("STD"))
        m_function = Std;
    else if (upper == QLatin1String("MIN"))
        m_function = Min;
    else if (upper == QLatin1String("MAX"))
        m_function = Max;
    else
        m_function = Count;
}

void XReportVariable::setScope(const QString &name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("PAGE"))
        m_scope = PageScope;
    else if (upper == QLatin1String("GROUP"))
        m_scope = GroupScope;
    else
        m_scope = ReportScope;
}

void XReportVariable::setInitValue(double v)
{
    // Only the member for the current function is filled and the other is zeroed. An initial 5
    // stored for Count would therefore be lost on a later change to Sum, which would start at 0.
    if (m_function == Count) {
        m_initCount = countFrom(v);
        m_initValue = 0.0;
    } else {
        m_initValue = v;
        m_initCount = 0;
    }
}

void XReportVariable::reset()
{
    double start;
    if (m_function == Count)
        start = m_initCount;
    else if (m_function == Min)
        start = minStart;
    else
        start = m_initValue;
    m_running = start;
    m_count = countFrom(start);
    m_values.clear();
    // The display type in force is kept here, whereas update() publishes its result as Num.
    setValue(QVariant(start), displayType());
}

void XReportVariable::update(const QVariant &input, int direction)
{
    // Direction 1 takes an input back; other values add it. With a sum of 10, update(5, 0) gives
    // 15 and replay(1) returns it to 10.
    const int s = direction == 1 ? -1 : 1;
    bool ok = false;
    double x = input.toDouble(&ok);
    // Input that is not a number enters as 0 but still raises the count, so it lowers a positive
    // average.
    if (!ok)
        x = 0.0;
    QVariant result;
    switch (m_function) {
    case Count:
        m_count += s;
        result = m_count;
        break;
    case Sum:
        m_running += s * x;
        result = m_running;
        break;
    case Average:
        m_count += s;
        m_running += s * x;
        result = m_running / m_count;
        break;
    case Std:
        m_count += s;
        m_running += s * x;
        // Taking back drops the newest value without comparing it to x, so it matches only the
        // input added last.
        if (s > 0)
            m_values.append(x);
        else if (!m_values.isEmpty())
            m_values.removeLast();
        result = XReportUtils::stdDeviation(m_values);
        break;
    case Min:
        if (x < m_running)
            m_running = x;
        result = m_running;
        break;
    case Max:
        if (x > m_running)
            m_running = x;
        result = m_running;
        break;
    default:
        break;
    }
    setValue(result, Num);
    // Only direction 0 records the input, which leaves it available for replay() to take back or
    // add again.
    if (direction == 0)
        m_lastInput = input;
}

void XReportVariable::replay(int direction)
{
    update(m_lastInput, direction);
}

// This replaces the accumulated state, not just the shown value, so later updates continue from
// it: a count set to 2.9 becomes 2, and the next input makes it 3.
void XReportVariable::setNumber(double v)
{
    if (m_function == Count) {
        m_count = countFrom(v);
        setValue(QVariant(m_count), Num);
    } else {
        m_running = v;
        setValue(QVariant(v), Num);
    }
}
