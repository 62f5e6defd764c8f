#include "conditionevaluator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QRegExp>
#include <QScriptEngine>
#include <QScriptValue>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <pthread.h>
#include <time.h>

Q_LOGGING_CATEGORY(lcConditions, "talvern.photo.conditions", QtWarningMsg)

// One script handed to a worker, and its outcome.
struct ScriptJob {
    QMutex mutex;
    QString program;
    bool done = false;
    bool result = false;
    QEventLoop *waiter = nullptr;   // woken (queued) when the job is done, while someone waits
};

// A thread with a script engine of its own (engines belong to the thread
// that made them): runs one job at a time until it is asked to finish.
class ScriptWorker : public QThread
{
public:
    ScriptWorker() { setObjectName(QStringLiteral("condition script")); }

    void post(const std::shared_ptr<ScriptJob> &job)
    {
        QMutexLocker lock(&m_mutex);
        m_job = job;
        m_wake.wakeAll();
    }

    // Ends the thread once its current job (if any) is over.
    void finish()
    {
        QMutexLocker lock(&m_mutex);
        m_finish = true;
        m_wake.wakeAll();
    }

    // An idle worker that is no longer needed: it ends at once.
    static void retire(ScriptWorker *worker)
    {
        worker->finish();
        worker->wait();
        delete worker;
    }

    // Processor time the thread has used, or -1 before it runs.
    qint64 cpuTimeMs() const
    {
        if (!m_hasClock.load())
            return -1;
        timespec ts{};
        if (clock_gettime(m_clock, &ts) != 0)
            return -1;
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

protected:
    void run() override
    {
        if (pthread_getcpuclockid(pthread_self(), &m_clock) == 0)
            m_hasClock.store(true);
        QScriptEngine engine;
        for (;;) {
            std::shared_ptr<ScriptJob> job;
            {
                QMutexLocker lock(&m_mutex);
                while (!m_job && !m_finish)
                    m_wake.wait(&m_mutex);
                if (!m_job)
                    break;
                job = m_job;
            }
            const bool result = runScript(&engine, job->program);
            {
                QMutexLocker lock(&job->mutex);
                job->done = true;
                job->result = result;
                if (job->waiter)
                    QMetaObject::invokeMethod(job->waiter, "quit", Qt::QueuedConnection);
            }
            // The next job may be posted already.
            QMutexLocker lock(&m_mutex);
            if (m_job == job)
                m_job.reset();
        }
        m_hasClock.store(false);
    }

private:
    static bool runScript(QScriptEngine *engine, const QString &program);

    QMutex m_mutex;
    QWaitCondition m_wake;
    std::shared_ptr<ScriptJob> m_job;
    bool m_finish = false;
    clockid_t m_clock{};
    std::atomic<bool> m_hasClock{false};
};

// Workers whose script did not finish in time. They are left to end on
// their own (a native call cannot be interrupted) and deleted afterwards;
// nothing waits for them, neither the window nor the program's exit.
namespace AbandonedWorkers {

QSet<ScriptWorker *> &running()
{
    static QSet<ScriptWorker *> *set = new QSet<ScriptWorker *>;   // reachable until the process ends
    return *set;
}

int busy()
{
    return running().size();
}

void abandon(ScriptWorker *worker)
{
    running().insert(worker);
    // Deleted on the thread that made it, once its thread has ended.
    QObject::connect(worker, &QThread::finished, QCoreApplication::instance(), [worker]() {
        running().remove(worker);
        worker->wait();
        delete worker;
    }, Qt::QueuedConnection);
    worker->finish();
}

} // namespace AbandonedWorkers

namespace {

// The comparison result of a text clause: "=" holds when the test holds,
// "!=" when it does not.
bool compareResult(const QString &op, bool matched)
{
    return matched ? op == QLatin1String("=") : op == QLatin1String("!=");
}

QString withoutStars(QString text)
{
    return text.remove(QRegExp(QStringLiteral("\\*")));
}

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

} // namespace

ConditionEvaluator::ConditionEvaluator() = default;

ConditionEvaluator::~ConditionEvaluator()
{
    if (m_idleWorker)
        ScriptWorker::retire(m_idleWorker);
}

void ConditionEvaluator::setTestValues(const QVariantMap &values)
{
    m_testValues = values;
}

QVariantMap ConditionEvaluator::testValues() const
{
    return m_testValues;
}

bool ConditionEvaluator::evaluateConditionList(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == QLatin1String("1") || trimmed.isEmpty())
        return true;

