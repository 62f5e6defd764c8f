/*
 * Base behaviour shared by the report item kinds: a registry that creates items by element name,
 * the reading of common attributes, and the geometry that links the definition to the scene. The
 * state lives in m_data, where position and size are held in millimetres next to a pixel size for
 * the design view. Reading fills the millimetre values and then pushes them to the scene, while
 * storeGeometryMM carries scene changes back. During output, paintRect and currentSizeMM turn the
 * millimetre values into the rectangle to draw. Methods here accept a null m_data and answer with
 * neutral values, and many virtuals are empty defaults for the kinds to override.
 */
#include "xreportitem.h"

#include "xreportdef.h"
#include "xreportoutput.h"
#include "xreportsection.h"
#include "xreportunitscale.h"
#include "xreportxmlreader.h"

#include <QHash>
#include <QPainter>

XReportData::~XReportData() = default;

// Maps a resource attribute to its type code by a case-sensitive search and returns -1 for an
// unknown name. isTemplate may be null; otherwise it is always written, so the caller never sees a
// stale flag. For example, "tfile" gives File with the flag true, and "file" gives File with it
// false.
int XReportItemData::resourceTypeFromName(const QString &name, bool *isTemplate)
{
    // Several names may share one type: "custom" and "internal" both give Custom, so the name
    // cannot be recovered from the type alone.
    static const struct { const char *name; int type; bool tpl; } table[] = {
        {"static", Static, false},      {"datasource", DataSource, false},
        {"tdatasource", DataSource, true}, {"file", File, false},
        {"tfile", File, true},          {"filefromds", FileFromDs, false},
        {"tfilefromds", FileFromDs, true}, {"param", Param, false},
        {"url", Url, false},            {"urlfromds", UrlFromDs, false},
        {"custom", Custom, false},      {"internal", Custom, false},
        {"var", Var, false},            {"sysvar", SysVar, false},
        {"exp", Exp, false},            {"tpl", Tpl, true},
    };
    for (const auto &row : table) {
        if (name == QLatin1String(row.name)) {
            if (isTemplate)
                *isTemplate = row.tpl;
            return row.type;
        }
    }
    if (isTemplate)
        *isTemplate = false;
    return -1;
}

// ---------------------------------------------------------------------------
// Kind registry

namespace {
QHash<QString, XReportItem::Creator> &kindRegistry()
{
    // A function-local static is built on first use. Registrars run as static objects in other
    // source files, whose initialisation order is not defined, so a plain global hash might not
    // exist yet when they call in.
    static QHash<QString, XReportItem::Creator> registry;
    return registry;
}
}

// Registering a name again replaces its creator, and an empty creator removes the name.
void XReportItem::registerKind(const QString &elementName, const Creator &creator)
{
    if (creator)
        kindRegistry().insert(elementName, creator);
    else
        kindRegistry().remove(elementName);
}

bool XReportItem::isKindRegistered(const QString &elementName)
{
    return kindRegistry().contains(elementName);
}

// Returns null for an element name nobody registered, so callers must check the result. The
// registry holds only creators and keeps no pointer to the item made here.
XReportItem *XReportItem::create(const QString &elementName, XReportDef *def)
{
    const auto it = kindRegistry().constFind(elementName);
    if (it == kindRegistry().constEnd() || !*it)
        return nullptr;
    return (*it)(def);
}

// Exists for its side effect: a namespace-level object of this type registers a kind before main
// starts.
XReportItemRegistrar::XReportItemRegistrar(const QString &elementName, const XReportItem::Creator &creator)
{
    XReportItem::registerKind(elementName, creator);
}

// ---------------------------------------------------------------------------

XReportItem::XReportItem(QGraphicsItem *parent)
    : QGraphicsItem(parent)
{
    setAcceptHoverEvents(true);
    // ItemSendsGeometryChanges is what makes Qt report position changes to itemChange. Without it
    // there would be no grid snapping and the section would not hear about moves.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
}

XReportItem::~XReportItem() = default;

// Taken from shape so that it includes the resize handles, which reach 3 pixels beyond the item.
// An item of 100 x 20 gets a rectangle from (-3, -3) with size 106 x 26.
QRectF XReportItem::boundingRect() const
{
    return shape().boundingRect();
}

