#pragma once

#include <QListView>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class PhotoModel;
class QAction;
class QNetworkReply;

// The photo list of one order in the photo marking window: the order's main
// photo (row 0), the extra photos of the catalogue on show in the back-end's
// order, and the add item "添加图片" last, all as icons from the photo cache.
// Its context menu uploads, inserts, deletes, renames, re-downloads and moves
// photos between catalogues through the "MarkPhoto" endpoint.
//
//     view->loadAllPhoto(pid, "全部");         // rows arrive asynchronously
//     view->setCatalogs({"客厅", "卧室"});     // the "转移至" targets
//
// Missing cache files are fetched in the background; doRefresh() ("刷新图片")
// shows what has arrived since. The main photo is cached under the order's pid.
class ExtraPhotoView : public QListView
{
    Q_OBJECT
public:
    explicit ExtraPhotoView(QWidget *parent = nullptr);

    // Stores the order and the catalogue ("全部" for every catalogue) and
    // reloads the rows from the back-end.
    void loadAllPhoto(const QString &pid, const QString &catalog);
    // One "转移至" action per catalogue name, in order.
    void setCatalogs(const QStringList &names);
    // Row 0, the main photo.
    QModelIndex firstIndex() const;

    PhotoModel *photoModel() const;
    QString pid() const;
    QString catalog() const;
    QStringList catalogs() const;

    // The action that starts an upload ("添加图片" while "全部" is on show, "插入图片" otherwise).
    QAction *insertAction() const;

    // The record a row holds; an empty map for the add item.
    QVariantMap record(int row) const;
    // True for the extra photo rows (not the main photo, not the add item).
    bool isExtraRow(int row) const;

public slots:
    void loadAllPhotoDone();
    void setupAllPhoto(const QVariantMap &mainPhoto, const QVariantList &extraPhotos);
    void doRefresh();
    void addExtraPhoto();
    void delExtraPhoto();
    void renamePhoto();
    void reloadPhoto();
    void removeCatlog();

signals:
    // A photo was deleted on the back-end; `name` is its display text.
    void delPhotoOk(const QString &name);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void upload(const QString &filePath, const QString &name);
    QString newPriority() const;
    double priorityOf(int row) const;
    QString command(const QString &name, const QList<QPair<QString, QString>> &values) const;

    PhotoModel *m_model;
    QString m_pid;
    QString m_catalog;
    QStringList m_catalogs;
    QList<QAction *> m_moveActions;
    QAction *m_refreshAction;
    QAction *m_insertAction;
    QAction *m_deleteAction;
    QAction *m_downloadAction;
    QAction *m_renameAction;
    QPointer<QNetworkReply> m_loadReply;
};
