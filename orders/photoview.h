#pragma once

#include <QFileInfoList>
#include <QHash>
#include <QListView>

class PhotoModel;
class QAction;
class QNetworkReply;
class QSortFilterProxyModel;

// The product photos of a catalogue, of all catalogues or of a keyword, as
// icons. Thumbnails come from the photo cache; a missing one is fetched from
// the back-end once and stored only when it is an image. Loading a new list
// drops the thumbnail requests of the old one, and a list that a newer load
// replaced is not shown.
class PhotoView : public QListView
{
    Q_OBJECT
public:
    explicit PhotoView(QWidget *parent = nullptr);
    ~PhotoView() override;

    // Every catalogue ("-1").
    void loadAllPhotos();
    // The cached full photos of the listed photos, in row order.
    QFileInfoList photoFiles() const;

    PhotoModel *photoModel() const { return m_model; }
    QSortFilterProxyModel *proxyModel() const { return m_proxy; }
    QAction *scriptAction() const { return m_scriptAction; }
    QAction *bigAction() const { return m_bigAction; }
    // Thumbnails asked for and not yet arrived.
    int pendingThumbs() const { return m_pendingThumbs.size(); }

public slots:
    void loadPhoto(const QString &catalogId);
    void searchPhoto(const QString &keyword);
    void loadPhotoDone();
    void displayThumbDone();
    // Reloads all photos and shows those whose name matches the pattern
    // (case-insensitive).
    void filter(const QString &text);
    // Opens the current photo's design page in Wirrel.
    void editScript();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void sendList(const QString &command);
    void dropPendingThumbs();
    void fillList(const QString &text);

    PhotoModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QAction *m_scriptAction;
    QAction *m_bigAction;
    QHash<QNetworkReply *, QString> m_pendingThumbs;   // reply -> photo id
    quint64 m_listSerial = 0;
};
