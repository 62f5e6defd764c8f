// The date-scope rules of the main window, computed from a given "today".
#include "datescope.h"

#include <QTest>

// Checks the list of date entries and the range that each entry yields. "Today" is handed in as an
// argument, so results never depend on the clock and border cases such as a leap day or New Year
// can be pinned down. QtTest calls rules() once for each row that rules_data() adds, and both ends
// of an expected range are inclusive.
class TestDateScope : public QObject
{
    Q_OBJECT

private slots:
    void entries();
    void rules_data();
    void rules();
};

void TestDateScope::entries()
{
    // The order counts as well as the wording, since list equality compares position by position.
    QCOMPARE(DateScope::entries(),
             QStringList({"今天", "近3天", "过去7天", "这个月1号到今天", "上个月", "上2个月", "今年开始到今天",
                          "去年开始到今天", "指定某天..."}));
}

void TestDateScope::rules_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("picked");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");

    // A default QDate is invalid and stands for "no day picked".
    const QDate none;
    QTest::newRow("today") << "今天" << QDate(2024, 5, 17) << none << QDate(2024, 5, 17) << QDate(2024, 5, 17);
    // Today is one of the three days, so the start is today minus 2: 27 February in 2024 because
    // of the 29th, 26 February in 2023.
    QTest::newRow("3 days, leap March") << "近3天" << QDate(2024, 3, 1) << none << QDate(2024, 2, 27) << QDate(2024, 3, 1);
    QTest::newRow("3 days, plain March") << "近3天" << QDate(2023, 3, 1) << none << QDate(2023, 2, 26) << QDate(2023, 3, 1);
    // Here the start is today minus 7, so 3 January reaches back to 27 December.
    QTest::newRow("7 days, new year") << "过去7天" << QDate(2024, 1, 3) << none << QDate(2023, 12, 27) << QDate(2024, 1, 3);
    QTest::newRow("month start") << "这个月1号到今天" << QDate(2024, 2, 29) << none << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("month start on the 1st") << "这个月1号到今天" << QDate(2024, 7, 1) << none << QDate(2024, 7, 1) << QDate(2024, 7, 1);
    QTest::newRow("last month, January") << "上个月" << QDate(2024, 1, 15) << none << QDate(2023, 12, 1) << QDate(2023, 12, 31);
    QTest::newRow("last month, leap March") << "上个月" << QDate(2024, 3, 31) << none << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("last month, plain March") << "上个月" << QDate(2023, 3, 10) << none << QDate(2023, 2, 1) << QDate(2023, 2, 28);
    // Two whole calendar months before the current one; the day of the month in "today" plays no
    // part.
    QTest::newRow("two months, January") << "上2个月" << QDate(2024, 1, 5) << none << QDate(2023, 11, 1) << QDate(2023, 12, 31);
    QTest::newRow("two months, February") << "上2个月" << QDate(2024, 2, 10) << none << QDate(2023, 12, 1) << QDate(2024, 1, 31);
    QTest::newRow("two months, leap March") << "上2个月" << QDate(2024, 3, 20) << none << QDate(2024, 1, 1) << QDate(2024, 2, 29);
    QTest::newRow("year start") << "今年开始到今天" << QDate(2024, 12, 31) << none << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    QTest::newRow("last year start") << "去年开始到今天" << QDate(2024, 1, 1) << none << QDate(2023, 1, 1) << QDate(2024, 1, 1);
    QTest::newRow("picked day") << "指定某天..." << QDate(2024, 5, 17) << QDate(2020, 2, 29) << QDate(2020, 2, 29) << QDate(2020, 2, 29);
    QTest::newRow("calendar cancelled") << "指定某天..." << QDate(2024, 5, 17) << none << QDate(2024, 5, 17) << QDate(2024, 5, 17);
    QTest::newRow("unknown entry") << "明天" << QDate(2024, 5, 17) << none << QDate(2024, 5, 17) << QDate(2024, 5, 17);
    // The trailing blank makes this an unknown entry, which falls back to today. Matched by its
    // beginning, it would start on 15 May.
    QTest::newRow("3 days needs the whole text") << "近3天 " << QDate(2024, 5, 17) << none << QDate(2024, 5, 17) << QDate(2024, 5, 17);
}

void TestDateScope::rules()
{
    QFETCH(QString, entry);
    QFETCH(QDate, today);
    QFETCH(QDate, picked);
    const DateScope::Range range = DateScope::rangeFor(entry, today, picked);
    // QTEST compares with the column of that name in the current row.
    QTEST(range.from, "from");
    QTEST(range.to, "to");
}

QTEST_GUILESS_MAIN(TestDateScope)
#include "tst_orders_datescope.moc"
