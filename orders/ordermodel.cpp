/*
 * Keeps two forms of the same orders: OrderData records, in a list and in a map by id, and the
 * table rows drawn from them. setColumn() enters the columns first; setOrders() then replaces the
 * records from a reply, and rebuildRows() redraws header and rows from whatever records exist. The
 * columns also matter while loading, because an attribute whose label is a column title is filed
 * apart from the extra ones. Each row's id and tag sit on its first item, so row methods reach
 * them through column 0. Attribute labels and out-item names are shared by the whole process and
 * start afresh with each clear().
 */
#include "ordermodel.h"

#include "orderdata.h"

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QMetaProperty>

#include <algorithm>

namespace {

OrderModel *g_instance = nullptr;

// A list of texts from an array, a single value reading as a list of one.
QStringList textList(const QVariant &value)
{
    // A missing key arrives as an invalid value and gives no entries at all, whereas a plain "a"
    // gives the one-entry list {"a"}.
    if (!value.isValid())
        return QStringList();
    if (value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList) {
        QStringList texts;
        for (const QVariant &v : value.toList())
            texts.append(v.toString());
        return texts;
    }
    return QStringList{value.toString()};
}

} // namespace

OrderModel::OrderModel(QObject *parent)
    : QStandardItemModel(parent)
{
}

OrderModel *OrderModel::instance()
{
    if (!g_instance) {
        // The aliases below go only into this shared model. One built directly starts with none,
        // and its caller fills them through aliases() before adding orders, since addOrder() hands
        // the map to each record.
        g_instance = new OrderModel(nullptr);
        const QString height = QStringLiteral("height");
        const QString width = QStringLiteral("width");
        const QString count = QStringLiteral("count");
        QMap<QString, QString> &aliases = g_instance->m_aliases;
        for (const char *name : {"zonggao", "gaodu", "mendonggao"})
            aliases.insert(QLatin1String(name), height);
        for (const char *name : {"zongkuan", "kuandu", "mendongkuan"})
            aliases.insert(QLatin1String(name), width);
        for (const char *name : {"shanshu", "kaishu", "kuaishu"})
            aliases.insert(QLatin1String(name), count);
        aliases.insert(QStringLiteral("product_name"), QStringLiteral("product_name"));
    }
    return g_instance;
}

void OrderModel::releaseInstance()
{
    delete g_instance;
    // Reset so that a later instance() builds a new model instead of returning the deleted one.
    g_instance = nullptr;
}

void OrderModel::setColumn(int column, const QString &title, const QString &name)
{
    m_titles.insert(column, title);
    m_names.insert(column, name);
}

void OrderModel::applyColumns()
{
    // The base class's clear() is named on purpose: this class's own clear() would drop the
    // records, which rebuildRows() reads right after calling this.
    QStandardItemModel::clear();
    setColumnCount(m_titles.size());
    // One change for the whole header: a signal per title makes the table's
    // header lay out all columns again for each one.
    const bool blocked = blockSignals(true);
    // Titles are placed in ascending column number without gaps: entries for columns 0 and 2
    // become table columns 0 and 1.
    setHorizontalHeaderLabels(m_titles.values());
    blockSignals(blocked);
    // The blocked signal is made up for here. With no columns the last index would be -1, so
    // nothing is announced then.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void OrderModel::setOrders(const QVariantList &orders)
{
    // Must come before the loop, which refills the shared attribute labels that this empties.
    clear();
    const QStringList columnTitles = m_titles.values();
    const QMetaObject *meta = &OrderData::staticMetaObject;
    for (const QVariant &element : orders) {
        const QVariantMap map = element.toMap();
        const QString id = addOrder(map.value(QStringLiteral("id")).toString());
        // With a repeated id the map already points to the record just created, so each element of
        // the reply fills its own record.
        OrderData *order = m_idMap.value(id);
        order->clearAttrs();

        // Properties in table order: "width", "height" and "count" come after
        // "size" and win over what it wrote. The id is the one addOrder()
        // gave, so an empty "id" cannot wipe a generated one.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString key = QLatin1String(property.name());
            if (key != QLatin1String("id") && map.contains(key))
                property.write(order, map.value(key).toString());
        }

        for (const QVariant &a : map.value(QStringLiteral("attrs")).toList()) {
            const QVariantMap attr = a.toMap();
            const QString label = attr.value(QStringLiteral("label")).toString();
            OrderData::attrLabels.append(label);
            const QString name = attr.value(QStringLiteral("name")).toString();
            const QStringList list = textList(attr.value(QStringLiteral("list")));
            const QString value = attr.value(QStringLiteral("value")).toString();
            const QStringList plist = textList(attr.value(QStringLiteral("plist")));
            const QString price = attr.value(QStringLiteral("price")).toString();
            // The match is on the label, not the name: with columns titled "A" and "B", an
            // attribute labelled "C" becomes an extra one.
            if (columnTitles.contains(label))
                order->addAttr(label, name, list, value, plist, price);
            else
                order->addExtraAttr(label, name, list, value, plist, price);
        }

        order->outitem().parse(map.value(QStringLiteral("outitem")).toMap());
        // Comes last, so the order's own plain fields have the final word over anything written
        // while the attributes were added.
        fillOrder(order, map);
    }
}

