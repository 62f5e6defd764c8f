#pragma once

// Helpers shared by the data-source tests.

#include "xreportdatasource.h"

#include <QList>
#include <QString>
#include <QVariant>

class XReportDef;

namespace DataTest {

// A report definition document around the given body.
QString report(const QString &body);
// Reads the definition text into def; false with the reader's message.
bool load(XReportDef &def, const QString &xml, QString *error = nullptr);

}

// An in-memory source standing in for a detail query: its rows are filtered
// by the foreign key value on the filter column each time it opens or is
// queried again. Counts its calls so that tests can tell a loop.
class MemSource : public XReportDataSource
{
    Q_OBJECT
public:
    MemSource(const QString &id, int openRole, const QList<QVariantList> &rows, int filterColumn = -1,
              QObject *parent = nullptr);

    int rowCount() const override { return isOpened() ? m_visible.size() : -1; }
    int columnCount() const override;
    bool open() override;
    bool close() override;
    bool first() override;
    bool last() override;
    bool next() override;
    bool previous() override;
    bool hasNext() override;
    bool seek(int row) override;
    int size() override { return m_visible.size(); }
    bool reQuery() override;
    QVariant value(const QString &column, bool *ok, int role) override;
    QVariant value(int column, bool *ok, int role) override;
    bool isValid() override;

    // The current row's value of column 1 (column 0 when there is one
    // column), "-" when the source stands on no row.
    QString current();

    int calls = 0;
    int openCount = 0;
    QStringList keysQueried;

private:
    void filter();

    QList<QVariantList> m_rows;
    QList<QVariantList> m_visible;
    int m_filterColumn;
};
