#pragma once

#include <QModelIndex>
#include <QStringList>
#include <QTableView>
#include <QVariantList>

class OrderData;
class OrderDataSource;
class OrderDelegate;
class OrderForm;
class OrderModel;
class OutItemDlg;
class OrderSearchDlg;
class QAction;
class QSortFilterProxyModel;

// The table of orders: asks the back-end for its columns once, loads the
// orders of a date range, filters them by the first column, lets the user
// drag rows into an order of priority and move one order to the top, and
// opens an order's form and its calculation results.
//
// Requests raise the application's wait cursor one level and every reply
// lowers it one level. When loads overlap, only the reply of the latest one
// fills the table.
class OrderView : public QTableView
{
    Q_OBJECT
public:
    explicit OrderView(QWidget *parent = nullptr);
    ~OrderView() override;

    OrderModel *orderModel() const { return m_model; }
    QSortFilterProxyModel *proxyModel() const { return m_proxy; }
    OrderDelegate *orderDelegate() const { return m_delegate; }
    // The windows the table opens; null until first opened.
    OrderForm *orderForm() const { return m_form; }
    OutItemDlg *outItemDlg() const { return m_outItem; }
    OrderSearchDlg *searchDlg() const { return m_searchDlg; }

    // Ids of the selected rows, each once, in the order model's row order.
    QStringList selectedIds() const;
    // One {"id", "priority"} map per order model row, in model order; the
    // priority is the row's position on screen (0 at the top).
    QVariantList priorities() const;
    QStringList allIds() const;
    void setOrders(const QVariantList &orders);
    // The order of the current row; null when there is none.
    OrderData *currentOrder() const;
    // The report data source "items" holding the selected orders; made on
    // first use and kept by the table, which serves every print with it.
    OrderDataSource *createDataSource();

signals:
    void sHeaderDone();
    void sClicked(QString id);

public slots:
    void refresh();
    void filter(const QString &text);
    void loadOrder(const QString &from, const QString &to);
    void showSearchDlg();
    void doClick(const QModelIndex &index);
    void loadHeaderDone();
    void doTop();
    void loadOrderDone();
    void doAdvanceSearch();
    void showOutItem();
    void editOrder();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadHeader();
    void setupHeader(const QVariantList &columns);
    void fitColumns();
    int sourceRowOfCurrent() const;

    OrderModel *m_model;
    OrderDelegate *m_delegate;
    QSortFilterProxyModel *m_proxy;
    OrderForm *m_form = nullptr;
    OutItemDlg *m_outItem = nullptr;
    OrderSearchDlg *m_searchDlg = nullptr;
    OrderDataSource *m_dataSource = nullptr;
    QAction *m_actionTop;
    QAction *m_actionEdit;
    QAction *m_actionOutItem;
    quint64 m_loadSerial = 0;
};
