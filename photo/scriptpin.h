#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One script pin: a product variable (key) tied to a line between two points
// on one photo of an order. A plain value record of nine texts, passed by
// value between the marking window, the pin item and the painter.
//
//     id          the pin's id at the back-end ("" until the back-end gave one)
//     photoId     the photo it belongs to; "-" + pid for the order's main photo
//     photoName   display text of the photo list item it belongs to
//     key, value  the variable and its test value ("0" when there is none)
//     x1 .. y2    the two points, decimal integers in the photo's pixels
struct scriptPin
{
    QString id;
    QString photoId;
    QString photoName;
    QString key;
    QString value;
    QString x1;
    QString y1;
    QString x2;
    QString y2;
};

Q_DECLARE_METATYPE(scriptPin)
Q_DECLARE_METATYPE(QList<scriptPin>)

// Registers scriptPin and QList<scriptPin> for queued signals and QVariant.
// Calling it again does nothing.
void registerScriptPinTypes();
