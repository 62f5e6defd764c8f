// The page API for file transfers: downloads, uploads, installers, the zip
// upload to object storage, and the hand-over of order data to the
// room-merge program and the material optimiser.
#include "vqjavascript.h"

#include "zip.h"
#include "httpfile.h"
#include "programdir.h"
#include "savefile.h"
#include "synservdb.h"
#include "xinfodlg.h"
#include "xwaitingdlg.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcTransfers, "talvern.shell.transfers", QtWarningMsg)

// The local file name of a download: the text after the last "/" of the
// URL, query and fragment included.
QString fileNameOfUrl(const QString &url)
{
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

// Shows the folder that holds `path` on the desktop.
void openFolderOf(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// Downloads url into folder (empty: the web application's source folder)
// and opens the folder when asked and the download succeeded.
QString downloadInto(const QString &url, const QString &folder, const QString &callback, bool showFolder)
{
    SynServDb db(fileNameOfUrl(url));
    const QString path = db.download(url, folder, callback);
    if (showFolder && !path.isEmpty())
        openFolderOf(path);
    return path;
}

// A download folder named by a page lies below the program folder: a
// relative path without "..". Empty stays empty (the default folder).
// A null text when the folder is not acceptable.
QString pageFolder(const QString &dstDir)
{
    if (dstDir.isEmpty())
        return QStringLiteral("");
    if (QDir::isAbsolutePath(dstDir) || dstDir.contains(QLatin1Char('\\')) || dstDir.contains(QLatin1Char(':')))
        return QString();
    const QStringList parts = dstDir.split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return QString();
    return QDir::cleanPath(ProgramDir::path() + QLatin1Char('/') + dstDir);
}

QString programFile(const QString &name)
{
    return ProgramDir::path() + QLatin1Char('/') + name;
}

} // namespace

QString VqJavascript::downloadFile(QString fUrl, QString dstDir, QString callback)
{
    const QString folder = pageFolder(dstDir);
    if (folder.isNull())
        return QString();
    return downloadInto(fUrl, folder, callback, true);
}

QString VqJavascript::optimizeMaterialDownloadFile(QString fUrl, QString dstDir, QString callBack)
{
    const QString folder = pageFolder(dstDir);
    if (folder.isNull())
        return QString();
    return downloadInto(fUrl, folder, callBack, false);
}

void VqJavascript::downloadFileFromUrl(QString fUrl)
{
    const QString folder = QDir::currentPath() + QStringLiteral("/下载");
    QString last;
    for (const QString &url : fUrl.split(QLatin1Char(','), Qt::SkipEmptyParts))
        last = downloadInto(url, folder, QString(), false);
    if (!last.isEmpty())
        openFolderOf(last);
}

bool VqJavascript::uploadFile(QString fUrl, QString fname, QString callback)
{
    SynServDb db(fname);
    return db.upload(fUrl, callback);
}

void VqJavascript::upgrade(QString url)
{
    // The installer's folder opens for the user; a downloaded program is
    // never started from here.
    const QString path = downloadInto(url, ProgramDir::path() + tr("/downloads"), QString(), true);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        XInfoDlg::information(tr("升级出错，原因:下载升级文件出错 "));
}

void VqJavascript::upgradeApp(QString url)
{
    XInfoDlg::information(tr("升级前请确保360、QQ管家或其他杀毒软件,防止意外阻止.\nBrenwick确保本升级安全!"));
    const QString path = downloadInto(url, ProgramDir::path(), QString(), true);
    if (!path.isEmpty() && QFileInfo(path).isFile())
        XInfoDlg::information(tr("升级成功,可以使用了,请继续！ "));
    else
        XInfoDlg::information(tr("升级出错，原因:下载升级文件出错 "));
}

void VqJavascript::optimizeMaterial(QString url)
{
    const QString path = optimizeMaterialDownloadFile(url, QString(), QString());
    if (path.isNull()) {
        qCDebug(lcTransfers) << QStringLiteral("[VqJavascript::optimizeMaterial] Failed to download file <%1>").arg(url);
        return;
    }
    QFile file(path);
    bool kept = false;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString content = QString::fromUtf8(file.readAll());
        // The data goes only once the optimiser has it.
        kept = !QProcess::startDetached(programFile(QStringLiteral("Querrin.exe")),
                                        {content, QStringLiteral("0"), QStringLiteral("0")});
        if (kept)
            qCDebug(lcTransfers) << "[VqJavascript::optimizeMaterial] Querrin did not start; keeping" << path;
    }
    file.close();
    if (!kept)
        file.remove();
}

