#include "templatefiles.h"

#include "reportview.h"
#include "xhttpfile.h"
#include "xinfodlg.h"
#include "xsetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace TemplateFiles {

QString checkedPath(const QString &name, QWidget *parent)
{
    const QString path = ReportView::reportFilePath(name);
    if (path.isEmpty())
        XInfoDlg::information(ReportView::invalidNameMessage(name), parent);
    return path;
}

bool download(const QString &url, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    XHttpFile http(true);
    return !http.downloadToFile(url, path, QString()).isEmpty();
}

bool upload(const QString &url, const QString &path, QString *reply)
{
    XHttpFile http(true);
    const bool ok = http.upload(url, path, QString());
    if (reply)
        *reply = http.content();
    return ok;
}

bool copyOver(const QString &from, const QString &to)
{
    if (sameFile(from, to))
        return true;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = source.readAll();
    if (source.error() != QFileDevice::NoError || target.write(data) != data.size())
        return false;
    return target.commit();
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
    if (!file.isEmpty())
        XSetting().setLastLocation(file);
    return file;
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}
