/*
 * Joins the back-end address and the picture id into a design page address and starts Wirrel with
 * it.
 */
#include "picturedesign.h"

#include "helperprogram.h"
#include "mynetwork.h"

namespace PictureDesign {

QString jumpAddress(const QString &pid)
{
    return MyNetwork::instance()->url() + QStringLiteral("&cmd=jump&url=script/design&pid=") + pid;
}

bool open(const QString &pid, QWidget *parent)
{
    return HelperProgram::start(QStringLiteral("Wirrel.exe"), {jumpAddress(pid)}, parent);
}

}
