#pragma once

#include "xreport_global.h"
#include "xreportpageoption.h"
#include "xreportunitscale.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QPrinter;
class QWidget;
class XReportItem;
class XReportSection;
class XReportEvaluator;

// The render target of one report run.
class XREPORT_EXPORT XReportOutput : public QObject
{
    Q_OBJECT
public:
    // Output type codes.
    enum OutputType {
        PreviewOutput = 0,
        QtPreviewOutput = 1,
        PrinterOutput = 2,
        PdfOutput = 3,
        ImageOutput = 6,
        TextOutput = 7,
        HtmlOutput = 9,
        ExcelHtmlOutput = 11,
        NullOutput = 14
    };

    explicit XReportOutput(QObject *parent = nullptr);
    // Deletes a painter that is still held.
    ~XReportOutput() override;

    virtual void setCopies(int copies);
    virtual void setFileName(const QString &fileName);
    virtual bool setup() = 0;
    virtual void cleanup() = 0;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void newPage() = 0;
    // The item and the rectangle it was painted in, in device pixels.
    virtual void renderItem(XReportItem *item, const QRectF &rect);
    virtual int resolution();
    virtual void setResolution(int dpi);
    virtual QPrinter *printer();
    virtual bool renderSection(XReportSection *section, XReportEvaluator *evaluator);
    virtual void beginSection(XReportSection *section, XReportEvaluator *evaluator);
    virtual void endSection(XReportSection *section, XReportEvaluator *evaluator);
    virtual void setOutputType(int type);
    // The output owns the painter (and deletes one it held before).
    virtual void setPainter(QPainter *painter);
    virtual void deletePainter();
    virtual void rotatePage(QPainter *painter);
    virtual void preparePainter(QPainter *painter);
    // True for a rotation of 90, 180, 270 or -90.
    virtual bool isRotated();

    int outputType() const { return m_outputType; }
    // 0 paged, 1 flowing markup.
    int renderingMode() const { return m_renderingMode; }
    void setRenderingMode(int mode) { m_renderingMode = mode; }
    QPainter *painter() const { return m_painter.get(); }
    QWidget *parentWidget() const { return m_parentWidget; }
    void setParentWidget(QWidget *widget) { m_parentWidget = widget; }
    int copies() const { return m_copies; }
    void setFromToPage(int from, int to);
    int fromPage() const { return m_fromPage; }
    int toPage() const { return m_toPage; }
    int reportNumber() const { return m_reportNumber; }
    void setReportNumber(int n) { m_reportNumber = n; }
    int rotation() const { return m_rotation; }
    void setRotation(int degrees) { m_rotation = degrees; }
    bool showPrintDialog() const { return m_showPrintDialog; }
    void setShowPrintDialog(bool on) { m_showPrintDialog = on; }
    bool isAutoDelete() const { return m_autoDelete; }
    void setAutoDelete(bool on) { m_autoDelete = on; }
    bool customSectionRendering() const { return m_customSectionRendering; }
    void setCustomSectionRendering(bool on) { m_customSectionRendering = on; }
    bool batchMode() const { return m_batchMode; }
    void setBatchMode(bool on) { m_batchMode = on; }
    bool firstInBatch() const { return m_firstInBatch; }
    void setFirstInBatch(bool on) { m_firstInBatch = on; }
    bool lastInBatch() const { return m_lastInBatch; }
    void setLastInBatch(bool on) { m_lastInBatch = on; }
    bool newPageFlag() const { return m_newPageFlag; }
    void setNewPageFlag(bool on) { m_newPageFlag = on; }
    QString fileName() const { return m_fileName; }
    QPointF lastPagePosition() const { return m_lastPagePosition; }
    void setLastPagePosition(const QPointF &pos) { m_lastPagePosition = pos; }
    XReportPageOption &option() { return m_option; }
    void setOption(const XReportPageOption &option) { m_option = option; }
    XReportUnitScale &scale() { return m_scale; }
    const QList<int> &pageList() const { return m_pageList; }

    // Why the output's file was not written completely, naming the file;
    // "" when it was. The earlier file of that name is then left as it
    // was, and the run fails with this message.
    QString writeError() const { return m_writeError; }
    // The first error of a run is kept; an empty text clears it.
    void setWriteError(const QString &message);
    // "Cannot write file <file>: <reason>".
    static QString writeErrorText(const QString &file, const QString &reason);

    // "1,3,5-9": adds to the page list; an empty text empties it.
    void setPageRange(const QString &range);
    // Page 0 counts as 1.
    bool isPageInRange(int page) const;

private:
    void addPageRangePart(const QString &part);

    int m_outputType = 0;
    int m_renderingMode = 0;
    std::unique_ptr<QPainter> m_painter;
    QWidget *m_parentWidget = nullptr;
    int m_copies = 1;
    int m_fromPage = 1;
    int m_toPage = 9999;
    int m_reportNumber = 0;
    int m_rotation = 0;
    bool m_showPrintDialog = false;
    bool m_autoDelete = true;
    bool m_customSectionRendering = false;
    bool m_batchMode = false;
    bool m_firstInBatch = false;
    bool m_lastInBatch = false;
    bool m_newPageFlag = false;
    QString m_fileName;
    QString m_writeError;
    QPointF m_lastPagePosition;
    XReportPageOption m_option;
    XReportUnitScale m_scale;
    QList<int> m_pageList;
};

// The output of a counting pass: draws nothing, has no page in range and
// measures at the real output's resolution.
class XREPORT_EXPORT XReportNullOutput : public XReportOutput
{
    Q_OBJECT
public:
    XReportNullOutput(XReportOutput *real, QObject *parent = nullptr);

    bool setup() override;
    void cleanup() override;
    void begin() override;
    void end() override;
    void newPage() override;
    QPrinter *printer() override;

    XReportOutput *realOutput() const { return m_real; }

private:
    XReportOutput *m_real;
};
