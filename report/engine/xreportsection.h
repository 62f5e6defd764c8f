/*
 * Describes one band of a report: its kind, height, page-break rules, print condition and links to
 * a group and a data source, together with the items and groups it owns. Most of it is plain state
 * that the section renderer reads to decide whether the band prints, whether it fits on the page
 * and how its items are laid out. Items enter through addReportItem, which also links them back to
 * the band, and are deleted with it. The snapping functions serve placement on a grid and have no
 * part in printing.
 */
#pragma once

#include <QGraphicsScene>
#include <QList>
#include <QPointF>
#include <QString>

class XReportItem;
class XReportGroup;
class XReportDataSource;

// One band of a report and the container of the items printed in it.
class XReportSection : public QGraphicsScene
{
    Q_OBJECT
public:
    // type is stored as a plain int, so these numbers are the values that setType takes.
    enum SectionType {
        PageHeader = 0,
        PageFooter = 1,
        GroupHeader = 2,
        GroupFooter = 3,
        Detail = 4,
        ReportHeader = 5,
        ReportFooter = 6,
        Untyped = 7
    };

    explicit XReportSection(QObject *parent = nullptr);
    // Deletes every item and every group.
    ~XReportSection() override;

    bool snapHorizontal() const { return m_snapHorizontal; }
    void setSnapHorizontal(bool on) { m_snapHorizontal = on; }
    bool snapVertical() const { return m_snapVertical; }
    void setSnapVertical(bool on) { m_snapVertical = on; }
    int gridWidth() const { return m_gridWidth; }
    void setGridWidth(int w) { m_gridWidth = w; }
    int gridHeight() const { return m_gridHeight; }
    void setGridHeight(int h) { m_gridHeight = h; }

    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    // 0 "so", 1 "spd", 2 orphaned tolerance.
    int breakRole() const { return m_breakRole; }
    void setBreakRole(int role) { m_breakRole = role; }
    // Height of the band in millimetres.
    double heightMM() const { return m_height; }
    void setHeightMM(double h) { m_height = h; }
    // Extra room in millimetres that must be left below the band for it to fit; it counts with
    // break role 2 alone.
    double orphanedTolerance() const { return m_orphanedTolerance; }
    void setOrphanedTolerance(double t) { m_orphanedTolerance = t; }
    bool closingFootersDone() const { return m_closingFootersDone; }
    void setClosingFootersDone(bool on) { m_closingFootersDone = on; }
    // On, the items are grouped into zones and the height follows from their contents; off,
    // heightMM is used.
    bool autoHeight() const { return m_autoHeight; }
    void setAutoHeight(bool on) { m_autoHeight = on; }
    // Applies to a band of fixed height without items, which then takes up no room on the page.
    bool hideIfBlank() const { return m_hideIfBlank; }
    void setHideIfBlank(bool on) { m_hideIfBlank = on; }
    bool isReprinted() const { return m_reprinted; }
    void setReprinted(bool on) { m_reprinted = on; }
    QString id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    // Name of the XML element the section was read from.
    QString tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    QString dataSourceID() const { return m_dataSourceID; }
    void setDataSourceID(const QString &id) { m_dataSourceID = id; }
    QString dataSource2ID() const { return m_dataSource2ID; }
    void setDataSource2ID(const QString &id) { m_dataSource2ID = id; }
    // Ascending keys give the order of the bands in a report.
    int orderKey() const { return m_orderKey; }
    void setOrderKey(int key) { m_orderKey = key; }
    QString pageBreakExpression() const { return m_pageBreakExpression; }
    void setPageBreakExpression(const QString &exp) { m_pageBreakExpression = exp; }
    bool startsOnNewPage() const { return m_startsOnNewPage; }
    void setStartsOnNewPage(bool on) { m_startsOnNewPage = on; }
    // An empty expression means the band prints without a condition.
    QString printWhen() const { return m_printWhen; }
    void setPrintWhen(const QString &exp) { m_printWhen = exp; }
    XReportGroup *group() const { return m_group; }
    void setGroup(XReportGroup *group) { m_group = group; }
    bool anchorToPageFooter() const { return m_anchorToPageFooter; }
    void setAnchorToPageFooter(bool on) { m_anchorToPageFooter = on; }
    // Takes effect for a group header in the second pass: if the first pass recorded a page break
    // right after it, the break is made before it instead.
    bool notAlone() const { return m_notAlone; }
    void setNotAlone(bool on) { m_notAlone = on; }
    QString htmlOptions() const { return m_htmlOptions; }
    void setHtmlOptions(const QString &opt) { m_htmlOptions = opt; }
    // Not owned; the destructor leaves the source alone.
    XReportDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(XReportDataSource *ds) { m_dataSource = ds; }

    // The items of the band in document order; owned.
    const QList<XReportItem *> &reportItems() const { return m_items; }
    // Groups of a detail, outermost first; owned.
    QList<XReportGroup *> &groups() { return m_groups; }
    // The non-const overload above hands out the list itself, so a group appended there is deleted
    // with the band.
    const QList<XReportGroup *> &groups() const { return m_groups; }

    // Snaps each axis by its own switch and grid size. With snapping off the coordinates still
    // lose their fraction.
    QPointF snapToGrid(const QPointF &p) const;
    double snapX(double x) const;
    double snapY(double y) const;

    // Does nothing here, and addReportItem does not call it; an override has to be called by the
    // code that adds the item.
    virtual void beforeAddItem(XReportItem *item);
    // Makes this section the item's section and appends the item.
    virtual void addReportItem(XReportItem *item);
    // Both move notifications do nothing unless a subclass overrides them.
    virtual void itemsMoved();
    virtual void itemMoved(XReportItem *item);

private:
    bool m_snapHorizontal = false;
    bool m_snapVertical = false;
    // Zero or a negative value turns snapping off for that axis, which also keeps the division by
    // the grid size valid.
    int m_gridWidth = 6;
    int m_gridHeight = 6;
    int m_type = Untyped;
    int m_breakRole = 0;
    double m_height = 10.0;
    double m_orphanedTolerance = 0.0;
    bool m_closingFootersDone = false;
    bool m_autoHeight = false;
    bool m_hideIfBlank = false;
    bool m_reprinted = false;
    QString m_id;
    QString m_tag;
    QString m_dataSourceID;
    QString m_dataSource2ID;
    // Bands without a key of their own sort before those with keys from 0 up.
    int m_orderKey = -1;
    QString m_pageBreakExpression;
    bool m_startsOnNewPage = false;
    QString m_printWhen;
    XReportGroup *m_group = nullptr;
    bool m_anchorToPageFooter = false;
    bool m_notAlone = false;
    QString m_htmlOptions;
    XReportDataSource *m_dataSource = nullptr;
    // Deleted in the destructor body, before the scene base class is torn down.
    QList<XReportItem *> m_items;
    QList<XReportGroup *> m_groups;
};
