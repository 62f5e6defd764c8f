/*
 * Turns the entry of a date-scope box into a first and a last day, both inclusive, counted from
 * the day passed in and not from the clock. Entries and comparison texts go through the same
 * translation context.
 */
#include "datescope.h"

#include <QCoreApplication>

namespace DateScope {

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

} // namespace

QStringList entries()
{
    return {text("今天"), text("近3天"), text("过去7天"), text("这个月1号到今天"), text("上个月"),
            text("上2个月"), text("今年开始到今天"), text("去年开始到今天"), text("指定某天...")};
}

Range rangeFor(const QString &entry, const QDate &today, const QDate &pickedDay)
{
    const QDate monthStart(today.year(), today.month(), 1);
    if (entry.contains(text("指定某天"))) {
        const QDate day = pickedDay.isValid() ? pickedDay : today;
        return {day, day};
    }
    if (entry == text("近3天"))
        return {today.addDays(-3), today};
    if (entry == text("过去7天"))
        return {today.addDays(-7), today};
    if (entry.contains(text("1号到今天")))
        return {monthStart, today};
    if (entry.contains(text("今年开始")))
        return {QDate(today.year(), 1, 1), today};
    // The day before the first of this month is the last of the previous one, whatever its length:
    // in mid-March this gives 1 February to the end of February.
    if (entry.contains(text("上个月")))
        return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    if (entry.contains(text("上2个月")))
        return {monthStart.addMonths(-2), monthStart.addDays(-1)};
    if (entry.contains(text("去年开始")))
        return {QDate(today.year() - 1, 1, 1), today};
    // The entry for today ends here, and so does any text not recognised above.
    return {today, today};
}

}
