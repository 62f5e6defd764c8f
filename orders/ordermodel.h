#pragma once

#include <QList>
#include <QMap>
#include <QStandardItemModel>
#include <QString>
#include <QVariantList>

class OrderData;

// Turns the back-end's order list into order records and the records into
// table rows. The columns come from the header reply: each shows the record's
// property of the column's name, or, when that is empty, the value of the
// attribute of that name. The first item of each row carries the order id
// (user role), so a row moved with takeRow()/insertRow() keeps its id.
//
// The model owns its records. A reload drops the earlier ones: each is
// destroyed at once unless a window holds it (OrderData::Hold), then when the
// last hold goes; the model destroys whatever it still lists when it goes.
class OrderModel : public QStandardItemModel
{
    Q_OBJECT
public:
    explicit OrderModel(QObject *parent = nullptr);

    // A model shared by the whole process, with the attribute aliases of
    // sizes and counts entered.
    static OrderModel *instance();
    static void releaseInstance();

    void setColumn(int column, const QString &title, const QString &name);
    // Empties the model and sets up the header from the entered columns.
    void applyColumns();
    // Replaces the records by the orders of a reply (rows follow on rebuildRows()).
    void setOrders(const QVariantList &orders);
    void rebuildRows();

    QString idAt(int row) const;
    OrderData *orderById(const QString &id) const;
    // Drops the records (OrderData::drop: destroyed unless a window holds
    // them), the shared attribute labels and the shared out-item names.
    // Rows and columns stay.
    void clear();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Creates a record; an empty id becomes the next free negative id. Returns the id.
    QString addOrder(const QString &id);
    // Copies the plain fields of an order object; a missing key empties the field.
    void fillOrder(OrderData *order, const QVariantMap &map);
    void setRowId(int row, const QString &id);

    QMap<QString, QString> &aliases() { return m_aliases; }
    QMap<int, QString> titles() const { return m_titles; }
    QMap<int, QString> names() const { return m_names; }
    QList<OrderData *> records() const { return m_records; }
    // The records by ascending id text.
    QList<OrderData *> orders() const;
    QVariantList toList() const;
    // Drops the record(s) of an id, or a record; returns the id entries removed.
    int removeOrder(const QString &id);
    int removeOrder(OrderData *order);
    void removeAt(int position);
    QString rowTag(int row) const;
    void setRowTag(int row, const QString &tag);

private:
    QMap<QString, QString> m_aliases;
    QMap<int, QString> m_titles;
    QMap<int, QString> m_names;
    QList<OrderData *> m_records;
    QMap<QString, OrderData *> m_idMap;
};
