#pragma once

#include <QScriptEngine>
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
// QRegularExpression. A script that runs longer than a short time limit is
// stopped and counts as false, so no test value can freeze the window.
class ConditionEvaluator
{
public:
    ConditionEvaluator();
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

    // How long a script may run, in milliseconds.
    static const int scriptTimeLimitMs = 250;

private:
    bool runScript(QScriptEngine *engine, const QString &program);

    QVariantMap m_testValues;
    QScriptEngine scriptEngine;
};
