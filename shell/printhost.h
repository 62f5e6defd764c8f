#pragma once

// Installs what the report engine's data sources and the print front end
// read of Casora's shared state: the run-time parameter store, the site
// rule of config.dll, the bridge's print ids and print slot, and the
// data-source window on the shell's web view. main() calls it once at
// start-up; tests that run the print front end inside Casora's classes
// call it too.
void installPrintHost();
