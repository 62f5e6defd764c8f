#include "smalldisk.h"
#include "testsuites.h"

#include <QApplication>
#include <QTemporaryDir>

#include <functional>
#include <utility>

namespace {
// Before main(), while the process has one thread: the full-disk cases get
// a mount namespace of their own.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();
}

// Runs every test class of this program; SHELL_TRANSFER_SUITE=<name> runs
// only one, so that test function names can be given on the command line.
int main(int argc, char **argv)
{
    // Settings and the program folder of this run live in temporary folders.
    QTemporaryDir config;
    QTemporaryDir program;
    if (!config.isValid() || !program.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("TALVERN_PROGRAM_DIR", program.path().toUtf8());

    QApplication app(argc, argv);
    const std::pair<const char *, std::function<int(int, char **)>> suites[] = {
        {"fileversion", runFileVersionTests},
        {"dirzip", runDirZipTests},
        {"ossupload", runOssUploadTests},
        {"serverdata", runServerDataTests},
        {"bridgefiles", runBridgeFilesTests},
    };
    const QByteArray only = qgetenv("SHELL_TRANSFER_SUITE");
    int failed = 0;
    for (const auto &suite : suites)
        if (only.isEmpty() || only == suite.first)
            failed += suite.second(argc, argv);
    return failed;
}
