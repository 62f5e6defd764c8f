/*
 * Keeps a list of print templates in step with the local template files and with a server that
 * holds the same templates. The list is filled from a name request or from records handed in, and
 * the menu slots act on the current entry. On a customer's site, and for Tivolen, commands go to
 * site(); otherwise they go to portal() with the user id and key stored in the entry. Adding,
 * renaming and deleting check the local path first, ask the server next and change the list last.
 * A drag moves an entry and posts the new order at once.
 */
#include "reportfileview.h"

#include "desktopopen.h"
#include "frontendhost.h"
#include "json.h"
#include "mynetwork.h"
#include "reportview.h"
#include "templatefiles.h"
#include "templatewidgets.h"
#include "toolkitflavour.h"
#include "xinfodlg.h"
#include "xquestiondlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QNetworkReply>

Q_LOGGING_CATEGORY(lcTemplateList, "talvern.reportui.templatelist", QtWarningMsg)

namespace {

// The template categories (app keys) and the texts of their send-to actions.
const QList<QPair<QString, const char *>> &categories()
{
    // QT_TRANSLATE_NOOP marks the texts for extraction without translating them. The constructor
    // passes them to tr(), so the context given here has to stay the class name.
    static const QList<QPair<QString, const char *>> list = {
        {QStringLiteral("orders"), QT_TRANSLATE_NOOP("ReportFileView", "所有订单")},
        {QStringLiteral("workshop"), QT_TRANSLATE_NOOP("ReportFileView", "生产车间")},
        {QStringLiteral("product"), QT_TRANSLATE_NOOP("ReportFileView", "成品仓库")},
        {QStringLiteral("finance"), QT_TRANSLATE_NOOP("ReportFileView", "财务管理")},
        {QStringLiteral("stock"), QT_TRANSLATE_NOOP("ReportFileView", "仓库管理")},
        {QStringLiteral("purchase"), QT_TRANSLATE_NOOP("ReportFileView", "材料采购")},
        {QStringLiteral("sell"), QT_TRANSLATE_NOOP("ReportFileView", "材料销售")},
    };
    return list;
}

// The answer that means success. Callers compare the whole reply with it, so extra text or a
// trailing line break counts as a refusal.
QString yes()
{
    return QStringLiteral("yes");
}

// The customer's own site; Tivolen has one back-end address for everything.
MyNetwork *site()
{
    if (Toolkit::isTivolen())
        return MyNetwork::instance();
    return MyNetwork::instance(QStringLiteral("report_base_url"));
}

// Chooses between the two sets of requests: true means site(), false means portal(). Tivolen
// counts as a customer site whatever FrontEnd says, so the menu commands never take their portal
// branch there.
bool customerSite()
{
    return Toolkit::isTivolen() || FrontEnd::isCustomerSite();
}

MyNetwork *portal()
{
    return MyNetwork::instance(QStringLiteral("app_index"));
}

QString param(const char *key, const QString &value)
{
    return MyNetwork::param(QLatin1String(key), value);
}

} // namespace

