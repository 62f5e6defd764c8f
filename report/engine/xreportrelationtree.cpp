/*
 * Builds a tree of data sources and moves them as one combined cursor. buildTree places the
 * sources, refreshAll then opens or re-queries them from the top down, and first, last, next and
 * previous move a source together with its details. Each node remembers in m_currentChild which
 * detail is being walked, and this index carries over from call to call. Nodes own their child
 * nodes but not the data sources, which must outlive the tree or be dropped from it by
 * clearChildren.
 */
#include "xreportrelationtree_p.h"

#include "xreportdatasource.h"
#include "xreportdirector.h"

#include <algorithm>

XReportRelationTree::XReportRelationTree(XReportDirector *director, XReportDataSource *ds,
                                         XReportRelationTree *parent)
    : m_director(director),
      m_ds(ds),
      m_parent(parent)
{
}

XReportRelationTree::~XReportRelationTree()
{
    clearChildren();
}

// Null for an index out of range.
XReportRelationTree *XReportRelationTree::childAt(int i) const
{
    if (i < 0 || i >= m_children.size())
        return nullptr;
    return m_children.at(i);
}

// The list is emptied before the nodes are deleted, so this node no longer refers to them while
// they go. m_lastFound must be cleared too, or find would read a deleted node.
void XReportRelationTree::clearChildren()
{
    const QList<XReportRelationTree *> children = m_children;
    m_children.clear();
    m_lastFound = nullptr;
    m_currentChild = 0;
    for (XReportRelationTree *child : children) {
        child->clearChildren();
        delete child;
    }
}

// Expects an empty tree, since it appends to the nodes already there. The first loop fails before
// anything is placed; a failure in the later loop clears what was placed.
bool XReportRelationTree::buildTree(const QHash<QString, XReportDataSource *> &sources, QString *failedId)
{
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it) {
        XReportDataSource *ds = it.value();
        if (ds && ds->openRole() == XReportDataSource::Child && !sources.contains(ds->parentID())) {
            if (failedId)
                *failedId = ds->id();
            return false;
        }
    }

    // A fixed order (by id) keeps the placing, and so the order in which
    // sources open, the same from run to run.
    QList<XReportDataSource *> pending;
    QStringList ids = sources.keys();
    std::sort(ids.begin(), ids.end());
    for (const QString &id : qAsConst(ids)) {
        XReportDataSource *ds = sources.value(id);
        // A source registered under two ids is placed once.
        if (ds && !pending.contains(ds))
            pending.append(ds);
    }

    // A detail can sort before its master, so passes repeat while they achieve something. With
    // detail "a" under master "b", the first pass places only "b" and the second places "a". The
    // inner loop walks a copy because pending shrinks meanwhile.
    while (!pending.isEmpty()) {
        bool progress = false;
        const QList<XReportDataSource *> pass = pending;
        for (XReportDataSource *ds : pass) {
            const int role = ds->openRole();
            if (role == XReportDataSource::Begin || role == XReportDataSource::Child) {
                if (place(ds)) {
                    pending.removeOne(ds);
                    progress = true;
                }
            } else {
                // Sources with another role are dropped without a node; a child that names one as
                // its master then stays pending and makes the build fail.
                pending.removeOne(ds);
                progress = true;
            }
        }
        if (!progress) {
            // Masters that name each other, or a master that is never
            // placed (a group or sub source): these children can never be
            // reached.
            if (failedId)
                *failedId = pending.first()->id();
            clearChildren();
            return false;
        }
    }
    return true;
}

bool XReportRelationTree::place(XReportDataSource *ds)
{
    switch (ds->openRole()) {
    case XReportDataSource::Begin:
        m_children.append(new XReportRelationTree(m_director, ds, this));
        return true;
    case XReportDataSource::Child:
        return placeChild(ds);
    default:
        return false;
    }
}

// Searches depth first for the node of the master, so details can nest to any depth. False means
// the master has no node yet.
bool XReportRelationTree::placeChild(XReportDataSource *ds)
{
    for (XReportRelationTree *child : qAsConst(m_children)) {
        if (child->m_ds && child->m_ds->id() == ds->parentID()) {
            child->m_children.append(new XReportRelationTree(m_director, ds, child));
            return true;
        }
        if (child->placeChild(ds))
            return true;
    }
    return false;
}

bool XReportRelationTree::refreshAll(QString *failedId)
{
    return refresh(First, this, failedId);
}

