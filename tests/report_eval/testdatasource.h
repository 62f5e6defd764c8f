/*
 * Serves fixed rows through the XReportDataSource interface with a single cursor, m_row, which
 * value() reads from. seek() and setRow() store any row unchecked, so value() and isValid() test
 * the range themselves. The public counters and lists grow until the object is destroyed, and
 * tests compare them to see which calls reached the source.
 */
#pragma once

// A small in-memory data source for the evaluator tests: named columns,
// rows of values, optional per-role cell values, and a log of the calls
// the evaluator made.
#include "xreportdatasource.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

class TestDataSource : public XReportDataSource
{
    Q_OBJECT
public:
    // The source starts closed, with the cursor at -1.
    TestDataSource(const QString &id, const QStringList &columns, const QList<QVariantList> &rows,
                   QObject *parent = nullptr)
        : XReportDataSource(parent), m_columns(columns), m_rows(rows)
    {
        setID(id);
    }

    int rowCount() const override { return m_rows.size(); }
    int columnCount() const override { return m_columns.size(); }
    QString columnName(int column) const override { return m_columns.value(column); }
    // With readsByName set, every name gives -2, even an unknown one, which makes the evaluator
    // read by name.
    int columnIndex(const QString &column) override
    {
        if (readsByName)
            return -2;
        return XReportDataSource::columnIndex(column);
    }

    // Goes to the first row, or to -1 if there are no rows.
    bool open() override { setOpened(true); m_row = m_rows.isEmpty() ? -1 : 0; return true; }
    bool close() override { setOpened(false); return true; }
    bool first() override { m_row = 0; return !m_rows.isEmpty(); }
    bool last() override { m_row = m_rows.size() - 1; return !m_rows.isEmpty(); }
    // From -1 this moves to row 0, so seek(-1) followed by a loop over next() visits all rows.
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
    // The cursor moves even when the result is false, so seek(-1) fails yet leaves it before the
    // first row.
    bool seek(int row) override
    {
        seeks << row;
        m_row = row;
        return row >= 0 && row < m_rows.size();
    }
    int size() override { return m_rows.size(); }
    bool reQuery() override
    {
        ++reQueries;
        return true;
    }
    bool evaluate(XReportEvaluator *) override
    {
        ++evaluations;
        return true;
    }
    // Uses the base class lookup to get past readsByName. One named read also adds to reads.
    QVariant value(const QString &column, bool *ok, int role) override
    {
        ++namedReads;
        return value(XReportDataSource::columnIndex(column), ok, role);
    }
    QVariant value(int column, bool *ok, int role) override
    {
        // Logged before the range check, so failed reads count too.
        ++reads;
        roles << role;
        if (m_row < 0 || m_row >= m_rows.size() || column < 0 || column >= m_columns.size()) {
            // ok is written on failure alone; a caller presets it to true.
            if (ok)
                *ok = false;
            return QVariant();
        }
        // The key for row 1, column 2 is 1002. A missing entry gives an invalid value but does not
        // clear ok.
        if (role != -1)
            return roleValues.value(qMakePair(m_row * 1000 + column, role));
        return m_rows.at(m_row).value(column);
    }
    bool isValid() override { return m_row >= 0 && m_row < m_rows.size(); }
    QVariant userFunction(const QVariant &value, const QString &arguments) override
    {
        return value.toString() + QLatin1Char('|') + arguments;
    }

    int row() const { return m_row; }
    // Moves the cursor without an entry in seeks.
    void setRow(int row) { m_row = row; }

    // Cell values of other roles: key (row * 1000 + column, role).
    QHash<QPair<int, int>, QVariant> roleValues;
    bool readsByName = false;
    QList<int> seeks;
    QList<int> roles;
    int reads = 0;
    int namedReads = 0;
    int reQueries = 0;
    int evaluations = 0;

private:
    QStringList m_columns;
    QList<QVariantList> m_rows;
    int m_row = -1;
};