ReportFileView::ReportFileView(const QString &appKey, QWidget *parent)
    : QListWidget(parent)
    , m_appKey(appKey)
{
    ReportUi::initTemplateImages();
    // Read once here for downloadTpl() and uploadTpl(); the other site requests ask site() anew
    // each time.
    m_templateUrl = site()->url();

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tivolen's list keeps the order it is given.
    const bool tivolen = Toolkit::isTivolen();
    // Free movement also lets the viewport accept drops, which the reordering in dropEvent()
    // needs; Static turns that off.
    setMovement(tivolen ? QListView::Static : QListView::Free);
    setDragEnabled(!tivolen);
    setStyleSheet(QStringLiteral("font:14px;"));
    setSpacing(1);

    m_clone = ReportUi::newAction(tr("克隆(&C)"), QString(), this, &ReportFileView::doCopy);
    m_add = ReportUi::newAction(tr("添加(&A)"), QStringLiteral(":/report/images/add.png"), this, &ReportFileView::doAdd);
    m_rename = ReportUi::newAction(tr("改名(&R)"), QString(), this, &ReportFileView::doRename);
    m_delete = ReportUi::newAction(tr("删除(&D)"), QStringLiteral(":/report/images/del.png"), this, &ReportFileView::doDel);
    m_browse = ReportUi::newAction(tr("浏览(&B)"), QString(), this, &ReportFileView::sViewFile);
    m_download = ReportUi::newAction(tr("下载(&D)"), QStringLiteral(":/ext/images/download.png"), this, &ReportFileView::doDownload);
    m_upload = ReportUi::newAction(tr("上传(&U)"), QStringLiteral(":/ext/images/upload.png"), this, &ReportFileView::doUpload);
    m_upgrade = ReportUi::newAction(tr("升级文件"), QString(), this, &ReportFileView::doUpgradeFile);

    // "发送到..." offers the other categories, in the order of their keys.
    m_sendTo = new QMenu(tr("发送到..."), this);
    // An action is made for every category, the list's own included, and the map is what moveTpl()
    // uses to get from a clicked action back to its key. The second loop leaves the own category
    // out of the menu: a list for "orders" offers finance, product, purchase, sell, stock and
    // workshop.
    for (const auto &category : categories()) {
        m_categoryActions.insert(category.first,
                                 ReportUi::newAction(tr(category.second), QString(), this, &ReportFileView::moveTpl));
    }
    for (auto it = m_categoryActions.cbegin(); it != m_categoryActions.cend(); ++it) {
        if (it.key() != m_appKey)
            m_sendTo->addAction(it.value());
    }
}

ReportFileView::~ReportFileView() = default;

// ---------------------------------------------------------------------------
// Entries

QListWidgetItem *ReportFileView::newEntry(const QString &name) const
{
    // The entry is made without a parent list, so the caller must add it to one, which then owns
    // it.
    auto *entry = new QListWidgetItem(name);
    entry->setTextAlignment(Qt::AlignCenter);
    entry->setSizeHint(QSize(100, 24));
    return entry;
}

// Compares exactly, case included: "Order" and "order" are two different names here.
bool ReportFileView::hasName(const QString &name) const
{
    for (int row = 0; row < count(); ++row) {
        if (item(row)->text() == name)
            return true;
    }
    return false;
}

// Appends without looking for a duplicate; callers that must not list a name twice ask hasName()
// first. The new entry is selected but does not become the current one by this.
void ReportFileView::addName(const QString &name)
{
    addItem(newEntry(name));
    selectName(name);
}

// In single selection mode each match replaces the one before, so with duplicates the last one
// stays selected. The current entry, which the menu commands work on, is not changed here.
void ReportFileView::selectName(const QString &name)
{
    for (int row = 0; row < count(); ++row) {
        if (item(row)->text() == name)
            item(row)->setSelected(true);
    }
}

void ReportFileView::removeName(const QString &name)
{
    // The entry the command was for: the current one, unless the list was
    // refilled while the request ran.
    QListWidgetItem *entry = currentItem();
    if (!entry || entry->text() != name) {
        const QList<QListWidgetItem *> found = findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        entry = found.isEmpty() ? nullptr : found.first();
    }
    // Deleting an item also takes it out of its list, and deleting a null pointer does nothing, so
    // a name that is gone by now needs no check.
    delete entry;
}

