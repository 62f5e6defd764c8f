/*
 * Shows one recorded page as a white sheet and replays its picture at the current zoom. The page
 * is held as bytes, which the two helper functions convert from and to a QPicture, and it is
 * decoded again at each paint. Page size and zoom together fix the widget's size.
 */
#include "xreportpreviewpage.h"

#include "xreportunitscale.h"

#include <QBuffer>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QPixmap>

#include <algorithm>
#include <memory>

bool loadPicture(QPicture *picture, const QByteArray &bytes)
{
    if (!picture)
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    return picture->load(&buffer);
}

bool savePicture(QPicture *picture, QByteArray &bytes)
{
    if (!picture)
        return false;
    bytes.clear();
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    return picture->save(&buffer);
}

XReportPreviewPage::XReportPreviewPage(QWidget *parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::NoRole);
    setShadow(true);
}

// Does not schedule a repaint; the caller has to call update() when the page is already on screen.
void XReportPreviewPage::setPageBytes(const QByteArray &bytes)
{
    m_pageBytes = bytes;
}

void XReportPreviewPage::setPageSize(const QSizeF &mm)
{
    m_pageSize = mm;
    // Applying the unchanged zoom again recomputes the widget size for the new page size.
    setZoom(m_zoom);
}

void XReportPreviewPage::setZoom(double zoom)
{
    // Out-of-range values are clamped, so the resulting zoom can differ from the one asked for.
    zoom = std::max(minZoom, std::min(maxZoom, zoom));
    const XReportUnitScale scale;
    setFixedSize(scale.mmToPixel(m_pageSize.width() * zoom) + 5, scale.mmToPixel(m_pageSize.height() * zoom) + 5);
    m_zoom = zoom;
}

void XReportPreviewPage::setShadow(bool on)
{
    if (on && !graphicsEffect()) {
        QGraphicsDropShadowEffect *effect = new QGraphicsDropShadowEffect(this);
        effect->setBlurRadius(7);
        effect->setColor(Qt::darkGray);
        effect->setOffset(4, 4);
        setGraphicsEffect(effect);
    } else if (!on && graphicsEffect()) {
        // Qt deletes the installed effect when it is replaced by null.
        setGraphicsEffect(nullptr);
    }
    m_shadow = on;
}

void XReportPreviewPage::paintEvent(QPaintEvent *)
{
    QPicture picture;
    // The result is not checked: with no bytes the picture stays blank and an empty sheet is
    // drawn.
    loadPicture(&picture, m_pageBytes);

    std::unique_ptr<QPixmap> buffer;
    QPaintDevice *target = this;
    if (m_buffered) {
        buffer = std::make_unique<QPixmap>(size());
        target = buffer.get();
    }
    {
        // The inner scope ends this painter before the pixmap is copied to the widget below.
        QPainter painter(target);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QRect sheet = rect();
        painter.fillRect(sheet, Qt::white);
        painter.setPen(Qt::gray);
        painter.drawRect(sheet.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        // Scaling starts after the sheet and border are drawn, since those are measured in widget
        // pixels.
        painter.scale(m_zoom, m_zoom);
        painter.drawPicture(0, 0, picture);
    }
    if (buffer) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, *buffer);
    }
}

void XReportPreviewPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_R) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void XReportPreviewPage::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit pageDoubleClicked(event->pos());
}
