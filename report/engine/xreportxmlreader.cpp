/*
 * Walks a definition document forward once and hands each element to a virtual method, while
 * offering the conversions that turn attribute text into numbers, lengths, colours, pens and
 * fonts. read() accepts the root and readReport() dispatches its children through readChildren,
 * which the nested levels use as well. The rule holding this together is that whoever handles an
 * element consumes it through its end tag, so the next end tag a loop sees is its parent's. Errors
 * are kept in the stream: once one is raised atEnd() is true and the loops run out. Malformed
 * numbers raise no error but become 0.
 */
#include "xreportxmlreader.h"

#include "xreportdef.h"
#include "xreportitem.h"
#include "xreportpageoption.h"
#include "xreportsection.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <memory>

XReportXMLReader::XReportXMLReader()
    : m_rootElementName(QStringLiteral("XReport"))
{
}

XReportXMLReader::~XReportXMLReader() = default;

// A missing version attribute arrives here as an empty string and is refused.
bool XReportXMLReader::isVersionSupported(const QString &version)
{
    return !version.isEmpty() && version.compare(QLatin1String("2.0")) >= 0;
}

bool XReportXMLReader::read(QIODevice *device, const QString &xml)
{
    // A device takes precedence over xml. An empty but non-null string is still added, while a
    // null one leaves the stream with the data it already has.
    if (device)
        setDevice(device);
    else if (!xml.isNull())
        addData(xml);

    while (!atEnd()) {
        readNext();
        if (!isStartElement())
            continue;
        // readReport consumes the whole root element, so a start tag seen in this loop is never a
        // nested one. A wrong name or version raises an error, which also ends the loop.
        if (name() == m_rootElementName && isVersionSupported(attribToString(QStringLiteral("version")))) {
            readReport();
        } else {
            raiseError(QStringLiteral("Uncompatible %1 file version.").arg(m_rootElementName));
        }
    }
    return !hasError();
}

void XReportXMLReader::readReport()
{
    // The root's attributes have to be read before readChildren moves the stream off its start
    // tag.
    if (m_pageOption) {
        m_pageOption->setReportName(attribToString(QStringLiteral("name")));
        m_pageOption->setReportType(attribToString(QStringLiteral("type")));
    }
    // Children are handled in document order; the order of the rows has no effect.
    readChildren({
        {"options", [this] { readOptions(); }},
        {"datasources", [this] { readDataSources(); }},
        {"parameters", [this] { readParameters(); }},
        {"variables", [this] { readVariables(); }},
        {"pageheader", [this] { readPageHeader(); }},
        {"pagefooter", [this] { readPageFooter(); }},
        {"reportheader", [this] { readReportHeader(); }},
        {"reportfooter", [this] { readReportFooter(); }},
        {"details", [this] { readDetails(); }},
        {"htmltext", [this] { readHtmlText(); }},
        {"page", [this] { readPage(); }},
    });
}

void XReportXMLReader::readOptions()
{
    // The option object's read must consume the element to its end tag, as the skip does.
    // Otherwise readChildren would take that end tag for the root's and stop early.
    if (m_pageOption)
        m_pageOption->read(this);
    else
        skipUnknownElement();
}

// These elements have no content this engine uses; consuming them keeps
// the loops around them in step.
void XReportXMLReader::readHtmlText()
{
    skipUnknownElement();
}

bool XReportXMLReader::readChildren(std::initializer_list<ChildReader> table, const std::function<void()> &other)
{
    while (!atEnd()) {
        readNext();
        // Each child is consumed together with its own end tag, so an end tag met here closes the
        // parent.
        if (isEndElement())
            return false;
        if (!isStartElement())
            continue;
        // This refers to the reader's own text and is valid only until the stream moves, so it is
        // used for the lookup and not after the row has run.
        const QStringRef element = name();
        const ChildReader *row = std::find_if(table.begin(), table.end(), [&element](const ChildReader &r) {
            return element == QLatin1String(r.name);
        });
        if (row != table.end())
            row->read();
        else if (other)
            other();
        else
            skipUnknownElement();
    }
    // An error also leads here, since atEnd() is then true; hasError() tells the two cases apart.
    return true;
}

void XReportXMLReader::readChildren(const char *childName, const std::function<void()> &readOne)
{
    // Children with any other name are skipped whole.
    readChildren({{childName, readOne}});
}

