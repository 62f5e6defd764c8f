#pragma once

#include <QString>
#include <QVariantMap>

// Evaluates the print condition of an extra photo under the order's test
// values (variable name -> sample value).
//
//     ConditionEvaluator conditions;
//     conditions.setTestValues({{"宽", 1200}, {"颜色", "白色"}});
//     conditions.evaluateConditionList("1000<宽<1500;颜色=*白*");   // true
//
// A condition is a list of clauses: ";" (or "；") separates alternatives,
// "," (or "，") requirements, without nesting; "1" and the empty text always
// hold. A clause that is exactly a variable's name holds. Otherwise a clause
// compares a variable with a quoted text (颜色="白色"), a wildcard
// (颜色=*白*), a word (颜色!=白色), a range (1000<宽<1500), or is an
// arithmetic comparison run by the script engine after each variable name is
// replaced by its test value (a name without one counts as 0).
//
// Patterns are matched with QRegExp: the clause forms depend on its syntax
// (a class such as [^!=<>+-*/] is accepted there), so they must not move to
// QRegularExpression.
//
// Scripts run on a worker thread with an engine of its own, never on the
// calling (GUI) thread: while one runs, the caller's event loop keeps
// answering (timers, painting; user input waits). A script loop that runs
// longer than the time limit is stopped; a script that does not finish
// within the limit otherwise (one long native call, which the engine cannot
// interrupt) is abandoned: its worker finishes on its own and its result is
// dropped. Either way the condition counts as false, so no test value can
// freeze the window. A few abandoned workers at most run at once; while
// that many are still busy, further scripts count as false without running.
class ScriptWorker;

class ConditionEvaluator
{
public:
    ConditionEvaluator();
    ~ConditionEvaluator();
    ConditionEvaluator(const ConditionEvaluator &) = delete;
    ConditionEvaluator &operator=(const ConditionEvaluator &) = delete;

    void setTestValues(const QVariantMap &values);
    QVariantMap testValues() const;

    // The value of a whole condition.
    bool evaluateConditionList(const QString &text);
    // The value of one clause.
    bool evaluateCondition(const QString &clause);
    // The value of an arithmetic or comparison expression; false when the
    // script fails or runs out of time.
    bool evaluateExpression(const QString &expression);
    // The expression with every variable name (a whole token between the
    // signs + - * / ( ) = ＝ < > != and ",") replaced by its test value, "0"
    // for names without one; numbers stay.
    QString substituteTestValues(const QString &expression) const;

    // How long a script may run, in milliseconds: script loops are stopped
    // after this time; anything else is given up after twice this much
    // processor time of its worker, or after scriptWallLimitMs.
    static const int scriptTimeLimitMs = 250;
    static const int scriptWallLimitMs = 3000;
    // Abandoned workers that may still be busy at once.
    static const int maxAbandonedWorkers = 4;

private:
    bool runInWorker(const QString &program);

    QVariantMap m_testValues;
    ScriptWorker *m_idleWorker = nullptr;   // the worker kept for the next script
};