QString OrderModel::addOrder(const QString &id)
{
    auto *order = new OrderData(m_aliases, this);
    QString key = id;
    if (key.isEmpty()) {
        // Starting from 0 keeps generated ids negative and below those in use: no records give
        // "-1", ids 5 and -3 give "-4". An id that is not a number counts as 0.
        qlonglong smallest = 0;
        for (const OrderData *record : qAsConst(m_records))
            smallest = std::min(smallest, record->id().toLongLong());
        key = QString::number(smallest - 1);
    }
    order->set_id(key);
    m_records.append(order);
    // A repeated id replaces the earlier map entry, while m_records keeps both records.
    m_idMap.insert(key, order);
    return key;
}

void OrderModel::fillOrder(OrderData *order, const QVariantMap &map)
{
    auto text = [&map](const char *key) { return map.value(QLatin1String(key)).toString(); };
    order->set_group_id(text("group_id"));
    order->set_finance_group_id(text("finance_group_id"));
    order->set_order_code(text("order_code"));
    order->set_sub_code(text("sub_code"));
    order->set_group_sub_code(text("group_sub_code"));
    order->set_customer_id(text("customer_id"));
    order->set_product_name(text("product_name"));
    order->set_photo_id(text("photo_id"));
    order->set_color(text("color"));
    order->set_project_addr(text("project_addr"));
    order->set_width(text("width"));
    order->set_height(text("height"));
    order->set_count(text("count"));
    order->set_money(text("money"));
    order->set_money_sum(text("money_sum"));
    order->set_area(text("area"));
    order->set_work_note(text("work_note"));
    order->set_customer_note(text("customer_note"));
}

void OrderModel::rebuildRows()
{
    applyColumns();
    for (const OrderData *order : qAsConst(m_records)) {
        QList<QStandardItem *> row;
        // m_names runs by ascending column number just as the titles do, so each cell lands under
        // its own title.
        for (const QString &name : qAsConst(m_names)) {
            QString text = order->property(name.toLatin1().constData()).toString();
            if (text.isEmpty())
                text = order->attrValue(name);
            row.append(new QStandardItem(text));
        }
        // Without columns there are no cells, and the order gets no row.
        if (row.isEmpty())
            continue;
        appendRow(row);
        setRowId(rowCount() - 1, order->id());
    }
}

QString OrderModel::idAt(int row) const
{
    // A row out of range, or one without a first item, gives an empty id.
    const QStandardItem *first = item(row, 0);
    return first ? first->data(Qt::UserRole).toString() : QString();
}

OrderData *OrderModel::orderById(const QString &id) const
{
    return m_idMap.value(id, nullptr);
}

void OrderModel::clear()
{
    // The list and the map are emptied before any record is dropped, so no lookup can return a
    // record that is being destroyed.
    const QList<OrderData *> dropped = m_records;
    m_records.clear();
    m_idMap.clear();
    OrderData::attrLabels.clear();
    OutitemData::clearNames();
    // Records nothing holds go now; one a window still shows goes when the
    // window lets it go. A whole day of reloads keeps one load in memory.
    for (OrderData *order : dropped)
        OrderData::drop(order);
}

QVariant OrderModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // The first column is drawn like a link, blue and underlined. These roles are answered here,
    // so a font or text colour stored on its items has no effect.
    if (index.column() == 0) {
        if (role == Qt::FontRole) {
            QFont font = QGuiApplication::font();
            font.setUnderline(true);
            return font;
        }
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::blue);
    }
    return QStandardItemModel::data(index, role);
}

void OrderModel::setRowId(int row, const QString &id)
{
    if (QStandardItem *first = item(row, 0))
        first->setData(id, Qt::UserRole);
}

QList<OrderData *> OrderModel::orders() const
{
    // Sorted as text, so "10" comes before "9". A repeated id appears once, with its latest
    // record; toList() instead goes through all records in the order they were added.
    return m_idMap.values();
}

QVariantList OrderModel::toList() const
{
    QVariantList list;
    for (const OrderData *order : m_records)
        list.append(order->toMap());
    return list;
}

int OrderModel::removeOrder(const QString &id)
{
    if (OrderData *order = m_idMap.value(id, nullptr))
        m_records.removeAll(order);
    return m_idMap.remove(id);
}

int OrderModel::removeOrder(OrderData *order)
{
    m_records.removeAll(order);
    // key() gives an empty text for a record that is not in the map. Comparing the entry with the
    // order keeps that case from removing a different record's entry, and 0 is returned.
    const QString id = m_idMap.key(order);
    return m_idMap.value(id) == order ? m_idMap.remove(id) : 0;
}

void OrderModel::removeAt(int position)
{
    if (position >= 0 && position < m_records.size())
        m_records.removeAt(position);
}

QString OrderModel::rowTag(int row) const
{
    // The tag uses the role after the id's, so the two never overwrite each other and both move
    // with the row.
    const QStandardItem *first = item(row, 0);
    return first ? first->data(Qt::UserRole + 1).toString() : QString();
}

void OrderModel::setRowTag(int row, const QString &tag)
{
    if (QStandardItem *first = item(row, 0))
        first->setData(tag, Qt::UserRole + 1);
}
