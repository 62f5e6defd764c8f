/*
 * Walks a list of held order records for the report engine and answers column requests in two
 * steps: a name is turned into an integer id, and the id is then read on whichever row is current.
 * open() comes before a run, since it works out the copies for label templates and prepares the
 * records whose shared label list the ids index. first(), next() and the other moves then shift
 * the current row, with next() staying on a row while copies are left. Lookups take the record
 * from currentOrder(), so a row outside the list yields no column and no value.
 */
#include "orderdatasource.h"

#include "orderdata.h"
#include "reportwizard.h"
#include "xinfodlg.h"
#include "xreporterror.h"

#include <QMetaProperty>
#include <QPointer>

namespace {

// "12-7" -> "120007": the part after the hyphen padded to four digits.
QVariant barcodeOf(const QString &orderCode)
{
    const QStringList parts = orderCode.split(QLatin1Char('-'));
    // A code without a hyphen, or with more than one such as "12-3-4", gives an invalid variant.
    if (parts.size() != 2)
        return QVariant();
    QString number = parts.at(1);
    // Longer parts are kept whole: "12-12345" becomes "1212345". An empty part is not padded, so
    // "12-" gives just "12".
    if (!number.isEmpty() && number.size() < 4)
        number = number.rightJustified(4, QLatin1Char('0'));
    return QVariant(parts.at(0) + number);
}

// The template the wizard renders; empty while there is no wizard. Asked
// during a report run, so it shows nothing when the wizard is missing.
QString reportName()
{
    const ReportWizard *wizard = ReportWizard::programWizard();
    return wizard ? wizard->reportName() : QString();
}

} // namespace

OrderDataSource::OrderDataSource(QObject *parent)
    : XReportDataSource(parent)
{
    setDataSourceType(Custom);
    currentRow() = 0;
}

OrderDataSource::~OrderDataSource() = default;

void OrderDataSource::setList(const QList<OrderData *> &rows)
{
    m_rows = rows;
    // The new holds are complete before m_holds is replaced. If the old ones went first, a record
    // in both lists that its model had already dropped would lose its last hold and be destroyed
    // while m_rows still points to it.
    QList<OrderData::Hold> holds;
    for (OrderData *order : rows)
        holds.append(OrderData::Hold(order));
    m_holds = holds;
    m_toldCuts.clear();
}

bool OrderDataSource::atEnd() const
{
    return currentRow() >= m_rows.size();
}

