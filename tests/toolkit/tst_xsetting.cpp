#include <QtTest>

#include "toolkitflavour.h"
#include "xsetting.h"

// Settings land in a temporary folder for this test: the native store and
// relative INI names are redirected there before the first settings access.
class TestXSetting : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_work;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_work.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
        QVERIFY(QDir::setCurrent(m_work.path()));
    }

    void missingKeyIsInvalid()
    {
        XSetting s;
        QVERIFY(!s.value("never_written").isValid());
        QCOMPARE(s.lastLocation(), QString());
    }

    void storesUnderTalvernVesk()
    {
        XSetting().setValue("reportWizardWidth", 812);
        QCOMPARE(XSetting().value("reportWizardWidth").toInt(), 812);
        QCOMPARE(QCoreApplication::organizationName(), QString("Talvern"));
        QCOMPARE(QCoreApplication::applicationName(), QString("vesk"));
        QVERIFY(QFile::exists(m_config.filePath("Talvern/vesk.conf")));
    }

    void plainSettingsShareTheStore()
    {
        XSetting().setValue("shared", "from-wrapper");
        {
            QSettings plain;
            QCOMPARE(plain.value("shared").toString(), QString("from-wrapper"));
            plain.setValue("plain", "from-plain");
        }
        QCOMPARE(XSetting().value("plain").toString(), QString("from-plain"));
    }

    void lastLocation_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("file in folder") << "/srv/reports/a.xml" << "/srv/reports";
        QTest::newRow("folder name") << "/srv/reports" << "/srv";
        QTest::newRow("relative file") << "sub/b.xml" << QDir(m_work.path()).absoluteFilePath("sub");
    }
    void lastLocation()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        XSetting().setLastLocation(given);
        QCOMPARE(XSetting().lastLocation(), stored);
        QCOMPARE(XSetting().value("last_location").toString(), stored);
    }

    void iniFileIsSeparateFromNativeStore()
    {
        XSetting().setValue("autosave", "native");
        XSetting ini;
        ini.setFileName("system.ini");
        QVERIFY(!ini.value("autosave").isValid());
        ini.setValue("autosave", "ini");
        QCOMPARE(ini.value("autosave").toString(), QString("ini"));
        QCOMPARE(XSetting().value("autosave").toString(), QString("native"));
        // The relative name is taken from the current folder.
        QVERIFY(QFile::exists(QDir(m_work.path()).filePath("system.ini")));
        XSetting again;
        again.setFileName("system.ini");
        QCOMPARE(again.value("autosave").toString(), QString("ini"));
    }

    void tivolenUsesItsOwnApplicationName()
    {
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        XSetting().setValue("tivolen_key", 1);
        Toolkit::setFlavour(Toolkit::Flavour::Casora);
        QCOMPARE(QCoreApplication::applicationName(), QString("Tivolen"));
        QVERIFY(QFile::exists(m_config.filePath("Talvern/Tivolen.conf")));
        QVERIFY(!XSetting().value("tivolen_key").isValid());
    }
};

QTEST_GUILESS_MAIN(TestXSetting)
#include "tst_xsetting.moc"
