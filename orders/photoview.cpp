/*
 * Loads photo lists and thumbnails and shows them through a filtering proxy. sendList() numbers
 * each list request, loadPhotoDone() accepts only the newest, and fillList() rebuilds the rows and
 * requests missing thumbnails, which displayThumbDone() stores and puts on their rows. Replies can
 * arrive in any order, so m_listSerial ties a list to its request and m_pendingThumbs ties a
 * thumbnail reply to its photo id.
 */
#include "photoview.h"

#include "json.h"
#include "mynetwork.h"
#include "photomanager.h"
#include "photomodel.h"
#include "photonet.h"
#include "picturedesign.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QNetworkReply>
#include <QRegExp>
#include <QSortFilterProxyModel>

Q_LOGGING_CATEGORY(lcPhotoView, "talvern.orders.photos", QtWarningMsg)

namespace {

const char ListSerial[] = "talvernListSerial";

}

PhotoView::PhotoView(QWidget *parent)
    : QListView(parent)
    , m_model(new PhotoModel(this))
    , m_proxy(new QSortFilterProxyModel(this))
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setAlternatingRowColors(false);
    setIconSize(QSize(100, 100));
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_proxy->setSourceModel(m_model);
    m_proxy->setDynamicSortFilter(true);
    // Key column -1 makes the filter look at all columns.
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterRole(Qt::DisplayRole);
    setModel(m_proxy);

    m_scriptAction = new QAction(QIcon(QStringLiteral(":/images/edit_s.png")), tr("公式(&S)"), this);
    m_bigAction = new QAction(tr("大图(&V)"), this);
    connect(m_scriptAction, &QAction::triggered, this, &PhotoView::editScript);
}

PhotoView::~PhotoView()
{
    // Otherwise the requests would run on with no slot of the view left to take their replies.
    dropPendingThumbs();
}

void PhotoView::sendList(const QString &command)
{
    // Override cursors are stacked, so every list request needs its own restoring call, including
    // those whose list is never shown.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QNetworkReply *reply = MyNetwork::instance()->getData(command);
    // If request 1 is answered after request 2 was sent, its serial 1 no longer equals
    // m_listSerial 2 and its list is ignored.
    reply->setProperty(ListSerial, ++m_listSerial);
    connect(reply, &QNetworkReply::finished, this, &PhotoView::loadPhotoDone);
}

void PhotoView::loadPhoto(const QString &catalogId)
{
    sendList(QStringLiteral("&cmd=load_photo") + MyNetwork::param(QStringLiteral("cid"), catalogId));
}

void PhotoView::loadAllPhotos()
{
    loadPhoto(QStringLiteral("-1"));
}

void PhotoView::searchPhoto(const QString &keyword)
{
    sendList(QStringLiteral("&cmd=search_photo") + MyNetwork::param(QStringLiteral("key"), keyword));
}

void PhotoView::loadPhotoDone()
{
    // The reply goes through finishedReply() before the serials are compared, so outdated replies
    // are handled there as well.
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), true);
    // A list that a newer load replaced is not shown.
    if (reply && reply->property(ListSerial).toULongLong() == m_listSerial)
        fillList(MyNetwork::replyText(reply));
}

void PhotoView::dropPendingThumbs()
{
    for (auto it = m_pendingThumbs.cbegin(); it != m_pendingThumbs.cend(); ++it) {
        QNetworkReply *reply = it.key();
        // Must come before abort(), which emits finished(): displayThumbDone() would otherwise run
        // inside this loop and take entries out of the hash being iterated.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    m_pendingThumbs.clear();
}

void PhotoView::fillList(const QString &text)
{
    dropPendingThumbs();
    // The view is emptied before the text is parsed, so a reply that is not valid JSON leaves no
    // photos on show.
    m_model->clear();

    bool ok = false;
    const QVariant photos = Json::parse(text, ok);
    if (!ok)
        return;
    PhotoManager *cache = PhotoManager::instance();
    for (const QVariant &value : photos.toList()) {
        const QVariantMap photo = value.toMap();
        const QString id = photo.value(QStringLiteral("id")).toString();
        const QString name = photo.value(QStringLiteral("name")).toString();
        const QString thumbUrl = photo.value(QStringLiteral("thumb_url")).toString();
        // Only plain photo ids name cache files; others get no thumbnail.
        const QString path = cache->thumbPath(id);
        // The row appears at once with its name; a thumbnail still to be fetched is set on it
        // later.
        m_model->addItem(id, name, path);
        if (path.isEmpty() || PhotoManager::fileExists(path) || thumbUrl.isEmpty())
            continue;
        QNetworkReply *reply = MyNetwork::instance()->getFromRoot(thumbUrl);
        connect(reply, &QNetworkReply::finished, this, &PhotoView::displayThumbDone);
        m_pendingThumbs.insert(reply, id);
    }
}

void PhotoView::displayThumbDone()
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), false);
    if (!reply || !m_pendingThumbs.contains(reply))
        return;
    // take() ends the waiting state whatever the outcome, so pendingThumbs() also goes down for a
    // failed fetch.
    const QString id = m_pendingThumbs.take(reply);
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    // Only an image is kept, so a failed fetch is asked for again next time.
    if (PhotoManager::decodeImage(body).isNull()) {
        qCDebug(lcPhotoView) << "no thumbnail image for photo" << id;
        return;
    }
    const QString path = PhotoManager::instance()->thumbPath(id);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!PhotoManager::storeFile(path, body))
        return;
    const QIcon icon = PhotoModel::iconFromFile(path);
    // Searches the source model, not the proxy, so rows hidden by the filter get their icon too.
    // The loop runs to the end because an id may be listed more than once.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *item = m_model->item(row);
        if (item->data(Qt::UserRole).toString() == id)
            item->setIcon(icon);
    }
}

void PhotoView::filter(const QString &text)
{
    // The list arrives later, while the pattern acts at once on the rows present and stays set for
    // the new ones. In the photo dialog each change of the keyword comes here: typing "ab" sends
    // two list requests, and only the second may fill the view.
    loadAllPhotos();
    m_proxy->setFilterRegExp(QRegExp(text, Qt::CaseInsensitive, QRegExp::RegExp2));
}

void PhotoView::editScript()
{
    PictureDesign::open(currentIndex().data(Qt::UserRole).toString(), this);
}

QFileInfoList PhotoView::photoFiles() const
{
    QFileInfoList files;
    PhotoManager *cache = PhotoManager::instance();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // Photos hidden by the filter are included, and those without a path are left out, so
        // positions in the result need not match row numbers.
        const QString path = cache->filePath(m_model->item(row)->data(Qt::UserRole).toString());
        if (!path.isEmpty())
            files.append(QFileInfo(path));
    }
    return files;
}

void PhotoView::contextMenuEvent(QContextMenuEvent *event)
{
    // popup() returns immediately, so the menu has to be on the heap and deletes itself on
    // closing. Its actions belong to the view and are reused next time.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(m_scriptAction);
    menu->addSeparator();
    menu->addAction(m_bigAction);
    menu->popup(event->globalPos());
}
