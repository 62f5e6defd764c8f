#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

#include <memory>

class QTextStream;
class XReport;
class XReportDef;
class XReportEvaluator;
class XReportOutput;
class XReportSection;
class XReportGroup;
class XReportDataSource;
class XReportDataSourceNode;

// One band printed in the first pass of a double pass; the second pass
// reads the list to know which bands were followed by a page break.
struct XReportPageMark
{
    int sequence = 0;
    double height = 0.0;
    bool pageBreakFollows = false;
    XReportSection *section = nullptr;
};

// Renders one run of a report onto the report object's current output:
// opens the data sources, walks the details record by record, keeps the
// groups and variables, breaks the pages and hands every band to the
// section renderer.
class XReportDirector : public QObject
{
    Q_OBJECT
public:
    // Records one detail may step before the run stops as an endless loop
    // (1,000,000). A detail that keeps moving its own source back to a fixed
    // row ("$D{orders.qty,0}") runs up to it; a fuzzing run, whose data is
    // a few rows, sets a lower one so that such a definition ends quickly.
    static void setRecordLimit(int records);
    static int recordLimit();
    // Indexes of the run flags.
    enum RunFlag {
        DataFinished = 0,
        ReportHeaderPending = 1,
        ReportFooterPending = 2,
        SectionTooLarge = 3,
        FirstRecord = 4,
        DetailRetry = 5,
        EndOfData = 6,
        FlagCount = 7
    };
    // Rendering states.
    enum State { StateNone = 0, StateStopped = 1, StatePageHeader = 2, StateDetail = 3, StatePageFooter = 4 };

    explicit XReportDirector(XReport *report);
    ~XReportDirector() override;

    void setReportDef(XReportDef *def);
    XReportDef *reportDef() const { return m_def; }
    XReportEvaluator *evaluator() const { return m_evaluator; }
    XReport *report() const { return m_report; }
    // The report object's current output (null when there is none).
    XReportOutput *output() const;

    void setProcessEvents(bool on) { m_processEvents = on; }
    void setForceCopies(int n) { m_forceCopies = n; }
    void setCurrentCopy(int n) { m_currentCopy = n; }
    void setReportNo(int n) { m_reportNo = n; }
    void setReportCount(int n) { m_reportCount = n; }
    void clearPageNumbers();

    // One complete pass (or double pass); false with the message in the
    // definition's error holder.
    bool runReport();

    // Counters and flags read by the evaluator, the renderer and items.
    int pageNo() const { return m_run.pageNo; }
    int globalPageNo() const { return m_run.globalPageNo; }
    int pageCount() const { return m_pageCount; }
    int reportNo() const { return m_reportNo; }
    int reportCount() const { return m_reportCount; }
    int forceCopies() const { return m_forceCopies; }
    int currentCopy() const { return m_currentCopy; }
    int currentRow() const { return m_run.processedRecords; }
    bool flag(int index) const;
    void setFlag(int index, bool on);
    int state() const { return m_run.state; }
    int pass() const { return m_pass; }
    bool isPageSkipped() const { return m_run.skipPage; }
    QPointF paintPosMM() const { return m_run.paintPos; }
    XReportSection *currentDetail() const;
    XReportDataSource *currentDataSource() const;
    XReportSection *lastSection() const { return m_run.lastSection; }
    QList<XReportPageMark> &pageMarks() { return m_pageMarks; }
    int pageMarkCounter() const { return m_run.pageMarkCounter; }
    void increasePageMarkCounter() { ++m_run.pageMarkCounter; }

    // Moving the paint position and testing the space left.
    void setPaintPosYMM(double y) { m_run.paintPos.setY(y); }
    void addPaintPosYMM(double dy) { m_run.paintPos.ry() += dy; }
    double spaceLeftMM() const;
    double printableWidthMM() const;
    void setLastSection(XReportSection *section);
    // True when the band was the last one printed, for the same record on
    // the same page: printing it again would only repeat it.
    bool isRepeatOfLastSection(XReportSection *section) const;
    bool pageBreak(bool stepBack, bool reprintHeaders);