QPainterPath XReportItem::shape() const
{
    QPainterPath path;
    const QSizeF s = size();
    path.addRect(QRectF(QPointF(0, 0), s));
    // The eight resize handles of the design view.
    const QSizeF handle(6, 6);
    const qreal xs[] = {0, s.width() / 2, s.width()};
    const qreal ys[] = {0, s.height() / 2, s.height()};
    for (qreal x : xs) {
        for (qreal y : ys) {
            // The centre of the 3 x 3 grid is no handle. The exact comparison of floating-point
            // values works because both sides come from the same expression.
            if (x == s.width() / 2 && y == s.height() / 2)
                continue;
            path.addRect(QRectF(QPointF(x - 3, y - 3), handle));
        }
    }
    return path;
}

void XReportItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
}

int XReportItem::type() const
{
    return m_data ? m_data->itemType() : QGraphicsItem::UserType;
}

QString XReportItem::text() const
{
    return m_data ? m_data->text() : QString();
}

// The base keeps a single text and ignores the language argument; kinds with a text per language
// override this.
void XReportItem::setText(const QString &text, const QString &)
{
    if (m_data)
        m_data->setText(text);
}

QSizeF XReportItem::areaSizeMM() const
{
    return m_data ? m_data->areaSize() : QSizeF();
}

QSizeF XReportItem::zoneSizeMM() const
{
    return m_data ? m_data->zoneSize() : QSizeF(-1, -1);
}

void XReportItem::setReportDef(XReportDef *def)
{
    if (m_data)
        m_data->setReportDef(def);
}

// Device rectangle of the item when its section is drawn at pos, which is in millimetres. Returns
// an empty rectangle without an output or data, and ignores pinning when there is no report
// definition to supply the page.
QRectF XReportItem::paintRect(XReportOutput *output, const QPointF &pos) const
{
    if (!output || !m_data)
        return QRectF();
    const XReportUnitScale &scale = output->scale();
    QRectF rect(scale.mmToPixelPoint(pos + m_data->position()), scale.mmToPixelSize(currentSizeMM()));
    if (!m_data->reportDef())
        return rect;
    // Stretches the item to the left while its right edge stays put. With left edge 50, width 100
    // and a section edge at 20, the width becomes 130 and the right edge remains at 150.
    if (m_data->pinToLeft()) {
        const double left = scale.mmToRealPixel(pos.x());
        rect.setWidth(rect.width() + (rect.left() - left));
        rect.moveLeft(left);
    }
    // Must follow the left pin, because the width is measured from the final left edge. With a
    // page width of 210 mm and a right margin of 10 mm, the right edge lands at 200 mm.
    if (m_data->pinToRight()) {
        const XReportPageOption &option = m_data->reportDef()->option();
        rect.setWidth(scale.mmToRealPixel(option.pageWidth() - option.rightMargin()) - rect.left());
    }
    return rect;
}

void XReportItem::setSnappedPos(const QPointF &point)
{
    setPos(point);
}

// Resizes in pixels and keeps the millimetre size in step. A side below smallestSize is raised to
// it, so a request for 5 x 30 gives 12 x 30 with the base limits.
void XReportItem::setSize(const QSizeF &pixels)
{
    if (!m_data)
        return;
    // Leaving early for an unchanged size also avoids rewriting the millimetre size with a value
    // converted back from pixels.
    const QSizeF current = m_data->pixelSize();
    if (qFuzzyCompare(current.width(), pixels.width()) && qFuzzyCompare(current.height(), pixels.height()))
        return;
    // Qt requires this call before the bounding rectangle changes, and that rectangle depends on
    // the pixel size set below.
    prepareGeometryChange();
    const QSizeF smallest = smallestSize();
    QSizeF s = pixels;
    if (s.width() < smallest.width())
        s.setWidth(smallest.width());
    if (s.height() < smallest.height())
        s.setHeight(smallest.height());
    m_data->setPixelSize(s);
    const XReportUnitScale screen;
    m_data->setSize(screen.pixelToMmSize(s));
}