// Null when the row is -1, as last() leaves it on an empty list, and when next() has run past the
// end, where the row equals the list size. Callers test for it.
OrderData *OrderDataSource::currentOrder() const
{
    const int row = currentRow();
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

bool OrderDataSource::read(XReportXMLReader *)
{
    return true;
}

bool OrderDataSource::write(XReportXMLWriter *)
{
    return true;
}

bool OrderDataSource::open()
{
    if (m_rows.isEmpty()) {
        if (errorHandler())
            errorHandler()->setError(tr("没有要打印的数据!"), -1);
        return false;
    }
    currentRow() = 0;
    m_atEnd = false;
    m_beforeStart = false;
    setOpened(true);

    const QString name = reportName();
    // Stays empty for other templates, which makes next() deliver each row once.
    m_openedCopies.clear();
    if (name.contains(QStringLiteral("标签"))) {
        QStringList cut;
        for (int i = 0; i < m_rows.size(); ++i) {
            const OrderData *order = m_rows.at(i);
            int count = order->outitem().tagCount(name);
            if (count > MaxLabelCopies) {
                // The key joins template and order id, so a cut is told again for another template
                // but not for another run of this one.
                const QString told = name + QLatin1Char('\n') + order->id();
                if (!m_toldCuts.contains(told)) {
                    m_toldCuts.insert(told);
                    const QString code = order->order_code().isEmpty() ? order->id() : order->order_code();
                    cut.append(tr("%1：%2 份").arg(code).arg(count));
                }
                count = MaxLabelCopies;
            }
            m_openedCopies.insert(i, count);
        }
        if (!cut.isEmpty())
            tellCutCopies(name, cut);
    }
    m_copies = m_openedCopies;

    // This has to come before the engine asks for column ids: an attribute's id is built from its
    // label's position in the shared list, and removing duplicates from that list later would
    // shift the positions.
    for (OrderData *order : qAsConst(m_rows))
        order->prepareForReport();
    return true;
}

// Said once the report run is over: a dialog inside the run would let the
// event loop reach the wizard while it renders.
void OrderDataSource::tellCutCopies(const QString &reportName, const QStringList &orders)
{
    const QString text = tr("标签“%1”的份数超过上限，每个订单只打印 %2 份：\n%3")
                             .arg(reportName)
                             .arg(MaxLabelCopies)
                             .arg(orders.join(QLatin1Char('\n')));
    QPointer<QWidget> parent = ReportWizard::programWizard();
    // With this object as context the queued call is dropped if the source is destroyed first, and
    // the guarded pointer turns null if the wizard is gone by then.
    QMetaObject::invokeMethod(
        this, [text, parent]() { XInfoDlg::information(text, parent.data()); }, Qt::QueuedConnection);
}

bool OrderDataSource::close()
{
    currentRow() = 0;
    setOpened(false);
    return true;
}

bool OrderDataSource::first()
{
    currentRow() = 0;
    m_atEnd = false;
    m_beforeStart = false;
    // A pass that starts over (the engine's counting pass, a second run
    // over the rows) delivers every label again.
    m_copies = m_openedCopies;
    return true;
}

bool OrderDataSource::last()
{
    currentRow() = m_rows.size() - 1;
    return true;
}

// With a count of 3 the row is current once on arrival, and two calls stay on it while the count
// falls from 3 to 2 to 1; the third call moves on. Rows without an entry read as 0 and are left at
// once.
bool OrderDataSource::next()
{
    const int row = currentRow();
    const int left = m_copies.value(row, 0);
    if (row >= 0 && row < m_rows.size() && left > 1) {
        m_copies.insert(row, left - 1);
        return true;
    }
    if (row + 1 < m_rows.size()) {
        currentRow() = row + 1;
        m_beforeStart = false;
        return true;
    }
    // One past the last row, where it stays.
    currentRow() = m_rows.size();
    m_atEnd = true;
    return false;
}

bool OrderDataSource::previous()
{
    if (currentRow() > 0) {
        --currentRow();
        return true;
    }
    currentRow() = 0;
    m_beforeStart = true;
    return false;
}

bool OrderDataSource::hasNext()
{
    return currentRow() < m_rows.size() - 1;
}

bool OrderDataSource::seek(int row)
{
    if (row < 0) {
        currentRow() = 0;
        return true;
    }
    if (row < m_rows.size()) {
        currentRow() = row;
        return true;
    }
    currentRow() = m_rows.size() - 1;
    return false;
}

int OrderDataSource::size()
{
    return m_rows.size();
}

bool OrderDataSource::isValid()
{
    return isOpened() && currentOrder();
}

bool OrderDataSource::evaluate(XReportEvaluator *)
{
    return true;
}

// This overload takes the text as an attribute's name and reads it directly, without going through
// columnIndex() and its ids.
QVariant OrderDataSource::value(const QString &column, bool *, int)
{
    const OrderData *order = currentOrder();
    return order ? order->attrValue(column) : QString();
}

// NoColumn means that the category is unknown, UnknownColumn that the category is known but gives
// no usable cell. columnIndex() relies on the difference.
int OrderDataSource::categoryColumn(const OrderData *order, const QString &category, const QString &item,
                                    const QString &title) const
{
    const OutitemData &outitem = order->outitem();
    int base = NoColumn;
    int cell = 0;
    if (category == QStringLiteral("型材")) {
        base = BomBase;
        cell = outitem.bomCellNumber(item, title);
    } else if (category == QStringLiteral("玻璃") || category == QStringLiteral("板材")) {
        base = GlassBase;
        cell = outitem.glassCellNumber(item, title);
    } else if (category == QStringLiteral("配件")) {
        base = AddonBase;
        cell = outitem.addonCellNumber(item, title);
    } else if (category == QStringLiteral("报价")) {
        base = MoneyBase;
        cell = outitem.moneyCellNumber(item, title);
    } else {
        return NoColumn;
    }
    // An item from position 500 on has no cell of its category's block:
    // it reads as empty instead of as a cell of the next category.
    if (cell < 0 || cell >= CellsPerCategory)
        return UnknownColumn;
    // Profile cell 23 becomes 99910023, and value() takes the base off again to get 23.
    return base + cell;
}

// The id of a category column that names its item by position: one id per
// name, whatever the current order holds at that position.
int OrderDataSource::positionColumn(const QString &name, const QStringList &parts)
{
    const auto known = m_positionIds.constFind(name);
    if (known != m_positionIds.constEnd())
        return known.value();
    PositionColumn column;
    column.category = parts.at(0);
    column.item = parts.at(1);
    column.title = parts.at(2);
    column.position = column.item.toInt(nullptr, 10);
    // Ids follow the append order: the first name gets 1000000000, the third 1000000002. Entries
    // must not be removed or moved, since the id minus PositionBase is the index.
    const int id = PositionBase + m_positionColumns.size();
    m_positionColumns.append(column);
    m_positionIds.insert(name, id);
    return id;
}

// A position column on this order: its n-th item of the category, read
// through the aligned list; empty when the order has fewer items.
QVariant OrderDataSource::positionValue(const OrderData *order, int column)
{
    const PositionColumn &named = m_positionColumns.at(column - PositionBase);
    const OutitemData &outitem = order->outitem();
    int items = 0;
    if (named.category == QStringLiteral("型材"))
        items = outitem.boms.size();
    else if (named.category == QStringLiteral("玻璃") || named.category == QStringLiteral("板材"))
        items = outitem.glasses.size();
    else if (named.category == QStringLiteral("配件"))
        items = outitem.addons.size();
    else if (named.category == QStringLiteral("报价"))
        items = outitem.moneys.size();
    // The order's own list decides whether the item exists: with two profiles, "型材_3_名称" is empty
    // before any cell is looked up.
    if (named.position > items)
        return QString();
    const int cell = categoryColumn(order, named.category, named.item, named.title);
    if (cell == NoColumn || cell == UnknownColumn)
        return QString();
    // The id passed on is below PositionBase, so value() reads a category cell and does not come
    // back here.
    return value(cell, nullptr, -1);
}

int OrderDataSource::columnIndex(const QString &column)
{
    const OrderData *order = currentOrder();
    if (!order)
        return NoColumn;

    const QStringList parts = column.split(QLatin1Char('_'));
    if (parts.size() == 3) {
        const int id = categoryColumn(order, parts.at(0), parts.at(1), parts.at(2));
        bool isNumber = false;
        const int position = parts.at(1).toInt(&isNumber, 10);
        // UnknownColumn passes this test too: an item number missing on the current order may
        // exist on a later one, so the name still needs a position id. An item given as text, or
        // the number 0, keeps the id found above.
        if (id != NoColumn && isNumber && position >= 1)
            return positionColumn(column, parts);
        return id;
    }
    if (column == QStringLiteral("条码") || column == QLatin1String("barcode"))
        return BarcodeColumn;
    if (column == QStringLiteral("报价明细"))
        return QuoteColumn;
    const int label = OrderData::attrLabels.indexOf(column);
    if (label >= 0)
        return AttributeBase + label;
    const int property = order->metaObject()->indexOfProperty(column.toLatin1().constData());
    if (property >= 0)
        return PropertyBase + property;
    return UnknownColumn;
}

QVariant OrderDataSource::value(int column, bool *, int)
{
    const OrderData *order = currentOrder();
    if (!order)
        return QString();
    if (column == NoColumn)
        return QVariant();
    // This id and the next lie between PropertyBase and BomBase, so both must be tested before the
    // property range below, which would take 9990001 as property index 9989801.
    if (column == BarcodeColumn)
        return barcodeOf(order->order_code());
    if (column == QuoteColumn)
        return order->outitem().quoteText();

    const OutitemData &outitem = order->outitem();
    if (column >= BomBase && column < BomBase + CellsPerCategory)
        return outitem.bomCell(column - BomBase);
    if (column >= AddonBase && column < AddonBase + CellsPerCategory)
        return outitem.addonCell(column - AddonBase);
    if (column >= GlassBase && column < GlassBase + CellsPerCategory)
        return outitem.glassCell(column - GlassBase);
    if (column >= MoneyBase && column < MoneyBase + CellsPerCategory)
        return outitem.moneyCell(column - MoneyBase);

    if (column >= PropertyBase && column < BomBase) {
        const QMetaObject *meta = order->metaObject();
        const int index = column - PropertyBase;
        return index < meta->propertyCount() ? meta->property(index).read(order) : QVariant();
    }
    if (column >= PositionBase && column - PositionBase < m_positionColumns.size())
        return positionValue(order, column);
    if (column >= AttributeBase && column < PositionBase && column - AttributeBase < OrderData::attrLabels.size())
        return order->attrValueAt(column - AttributeBase);
    // A name that matched nothing, or an id no name gives.
    return QString();
}
