/*
 * Shows a main photo, its extra photos and a closing add item as icons, and carries out the user's
 * commands on them. The row order is the rule the rest relies on: row 0 is the main photo, the
 * last row the add item, and the rows between are the extras. loadAllPhoto() asks the server for
 * the list, loadAllPhotoDone() accepts the newest reply only, and setupAllPhoto() rebuilds the
 * model and has PhotoManager fetch files the cache lacks. Deleting, renaming and moving wait for
 * the server's yes before they touch the model, while an upload loads the whole list again.
 */
#include "extraphotoview.h"

#include "json.h"
#include "mynetwork.h"
#include "photomanager.h"
#include "photomodel.h"
#include "photonet.h"
#include "xhttpfile.h"
#include "xinfodlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPersistentModelIndex>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcPhotoList, "talvern.photo.list", QtWarningMsg)

namespace {

// Sent to the server as a catalog name and compared with m_catalog, so it has to stay the same
// text in both uses.
const QString kAll = QStringLiteral("全部");
const QString kAddItem = QStringLiteral("添加图片");
const QString kPhotoArea = QStringLiteral("photo/2/");

QString idOf(const QVariantMap &record)
{
    return record.value(QStringLiteral("id")).toString();
}

// A reply that names a new photo: a positive whole number.
bool isNewId(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // The digits test refuses signs and blanks, which toULongLong() alone would accept. A number
    // too large for the type converts to 0 and is refused like "0" itself.
    return digits.match(text).hasMatch() && text.toULongLong() > 0;
}

} // namespace

ExtraPhotoView::ExtraPhotoView(QWidget *parent)
    : QListView(parent)
    , m_model(new PhotoModel(this))
{
    PhotoNet::initResources();

    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setAlternatingRowColors(false);
    // On Windows a translucent background takes effect only on a frameless window, so this flag
    // belongs with the attribute set next.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setIconSize(QSize(100, 100));
    setStyleSheet(QStringLiteral("font-size:11pt;"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setModel(m_model);

    m_refreshAction = new QAction(QIcon(QStringLiteral(":/images/refresh.png")), tr("刷新图片(&V)"), this);
    m_insertAction = new QAction(QIcon(QStringLiteral(":images/add_s.png")), tr("插入图片"), this);
    m_deleteAction = new QAction(QIcon(QStringLiteral(":images/del_s.png")), tr("删除图片"), this);
    m_downloadAction = new QAction(QIcon(QStringLiteral(":images/down.png")), tr("下载图片"), this);
    m_renameAction = new QAction(tr("重命名"), this);
    connect(m_refreshAction, &QAction::triggered, this, &ExtraPhotoView::doRefresh);
    connect(m_insertAction, &QAction::triggered, this, &ExtraPhotoView::addExtraPhoto);
    connect(m_deleteAction, &QAction::triggered, this, &ExtraPhotoView::delExtraPhoto);
    connect(m_downloadAction, &QAction::triggered, this, &ExtraPhotoView::reloadPhoto);
    connect(m_renameAction, &QAction::triggered, this, &ExtraPhotoView::renamePhoto);
}

PhotoModel *ExtraPhotoView::photoModel() const
{
    return m_model;
}

QString ExtraPhotoView::pid() const
{
    return m_pid;
}

QString ExtraPhotoView::catalog() const
{
    return m_catalog;
}

QStringList ExtraPhotoView::catalogs() const
{
    return m_catalogs;
}

QAction *ExtraPhotoView::insertAction() const
{
    return m_insertAction;
}

QModelIndex ExtraPhotoView::firstIndex() const
{
    return m_model->index(0, 0);
}

QVariantMap ExtraPhotoView::record(int row) const
{
    return m_model->index(row, 0).data(Qt::UserRole).toMap();
}

bool ExtraPhotoView::isExtraRow(int row) const
{
    // With five rows the extras are rows 1 to 3; with two rows, main photo and add item, there are
    // none. No current index gives row -1, which fails as well, so callers need no check of their
    // own for it.
    return row >= 1 && row <= m_model->rowCount() - 2;
}

QString ExtraPhotoView::command(const QString &name, const QList<QPair<QString, QString>> &values) const
{
    // The text begins with "&" because it continues a request that is already started: upload()
    // appends it directly to the url. The values follow in the order given.
    QString text = QStringLiteral("&cmd=") + name;
    for (const auto &value : values)
        text += MyNetwork::param(value.first, value.second);
    return text;
}

void ExtraPhotoView::loadAllPhoto(const QString &pid, const QString &catalog)
{
    // Both are stored before the reply arrives, and setupAllPhoto() builds the main photo's cache
    // path from m_pid. A reply to an earlier request would therefore be filed under the wrong pid,
    // which is why loadAllPhotoDone() drops it.
    m_pid = pid;
    m_catalog = catalog;
    m_insertAction->setText(catalog == kAll ? tr("添加图片") : tr("插入图片"));

    QNetworkReply *reply = PhotoNet::commands()->getData(
        command(QStringLiteral("load_all_photo"), {{"pid", pid}, {"name", catalog}}));
    if (!reply)
        return;
    // Override cursors stack, so each request that gets this far needs one restore of its own. The
    // null check stands before it so that a request that never started leaves no wait cursor
    // behind.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_loadReply = reply;
    connect(reply, &QNetworkReply::finished, this, &ExtraPhotoView::loadAllPhotoDone);
}

void ExtraPhotoView::loadAllPhotoDone()
{
    // The reply is taken from sender(), so this slot works only when a reply's finished signal
    // calls it.
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), true);
    if (!reply)
        return;
    // If catalog A is requested and then B, m_loadReply points to B's reply; A's is dropped here
    // whether it arrives before or after B's.
    if (reply != m_loadReply) {
        qCDebug(lcPhotoList) << "dropped the reply of an older photo list request";
        return;
    }
    m_loadReply = nullptr;

    bool ok = false;
    const QVariantMap result = MyNetwork::replyJson(reply, ok).toMap();
    if (!ok) {
        // The model is not cleared yet at this point, so an unreadable reply leaves the previous
        // list on screen.
        XInfoDlg::information(tr("解析错误"), this);
        return;
    }
    setupAllPhoto(result.value(QStringLiteral("photos")).toMap(),
                  result.value(QStringLiteral("extra_photos")).toList());
}

