/*
 * Keeps the dialog's list of report templates, the back-end's templates and the files of a local
 * folder working together by name. The list items' texts are the record of what is listed, and
 * tplFilePath() turns such a text into a local path or refuses it. Rename, delete and copy send a
 * command, and their Done slots change the list only when the reply has come. Import works the
 * other way round: it writes the local file and lists it first, then uploads it.
 */
#include "tplsettingdlg.h"
#include "ui_tplsettingdlg.h"

#include "desktopfiles.h"
#include "helperprogram.h"
#include "json.h"
#include "mynetwork.h"
#include "photonet.h"
#include "reportview.h"
#include "templatefiles.h"
#include "xhttpfile.h"
#include "xinfodlg.h"
#include "xquestiondlg.h"
#include "xsetting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QUrl>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcTplSetting, "talvern.orders.templates", QtWarningMsg)

namespace {

// Looks at every "app_key" value in the address and compares them decoded, so a key that was
// written percent-encoded is still found: "app_key=a%20b" matches the key "a b".
bool carriesAppKey(const QString &url, const QString &appKey)
{
    const QUrlQuery query(QUrl(url, QUrl::TolerantMode));
    return query.allQueryItemValues(QStringLiteral("app_key"), QUrl::FullyDecoded).contains(appKey);
}

} // namespace

TplSettingDlg::TplSettingDlg(const QString &appKey, const QString &tplDir, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TplSettingDlg)
    , m_appKey(appKey)
    , m_tplDir(tplDir)
    , m_net(MyNetwork::instance())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    // The address belongs to the shared MyNetwork object and outlives this dialog. Without the
    // check, every dialog opened with the same key would lengthen it again.
    if (!carriesAppKey(m_net->url(), m_appKey))
        m_net->appendParam(QStringLiteral("app_key"), m_appKey);
    // Must come after the key has been added: downloadTpl() and uploadTpl() build their addresses
    // from this copy instead of going through send().
    m_url = m_net->url();

    connect(ui->tbImport, &QToolButton::clicked, this, &TplSettingDlg::importReport);
    connect(ui->tbDel, &QToolButton::clicked, this, &TplSettingDlg::del);
    connect(ui->tbRename, &QToolButton::clicked, this, &TplSettingDlg::rename);
    connect(ui->tbDownload, &QToolButton::clicked, this, &TplSettingDlg::download);
    connect(ui->tbUpload, &QToolButton::clicked, this, &TplSettingDlg::upload);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->tbCopy, &QToolButton::clicked, this, &TplSettingDlg::copy);
    connect(ui->tbView, &QToolButton::clicked, this, &TplSettingDlg::viewFile);
    connect(ui->tbEdit, &QToolButton::clicked, this, &TplSettingDlg::edit);
    connect(ui->view, &QListWidget::clicked, this, &TplSettingDlg::doSelectItem);

    QNetworkReply *reply = send(QStringLiteral("&cmd=load_tpl_list"));
    connect(reply, &QNetworkReply::finished, this, &TplSettingDlg::loadTplListDone);
}

TplSettingDlg::~TplSettingDlg()
{
    delete ui;
}

// Hands back the running reply. The caller has to connect its own slot to finished(), as nothing
// is connected here.
QNetworkReply *TplSettingDlg::send(const QString &command)
{
    qCDebug(lcTplSetting).noquote() << "send" << command;
    return m_net->getData(command);
}

QString TplSettingDlg::sentName(const char *key, const QString &name) const
{
    return MyNetwork::param(QLatin1String(key), name);
}

// The same test as in tplFilePath(), but with a message for the user. It belongs before anything
// is sent, written or listed under a new name.
bool TplSettingDlg::acceptName(const QString &name)
{
    if (ReportView::isValidTemplateName(name))
        return true;
    XInfoDlg::information(ReportView::invalidNameMessage(name), this);
    return false;
}

QString TplSettingDlg::tplFilePath(const QString &name) const
{
    if (!ReportView::isValidTemplateName(name))
        return QString();
    QString path = m_tplDir + QLatin1Char('/') + name;
    // The comparison is case-sensitive and suffix() looks only behind the last dot: "offer"
    // becomes "offer.xml", "offer.xml" stays, "offer.v2" becomes "offer.v2.xml" and "offer.XML"
    // becomes "offer.XML.xml".
    if (QFileInfo(name).suffix() != QLatin1String("xml"))
        path += QStringLiteral(".xml");
    return path;
}

