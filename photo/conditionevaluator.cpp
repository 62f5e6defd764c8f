#include "conditionevaluator.h"

#include <QElapsedTimer>
#include <QRegExp>
#include <QScriptValue>
#include <QStringList>
#include <QTimer>
#include <memory>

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

    // A script can hand control to the event loop (see runScript), where
    // another evaluation may start; that one gets an engine of its own.
    if (!scriptEngine.isEvaluating())
        return runScript(&scriptEngine, program);
    QScriptEngine nested;
    return runScript(&nested, program);
}

bool ConditionEvaluator::runScript(QScriptEngine *engine, const QString &program)
{
    // A script that runs for a while hands control to the event loop now
    // and then; the guard stops it there once it has used up its time.
    engine->setProcessEventsInterval(qMax(1, scriptTimeLimitMs / 5));
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    QTimer guard;
    guard.setInterval(0);
    QObject::connect(&guard, &QTimer::timeout, [engine, &timedOut, &clock]() {
        if (!timedOut && engine->isEvaluating() && clock.elapsed() >= scriptTimeLimitMs) {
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
