#pragma once

#include "xreportitem.h"

#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

class XReportDataSource;
class XReportGraphItem;

// A custom drawing that an application registers with the definition
// (XReportDef::graphRenderers) under a text key. The item sets the data
// source and itself before each use.
class XReportGraphRenderer
{
public:
    virtual ~XReportGraphRenderer();

    virtual void renderOutput(QPainter *painter, XReportOutput *output, const QRectF &rect,
                              const QString &graphText) = 0;
    virtual void renderDesign(QPainter *painter, const QRectF &rect, const QString &text) = 0;
    // Height in mm.
    virtual double calculateHeight(XReportOutput *output) = 0;
    // Sizes in mm; a negative width or height means no answer.
    virtual QSizeF calculateSize(XReportOutput *output, const QSizeF &designedSize, const QString &graphText) = 0;
    virtual QSizeF calculateSizeMM(XReportOutput *output, const QSizeF &designedSize) = 0;
    virtual QString dataSourceID() const = 0;

    void setDataSource(XReportDataSource *ds) { m_dataSource = ds; }
    XReportDataSource *dataSource() const { return m_dataSource; }
    void setItem(XReportGraphItem *item) { m_item = item; }
    XReportGraphItem *item() const { return m_item; }

private:
    XReportDataSource *m_dataSource = nullptr;
    XReportGraphItem *m_item = nullptr;
};

class XReportGraphData : public XReportItemData
{
public:
    XReportGraphData() = default;

    QString graphText;
    QString classID = QStringLiteral("none");
};

// Reserves a rectangle and hands its drawing to a registered renderer;
// without one it draws nothing.
class XReportGraphItem : public XReportItem
{
public:
    explicit XReportGraphItem(XReportDef *def, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void adjustSize(XReportOutput *output) override;
    void renderTo(XReportOutput *output, const QPointF &pos) override;
    bool read(XReportXMLReader *reader) override;
    void setDesignDefaults() override;
    void updateValue(XReportOutput *output, XReportEvaluator *evaluator) override;
    bool isDynamic() const override;

    // Reads the "par" children up to the element's end.
    void readParameters(XReportXMLReader *reader);
    // The renderer registered under the type id, else under the class id.
    XReportGraphRenderer *renderer() const;

    XReportGraphData *graphData() const { return static_cast<XReportGraphData *>(m_data.get()); }
    QString classID() const { return graphData()->classID; }
    QString graphText() const { return graphData()->graphText; }
    void setGraphText(const QString &text) { graphData()->graphText = text; }
    QHash<QString, QVariant> &parameters() { return m_parameters; }
    const QHash<QString, QVariant> &parameters() const { return m_parameters; }

    void paintPlaceholder(QPainter *painter, const QRectF &rect);

private:
    QHash<QString, QVariant> m_parameters;
};
