/*
 * Reads and writes settings through one pair of callbacks kept for the whole process; without a
 * reader, lookups go to QSettings, whereas without a writer a write is refused and returns false.
 */
#include "xreportsettings.h"

#include <QSettings>

namespace {

struct Store {
    XReportSettings::Reader reader;
    XReportSettings::Writer writer;
};

Store &store()
{
    static Store installed;
    return installed;
}

}

void XReportSettings::setStore(const Reader &reader, const Writer &writer)
{
    store() = Store{reader, writer};
}

QVariant XReportSettings::value(const QString &key, const QVariant &defaultValue)
{
    const Store &s = store();
    // An invalid QVariant from either source counts as missing and gives way to the default.
    const QVariant stored = s.reader ? s.reader(key) : QSettings().value(key);
    return stored.isValid() ? stored : defaultValue;
}

bool XReportSettings::setValue(const QString &key, const QVariant &value)
{
    const Store &s = store();
    return s.writer && s.writer(key, value);
}
