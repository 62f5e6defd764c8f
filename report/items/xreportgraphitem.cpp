/*
 * Connects a rectangle in the report with a drawing routine that the application registered with
 * the definition. read() stores the class id and either parameters or a text, and updateValue()
 * evaluates whichever of them applies. renderer() looks up the routine again at each use, and
 * adjustSize(), renderTo() and paint() each handle the case that none is found. A renderer belongs
 * to the definition and not to the item, so it is told which item it works for before drawing.
 */
#include "xreportgraphitem.h"

#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreportitempaint_p.h"
#include "xreportoutput.h"
#include "xreportunitscale.h"
#include "xreportxmlreader.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcGraph, "talvern.report.graph", QtWarningMsg)
}

namespace {

XReportItemRegistrar graphRegistrar(QStringLiteral("graph"), [](XReportDef *def) -> XReportItem * {
    return new XReportGraphItem(def);
});

} // namespace

XReportGraphRenderer::~XReportGraphRenderer() = default;

XReportGraphItem::XReportGraphItem(XReportDef *def, QGraphicsItem *parent)
    : XReportItem(parent)
{
    // graphData() casts m_data without a check, so it must hold an XReportGraphData.
    m_data = std::make_unique<XReportGraphData>();
    m_data->setItemType(XReportItemData::GraphType);
    m_data->setTagName(QStringLiteral("graph"));
    m_data->setReportDef(def);
}

bool XReportGraphItem::read(XReportXMLReader *reader)
{
    XReportItem::read(reader);
    if (!reader)
        return true;
    XReportGraphData *d = graphData();
    if (reader->isAttrib(QStringLiteral("classID")))
        d->classID = reader->attribToString(QStringLiteral("classID"));
    // With parameters the element's content is its "par" children, so no text is read. Both ways
    // consume the element up to its end.
    if (reader->isAttrib(QStringLiteral("hasParameters")) && reader->attribToBool(QStringLiteral("hasParameters"))) {
        readParameters(reader);
        return true;
    }
    const QString text = reader->readElementText(QXmlStreamReader::IncludeChildElements);
    // Static text is ready to be drawn and goes straight to graphText, which the renderer
    // receives. Data-source text is kept as the item's text for later evaluation, and other types
    // drop what was read.
    if (d->resourceType() == XReportItemData::Static)
        d->graphText = text;
    else if (d->resourceType() == XReportItemData::DataSource)
        d->setText(text);
    return true;
}

void XReportGraphItem::readParameters(XReportXMLReader *reader)
{
    reader->readChildren("par", [this, reader] { reader->readParameter(m_parameters); });
}

XReportGraphRenderer *XReportGraphItem::renderer() const
{
    XReportGraphRenderer *found = nullptr;
    if (XReportDef *def = m_data->reportDef()) {
        const XReportDef::GraphRendererTable &table = def->graphRenderers();
        // The type id takes priority over the class id. The result is null without a definition or
        // a match, so callers must test it.
        found = table.value(QString::number(m_data->typeId()));
        if (!found && !graphData()->classID.isEmpty())
            found = table.value(graphData()->classID);
    }
    qCDebug(lcGraph, "renderer(): %p", static_cast<void *>(found));
    return found;
}

bool XReportGraphItem::isDynamic() const
{
    // Parameters make the item dynamic even when its source is static, since they may hold
    // expressions.
    return XReportItem::isDynamic() || !m_parameters.isEmpty();
}

void XReportGraphItem::updateValue(XReportOutput *output, XReportEvaluator *evaluator)
{
    // Parameters take precedence over the resource type: when there are some, evaluateGraphItem()
    // is not called.
    if (!m_parameters.isEmpty()) {
        if (evaluator) {
            for (auto it = m_parameters.begin(); it != m_parameters.end(); ++it) {
                // Only strings containing "$" are evaluated; numbers and other values keep their
                // type.
                if (it.value().type() != QVariant::String)
                    continue;
                QString text = it.value().toString();
                if (!text.contains(QLatin1Char('$')))
                    continue;
                evaluator->evaluate(text);
                it.value() = text;
            }
        }
        XReportItem::updateValue(output, evaluator);
        return;
    }
    const int type = m_data->resourceType();
    // These types have nothing that changes from row to row, so the base update is skipped as
    // well.
    if (type == XReportItemData::Static || type == XReportItemData::File)
        return;
    if (evaluator)
        evaluator->evaluateGraphItem(this);
    XReportItem::updateValue(output, evaluator);
}

