#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPen>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringRef>
#include <QVariant>
#include <QXmlStreamReader>

class QIODevice;
class XReportDef;
class XReportPageOption;
class XReportSection;
class XReportItem;

// Base of the report definition reader: a pull parser with the attribute
// operations that every reader of the definition format uses (the
// definition reader, the page options, the items and the data sources).
// The attribute operations work on the current element and do not move the
// stream, except readParameter and skipUnknownElement.
class XReportXMLReader : public QXmlStreamReader
{
public:
    XReportXMLReader();
    virtual ~XReportXMLReader();

    // Reads one document from device when it is not null, else from xml.
    // True when the stream recorded no error.
    virtual bool read(QIODevice *device, const QString &xml);
    virtual void initialize() = 0;
    virtual void readReport();
    virtual void readOptions();
    virtual void readHtmlText();
    virtual void readPage();
    virtual void readItems(XReportSection *section);
    virtual void readSectionAttributes(XReportSection *section);
    virtual void readDataSources();
    virtual void readDataSource();
    virtual void readVariables();
    virtual void readVariable();
    virtual void readParameters();
    virtual void readPageHeader();
    virtual void readPageFooter();
    virtual void readReportHeader();
    virtual void readReportFooter();
    virtual void readDetails();
    virtual void fieldItemCreated(XReportItem *item);
    virtual void itemCreated(XReportItem *item);
    virtual void itemRead(XReportItem *item);
    // The section takes the item; without a section the item is dropped.
    virtual void addItemToSection(std::unique_ptr<XReportItem> item, XReportSection *section);
    virtual void itemAdded(XReportItem *item);
    // Fills a font for an item element without fontName; the base leaves it.
    virtual void defaultFont(QFont &font);

    // Attribute access on the current element.
    QStringRef attribValue(const QString &name) const;
    QString attribToString(const QString &name) const;
    // True only for "true" and "1".
    bool attribToBool(const QString &name) const;
    int attribToInt(const QString &name) const;
    double attribToDouble(const QString &name) const;
    // A size or position in millimetres, clamped to what a page can hold.
    double attribToLength(const QString &name) const;
    // Lengths beyond +-maxLengthMM are taken as that bound and NaN as 0, so
    // every later conversion to device pixels stays in range.
    static constexpr double maxLengthMM = 100000.0;
    static double clampLength(double mm);
    static double textToLength(const QString &text);
    // The attribute exists with a non-empty value.
    bool isAttrib(const QString &name) const;
    // Sets the field from the attribute only when it is present (a double
    // is a length, clamped as attribToLength does).
    void readOptional(const char *name, double &field) const;
    void readOptional(const char *name, bool &field) const;
    void readOptional(const char *name, QString &field) const;

    Qt::Alignment readAlignment() const;
    void readFill(QBrush &brush) const;
    void readColor(const QString &name, QColor &color) const;
    void readFont(QFont &font);
    double readLineWidth() const;
    void readPen(QPen &pen) const;
    QPointF readPos() const;
    QPointF readFrom() const;
    QPointF readTo() const;
    QSizeF readSize() const;
    // Reads one parameter element (id, type, text) into the table.
    void readParameter(QHash<QString, QVariant> &parameters);
    // Consumes the current element with everything inside it.
    void skipUnknownElement();
    // One row of a child-element table: the element name and what reads the
    // element (consuming it).
    struct ChildReader {
        const char *name;
        std::function<void()> read;
    };
    // Reads the children of the current element up to its end tag: each one
    // through the row of the table that names it; any other through
    // `other` when given (consuming it), else skipped whole. False when it
    // stopped at the end tag, true when the document ended first.
    bool readChildren(std::initializer_list<ChildReader> table, const std::function<void()> &other = nullptr);
    void readChildren(const char *childName, const std::function<void()> &readOne);

    // One row of a name table: an attribute text and the value it stands for.
    template <typename T>
    struct NameRow {
        const char *name;
        T value;
    };
    // The value of the row named `name`, or `fallback` when no row has it.
    template <typename T, int N>
    static T valueFromName(const QString &name, const NameRow<T> (&table)[N], T fallback)
    {
        for (const NameRow<T> &row : table) {
            if (name == QLatin1String(row.name))
                return row.value;
        }
        return fallback;
    }

    // Value tables of the shared attributes.
    static Qt::BrushStyle fillStyleFromName(const QString &name);
    static Qt::PenStyle penStyleFromName(const QString &name);
    static int fontWeightFromName(const QString &name);
    static QVariant parameterValue(const QString &type, const QString &text);

    QString rootElementName() const { return m_rootElementName; }
    void setRootElementName(const QString &name) { m_rootElementName = name; }
    XReportPageOption *pageOption() const { return m_pageOption; }
    void setPageOption(XReportPageOption *option) { m_pageOption = option; }
    XReportDef *reportDef() const { return m_def; }
    void setReportDef(XReportDef *def) { m_def = def; }

    // The root's version attribute passes the format's version rule.
    static bool isVersionSupported(const QString &version);

protected:
    QString m_rootElementName;
    XReportPageOption *m_pageOption = nullptr;
    XReportDef *m_def = nullptr;
};
