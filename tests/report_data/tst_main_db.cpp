/*
 * Runs four database test groups in turn under one QApplication and adds up their results. A
 * failing group does not stop the later ones; only a missing temporary directory ends the run
 * early.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

int runSqlTests(int argc, char **argv);
int runMasterDetailTests(int argc, char **argv);
int runEndToEndTests(int argc, char **argv);
int runSqlStallTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    int failed = 0;
    failed += runSqlTests(argc, argv);
    failed += runMasterDetailTests(argc, argv);
    failed += runEndToEndTests(argc, argv);
    failed += runSqlStallTests(argc, argv);
    return failed;
}
