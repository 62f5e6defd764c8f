// The print condition evaluator of the photo marking window: every clause
// form under one set of test values, and the replacement of names by values.
#include <QtTest>
#include <QElapsedTimer>

#include "conditionevaluator.h"

namespace {

QVariantMap testValues()
{
    return {
        {QStringLiteral("宽"), 1200},
        {QStringLiteral("高"), 2000},
        {QStringLiteral("宽度"), 300},
        {QStringLiteral("颜色"), QStringLiteral("白色")},
        {QStringLiteral("型号"), QStringLiteral("A1")},
        {QStringLiteral("负数"), -5},
        // A value that would keep the script engine busy for ever.
        {QStringLiteral("死循环"), QStringLiteral("(function(){while(true){}})()")},
        // One native call that may run for seconds on a slow machine.
        {QStringLiteral("长串"), QStringLiteral("Array(20000000).join('ab').length")},
    };
}

} // namespace

class TestConditions : public QObject
{
    Q_OBJECT

private slots:
    void conditionList_data();
    void conditionList();
    void substitution_data();
    void substitution();
    void eventLoopAnswersWhileEvaluating_data();
    void eventLoopAnswersWhileEvaluating();
};

void TestConditions::conditionList_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("holds");

    // Always true.
    QTest::newRow("one") << "1" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("one with blanks") << "  1 " << true;

    // Alternatives and requirements.
    QTest::newRow("; first holds") << "宽>1000;宽<0" << true;
    QTest::newRow("; second holds") << "宽<0；高>1000" << true;
    QTest::newRow("; none holds") << "宽<0;高<0" << false;
    QTest::newRow(", both hold") << "宽>1000,高>1000" << true;
    QTest::newRow(", one fails") << "宽>1000，高>3000" << false;
    QTest::newRow("lone ;") << ";" << false;
    QTest::newRow("lone ,") << "," << true;
    QTest::newRow("; part keeps its ,") << "宽<0;宽>1000,高>1000" << true;

    // A clause that names a variable holds whatever its value.
    QTest::newRow("exact name") << "颜色" << true;
    QTest::newRow("unknown name without comparison") << "长" << false;

    // Quoted texts compare exactly (the name's class holds a reversed range
    // that only QRegExp accepts).
    QTest::newRow("curly quotes equal") << "颜色=“白色”" << true;
    QTest::newRow("ascii quotes equal") << "型号=\"A1\"" << true;
    QTest::newRow("quotes are exact") << "颜色=“白”" << false;
    QTest::newRow("quotes !=") << "颜色!=\"白色\"" << false;
    QTest::newRow("quotes, unknown name") << "材质=\"铝\"" << false;

    // Wildcards look for the text between the stars.
    QTest::newRow("wildcard found") << "颜色=*白*" << true;
    QTest::newRow("wildcard missing") << "颜色=*黑*" << false;
    QTest::newRow("wildcard != missing") << "颜色!=*黑*" << true;

    // A Chinese name against a word.
    QTest::newRow("word equal") << "颜色=白色" << true;
    QTest::newRow("word !=") << "颜色!=白色" << false;
    QTest::newRow("word != other") << "颜色!=黑色" << true;
    QTest::newRow("word is case-sensitive") << "型号=a1" << false;
    QTest::newRow("word, unknown name") << "材质=铝" << false;

    // Numbers go to the script.
    QTest::newRow(">") << "宽>1000" << true;
    QTest::newRow("< fails") << "宽<1000" << false;
    QTest::newRow("= number") << "宽=1200" << true;
    QTest::newRow("== number") << "宽==1200" << true;
    QTest::newRow("full-width ==") << "宽＝＝1200" << true;
    QTest::newRow("= other number") << "宽=1000" << false;
    QTest::newRow(">=") << "宽>=1200" << true;
    QTest::newRow("arithmetic") << "宽+高>3000" << true;
    QTest::newRow("full-width parentheses") << "（宽+高）*2>6000" << true;
    QTest::newRow("unknown name counts as 0") << "长>0" << false;
    QTest::newRow("unknown name equals 0") << "长=0" << true;
    QTest::newRow("negative value") << "负数<0" << true;
    QTest::newRow("script error") << "宽>)" << false;

    // A range is two comparisons.
    QTest::newRow("range inside") << "1000<宽<1500" << true;
    QTest::newRow("range below") << "1300<宽<1500" << false;
    QTest::newRow("range above") << "100<宽<=1199" << false;

    // != compares the named value, not 0 with the number.
    QTest::newRow("!= other number") << "宽!=1000" << true;
    QTest::newRow("!= same number") << "宽!=1200" << false;
    QTest::newRow("!= 0") << "宽!=0" << true;

    // A name inside a longer name is not replaced there.
    QTest::newRow("longer name after shorter") << "宽+宽度>1400" << true;
    QTest::newRow("longer name first") << "宽度+宽<1400" << false;
    QTest::newRow("shorter name only") << "宽度<宽" << true;

    // A script that never ends is stopped and counts as false.
    QTest::newRow("endless script") << "死循环>1" << false;
    QTest::newRow("endless script, alternative holds") << "死循环>1;宽>1000" << true;
}

