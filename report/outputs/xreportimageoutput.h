#pragma once

#include "xreportoutput.h"

#include <QImage>
#include <QList>
#include <QSize>

// Renders every page of a report into an image in memory and writes one
// image file per page when the report ends: "<folder>/<base>_p<n>.<suffix>"
// in the format the suffix names. The pages replace the earlier ones all
// together when every one of them was written whole, or none does.
class XReportImageOutput : public XReportOutput
{
    Q_OBJECT
public:
    explicit XReportImageOutput(QObject *parent = nullptr);
    ~XReportImageOutput() override;

    // False when the file name has no suffix of a format Qt can write, or
    // the pages cannot be made in its folder: the write error says why.
    bool setup() override;
    void cleanup() override;
    void begin() override;
    void end() override;
    void newPage() override;

    QImage::Format imageFormat() const { return m_format; }
    void setImageFormat(QImage::Format format) { m_format = format; }
    // Size of the page image being drawn, in pixels.
    QSize pageSize() const { return m_pageSize; }
    const QList<QImage> &pages() const { return m_pages; }
    // The file page n (from 1) is written to.
    QString pageFileName(int page) const;
    // A page could not be written at the end of the report.
    bool saveFailed() const { return m_saveFailed; }

private:
    QImage::Format m_format = QImage::Format_RGB32;
    QSize m_pageSize = QSize(-1, -1);
    QList<QImage> m_pages;
    bool m_saveFailed = false;
};
