// The page API for other programs, windows, the configuration file, the
// home address and the barcode scanner.
#include "vqjavascript.h"

#include "appconfig.h"
#include "barcodethread.h"
#include "fileversion.h"
#include "mainwindow.h"
#include "makersites.h"
#include "newwindow.h"
#include "programdir.h"
#include "registry.h"
#include "runstatus.h"
#include "tabwidget.h"
#include "upgradedlg.h"
#include "webview.h"
#include "xinfodlg.h"
#include "xsetting.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QUrl>

namespace {

const char UninstallWow[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char UninstallNative[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A registry value, the 32-bit view first; empty when neither view holds a
// value that contains `accepted`.
QString uninstallValue(const QString &product, const QString &valueName, const QString &accepted)
{
    const Registry registry;
    for (const char *view : {UninstallWow, UninstallNative}) {
        const QString value = registry.value(QLatin1String(view) + product, valueName);
        if (value.contains(accepted))
            return value;
    }
    return QString();
}

// Starts a program found in the registry. The value names a program file;
// when it is not one, it is read as a command line (program and arguments,
// split by the usual quoting rules; no shell takes part).
void startCommandLine(const QString &commandLine)
{
    if (QFileInfo(commandLine).isFile()) {
        QProcess::startDetached(commandLine, QStringList());
        return;
    }
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty())
        return;
    const QString program = parts.takeFirst();
    QProcess::startDetached(program, parts);
}

// The program a page names: a bare name of a program in the program folder
// is started from there, as the desktop would find it beside the shell.
QString resolveProgram(const QString &program)
{
    if (!program.contains(QLatin1Char('/'))) {
        const QString local = ProgramDir::filePath(program);
        if (QFileInfo(local).isFile())
            return local;
    }
    return program;
}

// The configuration elements and attributes a page may change: those of
// the configuration file's own entries.
bool isConfigEntry(const QString &tag, const QString &attr)
{
    static const QMap<QString, QStringList> entries = {
        {QStringLiteral("server"), {QStringLiteral("url"), QStringLiteral("hid"), QStringLiteral("isoffline"), QStringLiteral("path")}},
        {QStringLiteral("backup"), {QStringLiteral("url"), QStringLiteral("path"), QStringLiteral("company")}},
        {QStringLiteral("db"), {QStringLiteral("port"), QStringLiteral("name")}},
        {QStringLiteral("web"), {QStringLiteral("port")}},
        {QStringLiteral("app"), {QStringLiteral("name"), QStringLiteral("version"), QStringLiteral("type")}},
    };
    return entries.value(tag).contains(attr);
}

}

void VqJavascript::newWindow(QString url, QString title, bool show, QString pos)
{
    const QStringList parts = pos.split(QLatin1Char(','));
    const bool hasGeometry = parts.size() == 4;
    int x = 0, y = 0, width = 0, height = 0;
    if (hasGeometry) {
        x = parts.at(0).toInt();
        y = parts.at(1).toInt();
        width = parts.at(2).toInt();
        height = parts.at(3).toInt();
    }
    if (!popupWindow)
        popupWindow = new NewWindow;
    popupWindow->setUrl(url);
    popupWindow->setWindowTitle(title);
    if (show) {
        popupWindow->show();
        if (hasGeometry) {
            popupWindow->move(x, y);
            popupWindow->resize(width, height);
        }
        QApplication::alert(popupWindow, 0);
    }
}

void VqJavascript::vostra(QString cmd, QString url)
{
    QProcess::startDetached(ProgramDir::filePath(QStringLiteral("vostra.exe")), {cmd, url});
}

void VqJavascript::glimra(QString phone)
{
    const QString program = ProgramDir::filePath(QStringLiteral("glimra/glimra.exe"));
    if (QFileInfo(program).isFile()) {
        QProcess::startDetached(program, {phone});
        return;
    }
    // Not installed: fetch the installer into the program folder's download
    // folder, which opens for the user to install it. A downloaded program
    // is not started by us.
    const QString path = downloadFile(MakerSites::updateBase() + QStringLiteral("/update/glimra_vesk.exe"), tr("下载"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        XInfoDlg::information(tr("升级出错，原因:下载升级文件出错 "));
}

void VqJavascript::setHome(QString url)
{
    // Through the wrapper: on a full disk it keeps the settings file as it was.
    XSetting().setValue(QStringLiteral("MainWindow/home"), url);
}

void VqJavascript::goHome()
{
    const QVariant stored = XSetting().value(QStringLiteral("MainWindow/home"));
    const QString home = stored.isValid() ? stored.toString() : MakerSites::portalSite();
    Q_UNUSED(home)
}

void VqJavascript::openUrlExt(QString url)
{
    // Addresses without their own http or https scheme are web addresses.
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        url.prepend(QLatin1String("http://"));
    if (!QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode))) {
        QMessageBox::information(nullptr, tr("提示"), tr("网址语法错误! "), QMessageBox::Ok);
    }
}

void VqJavascript::clearCache()
{
    removeDir(ProgramDir::filePath(QStringLiteral("server/www/template_c")));
}

void VqJavascript::runScanner()
{
    BarcodeThread *thread = BarcodeThread::instance();
    // Connected before the thread starts: a code read at once reaches this
    // page too.
    connect(thread, &BarcodeThread::sBarcode, this, &VqJavascript::sRunScannerBack, Qt::UniqueConnection);
    thread->start();
}

void VqJavascript::setApp(QString app)
{
    if (app.isEmpty())
        return;
    appPath = app;
    const QString path = QDir::isAbsolutePath(app) ? app : ProgramDir::path() + QLatin1Char('/') + app;
    if (RunStatus *status = RunStatus::instance())
        status->setHasApp(QFileInfo::exists(path) ? QStringLiteral("yes") : QStringLiteral("no"));
}

void VqJavascript::refreshTab(QString url)
{
    MainWindow *window = MainWindow::existing();
    if (!window || !window->tabWidget())
        return;
    if (WebView *view = window->tabWidget()->webViewForUrl(QUrl(url)))
        view->reload();
}

int VqJavascript::appVersion(QString fullname)
{
    const QString text = fileVersion(fullname);
    if (text.isEmpty())
        return 0;
    return text.split(QLatin1Char(',')).first().toInt();
}

void VqJavascript::setConfig(QString name, QString attr, QString value)
{
    if (!isConfigEntry(name, attr))
        return;
    AppConfig::setAttribute(name, attr, value);
}

void VqJavascript::getConfig(QString name, QString attr)
{
    setConfigValue(AppConfig::attribute(name, attr));
}

void VqJavascript::run(QString cmd, QString args)
{
    if (!args.isEmpty()) {
        if (cmd.isEmpty())
            return;
        QProcess::startDetached(resolveProgram(cmd), args.split(QLatin1Char(','), Qt::SkipEmptyParts));
        return;
    }
    QStringList parts = QProcess::splitCommand(cmd);
    if (parts.isEmpty())
        return;
    const QString program = parts.takeFirst();
    QProcess::startDetached(resolveProgram(program), parts);
}

void VqJavascript::openApp(QString cmd)
{
    setOpenState(QStringLiteral("0"));
    QString program;
    if (cmd.contains(QLatin1String("glimra"))) {
        program = uninstallValue(QStringLiteral("Glimra3"), QStringLiteral("DisplayIcon"), QStringLiteral("glimra"));
        if (program.isEmpty()) {
            setOpenState(QStringLiteral("-1"));
            return;
        }
    }
    if (cmd.contains(QLatin1String("marvix"))) {
        const QString folder = uninstallValue(QStringLiteral("{5B1D27E0-4C3A-4F19-9E62-0D8A7C3B14F5}"),
                                              QStringLiteral("InstallLocation"), QStringLiteral("Talvern"));
        if (folder.isEmpty()) {
            setOpenState(QStringLiteral("-1"));
            return;
        }
        program = folder + QStringLiteral("Halvane.exe");
    }
    if (!program.isEmpty())
        startCommandLine(program);
}

void VqJavascript::setQuitCallback(QString callback)
{
    quitCallbackUrl = callback;
}

void VqJavascript::explorer(QString file)
{
    const QFileInfo info(file);
    // The desktop opens folders; for a file, the folder that holds it.
    if (info.isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
    else if (info.isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void VqJavascript::runQuitCallback()
{
    if (!quitCallbackNetwork)
        quitCallbackNetwork = new QNetworkAccessManager(this);
    QNetworkReply *reply = quitCallbackNetwork->get(QNetworkRequest(QUrl(quitCallbackUrl)));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
}
