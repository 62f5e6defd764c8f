#include "xreportimageoutput.h"

#include "xreportwholefile.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

XReportImageOutput::XReportImageOutput(QObject *parent)
    : XReportOutput(parent)
{
    setOutputType(ImageOutput);
}

XReportImageOutput::~XReportImageOutput()
{
    if (painter() && painter()->isActive())
        painter()->end();
    deletePainter();
    m_pages.clear();
}

bool XReportImageOutput::setup()
{
    m_saveFailed = false;
    const QFileInfo info(fileName());
    const QByteArray suffix = info.suffix().toLower().toLatin1();
    if (fileName().trimmed().isEmpty() || suffix.isEmpty()
        || !QImageWriter::supportedImageFormats().contains(suffix)) {
        qWarning("No image format can be written for %s", qPrintable(fileName()));
        return false;
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        qWarning("Cannot write images into %s", qPrintable(info.absolutePath()));
        return false;
    }
    return true;
}

void XReportImageOutput::cleanup()
{
}

void XReportImageOutput::begin()
{
    setPainter(new QPainter());
    newPage();
}

void XReportImageOutput::newPage()
{
    QPainter *p = painter();
    if (!p)
        return;
    if (p->isActive())
        p->end();
    const int width = scale().mmToPixel(option().pageWidth());
    const int height = scale().mmToPixel(option().pageHeight());
    m_pageSize = QSize(width, height);
    m_pages.append(QImage(m_pageSize, m_format));
    QImage &image = m_pages.last();
    // Text and items are measured at the output's resolution.
    const int dotsPerMeter = qRound(scale().dpi() / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    p->begin(&image);
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    rotatePage(p);
    preparePainter(p);
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    p->drawRect(QRect(QPoint(0, 0), QPoint(width - 1, height - 1)));
    p->restore();
}

QString XReportImageOutput::pageFileName(int page) const
{
    const QFileInfo info(fileName());
    return QStringLiteral("%1_p%2.%3").arg(info.path() + QLatin1Char('/') + info.baseName()).arg(page).arg(info.suffix());
}

void XReportImageOutput::end()
{
    if (QPainter *p = painter()) {
        if (p->isActive())
            p->end();
    }
    deletePainter();
    const QByteArray format = QFileInfo(fileName()).suffix().toLatin1();
    for (int i = 0; i < m_pages.size(); ++i) {
        const QString name = pageFileName(i + 1);
        // Each page through a temporary file: an image not written whole
        // leaves the earlier file of its name as it was.
        XReportWholeFile<QSaveFile> file(name);
        QString reason;
        bool written = false;
        if (!file.open(QIODevice::WriteOnly))
            reason = file.errorString();
        else if (!m_pages.at(i).save(&file, format.constData()))
            reason = file.writtenWhole() ? file.errorString() : file.failure();
        else if (!file.commitWhole())
            reason = file.failure();
        else
            written = true;
        // A file not committed is dropped with the object.
        if (!written) {
            qWarning("Cannot write the page image %s", qPrintable(name));
            m_saveFailed = true;
            setWriteError(writeErrorText(name, reason));
            break;
        }
    }
}
