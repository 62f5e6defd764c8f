/*
 * Builds the installer address, compares version texts, removes folder trees and drives the
 * upgrade dialog. The form's labels and note box are the dialog's only store for what the setters
 * give it, and the getters read the same widgets. The download takes its version from the
 * new-version label, so setNewVersion must be called before the button is pressed.
 */
#include "upgradedlg.h"
#include "ui_upgradedlg.h"

#include "makersites.h"
#include "programdir.h"
#include "xhttpfile.h"
#include "xinfodlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QVector>

QString buildDate()
{
    return QStringLiteral("2016.12.14");
}

QString productTitle()
{
    return QStringLiteral("Brenwick门窗软件 ");
}

QString updateDownloadUrl(const QString &version)
{
    return MakerSites::updateBase() + QLatin1String("/update/update_vesk_") + version
        + QLatin1String(".exe");
}

namespace {
QVector<qulonglong> versionParts(const QString &text)
{
    QVector<qulonglong> parts;
    static const QRegularExpression number(QStringLiteral("\\d+"));
    auto it = number.globalMatch(text);
    while (it.hasNext())
        parts << it.next().captured().toULongLong();
    return parts;
}
}

bool isNewerVersion(const QString &candidate, const QString &current)
{
    // Only the candidate must pass this shape, so 2017.1.5-beta is refused; the current version is
    // just searched for digits.
    static const QRegularExpression shape(QStringLiteral("^\\d+(\\.\\d+)*$"));
    if (!shape.match(candidate.trimmed()).hasMatch())
        return false;
    const QVector<qulonglong> a = versionParts(candidate);
    const QVector<qulonglong> b = versionParts(current);
    const int n = qMax(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        // The shorter version is filled up with zeros: 2017.1 equals 2017.1.0, and 2017.1 beats
        // 2016.12.14 at its first part.
        const qulonglong x = i < a.size() ? a.at(i) : 0;
        const qulonglong y = i < b.size() ? b.at(i) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

bool removeDir(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return true;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // A link to a folder is removed as an entry of its own; going into it would delete files
        // outside this tree.
        const bool removed = entry.isDir() && !entry.isSymLink()
            ? removeDir(entry.absoluteFilePath())
            : dir.remove(entry.fileName());
        // The first failure ends the work, but what was already removed stays gone.
        if (!removed)
            return false;
    }
    // rmdir takes only an empty folder, so the content has to go first.
    return dir.rmdir(dir.absolutePath());
}

UpgradeDlg::UpgradeDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::UpgradeDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    connect(ui->pbOk, &QPushButton::clicked, this, &UpgradeDlg::doUpgrade);
}

UpgradeDlg::~UpgradeDlg()
{
    delete ui;
}

void UpgradeDlg::setNote(const QString &note)
{
    ui->teNote->setText(note);
}

void UpgradeDlg::setNewVersion(const QString &version)
{
    ui->lNew->setText(version);
}

void UpgradeDlg::setOldVersion(const QString &version)
{
    ui->lOld->setText(version);
}

QString UpgradeDlg::note() const
{
    return ui->teNote->toPlainText();
}

QString UpgradeDlg::newVersion() const
{
    return ui->lNew->text();
}

QString UpgradeDlg::oldVersion() const
{
    return ui->lOld->text();
}

void UpgradeDlg::doUpgrade()
{
    const QString address = updateDownloadUrl(ui->lNew->text());
    XHttpFile transfer(true);
    m_downloaded = transfer.download(address, tr("下载"), QString());
    // An installer that arrived but could not be stored (a full disk) is said.
    if (m_downloaded.isEmpty() && !transfer.writeError().isEmpty())
        XInfoDlg::information(tr("升级出错，原因:下载升级文件出错 ") + transfer.writeError(), this);

    // The installer is not started from here: the user sees it in its
    // folder and starts it.
    const QString folder = ProgramDir::filePath(tr("下载"));
    if (QFileInfo(folder).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    // The dialog is accepted after a failed download too; a caller learns the outcome from
    // downloadedFile().
    accept();
}
