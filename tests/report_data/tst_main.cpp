/*
 * Runs six test groups in one process and returns the sum of their results, so zero means success.
 * The temporary settings directory is put in the environment before QApplication exists, and lives
 * until main returns.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

int runListTests(int argc, char **argv);
int runXmlTests(int argc, char **argv);
int runTreeTests(int argc, char **argv);
int runSqlTextTests(int argc, char **argv);
int runEndToEndMemoryTests(int argc, char **argv);
int runSqlStreamTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    int failed = 0;
    failed += runListTests(argc, argv);
    failed += runXmlTests(argc, argv);
    failed += runTreeTests(argc, argv);
    failed += runSqlTextTests(argc, argv);
    failed += runEndToEndMemoryTests(argc, argv);
    failed += runSqlStreamTests(argc, argv);
    return failed;
}
