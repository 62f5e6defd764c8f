#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QStringList>
#include <QVariant>

// One catalogue of the product catalogue tree: its column values (name, id)
// and its children, which it owns.
class CatalogNode
{
public:
    explicit CatalogNode(const QVariantList &data, CatalogNode *parent = nullptr);
    ~CatalogNode();
    CatalogNode(const CatalogNode &) = delete;
    CatalogNode &operator=(const CatalogNode &) = delete;

    void appendChild(CatalogNode *child);
    CatalogNode *child(int row) const;   // null when out of range
    int childCount() const;
    int columnCount() const;
    QVariant data(int column) const;     // invalid when out of range
    CatalogNode *parent() const;
    int row() const;                     // position among the parent's children; 0 for the root

private:
    QList<CatalogNode *> m_children;
    QVariantList m_data;
    CatalogNode *m_parent;
};

// The product catalogue as a tree with the columns "产品目录" (name) and "Id".
// It is built from the catalogue text: one catalogue per line, its depth
// given by leading blanks, name and id separated by a tab.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TreeModel(QObject *parent = nullptr);
    ~TreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Adds the catalogues that the lines describe.
    void buildFromText(const QStringList &lines);

private:
    CatalogNode *nodeOf(const QModelIndex &index) const;

    CatalogNode *m_root;
};
