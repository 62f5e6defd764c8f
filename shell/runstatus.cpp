/*
 * Creates the one RunStatus on demand and deletes it at process exit. A three-state guard moves
 * from Uninitialised over Initialised to Destroyed and never back, so late callers of instance()
 * get null instead of a second object. The lock covers creation only; the getters and setters work
 * on the members without one.
 */
#include "runstatus.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdlib>

namespace {

enum GuardState { Uninitialised, Initialised, Destroyed };

std::atomic<int> guard{Uninitialised};
RunStatus *theInstance = nullptr;
QMutex creationMutex;

}

RunStatus::RunStatus() = default;

RunStatus::~RunStatus() = default;

void RunStatus::destroy()
{
    // Runs at process exit.
    RunStatus *doomed = theInstance;
    theInstance = nullptr;
    guard.store(Destroyed);
    delete doomed;
}

RunStatus *RunStatus::instance()
{
    const int state = guard.load(std::memory_order_acquire);
    if (state == Destroyed)
        return nullptr;
    if (state != Initialised) {
        QMutexLocker lock(&creationMutex);
        // Second look under the lock: a thread that waited here finds Initialised and skips the
        // creation.
        if (guard.load(std::memory_order_relaxed) == Uninitialised) {
            theInstance = new RunStatus;
            std::atexit(&RunStatus::destroy);
            // The release store publishes theInstance; whoever reads Initialised with acquire
            // above also sees the finished object.
            guard.store(Initialised, std::memory_order_release);
        }
        if (guard.load(std::memory_order_relaxed) == Destroyed)
            return nullptr;
    }
    return theInstance;
}

void RunStatus::setParam(const QString &name, const QString &value)
{
    m_params.remove(name);
    m_params.insert(name, value);
}

QMap<QString, QString> RunStatus::params() const
{
    return m_params;
}

QString RunStatus::appKey() const
{
    return m_appKey;
}

QString RunStatus::hasApp() const
{
    return m_hasApp;
}

void RunStatus::setHasApp(const QString &text)
{
    // An equal text returns early, so the signal stands for a real change.
    if (text == m_hasApp)
        return;
    m_hasApp = text;
    emit hasAppChanged();
}
