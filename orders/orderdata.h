#pragma once

#include "outitemdata.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One product attribute of an order, as an entry of the order's "attrs" array.
struct OrderAttr {
    QString label;       // caption; key in labelValues and OrderData::attrLabels
    QString name;        // identifier (attrValue, attrOptions, the alias table)
    QString value;       // the chosen value
    QStringList list;    // the values on offer
    QStringList plist;   // their prices, by position
    QString price;       // the price of the chosen value
};

// Read and write accessors of one text field: name() and set_name().
#define ORDERDATA_TEXT(field)                                                  \
public:                                                                        \
    QString field() const { return m_##field; }                               \
    void set_##field(const QString &value) { m_##field = value; }             \
                                                                               \
private:                                                                       \
    QString m_##field;

// One order of the order list: named text properties, product attributes and
// the back-end's calculation result (the out-item record).
//
// The properties are reached by name through the meta-object, and their
// order is part of the record's interface: report column 200 + k reads the
// property at position k (1 is `id`, 40 is `suit`; 0 is QObject's
// objectName). Add no property and do not reorder them.
class OrderData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE set_id)
    Q_PROPERTY(QString group_id READ group_id WRITE set_group_id)
    Q_PROPERTY(QString finance_group_id READ finance_group_id WRITE set_finance_group_id)
    Q_PROPERTY(QString order_code READ order_code WRITE set_order_code)
    Q_PROPERTY(QString sub_code READ sub_code WRITE set_sub_code)
    Q_PROPERTY(QString customer READ customer WRITE set_customer)
    Q_PROPERTY(QString customer_id READ customer_id WRITE set_customer_id)
    Q_PROPERTY(QString product_name READ product_name WRITE set_product_name)
    Q_PROPERTY(QString color READ color WRITE set_color)
    Q_PROPERTY(QString photo_id READ photo_id WRITE set_photo_id)
    Q_PROPERTY(QString is_script_lock READ is_script_lock WRITE set_is_script_lock)
    Q_PROPERTY(QString size_type READ size_type WRITE set_size_type)
    Q_PROPERTY(QString size READ size WRITE setSize)
    Q_PROPERTY(QString width READ width WRITE set_width)
    Q_PROPERTY(QString height READ height WRITE set_height)
    Q_PROPERTY(QString count READ count WRITE set_count)
    Q_PROPERTY(QString price READ price WRITE set_price)
    Q_PROPERTY(QString area READ area WRITE set_area)
    Q_PROPERTY(QString cost READ cost WRITE set_cost)
    Q_PROPERTY(QString money_sum READ money_sum WRITE set_money_sum)
    Q_PROPERTY(QString discount READ discount WRITE set_discount)
    Q_PROPERTY(QString money READ money WRITE set_money)
    Q_PROPERTY(QString pay_percent READ pay_percent WRITE set_pay_percent)
    Q_PROPERTY(QString customer_note READ customer_note WRITE set_customer_note)
    Q_PROPERTY(QString work_note READ work_note WRITE set_work_note)
    Q_PROPERTY(QString delivery READ delivery WRITE set_delivery)
    Q_PROPERTY(QString project_addr READ project_addr WRITE set_project_addr)
    Q_PROPERTY(QString order_time READ order_time WRITE set_order_time)
    Q_PROPERTY(QString due_time READ due_time WRITE set_due_time)
    Q_PROPERTY(QString exception READ exception WRITE set_exception)
    Q_PROPERTY(QString status READ status WRITE set_status)
    Q_PROPERTY(QString start_time READ start_time WRITE set_start_time)
    Q_PROPERTY(QString delivery_time READ delivery_time WRITE set_delivery_time)
    Q_PROPERTY(QString delivery_scheme READ delivery_scheme WRITE set_delivery_scheme)
    Q_PROPERTY(QString show_image_id READ show_image_id WRITE set_show_image_id)
    Q_PROPERTY(QString workgroup READ workgroup WRITE set_workgroup)
    Q_PROPERTY(QString brand_id READ brand_id WRITE set_brand_id)
    Q_PROPERTY(QString factory_id READ factory_id WRITE set_factory_id)
    Q_PROPERTY(QString project_addr_py READ project_addr_py WRITE set_project_addr_py)
    Q_PROPERTY(QString suit READ suit WRITE set_suit)

