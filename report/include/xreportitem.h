#pragma once

#include "xreport_global.h"
#include "xreportfieldvalue.h"

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QPixmap>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class XReportDef;
class XReportDirector;
class XReportSection;
class XReportOutput;
class XReportEvaluator;
class XReportXMLReader;
class XReportItem;

// Base of every data part of an item.
class XREPORT_EXPORT XReportData
{
public:
    virtual ~XReportData();
};

// The definition and run state of an item; each kind derives its own.
class XREPORT_EXPORT XReportItemData : public XReportData
{
public:
    // Item type ids.
    enum ItemType {
        LabelType = 0x20001,
        FieldType = 0x20002,
        TextType = 0x20003,
        LineType = 0x20004,
        RectType = 0x20005,
        EllipseType = 0x20006,
        ImageType = 0x20007,
        BarcodeType = 0x20008,
        GraphType = 0x20009,
        CrossTabType = 0x2000a,
        TableType = 0x2000b
    };
    // Where the content comes from.
    enum ResourceType {
        Static = 0,
        DataSource = 1,
        File = 2,
        FileFromDs = 3,
        Param = 4,
        Url = 5,
        UrlFromDs = 6,
        Custom = 7,
        Var = 8,
        SysVar = 9,
        Exp = 10,
        Tpl = 11
    };

    XReportItemData() = default;

    XReportFieldValue &valueRef() { return m_value; }
    const XReportFieldValue &value() const { return m_value; }

    int itemType() const { return m_itemType; }
    void setItemType(int t) { m_itemType = t; }
    int typeId() const { return m_typeId; }
    void setTypeId(int t) { m_typeId = t; }
    int resourceType() const { return m_resourceType; }
    void setResourceType(int t) { m_resourceType = t; }
    int fitTo() const { return m_fitTo; }
    void setFitTo(int f) { m_fitTo = f; }

    // Geometry in millimetres (pixel size at screen resolution).
    QPointF position() const { return m_position; }
    void setPosition(const QPointF &p) { m_position = p; }
    QPointF offset() const { return m_offset; }
    void setOffset(const QPointF &p) { m_offset = p; }
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF &s) { m_size = s; }
    QSizeF currentSize() const { return m_currentSize; }
    void setCurrentSize(const QSizeF &s) { m_currentSize = s; }
    QSizeF areaSize() const { return m_areaSize; }
    void setAreaSize(const QSizeF &s) { m_areaSize = s; }
    QSizeF zoneSize() const { return m_zoneSize; }
    void setZoneSize(const QSizeF &s) { m_zoneSize = s; }
    QSizeF pixelSize() const { return m_pixelSize; }
    void setPixelSize(const QSizeF &s) { m_pixelSize = s; }

    bool autoHeight() const { return m_autoHeight; }
    void setAutoHeight(bool on) { m_autoHeight = on; }
    bool isTemplate() const { return m_template; }
    void setTemplate(bool on) { m_template = on; }
    int zoneID() const { return m_zoneID; }
    void setZoneID(int id) { m_zoneID = id; }
    bool sizeAdjusted() const { return m_sizeAdjusted; }
    void setSizeAdjusted(bool on) { m_sizeAdjusted = on; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }
    bool fixedValue() const { return m_fixedValue; }
    void setFixedValue(bool on) { m_fixedValue = on; }
    bool designLock() const { return m_designLock; }
    void setDesignLock(bool on) { m_designLock = on; }
    bool canBreak() const { return m_canBreak; }
    void setCanBreak(bool on) { m_canBreak = on; }
    bool pinToRight() const { return m_pinToRight; }
    void setPinToRight(bool on) { m_pinToRight = on; }
    bool pinToLeft() const { return m_pinToLeft; }
    void setPinToLeft(bool on) { m_pinToLeft = on; }

    XReportDef *reportDef() const { return m_def; }
    void setReportDef(XReportDef *def) { m_def = def; }
    XReportDirector *director() const { return m_director; }
    void setDirector(XReportDirector *d) { m_director = d; }
    XReportSection *section() const { return m_section; }
    void setSection(XReportSection *s) { m_section = s; }

    QString tagName() const { return m_tagName; }
    void setTagName(const QString &t) { m_tagName = t; }
    QString text() const { return m_text; }
    void setText(const QString &t) { m_text = t; }
    QString printWhen() const { return m_printWhen; }
    void setPrintWhen(const QString &t) { m_printWhen = t; }
    QString description() const { return m_description; }
    void setDescription(const QString &t) { m_description = t; }
    QString htmlOptions() const { return m_htmlOptions; }
    void setHtmlOptions(const QString &t) { m_htmlOptions = t; }
    QString funcID() const { return m_funcID; }
    void setFuncID(const QString &t) { m_funcID = t; }

    // Device units.
    QRectF fitRect() const { return m_fitRect; }
    void setFitRect(const QRectF &r) { m_fitRect = r; }
    QRectF outputRect() const { return m_outputRect; }
    void setOutputRect(const QRectF &r) { m_outputRect = r; }

    // Resource type of a "resource" attribute text, -1 when not known;
    // isTemplate tells whether the text also sets the template flag.
    static int resourceTypeFromName(const QString &name, bool *isTemplate = nullptr);

