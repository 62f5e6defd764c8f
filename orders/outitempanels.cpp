/*
 * Turns an order's calculation results into tables. The base constructor builds buttons and table,
 * the subclass constructor then sets the titles, and load() reads the record through keep() and
 * writes its texts into the cells. Titles and texts are matched by position alone, so a column
 * added in setupHeaders() needs its text at the same place in load(). List panels rebuild their
 * rows with fillRows(), while the door panel writes into the row that setHeaders() left.
 */
#include "outitempanels.h"

#include "labelbutton.h"
#include "orderdata.h"
#include "outitemdata.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <cmath>

// Creates the table but no columns: setupHeaders() is still pure virtual while the base is being
// constructed, so each subclass calls it from its own constructor, when `view` already exists.
OutitemBasePanel::OutitemBasePanel(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("OutitemBasePanel"));
    resize(400, 300);
    setWindowTitle(tr("Form"));

    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(1);
    verticalLayout->setContentsMargins(1, 1, 1, 1);

    horizontalLayout = new QHBoxLayout();
    lbAdd = new LabelButton(this);
    lbAdd->setMinimumSize(80, 0);
    lbAdd->setAlignment(Qt::AlignCenter);
    lbAdd->setText(tr("+添加行"));
    horizontalLayout->addWidget(lbAdd);
    lbDel = new LabelButton(this);
    lbDel->setText(tr("删除行"));
    lbDel->setColor(QStringLiteral("red"));
    horizontalLayout->addWidget(lbDel);
    // The expanding spacer takes the spare width and keeps both buttons at the left edge.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout);

    view = new QTableWidget(this);
    view->horizontalHeader()->setStretchLastSection(true);
    verticalLayout->addWidget(view);

    connect(lbAdd, &LabelButton::clicked, this, &OutitemBasePanel::addRow);
    connect(lbDel, &LabelButton::clicked, this, &OutitemBasePanel::delRow);
}

void OutitemBasePanel::addRow()
{
    view->insertRow(view->rowCount());
}

void OutitemBasePanel::delRow()
{
    // currentRow() is -1 while no cell is current, and then nothing is deleted.
    const int row = view->currentRow();
    if (row >= 0)
        view->removeRow(row);
}

void OutitemBasePanel::save()
{
}

void OutitemBasePanel::setHeaders(const QStringList &titles)
{
    // The column count has to come first, because QTableWidget ignores labels beyond the columns
    // it has.
    view->setColumnCount(titles.size());
    view->setRowCount(1);
    view->setHorizontalHeaderLabels(titles);
}

const OutitemData *OutitemBasePanel::keep(OrderData *order)
{
    // A bare pointer, which does not keep the order alive: the order must outlive every use of
    // order() on this panel.
    m_order = order;
    return order ? &order->outitem() : nullptr;
}

void OutitemBasePanel::fillRows(const QList<QStringList> &rows)
{
    // Old rows go first, so load() can be called again on the same panel. This also removes the
    // empty row from setHeaders() and, in the quote table, the former total row.
    view->setRowCount(0);
    for (int i = 0; i < rows.size(); ++i) {
        view->insertRow(i);
        for (int c = 0; c < view->columnCount(); ++c) {
            auto *item = new QTableWidgetItem;
            // value() gives an empty text when a row has fewer entries than the table has columns;
            // entries beyond the last column are not shown.
            item->setText(rows.at(i).value(c));
            view->setItem(i, c, item);
        }
    }
}

// Profiles

OutitemBomPanel::OutitemBomPanel(QWidget *parent)
    : OutitemBasePanel(parent)
{
    setupHeaders();
}

void OutitemBomPanel::setupHeaders()
{
    setHeaders({tr("名称"), tr("尺寸"), tr("数量"), tr("单位"), tr("颜色"), tr("规格")});
}

void OutitemBomPanel::load(OrderData *order)
{
    QList<QStringList> rows;
    // Without an order the list stays empty, and fillRows() then clears whatever the table showed
    // before.
    if (const OutitemData *out = keep(order)) {
        for (const OutitemBom &b : out->boms)
            rows.append({b.name, b.size, b.count, b.unit, b.color, b.spec});
    }
    fillRows(rows);
}

// Quote lines

OutitemMoneyPanel::OutitemMoneyPanel(QWidget *parent)
    : OutitemBasePanel(parent)
{
    setupHeaders();
}

void OutitemMoneyPanel::setupHeaders()
{
    setHeaders({tr("名称"), tr("单价"), tr("数量"), tr("折扣"), tr("金额")});
}

// Adds up the texts and rounds once at the end, not line by line. "12.5", "abc" and "30" give
// 42.5, and floor(43.0) makes it 43.
double OutitemMoneyPanel::total(const QStringList &moneys)
{
    double sum = 0;
    for (const QString &money : moneys) {
        const double value = money.toDouble();   // 0 for a text that is no number
        if (std::isfinite(value))
            sum += value;
    }
    // For negative sums halves go upwards too: -2.5 becomes floor(-2.0) = -2, where std::round()
    // would give -3.
    return std::floor(sum + 0.5);
}

// The default number format keeps six digits and would turn 12345678 into "1.23457e+07"; format
// 'f' with 0 decimals writes all the digits.
QString OutitemMoneyPanel::totalText(double total)
{
    // Written in full: an amount never appears in exponent form.
    return tr("合计:%1 元").arg(QString::number(total, 'f', 0));
}

