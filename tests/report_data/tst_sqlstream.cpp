// SQL sources over a driver that cannot count rows (SQLite) read their query
// forward and keep only the last rows read. They must answer every cursor
// operation as the scrollable query does: the same sequences of operations
// run on a streaming source and on a scrollable one over the same table,
// and every answer, position and value is compared; and reports print the
// same pages either way. A report that steps back a row for its group
// footers and page breaks never runs the statement twice; one that goes
// back further (a row addressed by number) still gets the right rows.

#include "datatest.h"
#include "testdb.h"

#include "xreport.h"
#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportsqldatasource.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QStringList g_sqlLines;
QtMessageHandler g_previousHandler = nullptr;

void keepSqlLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && qstrcmp(context.category, "talvern.report.sql") == 0)
        g_sqlLines << text;
    else if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Collects the SQL source's debug lines while it lives.
struct SqlLog {
    SqlLog()
    {
        g_sqlLines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("talvern.report.sql.debug=true"));
        g_previousHandler = qInstallMessageHandler(keepSqlLine);
    }
    ~SqlLog()
    {
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::setFilterRules(QString());
    }
    int reruns() const { return g_sqlLines.filter(QStringLiteral("runs again")).size(); }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Rows i = 0..count-1: v = i * 10, name "r<i>", grp = i / 7.
bool makeTable(const QString &file, int count)
{
    QStringList statements{QStringLiteral("create table t (v int, name text, grp int)")};
    for (int i = 0; i < count; ++i)
        statements << QStringLiteral("insert into t values (%1, 'r%2', %3)").arg(i * 10).arg(i).arg(i / 7);
    return TestDb::makeSqliteFile(file, statements);
}

} // namespace

class TestSqlStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAnswersAsScrollable_data();
    void sameAnswersAsScrollable();
    void reportsOverSqlite_data();
    void reportsOverSqlite();

private:
    std::unique_ptr<XReportSQLDataSource> source(XReportDef &def, const QString &file, const QString &connection,
                                                 bool scrollable);
    QString runPdf(const QString &definition, bool scrollable, QString *error);

    QTemporaryDir m_dir;
};

void TestSqlStream::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

std::unique_ptr<XReportSQLDataSource> TestSqlStream::source(XReportDef &def, const QString &file,
                                                            const QString &connection, bool scrollable)
{
    auto ds = std::make_unique<XReportSQLDataSource>();
    ds->setID(QStringLiteral("t"));
    ds->setConnectionID(connection);
    ds->setConnectionMode(XReportSQLDataSource::External);
    ds->setDriver(QStringLiteral("QSQLITE"));
    ds->setDatabase(file);
    ds->setSourceText(QStringLiteral("select v, name from t order by v"));
    ds->setScrollable(scrollable);
    ds->setErrorHandler(def.error());
    return ds;
}

void TestSqlStream::sameAnswersAsScrollable_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("reportLike");
    for (int rows : {0, 1, 2, 5, 17, 60}) {
        QTest::addRow("%d rows, a report's steps", rows) << rows << true;
        QTest::addRow("%d rows, any steps", rows) << rows << false;
    }
}

void TestSqlStream::sameAnswersAsScrollable()
{
    QFETCH(int, rows);
    QFETCH(bool, reportLike);
    const QString file = m_dir.filePath(QStringLiteral("t%1.db").arg(rows));
    if (!QFile::exists(file))
        QVERIFY(makeTable(file, rows));

    XReportDef def;
    const auto streamed = source(def, file, QStringLiteral("a"), false);
    const auto scrolled = source(def, file, QStringLiteral("b"), true);
    QVERIFY2(streamed->open(), qPrintable(def.error()->errorMsg()));
    QVERIFY2(scrolled->open(), qPrintable(def.error()->errorMsg()));
    QVERIFY(streamed->isStreaming());
    QVERIFY(!scrolled->isStreaming());

    // A report's steps: mostly forward, looking ahead, a step or two back
    // (group footers, page breaks) and starting over after a new query.
    // Any steps: also jumps to any row, the first and the last.
    QRandomGenerator random(quint32(rows * 2 + reportLike));
    QStringList trail;
    for (int i = 0; i < 3000; ++i) {
        const int pick = int(random.bounded(100));
        QString op;
        int row = 0;
        if (reportLike) {
            op = pick < 55 ? "next" : pick < 70 ? "hasNext" : pick < 85 ? "previous" : pick < 95 ? "value" : "requery";
        } else {
            op = pick < 30 ? "next" : pick < 45 ? "previous" : pick < 55 ? "hasNext" : pick < 65 ? "first"
                 : pick < 72 ? "last" : pick < 90 ? "seek" : "value";
            row = int(random.bounded(rows + 6)) - 3;
        }
        trail << (op == QLatin1String("seek") ? QStringLiteral("seek(%1)").arg(row) : op);
        auto apply = [&op, row](XReportSQLDataSource *ds) {
            if (op == QLatin1String("next"))
                return ds->next();
            if (op == QLatin1String("previous"))
                return ds->previous();
            if (op == QLatin1String("hasNext"))
                return ds->hasNext();
            if (op == QLatin1String("first"))
                return ds->first();
            if (op == QLatin1String("last"))
                return ds->last();
            if (op == QLatin1String("seek"))
                return ds->seek(row);
            if (op == QLatin1String("requery"))
                return ds->reQuery() && ds->first();
            return false;
        };
        const bool a = apply(streamed.get());
        const bool b = apply(scrolled.get());
        const QString where = trail.mid(qMax(0, trail.size() - 8)).join(QLatin1Char(' '));
        QVERIFY2(a == b, qPrintable(where));
        QVERIFY2(streamed->isValid() == scrolled->isValid(), qPrintable(where));
        bool okA = false;
        bool okB = false;
        const QVariant va = streamed->value(0, &okA, -1);
        const QVariant vb = scrolled->value(0, &okB, -1);
        QVERIFY2(okA == okB && va == vb && va.isValid() == vb.isValid(),
                 qPrintable(where + QStringLiteral(": %1 / %2").arg(va.toString(), vb.toString())));
        if (op == QLatin1String("value")) {
            QCOMPARE(streamed->value(QStringLiteral("name"), &okA, -1), scrolled->value(QStringLiteral("name"), &okB, -1));
            QCOMPARE(streamed->value(7, &okA, -1), scrolled->value(7, &okB, -1));
        }
    }
    QVERIFY(def.error()->errorMsg().isEmpty());
    // A report's steps never go back so far that the statement runs again.
    if (reportLike)
        QVERIFY(streamed->isStreaming());
    QCOMPARE(streamed->rowCount(), scrolled->rowCount());
    QCOMPARE(streamed->columnCount(), 2);
    QCOMPARE(streamed->columnName(1), QStringLiteral("name"));
    QCOMPARE(streamed->columnIndex(QStringLiteral("name")), 1);
    QVERIFY(streamed->close());
    QVERIFY(scrolled->close());
}

