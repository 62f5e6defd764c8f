/*
 * Paints pins one at a time into image files. Each paintPin() call reads an image, draws on it and
 * saves it under painterPath(); m_painted tells whether to read the cached photo or the copy saved
 * by an earlier call. The drawing so far is therefore kept on disk, not in memory.
 */
#include "paintertext.h"

#include "photomanager.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>

PainterText::PainterText(QWidget *parent)
    : QMainWindow(parent)
{
}

QStringList PainterText::painted() const
{
    return m_painted;
}

void PainterText::clearPainted()
{
    m_painted.clear();
}

bool PainterText::paintPin(const scriptPin &pin)
{
    PhotoManager *cache = PhotoManager::instance();
    const QString id = pin.photoId;
    if (!PhotoManager::isPainterId(id))
        return true;
    // "-" and a photo's id paints on a copy of that main photo; any other id
    // names an extra photo ("0" stands for main photo 0).
    const bool onMainPhoto = id.startsWith(QLatin1Char('-')) || id == QLatin1String("0");
    const QString mainId = id.startsWith(QLatin1Char('-')) ? id.mid(1) : id;
    // "-12" means main photo 12, while "-" and "--5" leave no usable id and paint nothing.
    if (onMainPhoto && (mainId.isEmpty() || mainId.startsWith(QLatin1Char('-'))))
        return true;

    const QString target = cache->painterPath(id);
    QString base;
    if (m_painted.contains(id)) {
        base = target;
    } else {
        m_painted.append(id);
        base = onMainPhoto ? cache->filePath(mainId) : cache->extraFilePath(id);
        // Removed before the base is read, so that an unreadable photo does not leave the copy of
        // an earlier round on show.
        QFile::remove(target);
    }

    QImage image(base);
    if (image.isNull())
        return true;
    // QPainter cannot paint on indexed images, so the base is first brought to a format it can.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QPen pen = painter.pen();
    pen.setColor(Qt::red);
    pen.setStyle(Qt::SolidLine);
    pen.setWidth(1);
    painter.setPen(pen);
    QFont font = painter.font();
    font.setWeight(QFont::Normal);
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));

    const int x1 = pin.x1.toInt();
    const int y1 = pin.y1.toInt();
    const int x2 = pin.x2.toInt();
    const int y2 = pin.y2.toInt();
    const QPoint middle((x1 + x2) / 2, (y1 + y2) / 2);
    painter.drawText(middle, pin.key + QLatin1Char('(') + pin.value + QLatin1Char(')'));
    painter.drawLine(x1, y1, x2, y2);
    painter.drawEllipse(QPoint(x1, y1), 3, 3);
    painter.drawEllipse(QPoint(x2, y2), 3, 3);
    painter.end();

    PhotoManager::saveImage(image, target);
    return true;
}