// Finds the earlier current entry again by name after a refill, since clear() has destroyed the
// item itself. An empty or vanished name leaves the list as the refill left it.
void ReportFileView::restoreCurrent(const QString &name)
{
    if (name.isEmpty())
        return;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->text() == name) {
            setCurrentItem(item(row), QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

// Looks at the listed names only, not at files on disk; doAdd() checks the target file separately.
QString ReportFileView::uniqueName(const QString &name) const
{
    // NAME, NAME1, NAME12, NAME123, ...: each number goes after the last candidate.
    QString candidate = name;
    for (int n = 1; hasName(candidate); ++n)
        candidate += QString::number(n);
    return candidate;
}

// Gives an empty string when there is no current entry, which restoreCurrent() and doCopy() both
// take as "nothing to do".
QString ReportFileView::currentName() const
{
    const QListWidgetItem *entry = currentItem();
    return entry ? entry->text() : QString();
}

// Callers must test the returned path, not the name: with a current entry the name is filled in
// even if the path is then refused. Both cases, no entry and a refused name, return an empty path.
QString ReportFileView::checkedCurrentPath(QString *name)
{
    if (!currentItem())
        return QString();
    *name = currentItem()->text();
    return TemplateFiles::checkedPath(*name, this);
}

void ReportFileView::setFileNames(const QStringList &names)
{
    // The name has to be copied before clear() deletes the current item.
    const QString current = currentName();
    clear();
    for (const QString &name : names)
        addName(name);
    restoreCurrent(current);
}

// Fills the list from portal-style records. The id, user and address fields go into item roles,
// where the rename, delete, upload and download commands read them later; a missing field becomes
// an empty string.
void ReportFileView::setReportList(const QVariantList &records)
{
    const QString current = currentName();
    clear();
    for (const QVariant &record : records) {
        const QVariantMap fields = record.toMap();
        QListWidgetItem *entry = newEntry(fields.value(QStringLiteral("name")).toString());
        entry->setData(UrlRole, fields.value(QStringLiteral("url")).toString());
        entry->setData(IdRole, fields.value(QStringLiteral("id")).toString());
        entry->setData(UserIdRole, fields.value(QStringLiteral("user_id")).toString());
        entry->setData(UserKeyRole, fields.value(QStringLiteral("user_key")).toString());
        addItem(entry);
    }
    restoreCurrent(current);
    // Announces the current entry again because its address may differ in the new records. Without
    // a current entry nothing is emitted.
    doSelectItem();
}

// The flags belong to the rows by position, so the list must already be filled in the same order.
// If the counts differ no row is marked, as the flags could not be matched to names.
void ReportFileView::markForced(const QStringList &flags)
{
    if (flags.size() != count())
        return;
    for (int row = 0; row < count(); ++row) {
        if (flags.at(row) == QLatin1String("1"))
            item(row)->setIcon(QIcon(QStringLiteral(":/ext/images/quick.png")));
    }
}

// ---------------------------------------------------------------------------
// Requests

QString ReportFileView::sendCommand(const QString &command, const QString &query) const
{
    // The query is appended as it stands, so callers build each of its parts with param().
    return site()->getSync(QStringLiteral("&cmd=") + command + query);
}

void ReportFileView::loadFileNames()
{
    // A newer list replaces the one still on its way.
    ReportUi::dropReply(m_namesReply, this);
    // The reply is remembered so that a later call can drop it and loadFileNamesDone() can tell it
    // from another one.
    m_namesReply = site()->getData(QStringLiteral("&cmd=load_report_names") + param("app_key", m_appKey));
    if (m_namesReply)
        connect(m_namesReply, &QNetworkReply::finished, this, &ReportFileView::loadFileNamesDone);
}

void ReportFileView::loadFileNamesDone()
{
    // When the reply cannot be used, the list keeps its present entries. An answer such as
    // {"names":[{"name":"A"},{"name":"B"}]} lists A and then B.
    QVariant answer;
    if (!ReportUi::takeJsonReply(sender(), m_namesReply, &answer))
        return;
    QStringList names;
    for (const QVariant &entry : answer.toMap().value(QStringLiteral("names")).toList())
        names.append(entry.toMap().value(QStringLiteral("name")).toString());
    setFileNames(names);
}

// The path check comes first, so a refused name sends no request. The file goes directly to the
// local path of the template, and the list is not touched.
bool ReportFileView::downloadTpl(const QString &name)
{
    const QString path = TemplateFiles::checkedPath(name, this);
    if (path.isEmpty())
        return false;
    return TemplateFiles::download(m_templateUrl + QStringLiteral("&cmd=download_tpl") + param("name", name)
                                       + param("app_key", m_appKey),
                                   path);
}

// Sends the local file of that name, which must therefore be in place before the call. A missing
// file or refused name returns false without a message from this method; a failed transfer shows
// its own warning, so callers need not add one.
bool ReportFileView::uploadTpl(const QString &name)
{
    const QString path = TemplateFiles::checkedPath(name, this);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const QString url = m_templateUrl + QStringLiteral("&cmd=upload_tpl") + param("name", name) + param("app_key", m_appKey);
    qCDebug(lcTemplateList).noquote() << "uploadTplFileByname" << MyNetwork::loggable(url);
    if (TemplateFiles::upload(url, path))
        return true;
    QMessageBox::warning(this, tr("上传"), tr("上传失败"), QMessageBox::Ok);
    return false;
}

// The portal's counterpart of uploadTpl(). Success needs both a completed transfer and the answer
// "yes", because the portal can receive the file and still refuse it. The caller reports that
// outcome; a missing file is reported here.
bool ReportFileView::uploadReport(const QString &name, const QString &userId, const QString &userKey)
{
    const QString path = TemplateFiles::checkedPath(name, this);
    if (path.isEmpty())
        return false;
    if (!QFileInfo(path).isFile()) {
        QMessageBox::warning(nullptr, tr("错误"), tr("文件不存在!"), QMessageBox::Yes);
        return false;
    }
    const QString url = portal()->url() + QStringLiteral("?r=appReportTemplate/uploadReport") + param("user_key", userKey)
        + param("user_id", userId) + param("name", name);
    QString reply;
    return TemplateFiles::upload(url, path, &reply) && reply == yes();
}

// Renames on the portal only; doRename() calls renameLocally() afterwards for the file and the
// entry.
bool ReportFileView::renameReport(const QString &oldName, const QString &newName, const QString &userId,
                                  const QString &userKey)
{
    return portal()->getSync(QStringLiteral("?r=appReportTemplate/renameReport") + param("user_key", userKey)
                             + param("user_id", userId) + param("old_name", oldName) + param("new_name", newName))
        == yes();
}

// The result tells whether the portal deleted the template, not whether a local file existed. The
// entry stays listed until doDel() removes it.
bool ReportFileView::deleteReport(const QString &name, const QString &userId, const QString &userKey, const QString &id)
{
    // The portal finds the template by user and name; the id is not sent.
    Q_UNUSED(id);
    const QString path = ReportView::reportFilePath(name);
    const bool deleted = portal()->getSync(QStringLiteral("?r=appReportTemplate/deleteReport") + param("user_key", userKey)
                                           + param("user_id", userId) + param("name", name))
        == yes();
    // The local file goes only once the portal has let the template go.
    if (deleted && QFileInfo(path).isFile())
        QFile::remove(path);
    return deleted;
}

bool ReportFileView::downloadFromUrl(const QString &name, const QString &url)
{
    // The tests run from left to right, so no download starts with a refused name or an empty
    // address.
    const QString path = TemplateFiles::checkedPath(name, this);
    return !path.isEmpty() && !url.isEmpty() && TemplateFiles::download(url, path);
}

// ---------------------------------------------------------------------------
// Clicks, menu, drag and drop

void ReportFileView::doSelectItem()
{
    // Tells listeners which template is current. Outside Tivolen the address from the record goes
    // along; it is empty for entries filled by name alone.
    const QListWidgetItem *entry = currentItem();
    if (!entry)
        return;
    if (Toolkit::isTivolen())
        emit selected(entry->text());
    else
        emit selectedNameAndUrl(entry->text(), entry->data(UrlRole).toString());
}

void ReportFileView::mouseReleaseEvent(QMouseEvent *event)
{
    // Runs on every left release, so clicking the entry that is already current announces it
    // again.
    if (event->button() == Qt::LeftButton)
        doSelectItem();
    QListWidget::mouseReleaseEvent(event);
}

void ReportFileView::contextMenuEvent(QContextMenuEvent *event)
{
    // The actions are members that outlive the menu, so their state is set anew each time it
    // opens. Adding needs no selection and is left enabled.
    const bool selected = !selectedItems().isEmpty();
    for (QAction *a : {m_clone, m_rename, m_delete, m_browse, m_download, m_upload, m_upgrade})
        a->setEnabled(selected);
    QMenu menu(this);
    menu.addAction(m_clone);
    menu.addSeparator();
    menu.addAction(m_add);
    menu.addAction(m_rename);
    menu.addAction(m_delete);
    menu.addSeparator();
    menu.addAction(m_browse);
    menu.addSeparator();
    menu.addAction(m_download);
    menu.addAction(m_upload);
    if (!Toolkit::isTivolen()) {
        menu.addSeparator();
        menu.addAction(m_upgrade);
        menu.addMenu(m_sendTo);
    }
    menu.exec(event->globalPos());
}

// Only an entry dragged within this list is taken; nothing leaves the list
// before it is dropped, so a drag from elsewhere or one given up changes nothing.
void ReportFileView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() == this)
        QListWidget::dragEnterEvent(event);
    else
        event->ignore();
}

