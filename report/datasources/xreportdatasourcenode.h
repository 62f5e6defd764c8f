#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class XReportDirector;
class XReportDataSource;
class XReportEvaluator;

// One node of the master-detail relation tree of a run. The root has no
// data source; sources with open role begin hang under it, sources with
// open role child under their master's node. Stepping a master first walks
// the rows of its current detail; only when the detail is exhausted does
// the master move on, and its details are re-queried with the master's key
// value (its value in the primary key column) for the new row.
class XReportDataSourceNode
{
public:
    // Step modes; each maps to the source operation of the same name.
    enum Mode { Next = 0, Previous = 1, First = 2, Last = 3 };

    // Without a director (tools, tests) the tree opens sources itself and
    // evaluates them without an evaluator.
    XReportDataSourceNode(XReportDirector *director, XReportDataSource *dataSource, XReportDataSourceNode *parentNode);
    ~XReportDataSourceNode();

    XReportDataSourceNode(const XReportDataSourceNode &) = delete;
    XReportDataSourceNode &operator=(const XReportDataSourceNode &) = delete;

    int childCount() const { return int(m_children.size()); }
    XReportDataSourceNode *childAt(int i) const;
    XReportDataSourceNode *parentNode() const { return m_parent; }
    XReportDataSource *dataSource() const { return m_dataSource; }
    XReportDirector *director() const { return m_director; }
    int currentChild() const { return m_currentChild; }
    // Deletes every child node, depth first.
    void clearChildren();

    // Places the sources below this node. False, with nothing placed, when
    // a child names a master that is not among them, or when some sources
    // can never be placed (masters naming each other, a master that is a
    // group or sub source); failedId then names the offending source.
    bool buildTree(const QHash<QString, XReportDataSource *> &sources, QString *failedId = nullptr);
    // Re-queries (or opens) and positions every placed source on its first
    // row; failedId names the source that failed.
    bool refreshAll(QString *failedId = nullptr);

    // The combined cursor, called on the root with a source placed directly
    // under it; false for any other source.
    bool first(XReportDataSource *dataSource);
    bool last(XReportDataSource *dataSource);
    bool next(XReportDataSource *dataSource);
    bool previous(XReportDataSource *dataSource);

    // This node or one of its direct children whose source is the given one.
    XReportDataSourceNode *find(XReportDataSource *dataSource);

private:
    bool place(XReportDataSource *dataSource);
    bool placeChild(XReportDataSource *dataSource);
    bool refresh(int mode, XReportDataSourceNode *node, QString *failedId = nullptr);
    bool refreshChildren(int mode);
    bool step(XReportDataSourceNode *node, int mode);
    bool positionFromChildren(XReportDataSourceNode *node, int mode);
    bool openSource(XReportDataSource *dataSource);
    XReportEvaluator *runEvaluator() const;
    static bool sourceStep(XReportDataSource *dataSource, int mode);

    XReportDataSourceNode *m_parent;
    XReportDataSource *m_dataSource;
    XReportDirector *m_director;
    int m_currentChild = 0;
    XReportDataSourceNode *m_lastFound = nullptr;
    std::vector<std::unique_ptr<XReportDataSourceNode>> m_children;
};
