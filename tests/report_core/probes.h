/*
 * Each class counts its live instances in a static counter, raised in the constructor and lowered
 * in the destructor, so a test can compare the count before and after an owner is destroyed. The
 * data source serves rows straight from public lists that a test fills in, with currentRow() of
 * the base class as its cursor. Moving the cursor and reading are separate steps: value() reads
 * the row the cursor stands on and yields an invalid QVariant when there is none. open() and
 * close() only flip the opened flag and leave cursor and rows alone.
 */
#pragma once

// Small item and data-source kinds that the tests register with the
// engine's kind registries, so that the reader can be checked without the
// real kinds.

#include "xreportdatasource.h"
#include "xreportitem.h"
#include "xreportxmlreader.h"

#include <QFont>
#include <QStringList>

class ProbeItem : public XReportItem
{
public:
    ProbeItem(XReportDef *def, int type = 0x20001, const QString &tag = QStringLiteral("probe"))
    {
        m_data = std::make_unique<XReportItemData>();
        m_data->setItemType(type);
        m_data->setTagName(tag);
        m_data->setReportDef(def);
        ++alive;
    }
    ~ProbeItem() override { --alive; }

    bool read(XReportXMLReader *reader) override
    {
        // The base reads the attributes while the reader still stands on the start tag, so
        // skipping the element has to come last.
        XReportItem::read(reader);
        font = QFont(QStringLiteral("Courier"), 7);
        reader->readFont(font);
        // Consume the element through its end tag, children included.
        reader->skipUnknownElement();
        return true;
    }
    void renderTo(XReportOutput *, const QPointF &) override {}
    QString displayString() const override { return QStringLiteral("shown"); }

    QFont font;
    static int alive;
};

class MemoryDataSource : public XReportDataSource
{
public:
    explicit MemoryDataSource(QObject *parent = nullptr, int type = XReportDataSource::Text)
        : XReportDataSource(parent)
    {
        setDataSourceType(type);
        ++alive;
    }
    ~MemoryDataSource() override { --alive; }

    int rowCount() const override { return rows.size(); }
    // With no columns set the count is -1, not 0.
    int columnCount() const override { return columns.isEmpty() ? -1 : columns.size(); }
    QString columnName(int column) const override
    {
        return columns.isEmpty() ? XReportDataSource::columnName(column) : columns.value(column);
    }
    bool read(XReportXMLReader *reader) override
    {
        setParentID(reader->attribToString(QStringLiteral("parentID")));
        kindAttribute = reader->attribToString(QStringLiteral("probeAttr"));
        return true;
    }
    bool open() override { setOpened(true); return true; }
    bool close() override { setOpened(false); return true; }
    bool first() override { currentRow() = 0; return !rows.isEmpty(); }
    // With no rows this leaves the cursor at -1, while first() leaves it at 0; isValid() is false
    // in both cases.
    bool last() override { currentRow() = rows.size() - 1; return !rows.isEmpty(); }
    bool next() override
    {
        if (currentRow() + 1 >= rows.size())
            return false;
        ++currentRow();
        return true;
    }
    bool previous() override
    {
        if (currentRow() <= 0)
            return false;
        --currentRow();
        return true;
    }
    bool hasNext() override { return currentRow() + 1 < rows.size(); }
    // Row -1 is accepted as the place before the first row, from which next() moves to row 0.
    bool seek(int row) override { currentRow() = row; return row >= -1 && row < rows.size(); }
    int size() override { return rows.size(); }
    QVariant value(const QString &column, bool *ok, int role) override
    {
        return value(columnIndex(column), ok, role);
    }
    QVariant value(int column, bool *ok, int) override
    {
        // A cursor outside the rows gives an empty list here, so the column check below also
        // catches a missing row.
        const QStringList row = rows.value(currentRow());
        if (column < 0 || column >= row.size()) {
            if (ok)
                *ok = false;
            return QVariant();
        }
        return row.at(column);
    }
    bool isValid() override { return currentRow() >= 0 && currentRow() < rows.size(); }

    QStringList columns;
    QList<QStringList> rows;
    QString kindAttribute;
    static int alive;
};

// Registers the probe kinds: the items "probe", "field" and "label", the
// data-source kinds txt (1) and sql (0).
void registerProbeKinds();
