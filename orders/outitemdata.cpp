/*
 * Turns an order's calculated items into text that a report can address by one number. parse()
 * reads the lists and, for all but tags, adds the item names to static lists shared by every
 * instance; alignToNames() then rebuilds this order's lists to match them. One group of methods
 * turns an item and a title into a cell number, another turns the number back into text, and both
 * need the aligned lists. Parse all orders before aligning any, because names added later are
 * absent from lists already built.
 */
#include "outitemdata.h"

#include <QVariantList>

QStringList OutitemData::bomNames;
QStringList OutitemData::glassNames;
QStringList OutitemData::addonNames;
QStringList OutitemData::moneyNames;

namespace {

// The value under `key` as a list; anything but an array gives an empty list.
QVariantList listOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.userType() == QMetaType::QVariantList)
        return value.toList();
    return QVariantList();
}

// A missing key gives empty text, and a JSON number becomes its text form.
QString textOf(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// The first exact, case-sensitive match wins, so a second entry with the same name is not reached
// through its name.
template <typename Entry>
int indexOfName(const QList<Entry> &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).name == name)
            return i;
    }
    return -1;
}

// Duplicates are removed first, keeping the first of each name, so positions follow the order of
// first appearance. If one order has x, y and the next has y, z, the names become x, y, z, and the
// second order's aligned list is a name-only x, then its own y and z.
template <typename Entry>
void align(QStringList &names, const QList<Entry> &raw, QList<Entry> &aligned)
{
    names.removeDuplicates();
    aligned.clear();
    for (const QString &name : qAsConst(names)) {
        const int at = indexOfName(raw, name);
        if (at >= 0) {
            aligned.append(raw.at(at));
        } else {
            Entry entry;
            entry.name = name;
            aligned.append(entry);
        }
    }
}

// The position that a report column's item part names: an item name, or a
// 1-based position in the order's own list; -1 when a name matches nothing.
template <typename Entry>
int positionOf(const QList<Entry> &raw, const QList<Entry> &aligned, const QString &item)
{
    bool isNumber = false;
    const int n = item.toInt(&isNumber, 10);
    // Zero and negative numbers are looked up as names, like any other text. An item whose name is
    // a positive number is taken as a position.
    if (!isNumber || n < 1)
        return indexOfName(aligned, item);
    // The number counts in the order's own list, but the result must count in the aligned one, so
    // it goes by way of the name. For an order with y, z among the names x, y, z, item "1" means
    // y, which is aligned position 1.
    if (n - 1 < raw.size())
        return indexOfName(aligned, raw.at(n - 1).name);
    // Past the end of the order's own list the number is used as an aligned position directly;
    // entryAt() still rejects one beyond that list.
    return n - 1;
}

// The aligned entry a cell number points at; null outside the list.
template <typename Entry>
const Entry *entryAt(const QList<Entry> &aligned, int cell)
{
    // Cell 25 is position 1, column code 5. Integer division rounds towards zero, so -5 would also
    // give position 0; that is why negative cells are tested separately.
    const int position = cell / 20;
    if (cell < 0 || position >= aligned.size())
        return nullptr;
    return &aligned.at(position);
}

} // namespace

OutitemData::OutitemData()
{
    const char *const names[] = {"名称", "尺寸", "高", "宽", "数量", "颜色", "单位",
                                 "规格", "备注", "长度", "明细", "单价", "金额"};
    // Codes run from 1 to 13. They must stay below 20, or cell % 20 would no longer give the code
    // back, and 0 stays free for an unknown title.
    int code = 1;
    for (const char *name : names)
        titles.insert(code++, QString::fromUtf8(name));
}