void OutitemMoneyPanel::load(OrderData *order)
{
    QList<QStringList> rows;
    QStringList moneys;
    if (const OutitemData *out = keep(order)) {
        for (const OutitemMoney &m : out->moneys) {
            rows.append({m.name, m.price, m.quantity, m.discount, m.money});
            moneys.append(m.money);
        }
    }
    fillRows(rows);

    // The total row must be added after fillRows(), which empties the table. With three quote
    // lines they take rows 0 to 2 and the total goes to row 3; with none it stands alone in row 0
    // and shows 0.
    const int last = rows.size();
    view->insertRow(last);
    // Columns 0 to 3 get dashes and column 4, the amount, gets the total. Both numbers depend on
    // the five titles in setupHeaders().
    for (int c = 0; c < 4; ++c)
        view->setItem(last, c, new QTableWidgetItem(QStringLiteral("---")));
    auto *sum = new QTableWidgetItem(totalText(total(moneys)));
    sum->setForeground(QBrush(Qt::red));
    view->setItem(last, 4, sum);
}

// Hardware

OutitemAddonPanel::OutitemAddonPanel(QWidget *parent)
    : OutitemBasePanel(parent)
{
    setupHeaders();
}

void OutitemAddonPanel::setupHeaders()
{
    setHeaders({tr("名称"), tr("数量"), tr("颜色")});
}

void OutitemAddonPanel::load(OrderData *order)
{
    QList<QStringList> rows;
    if (const OutitemData *out = keep(order)) {
        for (const OutitemAddon &a : out->addons)
            rows.append({a.name, a.count, a.color});
    }
    fillRows(rows);
}

// Glass and boards

OutitemGlassPanel::OutitemGlassPanel(QWidget *parent)
    : OutitemBasePanel(parent)
{
    setupHeaders();
}

void OutitemGlassPanel::setupHeaders()
{
    setHeaders({tr("名称"), tr("高(mm)"), tr("宽(mm)"), tr("数量"), tr("颜色")});
}

void OutitemGlassPanel::load(OrderData *order)
{
    QList<QStringList> rows;
    if (const OutitemData *out = keep(order)) {
        for (const OutitemGlass &g : out->glasses)
            rows.append({g.name, g.height, g.width, g.count, g.color});
    }
    fillRows(rows);
}

// Door leaf

OutitemDoorPanel::OutitemDoorPanel(QWidget *parent)
    : OutitemBasePanel(parent)
{
    setupHeaders();
}

void OutitemDoorPanel::setupHeaders()
{
    setHeaders({tr("门扇高"), tr("门扇宽"), tr("数量")});
}

void OutitemDoorPanel::load(OrderData *order)
{
    // A default record stands in when there is no order, so the three cells are overwritten in
    // that case too. setItem() replaces the old item of a cell and deletes it, which is why
    // repeated loads add no rows.
    const OutitemData *out = keep(order);
    const OutitemDoor door = out ? out->door : OutitemDoor();
    view->setItem(0, 0, new QTableWidgetItem(door.texts[1]));
    view->setItem(0, 1, new QTableWidgetItem(door.texts[3]));
    view->setItem(0, 2, new QTableWidgetItem(door.texts[4]));
}

// Piece-work wages

OutitemProcessPanel::OutitemProcessPanel(QWidget *parent)
    : OutitemBasePanel(parent)
{
    setupHeaders();
}

void OutitemProcessPanel::setupHeaders()
{
    setHeaders({tr("环节名称"), tr("计件单价"), tr("计件数量"), tr("工资")});
}

void OutitemProcessPanel::load(OrderData *order)
{
    QList<QStringList> rows;
    if (const OutitemData *out = keep(order)) {
        // The entries are not in record order: the unit price (5) is shown before the quantity
        // (4), as the titles require.
        for (const OutitemProcess &p : out->processes)
            rows.append({p.texts[1], p.texts[5], p.texts[4], p.texts[6]});
    }
    fillRows(rows);
}

// Area

OutitemAreaPanel::OutitemAreaPanel(QWidget *parent)
    : OutitemBasePanel(parent)
{
    setupHeaders();
}

void OutitemAreaPanel::setupHeaders()
{
    setHeaders({tr("面积"), tr("最小面积"), tr("单价设定")});
}

void OutitemAreaPanel::load(OrderData *order)
{
    const OutitemData *out = keep(order);
    // The area is a single record, so the table gets one row even without an order, unlike the
    // list panels, which end up empty.
    const OutitemArea area = out ? out->area : OutitemArea();
    fillRows({{area.texts[0], area.texts[1], area.texts[2]}});
}

// Labels

OutitemTagPanel::OutitemTagPanel(QWidget *parent)
    : OutitemBasePanel(parent)
{
    setupHeaders();
}

void OutitemTagPanel::setupHeaders()
{
    setHeaders({tr("标签名称"), tr("标签数量")});
}

void OutitemTagPanel::load(OrderData *order)
{
    QList<QStringList> rows;
    if (const OutitemData *out = keep(order)) {
        for (const OutitemTag &t : out->tags)
            rows.append({t.tag_name, QString::number(t.quantity)});
    }
    fillRows(rows);
}

// Views

OutitemBomView::OutitemBomView(QWidget *parent)
    : QTableWidget(parent)
    , m_formula(new QAction(tr("公式"), this))
{
}

void OutitemBomView::contextMenuEvent(QContextMenuEvent *event)
{
    // exec() blocks until the menu closes, so the menu can live on the stack. The action belongs
    // to the view and outlasts it.
    QMenu menu(this);
    menu.addAction(m_formula);
    menu.exec(event->globalPos());
}
