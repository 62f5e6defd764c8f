#pragma once

#include <QItemDelegate>
#include <QStringList>

// The order table's cell delegate. It paints like the standard delegate; an
// edited cell gets a centred XLineEdit whose completion words are the cell's
// options (user role, ";"-separated), each followed by its price (what's-this
// role, by position) and "元" when it has one.
class OrderDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit OrderDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

    // The completion words of a cell: "a;b;c" with "10;;5" gives
    // "a 10元", "b", "c 5元". A single blank word gives none.
    static QStringList completionWords(const QString &options, const QString &prices);
};