void ReportFileView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this)
        QListWidget::dragMoveEvent(event);
    else
        event->ignore();
}

void ReportFileView::dropEvent(QDropEvent *event)
{
    // Moves the dragged entry by hand and then saves the order. The row is worked out before
    // anything is taken out, so a drop that is refused leaves the list untouched.
    const QList<QListWidgetItem *> dragged = selectedItems();
    if (event->source() != this || dragged.isEmpty()) {
        event->ignore();
        return;
    }
    const int from = row(dragged.first());
    const QModelIndex target = indexAt(event->pos());
    // A drop below the last entry goes to the end. On an entry, the upper half means before it and
    // the lower half means after it.
    int to = target.isValid() ? target.row() : count();
    if (target.isValid() && event->pos().y() > visualRect(target).center().y())
        ++to;
    // Taking the entry out moves the rows behind it up by one. Dragging row 1 to the lower half of
    // row 3 gives 4, corrected to 3, which is right after the old row 3. Dragging row 3 to the
    // upper half of row 1 gives 1 and needs no correction.
    if (to > from)
        --to;
    QListWidgetItem *entry = takeItem(from);
    insertItem(to, entry);
    // Taking the item out cleared its selection, so it is made current and selected again.
    setCurrentItem(entry, QItemSelectionModel::ClearAndSelect);
    // The list moved the entry itself: the drag must not remove anything.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    sortNames();
}

