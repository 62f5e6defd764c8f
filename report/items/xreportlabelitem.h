#pragma once

#include "xreportitem.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>

class QPainter;

// The six style fields of a label: what the format code changes per row and
// what is restored when the code fails.
struct XReportLabelStyle
{
    QColor foreColor = Qt::black;
    QColor backColor = Qt::white;
    QFont font;
    int bgMode = 0; // 0 transparent, 1 opaque
    bool bgDesign = false;
    int alignment = Qt::AlignLeft | Qt::AlignTop;
};

class XReportLabelData : public XReportItemData
{
public:
    XReportLabelData() = default;

    bool wordbreak = false;
    int rotation = 0;
    bool hideRepeated = false;
    bool translated = false;
    bool hasFormatCode = false;
    XReportLabelStyle style;
    XReportLabelStyle savedStyle;
    QString displayString;
    QString previousDisplayString;
    QHash<QString, QString> langTexts;
    QString formatCode;
};

// Static text in a rectangle, in one or more languages, with font, colours,
// background, alignment, word wrap, rotation and an optional format code.
class XReportLabelItem : public XReportItem
{
public:
    XReportLabelItem(int typeId, XReportDef *def, QGraphicsItem *parent = nullptr);
    explicit XReportLabelItem(XReportDef *def, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QString text() const override;
    void setText(const QString &text, const QString &language = QString()) override;
    void adjustSize(XReportOutput *output) override;
    void fitToText() override;
    void renderTo(XReportOutput *output, const QPointF &pos) override;
    bool read(XReportXMLReader *reader) override;
    void setDesignDefaults() override;
    void updateValue(XReportOutput *output, XReportEvaluator *evaluator) override;
    bool isEmpty() const override;
    void runAssignments(XReportEvaluator *evaluator) override;

    // Operations the label adds.
    virtual bool readChildren(XReportXMLReader *reader);
    virtual void saveStyle();
    virtual void restoreStyle();
    virtual bool readExtraAttributes(XReportXMLReader *reader);
    virtual void adjustFont(QFont &font, XReportOutput *output);
    virtual void applyRotation(QPainter *painter, const QPointF &origin, const QSizeF &size);
    // Text rectangle at screen resolution (design view).
    virtual QRectF textRect() const;
    // Bounding rectangle of the text on an output, in device units.
    virtual QRectF textRectOn(XReportOutput *output) const;

    XReportLabelData *labelData() const { return static_cast<XReportLabelData *>(m_data.get()); }

    QFont font() const { return labelData()->style.font; }
    void setFont(const QFont &font) { labelData()->style.font = font; }
    QColor foreColor() const { return labelData()->style.foreColor; }
    void setForeColor(const QColor &c) { labelData()->style.foreColor = c; }
    QColor backColor() const { return labelData()->style.backColor; }
    void setBackColor(const QColor &c) { labelData()->style.backColor = c; }
    int bgMode() const { return labelData()->style.bgMode; }
    void setBgMode(int mode) { labelData()->style.bgMode = mode; }
    bool bgDesign() const { return labelData()->style.bgDesign; }
    int alignment() const { return labelData()->style.alignment; }
    void setAlignment(int flags) { labelData()->style.alignment = flags; }
    const XReportLabelStyle &style() const { return labelData()->style; }
    const XReportLabelStyle &savedStyle() const { return labelData()->savedStyle; }
    int rotation() const { return labelData()->rotation; }
    void setRotation(int degrees) { labelData()->rotation = degrees; }
    bool wordbreak() const { return labelData()->wordbreak; }
    void setWordbreak(bool on) { labelData()->wordbreak = on; }
    bool hideRepeated() const { return labelData()->hideRepeated; }
    bool isTranslated() const { return labelData()->translated; }
    bool hasFormatCode() const override { return labelData()->hasFormatCode; }
    bool textFormat(XReportTextFormat &format) const override;
    QString formatCode() const { return labelData()->formatCode; }
    void setFormatCode(const QString &code);
    const QHash<QString, QString> &langTexts() const { return labelData()->langTexts; }

protected:
    // Language the label's texts are stored and shown under.
    QString currentLanguage() const;
};
