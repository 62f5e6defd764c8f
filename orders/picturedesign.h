#pragma once

#include <QString>

class QWidget;

// Opens the design page of a product picture's formula in Wirrel. Wirrel
// gets one argument: the back-end address followed by
// "&cmd=jump&url=script/design&pid=" and the picture id.
namespace PictureDesign {

QString jumpAddress(const QString &pid);
// False, after a message, when Wirrel is missing or does not start.
bool open(const QString &pid, QWidget *parent);

}
