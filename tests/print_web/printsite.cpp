/*
 * Sets up a print test's program folder, configuration and endpoints, then closes the wizards
 * before that folder and back-end are destroyed.
 */
#include "printsite.h"

#include "casoraprocess.h"
#include "mynetwork.h"
#include "reportwizard.h"

#include <QTest>

PrintSite::PrintSite()
{
    prog.enter();
    prog.writeFile(QStringLiteral("config.dll"), CasoraProcess::siteConfig(backend));
    MyNetwork::instance(QStringLiteral("report_base_url"))->setUrl(backend.url(QStringLiteral("/vesk2015/?r=appPrint")));
    MyNetwork::instance(QStringLiteral("app_index"))->setUrl(backend.url(QStringLiteral("/appindex/index.php")));
}

PrintSite::~PrintSite()
{
    ReportWizard::closeAll();
    // Runs the event loop so that pending deletions finish first.
    QTest::qWait(50);
}