bool TplSettingDlg::tplFileExists(const QString &name) const
{
    const QString path = tplFilePath(name);
    return !path.isEmpty() && QFileInfo::exists(path);
}

void TplSettingDlg::addTplItem(const QString &name)
{
    // Passing the list widget as parent appends the item to it and makes the widget its owner.
    auto *item = new QListWidgetItem(name, ui->view);
    item->setTextAlignment(Qt::AlignCenter);
    item->setSizeHint(QSize(100, 24));
}

bool TplSettingDlg::hasTpl(const QString &name) const
{
    for (int i = 0; i < ui->view->count(); ++i) {
        if (ui->view->item(i)->text() == name)
            return true;
    }
    return false;
}

QString TplSettingDlg::uniqueTplName(const QString &name)
{
    QString free = name;
    // Each round proposes the refused name with one more "-": if "offer" is listed the box shows
    // "offer-", and if that is kept but also listed, "offer--". Cancelling gives an empty string,
    // which ends the loop. Only duplicates are checked here, so the caller still needs
    // acceptName().
    while (!free.isEmpty() && hasTpl(free))
        free = QInputDialog::getText(this, tr("提示"), tr("报表已经存在，重新命名"), QLineEdit::Normal, free + QLatin1Char('-'));
    return free;
}

void TplSettingDlg::setTplNames(const QStringList &names)
{
    ui->view->clear();
    for (const QString &name : names)
        addTplItem(name);
}

// Returns texts and not item pointers, so a caller can work through the names even if items go
// away meanwhile.
QStringList TplSettingDlg::selectedTplNames() const
{
    QStringList names;
    for (QListWidgetItem *item : ui->view->selectedItems())
        names.append(item->text());
    return names;
}

void TplSettingDlg::downloadTpl(const QString &name)
{
    const QString path = tplFilePath(name);
    if (path.isEmpty())
        return;
    TemplateFiles::download(m_url + QStringLiteral("&cmd=download_tpl") + sentName("name", name), path, this);
}

void TplSettingDlg::uploadTpl(const QString &name)
{
    // Also false for a refused name, so the path handed to the upload below is never empty.
    if (!tplFileExists(name))
        return;
    XHttpFile http;
    http.upload(m_url + QStringLiteral("&cmd=upload_tpl") + sentName("name", name), tplFilePath(name), QString());
}

QString TplSettingDlg::currentFile()
{
    QListWidgetItem *item = ui->view->currentItem();
    if (!item)
        return QString();
    const QString path = tplFilePath(item->text());
    // A refused name has an empty path and starts no download. Otherwise the path is returned
    // whatever came of the download, so it does not prove that the file exists.
    if (!path.isEmpty() && !QFileInfo::exists(path))
        downloadTpl(item->text());
    return path;
}

QString TplSettingDlg::readTplText(const QString &path)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Override cursors stack, so each way out needs exactly one restore. Here it comes before
        // the message box, which would otherwise stand under a wait cursor until it is closed.
        QApplication::restoreOverrideCursor();
        QMessageBox::warning(this, tr("错误"), tr("未找到标准模板文件"), QMessageBox::Ok);
        return QString();
    }
    const QString text = QString::fromUtf8(file.readAll());
    QApplication::restoreOverrideCursor();
    return text;
}

void TplSettingDlg::loadTplListDone()
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), false);
    if (!reply)
        return;
    bool ok = false;
    const QVariant list = MyNetwork::replyJson(reply, ok);
    if (!ok)
        return;
    // Names are checked one by one, so a bad entry costs only itself. The list is replaced after
    // the whole reply has been read; a reply that is not valid JSON has already returned above and
    // leaves the old list standing.
    QStringList names;
    for (const QVariant &element : list.toList()) {
        const QString name = element.toMap().value(QStringLiteral("name")).toString();
        if (ReportView::isValidTemplateName(name))
            names.append(name);
        else
            qCDebug(lcTplSetting) << "template name refused:" << name;
    }
    setTplNames(names);
}