void VqJavascript::mergePicture(QString id, QString orientation, QString size, QString style, QString orderId,
                                QString pageCount, QString albumName)
{
    const QStringList values{id, orientation, size, style, orderId, pageCount, albumName};
    const QString argsFile = QStringLiteral("args.temp");
    // Tessary reads lines ended by CR LF, the last one without. It is not
    // started on an earlier file when the new one cannot be written.
    QString why;
    if (!Toolkit::writeWholeFile(argsFile, values.join(QStringLiteral("\r\n")).toLocal8Bit(), &why)) {
        XInfoDlg::information(tr("无法写入 %1: %2").arg(QDir::current().absoluteFilePath(argsFile), why));
        return;
    }
    QProcess::startDetached(programFile(QStringLiteral("Tessary.exe")), values);
}

void VqJavascript::downloadPicture(QString orderId)
{
    QProcess::startDetached(programFile(QStringLiteral("Tessary.exe")), {orderId});
}

void VqJavascript::uploadZipFromBROV(QString srcfiles, QString dstUrl)
{
    setUploadOssRet(QStringLiteral("-1"));

    // Copies go into a folder of this upload's own below "temp", the archive
    // into one of its own below "tmpzip"; both are removed afterwards, and
    // nothing else in those shared folders is touched.
    const QString tempRoot = programFile(QStringLiteral("temp"));
    const QString zipRoot = programFile(QStringLiteral("tmpzip"));
    QDir().mkpath(tempRoot);
    QDir().mkpath(zipRoot);
    QTemporaryDir staging(tempRoot + QStringLiteral("/zip-XXXXXX"));
    QTemporaryDir archiveDir(zipRoot + QStringLiteral("/XXXXXX"));

    const QStringList dstParts = dstUrl.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString archiveName = dstParts.isEmpty() ? QString() : dstParts.last();
    bool ok = staging.isValid() && archiveDir.isValid() && SynServDb::isPlainFileName(archiveName);

    for (const QString &source : srcfiles.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!ok)
            break;
        const QString name = source.split(QLatin1Char('/')).last();
        if (!SynServDb::isPlainFileName(name)) {
            qCDebug(lcTransfers) << "uploadZipFromBROV: not a file:" << source;
            ok = false;
            break;
        }
        const QString target = staging.path() + QLatin1Char('/') + name;
        if (QFile::exists(target))
            QFile::remove(target);
        // A file that cannot be copied would be missing from the archive.
        if (!QFile::copy(source, target)) {
            qCDebug(lcTransfers) << "uploadZipFromBROV: cannot copy" << source;
            ok = false;
        }
    }

    const QString archive = archiveDir.path() + QLatin1Char('/') + archiveName;
    if (ok) {
        XWaitingDlg wait;
        wait.setInfo(tr("正在压缩,请稍等..."));
        wait.show();
        ok = Zip(archive, staging.path()).doCompress();
        wait.close();
    }
    staging.remove();

    if (ok) {
        HttpFile http(true);
        if (http.uploadToOss(archive, dstUrl))
            setUploadOssRet(QStringLiteral("0"));
    }
    qCDebug(lcTransfers) << "m_uploadOssRet: " << m_uploadOssRet;
    QFile::remove(archive);
    archiveDir.remove();
}
