/*
 * Builds the tree of master and detail sources and moves through it as one combined cursor.
 * buildTree() hangs the nodes, refreshAll() opens or re-queries them from the top down, and
 * first(), last(), next() and previous() then step a source directly under the root. Each node
 * remembers in m_currentChild which detail is being walked, and stepping and refreshing both rely
 * on that index. A master has to stand on its row before its details are refreshed, because their
 * foreign key is read from that row.
 */
#include "xreportdatasourcenode.h"

#include "xreportdatasource.h"
#include "xreportdirector.h"

#include <QSet>

// The node keeps plain pointers to its source and director and deletes neither; it owns only its
// child nodes.
XReportDataSourceNode::XReportDataSourceNode(XReportDirector *director, XReportDataSource *dataSource,
                                             XReportDataSourceNode *parentNode)
    : m_parent(parentNode)
    , m_dataSource(dataSource)
    , m_director(director)
{
}

XReportDataSourceNode::~XReportDataSourceNode()
{
    clearChildren();
}

XReportDataSourceNode *XReportDataSourceNode::childAt(int i) const
{
    return i >= 0 && i < childCount() ? m_children[size_t(i)].get() : nullptr;
}

void XReportDataSourceNode::clearChildren()
{
    // Each child takes its own children with it.
    const std::vector<std::unique_ptr<XReportDataSourceNode>> children = std::move(m_children);
    // The old nodes sit in the local vector and die when the function returns, after the cursor
    // and the cached pointer into them have been reset. Their destructors call this method again
    // for the level below.
    m_children.clear();
    m_lastFound = nullptr;
    m_currentChild = 0;
}

// ---------------------------------------------------------------------------
// Building

bool XReportDataSourceNode::buildTree(const QHash<QString, XReportDataSource *> &sources, QString *failedId)
{
    // Checked before anything is placed, so this failure leaves the tree as it was. Existing
    // children are not cleared at the start: call clearChildren() before building a second time.
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it) {
        XReportDataSource *ds = it.value();
        if (ds && ds->openRole() == XReportDataSource::Child && !sources.contains(ds->parentID())) {
            if (failedId)
                *failedId = ds->id();
            return false;
        }
    }

    // Sources are placed in the order of their ids, so sibling sources open
    // and step in the same order on every run.
    QStringList ids = sources.keys();
    ids.sort();
    QList<XReportDataSource *> ordered;
    QSet<XReportDataSource *> pending;
    for (const QString &id : qAsConst(ids)) {
        XReportDataSource *ds = sources.value(id);
        // A source listed under two ids is placed once, at the first id in sorted order.
        if (ds && !pending.contains(ds)) {
            ordered.append(ds);
            pending.insert(ds);
        }
    }
    // Each pass places the sources whose master is already in the tree. If a is a child of b, b a
    // child of c, and c has role begin, the first pass places c, the second b and the third a. A
    // pass that settles nothing ends the loop, so it cannot run forever.
    while (!pending.isEmpty()) {
        bool progress = false;
        for (XReportDataSource *ds : qAsConst(ordered)) {
            if (!pending.contains(ds))
                continue;
            const int role = ds->openRole();
            if (role == XReportDataSource::Begin || role == XReportDataSource::Child) {
                if (place(ds)) {
                    pending.remove(ds);
                    progress = true;
                }
            } else {
                // Sources with another role get no node but count as settled. A child naming one
                // of them as master stays pending and makes the build fail.
                pending.remove(ds);
                progress = true;
            }
        }
        if (!progress) {
            // What is left names masters that are never placed: masters
            // naming each other, or a master outside the tree.
            if (failedId) {
                QStringList unplaced;
                for (XReportDataSource *ds : qAsConst(pending))
                    unplaced.append(ds->id());
                // Sorted because the set has no fixed order: the same input then reports the same
                // id, the lowest one.
                unplaced.sort();
                *failedId = unplaced.value(0);
            }
            clearChildren();
            return false;
        }
    }
    return true;
}