void TplSettingDlg::doSelectItem()
{
    QListWidgetItem *item = ui->view->currentItem();
    if (!item)
        return;
    // A click on a template without a local file only fetches it. selected() is not emitted for
    // that click, so receivers hear of the template on a later click, when the file is there.
    if (tplFileExists(item->text()))
        emit selected(item->text());
    else
        downloadTpl(item->text());
}

// Only logs. A QNetworkReply emits finished() after an error as well, so copyDone() still gets the
// reply and this slot need not handle it.
void TplSettingDlg::error(QNetworkReply::NetworkError code)
{
    if (code == QNetworkReply::RemoteHostClosedError)
        qCDebug(lcTplSetting) << "can't connect......................";
}

void TplSettingDlg::addReport(const QString &name)
{
    if (hasTpl(name)) {
        XInfoDlg::showInformation(this, tr("提示"), tr("报表已经存在"));
        return;
    }
    if (!acceptName(name))
        return;
    // The item is listed whatever comes of the download; currentFile() and doSelectItem() ask for
    // the file again if it is missing.
    downloadTpl(name);
    addTplItem(name);
}

void TplSettingDlg::importReport()
{
    QString start = XSetting().lastLocation();
    if (start.isEmpty())
        start = m_tplDir;
    const QString file = QFileDialog::getOpenFileName(this, tr("导入模板文件"), start, QStringLiteral("*.xml"));
    if (file.isEmpty())
        return;
    // Stored before the name is settled, so the next import starts from this place even if the
    // user gives up at the name box.
    XSetting().setLastLocation(file);

    // baseName() stops at the first dot, so "offer.v2.xml" is proposed as "offer". The name is
    // empty when the user cancels the renaming or when the file name begins with a dot.
    const QString name = uniqueTplName(QFileInfo(file).baseName());
    if (name.isEmpty() || !acceptName(name))
        return;

    // The chosen file replaces whatever an earlier template of that name left
    // here, once the whole copy is on the disk; the earlier file stays otherwise.
    const QString target = tplFilePath(name);
    if (!TemplateFiles::copyOver(file, target)) {
        XInfoDlg::information(tr("导入模板文件失败: %1").arg(name), this);
        return;
    }
    // Listed only after the copy has succeeded. The upload has to follow the copy because
    // uploadTpl() sends the file in the template folder, not the one the user chose.
    addTplItem(name);
    uploadTpl(name);
}

void TplSettingDlg::copy()
{
    QListWidgetItem *item = ui->view->currentItem();
    if (!item)
        return;
    const QString source = item->text();
    // Suggests the source name with a "2" behind it, "offer2" for "offer". Unlike an import, a
    // name that is already listed ends the action instead of asking again.
    const QString name = QInputDialog::getText(this, tr("提示"), tr("请输入报表名称"), QLineEdit::Normal,
                                               source + QLatin1Char('2'));
    if (name.isEmpty())
        return;
    if (hasTpl(name)) {
        XInfoDlg::showInformation(this, tr("提示"), tr("报表已经存在"));
        return;
    }
    if (!acceptName(name))
        return;

    // A template that is not here has nothing to copy; one that cannot be
    // copied whole (a full disk) is said.
    const QString from = tplFilePath(source);
    const QString target = tplFilePath(name);
    if (!QFileInfo(from).isFile())
        return;
    if (!TemplateFiles::copyOver(from, target)) {
        XInfoDlg::information(tr("无法复制文件到%1").arg(QDir::toNativeSeparators(target)), this);
        return;
    }

    // The local copy is in place by now. The list gets its new item in copyDone(), under the name
    // that the back-end answers with.
    QNetworkReply *reply = send(QStringLiteral("&cmd=copy_tpl") + sentName("from", source) + sentName("to", name));
    connect(reply, &QNetworkReply::finished, this, &TplSettingDlg::copyDone);
    connect(reply, &QNetworkReply::errorOccurred, this, &TplSettingDlg::error);
}

void TplSettingDlg::copyDone()
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), false);
    if (!reply)
        return;
    const QString name = MyNetwork::replyText(reply);
    // The name comes from the reply, so it is checked again before it becomes an item text, from
    // which file paths are later built.
    if (!name.isEmpty() && ReportView::isValidTemplateName(name))
        addTplItem(name);
}

