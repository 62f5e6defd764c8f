/*
 * Shows the portal's template list as a table and carries out the user's actions on it. A refresh
 * empties the table and fills it when the asynchronous reply arrives, while del, rename and
 * setNote go through syncRequest and change the table only after the portal has answered "yes".
 * File transfers build their own addresses from m_portal. The actions that alter the library first
 * pass ensureLogin, which fills m_userName, and names are run through TemplateFiles::checkedPath
 * before a local file is used. Previewing and taking over a template are left to the receivers of
 * the signals.
 */
#include "reportlibview.h"

#include "json.h"
#include "mynetwork.h"
#include "reportlibuserdlg.h"
#include "reportview.h"
#include "templatefiles.h"
#include "templatewidgets.h"
#include "xinfodlg.h"
#include "xquestiondlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkReply>

namespace {

// The order must match the labels in setupHeader; counting starts at 0, so ColumnCount comes out
// as 4.
enum Column { NameColumn, AuthorColumn, TimeColumn, NoteColumn, ColumnCount };

// The portal's success reply. It is compared exactly, so an empty body or an error text counts as
// failure.
QString yes()
{
    return QStringLiteral("yes");
}

} // namespace

ReportLibView::ReportLibView(const QString &appKey, QWidget *parent)
    : QTableWidget(parent)
    , m_appKey(appKey)
{
    ReportUi::initTemplateImages();

    m_add = ReportUi::newAction(tr("添加(&A)"), QStringLiteral(":/report/images/add.png"), this, &ReportLibView::doAdd);
    m_del = ReportUi::newAction(tr("删除(&X)"), QStringLiteral(":/report/images/del.png"), this, &ReportLibView::doDel);
    m_browse = ReportUi::newAction(tr("浏览(&B)..."), QString(), this, &ReportLibView::doBrowse);
    m_refresh = ReportUi::newAction(tr("刷新(&R)"), QStringLiteral(":/report/images/refresh.png"), this, &ReportLibView::refresh);
    m_download = ReportUi::newAction(tr("下载(&D)"), QStringLiteral(":/report/images/download.png"), this, &ReportLibView::doDownload);
    m_upload = ReportUi::newAction(tr("上传(&U)"), QStringLiteral(":/report/images/upload.png"), this, &ReportLibView::doUpload);
    m_saveToSystem = ReportUi::newAction(tr("保存到我的系统(&M)"), QStringLiteral(":/images/next.png"), this, &ReportLibView::saveToSystem);
    m_rename = ReportUi::newAction(tr("重命名(&E)"), QStringLiteral(":/report/images/edit.png"), this, &ReportLibView::doRename);
    m_note = ReportUi::newAction(tr("备注(&N)"), QString(), this, &ReportLibView::doSetNote);

    setupHeader();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Typing into a cell would change the table but not the library; names and notes are changed
    // through doRename and doSetNote instead.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Kept for uploads and downloads, which need a complete address; the other requests go through
    // the MyNetwork instance.
    m_portal = MyNetwork::instance(QStringLiteral("app_index"))->url();
}

ReportLibView::~ReportLibView() = default;

// Also serves as the reset for refresh: setting the row count to 0 deletes the old cells, and the
// columns are then set up again.
void ReportLibView::setupHeader()
{
    setRowCount(0);
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({tr("名称"), tr("作者"), tr("时间"), tr("备注")});
    setColumnWidth(NameColumn, 180);
    setColumnWidth(AuthorColumn, 50);
    setColumnWidth(TimeColumn, 50);
    horizontalHeader()->setStretchLastSection(true);
}

void ReportLibView::refresh()
{
    // A newer list replaces the one still on its way.
    ReportUi::dropReply(m_listReply, this);
    m_listReply = MyNetwork::instance(QStringLiteral("app_index"))
                      ->getData(QStringLiteral("?r=appReportLib/list") + MyNetwork::param(QStringLiteral("app_key"), m_appKey));
    // getData may give no reply; the table then just stays empty.
    if (m_listReply)
        connect(m_listReply, &QNetworkReply::finished, this, &ReportLibView::refreshDone);
    // The old rows go at once, before the reply can be handled, because refreshDone runs later
    // from the event loop and only appends.
    setupHeader();
}

void ReportLibView::refreshDone()
{
    QVariant rows;
    if (!ReportUi::takeJsonReply(sender(), m_listReply, &rows))
        return;
    for (const QVariant &row : rows.toList()) {
        const QVariantMap entry = row.toMap();
        addRow(entry.value(QStringLiteral("name")).toString(), entry.value(QStringLiteral("author")).toString(),
               entry.value(QStringLiteral("create_time")).toString(), entry.value(QStringLiteral("note")).toString());
    }
}

void ReportLibView::addRow(const QString &name, const QString &author, const QString &time, const QString &note)
{
    const int row = rowCount();
    insertRow(row);
    setItem(row, NameColumn, new QTableWidgetItem(name));
    setItem(row, AuthorColumn, new QTableWidgetItem(author));
    setItem(row, TimeColumn, new QTableWidgetItem(time));
    setItem(row, NoteColumn, new QTableWidgetItem(note));
}

