/*
 * Shows orders in a table whose columns and rows come from back-end replies. The constructor puts
 * a filter proxy between the model and the view and asks for the header; later loads and advanced
 * searches end in the same handler, which hands the parsed list to the model and rebuilds the
 * rows. View indexes are proxy rows, so code that needs an order first maps them back to model
 * rows. Loads and searches share one serial counter that decides which reply may fill the table.
 */
#include "orderview.h"

#include "mynetwork.h"
#include "orderdata.h"
#include "orderdatasource.h"
#include "orderdelegate.h"
#include "orderform.h"
#include "ordermodel.h"
#include "ordersearchdlg.h"
#include "outitemdlg.h"
#include "xinfodlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QNetworkReply>
#include <QRegExp>
#include <QScrollBar>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace {

const char LoadSerial[] = "talvernLoadSerial";

// Qt stacks override cursors, so each call needs exactly one waitCursorOff(); a missed one leaves
// the wait cursor on.
void waitCursorOn()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void waitCursorOff()
{
    QApplication::restoreOverrideCursor();
}

} // namespace

OrderView::OrderView(QWidget *parent)
    : QTableView(parent)
    , m_model(new OrderModel(this))
    , m_delegate(new OrderDelegate(this))
    , m_proxy(new QSortFilterProxyModel(this))
{
    setItemDelegate(m_delegate);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterKeyColumn(0);
    m_proxy->setFilterRole(Qt::DisplayRole);
    setModel(m_proxy);
    // priorities() reads positions on screen, so a header click that sorted the rows would change
    // the priorities.
    setSortingEnabled(false);

    verticalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsMovable(true);

    loadHeader();

    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_actionTop = new QAction(QIcon(QStringLiteral(":/images/up.png")), tr("顶！"), this);
    m_actionEdit = new QAction(QIcon(QStringLiteral(":/images/edit_s.png")), tr("订单信息(&E)"), this);
    m_actionOutItem = new QAction(tr("计算结果(&B)"), this);

    connect(this, &QAbstractItemView::doubleClicked, this, &OrderView::editOrder);
    connect(m_actionEdit, &QAction::triggered, this, &OrderView::editOrder);
    connect(m_actionOutItem, &QAction::triggered, this, &OrderView::showOutItem);
    connect(m_actionTop, &QAction::triggered, this, &OrderView::doTop);
    connect(this, &QAbstractItemView::clicked, this, &OrderView::doClick);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

OrderView::~OrderView()
{
    // The data source is made without a parent, so Qt's object tree does not delete it. It is
    // still null if nothing was printed, which delete accepts.
    delete m_dataSource;
}

void OrderView::loadHeader()
{
    waitCursorOn();
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=load_order_header"));
    connect(reply, &QNetworkReply::finished, this, &OrderView::loadHeaderDone);
}

void OrderView::loadHeaderDone()
{
    waitCursorOff();
    if (auto *reply = qobject_cast<QNetworkReply *>(sender())) {
        bool ok = false;
        const QVariant header = MyNetwork::replyJson(reply, ok);
        if (ok)
            setupHeader(header.toList());
        reply->deleteLater();
    }
    // Emitted after a failed reply too, so it does not prove that there are columns.
    emit sHeaderDone();
}

void OrderView::setupHeader(const QVariantList &columns)
{
    for (int i = 0; i < columns.size(); ++i) {
        const QVariantMap column = columns.at(i).toMap();
        m_model->setColumn(i, column.value(QStringLiteral("label")).toString(),
                           column.value(QStringLiteral("name")).toString());
    }
    m_model->applyColumns();
    fitColumns();
}

void OrderView::loadOrder(const QString &from, const QString &to)
{
    waitCursorOn();
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=load_order&from=") + from
                                                          + QStringLiteral("&to=") + to);
    // Raising the counter puts every earlier request out of date. With requests 1 and 2 open the
    // counter is 2, so reply 1 is dropped even if it arrives last.
    reply->setProperty(LoadSerial, ++m_loadSerial);
    connect(reply, &QNetworkReply::finished, this, &OrderView::loadOrderDone);
}