void TplSettingDlg::rename()
{
    QListWidgetItem *item = ui->view->currentItem();
    if (!item)
        return;
    const QString old = item->text();
    const QString name = QInputDialog::getText(this, tr("报表名称"), tr("新报表名"), QLineEdit::Normal, old);
    // Confirming the box with the old name unchanged counts as giving up, and no command is sent.
    if (name.isEmpty() || name == old || !acceptName(name))
        return;
    QNetworkReply *reply = send(QStringLiteral("&cmd=rename_tpl") + sentName("old", old) + sentName("new", name));
    connect(reply, &QNetworkReply::finished, this, &TplSettingDlg::renameDone);
}

void TplSettingDlg::renameDone()
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), false);
    if (!reply)
        return;
    // The reply is "old;new", and an empty old name means that the renaming failed. Empty parts
    // must be kept for this: ";offer" splits into "" and "offer" and reaches the error message,
    // while skipping empty parts would leave one part and return silently.
    const QStringList parts = MyNetwork::replyText(reply).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return;
    const QString &old = parts.at(0);
    const QString &name = parts.at(1);
    if (old.isEmpty()) {
        XInfoDlg::showInformation(this, tr("提示"), tr("改名出错"));
        return;
    }
    if (!ReportView::isValidTemplateName(name)) {
        qCDebug(lcTplSetting) << "renamed template refused:" << name;
        return;
    }
    for (int i = 0; i < ui->view->count(); ++i) {
        if (ui->view->item(i)->text() == old)
            ui->view->item(i)->setText(name);
    }
    // The local file follows only once the back-end has renamed its template.
    const QString oldPath = tplFilePath(old);
    // The new name was checked above, so the target path is not empty. QFile::rename() does not
    // overwrite: a file that already has the new name is kept.
    if (!oldPath.isEmpty())
        QFile::rename(oldPath, tplFilePath(name));
}

void TplSettingDlg::del()
{
    XQuestionDlg question(this);
    question.setInfo(tr("确定要删除报表吗?"));
    if (!question.isAccepted())
        return;
    QListWidgetItem *item = ui->view->currentItem();
    if (!item)
        return;
    // No item pointer is kept for the reply. delDone() finds the item by the name in the reply, so
    // the list may change in between.
    QNetworkReply *reply = send(QStringLiteral("&cmd=del_tpl") + sentName("name", item->text()));
    connect(reply, &QNetworkReply::finished, this, &TplSettingDlg::delDone);
}

void TplSettingDlg::delDone()
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), false);
    if (!reply)
        return;
    const QString name = MyNetwork::replyText(reply);
    if (name.isEmpty()) {
        XInfoDlg::showInformation(this, tr("提示"), tr("删除出错"));
        return;
    }
    // Runs from the end because takeItem() moves the later rows up: taking row 1 of three turns
    // row 2 into row 1, and that row has already been looked at. takeItem() also gives up
    // ownership, hence the delete.
    for (int i = ui->view->count() - 1; i >= 0; --i) {
        if (ui->view->item(i)->text() == name)
            delete ui->view->takeItem(i);
    }
}

void TplSettingDlg::upload()
{
    XQuestionDlg question(this);
    // One question covers the whole selection. Selected templates without a local file are passed
    // over by uploadTpl().
    question.setInfo(tr("上传到服务器,将覆盖原有模板,是否继续?"));
    if (!question.isAccepted())
        return;
    for (const QString &name : selectedTplNames())
        uploadTpl(name);
}

void TplSettingDlg::download()
{
    for (const QString &name : selectedTplNames())
        downloadTpl(name);
}

void TplSettingDlg::edit()
{
    const QString path = currentFile();
    // With no current template the designer is started without a file argument.
    HelperProgram::start(QStringLiteral("Plandor.exe"), path.isEmpty() ? QStringList() : QStringList{path}, this);
}

void TplSettingDlg::viewFile()
{
    const QString path = currentFile();
    // With no file to point at, the template folder itself is opened.
    if (path.isEmpty())
        DesktopFiles::open(m_tplDir);
    else
        DesktopFiles::reveal(path);
}

void TplSettingDlg::refresh()
{
}
