/*
 * Holds one order: its plain fields, its attributes in a column list and an extra list, and a map
 * from attribute label to value for access by position. Attributes enter through add(), which
 * updates list, aliased property and map together. The positions come from attrLabels, one static
 * list shared by all orders, and prepareForReport() fits the map to it. An order's end is counted:
 * drop() marks it as unwanted, and it is deleted once no Hold refers to it.
 */
#include "orderdata.h"

#include <QVariantList>

// Shared by all orders: a change here shifts what attrValueAt() returns for every one of them.
QStringList OrderData::attrLabels;
int OrderData::s_live = 0;

// Only the address of the alias map is kept, so the map must outlive the order; a temporary must
// not be passed.
OrderData::OrderData(const QMap<QString, QString> &aliases, QObject *parent)
    : QObject(parent)
    , m_aliases(&aliases)
{
    ++s_live;
}

OrderData::~OrderData()
{
    --s_live;
}

int OrderData::liveCount()
{
    return s_live;
}

// Deletes at once when nobody holds the order, otherwise leaves that to the last Hold. The caller
// must not use the pointer afterwards.
void OrderData::drop(OrderData *order)
{
    if (!order)
        return;
    order->m_dropped = true;
    if (order->m_holds == 0)
        delete order;
}

void OrderData::Hold::reset(OrderData *order)
{
    OrderData *old = m_order.data();
    // Holding the same order again must not count twice.
    if (old == order)
        return;
    m_order = order;
    if (order)
        ++order->m_holds;
    // With two holds on a dropped order, the first release leaves 1 and the order lives; the
    // second reaches 0 and deletes it. An order that was not dropped survives at 0, since its
    // owner still has it.
    if (old && --old->m_holds == 0 && old->m_dropped)
        delete old;
}

// Width 800, height 600 and count 2 give "800x600=2", the form that setSize() takes apart.
QString OrderData::size() const
{
    return m_width + QLatin1Char('x') + m_height + QLatin1Char('=') + m_count;
}

// "800x600=2" splits at "x" into "800" and "600=2", then at "=" into height 600 and count 2. A
// text without exactly one "x" changes nothing; one without exactly one "=" after it sets the
// width alone.
void OrderData::setSize(const QString &size)
{
    const QStringList parts = size.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return;
    m_width = parts.at(0);
    const QStringList rest = parts.at(1).split(QLatin1Char('='));
    if (rest.size() == 2) {
        m_height = rest.at(0);
        m_count = rest.at(1);
    }
}

void OrderData::add(QList<OrderAttr> &list, const OrderAttr &attr)
{
    // An attribute without a label is dropped whole: no list entry, no property, no map value.
    if (attr.label.isEmpty())
        return;
    list.append(attr);
    // The alias map turns the attribute's name into a property name; a name without an alias sets
    // no property.
    const QString property = m_aliases->value(attr.name);
    if (!property.isEmpty())
        setProperty(property.toLatin1().constData(), attr.value);
    // Of two attributes with the same label the list keeps both, but the map only the later value.
    m_labelValues.insert(attr.label, attr.value);
}

void OrderData::addAttr(const QString &label, const QString &name, const QStringList &list,
                        const QString &value, const QStringList &plist, const QString &price)
{
    add(m_columnAttrs, OrderAttr{label, name, value, list, plist, price});
}

void OrderData::addExtraAttr(const QString &label, const QString &name, const QStringList &list,
                             const QString &value, const QStringList &plist, const QString &price)
{
    add(m_extraAttrs, OrderAttr{label, name, value, list, plist, price});
}

// Empties the lists only; properties and label values stay until an attribute added later
// overwrites them.
void OrderData::clearAttrs()
{
    m_columnAttrs.clear();
    m_extraAttrs.clear();
}

QList<OrderAttr> OrderData::attrList() const
{
    return m_columnAttrs + m_extraAttrs;
}

QString OrderData::attrValue(const QString &name) const
{
    // Column attributes are searched first, so they win over an extra attribute of the same name.
    // An unknown name gives an empty text, just like an attribute with an empty value.
    for (const QList<OrderAttr> *list : {&m_columnAttrs, &m_extraAttrs}) {
        for (const OrderAttr &attr : *list) {
            if (attr.name == name)
                return attr.value;
        }
    }
    return QString();
}