// Names are added with their duplicates, which alignToNames() removes later. The aligned lists do
// not change here, so they need rebuilding after each call.
void OutitemData::parse(const QVariantMap &outitem)
{
    for (const QVariant &element : listOf(outitem, QStringLiteral("boms"))) {
        const QVariantMap map = element.toMap();
        OutitemBom bom;
        bom.name = textOf(map, "name");
        bom.size = textOf(map, "size");
        bom.color = textOf(map, "color");
        bom.count = textOf(map, "count");
        bom.unit = textOf(map, "unit");
        bomNames.append(bom.name);
        boms.append(bom);
    }
    for (const QVariant &element : listOf(outitem, QStringLiteral("glasses"))) {
        const QVariantMap map = element.toMap();
        OutitemGlass glass;
        glass.name = textOf(map, "name");
        glass.width = textOf(map, "width");
        glass.height = textOf(map, "height");
        glass.count = textOf(map, "count");
        glass.unit = textOf(map, "unit");
        glass.color = textOf(map, "color");
        glassNames.append(glass.name);
        glasses.append(glass);
    }
    for (const QVariant &element : listOf(outitem, QStringLiteral("addons"))) {
        const QVariantMap map = element.toMap();
        OutitemAddon addon;
        addon.name = textOf(map, "name");
        addon.count = textOf(map, "count");
        addon.unit = textOf(map, "unit");
        addon.color = textOf(map, "color");
        addonNames.append(addon.name);
        addons.append(addon);
    }
    for (const QVariant &element : listOf(outitem, QStringLiteral("tags"))) {
        const QVariantMap map = element.toMap();
        OutitemTag tag;
        tag.tag_name = textOf(map, "tag_name");
        bool ok = false;
        const int quantity = map.value(QStringLiteral("quantity")).toInt(&ok);
        // A quantity that is no number is stored as 0, and tagCount() then returns 0 for that
        // label; its default of 1 applies only when no tag matches.
        tag.quantity = ok ? quantity : 0;
        tags.append(tag);
    }
    for (const QVariant &element : listOf(outitem, QStringLiteral("moneys"))) {
        const QVariantMap map = element.toMap();
        OutitemMoney money;
        money.name = textOf(map, "name");
        money.price = textOf(map, "price");
        money.quantity = textOf(map, "quantity");
        money.money = textOf(map, "money");
        money.discount = textOf(map, "discount");
        moneyNames.append(money.name);
        moneys.append(money);
    }
}

// Affects every instance, since the lists are static. Aligned lists already built keep their
// entries until alignToNames() runs again.
void OutitemData::clearNames()
{
    bomNames.clear();
    glassNames.clear();
    addonNames.clear();
    moneyNames.clear();
}

void OutitemData::alignToNames()
{
    align(bomNames, boms, alignedBoms);
    align(glassNames, glasses, alignedGlasses);
    align(addonNames, addons, alignedAddons);
    align(moneyNames, moneys, alignedMoneys);
}

// The result 0 is no key of titles, so a cell number built from it leads to empty text.
int OutitemData::codeOf(const QString &title) const
{
    for (auto it = titles.constBegin(); it != titles.constEnd(); ++it) {
        if (it.value() == title)
            return it.key();
    }
    return 0;
}

// Each placeholder is filled in one pass, so a value that itself holds "%2"
// stays as it is.

QString OutitemData::bomCell(int cell) const
{
    const OutitemBom *e = entryAt(alignedBoms, cell);
    if (!e)
        return QString();
    // A code outside the table gives an empty title, which matches none of the branches below.
    const QString title = titles.value(cell % 20);
    if (title == QStringLiteral("名称"))
        return e->name;
    if (title == QStringLiteral("尺寸"))
        return QStringLiteral("%1X%2").arg(e->size, e->count);
    if (title == QStringLiteral("长度"))
        return e->size;
    if (title == QStringLiteral("颜色"))
        return e->color;
    if (title == QStringLiteral("规格"))
        return e->spec;
    if (title == QStringLiteral("单位"))
        return e->unit;
    if (title == QStringLiteral("数量"))
        return e->count;
    return QString();
}

