#pragma once

#include "xreport_global.h"

#include <QString>
#include <QVariant>

#include <functional>

// The settings the engine reads (the database time-outs) and what it keeps
// between runs (the print preview window's size and place), through the
// application's settings store, which the application installs once at
// start-up. Without a store the engine reads the application's QSettings
// and writes nothing.
class XREPORT_EXPORT XReportSettings
{
public:
    // The stored value of a key; an invalid QVariant when it is not stored.
    typedef std::function<QVariant(const QString &key)> Reader;
    // Stores a value; false when it was not stored.
    typedef std::function<bool(const QString &key, const QVariant &value)> Writer;

    static void setStore(const Reader &reader, const Writer &writer);

    // The stored value of `key`, or `defaultValue` when it is not stored.
    static QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    // False when there is no store or it did not store the value.
    static bool setValue(const QString &key, const QVariant &value);
};
