#pragma once

#include <QGraphicsView>

class QGraphicsScene;

// A graphics view over a scene of 410 x 490 in which photos are placed at
// the origin; the user can drag and select them.
class PhotoZoomer : public QGraphicsView
{
    Q_OBJECT
public:
    explicit PhotoZoomer(QWidget *parent = nullptr);

    // Adds the pixmap as one more item; earlier ones stay until clear().
    void setPixmap(const QPixmap &pixmap);
    // The same with the image file at `path` (an empty item when it does not load).
    void loadFile(const QString &path);
    void clear();

private:
    QGraphicsScene *m_scene;
};
