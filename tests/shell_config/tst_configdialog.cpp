/*
 * Drives ConfigDialog as a user would and checks the widgets, the config.dll it leaves and whether
 * the application quits. Saving opens a blocking message box and may end the event loop, so the
 * clicks run through runInEventLoop(), while a MessageBoxCloser created beforehand answers the
 * box. Exit code 0 then means the application quit, and kTimedOut that it went on running. As
 * every test gets a new program folder from init(), a test must put its file there before it
 * constructs the dialog, which loads its fields at that point.
 */
#include "appconfig.h"
#include "configdialog.h"
#include "smalldisk.h"

#include <QApplication>
#include <QCheckBox>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// Answers every message box that opens while it lives and records it.
class MessageBoxCloser : public QObject
{
public:
    // The number of buttons follows as a fourth part, so a warning with a single button ends in
    // "|2|1".
    QStringList seen; // "title|text|icon"

    MessageBoxCloser()
    {
        // A message box blocks its caller in an event loop of its own. Timers still fire in that
        // loop, so a timer can answer the box while the click that opened it has not returned yet.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Null when no modal widget is open or when it is not a message box; the next tick
            // then looks again.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Recorded before accept(), while the box is certain to be still open.
            seen << box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|')
                    + QString::number(box->icon()) + QLatin1Char('|')
                    + QString::number(box->buttons().size());
            box->accept();
        });
        // Polls every 20 ms, so the time limits given to runInEventLoop() must leave room for some
        // ticks.
        m_timer.start(20);
    }

private:
    // Being a member, the timer stops with the object, and boxes opened after that are no longer
    // answered.
    QTimer m_timer;
};

// Must differ from 0, the exit code that quit() gives.
const int kTimedOut = 99;

// Runs `action` inside the application's event loop and returns the loop's
// exit code: 0 when the action quit the application, kTimedOut when it did
// not within `ms`.
int runInEventLoop(const std::function<void()> &action, int ms)
{
    // Local, so after an early quit it is destroyed on return and cannot end the loop of a later
    // call.
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(kTimedOut); });
    timeout.start(ms);
    // Queued and not called directly: a quit before exec() has started would have no effect. The
    // delay of 0 runs the action as soon as the loop is up.
    QTimer::singleShot(0, &timeout, action);
    return QCoreApplication::exec();
}

// The default of 3000 ms is an upper limit for clicks that should quit, which return as soon as
// they do. Tests that expect the program to go on wait out the full time and therefore pass a
// shorter one.
int clickInEventLoop(QAbstractButton *button, int ms = 3000)
{
    return runInEventLoop([button] { button->click(); }, ms);
}

}

