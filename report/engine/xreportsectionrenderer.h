#pragma once

#include <QList>
#include <QMap>

class XReportDirector;
class XReportSection;
class XReportItem;
class XReportOutput;
class XReportEvaluator;

// Prints one band at the director's paint position: print condition, fit
// test, zones of auto-height bands, breaking items across pages. Made on
// the stack for each band.
class XReportSectionRenderer
{
public:
    // A vertical group of items of an auto-height band that grows with its
    // content.
    struct Zone
    {
        int id = 0;
        double top = 0.0;
        double bottom = 0.0;
        double offset = 0.0;
        bool used = false;
        bool fits = false;
        QList<XReportItem *> items;
    };

    explicit XReportSectionRenderer(XReportDirector *director);

    // False when the band did not fit (or could not be printed).
    bool renderSection(XReportSection *section);
    // Prints the page footer at the position the director has set; always
    // true.
    bool renderPageFooter(XReportSection *section);

    bool fitsOnPage(double height);
    bool layoutZones();
    bool renderZonesBreaking();
    bool renderZonesFlowing();
    void renderFixedItems();
    bool fitZone(Zone &zone);
    void renderZone(Zone &zone);
    bool renderZoneFlowing(Zone &zone);
    void paintItem(XReportItem *item);
    void recordPageMark(double height);
    void checkNotAlone();

    double zoneHeight() const { return m_zoneHeight; }
    const QMap<int, Zone> &zones() const { return m_zones; }

private:
    XReportOutput *output() const;
    XReportEvaluator *evaluator() const;
    double zoneSpacing() const;

    XReportDirector *m_director;
    XReportSection *m_section = nullptr;
    double m_zoneHeight = 0.0;
    int m_zoneBreakMode = 0;
    bool m_breaking = false;
    QMap<int, Zone> m_zones;
};
