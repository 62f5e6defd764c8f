#pragma once

#include "xreportitem.h"

#include <QColor>
#include <QFont>
#include <QString>

class QTextDocument;

class XReportTextData : public XReportItemData
{
public:
    XReportTextData();
    ~XReportTextData() override;

    // The laid-out content.
    std::unique_ptr<QTextDocument> document;
    bool useFont = true;
    bool defPosAndSize = false;
    bool sizeFix = false;
    bool plain = false;
    bool markdown = false;
    QColor foreColor = Qt::black;
    QString contentText;
    QFont font;
};

// Formatted text (HTML, or plain text turned into HTML) laid out by a text
// document; its height can follow the content, and it can be split over
// pages line by line.
class XReportTextItem : public XReportItem
{
public:
    explicit XReportTextItem(XReportDef *def, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void setSize(const QSizeF &pixels) override;
    void adjustSize(XReportOutput *output) override;
    void fitToText() override;
    void renderTo(XReportOutput *output, const QPointF &pos) override;
    bool read(XReportXMLReader *reader) override;
    void setDesignDefaults() override;
    void updateValue(XReportOutput *output, XReportEvaluator *evaluator) override;
    void renderSkipped(XReportOutput *output, const QPointF &pos) override;
    bool isEmpty() const override;
    double breakHeight(double available, XReportOutput *output) override;
    bool hasBreak() const override;
    QList<int> sourceTypes() const override;
    bool richText(QString &text, bool &plain, XReportTextFormat &format) const override;
    // Called before painting; nothing by default.
    virtual void prepareOutput(XReportOutput *output);

    // Puts the text into the document with the item's font and colour.
    void setHtmlWithColor(const QString &text);
    // Line feeds become <br>, the whole is wrapped in a paragraph.
    static QString plainToHtml(const QString &text);

    // Draws (or, stepping over, only passes) the chosen line range at the
    // top-left (device pixels) and moves the range on.
    void renderPart(XReportOutput *output, const QPointF &topLeft, bool stepOver);

    // The text markup outputs write.
    QString exportText() const;

    XReportTextData *textData() const { return static_cast<XReportTextData *>(m_data.get()); }
    QTextDocument *document() const { return textData()->document.get(); }
    QString contentText() const { return textData()->contentText; }
    void setContentText(const QString &text) { textData()->contentText = text; }
    QFont font() const { return textData()->font; }
    QColor foreColor() const { return textData()->foreColor; }
    bool useFont() const { return textData()->useFont; }
    bool isPlain() const { return textData()->plain; }
    bool sizeFix() const { return textData()->sizeFix; }

    // The break range: -1 when unset.
    int startBlock() const { return m_startBlock; }
    int startLine() const { return m_startLine; }
    int endBlock() const { return m_endBlock; }
    int endLine() const { return m_endLine; }

private:
    void unsetBreak();

    int m_startBlock = -1;
    int m_startLine = -1;
    int m_endBlock = -1;
    int m_endLine = -1;
};