// QtTest calls the private slots in order of declaration; the lookup and file helpers above them
// are not run as tests.
class TestConfigDialog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    // Program folder of the current test; init() replaces it, which deletes the previous one with
    // its files.
    QScopedPointer<QTemporaryDir> m_prog;

    QString configPath() const { return m_prog->filePath(QStringLiteral("config.dll")); }
    // If the file cannot be opened, QVERIFY marks the test as failed but returns only from this
    // helper.
    void putFile(const QByteArray &bytes)
    {
        QFile f(configPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // An unreadable or missing file gives an empty array.
    QByteArray fileBytes() const
    {
        QFile f(configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Finds a field by its object name, which makes those names part of what the form must keep.
    // The result is null for an unknown name and the tests use it unchecked, so renaming a widget
    // means changing them too.
    static QLineEdit *edit(ConfigDialog &d, const char *name)
    {
        return d.findChild<QLineEdit *>(QLatin1String(name));
    }
    static QPushButton *button(ConfigDialog &d, const char *name)
    {
        return d.findChild<QPushButton *>(QLatin1String(name));
    }

    // Values differ from the defaults so that a loaded field can be told from an unset one. The
    // site element and app min are there because a save is expected to drop them.
    const QByteArray m_sample = "<!DOCTYPE hall>\n<hallinfo>\n"
                                "    <server url=\"http://192.168.1.5\" hid=\"3\" isoffline=\"1\" path=\"vesk2015\"/>\n"
                                "    <site url=\"http://site\"/>\n"
                                "    <backup url=\"http://backup\" path=\"/b\" company=\"c\"/>\n"
                                "    <db port=\"7000\" name=\"shop\"/>\n"
                                "    <web port=\"8080\"/>\n"
                                "    <app name=\"n\" version=\"v\" type=\"t\" min=\"5\"/>\n"
                                "</hallinfo>\n";

private slots:
    void initTestCase()
    {
        // Set before the first AppConfig or dialog is made, so that settings are looked up in the
        // temporary folder.
        qputenv("XDG_CONFIG_HOME", m_settings.path().toLocal8Bit());
        // The program has its main window; here the dialog is the only window.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init()
    {
        m_prog.reset(new QTemporaryDir);
        qputenv("TALVERN_PROGRAM_DIR", m_prog->path().toLocal8Bit());
    }

    // Pins the fixed parts of the form: names, texts, size and window buttons.
    void form()
    {
        ConfigDialog d;
        QCOMPARE(d.objectName(), QStringLiteral("ConfigDialog"));
        QCOMPARE(d.windowTitle(), QStringLiteral("系统设置"));
        QCOMPARE(d.size(), QSize(380, 232));
        QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(d.windowFlags() & Qt::WindowContextHelpButtonHint));
        const QList<QPair<const char *, QString>> labels{{"label", "主机IP"}, {"label_2", "备份到网络"},
                                                         {"label_3", "Web端口"}, {"label_4", "数据端口"}};
        for (const auto &l : labels)
            QCOMPARE(d.findChild<QLabel *>(QLatin1String(l.first))->text(), l.second);
        QCOMPARE(d.findChild<QGroupBox *>(QStringLiteral("groupBox"))->title(), QStringLiteral("高级"));
        QCOMPARE(d.findChild<QGroupBox *>(QStringLiteral("groupBox_2"))->title(), QString());
        QCOMPARE(button(d, "pbSave")->text(), QStringLiteral("保存"));
        QCOMPARE(button(d, "pbCancel")->text(), QStringLiteral("取消"));
        // Children of a hidden window are not visible either, so the dialog has to be shown before
        // the check on cbThis can prove that the box itself is hidden.
        d.show();
        auto *cbThis = d.findChild<QCheckBox *>(QStringLiteral("cbThis"));
        QCOMPARE(cbThis->text(), QStringLiteral("本机"));
        QVERIFY(!cbThis->isVisible());
    }

    // The file is put in place first because the dialog reads it while being constructed.
    void loadsFields()
    {
        putFile(m_sample);
        ConfigDialog d;
        QCOMPARE(edit(d, "leServerHost")->text(), QStringLiteral("http://192.168.1.5"));
        QCOMPARE(edit(d, "leBackupHost")->text(), QStringLiteral("http://backup"));
        QCOMPARE(edit(d, "leWebPort")->text(), QStringLiteral("8080"));
        QCOMPARE(edit(d, "leDatabasePort")->text(), QStringLiteral("7000"));
    }

    void loadsDefaultsWithoutFile()
    {
        ConfigDialog d;
        // The default host depends on settings, so it is taken from a new AppConfig and not
        // written out here; the two default ports are literals.
        QCOMPARE(edit(d, "leServerHost")->text(), AppConfig().serverUrl());
        QCOMPARE(edit(d, "leBackupHost")->text(), QString());
        QCOMPARE(edit(d, "leWebPort")->text(), QStringLiteral("7877"));
        QCOMPARE(edit(d, "leDatabasePort")->text(), QStringLiteral("7878"));
    }

    // The stored columns are what the file holds after saving; nextWeb is what read() makes of it.
    void save_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("storedUrl");
        QTest::addColumn<QString>("storedWeb");
        QTest::addColumn<QString>("storedDb");
        QTest::addColumn<int>("nextWeb"); // what the next start reads
        QTest::newRow("bare host") << "192.168.1.5" << "http://b2" << "7877" << "7878"
                                   << "http://192.168.1.5" << "7877" << "7878" << 7877;
        QTest::newRow("host with scheme and port") << "http://host:8080" << "" << "80" << "3306"
                                                   << "http://host:8080" << "80" << "3306" << 80;
        // Blanks around the ports are dropped, but the backup address is stored as typed, " b "
        // with both blanks.
        QTest::newRow("blanks around ports") << "h" << " b " << " 8080 " << "\t7000 "
                                             << "http://h" << "8080" << "7000" << 8080;
        // "abc" is stored as 0, and read() turns a web port of 0 into 7877, so the file and the
        // next start differ. The database port "-5" is stored as it is.
        QTest::newRow("ports not numbers") << "h" << "" << "abc" << "-5"
                                           << "http://h" << "0" << "-5" << 7877;
    }
    void save()
    {
        QFETCH(QString, host);
        QFETCH(QString, backup);
        QFETCH(QString, web);
        QFETCH(QString, db);
        QFETCH(QString, storedUrl);
        QFETCH(QString, storedWeb);
        QFETCH(QString, storedDb);
        QFETCH(int, nextWeb);
        // The form starts from a full file, so the checks at the end can tell what saving keeps
        // from what it loses.
        putFile(m_sample);
        ConfigDialog d;
        edit(d, "leServerHost")->setText(host);
        edit(d, "leBackupHost")->setText(backup);
        edit(d, "leWebPort")->setText(web);
        edit(d, "leDatabasePort")->setText(db);

        // Must exist before the click, since the message box blocks until something answers it.
        MessageBoxCloser closer;
        QCOMPARE(clickInEventLoop(button(d, "pbSave")), 0); // the application quits
        // Comparing the whole list also proves that there was exactly one box. The blank before
        // the first bar after the text belongs to the message.
        QCOMPARE(closer.seen, QStringList{QStringLiteral("提示|设置已更改，请重新打开软件 |%1|1")
                                              .arg(int(QMessageBox::Information))});
        QCOMPARE(d.result(), int(QDialog::Accepted));

        // Reads the raw attributes from the file, so a fallback applied by read() cannot hide what
        // was really stored.
        QCOMPARE(AppConfig::attribute(QStringLiteral("server"), QStringLiteral("url")), storedUrl);
        QCOMPARE(AppConfig::attribute(QStringLiteral("backup"), QStringLiteral("url")), backup);
        QCOMPARE(AppConfig::attribute(QStringLiteral("web"), QStringLiteral("port")), storedWeb);
        QCOMPARE(AppConfig::attribute(QStringLiteral("db"), QStringLiteral("port")), storedDb);
        // Stands for the next start of the program, where the fallbacks do apply.
        AppConfig next;
        QVERIFY(next.read());
        QCOMPARE(next.webPort, nextWeb);
        // What the dialog does not show is kept from the file...
        QCOMPARE(next.serverPath(), QStringLiteral("vesk2015"));
        QCOMPARE(next.hid, 3);
        QCOMPARE(next.dbName, QStringLiteral("shop"));
        QCOMPARE(next.backupCompany, QStringLiteral("c"));
        // ...apart from what the record does not hold.
        QCOMPARE(next.siteAddress, QString());
        // The sample has min 5, which is not written, so reading the saved app element gives the
        // fallback 3.
        QCOMPARE(next.appMin, 3);
    }

    // The file is read again when saving, so changes made meanwhile stay.
    void saveReadsFileAfresh()
    {
        putFile(m_sample);
        ConfigDialog d;
        // Changes the file behind the open dialog. Had the dialog saved the values it loaded at
        // the start, the path would be back at "vesk2015".
        QVERIFY(AppConfig::setAttribute(QStringLiteral("server"), QStringLiteral("path"), QStringLiteral("newpath")));
        MessageBoxCloser closer;
        QCOMPARE(clickInEventLoop(button(d, "pbSave")), 0);
        AppConfig next;
        QVERIFY(next.read());
        QCOMPARE(next.serverPath(), QStringLiteral("newpath"));
        QCOMPARE(next.serverUrl(), QStringLiteral("http://192.168.1.5"));
    }

    void saveFailureIsReported_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("a folder where the file should be") << false;
        QTest::newRow("disk full") << true;
    }
    // A failed save must show one warning, keep the dialog open with the typed values and leave
    // the old file alone. It is provoked in two ways, by a folder at the file's path and by a full
    // disk.
    void saveFailureIsReported()
    {
        QFETCH(bool, fullDisk);
        // Declared before the dialog and the closer, so it is destroyed after them and the small
        // disk outlives their use of it. It stays null in the folder case.
        std::unique_ptr<SmallDisk> disk;
        if (fullDisk) {
            disk.reset(new SmallDisk(m_prog->path(), 256));
            // Mounting may not be possible on the machine that runs the test; that row is then
            // skipped with the reason and not failed.
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
            // Comes after mounting, which would hide a file put there earlier, and before the
            // space is used up.
            putFile(m_sample);
            QVERIFY(disk->leaveFree(0));
        } else {
            // A folder where the file should be: it cannot be written.
            QVERIFY(QDir(m_prog->path()).mkdir(QStringLiteral("config.dll")));
        }
        ConfigDialog d;
        d.show();
        edit(d, "leWebPort")->setText(QStringLiteral("9000"));
        MessageBoxCloser closer;
        // The loop runs for the full 1000 ms; a quit in that time would give 0.
        QCOMPARE(clickInEventLoop(button(d, "pbSave"), 1000), kTimedOut); // still running
        QCOMPARE(closer.seen.size(), 1);
        // Only the start of the text is fixed here, so further detail may follow it.
        QVERIFY2(closer.seen.first().startsWith(QStringLiteral("提示|设置保存失败")), qPrintable(closer.seen.first()));
        QVERIFY(closer.seen.first().endsWith(QStringLiteral("|%1|1").arg(int(QMessageBox::Warning))));
        QVERIFY(d.isVisible());
        // Rejected is also the initial result of a QDialog, so this shows merely that accept() was
        // not called.
        QCOMPARE(d.result(), int(QDialog::Rejected)); // not accepted
        // What was typed must still be there, so that the user can try again.
        QCOMPARE(edit(d, "leWebPort")->text(), QStringLiteral("9000"));
        if (fullDisk) {
            QCOMPARE(fileBytes(), m_sample);
            // With config.dll as the single entry, no partly written helper file has been left
            // behind.
            QCOMPARE(disk->entries(), QStringList{"config.dll"});
        } else {
            QVERIFY(QFileInfo(configPath()).isDir());
        }
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("Esc") << true;
    }
    // Cancelling by button or by Esc closes the dialog without a message, without a write and
    // without ending the program.
    void cancel()
    {
        QFETCH(bool, escape);
        putFile(m_sample);
        ConfigDialog d;
        d.show();
        // Waits until the window is really on screen before the key press or click is sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        edit(d, "leServerHost")->setText(QStringLiteral("10.0.0.1"));
        edit(d, "leWebPort")->setText(QStringLiteral("1"));
        MessageBoxCloser closer;
        if (escape) {
            // Hiding the sole window could end the loop with 0, but initTestCase() turned that
            // off, so kTimedOut is the expected result.
            QCOMPARE(runInEventLoop([&d] { QTest::keyClick(&d, Qt::Key_Escape); }, 500), kTimedOut);
        } else {
            QCOMPARE(clickInEventLoop(button(d, "pbCancel"), 500), kTimedOut); // the program goes on
        }
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // This is the proof that the dialog closed, since the result would be Rejected even if
        // nothing had happened.
        QVERIFY(!d.isVisible());
        QVERIFY(closer.seen.isEmpty());
        // The edits made above must not have reached the file, which is compared byte for byte.
        QCOMPARE(fileBytes(), m_sample);
    }
};

// Widgets need a full QApplication, which this macro creates. The moc file follows because the
// class is declared in this .cpp.
QTEST_MAIN(TestConfigDialog)
#include "tst_configdialog.moc"