void XReportXMLReader::readPage()
{
    skipUnknownElement();
}

void XReportXMLReader::readItems(XReportSection *section)
{
    while (!atEnd()) {
        readNext();
        if (isEndElement())
            return;
        if (!isStartElement())
            continue;
        const QString elementName = name().toString();
        if (elementName == QLatin1String("chart")) {
            skipUnknownElement();
            continue;
        }
        // No item comes back for an element name the factory does not know, and that element is
        // skipped with its contents.
        std::unique_ptr<XReportItem> item(XReportItem::create(elementName, m_def));
        if (!item) {
            skipUnknownElement();
            continue;
        }
        // Ownership moves to the section below, but the hooks still need the item, so a plain
        // pointer is kept.
        XReportItem *created = item.get();
        if (elementName == QLatin1String("field"))
            fieldItemCreated(created);
        itemCreated(created);
        // Must consume the item's element up to its end tag, or the loop would end at that tag and
        // lose the remaining items.
        created->read(this);
        itemRead(created);
        addItemToSection(std::move(item), section);
        // Without a section the item has already been destroyed by addItemToSection, so the
        // pointer must not be used.
        if (section)
            itemAdded(created);
    }
}

void XReportXMLReader::readSectionAttributes(XReportSection *section)
{
    if (!section)
        return;
    section->setTag(name().toString());
    // Set unconditionally, so a missing height becomes 0. Most attributes below are applied only
    // when present and otherwise leave the section's value alone.
    section->setHeightMM(attribToLength(QStringLiteral("height")));
    if (isAttrib(QStringLiteral("id")))
        section->setId(attribToString(QStringLiteral("id")));
    if (isAttrib(QStringLiteral("autoHeight")))
        section->setAutoHeight(attribToBool(QStringLiteral("autoHeight")));
    if (isAttrib(QStringLiteral("hideIfBlank")))
        section->setHideIfBlank(attribToBool(QStringLiteral("hideIfBlank")));
    // Any other text, or none, leaves the section's break role as it was.
    const QString breakRole = attribToString(QStringLiteral("breakRole"));
    if (breakRole == QLatin1String("spd"))
        section->setBreakRole(1);
    else if (breakRole == QLatin1String("so"))
        section->setBreakRole(0);
    // Has to follow breakRole, because a positive tolerance overrides it: "so" with a tolerance of
    // 12.5 ends as role 2, while "so" with a tolerance of 0 stays role 0.
    if (isAttrib(QStringLiteral("orphanedTolerance"))) {
        const double tolerance = attribToLength(QStringLiteral("orphanedTolerance"));
        section->setOrphanedTolerance(tolerance);
        if (tolerance > 0)
            section->setBreakRole(2);
    }
    if (isAttrib(QStringLiteral("printWhen")))
        section->setPrintWhen(attribToString(QStringLiteral("printWhen")));
    if (isAttrib(QStringLiteral("startsOnNewPage")))
        section->setStartsOnNewPage(attribToBool(QStringLiteral("startsOnNewPage")));
    if (isAttrib(QStringLiteral("anchorToPageFooter")))
        section->setAnchorToPageFooter(attribToBool(QStringLiteral("anchorToPageFooter")));
    if (isAttrib(QStringLiteral("notAlone")))
        section->setNotAlone(attribToBool(QStringLiteral("notAlone")));
    if (isAttrib(QStringLiteral("htmlOpt")))
        section->setHtmlOptions(attribToString(QStringLiteral("htmlOpt")));
}

// These defaults consume the element, which keeps readChildren in step for a reader that does not
// override them. An override has to consume it too.
void XReportXMLReader::readDataSources() { skipUnknownElement(); }
void XReportXMLReader::readDataSource() { skipUnknownElement(); }
void XReportXMLReader::readVariables() { skipUnknownElement(); }
void XReportXMLReader::readVariable() { skipUnknownElement(); }
void XReportXMLReader::readParameters() { skipUnknownElement(); }
void XReportXMLReader::readPageHeader() { skipUnknownElement(); }
void XReportXMLReader::readPageFooter() { skipUnknownElement(); }
void XReportXMLReader::readReportHeader() { skipUnknownElement(); }
void XReportXMLReader::readReportFooter() { skipUnknownElement(); }
void XReportXMLReader::readDetails() { skipUnknownElement(); }
// The item hooks are called between stream steps and have no element to consume, so doing nothing
// is a valid default.
void XReportXMLReader::fieldItemCreated(XReportItem *) {}
void XReportXMLReader::itemCreated(XReportItem *) {}
void XReportXMLReader::itemRead(XReportItem *) {}
void XReportXMLReader::itemAdded(XReportItem *) {}
void XReportXMLReader::defaultFont(QFont &) {}