void ReportFileView::sortNames()
{
    // One small map per row inside a list keeps the order: A, B becomes
    // {"filenames":[{"0":"A"},{"1":"B"}]}. A single map would sort its keys as text and put "10"
    // before "2".
    QVariantList order;
    for (int row = 0; row < count(); ++row)
        order.append(QVariantMap{{QString::number(row), item(row)->text()}});
    const QByteArray json = Json::serialize(QVariantMap{{QStringLiteral("filenames"), order}});
    QNetworkReply *reply = site()->post(QStringLiteral("&cmd=sort_report_name") + param("app_key", m_appKey),
                                        MyNetwork::formBody({{QStringLiteral("data"), QString::fromUtf8(json)}}));
    if (reply)
        connect(reply, &QNetworkReply::finished, this, &ReportFileView::sortNamesDone);
}

// Speaks up only on failure. The entries stay where the user dropped them, even if the server did
// not store the order.
void ReportFileView::sortNamesDone()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // The deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    const bool saved = reply->error() == QNetworkReply::NoError && QString::fromUtf8(reply->readAll()) == yes();
    if (!saved)
        QMessageBox::about(this, tr("提示"), tr("保存失败"));
}

// ---------------------------------------------------------------------------
// Menu commands

void ReportFileView::moveTpl()
{
    // One slot serves all the send-to actions, so the target is found from the action that sent
    // the signal. Called in any other way it finds no key and returns.
    auto *a = qobject_cast<QAction *>(sender());
    const QString toKey = a ? m_categoryActions.key(a) : QString();
    QString name;
    if (toKey.isEmpty() || checkedCurrentPath(&name).isEmpty())
        return;
    const QString reply = sendCommand(QStringLiteral("move_tpl"), param("from_key", m_appKey) + param("to_key", toKey)
                                                                      + param("name", name));
    if (reply != yes())
        return;
    // Goes by name because the list may have been refilled meanwhile. The signal follows the
    // removal and carries the target key, so that a listener can update that category.
    removeName(name);
    emit templateMoved(toKey, name);
}

// True means go on and overwrite. A refusal opens the folder of the file in question and returns
// false, upon which the callers give up their command.
bool ReportFileView::askToReplace(const QString &question, const QString &path)
{
    XQuestionDlg ask(this);
    ask.setInfo(question);
    if (!ask.isRejected())
        return true;
    DesktopOpen::openFolderOf(path);
    return false;
}

