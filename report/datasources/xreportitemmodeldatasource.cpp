/*
 * Lets a report step through the rows of a Qt item model. read() finds the model by its ID among
 * those registered with the report definition, evaluate() prepares the request text, and open()
 * puts the cursor on row 0 and announces the source's ID, foreign key and request text by signal.
 * The stepping methods then change the inherited currentRow(), which isValid() and value() combine
 * with a column to address a cell. The model is held by a QPointer and may vanish during a run, so
 * it is tested before use.
 */
#include "xreportitemmodeldatasource.h"

#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportevaluator.h"
#include "xreportxmlreader.h"

#include <QAbstractItemModel>

namespace {

const XReportDataSourceRegistrar registrar(XReportDataSource::ItemModel, [](QObject *parent) -> XReportDataSource * {
    return new XReportItemModelDataSource(parent);
});

}

XReportItemModelDataSource::XReportItemModelDataSource(QObject *parent)
    : XReportDataSource(parent)
{
    setDataSourceType(ItemModel);
    setLocationType(Static);
    addFormatRole(Qt::FontRole);
    addFormatRole(Qt::TextAlignmentRole);
    addFormatRole(Qt::BackgroundRole);
    addFormatRole(Qt::ForegroundRole);
}

// Absent attributes keep their current values. False means that no definition was found or that it
// has no model under this ID; m_model is then left as it was.
bool XReportItemModelDataSource::read(XReportXMLReader *reader)
{
    if (!reader)
        return false;
    if (reader->isAttrib(QStringLiteral("modelID")))
        m_modelID = reader->attribToString(QStringLiteral("modelID"));
    if (reader->isAttrib(QStringLiteral("parentID")))
        setParentID(reader->attribToString(QStringLiteral("parentID")));
    if (reader->isAttrib(QStringLiteral("useFormatRoles")))
        setUseFormatRoles(reader->attribToBool(QStringLiteral("useFormatRoles")));

    // The reader's definition comes first; without one, a definition that is the QObject parent of
    // this source is used.
    XReportDef *def = reader->reportDef();
    if (!def)
        def = qobject_cast<XReportDef *>(parent());
    if (!def || !def->itemModels().contains(m_modelID))
        return false;
    m_model = def->itemModels().value(m_modelID);
    return true;
}

void XReportItemModelDataSource::setPivotModel(QAbstractItemModel *model)
{
    m_model = model;
}

bool XReportItemModelDataSource::checkModel()
{
    if (m_model)
        return true;
    if (XReportError *handler = errorHandler())
        handler->setError(QStringLiteral("Item model not found. Data source ID: %1 Model ID: %2").arg(id(), m_modelID),
                          -1);
    return false;
}

// -1 stands for a missing model, 0 for a model without rows. In a tree model the top-level rows
// are counted.
int XReportItemModelDataSource::rowCount() const
{
    return m_model ? m_model->rowCount() : -1;
}

int XReportItemModelDataSource::size()
{
    return rowCount();
}

int XReportItemModelDataSource::columnCount() const
{
    return m_model ? m_model->columnCount() : -1;
}

bool XReportItemModelDataSource::open()
{
    // Without its model the source cannot deliver anything: the opening fails.
    if (!checkModel())
        return false;
    // The cursor and the opened flag are set before the signals go out, so a directly connected
    // slot finds the source open and on row 0.
    currentRow() = 0;
    setOpened(true);
    emit updateRequestFKey(id(), foreignKeyValue());
    emit updateRequest(id(), m_requestText);
    return true;
}

bool XReportItemModelDataSource::close()
{
    // Closing reports nothing: the run's own message (often the missing
    // model, wrapped by the director) must stay what the user reads.
    setOpened(false);
    // The QPointer becomes null when the model is deleted, so closing yields false if the model
    // disappeared during the run.
    return !m_model.isNull();
}

bool XReportItemModelDataSource::first()
{
    if (!checkModel())
        return false;
    currentRow() = 0;
    return true;
}

bool XReportItemModelDataSource::last()
{
    if (!checkModel())
        return false;
    // An empty model gives 0 - 1 = -1, a row for which isValid() is false.
    currentRow() = m_model->rowCount() - 1;
    return true;
}

