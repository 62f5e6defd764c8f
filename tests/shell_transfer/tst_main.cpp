#include "testsuites.h"

#include <QApplication>
#include <QTemporaryDir>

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
    int failed = 0;
    failed += runFileVersionTests(argc, argv);
    failed += runDirZipTests(argc, argv);
    failed += runOssUploadTests(argc, argv);
    return failed;
}