namespace {

// Runs every SQL source of the report as a scrollable query: the reference.
class ScrollableReport : public XReport
{
public:
    explicit ScrollableReport(bool scrollable)
        : m_scrollable(scrollable)
    {
    }

protected:
    void definitionLoaded(XReportDef *def) override
    {
        for (XReportDataSource *ds : def->dataSources()) {
            if (auto *sql = qobject_cast<XReportSQLDataSource *>(ds))
                sql->setScrollable(m_scrollable);
        }
    }

private:
    bool m_scrollable;
};

} // namespace

QString TestSqlStream::runPdf(const QString &definition, bool scrollable, QString *error)
{
    const QString defFile = m_dir.filePath(QStringLiteral("report.xml"));
    const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
    QFile::remove(pdf);
    if (!writeFile(defFile, definition.toUtf8()))
        return QString();
    ScrollableReport report(scrollable);
    report.setReportSource(XReportSource::File);
    report.setReportFile(defFile);
    const bool ok = report.runReportToPdf(pdf);
    *error = report.lastErrorMsg();
    if (!ok)
        return QString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(30000) || text.exitCode() != 0)
        return QString();
    return QString::fromUtf8(text.readAllStandardOutput());
}

void TestSqlStream::reportsOverSqlite_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("rerun");
    // Group footers step back a row each, and a short page makes bands
    // move to the next page with the row they belong to.
    QTest::newRow("groups and page breaks") << QString() << false;
    // The page header shows rows of a second source by number, one far on
    // and one near the start: going back to the near one after the far one
    // makes that source run its statement again.
    QTest::newRow("rows by number")
        << QStringLiteral("<field id=\"far\" posX=\"45\" posY=\"0\" width=\"20\" height=\"5\">u.name,40</field>"
                          "<field id=\"near\" posX=\"70\" posY=\"0\" width=\"20\" height=\"5\">u.name,2</field>")
        << true;
}

void TestSqlStream::reportsOverSqlite()
{
    QFETCH(QString, extra);
    QFETCH(bool, rerun);
    const QString db = m_dir.filePath(QStringLiteral("report.db"));
    if (!QFile::exists(db))
        QVERIFY(makeTable(db, 150));
    auto source = [&db](const QString &id) {
        return QStringLiteral("<datasource id=\"%1\" type=\"sql\" connection=\"external\" driver=\"QSQLITE\" "
                              "connID=\"stream\" database=\"%2\">select v, name, grp from t order by v</datasource>")
            .arg(id, db.toHtmlEscaped());
    };
    const QString definition = DataTest::report(QStringLiteral(R"(
  <options><pagesize>A6</pagesize><fontname>Liberation Sans</fontname><fontsize>8</fontsize></options>
  <datasources>%1</datasources>
  <pageheader height="8"><label id="h" posX="0" posY="0" width="40" height="5">Rows</label>%2</pageheader>
  <pagefooter height="6"><field id="p" ftype="sys" posX="60" posY="0" width="20" height="5">pageno</field></pagefooter>
  <details>
    <detail id="d" datasource="t" height="5">
      <items>
        <field id="v" posX="0" posY="0" width="20" height="5">t.v</field>
        <field id="n" posX="25" posY="0" width="30" height="5">t.name</field>
      </items>
      <groups>
        <group id="g" groupExp="t.grp">
          <groupheader height="9"><field id="gh" posX="0" posY="0" width="40" height="5">t.grp</field></groupheader>
          <groupfooter height="9"><label id="gf" posX="0" posY="0" width="40" height="5">end of group</label></groupfooter>
        </group>
      </groups>
    </detail>
  </details>)")
                                                         .arg(source("t") + source("u"), extra));

    QString error;
    QString streamed;
    int reruns = 0;
    {
        SqlLog log;
        streamed = runPdf(definition, false, &error);
        reruns = log.reruns();
    }
    QVERIFY2(!streamed.isEmpty(), qPrintable(error));
    const QString scrolled = runPdf(definition, true, &error);
    QVERIFY2(!scrolled.isEmpty(), qPrintable(error));
    // The same pages, row for row.
    QCOMPARE(streamed, scrolled);
    QVERIFY(streamed.contains(QStringLiteral("r149")));
    QCOMPARE(streamed.count(QStringLiteral("end of group")), 22);
    QVERIFY2(streamed.count(QLatin1Char('\f')) > 5, "the report needs several pages");
    QCOMPARE(reruns > 0, rerun);
}

int runSqlStreamTests(int argc, char **argv)
{
    TestSqlStream test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sqlstream.moc"
