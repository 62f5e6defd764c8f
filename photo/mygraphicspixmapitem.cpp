/*
 * Turns mouse presses on the photo into pin records and right clicks into deletions. Presses step
 * through a small state held in m_armed and m_firstTaken: idle, waiting for the first end, waiting
 * for the second, which ends in buildPin() and addRefresh. setPins() computes the hit squares that
 * pinAt() searches for the context menu. The item does not store the pins it emits or drop the
 * ones it deletes: m_pins changes when the receiver calls setPins() again.
 */
#include "mygraphicspixmapitem.h"

#include "mynetwork.h"
#include "photonet.h"

#include <QAction>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QMessageBox>

namespace {

// How far a pin's hit square reaches from the middle of its line.
const int kHitReach = 18;

} // namespace

MYGraphicsPixmapItem::MYGraphicsPixmapItem()
    : QObject(nullptr)
    , m_menu(new QMenu)
{
    registerScriptPinTypes();
    m_deleteAction = m_menu->addAction(tr("删除"));
    connect(m_deleteAction, &QAction::triggered, this, &MYGraphicsPixmapItem::deleteKeyScript);
}

MYGraphicsPixmapItem::~MYGraphicsPixmapItem()
{
    // The menu was created without a parent, so nothing else deletes it; its action goes with it.
    delete m_menu;
}

void MYGraphicsPixmapItem::startPin(const QString &key)
{
    m_key = key;
    m_armed = true;
    m_firstTaken = false;
}

void MYGraphicsPixmapItem::setLineType(const QString &type)
{
    m_lineType = type;
}

void MYGraphicsPixmapItem::setArmed(bool armed)
{
    m_armed = armed;
    // Arming here leaves a first point already taken in place, whereas startPin() begins again.
    if (!armed)
        m_firstTaken = false;
}

void MYGraphicsPixmapItem::cancelPin()
{
    m_armed = false;
    m_firstTaken = false;
}

void MYGraphicsPixmapItem::setTestValues(const QVariantMap &values)
{
    m_testValues = values;
}

void MYGraphicsPixmapItem::setPhotoId(const QString &id)
{
    m_photoId = id;
}

QString MYGraphicsPixmapItem::photoId() const
{
    return m_photoId;
}

void MYGraphicsPixmapItem::setOrderId(const QString &pid)
{
    m_orderId = pid;
}

QString MYGraphicsPixmapItem::orderId() const
{
    return m_orderId;
}

QString MYGraphicsPixmapItem::photoName() const
{
    return m_photoName;
}

QList<scriptPin> MYGraphicsPixmapItem::pins() const
{
    return m_pins;
}

QString MYGraphicsPixmapItem::lineType() const
{
    return m_lineType;
}

bool MYGraphicsPixmapItem::isArmed() const
{
    return m_armed;
}

void MYGraphicsPixmapItem::setPins(const QString &photoName, const QList<scriptPin> &pins)
{
    m_photoName = photoName;
    m_pins = pins;
    m_hitAreas.clear();
    for (const scriptPin &pin : pins) {
        if (pin.photoName != photoName)
            continue;
        // Integer division: the middle rounds toward zero.
        const int cx = (pin.x1.toInt() + pin.x2.toInt()) / 2;
        const int cy = (pin.y1.toInt() + pin.y2.toInt()) / 2;
        // Both corners belong to the square. A line from (10,20) to (51,20) has its middle at 61 /
        // 2 = 30, so x from 12 to 48 and y from 2 to 38 hit it.
        const QRect square(QPoint(cx - kHitReach, cy - kHitReach), QPoint(cx + kHitReach, cy + kHitReach));
        m_hitAreas.append({pin.id, pin.photoId, pin.photoName, pin.key, square});
    }
}

QString MYGraphicsPixmapItem::pinAt(const QPoint &point) const
{
    for (const HitArea &area : m_hitAreas) {
        if (area.square.contains(point))
            return area.pinId;
    }
    return QString();
}

void MYGraphicsPixmapItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (!m_armed)
        return;
    const QPoint point = event->pos().toPoint();
    if (!m_firstTaken) {
        m_start = point;
        m_firstTaken = true;
        return;
    }
    m_end = point;
    // Idle again before buildPin(), because a slot run by addRefresh may arm the item anew and
    // must not be overruled afterwards.
    m_firstTaken = false;
    m_armed = false;
    buildPin();
}

void MYGraphicsPixmapItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The photo stays where it is.
    event->accept();
}

void MYGraphicsPixmapItem::buildPin()
{
    // For "level", presses at (10,40) and (90,47) give a line from (10,40) to (90,40). A type
    // other than these two keeps both points as pressed.
    if (m_lineType == QLatin1String("level"))
        m_end.setY(m_start.y());
    else if (m_lineType == QLatin1String("vertical"))
        m_end.setX(m_start.x());

    scriptPin pin;
    pin.photoId = m_photoId;
    pin.photoName = m_photoName;
    pin.key = m_key;
    pin.value = m_testValues.value(m_key).toString();
    if (pin.value.isEmpty())
        pin.value = QStringLiteral("0");
    pin.x1 = QString::number(m_start.x());
    pin.y1 = QString::number(m_start.y());
    pin.x2 = QString::number(m_end.x());
    pin.y2 = QString::number(m_end.y());
    // The id stays empty, since the back-end assigns it when the receiver saves the pin.
    emit addRefresh(pin);
}

void MYGraphicsPixmapItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    const QString pinId = pinAt(event->pos().toPoint());
    if (pinId.isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
    // Set before exec(), which blocks while the menu is open and runs deleteKeyScript() from
    // inside.
    m_pinUnderPointer = pinId;
    m_menu->exec(event->screenPos());
}

void MYGraphicsPixmapItem::deleteKeyScript()
{
    const QString pinId = m_pinUnderPointer;
    const QString reply = PhotoNet::commands()->getSync(QStringLiteral("&cmd=delete_script_pin")
                                                        + MyNetwork::param(QStringLiteral("id"), pinId));
    if (!PhotoNet::isYes(reply)) {
        QMessageBox::about(nullptr, tr("删除出错"), reply);
        return;
    }
    emit removeRefresh(pinId);
}
