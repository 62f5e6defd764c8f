#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// main() of a test whose settings stay in a folder of their own for the run,
// for the programs it starts too (they inherit XDG_CONFIG_HOME). Web views
// need the shared OpenGL contexts set before the application exists.
#define TALVERN_TEST_MAIN_OWN_SETTINGS(TestClass)                              \
    int main(int argc, char **argv)                                           \
    {                                                                         \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);           \
        QTemporaryDir config;                                                 \
        if (!config.isValid())                                                \
            return 1;                                                         \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));        \
        QApplication app(argc, argv);                                         \
        TestClass test;                                                       \
        return QTest::qExec(&test, argc, argv);                               \
    }