// Sets only the pixel size, with no minimum applied, and leaves the millimetre size in the data
// alone. That suits applySizeMM, which passes in that very size.
void XReportItem::setSizeMM(const QSizeF &mm)
{
    if (!m_data)
        return;
    const XReportUnitScale screen;
    prepareGeometryChange();
    m_data->setPixelSize(screen.mmToPixelSize(mm));
}

QSizeF XReportItem::size() const
{
    return m_data ? m_data->pixelSize() : QSizeF();
}

QSizeF XReportItem::smallestSize() const
{
    return QSizeF(12, 12);
}

void XReportItem::adjustSize(XReportOutput *)
{
}

void XReportItem::fitToText()
{
}

// Items that grow or are pinned use the size worked out for the current output; the others use the
// size from the definition. For the first group the current size therefore has to be set before
// rendering.
QSizeF XReportItem::currentSizeMM() const
{
    if (!m_data)
        return QSizeF();
    if (m_data->autoHeight() || m_data->pinToLeft() || m_data->pinToRight())
        return m_data->currentSize();
    return m_data->size();
}

void XReportItem::alignToScene()
{
}

// Reads the attributes common to all kinds. An absent attribute leaves the present value alone, so
// defaults set beforehand survive. Derived kinds call this first and then read their own
// attributes.
bool XReportItem::read(XReportXMLReader *reader)
{
    if (!m_data || !reader)
        return true;
    XReportItemData *d = m_data.get();
    if (reader->isAttrib(QStringLiteral("id")))
        d->valueRef().setId(reader->attribToString(QStringLiteral("id")));
    if (reader->isAttrib(QStringLiteral("typeId")))
        d->setTypeId(reader->attribToInt(QStringLiteral("typeId")));
    if (reader->isAttrib(QStringLiteral("zValue")))
        setZValue(reader->attribToInt(QStringLiteral("zValue")));
    if (reader->isAttrib(QStringLiteral("printWhen")))
        d->setPrintWhen(reader->attribToString(QStringLiteral("printWhen")));
    if (reader->isAttrib(QStringLiteral("htmlOptions")))
        d->setHtmlOptions(reader->attribToString(QStringLiteral("htmlOptions")));
    if (reader->isAttrib(QStringLiteral("resource"))) {
        bool tpl = false;
        const int type = XReportItemData::resourceTypeFromName(reader->attribToString(QStringLiteral("resource")), &tpl);
        // An unknown resource name keeps the type the item already had.
        if (type >= 0) {
            d->setResourceType(type);
            if (tpl)
                d->setTemplate(true);
        }
    }
    if (reader->isAttrib(QStringLiteral("description")))
        d->setDescription(reader->attribToString(QStringLiteral("description")));
    // Read after the resource so that an explicit attribute wins: "tfile" turns the template flag
    // on, and a false value here turns it off again.
    if (reader->isAttrib(QStringLiteral("template")))
        d->setTemplate(reader->attribToBool(QStringLiteral("template")));
    if (reader->isAttrib(QStringLiteral("autoHeight")))
        d->setAutoHeight(reader->attribToBool(QStringLiteral("autoHeight")));
    if (reader->isAttrib(QStringLiteral("zoneID")))
        d->setZoneID(reader->attribToInt(QStringLiteral("zoneID")));
    if (reader->isAttrib(QStringLiteral("canBreak")))
        d->setCanBreak(reader->attribToBool(QStringLiteral("canBreak")));
    if (reader->isAttrib(QStringLiteral("pinToLeft")))
        d->setPinToLeft(reader->attribToBool(QStringLiteral("pinToLeft")));
    if (reader->isAttrib(QStringLiteral("pinToRight")))
        d->setPinToRight(reader->attribToBool(QStringLiteral("pinToRight")));
    if (reader->isAttrib(QStringLiteral("funcID")))
        d->setFuncID(reader->attribToString(QStringLiteral("funcID")));
    // Kinds that return false from isSizable get neither position nor size here and have to read
    // their own geometry.
    if (isSizable()) {
        d->setPosition(reader->readPos());
        d->setSize(reader->readSize());
        applyGeometryMM();
    }
    return true;
}

