#pragma once

#include "scriptpin.h"

#include <QGraphicsPixmapItem>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QVariantMap>

class QAction;
class QMenu;

// The photo on show in the photo marking window. It turns two mouse presses
// into a new script pin and offers "删除" on a right click over an existing
// pin. It draws no pins itself: the window gives it the painted copy of the
// photo as its pixmap.
//
//     item.setLineType("level");      // "level", "vertical" or "common"
//     item.startPin("门框宽");         // armed: the next two presses are the line's ends
//     // ... second press: addRefresh(pin) with the straightened coordinates
//     item.setPins(photoName, pins);  // hit squares for the pins of that photo
//
// Coordinates are the photo's pixels (the item's own coordinates). Each pin of
// the photo on show has a hit square reaching 18 pixels each way from the
// middle of its line; the first pin in list order wins where squares overlap.
class MYGraphicsPixmapItem : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT
public:
    MYGraphicsPixmapItem();
    ~MYGraphicsPixmapItem() override;

    // Arms the item for a new pin on `key`; the next press is its start point.
    void startPin(const QString &key);
    void setLineType(const QString &type);
    void setArmed(bool armed);
    // Back to idle; a half-placed pin is forgotten.
    void cancelPin();
    void setTestValues(const QVariantMap &values);
    // Keeps the pins and makes hit squares for those whose photo name is `photoName`.
    void setPins(const QString &photoName, const QList<scriptPin> &pins);

    void setPhotoId(const QString &id);     // "0" for the order's main photo
    QString photoId() const;
    void setOrderId(const QString &pid);
    QString orderId() const;

    QString photoName() const;
    QList<scriptPin> pins() const;
    QString lineType() const;
    bool isArmed() const;

    // The id of the first pin whose hit square holds `point`; "" when none does.
    QString pinAt(const QPoint &point) const;

public slots:
    // Deletes the pin last offered in the context menu on the back-end; the
    // pin leaves the window (removeRefresh) only once the back-end said "yes".
    void deleteKeyScript();

signals:
    void addRefresh(const scriptPin &pin);
    void removeRefresh(const QString &pinId);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    struct HitArea {
        QString pinId;
        QString photoId;
        QString photoName;
        QString key;
        QRect square;
    };

    void buildPin();

    QString m_photoId;
    QString m_orderId;
    QString m_photoName;
    QList<scriptPin> m_pins;
    QList<HitArea> m_hitAreas;
    bool m_armed = false;
    bool m_firstTaken = false;
    QPoint m_start;
    QPoint m_end;
    QString m_key;
    QString m_lineType;
    QVariantMap m_testValues;
    QString m_pinUnderPointer;
    QMenu *m_menu;
    QAction *m_deleteAction;
};
