#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

int runSqlTests(int argc, char **argv);
int runMasterDetailTests(int argc, char **argv);
#if defined(TALVERN_DATA_END_TO_END)
int runEndToEndTests(int argc, char **argv);
#endif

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
#if defined(TALVERN_DATA_END_TO_END)
    failed += runEndToEndTests(argc, argv);
#endif
    return failed;
}