bool XReportDataSourceNode::place(XReportDataSource *dataSource)
{
    switch (dataSource->openRole()) {
    case XReportDataSource::Begin:
        m_children.push_back(std::make_unique<XReportDataSourceNode>(m_director, dataSource, this));
        return true;
    case XReportDataSource::Child:
        return placeChild(dataSource);
    default:
        return false;
    }
}

// Searches depth first for the node whose source has the wanted id. False means that the master is
// not placed yet, and buildTree() tries again in its next pass.
bool XReportDataSourceNode::placeChild(XReportDataSource *dataSource)
{
    for (const auto &child : m_children) {
        if (child->m_dataSource && child->m_dataSource->id() == dataSource->parentID()) {
            child->m_children.push_back(std::make_unique<XReportDataSourceNode>(m_director, dataSource, child.get()));
            return true;
        }
        if (child->placeChild(dataSource))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Refreshing

bool XReportDataSourceNode::refreshAll(QString *failedId)
{
    return refresh(First, this, failedId);
}

bool XReportDataSourceNode::openSource(XReportDataSource *dataSource)
{
    // With a director, opening is left entirely to it; the rules below apply only without one.
    if (m_director)
        return m_director->openDataSource(dataSource);
    dataSource->evaluate(nullptr);
    if (!dataSource->open())
        return false;
    // Having no rows is an error only for a begin source that does not allow it. An empty detail
    // is accepted, since a master row may have no matching rows.
    if (dataSource->openRole() == XReportDataSource::Begin && !dataSource->allowEmpty()
        && dataSource->rowCount() == 0)
        return false;
    // A row count of -1, the base class default, also gets here and is positioned.
    if (dataSource->rowCount() != 0)
        dataSource->first();
    return true;
}

XReportEvaluator *XReportDataSourceNode::runEvaluator() const
{
    if (m_director)
        return m_director->evaluator();
    return nullptr;
}

// Refreshes a node and then everything below it, stopping at the first source that fails. The root
// has no source, so for it only the recursion runs.
bool XReportDataSourceNode::refresh(int mode, XReportDataSourceNode *node, QString *failedId)
{
    bool result = true;
    if (XReportDataSource *ds = node->m_dataSource) {
        XReportDataSourceNode *parent = node->m_parent;
        if (parent && parent->m_dataSource) {
            XReportDataSource *master = parent->m_dataSource;
            // The key must be in place before evaluate(), reQuery() or opening, as these work for
            // the master's current row.
            ds->setForeignKeyValue(master->value(master->primaryKeyColumn(), nullptr, -1).toString());
        }
        if (ds->isOpened()) {
            ds->evaluate(runEvaluator());
            if (!ds->reQuery()) {
                result = false;
            } else {
                const bool positioned = (mode == Previous || mode == Last) ? ds->last() : ds->first();
                // The positioning call is made in either case, but its failure counts only if the
                // source may not be empty.
                result = ds->allowEmpty() ? true : positioned;
            }
        } else {
            result = openSource(ds);
        }
        if (!result) {
            if (failedId)
                *failedId = ds->id();
            return false;
        }
    }
    // A refreshed master starts its details over.
    if (!node->m_children.empty())
        node->m_currentChild = (mode == Previous || mode == Last) ? node->childCount() - 1 : 0;
    for (const auto &child : node->m_children) {
        result = refresh(mode, child.get(), failedId);
        if (!result)
            return false;
    }
    return result;
}

bool XReportDataSourceNode::refreshChildren(int mode)
{
    bool result = true;
    for (const auto &child : m_children) {
        // Unlike refresh(), this goes on after a failure, so one failing detail does not keep its
        // siblings on the old master row.
        if (!refresh(mode, child.get()))
            result = false;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Stepping

bool XReportDataSourceNode::sourceStep(XReportDataSource *dataSource, int mode)
{
    switch (mode) {
    case Next:
        return dataSource->next();
    case Previous:
        return dataSource->previous();
    case First:
        return dataSource->first();
    case Last:
        return dataSource->last();
    default:
        return false;
    }
}

bool XReportDataSourceNode::positionFromChildren(XReportDataSourceNode *node, int mode)
{
    const int count = node->childCount();
    if (count == 0)
        return false;
    // Tries the current detail first, then the one at the mode's end. With three details, index 1
    // and mode Last, it tries 1 and then 2; with index 2 it tries that one only once.
    const int index = node->m_currentChild;
    if (index >= 0 && index < count && step(node->childAt(index), mode))
        return true;
    // One more try on the detail the mode starts from; a detail that cannot
    // be positioned (no rows) ends the attempt.
    const int fallback = mode == First ? 0 : count - 1;
    node->m_currentChild = fallback;
    if (fallback != index && step(node->childAt(fallback), mode))
        return true;
    return false;
}

// Moves the combined cursor by one position; the node's own source moves only if no detail could.
// Take a master with details A and B of two rows each, all on their first row: three Next calls
// move A to row 2, then B to row 2, then the master to its second row with A and B refreshed.
bool XReportDataSourceNode::step(XReportDataSourceNode *node, int mode)
{
    XReportDataSource *ds = node->m_dataSource;
    if (!ds)
        return false;

    bool stepped = false;
    const int count = node->childCount();
    if (mode == Next || mode == Previous) {
        // A reference, so the detail that moved is remembered for the next call.
        int &index = node->m_currentChild;
        while (index >= 0 && index < count) {
            if (step(node->childAt(index), mode)) {
                stepped = true;
                break;
            }
            index += mode == Next ? 1 : -1;
        }
        // The loop leaves the index one past the end, so it is pulled back to a valid detail. With
        // no details, count - 1 is -1 and qMax keeps the index at 0.
        if (mode == Next && index > count - 1)
            index = qMax(0, count - 1);
        if (mode == Previous && index < 0)
            index = 0;
    } else {
        stepped = positionFromChildren(node, mode);
    }
    if (stepped)
        return true;

    if (!sourceStep(ds, mode))
        return false;
    if (count > 0) {
        // The master moved: every detail follows the new row, starting from
        // the first detail (moving forward) or the last (moving back).
        node->m_currentChild = (mode == Next || mode == First) ? 0 : count - 1;
        // The result is ignored on purpose of the return value: the master has moved, so the step
        // counts even if a detail has no rows.
        node->refreshChildren(mode);
    }
    return true;
}

XReportDataSourceNode *XReportDataSourceNode::find(XReportDataSource *dataSource)
{
    if (m_dataSource == dataSource)
        return this;
    // The cached node saves the search when the same source is stepped repeatedly. It cannot
    // dangle, because child nodes are removed only by clearChildren(), which resets it.
    if (m_lastFound && m_lastFound->m_dataSource == dataSource)
        return m_lastFound;
    for (const auto &child : m_children) {
        if (child->m_dataSource == dataSource) {
            m_lastFound = child.get();
            return child.get();
        }
    }
    return nullptr;
}

bool XReportDataSourceNode::first(XReportDataSource *dataSource)
{
    XReportDataSourceNode *node = find(dataSource);
    // A null source finds the root itself, which has no source to step, hence the second test.
    // next() and previous() leave that test to step().
    return node && node->m_dataSource ? step(node, First) : false;
}

bool XReportDataSourceNode::last(XReportDataSource *dataSource)
{
    XReportDataSourceNode *node = find(dataSource);
    return node && node->m_dataSource ? step(node, Last) : false;
}

bool XReportDataSourceNode::next(XReportDataSource *dataSource)
{
    XReportDataSourceNode *node = find(dataSource);
    return node ? step(node, Next) : false;
}

bool XReportDataSourceNode::previous(XReportDataSource *dataSource)
{
    XReportDataSourceNode *node = find(dataSource);
    return node ? step(node, Previous) : false;
}