// The master is positioned before its details, because each detail's query depends on the key in
// the master's current row. The first failure ends the walk, leaving later siblings untouched.
bool XReportRelationTree::refresh(int mode, XReportRelationTree *node, QString *failedId)
{
    bool ok = true;
    if (XReportDataSource *ds = node->m_ds) {
        // Sources directly under the root have no master and so get no key.
        if (node->m_parent && node->m_parent->m_ds) {
            XReportDataSource *master = node->m_parent->m_ds;
            bool valueOk = true;
            const QVariant key = master->value(master->primaryKeyColumn(), &valueOk, -1);
            ds->setForeignKeyValue(key.toString());
        }
        if (ds->isOpened()) {
            // Comes before reQuery, so that the query runs with the state evaluated for the
            // present master row.
            ds->evaluate(m_director ? m_director->evaluator() : nullptr);
            if (!ds->reQuery()) {
                ok = false;
            } else {
                // When moving backwards the detail starts on its last row, so that previous walks
                // it from the end.
                const bool positioned = (mode == Previous || mode == Last) ? ds->last() : ds->first();
                // A source that allows an empty result passes even if there is no row to stand on.
                ok = ds->allowEmpty() ? true : positioned;
            }
        } else {
            ok = m_director ? m_director->openDataSource(ds) : ds->open();
        }
        if (!ok) {
            if (failedId)
                *failedId = ds->id();
            return false;
        }
    }
    for (XReportRelationTree *child : qAsConst(node->m_children)) {
        ok = refresh(mode, child, failedId);
        if (!ok)
            return false;
    }
    return ok;
}

bool XReportRelationTree::sourceStep(XReportDataSource *ds, int mode)
{
    switch (mode) {
    case Next:
        return ds->next();
    case Previous:
        return ds->previous();
    case First:
        return ds->first();
    case Last:
        return ds->last();
    default:
        return false;
    }
}

// With a master of two rows whose details have three and two rows, starting on the first of each,
// Next gives detail rows 2 and 3. Then the detail fails, the master moves to its second row, and
// the detail is re-queried and stands on its row 1. One more step reaches row 2, and the next
// returns false.
bool XReportRelationTree::step(XReportRelationTree *node, int mode)
{
    if (!node || !node->m_ds)
        return false;

    const int n = node->m_children.size();
    bool stepped = false;
    while (node->m_currentChild >= 0 && node->m_currentChild < n) {
        if (step(node->m_children.at(node->m_currentChild), mode)) {
            stepped = true;
            break;
        }
        if (mode == Next) {
            ++node->m_currentChild;
        } else if (mode == Previous) {
            --node->m_currentChild;
        } else {
            // A child that cannot be positioned (an empty detail) would be
            // tried again without end: after the restart child failed too,
            // give up on the children and position this node's own source.
            const int restart = (mode == First) ? 0 : n - 1;
            if (node->m_currentChild == restart)
                break;
            node->m_currentChild = restart;
        }
    }
    // Running off either end leaves the index one outside the list; it is pulled back because the
    // refresh below uses it.
    if (n > 0) {
        if (mode == Next && node->m_currentChild >= n)
            node->m_currentChild = n - 1;
        if (mode == Previous && node->m_currentChild < 0)
            node->m_currentChild = 0;
    }
    if (stepped)
        return true;

    if (!sourceStep(node->m_ds, mode))
        return false;
    // Only the current child and its details are refreshed. The result is ignored: the master has
    // moved, so the step counts as done even if the detail is empty.
    if (n > 0)
        refresh(mode, node->m_children.at(node->m_currentChild), nullptr);
    return true;
}

// Tries the current child, then the first child for First or the last one for Last, and turns to
// this node's own source if those fail. Two attempts are enough, as the second already stands on
// the restart child.
bool XReportRelationTree::position(int mode)
{
    const int n = m_children.size();
    const int restart = (mode == First) ? 0 : n - 1;
    for (int attempt = 0; attempt < 2 && m_currentChild >= 0 && m_currentChild < n; ++attempt) {
        if (step(m_children.at(m_currentChild), mode))
            return true;
        if (m_currentChild == restart)
            break;
        m_currentChild = restart;
    }
    if (n > 0 && (m_currentChild < 0 || m_currentChild >= n))
        m_currentChild = restart;
    if (!sourceStep(m_ds, mode))
        return false;
    if (n > 0)
        refresh(mode, m_children.at(m_currentChild), nullptr);
    return true;
}

bool XReportRelationTree::first(XReportDataSource *ds)
{
    XReportRelationTree *node = find(ds);
    if (!node || !node->m_ds)
        return false;
    return node->position(First);
}

bool XReportRelationTree::last(XReportDataSource *ds)
{
    XReportRelationTree *node = find(ds);
    if (!node || !node->m_ds)
        return false;
    return node->position(Last);
}

bool XReportRelationTree::next(XReportDataSource *ds)
{
    XReportRelationTree *node = find(ds);
    return node ? step(node, Next) : false;
}

bool XReportRelationTree::previous(XReportDataSource *ds)
{
    XReportRelationTree *node = find(ds);
    return node ? step(node, Previous) : false;
}

// Looks at this node and its direct children only, not deeper. The last hit is kept, which saves
// the scan when the same source is asked for again.
XReportRelationTree *XReportRelationTree::find(XReportDataSource *ds)
{
    if (!ds)
        return nullptr;
    if (m_ds == ds)
        return this;
    if (m_lastFound && m_lastFound->m_ds == ds)
        return m_lastFound;
    for (XReportRelationTree *child : qAsConst(m_children)) {
        if (child->m_ds == ds) {
            m_lastFound = child;
            return child;
        }
    }
    return nullptr;
}
