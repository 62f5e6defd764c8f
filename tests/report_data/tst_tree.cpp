// Master-detail relation tree over in-memory sources.

#include "datatest.h"

#include "xreportdatasourcenode.h"

#include <QtTest>

// Builds a tree of master and detail sources from their parent IDs and checks how it is walked,
// using in-memory sources that record the keys they are queried with. buildTree places the
// sources, refreshAll opens them and settles on the first position, and then next, previous, first
// and last are called on the root with the top master as argument. A step moves the deepest detail
// first and turns to its master when the detail runs out, which then queries the detail again with
// the new key. Further tests cover sources that cannot be placed, empty details and two details
// under one master.
class TestRelationTree : public QObject
{
    Q_OBJECT

private slots:
    void walkForward();
    void walkBackward();
    void firstMovesOnlyTheDetail();
    void threeLevels_data();
    void threeLevels();
    void unplaceable_data();
    void unplaceable();
    void groupAndSubSourcesStayOut();
    void emptyDetailEnds();
    void emptyDetailNotAllowed();
    void severalDetails();
};

namespace {

typedef QList<QVariantList> Rows;

// Masters 1, 2, 3 with details for 1 (a, b) and 3 (c).
struct MasterDetail
{
    // The last argument of the detail is the column matched against the master's key, here column
    // 0. The hash keeps the addresses of the two members, so the fixture must stay in place while
    // the tree is in use.
    MasterDetail()
        : master(QStringLiteral("m"), XReportDataSource::Begin,
                 Rows{{1, QStringLiteral("one")}, {2, QStringLiteral("two")}, {3, QStringLiteral("three")}})
        , detail(QStringLiteral("c"), XReportDataSource::Child,
                 Rows{{1, QStringLiteral("a")}, {1, QStringLiteral("b")}, {3, QStringLiteral("c")}}, 0)
        , root(nullptr, nullptr, nullptr)
    {
        detail.setParentID(QStringLiteral("m"));
        sources.insert(master.id(), &master);
        sources.insert(detail.id(), &detail);
    }
    // A source without a current row shows as a dash, so master 2, which has no details, reads
    // two/-.
    QString pair() { return master.current() + QLatin1Char('/') + detail.current(); }

    MemSource master;
    MemSource detail;
    QHash<QString, XReportDataSource *> sources;
    XReportDataSourceNode root;
};

// The node passed in counts too: a root with one master and one detail gives 3.
int countNodes(const XReportDataSourceNode *node)
{
    int n = 1;
    for (int i = 0; i < node->childCount(); ++i)
        n += countNodes(node->childAt(i));
    return n;
}

}

void TestRelationTree::walkForward()
{
    MasterDetail t;
    QVERIFY(t.root.buildTree(t.sources));
    QCOMPARE(t.root.childCount(), 1);
    QCOMPARE(t.root.childAt(0)->dataSource(), &t.master);
    QCOMPARE(t.root.childAt(0)->childAt(0)->dataSource(), &t.detail);
    // An index outside the children, on either side, gives null rather than a node.
    QVERIFY(!t.root.childAt(1));
    QVERIFY(!t.root.childAt(-1));
    QVERIFY(t.root.refreshAll());
    QVERIFY(t.master.isOpened() && t.detail.isOpened());
    // refreshAll has already settled on the first pair, so it is noted before the first step;
    // starting with next would lose one/a.
    QStringList walk{t.pair()};
    while (t.root.next(&t.master))
        walk << t.pair();
    // A master without details still takes one step of its own. The failing next at the end leaves
    // the position on three/c.
    QCOMPARE(walk, (QStringList{"one/a", "one/b", "two/-", "three/c"}));
    // The detail was queried with each master key in turn.
    QCOMPARE(t.detail.keysQueried, (QStringList{"1", "2", "3"}));
    QCOMPARE(t.pair(), QStringLiteral("three/c"));
}