void ReportFileView::doAdd()
{
    const QString file = TemplateFiles::chooseTemplateFile(this);
    if (file.isEmpty())
        return;
    if (Toolkit::isTivolen()) {
        addAndUpload(file);
        return;
    }
    // baseName() stops at the first dot, so a file "Order.v2.x" becomes "Order". If that is listed
    // already, the new template becomes "Order1".
    const QString name = uniqueName(QFileInfo(file).baseName());
    const QString target = TemplateFiles::checkedPath(name, this);
    if (target.isEmpty())
        return;

    // The user may pick the very file that is already in place; it then needs neither the question
    // nor a copy. The question is for a file on disk whose name is not in the list.
    const bool sameFile = TemplateFiles::sameFile(file, target);
    if (QFileInfo::exists(target) && !sameFile
        && !askToReplace(tr("发现目录中同名文件存在，'是'将覆盖此文件,'否‘查看此文件"), target))
        return;
    if (!sameFile && !TemplateFiles::copyOver(file, target)) {
        XInfoDlg::information(tr("无法复制文件到%1").arg(QDir::toNativeSeparators(target)), this);
        return;
    }

    if (customerSite()) {
        // uploadTpl() reads the local copy made above, which is why copying comes first. The name
        // is listed only if the upload succeeded.
        if (uploadTpl(name))
            addName(name);
        return;
    }
    const QString userId = FrontEnd::printUserId();
    const QString userKey = FrontEnd::printAppKey();
    if (!uploadReport(name, userId, userKey)) {
        QMessageBox::warning(this, QString(), tr("上传失败!"), QMessageBox::Ok);
        return;
    }
    QMessageBox::warning(this, QString(), tr("上传成功!"), QMessageBox::Ok);
    addName(name);
    // addName() appends, so the new entry is the last row. It gets the ids used for the upload, so
    // that later renaming, deleting and uploading address the portal as the same user.
    QListWidgetItem *added = item(count() - 1);
    added->setData(UserIdRole, userId);
    added->setData(UserKeyRole, userKey);
    selectName(name);
}

// Tivolen: the file goes in under its own name, without a question, and is
// listed once the site has it. The chosen file replaces an earlier one of
// that name, so that it is what the site receives.
void ReportFileView::addAndUpload(const QString &file)
{
    // Unlike doAdd(), this does not look for a free name: a name already listed means an update,
    // and its entry is selected instead of being added twice.
    const QString name = QFileInfo(file).baseName();
    const QString target = TemplateFiles::checkedPath(name, this);
    if (target.isEmpty())
        return;
    if (!TemplateFiles::copyOver(file, target)) {
        XInfoDlg::information(tr("无法复制文件到%1").arg(QDir::toNativeSeparators(target)), this);
        return;
    }
    if (!uploadTpl(name))
        return;
    if (hasName(name))
        selectName(name);
    else
        addName(name);
}

// Lists a template whose local file is already there under this name, since uploadTpl() sends that
// file. A listed name is refused, so an existing template is not overwritten on the site.
void ReportFileView::addReportByName(const QString &name)
{
    if (hasName(name)) {
        XInfoDlg::information(tr("'%1'已经存在,可以将原来的改名后再试!").arg(name), this);
        return;
    }
    if (uploadTpl(name)) {
        addName(name);
        XInfoDlg::information(tr("成功!"), this);
    }
}

