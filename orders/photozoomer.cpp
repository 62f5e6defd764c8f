/*
 * Shows photos as movable items in a scene of its own. The scene owns the items, so clear()
 * deletes them.
 */
#include "photozoomer.h"

#include "imagelimits.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>

PhotoZoomer::PhotoZoomer(QWidget *parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene(this))
{
    // A fixed rectangle keeps the scene from growing with large pictures or with items dragged
    // outwards.
    m_scene->setSceneRect(0, 0, 410, 490);
    setScene(m_scene);
}

void PhotoZoomer::setPixmap(const QPixmap &pixmap)
{
    QGraphicsPixmapItem *item = m_scene->addPixmap(pixmap);
    item->setPos(0, 0);
    scale(1, 1);
    item->setFlag(QGraphicsItem::ItemIsMovable, true);
    item->setFlag(QGraphicsItem::ItemIsSelectable, true);
}

void PhotoZoomer::loadFile(const QString &path)
{
    // A picture over the pixel limit is not decoded: nothing shows.
    setPixmap(QPixmap::fromImage(Toolkit::readImageFile(path)));
}

void PhotoZoomer::clear()
{
    m_scene->clear();
}
