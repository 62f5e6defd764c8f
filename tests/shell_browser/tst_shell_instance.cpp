// Single-instance handshake of Casora's application object, with real
// processes: this test program is the first instance, and copies of it
// started with "--knock" or "--serve" play the later starts.
#include "application.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

QString selfPath()
{
    return QCoreApplication::applicationFilePath();
}

// The marker argument is dropped, so the handshake sees the arguments as a
// later start of the program would.
int runKnock(int argc, char **argv)
{
    argv[1] = argv[0];
    int n = argc - 1;
    Application app(n, argv + 1);
    return app.isRunning() ? 0 : 3;
}

// A first instance in a process of its own: prints "listening" once it
// listens, then every word it receives, one per line, and ends on "quit".
int runServe(int argc, char **argv)
{
    argv[1] = argv[0];
    int n = argc - 1;
    Application app(n, argv + 1);
    if (app.isRunning())
        return 4;
    std::printf("%s\n", app.isListening() ? "listening" : "not-listening");
    std::fflush(stdout);
    QObject::connect(&app, &Application::sCmd, [&app](const QString &word) {
        std::printf("word:%s\n", word.toLocal8Bit().constData());
        std::fflush(stdout);
        if (word == QLatin1String("quit"))
            app.quit();
    });
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

class TestInstance : public QObject
{
    Q_OBJECT

private slots:
    void firstInstanceListens();
    void secondStartHandsOverLastArgument_data();
    void secondStartHandsOverLastArgument();
    void secondStartRestoresMinimizedWindow();
    void staleEndpointIsReplaced();
    void serverNameIsAHashOfThePath();

private:
    int knock(const QString &program, const QStringList &args);
};

int TestInstance::knock(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, QStringList{QStringLiteral("--knock")} + args);
    if (!p.waitForFinished(40000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

void TestInstance::firstInstanceListens()
{
    auto *app = qobject_cast<Application *>(qApp);
    QVERIFY(app);
    QVERIFY(!app->isRunning());
    QVERIFY(app->isListening());
}

void TestInstance::secondStartHandsOverLastArgument_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("word");
    QTest::newRow("last of three") << QStringList{"a", "b", "c"} << "c";
    QTest::newRow("first word of an argument with a blank") << QStringList{"hello world"} << "hello";
    QTest::newRow("no argument") << QStringList{} << "";
    QTest::newRow("chinese") << QStringList{"订单"} << "订单";
}

void TestInstance::secondStartHandsOverLastArgument()
{
    QFETCH(QStringList, args);
    QFETCH(QString, word);
    auto *app = qobject_cast<Application *>(qApp);
    QSignalSpy spy(app, &Application::sCmd);

    QProcess p;
    p.start(selfPath(), QStringList{QStringLiteral("--knock")} + args);
    QVERIFY(p.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    QCOMPARE(spy.at(0).at(0).toString(), word);
    QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

void TestInstance::secondStartRestoresMinimizedWindow()
{
    auto *app = qobject_cast<Application *>(qApp);
    QWidget window;
    window.show();
    window.showMinimized();
    QVERIFY(window.windowState() & Qt::WindowMinimized);
    app->setMainWindow(&window);

    QSignalSpy spy(app, &Application::sCmd);
    QProcess p;
    p.start(selfPath(), {QStringLiteral("--knock"), QStringLiteral("x")});
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QVERIFY(window.isVisible());
    QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(10000));
    app->setMainWindow(nullptr);
}

void TestInstance::staleEndpointIsReplaced()
{
    // A copy of the program in another folder has an endpoint of its own;
    // a stale endpoint of that name (left by a crash) does not keep it
    // from listening.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("casora-copy"));
    QVERIFY(QFile::copy(selfPath(), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner);

    const QString stale = QDir(QDir::tempPath()).filePath(Application::serverName(copy));
    {
        QFile f(stale);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    QProcess server;
    server.start(copy, {QStringLiteral("--serve")});
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10000);
    QCOMPARE(server.readLine().trimmed(), QByteArray("listening"));

    QCOMPARE(knock(copy, {QStringLiteral("ping")}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10000);
    QCOMPARE(server.readLine().trimmed(), QByteArray("word:ping"));

    // This program's own instance is untouched by the copy.
    auto *app = qobject_cast<Application *>(qApp);
    QVERIFY(app->isListening());

    QCOMPARE(knock(copy, {QStringLiteral("quit")}), 0);
    QVERIFY(server.state() == QProcess::NotRunning || server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 0);
}

void TestInstance::serverNameIsAHashOfThePath()
{
    const QString a = Application::serverName(QStringLiteral("/opt/casora/casora"));
    QCOMPARE(a, Application::serverName(QStringLiteral("/opt/casora/casora")));
    QVERIFY(a != Application::serverName(QStringLiteral("/opt/casora2/casora")));
    QVERIFY(!a.contains(QLatin1Char('/')));
}

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--knock") == 0)
        return runKnock(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--serve") == 0)
        return runServe(argc, argv);

    Application app(argc, argv);
    if (app.isRunning()) {
        std::fprintf(stderr, "another copy of this test is running\n");
        return 1;
    }
    TestInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_instance.moc"
