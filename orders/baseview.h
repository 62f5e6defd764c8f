#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTableView>

class QAction;
class QSortFilterProxyModel;
class QStandardItemModel;

// A list of texts for list windows to build on: the rows sit in an item
// model shown through a sort and filter layer; the context menu offers
// "刷新(&R)" (refresh(), for derived lists to reload), and toExcel() saves
// what the view shows as a spreadsheet in the program folder's "export"
// folder and shows that folder.
//
// addRow(), prependRow() and removeRow() count the item model's rows;
// selectedRows() gives rows as the view shows them.
class BaseView : public QTableView
{
    Q_OBJECT
public:
    explicit BaseView(QWidget *parent = nullptr);

    void setHeaders(const QStringList &headers);
    int addRow(const QStringList &values);
    void prependRow(const QStringList &values);
    void removeRow(int row);
    QList<int> selectedRows() const;

    QStandardItemModel *itemModel() const { return m_itemModel; }
    QSortFilterProxyModel *proxyModel() const { return m_proxyModel; }
    QAction *refreshAction() const { return m_refreshAction; }

    // <folder>/<yyyyMMdd-hhmmss>.xls, or with "-1", "-2", ... before the
    // suffix when that file exists already.
    static QString exportFileName(const QString &folder, const QDateTime &when);
    // The file the last successful toExcel() wrote; empty before.
    QString lastExport() const { return m_lastExport; }

public slots:
    void filter(const QString &text);
    void toExcel();
    virtual void refresh();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setRowTexts(int row, const QStringList &values);

    QAction *m_refreshAction;
    QStandardItemModel *m_itemModel;
    QSortFilterProxyModel *m_proxyModel;
    QString m_lastExport;
};
