#pragma once

namespace ReportUi {

// Registers the template windows' embedded images (":/report/images/...",
// ":/ext/images/...", ":/images/next.png"). The classes that use them call
// it themselves; calling it again does nothing.
void initTemplateImages();

}