QString OutitemData::addonCell(int cell) const
{
    const OutitemAddon *e = entryAt(alignedAddons, cell);
    if (!e)
        return QString();
    const QString title = titles.value(cell % 20);
    if (title == QStringLiteral("名称"))
        return e->name;
    if (title == QStringLiteral("颜色"))
        return e->color;
    if (title == QStringLiteral("单位"))
        return e->unit;
    if (title == QStringLiteral("数量"))
        return e->count;
    return QString();
}

QString OutitemData::glassCell(int cell) const
{
    const OutitemGlass *e = entryAt(alignedGlasses, cell);
    if (!e)
        return QString();
    const QString title = titles.value(cell % 20);
    if (title == QStringLiteral("名称"))
        return e->name;
    if (title == QStringLiteral("尺寸")) {
        // A name-only entry from alignToNames() has no measurements; without this test it would
        // print "x=". A full pane of height 800, width 600 and count 2 gives "800x600=2".
        if (e->height.isEmpty() || e->width.isEmpty())
            return QString();
        return QStringLiteral("%1x%2=%3").arg(e->height, e->width, e->count);
    }
    if (title == QStringLiteral("颜色"))
        return e->color;
    if (title == QStringLiteral("高"))
        return e->height;
    if (title == QStringLiteral("宽"))
        return e->width;
    if (title == QStringLiteral("单位"))
        return e->unit;
    if (title == QStringLiteral("数量"))
        return e->count;
    return QString();
}

QString OutitemData::moneyCell(int cell) const
{
    const OutitemMoney *e = entryAt(alignedMoneys, cell);
    if (!e)
        return QString();
    const QString title = titles.value(cell % 20);
    if (title == QStringLiteral("名称"))
        return e->name;
    if (title == QStringLiteral("单价"))
        return e->price;
    if (title == QStringLiteral("数量"))
        return e->quantity;
    if (title == QStringLiteral("金额"))
        return e->money;
    if (title == QStringLiteral("明细"))
        return QStringLiteral("%1:%2*%3=%4").arg(e->name, e->price, e->quantity, e->money);
    return QString();
}

// With the item at aligned position 1 and the title "数量" (code 5) the result is 1 * 20 + 5 = 25.
// An unknown item gives 0, which addresses column code 0 of the first entry and so reads as empty
// text.
int OutitemData::bomCellNumber(const QString &item, const QString &title) const
{
    const int position = positionOf(boms, alignedBoms, item);
    return position < 0 ? 0 : position * 20 + codeOf(title);
}

int OutitemData::addonCellNumber(const QString &item, const QString &title) const
{
    const int position = positionOf(addons, alignedAddons, item);
    return position < 0 ? 0 : position * 20 + codeOf(title);
}

int OutitemData::glassCellNumber(const QString &item, const QString &title) const
{
    const int position = positionOf(glasses, alignedGlasses, item);
    return position < 0 ? 0 : position * 20 + codeOf(title);
}

int OutitemData::moneyCellNumber(const QString &item, const QString &title) const
{
    const int position = positionOf(moneys, alignedMoneys, item);
    return position < 0 ? 0 : position * 20 + codeOf(title);
}

// Reads the order's own list, so it works before alignToNames() and keeps lines that share a name.
// Money that is not a number, or not above 0, drops the line; price 60, quantity 2 and money 120
// give "name:60*2=120".
QString OutitemData::quoteText() const
{
    QString text;
    for (const OutitemMoney &line : moneys) {
        bool ok = false;
        const double money = line.money.toDouble(&ok);
        if (ok && money > 0)
            text += QStringLiteral("%1:%2*%3=%4").arg(line.name, line.price, line.quantity, line.money)
                    + QLatin1Char('\n');
    }
    // Removes the last line break; on empty text it does nothing.
    text.chop(1);
    return text;
}

int OutitemData::tagCount(const QString &reportName) const
{
    for (const OutitemTag &tag : tags) {
        // List order decides between overlapping names: with tags "A" and then "AB", a report
        // named "AB" takes the quantity of "A".
        if (reportName.contains(tag.tag_name))
            return tag.quantity;
    }
    return 1;
}
