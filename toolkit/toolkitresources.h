#pragma once

namespace Toolkit {

// Registers the toolkit's embedded images (":/widgets/images/...").
// The toolkit's widgets call it themselves; calling it again does nothing.
void initResources();

}
