#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>

// What the back-end calculated for one order (the "outitem" object of each
// order in the order list reply): profiles (the bill of materials), glass and
// board panes, hardware, quote lines and label counts.
//
// Report templates name an item by its position in the order's own list or by
// its name, and one template prints many orders. So every category keeps a
// process-wide list of the item names met in all loaded orders, and
// alignToNames() rebuilds an order's lists in the order of those names: one
// position then means the same item in every order.
//
// A cell number addresses one value of an aligned list: position * 20 + the
// column code of `titles` (0 when the title is not in the table).

struct OutitemBom {          // a profile
    QString name;
    QString size;            // the profile length
    QString count;
    QString unit;
    QString color;
    QString spec;            // nothing fills it
};

struct OutitemGlass {        // a glass or board pane
    QString name;
    QString height;
    QString width;
    QString count;
    QString unit;
    QString color;
};

struct OutitemAddon {        // hardware
    QString name;
    QString count;
    QString unit;
    QString color;
};

struct OutitemTag {          // a label and how many copies of it an order needs
    QString tag_name;
    int quantity = 0;
};

struct OutitemMoney {        // a quote line
    QString name;
    QString discount;
    QString quantity;
    QString price;
    QString unit;            // nothing fills it
    QString money;
};

// Entries no reply fills; the out-item panels show them empty.
struct OutitemProcess {      // a piece-work step
    std::array<QString, 8> texts;
};
struct OutitemDoor {         // a door leaf
    std::array<QString, 5> texts;
};
struct OutitemArea {
    std::array<QString, 3> texts;
};

class OutitemData
{
public:
    OutitemData();

    // Reads the order's "outitem" object. Appends to the lists; never empties them.
    void parse(const QVariantMap &outitem);
    // Empties the process-wide name lists (before a new order list is read).
    static void clearNames();
    // Removes duplicate names from the process-wide lists and rebuilds the
    // aligned lists: one entry per name, the order's first entry of that name
    // or an entry that carries only the name.
    void alignToNames();

    // The text of a cell of the aligned lists; empty outside them.
    QString bomCell(int cell) const;
    QString addonCell(int cell) const;
    QString glassCell(int cell) const;
    QString moneyCell(int cell) const;

    // The cell number that a report column names: `item` is an item name or a
    // 1-based position in the order's own list, `title` a column title.
    int bomCellNumber(const QString &item, const QString &title) const;
    int addonCellNumber(const QString &item, const QString &title) const;
    int glassCellNumber(const QString &item, const QString &title) const;
    int moneyCellNumber(const QString &item, const QString &title) const;

    // One "name:price*quantity=money" line per quote line with money above 0.
    QString quoteText() const;
    // The copies of a label that a report prints for this order: the quantity
    // of the first tag whose name occurs in the report name, else 1.
    int tagCount(const QString &reportName) const;

    // Column code to column title, 1 "名称" to 13 "金额".
    QMap<int, QString> titles;

    OutitemDoor door;
    QList<OutitemBom> boms;
    QList<OutitemBom> alignedBoms;
    QList<OutitemAddon> addons;
    QList<OutitemAddon> alignedAddons;
    QList<OutitemGlass> glasses;
    QList<OutitemGlass> alignedGlasses;
    QList<OutitemProcess> processes;
    OutitemArea area;
    QList<OutitemMoney> moneys;
    QList<OutitemMoney> alignedMoneys;
    QList<OutitemTag> tags;

    // Item names of every order read since the last clearNames(), in reading order.
    static QStringList bomNames;
    static QStringList glassNames;
    static QStringList addonNames;
    static QStringList moneyNames;

private:
    int codeOf(const QString &title) const;
};
