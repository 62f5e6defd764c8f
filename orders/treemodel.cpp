/*
 * Builds a tree of catalogue nodes from indented text and presents it to Qt's item views. index()
 * stores the node's pointer in each model index and nodeOf() reads it back, an invalid index
 * standing for the root. The root is never shown as a row; its values serve as the column
 * headings. Each node deletes its children, so deleting the root frees the whole tree.
 */
#include "treemodel.h"

CatalogNode::CatalogNode(const QVariantList &data, CatalogNode *parent)
    : m_data(data)
    , m_parent(parent)
{
}

CatalogNode::~CatalogNode()
{
    qDeleteAll(m_children);
}

void CatalogNode::appendChild(CatalogNode *child)
{
    // Only stores the pointer. The child must have been constructed with this node as its parent,
    // because row() and TreeModel::parent() rely on that link.
    m_children.append(child);
}

CatalogNode *CatalogNode::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

int CatalogNode::childCount() const
{
    return m_children.size();
}

int CatalogNode::columnCount() const
{
    return m_data.size();
}

QVariant CatalogNode::data(int column) const
{
    return m_data.value(column);
}

CatalogNode *CatalogNode::parent() const
{
    return m_parent;
}

int CatalogNode::row() const
{
    return m_parent ? m_parent->m_children.indexOf(const_cast<CatalogNode *>(this)) : 0;
}

TreeModel::TreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(new CatalogNode({tr("产品目录"), QStringLiteral("Id")}))
{
}

TreeModel::~TreeModel()
{
    delete m_root;
}

CatalogNode *TreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<CatalogNode *>(index.internalPointer()) : m_root;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    CatalogNode *child = nodeOf(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    CatalogNode *parentNode = nodeOf(index)->parent();
    // Top-level nodes report an invalid parent, since the root has no index of its own.
    if (!parentNode || parentNode == m_root)
        return QModelIndex();
    return createIndex(parentNode->row(), 0, parentNode);
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as is usual in Qt tree models.
    if (parent.column() > 0)
        return 0;
    return nodeOf(parent)->childCount();
}

int TreeModel::columnCount(const QModelIndex &parent) const
{
    return nodeOf(parent)->columnCount();
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return nodeOf(index)->data(index.column());
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_root->data(section);
    return QVariant();
}

void TreeModel::buildFromText(const QStringList &lines)
{
    // Nodes are appended without row signals, so the whole change must lie inside a model reset.
    beginResetModel();
    // Two stacks kept in step: the open parents and the indent at which each one's children stand.
    // The root stays at the bottom.
    QList<CatalogNode *> parents{m_root};
    QList<int> indents{0};
    for (const QString &line : lines) {
        int position = 0;
        while (position < line.size() && line.at(position) == QLatin1Char(' '))
            ++position;
        const QString text = line.mid(position).trimmed();
        if (text.isEmpty())
            continue;
        QVariantList values;
        for (const QString &part : text.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
            values.append(part);

        // A deeper line makes the last node added under the current parent the new parent. With
        // indents 0, 2, 2, 0 for A, B, C, D, B opens A, C joins A too, and D closes A and goes
        // under the root.
        if (position > indents.last()) {
            CatalogNode *top = parents.last();
            if (top->childCount() > 0) {
                parents.append(top->child(top->childCount() - 1));
                indents.append(position);
            }
        } else {
            while (position < indents.last() && parents.size() > 1) {
                parents.removeLast();
                indents.removeLast();
            }
        }
        parents.last()->appendChild(new CatalogNode(values, parents.last()));
    }
    endResetModel();
}