private:
    XReportFieldValue m_value;
    int m_itemType = 0;
    int m_typeId = 0;
    int m_resourceType = Static;
    int m_fitTo = 0;
    QPointF m_position;
    QPointF m_offset;
    QSizeF m_size;
    QSizeF m_currentSize;
    QSizeF m_areaSize;
    QSizeF m_zoneSize = QSizeF(-1, -1);
    QSizeF m_pixelSize;
    bool m_autoHeight = false;
    bool m_template = false;
    int m_zoneID = 0;
    bool m_sizeAdjusted = false;
    bool m_visible = true;
    bool m_fixedValue = false;
    bool m_designLock = false;
    bool m_canBreak = false;
    bool m_pinToRight = false;
    bool m_pinToLeft = false;
    XReportDef *m_def = nullptr;
    XReportDirector *m_director = nullptr;
    XReportSection *m_section = nullptr;
    QString m_tagName;
    QString m_text;
    QString m_printWhen;
    QString m_description;
    QString m_htmlOptions;
    QString m_funcID;
    QRectF m_fitRect;
    QRectF m_outputRect;
};

// How an item's text is written by the outputs that write markup.
struct XReportTextFormat
{
    int alignment = Qt::AlignLeft;
    QColor foreColor;
    QColor backColor;
    // 1: the background colour is painted.
    int bgMode = 0;
    QFont font;
    bool wordBreak = false;
    // The rich text keeps the fonts of its own document.
    bool useFont = true;
};

// A piece of printable content of a report section. Each kind allocates its
// own data part in its constructor and registers a creator under its
// element name (XReportItemRegistrar), through which the definition reader
// creates it.
class XREPORT_EXPORT XReportItem : public QGraphicsItem
{
public:
    typedef std::function<XReportItem *(XReportDef *def)> Creator;

    explicit XReportItem(QGraphicsItem *parent = nullptr);
    ~XReportItem() override;

    // Kind registry: element name -> creator. A later registration of the
    // same name replaces the earlier one.
    static void registerKind(const QString &elementName, const Creator &creator);
    static bool isKindRegistered(const QString &elementName);
    // A new item of the kind registered under the element name, created
    // with the definition and no parent; null when no kind is registered.
    static XReportItem *create(const QString &elementName, XReportDef *def);

    // Scene item interface (design view; items are never put in a scene).
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // The item type id of the data part.
    int type() const override;

