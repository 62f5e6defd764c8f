#pragma once

#include <QStandardItemModel>
#include <QVariantMap>

// The item model of photo lists: one column, one row per photo, the icon
// loaded from a cache file.
//
// Casora: the user role holds the photo's record as the back-end sent it
// ("id", "name", "thumb_url", "file_url", "priority", ...); items are 165 x 165.
// Tivolen: the user role holds the photo id, the what's-this role the
// thumbnail path; items are 140 x 140.
class PhotoModel : public QStandardItemModel
{
    Q_OBJECT
public:
    explicit PhotoModel(QObject *parent = nullptr);

    // Casora: appends a row with the name, the icon of the file at
    // `iconPath` (none when it cannot be read) and the record.
    QStandardItem *addItem(const QString &name, const QString &iconPath, const QVariantMap &record);
    // Tivolen: appends a row with the name, the thumbnail's icon, the id and the thumbnail path.
    QStandardItem *addItem(const QString &id, const QString &name, const QString &thumbPath);

    // The icon of the image file at `path`; a null icon when it cannot be read.
    static QIcon iconFromFile(const QString &path);

private:
    QStandardItem *appendPhoto(const QString &name, const QString &iconPath);
};