void TestConditions::conditionList()
{
    QFETCH(QString, condition);
    QFETCH(bool, holds);
    ConditionEvaluator evaluator;
    evaluator.setTestValues(testValues());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(evaluator.evaluateConditionList(condition), holds);
    // Nothing freezes the window: the endless script is stopped well within this.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The engine is still usable afterwards.
    QCOMPARE(evaluator.evaluateConditionList(QStringLiteral("宽>1000")), true);
}

void TestConditions::substitution_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("result");
    QTest::newRow("names and numbers") << "宽+高*2>3000" << "1200+2000*2>3000";
    QTest::newRow("unknown name") << "长-1" << "0-1";
    QTest::newRow("whole tokens") << "宽度+宽" << "300+1200";
    QTest::newRow("full-width parentheses") << "（宽）" << "(1200)";
    QTest::newRow("== becomes =") << "宽==1200" << "1200=1200";
    QTest::newRow("!=") << "宽!=1" << "1200!=1";
    QTest::newRow("blanks stay") << " 宽 > 1.5e3 " << " 1200 > 1.5e3 ";
    QTest::newRow("values are not replaced again") << "型号+A1" << "A1+0";
}

void TestConditions::substitution()
{
    QFETCH(QString, expression);
    QFETCH(QString, result);
    ConditionEvaluator evaluator;
    evaluator.setTestValues(testValues());
    QCOMPARE(evaluator.substituteTestValues(expression), result);
}

void TestConditions::eventLoopAnswersWhileEvaluating_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("limited");
    // Its outcome depends on the machine's speed; the window must answer
    // either way.
    QTest::newRow("long native call") << "长串>1" << false;
    QTest::newRow("endless script") << "死循环>1" << true;
}

// While a condition is evaluated, the window's timers keep firing and it
// keeps painting.
void TestConditions::eventLoopAnswersWhileEvaluating()
{
    QFETCH(QString, condition);
    QFETCH(bool, limited);
    ConditionEvaluator evaluator;
    evaluator.setTestValues(testValues());
    // The longest time without a tick, from the start to the end.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        longestGap = qMax(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    timer.start();
    clock.start();
    const bool holds = evaluator.evaluateConditionList(condition);
    if (limited)
        QCOMPARE(holds, false);
    longestGap = qMax(longestGap, clock.elapsed() - lastTick);
    timer.stop();
    QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
    QVERIFY2(longestGap < 1000, qPrintable(QString("no tick for %1 ms").arg(longestGap)));
    // Later conditions run as before.
    QCOMPARE(evaluator.evaluateConditionList(QStringLiteral("宽>1000")), true);
    QCOMPARE(evaluator.evaluateConditionList(QStringLiteral("宽+高>3000,颜色=*白*")), true);
}

QTEST_MAIN(TestConditions)
#include "tst_conditions.moc"
