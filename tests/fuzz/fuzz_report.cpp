// A report definition run to the preview and to PDF. A definition that
// fails is fine; a crash, a sanitizer report or a run without end is a
// finding.

#include "fuzzsupport.h"

#include "xreport.h"

#include <QDir>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    if (!FuzzSupport::acceptable(input))
        return 0;
    const QString xml = QString::fromUtf8(input);
    {
        XReport report;
        FuzzSupport::load(report, xml);
        report.runReportToPreview();
        FuzzSupport::dropPreview(report);
    }
    {
        XReport report;
        FuzzSupport::load(report, xml);
        report.runReportToPDF(QDir(FuzzSupport::scratch()).filePath(QStringLiteral("out.pdf")));
    }
    return 0;
}
