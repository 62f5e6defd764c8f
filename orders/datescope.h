#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The date ranges of the main window's date-scope box.
namespace DateScope {

struct Range {
    QDate from;
    QDate to;
};

// The entries of the box, in order ("今天" first, "指定某天..." last).
QStringList entries();

// The range an entry stands for on `today`. `pickedDay` is the day chosen in
// the calendar for "指定某天..." (null when the calendar was cancelled, which
// gives today).
Range rangeFor(const QString &entry, const QDate &today, const QDate &pickedDay = QDate());

}
