#pragma once

// The master/detail relation tree of one run of the director: data sources
// with open role "begin" hang under the root, sources with open role
// "child" under their master. Stepping a master first walks the rows of its
// current detail; only when the detail is exhausted does the master move on
// and the detail get re-queried with the master's key value.
//
// Private to the engine: the director is its only user.

#include <QHash>
#include <QList>
#include <QString>

class XReportDirector;
class XReportDataSource;

class XReportRelationTree
{
public:
    enum Mode { Next = 0, Previous = 1, First = 2, Last = 3 };

    XReportRelationTree(XReportDirector *director, XReportDataSource *ds, XReportRelationTree *parent);
    ~XReportRelationTree();

    int childCount() const { return m_children.size(); }
    XReportRelationTree *childAt(int i) const;
    XReportDataSource *dataSource() const { return m_ds; }
    void clearChildren();

    // Places the sources; false when a child names a master that is not
    // among them, or when masters can never be placed (a cycle, or a
    // master that is not in the tree). failedId then names the source.
    bool buildTree(const QHash<QString, XReportDataSource *> &sources, QString *failedId = nullptr);
    // Re-queries and positions every placed source; failedId names the
    // source that failed.
    bool refreshAll(QString *failedId = nullptr);

    // The combined cursor, on the root, for a source placed directly under it.
    bool first(XReportDataSource *ds);
    bool last(XReportDataSource *ds);
    bool next(XReportDataSource *ds);
    bool previous(XReportDataSource *ds);

    XReportRelationTree *find(XReportDataSource *ds);

private:
    bool place(XReportDataSource *ds);
    bool placeChild(XReportDataSource *ds);
    bool refresh(int mode, XReportRelationTree *node, QString *failedId);
    bool step(XReportRelationTree *node, int mode);
    bool position(int mode);
    static bool sourceStep(XReportDataSource *ds, int mode);

    XReportDirector *m_director;
    XReportDataSource *m_ds;
    XReportRelationTree *m_parent;
    int m_currentChild = 0;
    XReportRelationTree *m_lastFound = nullptr;
    QList<XReportRelationTree *> m_children;
};
