#include "printhost.h"

#include "appconfig.h"
#include "datasourcedlg.h"
#include "frontendhost.h"
#include "runstatus.h"
#include "vqjavascript.h"
#include "xreportdatasource.h"

void installPrintHost()
{
    // The report engine keeps its settings in the shell's settings store.
    FrontEnd::installSettingsStore();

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
    host.createDataSourceDialog = [](QWidget *parent, const QString &url) -> QDialog * {
        auto *dialog = new DataSourceDlg(parent);
        dialog->setUrl(url);
        return dialog;
    };
    FrontEnd::setHost(host);
}