void ExtraPhotoView::setupAllPhoto(const QVariantMap &mainPhoto, const QVariantList &extraPhotos)
{
    PhotoManager *cache = PhotoManager::instance();
    m_model->clear();

    // The main photo is cached under the order's pid.
    const QString thumb = cache->thumbPath(m_pid);
    if (!cache->fileExists(thumb))
        cache->getPhotoFile(m_pid, kPhotoArea + mainPhoto.value(QStringLiteral("file_url")).toString());
    m_model->addItem(mainPhoto.value(QStringLiteral("name")).toString(), thumb, mainPhoto);

    for (const QVariant &value : extraPhotos) {
        const QVariantMap extra = value.toMap();
        const QString id = idOf(extra);
        // The id becomes part of cache paths, so it is checked before any path is built from it. A
        // refused record gets no row, and the others still load.
        if (!PhotoManager::isPhotoId(id)) {
            qCDebug(lcPhotoList) << "skipped an extra photo with the id" << id;
            continue;
        }
        const QString extraThumb = cache->extraThumbPath(id);
        if (!cache->fileExists(extraThumb))
            cache->getExtraThumbPhotoFile(id, kPhotoArea + extra.value(QStringLiteral("thumb_url")).toString());
        m_model->addItem(extra.value(QStringLiteral("name")).toString(), extraThumb, extra);
        // The list itself shows just the thumb; the full-size file is requested here too, so that
        // it is in the cache for later use.
        if (!cache->fileExists(cache->extraFilePath(id)))
            cache->getExtraPhotoFile(id, kPhotoArea + extra.value(QStringLiteral("file_url")).toString());
    }

    // This item must be added last, even when there are no extras: isExtraRow(), newPriority() and
    // doRefresh() all subtract it from the row count.
    m_model->addItem(kAddItem, QStringLiteral(":images/add.png"), QVariantMap());
}

void ExtraPhotoView::doRefresh()
{
    PhotoManager *cache = PhotoManager::instance();
    const int rows = m_model->rowCount();
    // Before the first load there is no item 0 to set an icon on.
    if (rows == 0)
        return;
    // Only the icons are read again from the cache files; the server is not asked and the records
    // stay as they are. The add item keeps its icon.
    m_model->item(0)->setIcon(PhotoModel::iconFromFile(cache->thumbPath(m_pid)));
    for (int row = 1; row <= rows - 2; ++row)
        m_model->item(row)->setIcon(PhotoModel::iconFromFile(cache->extraThumbPath(idOf(record(row)))));
}

