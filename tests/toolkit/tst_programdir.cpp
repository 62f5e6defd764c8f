/*
 * Checks that ProgramDir takes its folder from TALVERN_PROGRAM_DIR while that is set, and from the
 * executable's folder once it is unset.
 */
#include <QtTest>

#include "programdir.h"

class TestProgramDir : public QObject
{
    Q_OBJECT
private slots:
    void environmentOverridesExecutableFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qputenv("TALVERN_PROGRAM_DIR", dir.path().toLocal8Bit());
        QCOMPARE(ProgramDir::path(), QDir(dir.path()).absolutePath());
        QCOMPARE(ProgramDir::filePath("reports/a.xml"), QDir(dir.path()).absolutePath() + "/reports/a.xml");
        QVERIFY(ProgramDir::enter());
        // The system reports the working folder with symbolic links resolved, so absolutePath()
        // would not match where the temporary folder lies behind a link.
        QCOMPARE(QDir::currentPath(), QDir(dir.path()).canonicalPath());
        qunsetenv("TALVERN_PROGRAM_DIR");
        QCOMPARE(ProgramDir::path(), QCoreApplication::applicationDirPath());
    }
};

QTEST_GUILESS_MAIN(TestProgramDir)
#include "tst_programdir.moc"