// Compares whole names, case included, and knows only the rows now in the table, not what others
// have added since the last refresh.
bool ReportLibView::hasRow(const QString &name) const
{
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem *cell = item(row, NameColumn);
        if (cell && cell->text() == name)
            return true;
    }
    return false;
}

// Empty when no row is current or the row has no name cell; callers treat an empty name as nothing
// chosen.
QString ReportLibView::currentName() const
{
    const QTableWidgetItem *cell = currentRow() >= 0 ? item(currentRow(), NameColumn) : nullptr;
    return cell ? cell->text() : QString();
}

// Adds the application key to each command. The query is appended as it stands, so callers build
// it with MyNetwork::param.
QString ReportLibView::syncRequest(const QString &route, const QString &query)
{
    return MyNetwork::instance(QStringLiteral("app_index"))
        ->getSync(QStringLiteral("?r=appReportLib/") + route + MyNetwork::param(QStringLiteral("app_key"), m_appKey) + query);
}

// Asks only while no name is known. The name is stored after an accepted login, so a cancelled or
// refused one leaves it empty and the next action asks again.
bool ReportLibView::ensureLogin()
{
    if (!m_userName.trimmed().isEmpty())
        return true;
    ReportLibUserDlg login(this);
    if (login.exec() != QDialog::Accepted)
        return false;
    m_userName = login.userName();
    return true;
}

void ReportLibView::doAdd()
{
    if (!ensureLogin())
        return;
    const QString file = TemplateFiles::chooseTemplateFile(this);
    if (file.isEmpty())
        return;

    // The first free name: invoice, invoice1, invoice2, ...
    const QString base = QFileInfo(file).baseName();
    // baseName() ends at the first dot, so "stock.2024.x" gives "stock". If "stock" and "stock1"
    // are listed, the loop tries both and stops at "stock2".
    QString name = base;
    for (int n = 1; hasRow(name); ++n)
        name = base + QString::number(n);
    const QString local = TemplateFiles::checkedPath(name, this);
    if (local.isEmpty())
        return;

    // The chosen file is what goes to the library. It becomes the local copy
    // unless another template of that name is already there, which stays.
    QString sent = file;
    if (!QFileInfo::exists(local)) {
        // If the copy fails the user is told, but the upload still goes ahead, because sent keeps
        // pointing at the chosen file.
        if (TemplateFiles::copyOver(file, local))
            sent = local;
        else
            XInfoDlg::information(tr("无法复制文件到%1").arg(QDir::toNativeSeparators(local)), this);
    }
    // The row appears only after a successful upload. Its author and date are filled in here, and
    // the next refresh replaces them with the portal's values.
    if (uploadFile(name, sent))
        addRow(name, m_userName, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), QString());
}

// Sends the local copy of a listed template; without such a file nothing is sent and the result is
// false.
bool ReportLibView::uploadTemplate(const QString &name)
{
    const QString local = TemplateFiles::checkedPath(name, this);
    if (local.isEmpty() || !QFileInfo(local).isFile())
        return false;
    return uploadFile(name, local);
}

// The path is separate from the name because doAdd may send the chosen file while a different
// local file already holds that name. m_userName goes along as the uploader, so ensureLogin must
// have succeeded before.
bool ReportLibView::uploadFile(const QString &name, const QString &path)
{
    const QString url = m_portal + QStringLiteral("?r=appReportLib/uploadTpl") + MyNetwork::param(QStringLiteral("name"), name)
        + MyNetwork::param(QStringLiteral("app_key"), m_appKey) + MyNetwork::param(QStringLiteral("username"), m_userName);
    return TemplateFiles::upload(url, path);
}

void ReportLibView::doDel()
{
    if (!ensureLogin())
        return;
    XQuestionDlg question(this);
    question.setInfo(tr("是否要删除?"));
    if (question.isRejected())
        return;
    const QString name = currentName();
    if (currentRow() < 0 || !item(currentRow(), NameColumn)) {
        XInfoDlg::information(tr("请选择要删除的行"), this);
        return;
    }
    // The row is removed only once the portal confirms. The local template file is not touched.
    if (syncRequest(QStringLiteral("del"), MyNetwork::param(QStringLiteral("name"), name)) == yes())
        removeRow(currentRow());
    else
        XInfoDlg::information(tr("删除失败!"), this);
}