void TestRelationTree::walkBackward()
{
    MasterDetail t;
    QVERIFY(t.root.buildTree(t.sources));
    QVERIFY(t.root.refreshAll());
    QVERIFY(t.root.last(&t.master));
    // last moves the detail only; the master goes to its last row by itself.
    QCOMPARE(t.pair(), QStringLiteral("one/b"));
    // Runs to the end so that the walk back starts from the last pair.
    while (t.root.next(&t.master)) {
    }
    QStringList walk{t.pair()};
    while (t.root.previous(&t.master))
        walk << t.pair();
    // Going back enters a master at its last detail: from two/- the step leads to one/b, not
    // one/a.
    QCOMPARE(walk, (QStringList{"three/c", "two/-", "one/b", "one/a"}));
}

void TestRelationTree::firstMovesOnlyTheDetail()
{
    MasterDetail t;
    QVERIFY(t.root.buildTree(t.sources));
    QVERIFY(t.root.refreshAll());
    QVERIFY(t.root.next(&t.master));
    QCOMPARE(t.pair(), QStringLiteral("one/b"));
    QVERIFY(t.root.first(&t.master));
    QCOMPARE(t.pair(), QStringLiteral("one/a"));
    QVERIFY(t.root.next(&t.master));
    QVERIFY(t.root.next(&t.master));
    QVERIFY(t.root.next(&t.master));
    QCOMPARE(t.pair(), QStringLiteral("three/c"));
    // The three steps above lead from one/a over one/b and two/- to three/c. Had first moved the
    // master as well, the pair would now read one/a.
    QVERIFY(t.root.first(&t.master));
    QCOMPARE(t.pair(), QStringLiteral("three/c"));
    // The detail is not a source directly under the root.
    QVERIFY(!t.root.next(&t.detail));
    QVERIFY(!t.root.first(&t.detail));
}

// The IDs are listed from the top down: master, its detail, and the detail of that detail.
void TestRelationTree::threeLevels_data()
{
    QTest::addColumn<QStringList>("ids");
    // Different ids give different hash orders.
    QTest::newRow("m c d") << QStringList{"m", "c", "d"};
    QTest::newRow("a b c") << QStringList{"a", "b", "c"};
    QTest::newRow("z y x") << QStringList{"z", "y", "x"};
    QTest::newRow("orders lines parts") << QStringList{"orders", "lines", "parts"};
    QTest::newRow("q1 w2 e3") << QStringList{"q1", "w2", "e3"};
}

void TestRelationTree::threeLevels()
{
    QFETCH(QStringList, ids);
    MemSource m(ids[0], XReportDataSource::Begin, Rows{{1, "m1"}, {2, "m2"}});
    MemSource c(ids[1], XReportDataSource::Child, Rows{{1, "c1"}, {1, "c2"}, {2, "c3"}}, 0);
    // The detail of c is keyed by c's column 1 (its name).
    MemSource d(ids[2], XReportDataSource::Child, Rows{{"c1", "d1"}, {"c2", "d2"}, {"c2", "d3"}, {"c3", "d4"}}, 0);
    c.setParentID(ids[0]);
    // Makes c pass on its name instead of its number as the key for d, so that row c2 selects d2
    // and d3.
    c.setPrimaryKeyColumn(1);
    d.setParentID(ids[1]);
    QHash<QString, XReportDataSource *> sources{{m.id(), &m}, {c.id(), &c}, {d.id(), &d}};
    XReportDataSourceNode root(nullptr, nullptr, nullptr);
    QVERIFY(root.buildTree(sources));
    QCOMPARE(countNodes(&root), 4);
    XReportDataSourceNode *mn = root.childAt(0);
    QVERIFY(mn && mn->dataSource() == &m && mn->parentNode() == &root);
    QVERIFY(mn->childCount() == 1 && mn->childAt(0)->dataSource() == &c);
    QVERIFY(mn->childAt(0)->childCount() == 1 && mn->childAt(0)->childAt(0)->dataSource() == &d);

    QVERIFY(root.refreshAll());
    QStringList walk{m.current() + c.current() + d.current()};
    // Within m1, c goes from c1 to c2, and d then yields two rows before the master moves: m1c2d2,
    // m1c2d3. Only after that does m2 follow, with c3 and d4.
    while (root.next(&m))
        walk << m.current() + c.current() + d.current();
    QCOMPARE(walk, (QStringList{"m1c1d1", "m1c2d2", "m1c2d3", "m2c3d4"}));
    root.clearChildren();
    QCOMPARE(root.childCount(), 0);
}

