/*
 * Starts the shell: settings come first, then the named addresses that other code looks up through
 * MyNetwork, then the window, the optional local server and the first page. The event loop runs
 * last, and the window is deleted after it.
 */
#include "appconfig.h"
#include "application.h"
#include "mainwindow.h"
#include "mynetwork.h"
#include "makersites.h"
#include "printhost.h"
#include "programdir.h"
#include "server.h"
#include "upgradedlg.h"

#include <QTimer>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    // Leaves before any window, setting or server is touched.
    if (app.isRunning())
        return 0;

    QCoreApplication::setOrganizationName(QStringLiteral("Talvern"));
    QCoreApplication::setApplicationName(QStringLiteral("vesk"));
    ProgramDir::enter();

    // The report data sources and the print front end read the shell's shared state.
    installPrintHost();

    AppConfig config;
    config.read();

    const QString site = config.siteUrl();
    MyNetwork::instance(QStringLiteral("defalut"))->setUrl(site + QLatin1String("/?r=appPrint"));
    MyNetwork::instance(QStringLiteral("print_text"))->setUrl(site + QLatin1String("/?r=AppPrintText"));
    MyNetwork::instance(QStringLiteral("backup"))->setUrl(site + QLatin1String("/?r=appBackUp"));
    MyNetwork::instance(QStringLiteral("app_index"))->setUrl(MakerSites::portalEntry());
    MyNetwork::instance(QStringLiteral("report_base_url"))->setUrl(site + QLatin1String("/?r=appPrint"));

    auto *window = new MainWindow(nullptr);
    app.setMainWindow(window);
    QObject::connect(&app, &Application::sCmd, window, &MainWindow::wakeup);
    window->showMaximized();

    // Started before the first page is opened below.
    if (config.isLocalServer()) {
        Server::instance()->restoreServerDir();
        Server::instance()->start(config.backupUrl, config.serverUrl(), config.webPort,
                                  config.dbPort, config.dbName);
    }
    restoreReportsDir();

    window->openUrl(site);

    const QString status = productTitle() + buildDate();
    // Derived from the print address, so it must follow that setUrl(): "/?r=appPrint" becomes
    // "/?r=AppMarkPhoto".
    QString markPhoto = MyNetwork::instance(QStringLiteral("defalut"))->url();
    markPhoto.replace(QLatin1String("appPrint"), QLatin1String("AppMarkPhoto"));
    MyNetwork::instance(QStringLiteral("MarkPhoto"))->setUrl(markPhoto);
    window->setStatusText(status);

    // Fires from the event loop; checkUpgrade() needs the "app_index" address set above.
    QTimer::singleShot(1000, window, &MainWindow::checkUpgrade);

    const int code = app.exec();
    // Deleted while app still exists; the window's destructor also stops the local server.
    delete window;
    return code;
}