void XReportXMLReader::addItemToSection(std::unique_ptr<XReportItem> item, XReportSection *section)
{
    // Returning here destroys the item, because the unique_ptr still owns it.
    if (!section)
        return;
    // The section sees the item while the reader still owns it; release() then passes ownership
    // on.
    section->beforeAddItem(item.get());
    section->addReportItem(item.release());
}

// The result is not a copy, so use it before the stream moves; attribToString gives a text that
// can be kept.
QStringRef XReportXMLReader::attribValue(const QString &name) const
{
    return attributes().value(name);
}

QString XReportXMLReader::attribToString(const QString &name) const
{
    return attributes().value(name).toString();
}

bool XReportXMLReader::attribToBool(const QString &name) const
{
    // The comparison is case-sensitive, so "True" and a missing attribute both read as false.
    const QStringRef v = attributes().value(name);
    return v == QLatin1String("true") || v == QLatin1String("1");
}

int XReportXMLReader::attribToInt(const QString &name) const
{
    bool ok = false;
    // The whole text must be a decimal int: "12" gives 12, while "12.5", "abc", a missing
    // attribute or a number outside the int range gives 0.
    const int v = attributes().value(name).toInt(&ok, 10);
    return ok ? v : 0;
}

double XReportXMLReader::attribToDouble(const QString &name) const
{
    bool ok = false;
    // The decimal separator is a point whatever the system locale, so "12,5" fails and gives 0.
    const double v = attributes().value(name).toDouble(&ok);
    return ok ? v : 0.0;
}

double XReportXMLReader::clampLength(double mm)
{
    // Tested first because comparisons with NaN are false, so qBound alone would not turn it into
    // 0.
    if (std::isnan(mm))
        return 0.0;
    return qBound(-maxLengthMM, mm, maxLengthMM);
}

double XReportXMLReader::attribToLength(const QString &name) const
{
    return clampLength(attribToDouble(name));
}

// The counterpart of attribToLength for text already taken from the stream: "-250000" gives
// -100000 and "abc" gives 0.
double XReportXMLReader::textToLength(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? clampLength(v) : 0.0;
}

bool XReportXMLReader::isAttrib(const QString &name) const
{
    // An attribute written with an empty value counts as absent, so it cannot be used to clear a
    // default.
    return !attributes().value(name).isEmpty();
}

void XReportXMLReader::readOptional(const char *name, double &field) const
{
    const QString key = QLatin1String(name);
    // A present but unreadable number still overwrites the field, with 0.
    if (isAttrib(key))
        field = attribToLength(key);
}

void XReportXMLReader::readOptional(const char *name, bool &field) const
{
    const QString key = QLatin1String(name);
    // A present attribute with any text other than "true" or "1" sets the field to false.
    if (isAttrib(key))
        field = attribToBool(key);
}

void XReportXMLReader::readOptional(const char *name, QString &field) const
{
    const QString key = QLatin1String(name);
    if (isAttrib(key))
        field = attribToString(key);
}

Qt::Alignment XReportXMLReader::readAlignment() const
{
    // The starting value, replaced by a numeric alignment attribute if there is one. alignmentH
    // then replaces the whole value and alignmentV adds its flag: "right" (2) with "bottom" (64)
    // gives 66.
    int value = Qt::AlignLeft;
    if (isAttrib(QStringLiteral("alignment")))
        value = attribToInt(QStringLiteral("alignment"));
    const QString h = attribToString(QStringLiteral("alignmentH"));
    if (h == QLatin1String("left"))
        value = Qt::AlignLeft;
    else if (h == QLatin1String("right"))
        value = Qt::AlignRight;
    else if (h == QLatin1String("center"))
        value = Qt::AlignHCenter;
    const QString v = attribToString(QStringLiteral("alignmentV"));
    if (v == QLatin1String("top"))
        value |= Qt::AlignTop;
    else if (v == QLatin1String("bottom"))
        value |= Qt::AlignBottom;
    else if (v == QLatin1String("center"))
        value |= Qt::AlignVCenter;
    return Qt::Alignment(value);
}