void XReportItem::setDesignDefaults()
{
}

void XReportItem::applyGeometryMM()
{
    applySizeMM();
    applyPosMM();
}

// The reverse of applyGeometryMM: takes the pixel size and scene position as the truth and
// overwrites the millimetre values with them.
void XReportItem::storeGeometryMM()
{
    if (!m_data)
        return;
    const XReportUnitScale screen;
    m_data->setSize(screen.pixelToMmSize(m_data->pixelSize()));
    m_data->setPosition(QPointF(screen.pixelToMm(pos().x()), screen.pixelToMm(pos().y())));
}

void XReportItem::applySizeMM()
{
    if (m_data)
        setSizeMM(m_data->size());
}

void XReportItem::applyPosMM()
{
    if (!m_data)
        return;
    const XReportUnitScale screen;
    // Move the scene item without going through the section's snapping.
    const GraphicsItemFlags saved = flags();
    setFlag(ItemSendsGeometryChanges, false);
    setPos(screen.mmToPixelPoint(m_data->position()));
    setFlags(saved);
}

// Runs the function registered in the report definition under funcID, if there is one. Kinds that
// override this can call it last, so the function sees the values they have just set.
void XReportItem::updateValue(XReportOutput *output, XReportEvaluator *evaluator)
{
    if (!m_data || !m_data->reportDef() || m_data->funcID().isEmpty())
        return;
    if (XReportItemFunction *function = m_data->reportDef()->itemFunction(m_data->funcID()))
        function->update(this, output, evaluator);
}

void XReportItem::refreshContent()
{
}

void XReportItem::renderSkipped(XReportOutput *, const QPointF &)
{
}

void XReportItem::saveScenePos()
{
    m_savedScenePos = scenePos();
}

// Tells whether the content can depend on data or parameters. Of the resource types only the
// listed ones count by themselves; any other type, a static one included, counts when the template
// flag is set.
bool XReportItem::isDynamic() const
{
    if (!m_data)
        return false;
    switch (m_data->resourceType()) {
    case XReportItemData::DataSource:
    case XReportItemData::FileFromDs:
    case XReportItemData::Param:
    case XReportItemData::UrlFromDs:
        return true;
    default:
        return m_data->isTemplate();
    }
}

bool XReportItem::isEmpty() const
{
    return false;
}

// Undone by applyOffset, so the two must be called in pairs. With position y 10 and offset 3 this
// gives 7, and applyOffset returns it to 10; a second removal in a row would give 4.
void XReportItem::removeOffset()
{
    if (m_data)
        m_data->setPosition(m_data->position() - m_data->offset());
}

void XReportItem::applyOffset()
{
    if (m_data)
        m_data->setPosition(m_data->position() + m_data->offset());
}

bool XReportItem::canBreak() const
{
    return m_data && m_data->canBreak();
}

void XReportItem::setCanBreak(bool on)
{
    if (m_data)
        m_data->setCanBreak(on);
}

double XReportItem::breakHeight(double, XReportOutput *)
{
    return 0.0;
}

bool XReportItem::hasBreak() const
{
    return false;
}

bool XReportItem::isSizable() const
{
    return true;
}

bool XReportItem::pinToRight() const
{
    return m_data && m_data->pinToRight();
}

void XReportItem::setPinToRight(bool on)
{
    if (m_data)
        m_data->setPinToRight(on);
}

bool XReportItem::pinToLeft() const
{
    return m_data && m_data->pinToLeft();
}

void XReportItem::setPinToLeft(bool on)
{
    if (m_data)
        m_data->setPinToLeft(on);
}

QList<int> XReportItem::sourceTypes() const
{
    return QList<int>();
}

void XReportItem::runAssignments(XReportEvaluator *)
{
}

void XReportItem::setSelectionPen(QPainter *painter)
{
    if (painter)
        painter->setPen(QPen(Qt::blue, 1, Qt::DashLine));
}

void XReportItem::paintSelection(QPainter *painter)
{
    if (!painter)
        return;
    setSelectionPen(painter);
    painter->drawRect(QRectF(QPointF(0, 0), size()));
}

