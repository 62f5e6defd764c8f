#pragma once

// Helpers of the output tests: fixtures, files, and report items and
// sections built in code to drive an output directly.

#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

class XReportItem;
class XReportLabelItem;
class XReportFieldItem;
class XReportOutput;
class XReportSection;

namespace OutputsTest {

QString fixture(const QString &name);
QString readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
QString binDir();

// Every "selector{declarations}" rule of a CSS text, by selector.
QMap<QString, QString> cssRules(const QString &css);
// The text between the first occurrence of `from` and the next `to`.
QString between(const QString &text, const QString &from, const QString &to);
// Number of (non-overlapping) occurrences.
int count(const QString &text, const QString &needle);

// Items and sections made in code, with the report's default font. The
// fixture owns what it creates.
class Band
{
public:
    Band();
    ~Band();
    XReportSection *section(const QString &id);
    XReportLabelItem *label(XReportSection *section, const QString &id, const QString &text, const QPointF &posMM,
                            const QSizeF &sizeMM = QSizeF(30, 6));
    XReportFieldItem *field(XReportSection *section, const QString &id, const QVariant &value, int displayType,
                            const QString &displayText, const QPointF &posMM, const QSizeF &sizeMM = QSizeF(30, 6));
    // Reports the item to the output as painted at its position in a
    // section at the top of the page.
    static void render(XReportOutput *output, XReportItem *item);
    // One section instance: begin, every item rendered, end.
    static void renderSection(XReportOutput *output, XReportSection *section, const QList<XReportItem *> &items);

private:
    QList<XReportSection *> m_sections;
};

} // namespace OutputsTest

class XReportPageOption;

namespace OutputsTest {
// Page options read from the children of an `options` element.
XReportPageOption pageOptions(const QString &childrenXml);
} // namespace OutputsTest