void ReportFileView::doCopy()
{
    const QString oldName = currentName();
    if (oldName.isEmpty())
        return;
    // Suggests the old name with a 2 behind it, so "Order" is offered as "Order2".
    const QString newName = QInputDialog::getText(this, tr("提示"), tr("请输入报表名称"), QLineEdit::Normal,
                                                  oldName + QStringLiteral("2"));
    if (newName.isEmpty())
        return;
    if (hasName(newName)) {
        XInfoDlg::information(tr("报表已经存在"), this);
        return;
    }
    const QString oldPath = TemplateFiles::checkedPath(oldName, this);
    // The local file is cloned before the site is asked, because the clone may have to be uploaded
    // below.
    const QString newPath = oldPath.isEmpty() ? QString() : TemplateFiles::checkedPath(newName, this);
    if (newPath.isEmpty() || !QFileInfo(oldPath).isFile() || !TemplateFiles::copyOver(oldPath, newPath))
        return;

    const QString reply = sendCommand(QStringLiteral("copy_tpl"), param("from", oldName) + param("to", newName)
                                                                      + param("app_key", m_appKey));
    if (reply.isEmpty())
        return;
    addName(newName);
    // The site has no file for the clone yet: it gets the clone itself.
    if (reply == QLatin1String("nofile") && !Toolkit::isTivolen())
        uploadTpl(newName);
}

void ReportFileView::doDel()
{
    if (!currentItem())
        return;
    XQuestionDlg ask(this);
    ask.setInfo(tr("确定要删除报表吗?"));
    if (ask.isRejected())
        return;
    // The name is read after the question, not before, because the list can change while the
    // dialog is open.
    QString name;
    if (checkedCurrentPath(&name).isEmpty())
        return;

    bool deleted = false;
    if (customerSite()) {
        const QString reply = sendCommand(QStringLiteral("del_tpl"), param("name", name) + param("app_key", m_appKey));
        deleted = reply == yes();
        if (!deleted)
            XInfoDlg::information(tr("删除失败 !%1").arg(reply), this);
    } else {
        // There is a current entry here, because checkedCurrentPath() has just returned a path for
        // it.
        const QListWidgetItem *entry = currentItem();
        deleted = deleteReport(name, entry->data(UserIdRole).toString(), entry->data(UserKeyRole).toString(),
                               entry->data(IdRole).toString());
        QMessageBox::information(nullptr, tr("提示"), deleted ? tr("删除成功!") : tr("删除失败!"), QMessageBox::Ok);
    }
    if (deleted)
        removeName(name);
}

void ReportFileView::doRename()
{
    const QListWidgetItem *entry = currentItem();
    if (!entry)
        return;
    if (Toolkit::isTivolen()) {
        renameOnSite(entry->text());
        return;
    }
    // These values are copied out now because the dialogs below let events run, and a refill of
    // the list in that time would delete the entry.
    const QString oldName = entry->text();
    const QString userId = entry->data(UserIdRole).toString();
    const QString userKey = entry->data(UserKeyRole).toString();
    QString newName;
    // Asks until the name is free in the list. Cancelling, clearing the text or keeping the old
    // name ends the command.
    for (;;) {
        newName = QInputDialog::getText(this, tr("报表名称"), tr("新报表名"), QLineEdit::Normal, oldName);
        if (newName.isEmpty() || newName == oldName)
            return;
        if (!hasName(newName))
            break;
        XInfoDlg::information(tr("已经存在,请换个名字"), this);
    }
    const QString oldPath = TemplateFiles::checkedPath(oldName, this);
    const QString newPath = oldPath.isEmpty() ? QString() : TemplateFiles::checkedPath(newName, this);
    if (newPath.isEmpty())
        return;
    // The name is free in the list but a file may still be on disk, and renameLocally() would
    // remove it; hence the question before the server is asked.
    if (QFileInfo::exists(newPath) && !askToReplace(tr("发现存在同名旧文件，'是'继续改名,'否‘查看此文件"), newPath))
        return;

    if (customerSite()) {
        // The order of the tests on the reply matters: "nofile" also starts with "no", so it has
        // to be compared before the general case.
        const QString reply = sendCommand(QStringLiteral("rename_tpl"), param("old", oldName) + param("new", newName)
                                                                             + param("app_key", m_appKey));
        if (reply == yes())
            renameLocally(oldName, newName);
        else if (reply == QLatin1String("nofile"))
            XInfoDlg::information(tr("请先上传报表，再试"), this);
        else if (reply.startsWith(QLatin1String("no")))
            XInfoDlg::information(tr("数据库有问题，请在软件维护中执行'自动修复'后再试.%1").arg(reply), nullptr);
        return;
    }
    if (!renameReport(oldName, newName, userId, userKey)) {
        QMessageBox::warning(nullptr, QString(), tr("重命名失败"), QMessageBox::Ok);
        return;
    }
    QMessageBox::warning(this, tr("上传"), tr("重命名成功"), QMessageBox::Ok);
    renameLocally(oldName, newName);
}