void ReportLibView::doRename()
{
    if (!ensureLogin())
        return;
    const int row = currentRow();
    QTableWidgetItem *cell = row >= 0 ? item(row, NameColumn) : nullptr;
    if (!cell)
        return;
    const QString oldName = cell->text();
    bool ok = false;
    const QString newName = QInputDialog::getText(this, tr("重命名"), QString(), QLineEdit::Normal, oldName, &ok);
    if (!ok)
        return;
    // Both names are checked before the portal is asked, so a refused name changes neither the
    // library nor the disk.
    const QString oldPath = TemplateFiles::checkedPath(oldName, this);
    if (oldPath.isEmpty())
        return;
    const QString newPath = TemplateFiles::checkedPath(newName, this);
    if (newPath.isEmpty())
        return;

    // Here "name" carries the new name and "old" the present one; in del and setNote, "name" is
    // the template being acted on.
    const QString reply = syncRequest(QStringLiteral("rename"), MyNetwork::param(QStringLiteral("name"), newName)
                                                                    + MyNetwork::param(QStringLiteral("old"), oldName));
    if (reply != yes()) {
        XInfoDlg::information(tr("命名失败!"), this);
        return;
    }
    cell->setText(newName);
    // The local copy follows the library; one that cannot (another file
    // holds the new name) is left as it is, and the user is told.
    if (oldPath != newPath && QFileInfo::exists(oldPath) && !QFile::rename(oldPath, newPath)) {
        // The portal's rename is not undone at this point, so the table keeps the new name while
        // the file keeps the old one.
        XInfoDlg::information(tr("模板库中已改名，但本地文件'%1'未能改名为'%2'")
                                  .arg(QDir::toNativeSeparators(oldPath), QDir::toNativeSeparators(newPath)),
                              this);
    }
}

void ReportLibView::doSetNote()
{
    if (!ensureLogin())
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    const QTableWidgetItem *noteCell = item(row, NoteColumn);
    bool ok = false;
    const QString note = QInputDialog::getText(this, tr("设置备注"), QString(), QLineEdit::Normal,
                                               noteCell ? noteCell->text() : QString(), &ok);
    // Only cancelling stops here; an emptied text is sent too, which is how a note is cleared.
    if (!ok)
        return;
    const QString reply = syncRequest(QStringLiteral("setNote"), MyNetwork::param(QStringLiteral("name"), currentName())
                                                                     + MyNetwork::param(QStringLiteral("note"), note));
    if (reply != yes()) {
        XInfoDlg::information(tr("保存失败!"), this);
        return;
    }
    // setItem deletes the cell it replaces and also works for a row that had no note cell.
    setItem(row, NoteColumn, new QTableWidgetItem(note));
}

void ReportLibView::doUpload()
{
    if (!ensureLogin())
        return;
    const QString name = currentName();
    if (!name.isEmpty())
        uploadTemplate(name);
}

void ReportLibView::doDownload()
{
    const QString name = currentName();
    if (!name.isEmpty())
        downloadLibByName(name);
}

// Fetches without looking for an existing local file, so the menu's download asks the portal each
// time; downloadIfMissing is the variant that skips it.
void ReportLibView::downloadLibByName(const QString &name)
{
    const QString local = TemplateFiles::checkedPath(name, this);
    if (local.isEmpty())
        return;
    TemplateFiles::download(m_portal + QStringLiteral("?r=appReportLib/downloadTpl") + MyNetwork::param(QStringLiteral("name"), name)
                                + MyNetwork::param(QStringLiteral("app_key"), m_appKey),
                            local);
}

// A local file of this name is used as it is, even if the library holds a newer one. Both callers
// have already passed the name through checkedPath.
void ReportLibView::downloadIfMissing(const QString &name)
{
    if (!ReportView::reportFileExists(name))
        downloadLibByName(name);
}

void ReportLibView::doBrowse()
{
    const QString name = currentName();
    // The path itself is not needed; the call serves to refuse a name that checkedPath does not
    // accept.
    if (!name.isEmpty() && !TemplateFiles::checkedPath(name, this).isEmpty())
        emit sViewFile(name);
}

void ReportLibView::saveToSystem()
{
    const QString name = currentName();
    if (name.isEmpty()) {
        XInfoDlg::information(tr("请选择行"), this);
        return;
    }
    if (TemplateFiles::checkedPath(name, this).isEmpty())
        return;
    downloadIfMissing(name);
    emit sSaveToSystem(name);
}

// The preceding press has already made the clicked row current, so currentName() gives that row's
// template. The base class gets the event in every case, after the signal.
void ReportLibView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QString name = currentName();
        if (!name.isEmpty() && !TemplateFiles::checkedPath(name, this).isEmpty()) {
            downloadIfMissing(name);
            emit sSelected(name);
        }
    }
    QTableWidget::mouseReleaseEvent(event);
}

void ReportLibView::contextMenuEvent(QContextMenuEvent *event)
{
    // Below the last row there is no item, which leaves only adding and refreshing enabled. The
    // actions outlive the menu, so their state is set afresh on each opening.
    const bool onItem = itemAt(event->pos()) != nullptr;
    for (QAction *a : {m_del, m_browse, m_download, m_upload, m_saveToSystem, m_rename, m_note})
        a->setEnabled(onItem);
    // addAction does not take ownership of an existing action, so this temporary menu can go
    // without deleting them.
    QMenu menu(this);
    menu.addAction(m_add);
    menu.addAction(m_del);
    menu.addAction(m_refresh);
    menu.addAction(m_browse);
    menu.addSeparator();
    menu.addAction(m_download);
    menu.addAction(m_upload);
    menu.addSeparator();
    menu.addAction(m_rename);
    menu.addAction(m_note);
    menu.addSeparator();
    menu.addAction(m_saveToSystem);
    menu.exec(event->globalPos());
}
