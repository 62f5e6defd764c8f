/*
 * Draws the pages of a report into images held in memory and turns them into files when the run
 * ends. setup() checks the name's suffix and tries the first page's file, begin() makes the
 * painter, and newPage() moves it on to a fresh image. end() stops the painter and saves the list
 * as one set, so memory use grows with the number of pages.
 */
#include "xreportimageoutput.h"

#include "wholefile.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

XReportImageOutput::XReportImageOutput(QObject *parent)
    : XReportOutput(parent)
{
    setOutputType(ImageOutput);
}

XReportImageOutput::~XReportImageOutput()
{
    // After a run that did not reach end() the painter still works on the last image, so it is
    // ended before the images go.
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
        setWriteError(writeErrorText(fileName(), tr("no image format is known for this name")));
        return false;
    }
    // The pages can be made where they go.
    WholeFile::Set probe;
    // The number of pages is not known yet; page 1 stands for the others, which go to the same
    // folder.
    if (!probe.add(pageFileName(1))) {
        setWriteError(writeErrorText(pageFileName(1), probe.reason()));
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
    // A QPainter cannot begin on a second image while active, and append() may move the images it
    // paints on.
    if (p->isActive())
        p->end();
    const int width = scale().mmToPixel(option().pageWidth());
    const int height = scale().mmToPixel(option().pageHeight());
    m_pageSize = QSize(width, height);
    m_pages.append(QImage(m_pageSize, m_format));
    QImage &image = m_pages.last();
    // Text and items are measured at the output's resolution.
    const int dotsPerMeter = qRound(scale().dpi() / 0.0254);
    // At 96 dpi this is 96 / 0.0254 = 3779.5, rounded to 3780.
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    p->begin(&image);
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    rotatePage(p);
    preparePainter(p);
    // A new QImage has undefined pixels, so the page is painted white; save() and restore() keep
    // that pen and brush from the report.
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    p->drawRect(QRect(QPoint(0, 0), QPoint(width - 1, height - 1)));
    p->restore();
}

QString XReportImageOutput::pageFileName(int page) const
{
    const QFileInfo info(fileName());
    // baseName() stops at the first dot: page 3 of "out/list.v2.png" is "out/list_p3.png".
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
    // Every page is made beside its file first; only when all of them are
    // on the disk do they replace the earlier pages, all at once. A run
    // that fails leaves the earlier pages as they were and no new one.
    WholeFile::Set files;
    for (int i = 0; i < m_pages.size(); ++i) {
        const QString name = pageFileName(i + 1);
        QFile *file = files.add(name);
        if (!file)
            break;
        if (!m_pages.at(i).save(file, format.constData())) {
            files.fail(name, tr("the image could not be written"));
            break;
        }
    }
    if (!files.commit()) {
        qWarning("Cannot write the page image %s", qPrintable(files.failedPath()));
        m_saveFailed = true;
        setWriteError(writeErrorText(files.failedPath(), files.reason()));
    }
}