bool XReportItemModelDataSource::next()
{
    if (!checkModel())
        return false;
    ++currentRow();
    // Past the end the cursor goes back to the last row, whose values stay readable after next()
    // has failed. With 3 rows, row 2 steps to 3, 3 > 2 holds, and row 2 is restored.
    if (currentRow() > m_model->rowCount() - 1) {
        currentRow() = m_model->rowCount() - 1;
        return false;
    }
    return true;
}

bool XReportItemModelDataSource::previous()
{
    if (!checkModel())
        return false;
    --currentRow();
    if (currentRow() < 0) {
        currentRow() = 0;
        return false;
    }
    return true;
}

bool XReportItemModelDataSource::hasNext()
{
    // Unlike next(), this neither moves the cursor nor reports a missing model.
    return m_model && currentRow() < m_model->rowCount() - 1;
}

bool XReportItemModelDataSource::seek(int row)
{
    if (!m_model || row >= m_model->rowCount())
        return false;
    currentRow() = row;
    return true;
}

bool XReportItemModelDataSource::reQuery()
{
    const bool result = XReportDataSource::reQuery();
    // The request goes out before first(), so a directly connected slot can refill the model and
    // the cursor then starts on row 0 of the new content.
    emit updateRequest(id(), m_requestText);
    first();
    return result;
}

bool XReportItemModelDataSource::evaluate(XReportEvaluator *evaluator)
{
    // Tokens are expanded in a copy. The model is not touched here: the text travels with
    // updateRequest() from open() and reQuery().
    QString text = sourceText();
    if (evaluator)
        evaluator->evaluateTokens(text, XReportEvaluator::DataSourceToken);
    m_requestText = text;
    return true;
}

bool XReportItemModelDataSource::isValid()
{
    return m_model && m_model->index(currentRow(), 0).isValid();
}

QVariant XReportItemModelDataSource::value(int column, bool *ok, int role)
{
    if (!m_model) {
        if (ok)
            *ok = false;
        return QVariant();
    }
    const QModelIndex index = m_model->index(currentRow(), column);
    // The flag speaks of the cell at the current row, even when a header role below supplies the
    // value.
    if (ok)
        *ok = index.isValid();
    // Roles -6 to -3 read the column's header and do not depend on the current row. Role -2
    // prefers the header's edit value and falls back on the cell's user data. Other negative
    // roles, such as -1, read the cell's edit value, and roles from 0 up go to the model
    // unchanged.
    switch (role) {
    case -6:
        return m_model->headerData(column, Qt::Horizontal, Qt::ToolTipRole);
    case -5:
        return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole);
    case -4:
        return m_model->headerData(column, Qt::Horizontal, Qt::UserRole);
    case -3:
        return m_model->headerData(column, Qt::Horizontal, Qt::DecorationRole);
    case -2: {
        const QVariant header = m_model->headerData(column, Qt::Horizontal, Qt::EditRole);
        if (header.isValid() && !header.isNull())
            return header;
        return m_model->data(index, Qt::UserRole);
    }
    default:
        break;
    }
    if (role < 0)
        return m_model->data(index, Qt::EditRole);
    return m_model->data(index, role);
}

QVariant XReportItemModelDataSource::value(const QString &column, bool *ok, int role)
{
    return value(columnIndex(column), ok, role);
}

QString XReportItemModelDataSource::columnName(int column) const
{
    return m_model ? m_model->headerData(column, Qt::Horizontal, Qt::EditRole).toString() : QString();
}

QString XReportItemModelDataSource::columnTitle(int column) const
{
    return m_model ? m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : columnName(column);
}

QString XReportItemModelDataSource::rowTitle(int row) const
{
    return m_model ? m_model->headerData(row, Qt::Vertical, Qt::DisplayRole).toString() : QString();
}

QString XReportItemModelDataSource::columnToolTip(int column)
{
    return m_model ? m_model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString() : columnName(column);
}

int XReportItemModelDataSource::columnIndex(const QString &column)
{
    if (!m_model)
        return -1;
    // A suffix from the first colon on is ignored: "price:2" is looked up as "price".
    const int colon = column.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? column : column.left(colon);
    const int count = m_model->columnCount();
    for (int i = 0; i < count; ++i) {
        if (columnName(i) == name)
            return i;
    }
    // Reached when no header matches, so a column really named "col3" wins. Otherwise "col3" and
    // "3" both give index 3, counted from 0.
    if (name.startsWith(QLatin1String("col")))
        return name.mid(3).toInt();
    return name.toInt();
}
