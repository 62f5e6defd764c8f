/*
 * Keeps rows of text in an item model and shows them through a sort and filter proxy, which is the
 * model the view itself works with. Row edits go to the item model and the proxy follows, so once
 * the list is sorted or filtered a row number of the view no longer fits the item model. The
 * export passes the view on, so the sheet holds only the rows that pass the filter, in the order
 * shown.
 */
#include "baseview.h"

#include "desktopfiles.h"
#include "excelhelper.h"
#include "programdir.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QRegExp>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

BaseView::BaseView(QWidget *parent)
    : QTableView(parent)
    , m_itemModel(new QStandardItemModel(this))
    , m_proxyModel(new QSortFilterProxyModel(this))
{
    m_proxyModel->setSourceModel(m_itemModel);
    m_proxyModel->setDynamicSortFilter(true);
    // Column -1 lets the filter look at every column: a row stays when any of its cells matches.
    m_proxyModel->setFilterKeyColumn(-1);
    setModel(m_proxyModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    horizontalHeader()->setStretchLastSection(true);

    m_refreshAction = new QAction(QIcon(QStringLiteral(":/images/refresh.png")), tr("刷新(&R)"), this);
    connect(m_refreshAction, &QAction::triggered, this, &BaseView::refresh);
}

void BaseView::setHeaders(const QStringList &headers)
{
    m_itemModel->setColumnCount(headers.size());
    for (int i = 0; i < headers.size(); ++i)
        m_itemModel->setHeaderData(i, Qt::Horizontal, headers.at(i), Qt::EditRole);
}

void BaseView::setRowTexts(int row, const QStringList &values)
{
    const int columns = m_itemModel->columnCount();
    // The columns come from setHeaders(), so it has to run first: without columns nothing is
    // stored here. With three columns, the values "a", "b" fill the third cell with an empty text,
    // and a fourth value would be dropped.
    for (int i = 0; i < columns; ++i)
        m_itemModel->setData(m_itemModel->index(row, i), i < values.size() ? values.at(i) : QString(), Qt::EditRole);
}

int BaseView::addRow(const QStringList &values)
{
    const int row = m_itemModel->rowCount();
    m_itemModel->insertRow(row);
    setRowTexts(row, values);
    return row;
}

void BaseView::prependRow(const QStringList &values)
{
    m_itemModel->insertRow(0);
    setRowTexts(0, values);
}

void BaseView::removeRow(int row)
{
    m_itemModel->removeRow(row);
}

QList<int> BaseView::selectedRows() const
{
    QList<int> rows;
    // A selected row delivers one index per cell, so repeats are dropped; the rows come in
    // selection order, not sorted.
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row()))
            rows.append(index.row());
    }
    return rows;
}

void BaseView::filter(const QString &text)
{
    // The text is a pattern, not a literal: "a.c" also finds "abc". An empty text matches every
    // row.
    m_proxyModel->setFilterRegExp(QRegExp(text, Qt::CaseInsensitive, QRegExp::RegExp2));
}

void BaseView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu must outlive this call and deletes itself when closed;
    // the refresh action belongs to the view and survives it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(m_refreshAction);
    menu->popup(event->globalPos());
}

void BaseView::refresh()
{
}

QString BaseView::exportFileName(const QString &folder, const QDateTime &when)
{
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString path = folder + QLatin1Char('/') + stamp + QStringLiteral(".xls");
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder + QLatin1Char('/') + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".xls");
    return path;
}

void BaseView::toExcel()
{
    const QString folder = ProgramDir::filePath(QStringLiteral("export"));
    QDir().mkpath(folder);
    const QString fileName = exportFileName(folder, QDateTime::currentDateTime());

    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const bool written = ExcelHelper::write(this, fileName, true);
    QApplication::restoreOverrideCursor();

    if (written) {
        m_lastExport = fileName;
        DesktopFiles::reveal(fileName);
    }
}