void OrderView::loadOrderDone()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply) {
        waitCursorOff();
        return;
    }
    // A load that a later one has replaced only gives back its wait cursor.
    if (reply->property(LoadSerial).toULongLong() != m_loadSerial) {
        reply->deleteLater();
        waitCursorOff();
        return;
    }

    bool ok = false;
    const QVariant orders = MyNetwork::replyJson(reply, ok);
    reply->deleteLater();
    // Given back before the result is handled, so the error message does not appear under this
    // load's wait cursor. On failure the rows already shown stay.
    waitCursorOff();

    if (ok)
        setOrders(orders.toList());
    else
        XInfoDlg::information(tr("解析错误"), this);
}

void OrderView::setOrders(const QVariantList &orders)
{
    m_model->setOrders(orders);
    refresh();
}

void OrderView::refresh()
{
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    m_model->rebuildRows();
    fitColumns();
    // Scroll bars clamp a value to their range, so the range is brought up to date for the new
    // rows before the old positions are put back.
    updateGeometries();
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
}

// Every column but the last gets the same width; the last stretches. Set in
// one pass over the header: sizing the columns one by one makes the header
// lay out all of them again each time, which freezes the table for a header
// of thousands of columns. The header keeps a width to the least size it
// allows (its minimum section size) when the columns do not fit the view.
void OrderView::fitColumns()
{
    const int n = m_model->columnCount();
    if (n < 2)
        return;
    // A view 1220 wide with 11 columns gives (1220 - 220) / 10 = 100. The test above also keeps a
    // single column from dividing by zero.
    const int w = (width() - 220) / (n - 1);
    QHeaderView *header = horizontalHeader();
    const int last = n - 1;
    const bool stretch = header->stretchLastSection();
    header->setStretchLastSection(false);
    const int lastWidth = header->sectionSize(last);
    header->setDefaultSectionSize(w);
    // The logical last column keeps its width; the stretch fills the visual last.
    header->resizeSection(last, lastWidth);
    header->setStretchLastSection(stretch);
}

void OrderView::resizeEvent(QResizeEvent *event)
{
    fitColumns();
    QTableView::resizeEvent(event);
}

void OrderView::filter(const QString &text)
{
    // The text is a regular expression that may match any part of the cell: "a.c" also finds
    // "xabc". Empty text shows all rows.
    m_proxy->setFilterRegExp(QRegExp(text, Qt::CaseInsensitive, QRegExp::RegExp2));
}

void OrderView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(m_actionOutItem);
    menu.addAction(m_actionEdit);
    menu.addSeparator();
    menu.addAction(m_actionTop);
    menu.exec(event->globalPos());
}

// Gives the model row behind the current view row, or -1 when nothing is current or the row's id
// has no order. With model rows A, B, C and B filtered out, view row 1 is model row 2.
int OrderView::sourceRowOfCurrent() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return -1;
    const QModelIndex source = m_proxy->mapToSource(current);
    if (!source.isValid() || !m_model->orderById(m_model->idAt(source.row())))
        return -1;
    return source.row();
}

OrderData *OrderView::currentOrder() const
{
    const int row = sourceRowOfCurrent();
    return row < 0 ? nullptr : m_model->orderById(m_model->idAt(row));
}

void OrderView::doTop()
{
    const int row = sourceRowOfCurrent();
    if (row < 0)
        return;
    // takeRow() detaches the items without deleting them and insertRow() gives them back to the
    // model, so nothing may return between the two calls.
    const QList<QStandardItem *> items = m_model->takeRow(row);
    m_model->insertRow(0, items);
}

void OrderView::doClick(const QModelIndex &)
{
}

