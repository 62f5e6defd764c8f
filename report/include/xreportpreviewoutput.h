#pragma once

#include "xreport_global.h"
#include "xreportoutput.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>

#include <memory>

class QPicture;

// Records a report run page by page for the on-screen preview: every page
// is drawn into a QPicture that is kept, serialized, together with the page
// size in millimetres. The pages of every report of a batch accumulate.
class XREPORT_EXPORT XReportPreviewOutput : public XReportOutput
{
    Q_OBJECT
public:
    explicit XReportPreviewOutput(QObject *parent = nullptr);
    ~XReportPreviewOutput() override;

    bool setup() override;
    void cleanup() override;
    void begin() override;
    void end() override;
    void newPage() override;

    // One entry per page: the page's picture in QPicture's stream format.
    const QList<QByteArray> &pages() const { return m_pages; }
    // Size of page `page` (from 1) in millimetres; (-1, -1) outside the
    // recorded pages.
    QSizeF pageSize(int page) const;
    int pageCount() const { return m_pages.size(); }

private:
    void startPage();
    void finishPage();

    std::unique_ptr<QPicture> m_picture;
    QList<QByteArray> m_pages;
    QList<QSizeF> m_pageSizes;
};
