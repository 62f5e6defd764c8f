// Values of rich-text, image, graph and barcode items through the evaluator.
#include "xreportevaluator.h"

#include "xreportdef.h"
#include "xreportitem.h"
#include "xreportutils.h"

#include "xreporttextitem.h"
#include "xreportimageitem.h"
#include "xreportgraphitem.h"
#include "xreportbarcodeitem.h"

bool XReportEvaluator::evaluateTextItem(XReportTextItem *item, QString *out)
{
    if (!item || !item->itemData())
        return false;
    XReportItemData *d = item->itemData();
    const QString source = item->text();
    QString error;
    switch (d->resourceType()) {
    case XReportItemData::DataSource: {
        QVariant value = d->value().value();
        dataSourceValue(source, value);
        item->setContentText(value.toString());
        // The stored value is the starting value of the next lookup, so it is cleared once copied;
        // otherwise a lookup that finds nothing would repeat this record's text.
        d->valueRef().setValue(QVariant());
        break;
    }
    case XReportItemData::File:
        // Without a '$' the path does not depend on tokens, so nothing is read here and the
        // present content text is used. A file that cannot be read also leaves that text in place.
        if (source.contains(QLatin1Char('$'))) {
            QString fileName = source;
            evaluateTokens(fileName, DataSourceToken);
            evaluateTokens(fileName, ParameterToken);
            evaluateTokens(fileName, VariableToken);
            XReportUtils::expandPath(fileName);
            QString content;
            if (XReportUtils::fileToString(fileName, content))
                item->setContentText(content);
        }
        break;
    case XReportItemData::FileFromDs: {
        QVariant value = d->value().value();
        dataSourceValue(source, value);
        // Here the stored value stays: it is the file name, not the content. An unreadable file
        // puts a message in the item.
        d->valueRef().setValue(value);
        const QString fileName = value.toString();
        QString content;
        if (XReportUtils::fileToString(fileName, content))
            item->setContentText(content);
        else
            error = QStringLiteral("File not found: <i>%1</i>").arg(fileName);
        break;
    }
    case XReportItemData::Param:
        if (m_def && m_def->parameters().contains(source)) {
            item->setContentText(m_def->parameterValue(source).toString());
            d->valueRef().setValue(QVariant());
        } else {
            error = QStringLiteral("Parameter not found: %1").arg(source);
        }
        break;
    default:
        break;
    }

    // A message counts as handled: it is shown in place of the content, skips template evaluation
    // and leaves out unwritten.
    if (!error.isEmpty()) {
        item->setHtmlWithColor(error);
        return true;
    }
    // Tokens are replaced in a copy, so the content text still has them for the next record. With
    // out given, the result goes there and the item's HTML is not set.
    QString content = item->contentText();
    if (d->isTemplate())
        evaluate(content, nullptr);
    if (out)
        *out = content;
    else
        item->setHtmlWithColor(content);
    return true;
}

bool XReportEvaluator::evaluateImageItem(XReportImageItem *item)
{
    if (!item || !item->itemData())
        return false;
    XReportItemData *d = item->itemData();
    // Comparing with the value before the lookup avoids needless loading: two records in a row
    // with the same cell load the image once. An unchanged value returns true without calling
    // loadImage.
    const QVariant before = d->value().value();
    QVariant value = before;
    dataSourceValue(item->text(), value);
    d->valueRef().setValue(value);
    if (value != before)
        return item->loadImage();
    return true;
}

bool XReportEvaluator::evaluateGraphItem(XReportGraphItem *item)
{
    if (!item || !item->itemData())
        return false;
    XReportItemData *d = item->itemData();
    QVariant value = d->value().value();
    dataSourceValue(item->text(), value);
    d->valueRef().setValue(value);
    // The value is stored for each resource type, but only a data source turns it into graph text.
    if (d->resourceType() == XReportItemData::DataSource)
        item->setGraphText(value.toString());
    return true;
}

bool XReportEvaluator::evaluateBarcodeItem(XReportBarcodeItem *item)
{
    if (!item || !item->itemData())
        return false;
    XReportItemData *d = item->itemData();
    const QVariant before = d->value().value();
    QVariant value = before;
    const QString source = item->text();
    switch (d->resourceType()) {
    case XReportItemData::DataSource:
        dataSourceValue(source, value);
        break;
    case XReportItemData::Param:
        parameterValue(source, value);
        break;
    case XReportItemData::Exp: {
        QString script = source;
        evaluateFullProtected(script);
        evaluateScript(script, value);
        break;
    }
    case XReportItemData::Tpl: {
        QString copy = source;
        evaluateFullProtected(copy);
        value = copy;
        break;
    }
    default:
        break;
    }
    d->valueRef().setValue(value);
    // Resource types outside the cases above keep the stored value, so nothing is drawn for them.
    // After "123", another "123" keeps the present SVG, while "124" generates a new one.
    if (value != before)
        item->generateSvg();
    return true;
}