void ExtraPhotoView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(m_insertAction);
    menu.addAction(m_deleteAction);
    menu.addAction(m_downloadAction);
    menu.addAction(m_renameAction);
    menu.addSeparator();
    menu.addAction(m_refreshAction);
    // Moving applies to extra photos alone. The other actions are always listed and check the
    // current row themselves where it matters.
    if (isExtraRow(currentIndex().row())) {
        QMenu *moveMenu = menu.addMenu(tr("转移至"));
        moveMenu->addActions(m_moveActions);
    }
    menu.exec(event->globalPos());
}

void ExtraPhotoView::setCatalogs(const QStringList &names)
{
    m_catalogs = names;
    // The actions are children of the view and would otherwise pile up with each new list of
    // names. The list is cleared right after, as its pointers are dangling by then.
    qDeleteAll(m_moveActions);
    m_moveActions.clear();
    for (const QString &name : names) {
        auto *action = new QAction(name, this);
        connect(action, &QAction::triggered, this, &ExtraPhotoView::removeCatlog);
        m_moveActions.append(action);
    }
}

// ---- upload -----------------------------------------------------------------

void ExtraPhotoView::addExtraPhoto()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("请选择图片"), QDir::currentPath(),
                                                      tr("Document files (*.png *.jpg);;All files(*.*)"));
    if (path.isEmpty())
        return;
    // completeBaseName() cuts only the last suffix: "a.b.png" is uploaded under the name "a.b".
    upload(path, QFileInfo(path).completeBaseName());
}

double ExtraPhotoView::priorityOf(int row) const
{
    // Rows outside the model count as 0, so newPriority() may ask for them without a check.
    if (row < 0 || row >= m_model->rowCount())
        return 0;
    return record(row).value(QStringLiteral("priority")).toDouble();
}

// After the last extra photo when the add item, the last extra photo or a
// main photo without extras is current; otherwise halfway between the current
// photo and the next one.
QString ExtraPhotoView::newPriority() const
{
    const int current = currentIndex().row();
    const int last = m_model->rowCount() - 2;
    // With extras of priority 1, 2 and 3, last is row 3. If row 1 is current, the result is (1 +
    // 2) * 0.5 = 1.5, between the first two; if row 3 or the add item is current, it is (3 + 3 +
    // 1) * 0.5 = 3.5, after all of them.
    const double priority = current >= last ? (priorityOf(last) + priorityOf(last) + 1) * 0.5
                                            : (priorityOf(current) + priorityOf(current + 1)) * 0.5;
    // Repeated halving needs more digits than the default six: between 1 and 2, always inserting
    // behind the first, the sixth value is 1.015625, which six digits would round.
    return QString::number(priority, 'g', 15);
}

void ExtraPhotoView::upload(const QString &filePath, const QString &name)
{
    const QString url = PhotoNet::commands()->url()
                        + command(QStringLiteral("add_extra_photo"), {{"pid", m_pid},
                                                                      {"name", name},
                                                                      {"priority", newPriority()},
                                                                      {"catlog_name", m_catalog}});
    XHttpFile http(true);
    const bool sent = http.upload(url, filePath, QString());
    const QString id = http.content().trimmed();
    // A completed transfer is not enough: the server must answer with the new photo's id. Any
    // other answer is treated as its error text and shown below the message.
    if (!sent || !isNewId(id)) {
        QString text = tr("上传图片失败");
        if (!http.content().isEmpty())
            text += QLatin1Char('\n') + http.content();
        QMessageBox::about(nullptr, tr("提示"), text);
        return;
    }

    PhotoManager *cache = PhotoManager::instance();
    const QImage image(filePath);
    // Stored under the new id before the reload, so that setupAllPhoto() finds the full-size file
    // and does not request it again.
    PhotoManager::saveImage(image, cache->extraFilePath(id));
    PhotoManager::saveImage(image, cache->painterPath(id));
    // The reload brings the server's own record of the photo, with the urls and the priority that
    // later commands read.
    loadAllPhoto(m_pid, m_catalog);
}

// ---- item actions -----------------------------------------------------------

