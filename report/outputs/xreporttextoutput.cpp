/*
 * Fills a text template band by band and writes the result to a file. setup() parses the template
 * into named blocks and checks that the target can be written. begin() then opens a staged file
 * and writes the DH block, renderSection() appends one filled block per band, and end() writes DF
 * and commits. The blocks come from the last setup(), so that call has to precede begin(). Calling
 * begin() again or destroying the object before end() drops the unfinished text.
 */
#include "xreporttextoutput.h"

#include "xreportevaluator.h"
#include "xreportgroup.h"
#include "xreportitem.h"
#include "xreportsection.h"
#include "wholefile.h"

#include <QFile>
#include <QTextCodec>
#include <QTextStream>

namespace {
const QString beginMarker = QStringLiteral("<!-- BEGIN {");
const QString endMarker = QStringLiteral("<!-- END -->");
// "<!-- BEGIN {" before the name and "} -->" after it.
const int beginMarkerLength = 12;
const int nameTrailerLength = 5;
} // namespace

XReportTextOutput::XReportTextOutput(QObject *parent)
    : XReportOutput(parent)
{
    setOutputType(TextOutput);
    setCustomSectionRendering(true);
}

XReportTextOutput::~XReportTextOutput()
{
    closeFile();
}

QString XReportTextOutput::blockName(XReportSection *section)
{
    if (!section)
        return QString();
    switch (section->type()) {
    case XReportSection::PageHeader:
        return QStringLiteral("PH");
    case XReportSection::PageFooter:
        return QStringLiteral("PF");
    case XReportSection::ReportHeader:
        return QStringLiteral("RH");
    case XReportSection::ReportFooter:
        return QStringLiteral("RF");
    case XReportSection::Detail:
        return QStringLiteral("D.") + section->id();
    case XReportSection::GroupHeader:
    case XReportSection::GroupFooter: {
        XReportGroup *group = section->group();
        if (!group)
            return QString();
        // A group without a detail gets an empty middle part: a header with group id "g1" becomes
        // "GH..g1", while one under detail "orders" becomes "GH.orders.g1".
        const QString detailId = group->detail() ? group->detail()->id() : QString();
        const QString prefix = section->type() == XReportSection::GroupHeader ? QStringLiteral("GH.")
                                                                             : QStringLiteral("GF.");
        return prefix + detailId + QLatin1Char('.') + group->groupId();
    }
    default:
        return QString();
    }
}

// Feeds one template line into the block being collected and returns false on a marker out of
// order. The raw line is tested, so a marker has to start in the first column; an indented one
// counts as ordinary text.
bool XReportTextOutput::parseLine(const QString &line)
{
    if (line.startsWith(beginMarker)) {
        if (m_inBlock)
            return false;
        const QString trimmed = line.trimmed();
        // For "<!-- BEGIN {PH} -->" the length is 19, so mid(12, 19 - 12 - 5) takes the two
        // characters "PH".
        m_blockName = trimmed.mid(beginMarkerLength, trimmed.length() - beginMarkerLength - nameTrailerLength);
        m_blockText.clear();
        m_inBlock = true;
        return true;
    }
    if (line.startsWith(endMarker)) {
        if (!m_inBlock)
            return false;
        // A later block with the same name replaces the earlier one.
        m_blocks.insert(m_blockName, m_blockText);
        m_blockName.clear();
        m_blockText.clear();
        m_inBlock = false;
        return true;
    }
    // Lines outside a block are ignored. readLine() strips the line ending, so it is put back here
    // and each non-empty block ends with a newline.
    if (m_inBlock) {
        m_blockText += line;
        m_blockText += QLatin1Char('\n');
    }
    return true;
}

bool XReportTextOutput::setup()
{
    // Stays false when the template is at fault, which lets a caller tell that case from an
    // unwritable target.
    m_fileError = false;
    if (m_templateFile.isEmpty())
        return false;
    m_blocks.clear();
    m_inBlock = false;
    m_blockName.clear();
    m_blockText.clear();

    QFile file(m_templateFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    if (file.size() == 0)
        return false;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        if (!parseLine(in.readLine()))
            return false;
    }
    // A block still open at the end of the file is dropped.
    m_inBlock = false;
    m_blockName.clear();
    m_blockText.clear();

    // The output file must be writable, else nothing would be written and
    // the run would still look successful.
    WholeFile::Set probe;
    if (!probe.add(fileName())) {
        m_fileError = true;
        setWriteError(writeErrorText(fileName(), probe.reason()));
        return false;
    }
    return true;
}

void XReportTextOutput::cleanup()
{
}

void XReportTextOutput::closeFile()
{
    // An unfinished file is dropped: the earlier file stays.
    m_stream.reset();
    // The stream goes first because it flushes its remaining text into the QFile obtained from
    // this set.
    m_file.reset();
}

bool XReportTextOutput::commitFile()
{
    if (!m_file)
        return false;
    // The whole text must have reached the file before it replaces the
    // earlier one.
    m_stream->flush();
    // QTextStream reports a failed write through its status alone, so it has to be read before the
    // stream is destroyed.
    if (m_stream->status() != QTextStream::Ok)
        m_file->fail(fileName(), tr("the text could not be written"));
    m_stream.reset();
    const bool ok = m_file->commit();
    // The path and reason live in the set, so they are copied out before the reset below.
    if (!ok)
        setWriteError(writeErrorText(m_file->failedPath(), m_file->reason()));
    m_file.reset();
    return ok;
}

void XReportTextOutput::begin()
{
    closeFile();
    // Written beside the target and put in its place once complete.
    m_file = std::make_unique<WholeFile::Set>();
    QFile *file = m_file->add(fileName());
    // Without a stream, write() does nothing and later bands still report success; the failure
    // shows in the write error.
    if (!file) {
        setWriteError(writeErrorText(fileName(), m_file->reason()));
        m_file.reset();
        return;
    }
    m_stream = std::make_unique<QTextStream>(file);
    QTextCodec *codec = nullptr;
    if (!option().encoding().isEmpty())
        codec = QTextCodec::codecForName(option().encoding().toLatin1());
    // An empty or unknown encoding name falls back to UTF-8. The template itself is read as UTF-8
    // whatever this option says.
    m_stream->setCodec(codec ? codec : QTextCodec::codecForName("UTF-8"));
    if (m_blocks.contains(QStringLiteral("DH")))
        write(m_blocks.value(QStringLiteral("DH")));
}

void XReportTextOutput::end()
{
    if (m_blocks.contains(QStringLiteral("DF")))
        write(m_blocks.value(QStringLiteral("DF")));
    commitFile();
}

void XReportTextOutput::newPage()
{
}

void XReportTextOutput::write(const QString &text)
{
    if (m_stream)
        *m_stream << text;
}

bool XReportTextOutput::renderSection(XReportSection *section, XReportEvaluator *evaluator)
{
    const QString name = blockName(section);
    // Each band fills its own copy of the block.
    QString text = m_blocks.value(name);
    // A band the template has no block for prints nothing and counts as success.
    if (text.isEmpty())
        return true;
    // Field items are refreshed before evaluate() runs, and this pass is skipped for blocks that
    // mention no field.
    if (text.contains(QLatin1String("$F{"))) {
        for (XReportItem *item : section->reportItems()) {
            if (item && item->type() == XReportItemData::FieldType)
                item->updateValue(this, evaluator);
        }
    }
    // On failure nothing of this band reaches the file.
    if (!evaluator || !evaluator->evaluate(text, section))
        return false;
    write(text);
    return true;
}
