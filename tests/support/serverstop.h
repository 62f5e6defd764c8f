#pragma once

#include <QtGlobal>

#include <atomic>
#include <sys/types.h>

// Stopping the MariaDB server of the test set-up for a moment (SIGSTOP), as
// a server that stops answering in the middle of a run. Other tests share
// the server: a stop lasts a few seconds only, and the guard resumes the
// server (SIGCONT) when it goes, whatever way the test ends.
class ServerStop
{
public:
    // The pid of the MariaDB server listening on `port` (its command line
    // has "--port=<port>"); 0 when none is found.
    static pid_t serverPid(int port);

    explicit ServerStop(pid_t pid);
    ~ServerStop();
    ServerStop(const ServerStop &) = delete;
    ServerStop &operator=(const ServerStop &) = delete;

    // Both may be called from any thread (a test's GUI thread may be the
    // one waiting for the stopped server).
    bool stop();
    void resume();
    bool isStopped() const { return m_stopped; }

private:
    pid_t m_pid;
    std::atomic<bool> m_stopped{false};
};