void OrderView::editOrder()
{
    OrderData *order = currentOrder();
    if (!order)
        return;
    if (!m_form) {
        m_form = new OrderForm(this);
        // Connected only when the form is made; connecting on each call would run showOutItem()
        // several times for one signal.
        connect(m_form, &OrderForm::sOutItem, this, &OrderView::showOutItem);
    }
    m_form->setOrder(order);
    m_form->show();
    m_form->activateWindow();
}

void OrderView::showOutItem()
{
    OrderData *order = currentOrder();
    if (!order)
        return;
    if (!m_outItem)
        m_outItem = new OutItemDlg(this);
    m_outItem->setOrder(order);
    m_outItem->show();
    m_outItem->activateWindow();
    m_outItem->showCurrentPart();
}

// The advanced search: a tool window made once, whose searches fill this
// table like an order list.
void OrderView::showSearchDlg()
{
    if (!m_searchDlg) {
        m_searchDlg = new OrderSearchDlg(this);
        connect(m_searchDlg, &OrderSearchDlg::sSearch, this, &OrderView::doAdvanceSearch);
    }
    m_searchDlg->show();
    m_searchDlg->activateWindow();
}

void OrderView::doAdvanceSearch()
{
    if (!m_searchDlg)
        return;
    waitCursorOn();
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=advance_search")
                                                          + m_searchDlg->queryString());
    // Uses the same counter as loadOrder(), so a search replaces a pending load and a later load
    // replaces a pending search.
    reply->setProperty(LoadSerial, ++m_loadSerial);
    connect(reply, &QNetworkReply::finished, this, &OrderView::loadOrderDone);
}

// Whole rows are selected, so the selection holds one index per cell and each row number must be
// kept once. The indexes come in no promised order; sorting the proxy rows makes the ids follow
// the table's rows instead of the order of clicking.
QStringList OrderView::selectedIds() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QStringList ids;
    for (int row : qAsConst(rows)) {
        const QModelIndex source = m_proxy->mapToSource(m_proxy->index(row, 0));
        const QString id = m_model->idAt(source.row());
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// Each call replaces the list inside the same object, so a pointer returned earlier now shows the
// new selection. Selected ids without an order are left out.
OrderDataSource *OrderView::createDataSource()
{
    if (!m_dataSource) {
        m_dataSource = new OrderDataSource(nullptr);
        m_dataSource->setID(QStringLiteral("items"));
    }
    QList<OrderData *> rows;
    for (const QString &id : selectedIds()) {
        if (OrderData *order = m_model->orderById(id))
            rows.append(order);
    }
    m_dataSource->setList(rows);
    return m_dataSource;
}

// Works in two passes, because hidden rows are numbered from the count of shown rows, known only
// after the first. With model rows A, B, C, D, B filtered out and D dragged to the top, the first
// pass gives A 1, B -1, C 2, D 0 and a count of 3; the second turns B into 3.
QVariantList OrderView::priorities() const
{
    // Rows are read through the filter: a row on screen gets its position,
    // and rows the filter hides follow them, in model order.
    const int rows = m_model->rowCount();
    QList<int> positions;
    int shown = 0;
    for (int r = 0; r < rows; ++r) {
        const QModelIndex proxyIndex = m_proxy->mapFromSource(m_model->index(r, 0));
        positions.append(proxyIndex.isValid() ? verticalHeader()->visualIndex(proxyIndex.row()) : -1);
        if (proxyIndex.isValid())
            ++shown;
    }
    QVariantList list;
    int hidden = 0;
    for (int r = 0; r < rows; ++r) {
        const int priority = positions.at(r) >= 0 ? positions.at(r) : shown + hidden++;
        list.append(QVariantMap{{QStringLiteral("id"), m_model->idAt(r)},
                                {QStringLiteral("priority"), priority}});
    }
    return list;
}

QStringList OrderView::allIds() const
{
    QStringList ids;
    for (int r = 0; r < m_model->rowCount(); ++r)
        ids.append(m_model->idAt(r));
    return ids;
}
