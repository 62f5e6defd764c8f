/*
 * Records a report as a list of serialized QPictures, with the page sizes in a parallel list.
 * begin() opens the first picture under a new painter, newPage() stores the current one and starts
 * the next with the same painter, and end() stores the last and deletes the painter.
 */
#include "xreportpreviewoutput.h"

#include "xreportpreviewpage.h"

#include <QPainter>
#include <QPicture>

XReportPreviewOutput::XReportPreviewOutput(QObject *parent)
    : XReportOutput(parent)
{
    setOutputType(PreviewOutput);
}

XReportPreviewOutput::~XReportPreviewOutput()
{
    // The painter must stop before m_picture, its device, is destroyed with the members.
    if (painter() && painter()->isActive())
        painter()->end();
    m_pages.clear();
    m_pageSizes.clear();
}

bool XReportPreviewOutput::setup()
{
    return true;
}

void XReportPreviewOutput::cleanup()
{
}

void XReportPreviewOutput::begin()
{
    QPainter *p = new QPainter();
    m_picture = std::make_unique<QPicture>();
    m_pages.append(QByteArray());
    m_pageSizes.append(option().pageSize());
    p->begin(m_picture.get());
    rotatePage(p);
    setPainter(p);
}

void XReportPreviewOutput::startPage()
{
    m_picture = std::make_unique<QPicture>();
    // An empty placeholder that finishPage() fills.
    m_pages.append(QByteArray());
    m_pageSizes.append(option().pageSize());
    if (QPainter *p = painter()) {
        p->begin(m_picture.get());
        rotatePage(p);
    }
}

void XReportPreviewOutput::finishPage()
{
    if (QPainter *p = painter()) {
        // The picture's data is complete once its painter has ended, so saving comes after this.
        if (p->isActive())
            p->end();
    }
    if (m_picture) {
        if (!m_pages.isEmpty())
            savePicture(m_picture.get(), m_pages.last());
        m_picture.reset();
    }
}

void XReportPreviewOutput::newPage()
{
    finishPage();
    startPage();
}

void XReportPreviewOutput::end()
{
    finishPage();
    deletePainter();
}

QSizeF XReportPreviewOutput::pageSize(int page) const
{
    // Pages count from 1.
    if (page < 1 || page > m_pageSizes.size())
        return QSizeF(-1, -1);
    return m_pageSizes.at(page - 1);
}