Qt::BrushStyle XReportXMLReader::fillStyleFromName(const QString &name)
{
    static const NameRow<Qt::BrushStyle> table[] = {
        {"no", Qt::NoBrush},          {"solid", Qt::SolidPattern},   {"dense1", Qt::Dense1Pattern},
        {"dense2", Qt::Dense2Pattern}, {"dense3", Qt::Dense3Pattern}, {"dense4", Qt::Dense4Pattern},
        {"dense5", Qt::Dense5Pattern}, {"dense6", Qt::Dense6Pattern}, {"dense7", Qt::Dense7Pattern},
        {"hor", Qt::HorPattern},      {"ver", Qt::VerPattern},       {"cross", Qt::CrossPattern},
        {"bdiag", Qt::BDiagPattern},  {"fdiag", Qt::FDiagPattern},   {"diagcross", Qt::DiagCrossPattern},
    };
    // An unknown style name gives no fill at all.
    return valueFromName(name, table, Qt::NoBrush);
}

Qt::PenStyle XReportXMLReader::penStyleFromName(const QString &name)
{
    static const NameRow<Qt::PenStyle> table[] = {
        {"solid", Qt::SolidLine},     {"dash", Qt::DashLine}, {"dot", Qt::DotLine},
        {"dashdot", Qt::DashDotLine}, {"dashdotdot", Qt::DashDotDotLine},
        {"nopen", Qt::NoPen},         {"no", Qt::NoPen},      {"none", Qt::NoPen},
    };
    // Unlike the fill styles, an unknown name still draws, as a solid line.
    return valueFromName(name, table, Qt::SolidLine);
}

int XReportXMLReader::fontWeightFromName(const QString &name)
{
    static const NameRow<int> table[] = {
        {"light", QFont::Light}, {"demibold", QFont::DemiBold}, {"bold", QFont::Bold}, {"black", QFont::Black},
    };
    // Only the four names are known, so a numeric weight such as "75" also gives Normal.
    return valueFromName(name, table, int(QFont::Normal));
}

void XReportXMLReader::readFill(QBrush &brush) const
{
    if (isAttrib(QStringLiteral("fillColor"))) {
        QColor color;
        color.setNamedColor(attribToString(QStringLiteral("fillColor")));
        // Changes the colour only: a brush with style NoBrush still paints nothing until fillStyle
        // sets a pattern.
        brush.setColor(color);
    }
    if (isAttrib(QStringLiteral("fillStyle")))
        brush.setStyle(fillStyleFromName(attribToString(QStringLiteral("fillStyle"))));
}

void XReportXMLReader::readColor(const QString &name, QColor &color) const
{
    if (isAttrib(name))
        color.setNamedColor(attribToString(name));
}

void XReportXMLReader::readFont(QFont &font)
{
    // Settled first because defaultFont may replace the whole font, which would wipe out a size or
    // weight applied earlier.
    if (isAttrib(QStringLiteral("fontName")))
        font.setFamily(attribToString(QStringLiteral("fontName")));
    else
        defaultFont(font);
    if (isAttrib(QStringLiteral("fontSize"))) {
        const int size = attribToInt(QStringLiteral("fontSize"));
        // A point size below 1 is refused by the font; keep the one it has.
        if (size > 0)
            font.setPointSize(size);
    }
    if (isAttrib(QStringLiteral("fontWeight")))
        font.setWeight(fontWeightFromName(attribToString(QStringLiteral("fontWeight"))));
    if (isAttrib(QStringLiteral("fontItalic")))
        font.setItalic(attribToBool(QStringLiteral("fontItalic")));
    if (isAttrib(QStringLiteral("fontUnderline")))
        font.setUnderline(attribToBool(QStringLiteral("fontUnderline")));
    if (isAttrib(QStringLiteral("fontStrikeOut")))
        font.setStrikeOut(attribToBool(QStringLiteral("fontStrikeOut")));
    // Absolute spacing is an amount added between letters, not a percentage of their width, and it
    // is not clamped as lengths are.
    if (isAttrib(QStringLiteral("letterSpacing")))
        font.setLetterSpacing(QFont::AbsoluteSpacing, attribToDouble(QStringLiteral("letterSpacing")));
    // The number is taken as a QFont::Capitalization value, for example 1 for AllUppercase; text
    // that is no number gives 0, MixedCase.
    if (isAttrib(QStringLiteral("capital")))
        font.setCapitalization(QFont::Capitalization(attribToInt(QStringLiteral("capital"))));
}