QStringList OrderData::attrOptions(const QString &name) const
{
    for (const QList<OrderAttr> *list : {&m_columnAttrs, &m_extraAttrs}) {
        for (const OrderAttr &attr : *list) {
            if (attr.name == name)
                return attr.list;
        }
    }
    return QStringList();
}

QString OrderData::attrValueAt(int position) const
{
    // A position outside the list and a label this order lacks both give an empty text.
    if (position < 0 || position >= attrLabels.size())
        return QString();
    return m_labelValues.value(attrLabels.at(position));
}

void OrderData::prepareForReport()
{
    // Labels "A", "B", "A" become "A", "B", so later positions move up, for all orders. Duplicates
    // would show the same value twice.
    attrLabels.removeDuplicates();
    QMap<QString, QString> values;
    // Each listed label gets an entry, empty if the order has no such attribute; values under
    // labels not in the list are discarded.
    for (const QString &label : qAsConst(attrLabels))
        values.insert(label, m_labelValues.value(label));
    m_labelValues = values;
    m_outitem.alignToNames();
}

QVariantMap OrderData::toMap() const
{
    QVariantMap map;
    // The keys are fixed here and need not match the members: m_work_note goes out as "worknote".
    // All these values are texts, numbers included.
    const QList<QPair<const char *, QString>> fields = {
        {"id", m_id}, {"group_id", m_group_id}, {"finance_group_id", m_finance_group_id},
        {"order_code", m_order_code}, {"sub_code", m_sub_code}, {"customer_id", m_customer_id},
        {"product_name", m_product_name}, {"color", m_color}, {"photo_id", m_photo_id},
        {"is_script_lock", m_is_script_lock}, {"size_type", m_size_type}, {"height", m_height},
        {"width", m_width}, {"thick", m_thick}, {"count", m_count}, {"price", m_price},
        {"area", m_area}, {"cost", m_cost}, {"money_sum", m_money_sum}, {"discount", m_discount},
        {"money", m_money}, {"pay_percent", m_pay_percent}, {"customer_note", m_customer_note},
        {"worknote", m_work_note}, {"delivery", m_delivery}, {"project_addr", m_project_addr},
        {"order_time", m_order_time}, {"due_time", m_due_time}, {"exception", m_exception},
        {"status", m_status}, {"start_time", m_start_time}, {"delivery_time", m_delivery_time},
        {"delivery_scheme", m_delivery_scheme}, {"show_image_id", m_show_image_id},
        {"change_image_id", m_change_image_id}, {"workgroup", m_workgroup}, {"brand_id", m_brand_id},
        {"factory_id", m_factory_id}, {"project_addr_py", m_project_addr_py}, {"suit", m_suit},
    };
    for (const auto &field : fields)
        map.insert(QLatin1String(field.first), field.second);

    QVariantList attrs;
    // Column attributes come first, then the extra ones. Their option and price lists are left
    // out.
    for (const OrderAttr &attr : attrList()) {
        attrs.append(QVariantMap{{QStringLiteral("label"), attr.label},
                                 {QStringLiteral("name"), attr.name},
                                 {QStringLiteral("value"), attr.value},
                                 {QStringLiteral("price"), attr.price}});
    }
    map.insert(QStringLiteral("attrs"), attrs);

    // An order without entries still gets this key, with an empty list, and likewise "attrs" and
    // "moneys".
    QVariantList boms;
    for (const OutitemBom &bom : m_outitem.boms) {
        boms.append(QVariantMap{{QStringLiteral("name"), bom.name},
                                {QStringLiteral("size"), bom.size},
                                {QStringLiteral("count"), bom.count},
                                {QStringLiteral("unit"), bom.unit}});
    }
    map.insert(QStringLiteral("boms"), boms);

    QVariantList moneys;
    for (const OutitemMoney &money : m_outitem.moneys) {
        moneys.append(QVariantMap{{QStringLiteral("name"), money.name},
                                  {QStringLiteral("price"), money.price},
                                  {QStringLiteral("quantity"), money.quantity},
                                  {QStringLiteral("money"), money.money},
                                  {QStringLiteral("unit"), money.unit}});
    }
    map.insert(QStringLiteral("moneys"), moneys);
    return map;
}
