/*
 * Gives a label a text that is computed from a value. updateValue() lets the evaluator work on the
 * field before the label's own update, and applyFormatting() turns the stored value into the
 * display string. isEmpty() judges that string and also remembers it, so that a field which hides
 * repeated values can compare the next one; newPageStarted() clears this memory. Apart from that,
 * the static assignment methods run "$V{id}" lines that change report variables through the
 * evaluator's definition.
 */
#include "xreportfielditem.h"

#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreportvalueformatter.h"
#include "xreportvariable.h"
#include "xreportxmlreader.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Constructing this object at program start ties the tag "field" to the function that creates the
// item.
XReportItemRegistrar fieldRegistrar(QStringLiteral("field"), [](XReportDef *def) -> XReportItem * {
    return new XReportFieldItem(def);
});

// The result is 0 for an empty text and also for a first character outside Latin-1.
char firstLatin1(const QString &text)
{
    return text.isEmpty() ? char(0) : text.at(0).toLatin1();
}

} // namespace

XReportFieldItem::XReportFieldItem(XReportDef *def, QGraphicsItem *parent)
    : XReportLabelItem(XReportItemData::FieldType, def, parent)
{
    auto data = std::make_unique<XReportFieldData>();
    XReportFieldData *d = data.get();
    // m_data has to hold an XReportFieldData from here on, because fieldData() casts it without a
    // check. The pointer d stays valid, since the move passes on ownership and not the object.
    m_data = std::move(data);
    d->setItemType(XReportItemData::FieldType);
    d->setTagName(QStringLiteral("field"));
    d->setReportDef(def);
    d->valueRef().setDisplayType(XReportFieldValue::Txt);
    d->setResourceType(XReportItemData::DataSource);
    d->style.backColor = QColor(210, 210, 255);
    // The copy is taken after the background colour is set, so the saved style includes it.
    d->savedStyle = d->style;
}

QString XReportFieldItem::displayString() const
{
    return fieldData()->displayString;
}

void XReportFieldItem::setDisplayText(const QString &text)
{
    fieldData()->displayString = text;
}

QList<int> XReportFieldItem::sourceTypes() const
{
    return { XReportItemData::DataSource, XReportItemData::Param, XReportItemData::Var,
             XReportItemData::SysVar, XReportItemData::Exp, XReportItemData::Tpl };
}

bool XReportFieldItem::readExtraAttributes(XReportXMLReader *reader)
{
    XReportFieldData *d = fieldData();
    if (reader->isAttrib(QStringLiteral("type")))
        d->valueRef().setDisplayTypeName(reader->attribToString(QStringLiteral("type")));
    if (reader->isAttrib(QStringLiteral("ftype"))) {
        const QString ftype = reader->attribToString(QStringLiteral("ftype"));
        // An unknown "ftype" name ends up as a data source. Without the attribute the type set
        // earlier stays.
        int type = XReportItemData::DataSource;
        if (ftype == QLatin1String("par"))
            type = XReportItemData::Param;
        else if (ftype == QLatin1String("var"))
            type = XReportItemData::Var;
        else if (ftype == QLatin1String("sys"))
            type = XReportItemData::SysVar;
        else if (ftype == QLatin1String("exp"))
            type = XReportItemData::Exp;
        else if (ftype == QLatin1String("tpl"))
            type = XReportItemData::Tpl;
        d->setResourceType(type);
    }
    if (reader->isAttrib(QStringLiteral("formatting")))
        d->formatting = reader->attribToBool(QStringLiteral("formatting"));
    if (reader->isAttrib(QStringLiteral("localized")))
        d->localized = reader->attribToBool(QStringLiteral("localized"));
    if (reader->isAttrib(QStringLiteral("blankifzero")))
        d->blankifzero = reader->attribToBool(QStringLiteral("blankifzero"));
    if (reader->isAttrib(QStringLiteral("numwidth")))
        d->numwidth = reader->attribToInt(QStringLiteral("numwidth"));
    if (reader->isAttrib(QStringLiteral("precision")))
        d->precision = reader->attribToInt(QStringLiteral("precision"));
    if (reader->isAttrib(QStringLiteral("numChars")))
        d->numChars = reader->attribToInt(QStringLiteral("numChars"));
    // An empty "format" or "fillchar" gives the character 0.
    const QXmlStreamAttributes attributes = reader->attributes();
    if (attributes.hasAttribute(QLatin1String("format")))
        d->format = firstLatin1(attributes.value(QLatin1String("format")).toString());
    if (attributes.hasAttribute(QLatin1String("fillchar"))) {
        const QString fill = attributes.value(QLatin1String("fillchar")).toString();
        d->fillchar = fill.isEmpty() ? QChar(0) : fill.at(0);
    }
    if (reader->isAttrib(QStringLiteral("dateFormat")))
        d->dateFormat = reader->attribToString(QStringLiteral("dateFormat"));
    if (reader->isAttrib(QStringLiteral("arg")))
        d->arg = reader->attribToString(QStringLiteral("arg"));
    return true;
}

// Although const, this changes state when hideRepeated is set: each call that gets past the empty
// test stores the display string for the next comparison. The strings A, A, B give false, true,
// false, and a second call for the same row reports a repeat.
bool XReportFieldItem::isEmpty() const
{
    XReportFieldData *d = fieldData();
    bool empty = false;
    switch (d->value().displayType()) {
    // Pictures and custom values have no meaningful display string, so the value itself decides.
    case XReportFieldValue::Img:
    case XReportFieldValue::Cust:
        empty = !d->value().value().isValid();
        break;
    // A Boolean never counts as empty by its content, but the repeat test below can still hide it.
    case XReportFieldValue::Bool:
        empty = false;
        break;
    default:
        empty = d->displayString.isEmpty();
        break;
    }
    // Leaving here keeps the remembered string, so in the sequence A, empty, A the last A still
    // counts as a repeat.
    if (empty)
        return true;
    if (d->hideRepeated) {
        empty = d->displayString == d->previousDisplayString;
        d->previousDisplayString = d->displayString;
    }
    return empty;
}