    const QRegExp alternatives(QStringLiteral("[;；]"));
    if (alternatives.indexIn(text) != -1) {
        const QStringList parts = text.split(alternatives, Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            if (evaluateCondition(part))
                return true;
        }
        return false;
    }

    const QRegExp requirements(QStringLiteral("[,，]"));
    if (requirements.indexIn(text) != -1) {
        const QStringList parts = text.split(requirements, Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            if (!evaluateCondition(part))
                return false;
        }
        return true;
    }
    return evaluateCondition(text);
}

bool ConditionEvaluator::evaluateCondition(const QString &clauseText)
{
    if (m_testValues.contains(clauseText))
        return true;

    QString clause = clauseText;
    clause.replace(QLatin1String("=="), QLatin1String("="));
    clause.replace(QStringLiteral("＝＝"), QLatin1String("="));
    if (!clause.contains(QLatin1Char('=')) && !clause.contains(QLatin1Char('>')) && !clause.contains(QLatin1Char('<')))
        return false;

    // A quoted text: 颜色="白色" or 颜色=“白色”.
    QRegExp quoted(QStringLiteral("(^([^!=<>+-*/]+)(!?={1,2})[\"“](.*)[\"”]$)"));
    if (quoted.indexIn(clause) != -1) {
        const QString name = quoted.cap(2);
        if (!m_testValues.contains(name))
            return false;
        return compareResult(quoted.cap(3), m_testValues.value(name).toString() == quoted.cap(4));
    }

    // A wildcard: 颜色=*白*.
    QRegExp wildcard(QStringLiteral("([^!=><*]+)(!?=)([^!=<>*]*\\*[^!=<>*]*)"));
    if (wildcard.indexIn(clause) != -1) {
        const QString name = wildcard.cap(1);
        if (!m_testValues.contains(name))
            return false;
        const bool found = m_testValues.value(name).toString().contains(withoutStars(wildcard.cap(3)));
        return compareResult(wildcard.cap(2), found);
    }

    // A variable with a Chinese name compared with a word or a quoted text.
    QRegExp chinese(QStringLiteral("([\\x4E00-\\x9FA5]+)(!?=)(.+)"));
    if (chinese.indexIn(clause) != -1) {
        const QString name = chinese.cap(1);
        const QString op = chinese.cap(2);
        QString value = chinese.cap(3);
        if (QRegExp(QStringLiteral("[a-zA-Z\\x4E00-\\x9FA5]+")).indexIn(value) != -1) {
            if (!m_testValues.contains(name))
                return false;
            return compareResult(op, m_testValues.value(name).toString() == withoutStars(value));
        }
        value.replace(QStringLiteral("”"), QLatin1String("\""));
        value.replace(QStringLiteral("“"), QLatin1String("\""));
        QRegExp inQuotes(QStringLiteral("^\"(.+)\"$"));
        if (inQuotes.indexIn(value) != -1) {
            if (!m_testValues.contains(name))
                return false;
            const bool found = m_testValues.value(name).toString().contains(withoutStars(inQuotes.cap(1)));
            return compareResult(op, found);
        }
    }

    // A range: 1000<宽<1500 becomes 1000<宽,宽<1500.
    const QRegExp range(QStringLiteral("(-?\\d+)([<>=]+)([^<>=]+)([<>=]+)(-?\\d+)"));
    if (range.indexIn(clause) != -1) {
        clause.replace(range, QStringLiteral("\\1\\2\\3,\\3\\4\\5"));
        return evaluateConditionList(clause);
    }
    return evaluateExpression(clause);
}

bool ConditionEvaluator::evaluateExpression(const QString &expression)
{
    if (expression.trimmed().isEmpty())
        return true;
    QString program = substituteTestValues(expression);
    // An equality between two numbers is the script's comparison.
    program.replace(QRegExp(QStringLiteral("(-?\\d+)=(-?\\d+)")), QStringLiteral("\\1==\\2"));
    return runInWorker(program);
}