void XReportGraphItem::adjustSize(XReportOutput *output)
{
    XReportGraphData *d = graphData();
    if (!d->autoHeight() || d->sizeAdjusted())
        return;
    XReportGraphRenderer *r = renderer();
    if (!r)
        return;
    // Three questions are asked in turn, and one negative dimension is enough to move on to the
    // next. An answer of (50, -1) leads to calculateSizeMM(), and if that fails too, the designed
    // width is combined with calculateHeight().
    QSizeF size = r->calculateSize(output, d->size(), d->graphText);
    if (size.width() < 0 || size.height() < 0)
        size = r->calculateSizeMM(output, d->size());
    if (size.width() < 0 || size.height() < 0)
        size = QSizeF(d->size().width(), r->calculateHeight(output));
    d->setCurrentSize(size);
    // Sizing for a null output leaves the flag unset, so a later output calculates again.
    // Otherwise the flag makes further calls return at the top.
    if (!output || output->outputType() != XReportOutput::NullOutput)
        d->setSizeAdjusted(true);
}

void XReportGraphItem::renderTo(XReportOutput *output, const QPointF &pos)
{
    if (!output)
        return;
    const XReportUnitScale &scale = output->scale();
    // Both positions are in millimetres and are added before the conversion to device units.
    const QRectF rect(scale.mmToPixelPoint(pos + m_data->position()), scale.mmToPixelSize(m_data->size()));
    if (QPainter *painter = XReportItemPaint::painterFor(output)) {
        if (XReportGraphRenderer *r = renderer()) {
            // Items with the same key share one renderer, so item and data source are set right
            // before drawing; otherwise it would work with those of the item drawn before. The
            // item comes first, so dataSourceID() can already refer to it.
            r->setItem(this);
            XReportDef *def = m_data->reportDef();
            r->setDataSource(def ? def->dataSource(r->dataSourceID()) : nullptr);
            r->renderOutput(painter, output, rect, graphData()->graphText);
        }
    }
    // The output is told of the item even when there was no painter or renderer.
    output->renderItem(this, rect);
}

void XReportGraphItem::setDesignDefaults()
{
    setSize(QSizeF(30, 30));
}

void XReportGraphItem::paintPlaceholder(QPainter *painter, const QRectF &rect)
{
    static const QColor colors[] = { QColor(255, 179, 186), QColor(255, 223, 186), QColor(255, 255, 186),
                                     QColor(186, 255, 201), QColor(186, 225, 255) };
    static const double heights[] = { 0.4, 0.7, 0.55 };
    painter->save();
    painter->setPen(Qt::NoPen);
    const double barWidth = rect.width() / 10.0;
    for (int i = 0; i < 10; ++i) {
        // Heights repeat after three bars and colours after five. In a rectangle 100 high the bars
        // are 40, 70, 55, then 40 again, and each stands on the bottom edge.
        const double h = rect.height() * heights[i % 3];
        painter->fillRect(QRectF(rect.left() + i * barWidth, rect.bottom() - h, barWidth, h), colors[i % 5]);
    }
    painter->setPen(Qt::black);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->setFont(QFont(QStringLiteral("Arial"), 8));
    painter->drawText(rect, Qt::AlignCenter | Qt::TextWordWrap,
                      QCoreApplication::translate("XReportGraphItem", "CUSTOM DRAWING (%1)").arg(m_data->text()));
    painter->restore();
}

void XReportGraphItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The rectangle starts at the origin because a graphics item paints in its own coordinates.
    const QRectF rect(QPointF(0, 0), size());
    if (XReportGraphRenderer *r = renderer()) {
        r->setItem(this);
        r->renderDesign(painter, rect, m_data->text());
    } else {
        paintPlaceholder(painter, rect);
    }
}
