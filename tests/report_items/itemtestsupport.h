#pragma once

// What the item tests share: an output that paints onto an image and
// records what the items report, a data source over a table of values, and
// loading a definition from an XML text.

#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportoutput.h"
#include "xreportsection.h"
#include "xreportsource.h"
#include "xreportxmldefreader.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QRectF>
#include <QStringList>
#include <QVariant>

class XReportItem;

// Paints onto an image of the given size at the given resolution; the type
// code decides whether items draw on it.
class ImageOutput : public XReportOutput
{
    Q_OBJECT
public:
    explicit ImageOutput(int type = PreviewOutput, int dpi = 96, const QSize &size = QSize(800, 1100))
        : image(size, QImage::Format_ARGB32)
    {
        setOutputType(type);
        scale().setDpi(dpi);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        setPainter(new QPainter(&image));
    }
    ~ImageOutput() override { deletePainter(); }

    bool setup() override { return true; }
    void cleanup() override {}
    void begin() override {}
    void end() override {}
    void newPage() override {}
    void renderItem(XReportItem *item, const QRectF &rect) override { rendered << qMakePair(item, rect); }

    // Ends painting so the image can be read.
    QImage finished()
    {
        if (painter() && painter()->isActive())
            painter()->end();
        return image;
    }

    QImage image;
    QList<QPair<XReportItem *, QRectF>> rendered;
};

// Rows of values under named columns.
class TableSource : public XReportDataSource
{
    Q_OBJECT
public:
    TableSource(const QString &id, const QStringList &columns, const QList<QVariantList> &rows,
                QObject *parent = nullptr)
        : XReportDataSource(parent), m_columns(columns), m_rows(rows)
    {
        setID(id);
    }

    QStringList rowTitles;

    int rowCount() const override { return m_rows.size(); }
    int columnCount() const override { return m_columns.size(); }
    QString columnName(int column) const override { return m_columns.value(column); }
    QString columnTitle(int column) const override { return m_columns.value(column).toUpper(); }
    QString rowTitle(int row) const override
    {
        return row < rowTitles.size() ? rowTitles.at(row) : QStringLiteral("R%1").arg(row + 1);
    }
    bool open() override { setOpened(true); m_row = 0; return true; }
    bool close() override { setOpened(false); return true; }
    bool first() override { m_row = 0; return !m_rows.isEmpty(); }
    bool last() override { m_row = m_rows.size() - 1; return !m_rows.isEmpty(); }
    bool next() override
    {
        if (m_row + 1 >= m_rows.size())
            return false;
        ++m_row;
        return true;
    }
    bool previous() override
    {
        if (m_row <= 0)
            return false;
        --m_row;
        return true;
    }
    bool hasNext() override { return m_row + 1 < m_rows.size(); }
    bool seek(int row) override
    {
        if (row < 0 || row >= m_rows.size())
            return false;
        m_row = row;
        return true;
    }
    int size() override { return m_rows.size(); }
    bool isValid() override { return m_row >= 0 && m_row < m_rows.size(); }
    QVariant value(const QString &column, bool *ok, int role) override
    {
        return value(m_columns.indexOf(column), ok, role);
    }
    QVariant value(int column, bool *ok, int) override
    {
        const bool valid = isValid() && column >= 0 && column < m_columns.size();
        if (ok)
            *ok = valid;
        return valid ? m_rows.at(m_row).value(column) : QVariant();
    }
    int currentIndex() const { return m_row; }

private:
    QStringList m_columns;
    QList<QVariantList> m_rows;
    int m_row = 0;
};

namespace ItemTests {

// A definition document: A4 portrait, 10 mm margins, one data source "ds"
// of the text kind, and the elements in the report header (height mm).
inline QString report(const QString &elements, double headerHeight = 40, const QString &extra = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<XReport version=\"2.0\" name=\"items\">"
               "<options><pagesize>A4</pagesize><orientation>portrait</orientation>"
               "<topmargin>10</topmargin><bottommargin>10</bottommargin>"
               "<leftmargin>10</leftmargin><rightmargin>10</rightmargin>"
               "<fontname>Liberation Sans</fontname><fontsize>9</fontsize></options>"
               "%3"
               "<reportheader height=\"%2\">%1</reportheader>"
               "</XReport>")
        .arg(elements, QString::number(headerHeight), extra);
}

// Loads the document into the definition; the items of the report header.
inline QList<XReportItem *> load(XReportDef *def, const QString &xml)
{
    XReportSource source;
    source.setReportDef(def);
    source.setSourceType(XReportSource::XmlString);
    source.setXmlString(xml);
    XReportXMLDefReader reader(def);
    source.load(&reader);
    return def->reportHeader() ? def->reportHeader()->reportItems() : QList<XReportItem *>();
}

// Share of pixels in the rectangle that are not white.
inline double inkShare(const QImage &image, const QRect &rect)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255) && qAlpha(image.pixel(x, y)) != 0)
                ++ink;
    return double(ink) / (r.width() * r.height());
}

} // namespace ItemTests