bool ConditionEvaluator::runInWorker(const QString &program)
{
    // A script that starts while another one is waited for (from a timer of
    // the waiting loop) gets a worker of its own.
    ScriptWorker *worker = m_idleWorker;
    m_idleWorker = nullptr;
    if (!worker) {
        if (AbandonedWorkers::busy() >= maxAbandonedWorkers) {
            qCDebug(lcConditions) << "too many abandoned scripts still running; counted as false:" << program;
            return false;
        }
        worker = new ScriptWorker;
        worker->start();
    }

    auto job = std::make_shared<ScriptJob>();
    job->program = program;
    QEventLoop loop;
    {
        QMutexLocker lock(&job->mutex);
        job->waiter = &loop;
    }
    const qint64 cpuAtStart = worker->cpuTimeMs();
    QElapsedTimer wall;
    wall.start();
    worker->post(job);

    // The watch runs only while this script is waited for.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&]() {
        const qint64 cpu = worker->cpuTimeMs();
        if ((cpu >= 0 && cpuAtStart >= 0 && cpu - cpuAtStart >= 2 * scriptTimeLimitMs)
            || wall.elapsed() >= scriptWallLimitMs)
            loop.quit();
    });
    bool done;
    {
        QMutexLocker lock(&job->mutex);
        done = job->done;
    }
    if (!done) {
        watch.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        watch.stop();
    }
    bool result = false;
    {
        QMutexLocker lock(&job->mutex);
        job->waiter = nullptr;
        done = job->done;
        result = job->result;
    }
    // A script that finished only because this thread was not scheduled to
    // look in time still ran past its limit: it counts as false all the same.
    if (done) {
        const qint64 cpu = worker->cpuTimeMs();
        if (cpu >= 0 && cpuAtStart >= 0 && cpu - cpuAtStart >= 2 * scriptTimeLimitMs) {
            qCDebug(lcConditions) << "script ran past its limit; counted as false:" << program;
            ScriptWorker::retire(worker);
            return false;
        }
    }
    if (!done) {
        qCDebug(lcConditions) << "script did not finish in time; counted as false:" << program;
        AbandonedWorkers::abandon(worker);
        return false;
    }
    if (!m_idleWorker)
        m_idleWorker = worker;
    else
        ScriptWorker::retire(worker);
    return result;
}

bool ScriptWorker::runScript(QScriptEngine *engine, const QString &program)
{
    // A script loop hands control to this thread's events now and then;
    // the guard stops it there once it has used up its time.
    const int limit = ConditionEvaluator::scriptTimeLimitMs;
    engine->setProcessEventsInterval(qMax(1, limit / 5));
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    QTimer guard;
    guard.setInterval(0);
    QObject::connect(&guard, &QTimer::timeout, [engine, &timedOut, &clock, limit]() {
        if (!timedOut && engine->isEvaluating() && clock.elapsed() >= limit) {
            timedOut = true;
            engine->abortEvaluation();
        }
    });
    guard.start();
    const QScriptValue value = engine->evaluate(program, QString(), 1);
    guard.stop();

    if (timedOut || engine->hasUncaughtException()) {
        engine->clearExceptions();
        return false;
    }
    if (value.toString() == QLatin1String("false"))
        return false;
    engine->clearExceptions();
    if (value.toInt32() < 0)
        return false;
    return value.toBool();
}

QString ConditionEvaluator::substituteTestValues(const QString &expression) const
{
    QString text = expression;
    text.replace(QStringLiteral("（"), QLatin1String("("));
    text.replace(QStringLiteral("）"), QLatin1String(")"));
    text.replace(QLatin1String("=="), QLatin1String("="));

    // Walk the text token by token, so that a name is replaced only where it
    // stands on its own and never inside a longer name or inside a value
    // put in before it. "!=" separates like "=", so that the name in front
    // of it is replaced too.
    QRegExp separator(QStringLiteral("!=|[-+*/()=＝<>,]"));
    QString result;
    int from = 0;
    while (from <= text.size()) {
        const int at = separator.indexIn(text, from);
        const int end = at == -1 ? text.size() : at;
        const QString segment = text.mid(from, end - from);
        const QString name = segment.trimmed();
        if (name.isEmpty() || isNumber(name)) {
            result += segment;
        } else {
            const int lead = segment.indexOf(name);
            const auto found = m_testValues.constFind(name);
            const QString value = found == m_testValues.constEnd() ? QStringLiteral("0") : found.value().toString();
            result += segment.left(lead) + value + segment.mid(lead + name.size());
        }
        if (at == -1)
            break;
        result += separator.cap(0);
        from = at + separator.matchedLength();
    }
    return result;
}