// Tivolen: one question for the new name; the site decides.
void ReportFileView::renameOnSite(const QString &oldName)
{
    const QString newName = QInputDialog::getText(this, tr("报表名称"), tr("新报表名"), QLineEdit::Normal, oldName);
    if (newName.isEmpty() || newName == oldName)
        return;
    // Both names are checked before the request, as renameLocally() builds its paths without
    // checking them.
    if (TemplateFiles::checkedPath(oldName, this).isEmpty() || TemplateFiles::checkedPath(newName, this).isEmpty())
        return;
    const QString reply = sendCommand(QStringLiteral("rename_tpl"), param("old", oldName) + param("new", newName)
                                                                         + param("app_key", m_appKey));
    if (reply == yes())
        renameLocally(oldName, newName);
    else
        XInfoDlg::information(tr("改名错误 %1").arg(reply), this);
}

// Carries out a rename the server has accepted, so it must not run before that answer. Without a
// local file under the old name, just the entries change and a file under the new name is left
// alone.
void ReportFileView::renameLocally(const QString &oldName, const QString &newName)
{
    const QString oldPath = ReportView::reportFilePath(oldName);
    const QString newPath = ReportView::reportFilePath(newName);
    if (QFileInfo(oldPath).isFile()) {
        // QFile::rename() does not overwrite, so a file in the way has to go first.
        QFile::remove(newPath);
        QFile::rename(oldPath, newPath);
    }
    for (QListWidgetItem *entry : findItems(oldName, Qt::MatchExactly | Qt::MatchCaseSensitive))
        entry->setText(newName);
}

void ReportFileView::doDownload()
{
    QString name;
    if (checkedCurrentPath(&name).isEmpty())
        return;
    if (customerSite()) {
        downloadTpl(name);
        return;
    }
    // The portal's templates are fetched from the address in their record, not by name as on the
    // customer's site.
    const bool ok = downloadFromUrl(name, currentItem()->data(UrlRole).toString());
    QMessageBox::warning(this, tr("下载"), ok ? tr("下载成功!") : tr("下载失败!"), QMessageBox::Ok);
}

void ReportFileView::doUpload()
{
    QString name;
    if (checkedCurrentPath(&name).isEmpty())
        return;
    if (customerSite()) {
        uploadTpl(name);
        return;
    }
    QString userId = currentItem()->data(UserIdRole).toString();
    QString userKey = currentItem()->data(UserKeyRole).toString();
    // An entry with neither id nor key takes those of the present user. If one of the two is set,
    // both are used as stored, so a template keeps its recorded user.
    if (userId.isEmpty() && userKey.isEmpty()) {
        userId = FrontEnd::printUserId();
        userKey = FrontEnd::printAppKey();
    }
    const bool ok = uploadReport(name, userId, userKey);
    QMessageBox::warning(this, tr("上传"), ok ? tr("上传成功") : tr("上传失败"), QMessageBox::Ok);
}

void ReportFileView::doUpgradeFile()
{
    QString name;
    const QString path = checkedCurrentPath(&name);
    if (path.isEmpty())
        return;
    // The second rewrite is skipped once the first has given a reason for failing, so the message
    // shows the first reason.
    QString why;
    const bool tempTable = ReportView::rewriteTempTableSql(path, &why);
    const bool finance = why.isEmpty() && ReportView::rewriteFinanceSql(path, &why);
    if (!why.isEmpty())
        XInfoDlg::information(TemplateFiles::notWrittenMessage(path, why), this);
    // One successful rewrite is enough to announce the template again, even if the other one
    // failed. The changed file stays local until it is uploaded.
    if (tempTable || finance)
        doSelectItem();
}

void ReportFileView::doViewFile()
{
    // Opens the folder that holds the template's file; without a current entry, or with a refused
    // name, nothing happens.
    QString name;
    const QString path = checkedCurrentPath(&name);
    if (!path.isEmpty())
        DesktopOpen::openFolderOf(path);
}
