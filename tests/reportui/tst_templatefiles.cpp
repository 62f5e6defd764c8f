/*
 * Runs ReportView's and TemplateFiles' static functions against a program folder built for each
 * row and compares return values, file bytes and dialog texts. Each _data slot supplies the rows
 * for the slot of the same name; in several tables an empty expected string stands for a refusal
 * or for no change. Download tests add a FakeBackend that gives the reply and counts requests, and
 * a DialogAnswerer that collects messages. The toolkit flavour is state shared by the whole
 * process and decides the templates' folder, so tests set it before asking for paths.
 */
#include <QtTest>

#include "dialoganswerer.h"
#include "fakebackend.h"
#include "reportview.h"
#include "templatefiles.h"
#include "tempprogramdir.h"
#include "toolkitflavour.h"

// Where a template's file lives, which names are refused, the two
// rewrites of old template files, and what a download may replace a
// template with.
class TestTemplateFiles : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every row, also when a check failed and left the slot early, so a
    // test that switched to Tivolen can't change the folder the next one expects.
    void cleanup() { Toolkit::setFlavour(Toolkit::Flavour::Casora); }

    // The suffix is matched exactly: "abc.xml" is not given a second .xml, while "a.XML" and
    // "a.txt" count as plain names and get one appended. Dots inside a name are fine, but two in a
    // row, a leading dot or either kind of slash refuse it.
    void pathRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("relative");   // "" = refused
        QTest::newRow("plain") << "abc" << "reports/abc.xml";
        QTest::newRow("with suffix") << "abc.xml" << "reports/abc.xml";
        QTest::newRow("upper-case suffix") << "a.XML" << "reports/a.XML.xml";
        QTest::newRow("other suffix") << "a.txt" << "reports/a.txt.xml";
        QTest::newRow("chinese") << "订单标签" << "reports/订单标签.xml";
        QTest::newRow("blank inside") << "送货 单" << "reports/送货 单.xml";
        QTest::newRow("dot inside") << "v1.2" << "reports/v1.2.xml";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("slash") << "a/b" << "";
        QTest::newRow("backslash") << "a\\b" << "";
        QTest::newRow("parent") << ".." << "";
        QTest::newRow("parent path") << "../config" << "";
        QTest::newRow("dots inside") << "a..b" << "";
        QTest::newRow("leading dot") << ".hidden" << "";
        QTest::newRow("absolute") << "/etc/passwd" << "";
        // Put together from pieces because a plain literal would end at the NUL, leaving just the
        // valid name "a".
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << "";
    }
    void pathRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, relative);
        TempProgramDir prog;
        QCOMPARE(ReportView::reportsDir(), prog.filePath("reports"));
        QCOMPARE(ReportView::isValidTemplateName(name), !relative.isEmpty());
        // The three functions have to agree on a name: a refused one is invalid, has an empty path
        // and doesn't exist as a file.
        QCOMPARE(ReportView::reportFilePath(name), relative.isEmpty() ? QString() : prog.filePath(relative));
        // Asked before the file is written, so that the true answer further down can come from
        // nothing but the new file.
        QVERIFY(!ReportView::reportFileExists(name));
        if (!relative.isEmpty()) {
            QVERIFY(prog.writeFile(relative, "<XReport/>"));
            QVERIFY(ReportView::reportFileExists(name));
        } else {
            QVERIFY(ReportView::invalidNameMessage(name).contains(name));
        }
    }

    void tivolenKeepsItsTemplatesInReport2()
    {
        TempProgramDir prog;
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        QCOMPARE(ReportView::reportsDir(), prog.filePath("report2"));
        QCOMPARE(ReportView::reportFilePath("标签"), prog.filePath("report2/标签.xml"));
    }

    // The rows describe a search for the literal bytes type="sql", not a reading of the XML: a hit
    // inside a comment counts, whereas other letter case or single quotes don't.
    void sqlTemplates_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sql");
        QTest::newRow("sql source") << QByteArray("<datasource id=\"a\" type=\"sql\"/>") << true;
        QTest::newRow("only in a comment") << QByteArray("<!-- type=\"sql\" --><datasource type=\"txt\"/>") << true;
        QTest::newRow("text source") << QByteArray("<datasource id=\"a\" type=\"txt\"/>") << false;
        QTest::newRow("upper case") << QByteArray("<datasource TYPE=\"SQL\"/>") << false;
        QTest::newRow("single quotes") << QByteArray("<datasource type='sql'/>") << false;
    }
    void sqlTemplates()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, sql);
        TempProgramDir prog;
        QVERIFY(!ReportView::isSqlTemplate("t"));   // no file
        prog.writeFile("reports/t.xml", content);
        QCOMPARE(ReportView::isSqlTemplate("t"), sql);
        QCOMPARE(ReportView::isSqlTemplate("t.xml"), sql);
        // This path would lead to the very t.xml that was just found to exist, so false for the
        // SQL row shows that the name itself is refused.
        QVERIFY(!ReportView::isSqlTemplate("../reports/t"));
    }

    // The name must have a delimiter such as a blank, comma, dot or parenthesis on both sides. At
    // the very start or end of the text one side is missing, and a letter, digit, underscore or
    // Chinese character next to it makes it part of a longer name.
    void tempTableRewrite_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");   // "" = no change, answers false
        QTest::newRow("select") << "<s>select * from order_tmp where a=1</s>" << "<s>select * from order_tmp_$P{uid} where a=1</s>";
        // The one comma ends the first name and begins the second, so a match must not use up its
        // delimiter or the second name would be passed over.
        QTest::newRow("comma and parenthesis") << "(order_tmp,order_tmp)" << "(order_tmp_$P{uid},order_tmp_$P{uid})";
        QTest::newRow("qualified") << "x.order_tmp.id" << "x.order_tmp_$P{uid}.id";
        QTest::newRow("chinese around") << "表order_tmp表" << "";
        QTest::newRow("longer names") << " order_tmp2 xorder_tmp order_tmp_7 " << "";
        QTest::newRow("at the start") << "order_tmp x" << "";
        QTest::newRow("at the end") << "x order_tmp" << "";
        QTest::newRow("case") << " ORDER_TMP " << "";
        QTest::newRow("none") << "select 1" << "";
    }
    // The result is stable because the new text puts an underscore right after order_tmp, which is
    // no delimiter; a second run therefore finds nothing and answers false.
    void tempTableRewrite()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        TempProgramDir prog;
        prog.writeFile("reports/t.xml", before.toUtf8());
        const QString path = ReportView::reportFilePath("t");
        QCOMPARE(ReportView::rewriteTempTableSql(path), !after.isEmpty());
        QCOMPARE(QString::fromUtf8(prog.readFile("reports/t.xml")), after.isEmpty() ? before : after);
        // A second run changes nothing.
        QVERIFY(!ReportView::rewriteTempTableSql(path));
        QCOMPARE(QString::fromUtf8(prog.readFile("reports/t.xml")), after.isEmpty() ? before : after);
    }

    // The order_group table decides whether the file is touched at all: group_id is renamed only
    // if a delimited order_group is found too. In the third row order_group lacks a character
    // before it, so the group_id after it stays as well.
    void financeRewrite_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");   // "" = no change, answers false
        QTest::newRow("group table and ids")
            << " select g.group_id, group_id from order_group g where group_id=1 "
            << " select g.finance_group_id, finance_group_id from finance_order_group g where finance_group_id=1 ";
        QTest::newRow("without order_group") << " select group_id from groups " << "";
        QTest::newRow("order_group only at the start") << "order_group group_id " << "";
        QTest::newRow("longer names stay") << " order_group my_group_id group_id2 "
                                           << " finance_order_group my_group_id group_id2 ";
    }
    void financeRewrite()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        TempProgramDir prog;
        prog.writeFile("reports/f.xml", before.toUtf8());
        const QString path = ReportView::reportFilePath("f");
        QCOMPARE(ReportView::rewriteFinanceSql(path), !after.isEmpty());
        QCOMPARE(QString::fromUtf8(prog.readFile("reports/f.xml")), after.isEmpty() ? before : after);
        // After the first run both names follow "finance_", and the underscore before them keeps
        // them from matching again.
        QVERIFY(!ReportView::rewriteFinanceSql(path));
    }

    // The back-end's replies to a template download: only a report
    // definition (or, for a text template, text) replaces the file.
    void downloadReplies_data()
    {
        // Two kinds of failure are told apart: an HTTP error status yields false without a dialog
        // from this call, while status 200 with unusable content also yields the message. The
        // file's suffix picks the content check, .xml needing a report definition and .tpl
        // non-empty text.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QStringList>("messages");
        const QByteArray definition = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<XReport version=\"2.0\" name=\"新\"><details/></XReport>\n";
        const QStringList notATemplate{"下载的内容不是模板文件, 原来的模板 订单 没有改动"};
        QTest::newRow("definition") << "订单.xml" << 200 << definition << true << QStringList();
        // Carries a valid definition, so that the status alone can be the reason for refusing it.
        QTest::newRow("not found") << "订单.xml" << 404 << definition << false << QStringList();
        QTest::newRow("server error page") << "订单.xml" << 500 << QByteArray("<html>error</html>") << false
                                           << QStringList();
        QTest::newRow("HTML page") << "订单.xml" << 200
                                   << QByteArray("<!DOCTYPE html>\n<html><head><title>登录</title></head></html>")
                                   << false << notATemplate;
        QTest::newRow("XHTML page") << "订单.xml" << 200
                                    << QByteArray("<?xml version=\"1.0\"?><html><body>login</body></html>") << false
                                    << notATemplate;
        QTest::newRow("empty body") << "订单.xml" << 200 << QByteArray() << false << notATemplate;
        // The length is given because the bytes contain NULs; without it the array would stop
        // after the third byte.
        QTest::newRow("binary bytes") << "订单.xml" << 200 << QByteArray("\x1f\x8b\x08\0\0\0\0\0\xff\xfe", 10) << false
                                      << notATemplate;
        // The first line takes 39 bytes with its line break, so 60 bytes end 21 into the second,
        // within the version value of the XReport tag. The start looks right, but the XML is
        // incomplete.
        QTest::newRow("cut-off definition") << "订单.xml" << 200 << definition.left(60) << false << notATemplate;
        QTest::newRow("text template") << "订单.tpl" << 200 << QByteArray("<!-- BEGIN {DH} -->\n订单\n<!-- END -->\n")
                                       << true << QStringList();
        QTest::newRow("text template, empty") << "订单.tpl" << 200 << QByteArray() << false << notATemplate;
        QTest::newRow("text template, binary") << "订单.tpl" << 200 << QByteArray("ab\0\xff", 4) << false
                                               << notATemplate;
    }
    void downloadReplies()
    {
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, replaced);
        QFETCH(QStringList, messages);
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        TempProgramDir prog;
        const QByteArray earlier = "<XReport version=\"2.0\" name=\"旧\"/>\n";
        QVERIFY(prog.writeFile("report2/" + file, earlier));
        // On Unix, Qt reports the current user's rights next to the owner's, so both pairs are
        // listed or the comparison at the end would fail. Group read without read for others
        // differs from the usual rights of a new file, which makes a lost setting visible.
        const QFile::Permissions rights = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(prog.filePath("report2/" + file), rights));
        FakeBackend backend;
        backend.setCommand("download_tpl", FakeBackend::text(body, status));
        DialogAnswerer dialogs;
        const bool ok = TemplateFiles::download(backend.url("/index.php?cmd=download_tpl&name=x"),
                                                prog.filePath("report2/" + file));
        QCOMPARE(ok, replaced);
        // One request for every row also means that a failed or refused reply is not asked for
        // again.
        QCOMPARE(backend.requestCount(), 1);
        QCOMPARE(prog.readFile("report2/" + file), replaced ? body : earlier);
        QCOMPARE(dialogs.texts(), messages);
        // Nothing else is left in the folder, and the file keeps its rights.
        QCOMPARE(QDir(prog.filePath("report2")).entryList(QDir::Files | QDir::Hidden), QStringList{file});
        QCOMPARE(QFile::permissions(prog.filePath("report2/" + file)), rights);
    }

    // A name whose file name is longer than the file system takes is
    // refused with a message; nothing is requested or written.
    void overLongNames_data()
    {
        // The limit is 255 bytes for the file name with its suffix, counted in UTF-8. 251 + 4 =
        // 255 just fits and 252 + 4 = 256 doesn't; the Chinese character takes three bytes, so 83
        // * 3 + 4 = 253 fits and 84 * 3 + 4 = 256 doesn't.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        QTest::newRow("251 bytes and .xml") << QString(251, 'a') << true;
        QTest::newRow("252 bytes and .xml") << QString(252, 'a') << false;
        QTest::newRow("83 chinese and .xml") << QString(83, QChar(0x5355)) << true;
        QTest::newRow("84 chinese and .xml") << QString(84, QChar(0x5355)) << false;
    }
    void overLongNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        TempProgramDir prog;
        FakeBackend backend;
        backend.setCommand("download_tpl", FakeBackend::text("<XReport version=\"2.0\"/>"));
        DialogAnswerer dialogs;
        const QString path = TemplateFiles::checkedPath(name, nullptr);
        QCOMPARE(path.isEmpty(), !fits);
        QCOMPARE(dialogs.texts(), fits ? QStringList() : QStringList{"模板名称太长: " + name});
        // Emptied so that the next comparison sees only what download() itself reports.
        dialogs.clear();
        // Called even when checkedPath() has refused: download() must make the same check on its
        // own, with only the path to take the name from, and before any request goes out.
        const bool ok = TemplateFiles::download(backend.url("/index.php?cmd=download_tpl"), ReportView::reportFilePath(name));
        QCOMPARE(ok, fits);
        QCOMPARE(backend.requestCount(), fits ? 1 : 0);
        QCOMPARE(dialogs.texts(), fits ? QStringList() : QStringList{"模板名称太长: " + name});
        QCOMPARE(prog.exists("reports/" + name + ".xml"), fits);
    }

    // Tivolen quits (QCoreApplication::exit) while the template download
    // waits for a slow back-end: the template stays as it was. The end of
    // the program shuts its network down, so this runs in a process of its
    // own (quitDuringDownloadChild).
    void quitDuringDownloadKeepsTemplate()
    {
        QProcess child;
        // Starts from a copy of the parent's environment, since the child needs the same library
        // and display settings to run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVERN_QUIT_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // A slot's name as argument makes Qt Test run that slot alone in the child.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("quitDuringDownloadChild")});
        // Well above the child's own 30-second guard, so a hanging download is reported by the
        // child with its output.
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // A skipped slot ends with exit code 0 too, so the PASS line is needed to prove that the
        // child did the work.
        QVERIFY2(output.contains("PASS   : TestTemplateFiles::quitDuringDownloadChild()"), output.constData());
    }
    void quitDuringDownloadChild()
    {
        if (qEnvironmentVariableIsEmpty("TALVERN_QUIT_CHILD"))
            QSKIP("runs in the process that quitDuringDownloadKeepsTemplate starts");
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        TempProgramDir prog;
        const QByteArray earlier = "<XReport version=\"2.0\" name=\"旧\"/>\n";
        QVERIFY(prog.writeFile("report2/订单.xml", earlier));
        FakeBackend backend;
        FakeBackend::Reply stalled;
        stalled.stall = true;
        backend.setCommand("download_tpl", stalled);
        // Queued, so exit() is called from the event loop after the signal has been delivered, not
        // in the middle of the back-end's handling of the request.
        connect(&backend, &FakeBackend::requestReceived, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        QTimer guard;
        guard.setSingleShot(true);
        // If no request ever arrives, this ends exec() with 1, and the comparison with 0 fails
        // where the test would otherwise hang.
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(30000);
        // An int instead of a bool keeps three outcomes apart: -1 for a download that never
        // returned, 0 for refused and 1 for done.
        int result = -1;
        DialogAnswerer dialogs;
        // Started from within exec(), because exit() only acts on a loop that is running. The
        // locals captured by reference stay valid, as exec() returns before they go out of scope.
        QTimer::singleShot(0, &backend, [&] {
            result = TemplateFiles::download(backend.url("/index.php?cmd=download_tpl&name=订单"),
                                             prog.filePath("report2/订单.xml"));
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(result, 0);
        QCOMPARE(prog.readFile("report2/订单.xml"), earlier);
        QCOMPARE(QDir(prog.filePath("report2")).entryList(QDir::Files | QDir::Hidden), QStringList{"订单.xml"});
    }

    void rewritesOfMissingOrReadOnlyFiles()
    {
        TempProgramDir prog;
        QVERIFY(!ReportView::rewriteTempTableSql(prog.filePath("reports/none.xml")));
        QVERIFY(!ReportView::rewriteFinanceSql(prog.filePath("reports/none.xml")));
        prog.writeFile("reports/r.xml", " order_tmp ");
        // The folder loses its write right, not r.xml, and the expected answer follows the folder:
        // a rewrite counts on being able to write there, not just on a writable file.
        QFile::setPermissions(prog.filePath("reports"), QFile::ReadOwner | QFile::ExeOwner);
        // root writes anyway; only a user whose write is refused gets false.
        const bool writable = QFileInfo(prog.filePath("reports")).isWritable();
        QCOMPARE(ReportView::rewriteTempTableSql(prog.filePath("reports/r.xml")), writable);
        // Given back because r.xml can't be deleted from a folder without write access.
        QFile::setPermissions(prog.filePath("reports"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

// Supplies the application object that qApp, exec() and applicationFilePath() rely on, and reads
// the slot name given to the child. The moc include has to follow the class, since its Q_OBJECT
// stands in a .cpp file.
QTEST_MAIN(TestTemplateFiles)
#include "tst_templatefiles.moc"