public:
    // `aliases` (attribute name to property name) belongs to the creating
    // model and must outlive the record.
    OrderData(const QMap<QString, QString> &aliases, QObject *parent);
    ~OrderData() override;

    // A window's hold on the record it shows (order form, out-item dialog,
    // print data source). A record that its model dropped on a reload
    // (drop()) lives on while a hold is on it and is destroyed with the last
    // one. A hold on a record that was destroyed otherwise (with its model,
    // or by its owner) holds nothing.
    class Hold
    {
    public:
        Hold() = default;
        explicit Hold(OrderData *order) { reset(order); }
        Hold(const Hold &other) { reset(other.get()); }
        Hold &operator=(const Hold &other)
        {
            reset(other.get());
            return *this;
        }
        ~Hold() { reset(); }
        OrderData *get() const { return m_order.data(); }
        void reset(OrderData *order = nullptr);

    private:
        QPointer<OrderData> m_order;
    };

    // The creating model no longer lists `order`: it is destroyed now when
    // nothing holds it, else when the last hold goes.
    static void drop(OrderData *order);
    // Records in existence in this process.
    static int liveCount();

    // width + "x" + height + "=" + count
    QString size() const;
    // "WxH=C": width, height and count; "WxH" (no "=") sets only the width;
    // any other form changes nothing.
    void setSize(const QString &size);

    void addAttr(const QString &label, const QString &name, const QStringList &list,
                 const QString &value, const QStringList &plist, const QString &price);
    void addExtraAttr(const QString &label, const QString &name, const QStringList &list,
                      const QString &value, const QStringList &plist, const QString &price);
    // Empties both attribute lists; labelValues and the properties stay.
    void clearAttrs();
    // The column attributes, then the extra attributes.
    QList<OrderAttr> attrList() const;
    QList<OrderAttr> columnAttrs() const { return m_columnAttrs; }
    QList<OrderAttr> extraAttrs() const { return m_extraAttrs; }
    // Value and options of the first attribute of that name; empty when none.
    QString attrValue(const QString &name) const;
    QStringList attrOptions(const QString &name) const;
    // This record's value for the label at `position` of attrLabels.
    QString attrValueAt(int position) const;
    QMap<QString, QString> labelValues() const { return m_labelValues; }

    // Makes the record ready for a report: duplicate labels leave the shared
    // label list, labelValues holds exactly the shared labels, and the
    // out-item record is aligned to the shared item names.
    void prepareForReport();

    QVariantMap toMap() const;

    OutitemData &outitem() { return m_outitem; }
    const OutitemData &outitem() const { return m_outitem; }

    // Labels of every attribute of every order read since the order model
    // last cleared its orders, in reading order (duplicates and empty labels
    // included until prepareForReport()).
    static QStringList attrLabels;

    ORDERDATA_TEXT(id)
    ORDERDATA_TEXT(group_id)
    ORDERDATA_TEXT(finance_group_id)
    ORDERDATA_TEXT(order_code)
    ORDERDATA_TEXT(sub_code)
    ORDERDATA_TEXT(group_sub_code)
    ORDERDATA_TEXT(customer_id)
    ORDERDATA_TEXT(customer)
    ORDERDATA_TEXT(product_name)
    ORDERDATA_TEXT(color)
    ORDERDATA_TEXT(photo_id)
    ORDERDATA_TEXT(is_script_lock)
    ORDERDATA_TEXT(size_type)
    ORDERDATA_TEXT(height)
    ORDERDATA_TEXT(width)
    ORDERDATA_TEXT(thick)
    ORDERDATA_TEXT(count)
    ORDERDATA_TEXT(price)
    ORDERDATA_TEXT(area)
    ORDERDATA_TEXT(cost)
    ORDERDATA_TEXT(money_sum)
    ORDERDATA_TEXT(discount)
    ORDERDATA_TEXT(money)
    ORDERDATA_TEXT(pay_percent)
    ORDERDATA_TEXT(customer_note)
    ORDERDATA_TEXT(work_note)
    ORDERDATA_TEXT(delivery)
    ORDERDATA_TEXT(project_addr)
    ORDERDATA_TEXT(order_time)
    ORDERDATA_TEXT(due_time)
    ORDERDATA_TEXT(exception)
    ORDERDATA_TEXT(status)
    ORDERDATA_TEXT(start_time)
    ORDERDATA_TEXT(delivery_time)
    ORDERDATA_TEXT(delivery_scheme)
    ORDERDATA_TEXT(show_image_id)
    ORDERDATA_TEXT(change_image_id)
    ORDERDATA_TEXT(workgroup)
    ORDERDATA_TEXT(brand_id)
    ORDERDATA_TEXT(factory_id)
    ORDERDATA_TEXT(project_addr_py)
    ORDERDATA_TEXT(suit)

private:
    void add(QList<OrderAttr> &list, const OrderAttr &attr);

    QList<OrderAttr> m_columnAttrs;
    QList<OrderAttr> m_extraAttrs;
    OutitemData m_outitem;
    const QMap<QString, QString> *m_aliases;
    QMap<QString, QString> m_labelValues;
    int m_holds = 0;
    bool m_dropped = false;
    static int s_live;
};

#undef ORDERDATA_TEXT