void XReportFieldItem::updateValue(XReportOutput *output, XReportEvaluator *evaluator)
{
    // The evaluator goes first, so that the label's update works with the new value.
    if (evaluator)
        evaluator->evaluateField(this);
    XReportLabelItem::updateValue(output, evaluator);
}

void XReportFieldItem::applyFormatting()
{
    XReportFieldData *d = fieldData();
    // Only the display string is rewritten at the end; the value stays unformatted and can be
    // formatted again with other settings.
    XReportValueFormatter formatter(d->value().displayType(), d->value().value());
    formatter.setNumberFormatting(d->formatting);
    formatter.setLocalized(d->localized);
    formatter.setFieldWidth(d->numwidth);
    formatter.setFormatChar(d->format);
    formatter.setPrecision(d->precision);
    formatter.setFillChar(d->fillchar);
    formatter.setBlankIfZero(d->blankifzero);
    formatter.setJustifyWidth(d->numChars);
    formatter.setDateFormat(dateFormat());
    formatter.setArgTemplate(argFormat());
    formatter.setAlignment(d->style.alignment);
    setDisplayText(formatter.formattedText());
}

// Lines run from top to bottom and see the variables as earlier lines left them. A failing line
// stops the run, but assignments made before it stay in force.
bool XReportFieldItem::evaluateAssignment(const QString &code, XReportEvaluator *evaluator)
{
    const QStringList lines = code.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The test is on the very first characters, so a line indented by a space is skipped like
        // any other text, without counting as a failure.
        if (line.isEmpty() || !line.startsWith(QLatin1String("$V{")))
            continue;
        if (!applyAssignment(line, evaluator))
            return false;
    }
    return true;
}

bool XReportFieldItem::applyAssignment(const QString &line, XReportEvaluator *evaluator)
{
    if (!evaluator || !evaluator->reportDef())
        return false;
    // The plain "=" must stay last, because it is also part of the other four. In "$V{a}+=1" a
    // search for "=" first would match at position 6 and leave "$V{a}+" as the left side.
    static const char *const operators[] = { "+=", "-=", "/=", "*=", "=" };
    QString op;
    int opPos = -1;
    for (const char *candidate : operators) {
        opPos = line.indexOf(QLatin1String(candidate));
        if (opPos >= 0) {
            op = QLatin1String(candidate);
            break;
        }
    }
    if (opPos < 0)
        return false;

    const QString left = line.left(opPos).trimmed();
    if (left.isEmpty())
        return false;
    // This cuts off the leading "$V{" and the closing brace: "$V{sum}" has 7 characters, so 3 are
    // taken from position 3, giving "sum".
    const QString id = left.mid(3, left.size() - 4);
    XReportVariable *variable = evaluator->reportDef()->variables().value(id);
    if (!variable)
        return false;

    const int rightStart = opPos + op.size();
    // The expression ends where the same operator occurs again: "$V{a}+=1+=2" adds just 1.
    const int second = line.indexOf(op, rightStart);
    QString right = (second < 0 ? line.mid(rightStart) : line.mid(rightStart, second - rightStart)).trimmed();
    if (right.isEmpty())
        return false;

    // The three passes work on the text in place, so the script below runs on what they leave in
    // it.
    evaluator->evaluateTokens(right, XReportEvaluator::DataSourceToken);
    evaluator->evaluateTokens(right, XReportEvaluator::ParameterToken);
    evaluator->evaluateTokens(right, XReportEvaluator::VariableToken);
    QVariant result;
    // A script that fails counts as success here, so evaluateAssignment() goes on with the
    // following lines.
    if (!evaluator->evaluateScript(right, result))
        return true; // the variable stays as it was

    // A result that can't be converted to a number counts as 0, and so does the current value.
    // With a current value of 10, "-=" and a result of 4 store 6.
    const double number = result.toDouble();
    const double current = variable->value().toDouble();
    double next = number;
    if (op == QLatin1String("+="))
        next = current + number;
    else if (op == QLatin1String("-="))
        next = current - number;
    else if (op == QLatin1String("/="))
        next = current / number;
    else if (op == QLatin1String("*="))
        next = current * number;
    variable->setNumber(next);
    return true;
}

void XReportFieldItem::setDesignDefaults()
{
    setSize(QSizeF(120, 18));
    setText(QCoreApplication::translate("XReportFieldItem", "Field"));
}

bool XReportFieldItem::numberFormat(int &decimals) const
{
    const XReportFieldData *d = fieldData();
    // On false, decimals is left untouched, so callers must check the result before using it.
    if (d->value().displayType() != XReportFieldValue::Num)
        return false;
    // The precision counts only while formatting is on: precision 2 gives 2 decimals with
    // formatting and 0 without, and the default of -1 gives 0.
    decimals = d->formatting && d->precision > 0 ? d->precision : 0;
    return true;
}

// With the memory empty, the repeat test in isEmpty() can't match, as it is reached for texts only
// when they are not empty.
void XReportFieldItem::newPageStarted()
{
    // A field that hides repeated values shows its value again.
    fieldData()->previousDisplayString.clear();
}
