// The command-line report runner: exit codes, page count, parameters,
// error messages.

#include "rendertest.h"
#include "testsuites.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace RenderTest;

// Starts the runner as a separate process, so the tests see what a shell script would see: exit
// code, standard output and standard error.
class TestRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exitCodes_data();
    void exitCodes();
    void parameterReachesReport();
    void textOutputWithTemplate();

private:
    int run(const QStringList &args, QString *out = nullptr, QString *err = nullptr);
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestRunner::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Returns the runner's exit code, or a negative number that the runner's own codes 0, 1 and 2
// cannot be mistaken for: -100 when it did not start or finish within 60 seconds, -101 when it
// crashed. After -100 the two strings are left as they were.
int TestRunner::run(const QStringList &args, QString *out, QString *err)
{
    QProcess p;
    p.start(binDir() + "/xreport-run", args);
    if (!p.waitForFinished(60000))
        return -100;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -101;
}

// The rows show three codes: 0 for a finished report, 1 for a report that failed while running, 2
// for a command line that cannot be used.
void TestRunner::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("three pages") << QStringList{"-o", "pdf", "-f", "@/o.pdf", fixture("orders.xml")} << 0 << "3"
                                 << "";
    QTest::newRow("no data source") << QStringList{"-o", "pdf", "-f", "@/o.pdf", fixture("fail_nodatasource.xml")}
                                    << 1 << "" << "No datasource is defined.";
    QTest::newRow("unknown kind") << QStringList{"-o", "fax", "-f", "@/o", fixture("orders.xml")} << 2 << ""
                                  << "Unknown output kind: fax";
    QTest::newRow("no definition") << QStringList{"-o", "pdf", "-f", "@/o.pdf"} << 2 << "" << "usage:";
    QTest::newRow("bad parameter") << QStringList{"-o", "pdf", "-f", "@/o.pdf", "-p", "novalue", fixture("orders.xml")}
                                   << 2 << "" << "Invalid parameter: novalue";
    // The report asks for the parameter "copies" and the command line does not supply it. With
    // nobody to answer, the run ends as if the user had cancelled, instead of waiting.
    QTest::newRow("interactive parameter without a screen")
        << QStringList{"-o", "pdf", "-f", "@/o.pdf", fixture("param.xml")} << 1 << ""
        << "Parameter copies input is cancelled by the user.";
    QTest::newRow("connection without driver")
        << QStringList{"-o", "pdf", "-f", "@/o.pdf", "-c", "name=x,driver=QNOSUCH", fixture("orders.xml")} << 1 << ""
        << "SQL driver QNOSUCH is not available.";
}

void TestRunner::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // QtTest calls the data function before init(), so the rows cannot name the folder yet and
    // write "@" for it. Just a leading "@" is replaced: "@/o.pdf" becomes o.pdf in the current
    // folder, while fixture paths stay unchanged.
    args.replaceInStrings(QRegularExpression("^@"), m_dir->path());
    QString stdOut;
    QString stdErr;
    QCOMPARE(run(args, &stdOut, &stdErr), code);
    if (!out.isEmpty())
        QCOMPARE(stdOut, out);
    QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
}

void TestRunner::parameterReachesReport()
{
    // The definition declares "title" itself; a parameter the definition
    // lacks reaches the report from the command line.
    const QString def = m_dir->filePath("p.xml");
    QVERIFY(writeFile(def, "<XReport version='2.0'><datasources><datasource id='d' type='txt'>x</datasource></datasources>"
                           "<details><detail datasource='d' height='8'><items><field id='f' ftype='par' posX='0' "
                           "posY='0' width='80' height='6'>who</field></items></detail></details></XReport>"));
    const QString pdf = m_dir->filePath("p.pdf");
    QString out;
    // The arguments go to the process as a list and not through a shell, so the space in "Hello
    // there" needs no quoting and the value arrives whole.
    QCOMPARE(run({"-o", "pdf", "-f", pdf, "-p", "who=Hello there", def}, &out), 0);
    QCOMPARE(out, QString("1"));
    QCOMPARE(pdfLines(pdf), QStringList{"Hello there"});
}

void TestRunner::textOutputWithTemplate()
{
    const QString tpl = m_dir->filePath("t.tpl");
    // The detail block is written once per row, so the three rows of the fixture give the three
    // lines "a", "b" and "c".
    QVERIFY(writeFile(tpl, "<!-- BEGIN {D.Detail1} -->\n$D{ds.col0}\n<!-- END -->\n"));
    const QString txt = m_dir->filePath("t.txt");
    QCOMPARE(run({"--output", "text", "--file", txt, "--template", tpl, fixture("text3.xml")}), 0);
    QCOMPARE(readFile(txt), QString("a\nb\nc\n"));
    QString err;
    // A template file that does not exist counts as a failed report with code 1, not as a wrong
    // command line with code 2.
    QCOMPARE(run({"-o", "text", "-f", txt, "-t", m_dir->filePath("none.tpl"), fixture("text3.xml")}, nullptr, &err), 1);
    QVERIFY(err.contains("Invalid text output template."));
}

int runRunnerTests(int argc, char **argv)
{
    TestRunner t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_runner.moc"