// In the cycle case neither c nor e can be placed; c is the one expected to be reported.
void TestRelationTree::unplaceable_data()
{
    QTest::addColumn<QString>("case_");
    QTest::addColumn<QString>("failedId");
    QTest::newRow("misspelt master") << "misspelt" << "c";
    QTest::newRow("masters naming each other") << "cycle" << "c";
    QTest::newRow("master is a group source") << "group" << "c";
    QTest::newRow("master is a sub source") << "sub" << "c";
}

void TestRelationTree::unplaceable()
{
    QFETCH(QString, case_);
    QFETCH(QString, failedId);
    MemSource m(QStringLiteral("m"), XReportDataSource::Begin, Rows{{1}});
    MemSource c(QStringLiteral("c"), XReportDataSource::Child, Rows{{1}}, 0);
    MemSource e(QStringLiteral("e"), XReportDataSource::Child, Rows{{1}}, 0);
    QHash<QString, XReportDataSource *> sources{{m.id(), &m}, {c.id(), &c}};
    if (case_ == QLatin1String("misspelt")) {
        // IDs are compared with case, so M does not find the source m.
        c.setParentID(QStringLiteral("M"));
    } else if (case_ == QLatin1String("cycle")) {
        c.setParentID(QStringLiteral("e"));
        e.setParentID(QStringLiteral("c"));
        sources.insert(e.id(), &e);
    } else {
        // The master is still in the hash, but its role keeps it out of the tree, which leaves c
        // without a parent node there.
        m.setOpenRole(case_ == QLatin1String("group") ? XReportDataSource::Group : XReportDataSource::Sub);
        c.setParentID(QStringLiteral("m"));
    }
    XReportDataSourceNode root(nullptr, nullptr, nullptr);
    QString failed;
    QVERIFY(!root.buildTree(sources, &failed));
    QCOMPARE(failed, failedId);
    // A failed build leaves the root empty, even where m could have been placed without c.
    QCOMPARE(root.childCount(), 0);
}

void TestRelationTree::groupAndSubSourcesStayOut()
{
    MemSource m(QStringLiteral("m"), XReportDataSource::Begin, Rows{{1}, {2}});
    MemSource g(QStringLiteral("g"), XReportDataSource::Group, Rows{{1}});
    MemSource s(QStringLiteral("s"), XReportDataSource::Sub, Rows{{1}});
    QHash<QString, XReportDataSource *> sources{{m.id(), &m}, {g.id(), &g}, {s.id(), &s}};
    XReportDataSourceNode root(nullptr, nullptr, nullptr);
    QVERIFY(root.buildTree(sources));
    // The root and m: g and s get no node, so refreshAll does not open them and next refuses them
    // below.
    QCOMPARE(countNodes(&root), 2);
    QVERIFY(root.refreshAll());
    QVERIFY(!g.isOpened() && !s.isOpened());
    QVERIFY(!root.next(&g));
    QVERIFY(!root.next(&s));
    QVERIFY(root.next(&m));
    QVERIFY(!root.next(&m));
    QVERIFY(root.find(&m));
    QVERIFY(!root.find(&g));
}

