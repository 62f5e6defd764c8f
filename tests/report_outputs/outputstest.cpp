/*
 * Lets a test drive a report output without running a whole report. Band builds sections and items
 * in code with their position and size already set, and its render functions report them to an
 * output between beginSection() and endSection(). The free functions read back what was written
 * and cut it into pieces that are easy to compare. pageOptions() gets its options by parsing XML,
 * just as a report file would supply them.
 */
#include "outputstest.h"

#include "xreportfielditem.h"
#include "xreportfieldvalue.h"
#include "xreportlabelitem.h"
#include "xreportoutput.h"
#include "xreportpageoption.h"
#include "xreportsection.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace OutputsTest {

QString fixture(const QString &name)
{
    // The directory named outright wins; otherwise the fixtures are looked up below the source
    // tree.
    QString dir = qEnvironmentVariable("TALVERN_OUTPUTS_FIXTURES");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TALVERN_SOURCE_DIR") + QStringLiteral("/tests/report_outputs/fixtures");
    return QDir(dir).filePath(name);
}

QString readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty string, the same answer as for an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QString binDir()
{
    return qEnvironmentVariable("TALVERN_BUILD_BIN");
}

QMap<QString, QString> cssRules(const QString &css)
{
    QMap<QString, QString> rules;
    // Neither part may contain a brace, so of nested blocks only the innermost match. "td {
    // color:red }" gives the key "td" and the value " color:red ", whose spaces are kept.
    static const QRegularExpression rule(QStringLiteral("([^{}\\s][^{}]*)\\{([^{}]*)\\}"));
    QRegularExpressionMatchIterator it = rule.globalMatch(css);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A selector that occurs twice keeps its last declarations.
        rules.insert(m.captured(1).trimmed(), m.captured(2));
    }
    return rules;
}

QString between(const QString &text, const QString &from, const QString &to)
{
    const int start = text.indexOf(from);
    if (start < 0)
        return QString();
    const int begin = start + from.size();
    // The search starts behind `from`, so equal markers work too. A missing marker gives an empty
    // string.
    const int end = text.indexOf(to, begin);
    if (end < 0)
        return QString();
    return text.mid(begin, end - begin);
}

int count(const QString &text, const QString &needle)
{
    return text.count(needle);
}

Band::Band() = default;

Band::~Band()
{
    // Only sections are listed here; items were handed to their section by addReportItem().
    qDeleteAll(m_sections);
}

XReportSection *Band::section(const QString &id)
{
    XReportSection *s = new XReportSection();
    s->setId(id);
    m_sections.append(s);
    return s;
}

XReportLabelItem *Band::label(XReportSection *section, const QString &id, const QString &text, const QPointF &posMM,
                              const QSizeF &sizeMM)
{
    XReportLabelItem *item = new XReportLabelItem(nullptr);
    item->setFont(XReportPageOption().defaultFont());
    item->itemData()->valueRef().setId(id);
    item->setText(text);
    item->setPosMM(posMM);
    item->itemData()->setSize(sizeMM);
    // No adjustSize() runs on these items, so the current size is set by hand.
    item->itemData()->setCurrentSize(sizeMM);
    section->addReportItem(item);
    return item;
}

XReportFieldItem *Band::field(XReportSection *section, const QString &id, const QVariant &value, int displayType,
                              const QString &displayText, const QPointF &posMM, const QSizeF &sizeMM)
{
    XReportFieldItem *item = new XReportFieldItem(nullptr);
    item->setFont(XReportPageOption().defaultFont());
    item->itemData()->valueRef().setId(id);
    item->itemData()->valueRef().setValue(value, displayType);
    item->setDisplayText(displayText);
    item->setPosMM(posMM);
    item->itemData()->setSize(sizeMM);
    item->itemData()->setCurrentSize(sizeMM);
    section->addReportItem(item);
    return item;
}

void Band::render(XReportOutput *output, XReportItem *item)
{
    const XReportUnitScale &scale = output->scale();
    const QRectF rect(scale.mmToPixelPoint(item->posMM()), scale.mmToPixelSize(item->sizeMM()));
    output->renderItem(item, rect);
}

void Band::renderSection(XReportOutput *output, XReportSection *section, const QList<XReportItem *> &items)
{
    output->beginSection(section, nullptr);
    for (XReportItem *item : items)
        render(output, item);
    output->endSection(section, nullptr);
}

} // namespace OutputsTest

#include "xreportpageoption.h"
#include "xreportxmlreader.h"

namespace {
class OptionReader : public XReportXMLReader
{
public:
    // Nothing to prepare: pageOptions() moves the reader to the root itself.
    void initialize() override {}
};
} // namespace

namespace OutputsTest {

XReportPageOption pageOptions(const QString &childrenXml)
{
    XReportPageOption option;
    OptionReader reader;
    // XML allows a single root, so the wrapper lets the argument hold several sibling elements.
    reader.addData(QStringLiteral("<options>") + childrenXml + QStringLiteral("</options>"));
    reader.readNextStartElement();
    option.read(&reader);
    return option;
}

} // namespace OutputsTest