    // Used by the evaluator.
    void stop();
    void setErrorAndStop(const QString &message);
    bool stepDataSource(XReportDataSource *ds);
    // The evaluator moved ds to a fixed row ("$D{id.column,row}").
    void noteFixedRowSeek(XReportDataSource *ds);

    bool openDataSource(XReportDataSource *ds);
    bool openDataSources(int role);

public slots:
    virtual void beforePageBreak();
    virtual void afterPageBreak();
    void cancel();

signals:
    void dataSourceOpen(QString id);
    void dataSourceOpened(QString id, int rows);
    void dataRowProgress(QString id, int row);
    void dataRowProgress(int row);
    void dataRowCount(int rows);
    void sectionProgress(QString sectionId);
    void pageProgress(int page);

protected:
    bool runPass(int globalPageAtEntry);
    bool renderReport(bool pageHeaderFirst, bool pageFooterLast);
    void renderPageHeader();
    void renderPageFooter();
    bool renderSection(XReportSection *section);
    void renderReportHeader();
    void renderReportFooter();
    bool renderDetail();
    bool nextDetail();
    void setupDetail();
    void markPageBreak();

    void resetGroups();
    void evaluateGroups(XReportSection *detail);
    bool closeGroups(bool all);
    bool openGroups();
    bool reprintGroupHeaders();
    bool openGroupDataSources(const QString &groupId);
    void resetGroupVariables(XReportGroup *group);

    void resetVariables();
    void resetPageVariables();
    void updateVariables();
    void suspendVariables(int code);
    void resumeVariables(int code);

    bool prepareRelationTree();
    void closeDataSources();
    void deleteRelationTree();

    bool renderTextDocument();
    void writeTextDetail(XReportSection *detail, QTextStream &stream, double &xOffset, double &width,
                         bool &blockFound);

private:
    void setError(const QString &message);
    // After a band failed: its own size message, unless the run had failed
    // before or the band failed for another reason than its size.
    void setBandSizeError(XReportSection *band, bool hadError, const QString &message);
    bool hasError() const;
    void resetRunFlags();
    void doProcessEvents();
    void emitRowCount(XReportDataSource *ds);
    int progressRow(XReportDataSource *ds) const;
    // The data source has no record: a known count of 0, or an unknown
    // count and no valid record after positioning.
    static bool isEmptyDataSource(XReportDataSource *ds);
    QList<XReportDataSource *> orderedDataSources() const;

    // What a pass changes as it goes. Every pass starts from a fresh one
    // (runPass); the page count of a counting pass and its page marks are
    // kept apart, for the pass that follows it.
    struct PassState
    {
        int state = StateNone;
        bool skipPage = false;
        QPointF paintPos;
        int pageNo = 0;
        int globalPageNo = 0;
        int processedRecords = 0;
        // Fixed-row reads that moved the source the run is stepping through.
        int drivingSourceSeeks = 0;
        XReportSection *lastSection = nullptr;
        int lastSectionRow = -1;
        int lastSectionPage = -1;
        int currentDetail = -1;
        XReportDataSource *drivingDataSource = nullptr;
        int pageMarkCounter = 0;
        int suspendedCode = -1;
        bool pageBegun = false;
        bool pageBreakInProgress = false;
        // The last page of the output's range is done: nothing more is laid out.
        bool rangeEnded = false;
        bool flags[FlagCount] = {};
        QVector<XReportGroup *> openGroups;
        QVector<XReportGroup *> pendingGroups;
    };

    XReport *m_report;
    XReportDef *m_def = nullptr;
    XReportEvaluator *m_evaluator = nullptr;
    // The evaluator when the report object has none to share.
    std::unique_ptr<XReportEvaluator> m_ownEvaluator;
    int m_pass = 0;
    PassState m_run;
    int m_pageCount = 0;
    int m_reportNo = 0;
    int m_reportCount = 0;
    int m_forceCopies = 0;
    int m_currentCopy = 0;
    std::unique_ptr<XReportDataSourceNode> m_tree;
    QList<XReportPageMark> m_pageMarks;
    bool m_processEvents = false;
};