void ExtraPhotoView::delExtraPhoto()
{
    // The question below runs an event loop, in which a list reply may rebuild the model. A
    // persistent index follows its row or turns invalid, where a plain one could point to another
    // photo.
    const QPersistentModelIndex index = currentIndex();
    if (index.row() == 0) {
        XInfoDlg::information(tr("改图片为原始图片,无法进行操作！"), this);
        return;
    }
    if (!isExtraRow(index.row()))
        return;
    // Name and id are copied before the dialog, so that the request and the signal still refer to
    // the photo the user chose.
    const QString name = index.data().toString();
    const QString id = idOf(record(index.row()));
    if (QMessageBox::question(nullptr, tr("提示"), tr("确定删除？"), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Yes)
        != QMessageBox::Yes)
        return;

    const QString reply = PhotoNet::commands()->getSync(
        command(QStringLiteral("del_extra_photo"), {{"pid", m_pid}, {"extra_id", id}}));
    if (!PhotoNet::isYes(reply)) {
        QMessageBox::about(nullptr, tr("提示"), tr("删除失败"));
        return;
    }
    emit delPhotoOk(name);
    // The photo is gone on the server either way; the row is removed only if it still exists.
    if (index.isValid())
        m_model->removeRow(index.row());
}

void ExtraPhotoView::renamePhoto()
{
    const QPersistentModelIndex index = currentIndex();
    if (index.row() == 0) {
        XInfoDlg::information(tr("产品图片无法修改!"));
        return;
    }
    if (!isExtraRow(index.row()))
        return;
    const QString oldName = index.data().toString();
    bool ok = false;
    const QString newName = QInputDialog::getText(nullptr, tr("重命名"), tr("输入名称"), QLineEdit::Normal, oldName, &ok);
    // A cancelled dialog and an unchanged name both end here, without a request.
    if (!ok || newName == oldName)
        return;

    const QString reply = PhotoNet::commands()->getSync(
        command(QStringLiteral("rename_photo"), {{"id", idOf(record(index.row()))}, {"name", newName}}));
    if (!PhotoNet::isYes(reply)) {
        QMessageBox::about(nullptr, tr("提示"), tr("重命名失败"));
        return;
    }
    // The index may have become invalid while the dialog was open.
    if (index.isValid())
        m_model->setData(index, newName, Qt::DisplayRole);
}

void ExtraPhotoView::reloadPhoto()
{
    const int row = currentIndex().row();
    const QVariantMap photo = record(row);
    PhotoManager *cache = PhotoManager::instance();
    if (row == 0) {
        // The cached files go first, so that no outdated image remains if the download fails.
        // Removing a file that does not exist does no harm.
        QFile::remove(cache->thumbPath(m_pid));
        QFile::remove(cache->filePath(m_pid));
        cache->getPhotoFile(m_pid, kPhotoArea + photo.value(QStringLiteral("file_url")).toString());
    } else if (isExtraRow(row)) {
        const QString id = idOf(photo);
        QFile::remove(cache->extraThumbPath(id));
        cache->getExtraThumbPhotoFile(id, kPhotoArea + photo.value(QStringLiteral("thumb_url")).toString());
        QFile::remove(cache->extraFilePath(id));
        cache->getExtraPhotoFile(id, kPhotoArea + photo.value(QStringLiteral("file_url")).toString());
    } else {
        // The add item and an empty selection have no files to load.
        return;
    }
    doRefresh();
}

void ExtraPhotoView::removeCatlog()
{
    // All move actions share this slot; the text of the one that was triggered is the target
    // catalog.
    auto *action = qobject_cast<QAction *>(sender());
    const QPersistentModelIndex index = currentIndex();
    if (!action || !isExtraRow(index.row()))
        return;
    const QString target = action->text();
    // The photo is already in the catalog on display, so there is nothing to ask the server.
    if (target == m_catalog)
        return;

    const QString reply = PhotoNet::commands()->getSync(command(
        QStringLiteral("remove_photo_catlog"), {{"pid", m_pid}, {"id", idOf(record(index.row()))}, {"name", target}}));
    if (!PhotoNet::isYes(reply)) {
        QMessageBox::about(nullptr, tr("提示"), tr("转移失败!!"));
        return;
    }
    // Under "全部" the photo still belongs to the list.
    if (m_catalog != kAll && index.isValid())
        m_model->removeRow(index.row());
}