// Key 9 matches neither master, so the detail is empty on both rows.
void TestRelationTree::emptyDetailEnds()
{
    // A master whose rows have no details at all.
    MemSource m(QStringLiteral("m"), XReportDataSource::Begin, Rows{{1, "one"}, {2, "two"}});
    MemSource c(QStringLiteral("c"), XReportDataSource::Child, Rows{{9, "x"}}, 0);
    c.setParentID(QStringLiteral("m"));
    QHash<QString, XReportDataSource *> sources{{m.id(), &m}, {c.id(), &c}};
    XReportDataSourceNode root(nullptr, nullptr, nullptr);
    QVERIFY(root.buildTree(sources));
    QVERIFY(root.refreshAll());
    // Counting starts after the refresh, so the limit of 20 below covers just the calls made by
    // first and last. It would catch a search that keeps asking the empty detail.
    c.calls = 0;
    // Positioning an empty detail ends the attempt; the master is positioned.
    QVERIFY(root.first(&m));
    // With rows in the detail, last leaves the master where it is, as walkBackward shows. Here the
    // detail has none, and the master itself goes to its last row.
    QVERIFY(root.last(&m));
    QCOMPARE(m.current(), QStringLiteral("two"));
    QVERIFY(c.calls < 20);
    QVERIFY(root.first(&m));
    QCOMPARE(m.current(), QStringLiteral("one"));
    QStringList walk{m.current() + c.current()};
    while (root.next(&m)) {
        walk << m.current() + c.current();
        QVERIFY(walk.size() < 10);
    }
    QCOMPARE(walk, (QStringList{"one-", "two-"}));
    // The way back is added to the same list, which ended in two-. The last entry is one- only if
    // previous really moved the master; the size limit stops a walk that never ends.
    while (root.previous(&m)) {
        walk << m.current() + c.current();
        QVERIFY(walk.size() < 10);
    }
    QCOMPARE(walk.last(), QStringLiteral("one-"));
}

void TestRelationTree::emptyDetailNotAllowed()
{
    // The row with key 2 comes first on purpose: it has no detail, so the refresh lands on an
    // empty one at once. The later row with key 1 does not help when empty details are forbidden.
    MemSource m(QStringLiteral("m"), XReportDataSource::Begin, Rows{{2, "two"}, {1, "one"}});
    MemSource c(QStringLiteral("c"), XReportDataSource::Child, Rows{{1, "a"}}, 0);
    c.setParentID(QStringLiteral("m"));
    QHash<QString, XReportDataSource *> sources{{m.id(), &m}, {c.id(), &c}};
    XReportDataSourceNode root(nullptr, nullptr, nullptr);
    QVERIFY(root.buildTree(sources));
    QVERIFY(root.refreshAll());
    // Allowed to be empty (the default): a refresh goes on.
    QVERIFY(root.refreshAll());
    c.setAllowEmpty(false);
    QString failed;
    QVERIFY(!root.refreshAll(&failed));
    QCOMPARE(failed, QStringLiteral("c"));
}

void TestRelationTree::severalDetails()
{
    // Two details under one master: after the master moves, both follow the
    // new row and are visited from the first one.
    MemSource m(QStringLiteral("m"), XReportDataSource::Begin, Rows{{1, "one"}, {2, "two"}});
    MemSource c(QStringLiteral("c"), XReportDataSource::Child, Rows{{1, "c1"}, {2, "c2"}, {2, "c3"}}, 0);
    MemSource e(QStringLiteral("e"), XReportDataSource::Child, Rows{{1, "e1"}, {1, "e2"}, {2, "e3"}}, 0);
    c.setParentID(QStringLiteral("m"));
    e.setParentID(QStringLiteral("m"));
    QHash<QString, XReportDataSource *> sources{{m.id(), &m}, {c.id(), &c}, {e.id(), &e}};
    XReportDataSourceNode root(nullptr, nullptr, nullptr);
    QVERIFY(root.buildTree(sources));
    // Both details sit side by side under m, not one below the other.
    QCOMPARE(root.childAt(0)->childCount(), 2);
    QVERIFY(root.refreshAll());
    QStringList walk;
    int guard = 0;
    // next runs before the counter, so guard counts the steps that succeeded. A walk that does not
    // end stops at 20 and fails the check after the loop.
    while (root.next(&m) && ++guard < 20)
        walk << m.current();
    QVERIFY(guard < 20);
    // The order and number of visits with two details are left open; what counts is that the
    // second master is reached and both details were last queried with its key.
    QCOMPARE(walk.count(QStringLiteral("two")) >= 1, true);
    QCOMPARE(c.keysQueried.last(), QStringLiteral("2"));
    QCOMPARE(e.keysQueried.last(), QStringLiteral("2"));
    QCOMPARE(m.current(), QStringLiteral("two"));
}

// Returns the result of qExec, which is 0 when all tests pass.
int runTreeTests(int argc, char **argv)
{
    TestRelationTree t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_tree.moc"
