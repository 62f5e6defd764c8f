#pragma once

#include "xreportoutput.h"

#include <QHash>
#include <QString>

#include <memory>

class QTextStream;
namespace WholeFile {
class Set;
}

// Writes a report as plain text: a template file holds one text block per
// kind of band, and each printed band appends its block, filled with the
// current values, to the output file.
//
// Template blocks:
//   <!-- BEGIN {NAME} -->
//   ...lines...
//   <!-- END -->
// NAME is DH/DF (document header/footer), PH/PF, RH/RF, D.<detail id>,
// GH.<detail id>.<group id> or GF.<detail id>.<group id>.
class XReportTextOutput : public XReportOutput
{
    Q_OBJECT
public:
    explicit XReportTextOutput(QObject *parent = nullptr);
    ~XReportTextOutput() override;

    void setTemplate(const QString &fileName) { m_templateFile = fileName; }
    QString templateFile() const { return m_templateFile; }

    // Reads the template; false when it is missing, empty or malformed, or
    // when the output file cannot be written.
    bool setup() override;
    void cleanup() override;
    void begin() override;
    void end() override;
    void newPage() override;
    bool renderSection(XReportSection *section, XReportEvaluator *evaluator) override;

    const QHash<QString, QString> &blocks() const { return m_blocks; }
    // The output file could not be written (setup failed for that reason).
    bool fileError() const { return m_fileError; }
    // Name of the block a band writes.
    static QString blockName(XReportSection *section);

private:
    bool parseLine(const QString &line);
    void write(const QString &text);
    void closeFile();
    // Puts the written file in place of the target; false (and the write
    // error set) when it was not written whole.
    bool commitFile();

    std::unique_ptr<WholeFile::Set> m_file;
    std::unique_ptr<QTextStream> m_stream;
    QString m_templateFile;
    QHash<QString, QString> m_blocks;
    bool m_inBlock = false;
    QString m_blockName;
    QString m_blockText;
    bool m_fileError = false;
};
