#pragma once

#include "tempprogramdir.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class FakeBackend;

// The real casora program for a test under the X server: a copy of the
// program (a single-instance program is told apart by its path) in a
// program folder of its own with the web channel script, config.dll naming
// the fake back-end as the configured site (http://127.0.0.1:<port>,
// path "vesk2015"), and a home of its own whose settings send the maker's
// sites to the fake back-end too, so that nothing leaves this machine.
//
//     CasoraProcess casora(backend);
//     casora.addSettings("[General]\nreportWizardX=0\n");
//     QVERIFY(casora.start());
//     ... XDesktop::windowsNamed("图片标注", casora.pid()) ...
//
// The program is ended (terminated, then killed) on destruction when it
// still runs.
class CasoraProcess
{
public:
    explicit CasoraProcess(const FakeBackend &site);
    ~CasoraProcess();
    CasoraProcess(const CasoraProcess &) = delete;
    CasoraProcess &operator=(const CasoraProcess &) = delete;

    // config.dll of a program folder whose configured site is the fake back-end.
    static QByteArray siteConfig(const FakeBackend &site);

    // The folder, the copy and the settings are in place.
    bool isValid() const { return m_valid; }
    TempProgramDir &prog() { return m_prog; }
    // More lines for the settings file (INI text, groups included).
    void addSettings(const QByteArray &ini);
    // Starts the program; `env` is added to the test's own environment.
    // Its output goes to the test's own unless `captureOutput` keeps it
    // for process().readAllStandardError() and friends.
    bool start(const QMap<QString, QString> &env = {}, bool captureOutput = false);
    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_home;
    TempProgramDir m_prog;
    QProcess m_process;
    bool m_valid = false;
};

// The X desktop as the tests see it (xdotool, xwininfo, xprop).
namespace XDesktop {

// Runs a program and gives its output; empty when it did not end in time.
QString run(const QString &program, const QStringList &args, int timeoutMs = 15000);
QString xdotool(const QStringList &args);
// The viewable top-level windows of casora and tivolen as (title, id), of the process
// `pid` only unless it is 0, bottom to top; windows without a title are left
// out. (xdotool's name search does not take Chinese titles reliably.)
QList<QPair<QString, QString>> windows(qint64 pid = 0);
// The ids of those with this title.
QStringList windowsNamed(const QString &title, qint64 pid = 0);
// Asks the window to close, as a window manager does when its close button
// is pressed (WM_DELETE_WINDOW); false when the request could not be sent.
bool closeWindow(const QString &id);
// The window's picture as the screen shows it, raised first (other tests share the screen).
QImage grab(const QString &id);
// Where `icon` (drawn unscaled) is in the area of the image: the top-left
// corner of the best match of its opaque pixels, or (-1,-1) when nothing
// comes close.
QPoint findIcon(const QImage &image, const QImage &icon, const QRect &area);

}
