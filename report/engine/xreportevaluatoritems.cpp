// Item values through the evaluator: fields, "$F{}" tokens, format roles
// and the item print decision.
#include "xreportevaluator.h"

#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportfielditem.h"
#include "xreportsection.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QSet>

namespace {

// A role may deliver a brush or a colour. A brush gives up its colour; the rest goes through the
// variant's own conversion, which yields an invalid QColor when there is none.
QColor colorFromVariant(const QVariant &value)
{
    if (value.userType() == QMetaType::QBrush)
        return value.value<QBrush>().color();
    return value.value<QColor>();
}

} // namespace

QString XReportEvaluator::fieldItemText(const QString &name, XReportSection *section)
{
    // With a section only its own items are searched, with no fallback to the definition. The
    // first match wins and an unknown name gives an empty string.
    XReportItem *found = nullptr;
    if (section) {
        for (XReportItem *item : section->reportItems()) {
            if (item && item->itemType() == XReportItemData::FieldType && item->id() == name) {
                found = item;
                break;
            }
        }
    } else if (m_def) {
        for (XReportItem *item : m_def->fieldItems()) {
            if (item && item->itemType() == XReportItemData::FieldType && item->id() == name) {
                found = item;
                break;
            }
        }
    }
    if (!found)
        return QString();
    // The mark must be set before updateValue runs. If A reads "$F{B}" and B reads "$F{A}", asking
    // for A marks A, then B; the second request for A finds the mark and takes A's present text,
    // which ends the loop. A fixed value is not updated at all.
    if (!found->itemData()->fixedValue() && !m_fieldsInUpdate.contains(found)) {
        m_fieldsInUpdate.insert(found);
        found->updateValue(nullptr, this);
        m_fieldsInUpdate.remove(found);
    }
    return found->displayText();
}

bool XReportEvaluator::evaluateField(XReportFieldItem *field)
{
    if (!field)
        return false;
    const QString text = field->text();
    if (text.isEmpty())
        return false;

    XReportFieldData *d = field->fieldData();
    // The stored value is the starting point: a lookup that leaves it untouched writes it back
    // below, where storing and formatting happen even when result is false.
    QVariant value = d->value().value();
    bool result = false;
    switch (d->resourceType()) {
    case XReportItemData::DataSource:
        result = evaluateCachedDataSourceField(text, value, field);
        break;
    case XReportItemData::Param:
        if (d->fixedValue()) {
            result = true;
            break;
        }
        result = parameterValue(text, value);
        // A text parameter may hold tokens itself and is then resolved anew at each call; other
        // values are marked fixed, so later calls stop at the test above. The flags are taken
        // before any replacement: for "$D{a.b}" only the data-source pass runs, even if the cell
        // contains "$P{x}".
        if (value.userType() == QMetaType::QString) {
            QString s = value.toString();
            const bool hasD = s.contains(QLatin1String("$D{"));
            const bool hasP = s.contains(QLatin1String("$P{"));
            const bool hasV = s.contains(QLatin1String("$V{"));
            if (hasD || hasP || hasV) {
                if (hasD)
                    evaluateTokens(s, DataSourceToken);
                if (hasP)
                    evaluateTokens(s, ParameterToken);
                if (hasV)
                    evaluateTokens(s, VariableToken);
                value = s;
            } else {
                d->setFixedValue(true);
            }
        } else {
            d->setFixedValue(true);
        }
        break;
    case XReportItemData::Var:
        result = variableValue(text, value);
        break;
    case XReportItemData::SysVar:
        result = systemVariableValue(text, value);
        break;
    case XReportItemData::Exp: {
        QString script = text;
        // Tokens are filled in before the script runs, so the engine sees their values; the Tpl
        // case stops at the filled-in text.
        evaluateFullProtected(script);
        result = evaluateScript(script, value);
        break;
    }
    case XReportItemData::Tpl: {
        QString copy = text;
        result = evaluateFullProtected(copy);
        value = copy;
        break;
    }
    default:
        result = false;
        break;
    }
    d->valueRef().setValue(value);
    field->applyFormatting();
    d->setSizeAdjusted(false);
    return result;
}

bool XReportEvaluator::evaluateCachedDataSourceField(const QString &reference, QVariant &value,
                                                     XReportFieldItem *field)
{
    XReportFieldData *d = field->fieldData();
    bool ok = true;
    // The first successful read resolves the reference text and notes source, column and role in
    // the field; later rows read the cell straight from there. With m_lastColumn below 0 nothing
    // is noted and the next call resolves the text again.
    if (d->cachedDataSource) {
        const QVariant cell = d->cachedDataSource->value(d->cachedColumn, &ok, d->cachedColumnDetail);
        if (ok)
            value = cell;
    } else {
        if (!dataSourceValue(reference, value))
            return false;
        if (m_lastDataSource && m_lastColumn >= 0) {
            d->cachedDataSource = m_lastDataSource;
            d->cachedColumn = m_lastColumn;
            d->cachedColumnDetail = m_lastRole;
        }
    }
    if (!ok)
        return false;
    applyFormatRoles(field);
    return true;
}

bool XReportEvaluator::applyFormatRoles(XReportFieldItem *field)
{
    XReportFieldData *d = field->fieldData();
    XReportDataSource *ds = d->cachedDataSource;
    if (!ds || !ds->useFormatRoles())
        return true;
    bool ok = true;
    bool first = true;
    const QList<int> roles = ds->formatRoles();
    for (int role : roles) {
        // Restoring once, before the first role, keeps a colour of the previous row from lingering
        // when this row has none. Restoring at each role would undo those just applied.
        if (first) {
            field->restoreStyle();
            first = false;
        }
        ok = true;
        const QVariant cell = ds->value(d->cachedColumn, &ok, role);
        if (!cell.isValid())
            continue;
        switch (role) {
        case Qt::FontRole:
            field->setFont(cell.value<QFont>());
            break;
        case Qt::TextAlignmentRole:
            field->setAlignment(cell.toInt());
            break;
        case Qt::BackgroundRole:
            field->setBackColor(colorFromVariant(cell));
            break;
        case Qt::ForegroundRole:
            field->setForeColor(colorFromVariant(cell));
            break;
        default:
            break;
        }
    }
    return ok;
}

bool XReportEvaluator::evaluateItemPrintWhen(XReportItem *item)
{
    if (!item || !item->itemData())
        return false;
    bool visible = true;
    const QString condition = item->printWhen();
    if (!condition.isEmpty())
        visible = evaluatePrintWhen(condition);
    // Emptiness is tested only if the condition let the item through, and assignments run only for
    // an item that ends up visible.
    if (visible)
        visible = !item->isEmpty();
    item->itemData()->setVisible(visible);
    if (visible)
        item->runAssignments(this);
    return visible;
}
