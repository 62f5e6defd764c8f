/*
 * Checks, fetches, sends and copies the template files on disk. A template is replaced only by
 * content that has been read completely: download() collects the body in a temporary file, tests
 * it as a report definition or as text, and then renames it over the old one, while copyOver()
 * reads the whole source before it writes. A false or empty result means the step did not happen,
 * and only some of these failures have already been shown to the user.
 */
#include "templatefiles.h"

#include "reportview.h"
#include "savefile.h"
#include "xhttpfile.h"
#include "xinfodlg.h"
#include "xsetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <cstdio>

namespace TemplateFiles {

namespace {

QString tooLongMessage(const QString &path)
{
    return QCoreApplication::translate("TemplateFiles", "模板名称太长: %1").arg(QFileInfo(path).completeBaseName());
}

}

// Turns a template name into its path. An empty result means the user has already been told why,
// so the caller just stops.
QString checkedPath(const QString &name, QWidget *parent)
{
    const QString path = ReportView::reportFilePath(name);
    if (path.isEmpty()) {
        XInfoDlg::information(ReportView::invalidNameMessage(name), parent);
        return QString();
    }
    if (!fileNameFits(path)) {
        XInfoDlg::information(tooLongMessage(path), parent);
        return QString();
    }
    return path;
}

QString notWrittenMessage(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("TemplateFiles", "模板 %1 无法保存 (%2), 原来的模板没有改动")
        .arg(QFileInfo(path).completeBaseName(), reason);
}

bool fileNameFits(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // The limit counts UTF-8 bytes, not characters: "月报.xml" has 6 characters but takes 10 bytes,
    // three for each Chinese one.
    return !name.isEmpty() && name.toUtf8().size() <= MaxFileNameBytes;
}

bool isReportDefinition(const QByteArray &body)
{
    QXmlStreamReader xml(body);
    bool rooted = false;
    // Reads on to the end even after the root has matched, because a body cut off halfway starts
    // correctly and shows its error only later.
    while (!xml.atEnd()) {
        xml.readNext();
        // Only the first start element is compared; the elements inside the root may have any
        // name.
        if (xml.isStartElement() && !rooted) {
            if (xml.name() != QLatin1String("XReport"))
                return false;
            rooted = true;
        }
    }
    return rooted && !xml.hasError();
}

bool isTextTemplate(const QByteArray &body)
{
    // A NUL byte is valid UTF-8, so the decoder below would let it pass; it is ruled out here.
    if (body.isEmpty() || body.contains('\0'))
        return false;
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(body.constData(), body.size(), &state);
    return state.invalidChars == 0;
}

bool download(const QString &url, const QString &path, QWidget *parent)
{
    if (!fileNameFits(path)) {
        XInfoDlg::information(tooLongMessage(path), parent);
        return false;
    }
    const QFileInfo target(path);
    // The folder must exist before the temporary file can be created in it.
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    // The body goes into a file of its own beside the template and replaces
    // it only once it is known to be what the template file holds.
    QTemporaryFile received(target.absolutePath() + QStringLiteral("/.download.XXXXXX"));
    // Opening creates the file and fixes its unique name. Until setAutoRemove(false), every return
    // below deletes it again.
    if (!received.open())
        return false;
    received.close();
    {
        // The inner block destroys the downloader before the file is read back.
        XHttpFile http(true);
        if (http.downloadToFile(url, received.fileName(), QString()).isEmpty()) {
            // A body that arrived but could not be stored (a full disk) is
            // said; a failed transfer is the caller's to tell.
            if (!http.writeError().isEmpty())
                XInfoDlg::information(notWrittenMessage(path, http.writeError()), parent);
            return false;
        }
    }
    // Reads back what reached the disk, so the check covers the very bytes that will become the
    // template.
    QFile file(received.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray body = file.readAll();
    file.close();
    // "Monthly.XML" counts as a definition too; any other suffix is checked as plain text.
    const bool definition = target.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
    if (definition ? !isReportDefinition(body) : !isTextTemplate(body)) {
        XInfoDlg::information(
            QCoreApplication::translate("TemplateFiles", "下载的内容不是模板文件, 原来的模板 %1 没有改动")
                .arg(target.completeBaseName()),
            parent);
        return false;
    }
    // The template keeps the access rights of the file it replaces.
    QFile::setPermissions(received.fileName(),
                          target.exists() ? QFile::permissions(path)
                                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                                | QFile::ReadGroup | QFile::ReadOther);
    // rename() replaces the earlier file in one step.
    if (std::rename(QFile::encodeName(received.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // The temporary name no longer exists after the rename, so there is nothing left to remove.
    received.setAutoRemove(false);
    return true;
}

bool upload(const QString &url, const QString &path, QString *reply)
{
    XHttpFile http(true);
    const bool ok = http.upload(url, path, QString());
    // The content is handed over after a failure as well, so the caller can look at it; pass null
    // if it is not wanted.
    if (reply)
        *reply = http.content();
    return ok;
}

bool copyOver(const QString &from, const QString &to)
{
    // Copying a file onto itself counts as done and leaves it untouched.
    if (sameFile(from, to))
        return true;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return false;
    const QByteArray data = source.readAll();
    // readAll() returns what it got even when reading breaks off; without this test a partial
    // template would be written.
    if (source.error() != QFileDevice::NoError)
        return false;
    return Toolkit::writeWholeFile(to, data);
}

QString chooseTemplateFile(QWidget *parent)
{
    QString start = XSetting().lastLocation();
    if (start.isEmpty()) {
        // An existing folder: a missing one would be offered as a file name.
        start = ReportView::reportsDir();
        QDir().mkpath(start);
    }
    const QString file = QFileDialog::getOpenFileName(parent, QCoreApplication::translate("TemplateFiles", "导入模板文件"),
                                                      start, QStringLiteral("*.xml"));
    // Cancelling gives an empty path, which must not overwrite the remembered location.
    if (!file.isEmpty())
        XSetting().setLastLocation(file);
    return file;
}

bool sameFile(const QString &a, const QString &b)
{
    // The canonical path resolves links and "..", and is empty for a missing file. Two missing
    // files therefore never count as the same, and copyOver() goes on to create a target that does
    // not exist yet.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}
