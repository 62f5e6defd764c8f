#pragma once

// The real Casora program for tests that run it as a user does: copied with
// the web channel client into a program folder of the test's own,
// configured for a site on 127.0.0.1, with the maker's portal out of reach.
#include "appconfig.h"
#include "tempprogramdir.h"
#include "xsetting.h"

#include <QDir>
#include <QFile>
#include <QProcess>

class CasoraRun
{
public:
    // Prepares `prog` for a local site on `sitePort`; the program's path is
    // then prog.filePath("casora").
    static bool prepare(const TempProgramDir &prog, quint16 sitePort)
    {
        const QDir bin(qEnvironmentVariable("TALVERN_BUILD_BIN"));
        const QString program = prog.filePath(QStringLiteral("casora"));
        if (!QFile::copy(bin.filePath(QStringLiteral("qwebchannel.js")), prog.filePath(QStringLiteral("qwebchannel.js")))
            || !QFile::copy(bin.filePath(QStringLiteral("casora")), program)
            || !QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner))
            return false;
        AppConfig config;
        config.setServerUrl(QStringLiteral("http://127.0.0.1"));
        config.webPort = sitePort;
        XSetting().setValue(QStringLiteral("maker/portalEntry"), QStringLiteral("http://127.0.0.1:1/appindex/index.php"));
        return config.write();
    }

    // Starts the program of `prog`; it ends with this object.
    explicit CasoraRun(const TempProgramDir &prog) { m_process.start(prog.filePath(QStringLiteral("casora")), QStringList()); }
    ~CasoraRun()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    CasoraRun(const CasoraRun &) = delete;
    CasoraRun &operator=(const CasoraRun &) = delete;

    bool started() { return m_process.waitForStarted(10000); }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};
