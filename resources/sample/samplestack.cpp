// talvern-sample-stack PROGRAM [ARGUMENT...]
//
// Runs a program against the local server stack of a program folder, the
// way Casora does for itself: reads the folder's config.dll, starts the
// stack through Casora's controller when the configured server is this
// machine, waits until the site answers, runs the program and, when it has
// ended, stops the stack through the same controller (which also stops a
// stack that an earlier, killed run left behind).
//
// The program folder is TALVERN_PROGRAM_DIR; the settings (the database root
// password among them) are Casora's, under XDG_CONFIG_HOME.
#include "appconfig.h"
#include "programdir.h"
#include "server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void forwardSignal(int number)
{
    const char byte = char(number);
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    (void)written;
}

void installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
}

// Whether the site answers a GET of `url` with a success within `timeoutMs`.
bool waitForSite(const QUrl &url, int timeoutMs)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QNetworkRequest request(url);
        request.setTransferTimeout(30000);
        QNetworkReply *reply = network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        if (ok)
            return true;
        QEventLoop pause;
        QTimer::singleShot(300, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return false;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Talvern"));
    QCoreApplication::setApplicationName(QStringLiteral("vesk"));
    QTextStream err(stderr);

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        err << "usage: talvern-sample-stack PROGRAM [ARGUMENT...]\n";
        return 2;
    }
    if (!ProgramDir::enter()) {
        err << "talvern-sample-stack: the program folder " << ProgramDir::path() << " cannot be entered\n";
        return 2;
    }
    AppConfig config;
    config.read();
    if (!config.isLocalServer()) {
        err << "talvern-sample-stack: the configured server of " << ProgramDir::path() << " is not this machine\n";
        return 2;
    }
    installSignalHandlers();

    Server *server = Server::instance();
    Server::restoreServerDir();
    server->start(config.backupUrl, config.serverUrl(), config.webPort, config.dbPort, config.dbName);

    int code = 1;
    if (!waitForSite(QUrl(config.siteUrl()), 120000)) {
        err << "talvern-sample-stack: the site " << config.siteUrl() << " does not answer\n";
    } else {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        QEventLoop loop;
        QObject::connect(&program, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                         &QEventLoop::quit);
        QObject::connect(&program, &QProcess::errorOccurred, &loop, [&loop, &program](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart || program.state() == QProcess::NotRunning)
                loop.quit();
        });
        // A signal to this process ends the program; the stack is stopped after it.
        QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &program, [&program] {
            char byte = 0;
            const ssize_t got = ::read(signalPipe[0], &byte, 1);
            (void)got;
            program.terminate();
        });
        notifier.setEnabled(signalPipe[0] >= 0);
        program.start(arguments.first(), arguments.mid(1));
        if (program.state() != QProcess::NotRunning)
            loop.exec();
        if (program.error() == QProcess::FailedToStart)
            err << "talvern-sample-stack: " << arguments.first() << " cannot be started\n";
        else if (program.exitStatus() == QProcess::NormalExit)
            code = program.exitCode();
    }
    server->stop();
    return code;
}
