#pragma once

#include <QString>

// The program's own version, compared with the portal's in the upgrade check.
namespace ShellVersion {
QString current();
}