// Kept apart from readPen, which sets colour and style only, so the caller has to apply the width.
double XReportXMLReader::readLineWidth() const
{
    return isAttrib(QStringLiteral("lineWidth")) ? attribToLength(QStringLiteral("lineWidth")) : 0.0;
}

void XReportXMLReader::readPen(QPen &pen) const
{
    if (isAttrib(QStringLiteral("lineColor"))) {
        QColor color;
        color.setNamedColor(attribToString(QStringLiteral("lineColor")));
        pen.setColor(color);
    }
    if (isAttrib(QStringLiteral("lineStyle")))
        pen.setStyle(penStyleFromName(attribToString(QStringLiteral("lineStyle"))));
}

QPointF XReportXMLReader::readPos() const
{
    // Each coordinate falls back to 0 by itself: posX "20" without posY gives (20, 0).
    return QPointF(attribToLength(QStringLiteral("posX")), attribToLength(QStringLiteral("posY")));
}

QPointF XReportXMLReader::readFrom() const
{
    return QPointF(attribToLength(QStringLiteral("fromX")), attribToLength(QStringLiteral("fromY")));
}

QPointF XReportXMLReader::readTo() const
{
    return QPointF(attribToLength(QStringLiteral("toX")), attribToLength(QStringLiteral("toY")));
}

QSizeF XReportXMLReader::readSize() const
{
    return QSizeF(attribToLength(QStringLiteral("width")), attribToLength(QStringLiteral("height")));
}

// Converts by the declared type so that the variant holds a matching value. Numbers that cannot be
// read become 0.
QVariant XReportXMLReader::parameterValue(const QString &type, const QString &text)
{
    if (type == QLatin1String("int")) {
        bool ok = false;
        const int v = text.toInt(&ok, 10);
        return QVariant(ok ? v : 0);
    }
    if (type == QLatin1String("bool"))
        return QVariant(text == QLatin1String("1") || text == QLatin1String("true"));
    if (type == QLatin1String("float"))
        return QVariant(text.toFloat());
    if (type == QLatin1String("double") || type == QLatin1String("numeric"))
        return QVariant(text.toDouble());
    if (type == QLatin1String("long")) {
        bool ok = false;
        const int v = text.toInt(&ok, 10);
        // "long" is 32 bits wide here: "3000000000" does not fit and gives 0, whereas "longlong"
        // keeps it.
        return QVariant::fromValue<qint32>(ok ? v : 0);
    }
    if (type == QLatin1String("longlong")) {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok, 10);
        return QVariant(ok ? v : 0LL);
    }
    // A missing or unknown type keeps the text as a string.
    return QVariant(text);
}

void XReportXMLReader::readParameter(QHash<QString, QVariant> &parameters)
{
    const QString type = attribToString(QStringLiteral("type"));
    const QString id = attribToString(QStringLiteral("id"));
    // Read after the attributes, because it moves the stream to the end tag.
    const QString text = readElementText();
    // A child element inside the parameter is an error for readElementText, and nothing is stored
    // then.
    if (hasError())
        return;
    // A repeated id replaces the earlier value, so the last one read wins.
    parameters.insert(id, parameterValue(type, text));
}

void XReportXMLReader::skipUnknownElement()
{
    // Descends through nested elements until the current element's own end tag.
    int depth = 1;
    // The depth starts at 1 for the start tag already read. With one child inside, it goes to 2 at
    // the child's start, back to 1 at its end, and to 0 at the element's own end tag. A document
    // that breaks off ends the loop through atEnd().
    while (!atEnd()) {
        readNext();
        if (isStartElement())
            ++depth;
        else if (isEndElement() && --depth == 0)
            return;
    }
}