// Returns the 6 x 6 square centred on a handle point, or an empty rectangle for an index outside 0
// to 7. For an item of 100 x 20, handle 3 is the middle of the right side and starts at (97, 7).
QRectF XReportItem::handleRect(int handle, const QSizeF &s) const
{
    // Handles 0..7 clockwise from the top left corner.
    const qreal w = s.width();
    const qreal h = s.height();
    static const qreal fx[] = {0, 0.5, 1, 1, 1, 0.5, 0, 0};
    static const qreal fy[] = {0, 0, 0, 0.5, 1, 1, 1, 0.5};
    if (handle < 0 || handle > 7)
        return QRectF();
    return QRectF(fx[handle] * w - 3, fy[handle] * h - 3, 6, 6);
}

void XReportItem::updateCursor(int handle)
{
    m_handle = handle;
}

void XReportItem::setLinePoints(const QPointF &)
{
}

QString XReportItem::id() const
{
    return m_data ? m_data->value().id() : QString();
}

QString XReportItem::htmlOptions() const
{
    return m_data ? m_data->htmlOptions() : QString();
}

// Only labels and fields have text to show; for other item types the result is empty even if their
// data holds a text.
QString XReportItem::displayText() const
{
    if (!m_data)
        return QString();
    if (m_data->itemType() == XReportItemData::LabelType)
        return text();
    if (m_data->itemType() == XReportItemData::FieldType)
        return displayString();
    return QString();
}

QString XReportItem::displayString() const
{
    return QString();
}

QRectF XReportItem::outputRect() const
{
    return m_data ? m_data->outputRect() : QRectF();
}

void XReportItem::setOutputRect(const QRectF &rect)
{
    if (m_data)
        m_data->setOutputRect(rect);
}

XReportDef *XReportItem::reportDef() const
{
    return m_data ? m_data->reportDef() : nullptr;
}

XReportSection *XReportItem::section() const
{
    return m_data ? m_data->section() : nullptr;
}

XReportDirector *XReportItem::director() const
{
    return m_data ? m_data->director() : nullptr;
}

int XReportItem::itemType() const
{
    return m_data ? m_data->itemType() : 0;
}

int XReportItem::resourceType() const
{
    return m_data ? m_data->resourceType() : 0;
}

bool XReportItem::isTemplate() const
{
    return m_data && m_data->isTemplate();
}

bool XReportItem::autoHeight() const
{
    return m_data && m_data->autoHeight();
}

QString XReportItem::printWhen() const
{
    return m_data ? m_data->printWhen() : QString();
}

QString XReportItem::funcID() const
{
    return m_data ? m_data->funcID() : QString();
}

QPointF XReportItem::posMM() const
{
    return m_data ? m_data->position() : QPointF();
}

void XReportItem::setPosMM(const QPointF &pos)
{
    if (m_data)
        m_data->setPosition(pos);
}

QSizeF XReportItem::sizeMM() const
{
    return m_data ? m_data->size() : QSizeF();
}

QVariant XReportItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    XReportSection *s = section();
    // For ItemPositionChange Qt uses the returned value as the new position, so returning the
    // snapped point is what moves the item onto the grid.
    if (s && change == ItemPositionChange)
        return s->snapToGrid(value.toPointF());
    // Sent once the new position is in force, so the section can read it from the item. Items
    // without a section skip both steps.
    if (s && change == ItemPositionHasChanged) {
        s->itemsMoved();
        s->itemMoved(this);
    }
    return QGraphicsItem::itemChange(change, value);
}

void XReportItem::newPageStarted()
{
}

// Like the other format queries below, false means the item has nothing to offer and the output
// arguments were not touched.
bool XReportItem::textFormat(XReportTextFormat &) const
{
    return false;
}

bool XReportItem::hasFormatCode() const
{
    return false;
}

bool XReportItem::numberFormat(int &) const
{
    return false;
}

bool XReportItem::richText(QString &, bool &, XReportTextFormat &) const
{
    return false;
}

QPixmap XReportItem::picture(const QSize &)
{
    return QPixmap();
}