    virtual QString text() const;
    virtual void setText(const QString &text, const QString &language = QString());
    virtual QSizeF areaSizeMM() const;
    virtual QSizeF zoneSizeMM() const;
    virtual void setReportDef(XReportDef *def);
    // Device rectangle of the item when its section is painted at pos (mm).
    virtual QRectF paintRect(XReportOutput *output, const QPointF &pos) const;
    virtual void setSnappedPos(const QPointF &point);
    // Pixel size (design view), at least smallestSize.
    virtual void setSize(const QSizeF &pixels);
    virtual void setSizeMM(const QSizeF &mm);
    virtual QSizeF size() const;
    virtual QSizeF smallestSize() const;
    virtual void adjustSize(XReportOutput *output);
    virtual void fitToText();
    virtual QSizeF currentSizeMM() const;
    virtual void alignToScene();
    virtual void renderTo(XReportOutput *output, const QPointF &pos) = 0;
    // Reads the common attributes; every kind calls it first.
    virtual bool read(XReportXMLReader *reader);
    virtual void setDesignDefaults();
    virtual void applyGeometryMM();
    virtual void storeGeometryMM();
    virtual void applySizeMM();
    virtual void applyPosMM();
    // Calls the item function registered under the function id, if any.
    virtual void updateValue(XReportOutput *output, XReportEvaluator *evaluator);
    virtual void refreshContent();
    virtual void renderSkipped(XReportOutput *output, const QPointF &pos);
    virtual void saveScenePos();
    virtual bool isDynamic() const;
    virtual bool isEmpty() const;
    virtual void removeOffset();
    virtual void applyOffset();
    virtual bool canBreak() const;
    virtual void setCanBreak(bool on);
    virtual double breakHeight(double available, XReportOutput *output);
    virtual bool hasBreak() const;
    virtual bool isSizable() const;
    virtual bool pinToRight() const;
    virtual void setPinToRight(bool on);
    virtual bool pinToLeft() const;
    virtual void setPinToLeft(bool on);
    virtual QList<int> sourceTypes() const;
    virtual void runAssignments(XReportEvaluator *evaluator);
    virtual void setSelectionPen(QPainter *painter);
    virtual void paintSelection(QPainter *painter);
    virtual QRectF handleRect(int handle, const QSizeF &size) const;
    virtual void updateCursor(int handle);
    virtual void setLinePoints(const QPointF &point);
    // A new page starts while the item's detail is printed.
    virtual void newPageStarted();

    // What outputs learn of an item without knowing its kind. Each answers
    // false (or nothing) in the base.
    // Labels and fields: how their text is formatted.
    virtual bool textFormat(XReportTextFormat &format) const;
    // Labels and fields with a conditional-format code.
    virtual bool hasFormatCode() const;
    // Fields showing numbers: the decimals of their cells (0 for none).
    virtual bool numberFormat(int &decimals) const;
    // Rich text items: the text to export, whether it is plain text, and
    // its format.
    virtual bool richText(QString &text, bool &plain, XReportTextFormat &format) const;
    // Images and barcodes: the picture to export; a barcode is drawn at size.
    virtual QPixmap picture(const QSize &size);

    XReportItemData *itemData() const { return m_data.get(); }
    QString id() const;
    QString htmlOptions() const;
    // The label's text, the field's display string, else empty.
    QString displayText() const;
    QRectF outputRect() const;
    void setOutputRect(const QRectF &rect);

    XReportDef *reportDef() const;
    XReportSection *section() const;
    XReportDirector *director() const;
    int itemType() const;
    int resourceType() const;
    bool isTemplate() const;
    bool autoHeight() const;
    QString printWhen() const;
    QString funcID() const;
    QPointF posMM() const;
    void setPosMM(const QPointF &pos);
    QSizeF sizeMM() const;

protected:
    // The display string of a field; empty for other kinds.
    virtual QString displayString() const;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

    // Made by each kind's constructor.
    std::unique_ptr<XReportItemData> m_data;
    int m_handle = 10;
    QPointF m_savedScenePos;
    QSizeF m_savedSize = QSizeF(-1, -1);
};

// Registers an item kind at library load:
//   static XReportItemRegistrar reg("label", [](XReportDef *d) -> XReportItem * { ... });
struct XREPORT_EXPORT XReportItemRegistrar
{
    XReportItemRegistrar(const QString &elementName, const XReportItem::Creator &creator);
};
