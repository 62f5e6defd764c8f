#include "appconfig.h"
#include "frontendhost.h"
#include "application.h"
#include "mainwindow.h"
#include "mynetwork.h"
#include "makersites.h"
#include "programdir.h"
#include "runstatus.h"
#include "xreportdatasource.h"
#include "server.h"
#include "upgradedlg.h"
#include "vqjavascript.h"

#include <QTimer>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    if (app.isRunning())
        return 0;

    QCoreApplication::setOrganizationName(QStringLiteral("Talvern"));
    QCoreApplication::setApplicationName(QStringLiteral("vesk"));
    ProgramDir::enter();

    // Report data sources read the page's run-time parameters through this.
    XReportDataSource::setRunParameterProvider([] {
        XReportDataSource::RunParameters run;
        if (RunStatus *status = RunStatus::instance()) {
            run.params = status->params();
            run.substitute = status->substitute;
        }
        return run;
    });

    // The print front end reads the same store, the site rule and the bridge's print ids.
    FrontEndHost host;
    host.param = [](const QString &name) {
        RunStatus *status = RunStatus::instance();
        return status ? status->params().value(name) : QString();
    };
    host.setParam = [](const QString &name, const QString &value) {
        if (RunStatus *status = RunStatus::instance())
            status->setParam(name, value);
    };
    host.substitute = [] {
        RunStatus *status = RunStatus::instance();
        return status && status->substitute;
    };
    host.appKey = [] {
        RunStatus *status = RunStatus::instance();
        return status ? status->appKey() : QString();
    };
    host.isCustomerSite = [] {
        AppConfig site;
        site.read();
        return site.isCustomerSite();
    };
    host.printUserId = [] { return VqJavascript::printUserId; };
    host.printAppKey = [] { return VqJavascript::printAppKey; };
    host.printSlotUrl = [] { return VqJavascript::printSlotUrl; };
    FrontEnd::setHost(host);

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

    if (config.isLocalServer()) {
        Server::instance()->restoreServerDir();
        Server::instance()->start(config.backupUrl, config.serverUrl(), config.webPort,
                                  config.dbPort, config.dbName);
    }
    restoreReportsDir();

    window->openUrl(site);

    const QString status = productTitle() + buildDate();
    QString markPhoto = MyNetwork::instance(QStringLiteral("defalut"))->url();
    markPhoto.replace(QLatin1String("appPrint"), QLatin1String("AppMarkPhoto"));
    MyNetwork::instance(QStringLiteral("MarkPhoto"))->setUrl(markPhoto);
    window->setStatusText(status);

    QTimer::singleShot(1000, window, &MainWindow::checkUpgrade);

    const int code = app.exec();
    delete window;
    return code;
}
