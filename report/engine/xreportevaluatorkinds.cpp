// Values of rich-text, image, graph and barcode items through the evaluator.
// Each kind is compiled in once the library has that item (the build defines
// XREPORT_HAVE_<KIND>_ITEM); until then its operation does nothing.
#include "xreportevaluator.h"

#include "xreportdef.h"
#include "xreportitem.h"
#include "xreportutils.h"

#ifdef XREPORT_HAVE_TEXT_ITEM
#include "xreporttextitem.h"
#endif
#ifdef XREPORT_HAVE_IMAGE_ITEM
#include "xreportimageitem.h"
#endif
#ifdef XREPORT_HAVE_GRAPH_ITEM
#include "xreportgraphitem.h"
#endif
#ifdef XREPORT_HAVE_BARCODE_ITEM
#include "xreportbarcodeitem.h"
#endif

#ifdef XREPORT_HAVE_TEXT_ITEM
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
        d->valueRef().setValue(QVariant());
        break;
    }
    case XReportItemData::File:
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

    if (!error.isEmpty()) {
        item->setHtmlWithColor(error);
        return true;
    }
    QString content = item->contentText();
    if (d->isTemplate())
        evaluate(content, nullptr);
    if (out)
        *out = content;
    else
        item->setHtmlWithColor(content);
    return true;
}
#else
bool XReportEvaluator::evaluateTextItem(XReportTextItem *, QString *)
{
    return false;
}
#endif

#ifdef XREPORT_HAVE_IMAGE_ITEM
bool XReportEvaluator::evaluateImageItem(XReportImageItem *item)
{
    if (!item || !item->itemData())
        return false;
    XReportItemData *d = item->itemData();
    const QVariant before = d->value().value();
    QVariant value = before;
    dataSourceValue(item->text(), value);
    d->valueRef().setValue(value);
    if (value != before)
        return item->loadImage();
    return true;
}
#else
bool XReportEvaluator::evaluateImageItem(XReportImageItem *)
{
    return false;
}
#endif

#ifdef XREPORT_HAVE_GRAPH_ITEM
bool XReportEvaluator::evaluateGraphItem(XReportGraphItem *item)
{
    if (!item || !item->itemData())
        return false;
    XReportItemData *d = item->itemData();
    QVariant value = d->value().value();
    dataSourceValue(item->text(), value);
    d->valueRef().setValue(value);
    if (d->resourceType() == XReportItemData::DataSource)
        item->setGraphText(value.toString());
    return true;
}
#else
bool XReportEvaluator::evaluateGraphItem(XReportGraphItem *)
{
    return false;
}
#endif

#ifdef XREPORT_HAVE_BARCODE_ITEM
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
    if (value != before)
        item->generateSvg();
    return true;
}
#else
bool XReportEvaluator::evaluateBarcodeItem(XReportBarcodeItem *)
{
    return false;
}
#endif
