#pragma once

#include "fakebackend.h"
#include "tempprogramdir.h"

// A customer's own site on the fake back-end, for the print tests that run
// Casora's classes in the test program (with installPrintHost()): a program
// folder, made the current folder, whose config.dll names the back-end as
// the configured site, and the endpoints "report_base_url" (the site's
// /vesk2015/) and "app_index" (the portal's /appindex/index.php) on it.
// Every print wizard is let go when the site goes.
class PrintSite
{
public:
    PrintSite();
    ~PrintSite();
    PrintSite(const PrintSite &) = delete;
    PrintSite &operator=(const PrintSite &) = delete;

    TempProgramDir prog;
    FakeBackend backend;
};
