/*
 * Builds the rows of a one-column photo list, each with a name, an icon read from disk and a fixed
 * square size. Both addItem() overloads go through appendPhoto() and then attach their own data.
 */
#include "photomodel.h"

#include "imagelimits.h"
#include "toolkitflavour.h"

#include <QIcon>
#include <QPixmap>

PhotoModel::PhotoModel(QObject *parent)
    : QStandardItemModel(parent)
{
    setColumnCount(1);
}

QIcon PhotoModel::iconFromFile(const QString &path)
{
    // Read now, not when first drawn: the cache replaces files in place. A
    // picture over the pixel limit is not decoded.
    const QImage image = Toolkit::readImageFile(path);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QStandardItem *PhotoModel::appendPhoto(const QString &name, const QString &iconPath)
{
    auto *item = new QStandardItem(name);
    item->setIcon(iconFromFile(iconPath));
    // The size is set even when the icon is empty, so a missing picture keeps its place in the
    // list.
    const int side = Toolkit::isTivolen() ? 140 : 165;
    item->setSizeHint(QSize(side, side));
    appendRow(item);
    return item;
}

QStandardItem *PhotoModel::addItem(const QString &name, const QString &iconPath, const QVariantMap &record)
{
    QStandardItem *item = appendPhoto(name, iconPath);
    item->setData(record, Qt::UserRole);
    return item;
}

QStandardItem *PhotoModel::addItem(const QString &id, const QString &name, const QString &thumbPath)
{
    QStandardItem *item = appendPhoto(name, thumbPath);
    // Qt::UserRole holds a plain id here but a whole record in the other overload, so readers must
    // know which one filled the model.
    item->setData(id, Qt::UserRole);
    item->setData(thumbPath, Qt::WhatsThisRole);
    return item;
}
