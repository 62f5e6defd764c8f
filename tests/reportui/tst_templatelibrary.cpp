/*
 * Drives the template library window against a fake portal and checks what the user and the portal
 * would see. A test starts with a FrontEndFixture, which holds the backend and the local reports
 * folder, and then opens the window, usually through Library. Routes and dialog answers must be in
 * place before a slot is invoked, because the slot runs through its dialogs and requests before
 * the call returns. The checks then read the recorded requests, the dialogs seen, the table cells
 * and the files left in the folder. The fixture is declared first so that it outlives the window
 * using its backend.
 */
#include <QtTest>

#include "dialoganswerer.h"
#include "frontendfixture.h"
#include "json.h"
#include "menuanswerer.h"
#include "reportlibdlg.h"
#include "reportlibview.h"
#include "smalldisk.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// Three kinds of row in one list: a complete one, one with an empty note, and a bare number that
// is no object. The number still takes a table row, with empty text in its cells, so a loaded list
// counts 3 and not 2.
const QByteArray kRows = R"([
    {"name":"a","author":"王工","create_time":"2020-05-01","note":"门"},
    {"name":"送货单","author":"li","create_time":"2021-01-02","note":""},
    7
])";

// The login form filled in and confirmed, as the engineer does it.
void answerLogin(DialogAnswerer &dialogs, const QString &user, const QString &password)
{
    // The lambda runs later, when the dialog opens, so it copies the name and password instead of
    // referring to arguments that are gone by then. The three object names must match those in the
    // login form, as findChild gives null for an unknown one and the result is used unchecked.
    dialogs.custom([=](QWidget *dlg) {
        dlg->findChild<QLineEdit *>(QStringLiteral("leUsername"))->setText(user);
        dlg->findChild<QLineEdit *>(QStringLiteral("lePassword"))->setText(password);
        dlg->findChild<QPushButton *>(QStringLiteral("pbOk"))->click();
    });
}

QStringList column(const QTableWidget *table, int col)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, col) ? table->item(row, col)->text() : QStringLiteral("<none>"));
    return texts;
}

void clickRow(ReportLibView *view, int row)
{
    // visualItemRect answers in viewport coordinates and an item view takes its mouse events on
    // the viewport, so both the point and the click use it. The row needs an item in column 0 and
    // has to be in view.
    const QPoint at = view->visualItemRect(view->item(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// A library window for "orders" whose rows have arrived.
struct Library {
    // The list route is set before the dialog is created, so the request finds these rows whether
    // creating or showing the window sends it. The name "orders" is what the portal later receives
    // as app_key.
    explicit Library(FrontEndFixture &f, const QByteArray &rows = kRows)
    {
        f.backend.setRoute(QStringLiteral("appReportLib/list"), FakeBackend::json(rows));
        dlg.reset(new ReportLibDlg(QStringLiteral("orders")));
        view = dlg->view();
        dlg->show();
    }
    // Runs the event loop until the count fits or five seconds have passed. The count is looked at
    // first, so a table that already has n rows returns true without any reply having come.
    bool waitForRows(int n) { return QTest::qWaitFor([&] { return view->rowCount() == n; }, 5000); }
    // The three rows of kRows are there and the engineer is logged in.
    bool readyAndLoggedIn(FrontEndFixture &f, DialogAnswerer &dialogs)
    {
        // Failure is returned for the caller's QVERIFY to report, since a QVERIFY in a helper
        // would leave only the helper and not the test. Without the rows there would be no row 0
        // for the login step to work on.
        if (!waitForRows(3))
            return false;
        loggedIn(f, dialogs);
        return true;
    }
    // Logs in by way of a real command, so the view keeps the login just as it would in use. It
    // needs a row 0, and it leaves that row current.
    void loggedIn(FrontEndFixture &f, DialogAnswerer &dialogs)
    {
        // Any guarded action logs in; a note that is cancelled sends nothing else.
        f.backend.setRoute(QStringLiteral("appReportLib/login"), FakeBackend::text("yes"));
        // Answers are used in the order they are queued: the login form comes first, then the note
        // input, which is rejected.
        answerLogin(dialogs, QStringLiteral("eng"), QStringLiteral("pw"));
        dialogs.reject();
        view->setCurrentCell(0, 0);
        QMetaObject::invokeMethod(view, "doSetNote");
        // Dialogs and requests of the login are forgotten here. Tests that call this can therefore
        // count from zero, and one dialog or no request afterwards refers to their own command
        // alone.
        dialogs.clear();
        f.backend.clearRequests();
    }
    // The dialog is owned here and goes with the struct; view is only borrowed from it and must
    // not be used after dlg is gone.
    QScopedPointer<ReportLibDlg> dlg;
    ReportLibView *view = nullptr;
};

} // namespace

// The shared template library against the fake portal: its rows, the
// engineer's login, adding, the guarded commands, downloads and the road
// into the own template list.
class TestTemplateLibrary : public QObject
{
    Q_OBJECT
private slots:
    // Opening the window is enough to fetch the list: exactly one request goes out, carrying the
    // name given to the dialog. The last value in each expected column belongs to the list entry
    // that is a plain number.
    void rowsComeFromThePortal()
    {
        FrontEndFixture f;
        Library lib(f);
        QCOMPARE(lib.dlg->windowTitle(), QStringLiteral("报表模板库"));
        QVERIFY(lib.waitForRows(3));
        QCOMPARE(column(lib.view, 0), QStringList({"a", "送货单", ""}));
        QCOMPARE(column(lib.view, 1), QStringList({"王工", "li", ""}));
        QCOMPARE(column(lib.view, 2), QStringList({"2020-05-01", "2021-01-02", ""}));
        QCOMPARE(column(lib.view, 3), QStringList({"门", "", ""}));
        const auto list = f.routeRequests(QStringLiteral("appReportLib/list"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().path, QStringLiteral("/appindex/index.php"));
        QCOMPARE(list.first().queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));

        // A refresh empties the table at once; the rows come back with the reply.
        f.backend.setRoute(QStringLiteral("appReportLib/list"),
                           [] { FakeBackend::Reply r = FakeBackend::json(kRows); r.delayMs = 300; return r; }());
        // The reply is held back for 300 ms, so the rows cannot be back when the next line counts
        // them. Having seen the table at 0 also proves that the three rows found afterwards are
        // new ones and not the old ones left standing.
        QMetaObject::invokeMethod(lib.view, "refresh");
        QCOMPARE(lib.view->rowCount(), 0);
        QVERIFY(lib.waitForRows(3));
    }

    // Qt Test calls the _data function first and then runs the test of the same name once for each
    // row added here, with a fresh fixture each time.
    void unreadableListLeavesTheTableEmpty_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // This reply has status 200, so only parsing the body can show that it is no list.
        QTest::newRow("not json") << QByteArray("<html>error</html>") << 200;
        QTest::newRow("server error") << QByteArray() << 500;
        // A valid list with nothing in it has to look the same to the user as the two failures: no
        // rows and no message.
        QTest::newRow("empty array") << QByteArray("[]") << 200;
    }
    void unreadableListLeavesTheTableEmpty()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        FrontEndFixture f;
        DialogAnswerer dialogs;
        f.backend.setRoute(QStringLiteral("appReportLib/list"), FakeBackend::text(body, status));
        ReportLibDlg dlg(QStringLiteral("orders"));
        dlg.show();
        // The table is empty before and after the reply, so its row count cannot be waited for.
        // The test waits for the request to arrive and then gives the reply 100 ms to be handled;
        // checking sooner would pass even if a bad body added rows later.
        QVERIFY(f.backend.waitForRequests(1));
        QTest::qWait(100);
        QCOMPARE(dlg.view()->rowCount(), 0);
        QCOMPARE(dialogs.count(), 0);
    }

    // Follows one login through two additions, checking on the way the login query, the local
    // copy, the upload and the new table row. The second addition shows that the login is kept and
    // that a taken name is changed.
    void loginOnceThenAddTemplates()
    {
        FrontEndFixture f;
        Library lib(f);
        QVERIFY(lib.waitForRows(3));
        f.backend.setRoute(QStringLiteral("appReportLib/login"), FakeBackend::text("yes"));
        f.backend.setRoute(QStringLiteral("appReportLib/uploadTpl"), FakeBackend::text("ok"));
        // The ampersand and the Chinese characters test the encoding of the query. Sent raw, the
        // "&" would end the parameter and the portal would read p as "s3cr"; the comparison below
        // expects the whole text back.
        const QString password = QStringLiteral("s3cr&t密码");
        const QString first = f.outsideFile(QStringLiteral("invoice.old.xml"), "<XReport name=\"invoice\"/>");
        const QString second = f.outsideFile(QStringLiteral("a.xml"), "<XReport name=\"a\"/>");

        // Capturing starts before the login, so the log lines written while the password is in use
        // are among those searched at the end.
        LogCapture log;
        DialogAnswerer dialogs;
        // The login form must be queued before the file choice, since the command asks for them in
        // that order; the titles checked below confirm it.
        answerLogin(dialogs, QStringLiteral("工程师"), password);
        dialogs.chooseFile(first);
        QMetaObject::invokeMethod(lib.view, "doAdd");

        QCOMPARE(dialogs.seen().at(0).title, QStringLiteral("Brenwick工程师验证"));
        QCOMPARE(dialogs.seen().at(1).title, QStringLiteral("导入模板文件"));
        const auto login = f.routeRequests(QStringLiteral("appReportLib/login"));
        QCOMPARE(login.size(), 1);
        QCOMPARE(login.first().method, QByteArray("GET"));
        QCOMPARE(login.first().queryValue(QStringLiteral("u")), QStringLiteral("工程师"));
        QCOMPARE(login.first().queryValue(QStringLiteral("p")), password);

        // Copied into reports/ under its base name, uploaded with the user name, listed dated today.
        QCOMPARE(f.readTemplate(QStringLiteral("invoice")), QByteArray("<XReport name=\"invoice\"/>"));
        auto uploads = f.routeRequests(QStringLiteral("appReportLib/uploadTpl"));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().method, QByteArray("POST"));
        QCOMPARE(uploads.first().path, QStringLiteral("/appindex/index.php"));
        QCOMPARE(uploads.first().queryValue(QStringLiteral("name")), QStringLiteral("invoice"));
        QCOMPARE(uploads.first().queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));
        QCOMPARE(uploads.first().queryValue(QStringLiteral("username")), QStringLiteral("工程师"));
        // The upload carries its details in the query and the file itself in the multipart body,
        // next to a fixed action field.
        QCOMPARE(uploads.first().multipartValue(QStringLiteral("sfile")), QByteArray("<XReport name=\"invoice\"/>"));
        QCOMPARE(uploads.first().multipartValue(QStringLiteral("action")), QByteArray("file_upload"));
        // The new row goes to the end: three rows were loaded, so it has index 3, and the next
        // addition gets index 4. It is filled in locally, as no second list request is awaited.
        QCOMPARE(lib.view->rowCount(), 4);
        QCOMPARE(lib.view->item(3, 0)->text(), QStringLiteral("invoice"));
        QCOMPARE(lib.view->item(3, 1)->text(), QStringLiteral("工程师"));
        QCOMPARE(lib.view->item(3, 2)->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(lib.view->item(3, 3)->text(), QString());

        // The login holds: the second add asks only for the file.
        dialogs.clear();
        dialogs.chooseFile(second);
        QMetaObject::invokeMethod(lib.view, "doAdd");
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(f.routeRequests(QStringLiteral("appReportLib/login")).size(), 1);
        // Row 0 is already called "a", so a.xml is added as "a1". Only the template's name
        // changes; the content, with its inner name "a", is copied byte for byte.
        QCOMPARE(lib.view->item(4, 0)->text(), QStringLiteral("a1"));
        QCOMPARE(f.readTemplate(QStringLiteral("a1")), QByteArray("<XReport name=\"a\"/>"));

        // No line of any log holds the password, written plainly or encoded.
        QVERIFY(!log.messages().isEmpty());
        // The check for an empty log comes first because this loop would pass with no lines to
        // look at.
        for (const QString &line : log.messages()) {
            QVERIFY2(!line.contains(password), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(QUrl::toPercentEncoding(password))), qPrintable(line));
            // The plain start of the password is searched for as well, which catches a line
            // holding it cut off at the "&" or encoded in another way than toPercentEncoding does
            // it.
            QVERIFY2(!line.contains(QStringLiteral("s3cr")), qPrintable(line));
        }
    }

    // Covers how a name is chosen for an added file: the file name up to its first dot, then, if
    // the library has that name, the same name with the first free number from 1 upwards.
    void addedNameIsFreeAndTheChosenFileIsSent_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("localOld");   // content of a local file of the expected name, "" none
        QTest::addColumn<QString>("expected");
        const QByteArray a = R"([{"name":"a"}])";
        const QByteArray aa1 = R"([{"name":"a"},{"name":"a1"}])";
        const QByteArray aa1a2 = R"([{"name":"a"},{"name":"a1"},{"name":"a2"}])";
        QTest::newRow("free") << "a.xml" << QByteArray("[]") << "" << "a";
        QTest::newRow("first dot ends the name") << "invoice.old.xml" << QByteArray("[]") << "" << "invoice";
        QTest::newRow("taken once") << "a.xml" << a << "" << "a1";
        QTest::newRow("a and a1 taken") << "a.xml" << aa1 << "" << "a2";
        // With "a", "a1" and "a2" in the list the numbers 1 and 2 are passed over and the result
        // is "a3".
        QTest::newRow("a to a2 taken") << "a.xml" << aa1a2 << "" << "a3";
        // Only names in the library count as taken. A local file of the same name does not change
        // the result, so the name stays "a"; the local file keeps its content while the chosen one
        // is uploaded.
        QTest::newRow("other local file stays") << "a.xml" << QByteArray("[]") << "<XReport name=\"mine\"/>" << "a";
    }
    void addedNameIsFreeAndTheChosenFileIsSent()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, rows);
        QFETCH(QString, localOld);
        QFETCH(QString, expected);
        FrontEndFixture f;
        Library lib(f, rows);
        // The expected count is taken from the list text itself, so each data row states its list
        // only once.
        QVERIFY(lib.waitForRows(Json::parse(QString::fromUtf8(rows)).toList().size()));
        // The count before the addition is also the index of the row about to be appended.
        const int before = lib.view->rowCount();
        f.backend.setRoute(QStringLiteral("appReportLib/login"), FakeBackend::text("yes"));
        f.backend.setRoute(QStringLiteral("appReportLib/uploadTpl"), FakeBackend::text("ok"));
        if (!localOld.isEmpty())
            f.writeTemplate(expected, localOld.toUtf8());
        const QByteArray chosen = "<XReport name=\"chosen\"/>";
        DialogAnswerer dialogs;
        answerLogin(dialogs, QStringLiteral("eng"), QStringLiteral("pw"));
        dialogs.chooseFile(f.outsideFile(fileName, chosen));
        QMetaObject::invokeMethod(lib.view, "doAdd");

        const auto uploads = f.routeRequests(QStringLiteral("appReportLib/uploadTpl"));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().queryValue(QStringLiteral("name")), expected);
        QCOMPARE(uploads.first().multipartValue(QStringLiteral("sfile")), chosen);
        QCOMPARE(lib.view->rowCount(), before + 1);
        QCOMPARE(lib.view->item(before, 0)->text(), expected);
        // With no earlier local file the chosen content must have been copied. With one, its old
        // content must still be there, although the upload checked above carried the chosen
        // content under the same name.
        QCOMPARE(f.readTemplate(expected), localOld.isEmpty() ? chosen : localOld.toUtf8());
    }

    // The template folder is on a full disk: no local copy is made, the user
    // is told, and the chosen file goes to the library all the same.
    void addOnAFullDiskSaysTheCopyFailed()
    {
        FrontEndFixture f;
        // The small disk takes the place of the reports folder, so only writes there run out of
        // room. It is declared after the fixture and therefore destroyed before it. Where the
        // system does not permit the mount, the test is skipped and not failed.
        SmallDisk disk(f.prog.filePath(QStringLiteral("reports")), 256);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        // The space is used up before the command runs, so that the very first byte of the copy
        // has nowhere to go.
        QVERIFY(disk.leaveFree(0));
        Library lib(f);
        QVERIFY(lib.waitForRows(3));
        f.backend.setRoute(QStringLiteral("appReportLib/login"), FakeBackend::text("yes"));
        f.backend.setRoute(QStringLiteral("appReportLib/uploadTpl"), FakeBackend::text("ok"));
        const QByteArray chosen = "<XReport name=\"chosen\"/>";
        DialogAnswerer dialogs;
        answerLogin(dialogs, QStringLiteral("eng"), QStringLiteral("pw"));
        dialogs.chooseFile(f.outsideFile(QStringLiteral("新模板.xml"), chosen));
        QMetaObject::invokeMethod(lib.view, "doAdd");

        QCOMPARE(dialogs.last().text, QStringLiteral("无法复制文件到%1").arg(disk.path() + QStringLiteral("/新模板.xml")));
        // Not even an empty or partly written file may stay behind, since a later preview would
        // take it for a local copy.
        QVERIFY(disk.entries().isEmpty());
        const auto uploads = f.routeRequests(QStringLiteral("appReportLib/uploadTpl"));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().multipartValue(QStringLiteral("sfile")), chosen);
        // The failed copy does not stop the addition: the library has the template, so the table
        // shows it as a fourth row.
        QCOMPARE(lib.view->rowCount(), 4);
    }

    // The chosen file already lies where the copy would go, so source and target are one file. It
    // has to be uploaded under its own name, with its content intact and no second, numbered file
    // beside it.
    void addingFromTheTemplateFolderSendsThatFile()
    {
        FrontEndFixture f;
        Library lib(f, "[]");
        // An empty list leaves the row count at 0, which is also the count before any reply, so
        // the test waits for the request instead.
        QVERIFY(f.backend.waitForRequests(1));
        f.backend.setRoute(QStringLiteral("appReportLib/login"), FakeBackend::text("yes"));
        f.backend.setRoute(QStringLiteral("appReportLib/uploadTpl"), FakeBackend::text("ok"));
        f.writeTemplate(QStringLiteral("标签"), "<XReport name=\"标签\"/>");
        DialogAnswerer dialogs;
        answerLogin(dialogs, QStringLiteral("eng"), QStringLiteral("pw"));
        dialogs.chooseFile(f.prog.filePath(QStringLiteral("reports/标签.xml")));
        QMetaObject::invokeMethod(lib.view, "doAdd");
        const auto uploads = f.routeRequests(QStringLiteral("appReportLib/uploadTpl"));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().queryValue(QStringLiteral("name")), QStringLiteral("标签"));
        // The file is the second part of the body, hence index 1, and its part carries the full
        // file name, whereas the name in the query has no extension.
        QCOMPARE(uploads.first().multipartParts().at(1).fileName, QStringLiteral("标签.xml"));
        QCOMPARE(uploads.first().multipartValue(QStringLiteral("sfile")), QByteArray("<XReport name=\"标签\"/>"));
        QCOMPARE(f.templateNames(), QStringList({"标签"}));
    }

    // Two ways for an upload to fail: the portal answers with an error status, or the connection
    // breaks. The second keeps status 200, so the break alone has to be recognised as failure.
    void failedUploadAddsNoRow_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::newRow("server error") << 500 << false;
        QTest::newRow("connection dropped") << 200 << true;
    }
    void failedUploadAddsNoRow()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        FrontEndFixture f;
        Library lib(f);
        QVERIFY(lib.waitForRows(3));
        f.backend.setRoute(QStringLiteral("appReportLib/login"), FakeBackend::text("yes"));
        FakeBackend::Reply failed = FakeBackend::status(status);
        failed.drop = drop;
        f.backend.setRoute(QStringLiteral("appReportLib/uploadTpl"), failed);
        DialogAnswerer dialogs;
        answerLogin(dialogs, QStringLiteral("eng"), QStringLiteral("pw"));
        dialogs.chooseFile(f.outsideFile(QStringLiteral("new.xml"), "<XReport/>"));
        QMetaObject::invokeMethod(lib.view, "doAdd");
        // (A dropped connection is tried once more by the network layer.)
        QVERIFY(!f.routeRequests(QStringLiteral("appReportLib/uploadTpl")).isEmpty());
        // A row stands for a template that the library holds, so it may be added only after the
        // upload has succeeded.
        QCOMPARE(lib.view->rowCount(), 3);
    }

    // A guarded command stops at the login if that does not succeed, and a failed attempt is not
    // remembered as a login.
    void refusedLoginDoesNothingAndAsksAgain()
    {
        FrontEndFixture f;
        Library lib(f);
        QVERIFY(lib.waitForRows(3));
        // The refusal is an ordinary reply with the text "no", so the command has to read the body
        // and cannot go by the HTTP status.
        f.backend.setRoute(QStringLiteral("appReportLib/login"), FakeBackend::text("no"));
        lib.view->setCurrentCell(0, 0);
        DialogAnswerer dialogs;
        answerLogin(dialogs, QStringLiteral("eng"), QStringLiteral("wrong"));
        QMetaObject::invokeMethod(lib.view, "doDel");
        QCOMPARE(dialogs.count(), 1);   // the login only: no question, no message
        QVERIFY(lib.view->userName().isEmpty());

        // Closing the login box ends the action too.
        dialogs.reject();
        // A different command is used to show that the guard is shared. The count of dialogs goes
        // from 1 to 2 because the login form appears again, while the login requests stay at 1
        // because closing the form sends nothing.
        QMetaObject::invokeMethod(lib.view, "doUpload");
        QCOMPARE(dialogs.count(), 2);
        QCOMPARE(dialogs.last().title, QStringLiteral("Brenwick工程师验证"));
        QCOMPARE(f.routeRequests(QStringLiteral("appReportLib/login")).size(), 1);
        QCOMPARE(f.routeRequests(QStringLiteral("appReportLib/del")).size(), 0);
        QCOMPARE(f.routeRequests(QStringLiteral("appReportLib/uploadTpl")).size(), 0);
        QCOMPARE(lib.view->rowCount(), 3);
    }

    // Each row names a slot, the answer given to its dialog, the portal's reply, and the state
    // expected afterwards. Anything but "yes" counts as refusal and must leave the table as it
    // was, with a message for the user.
    void guardedCommands_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("answer");     // text for the input box, "" for the delete question
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");    // information shown, "" none
        QTest::addColumn<QStringList>("names");  // column 0 afterwards
        QTest::addColumn<QString>("note");       // column 3 of row 0 afterwards
        const QStringList before{"a", "送货单", ""};
        QTest::newRow("delete yes") << "doDel" << "" << "appReportLib/del" << QByteArray("yes") << "" << QStringList({"送货单", ""}) << "";
        QTest::newRow("delete refused") << "doDel" << "" << "appReportLib/del" << QByteArray("no") << "删除失败!" << before << "门";
        // An empty body is treated like "no": a deletion that the portal has not confirmed keeps
        // its row.
        QTest::newRow("delete no reply") << "doDel" << "" << "appReportLib/del" << QByteArray() << "删除失败!" << before << "门";
        QTest::newRow("rename yes") << "doRename" << "b" << "appReportLib/rename" << QByteArray("yes") << "" << QStringList({"b", "送货单", ""}) << "门";
        QTest::newRow("rename refused") << "doRename" << "b" << "appReportLib/rename" << QByteArray("no") << "命名失败!" << before << "门";
        QTest::newRow("note yes") << "doSetNote" << "新备注" << "appReportLib/setNote" << QByteArray("yes") << "" << before << "新备注";
        // An empty note is a valid entry and clears the old one. It differs from cancelling the
        // input, which sends no request.
        QTest::newRow("empty note yes") << "doSetNote" << "" << "appReportLib/setNote" << QByteArray("yes") << "" << before << "";
        QTest::newRow("note refused") << "doSetNote" << "x" << "appReportLib/setNote" << QByteArray("no") << "保存失败!" << before << "门";
    }
    void guardedCommands()
    {
        QFETCH(QString, slot);
        QFETCH(QString, answer);
        QFETCH(QString, route);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(QStringList, names);
        QFETCH(QString, note);
        FrontEndFixture f;
        Library lib(f);
        DialogAnswerer dialogs;
        QVERIFY(lib.readyAndLoggedIn(f, dialogs));
        // The login has cleared the request record, so the single request looked for below can
        // only come from the command under test.
        f.backend.setRoute(route, FakeBackend::text(reply));

        lib.view->setCurrentCell(0, 0);
        // Deleting asks a yes or no question, while renaming and setting a note open an input box,
        // so each needs its own kind of answer.
        if (slot == QLatin1String("doDel"))
            dialogs.accept();
        else
            dialogs.inputText(answer);
        QMetaObject::invokeMethod(lib.view, slot.toLatin1().constData());

        const auto sent = f.routeRequests(route);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("GET"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));
        if (slot == QLatin1String("doDel")) {
            QCOMPARE(dialogs.seen().first().text, QStringLiteral("是否要删除?"));
            QCOMPARE(sent.first().queryValue(QStringLiteral("name")), QStringLiteral("a"));
        } else if (slot == QLatin1String("doRename")) {
            QCOMPARE(dialogs.seen().first().title, QStringLiteral("重命名"));
            // In a rename, "name" is the new name and "old" the present one: for a to b the query
            // holds name=b and old=a. In the other two commands "name" is the template acted on.
            QCOMPARE(sent.first().queryValue(QStringLiteral("name")), answer);
            QCOMPARE(sent.first().queryValue(QStringLiteral("old")), QStringLiteral("a"));
        } else {
            QCOMPARE(dialogs.seen().first().title, QStringLiteral("设置备注"));
            QCOMPARE(sent.first().queryValue(QStringLiteral("name")), QStringLiteral("a"));
            QCOMPARE(sent.first().queryValue(QStringLiteral("note")), answer);
        }
        // One dialog is the question or input itself; a second appears only when the portal
        // refuses.
        QCOMPARE(dialogs.count(), message.isEmpty() ? 1 : 2);
        if (!message.isEmpty()) {
            QCOMPARE(dialogs.last().title, QStringLiteral("提示"));
            QCOMPARE(dialogs.last().text, message);
        }
        QCOMPARE(column(lib.view, 0), names);
        // After a successful deletion two rows are left and row 0 is a different template, so the
        // note is compared only while all three rows are there.
        if (lib.view->rowCount() == 3)
            QCOMPARE(lib.view->item(0, 3)->text(), note);
    }

    void cancelledInputSendsNothing_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::newRow("delete") << "doDel";
        QTest::newRow("rename") << "doRename";
        QTest::newRow("note") << "doSetNote";
    }
    // The login is already done, so the one dialog is the command's own question or input.
    // Rejecting it must end the command before any request.
    void cancelledInputSendsNothing()
    {
        QFETCH(QString, slot);
        FrontEndFixture f;
        Library lib(f);
        DialogAnswerer dialogs;
        QVERIFY(lib.readyAndLoggedIn(f, dialogs));
        lib.view->setCurrentCell(0, 0);
        dialogs.reject();
        QMetaObject::invokeMethod(lib.view, slot.toLatin1().constData());
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(f.backend.requestCount(), 0);
        QCOMPARE(lib.view->rowCount(), 3);
    }

    void deleteWithoutARowSaysSo()
    {
        FrontEndFixture f;
        Library lib(f);
        DialogAnswerer dialogs;
        QVERIFY(lib.readyAndLoggedIn(f, dialogs));
        // Cell (-1, -1) leaves the table without a current row. The question still comes first and
        // is accepted; only then is the missing row noticed, which gives the two texts in this
        // order.
        lib.view->setCurrentCell(-1, -1);
        dialogs.accept();
        QMetaObject::invokeMethod(lib.view, "doDel");
        QCOMPARE(dialogs.texts(), QStringList({"是否要删除?", "请选择要删除的行"}));
        QCOMPARE(f.backend.requestCount(), 0);
    }

    // A rename that the portal confirms is carried over to the local file as well, so the template
    // is still found under its new name. The content is moved unchanged.
    void renameMovesTheLocalCopy()
    {
        FrontEndFixture f;
        Library lib(f);
        DialogAnswerer dialogs;
        QVERIFY(lib.readyAndLoggedIn(f, dialogs));
        f.backend.setRoute(QStringLiteral("appReportLib/rename"), FakeBackend::text("yes"));
        f.writeTemplate(QStringLiteral("a"), "<XReport name=\"a\"/>");
        lib.view->setCurrentCell(0, 0);
        dialogs.inputText(QStringLiteral("门窗标签"));
        QMetaObject::invokeMethod(lib.view, "doRename");
        QCOMPARE(f.templateNames(), QStringList({"门窗标签"}));
        QCOMPARE(f.readTemplate(QStringLiteral("门窗标签")), QByteArray("<XReport name=\"a\"/>"));
        QCOMPARE(dialogs.count(), 1);

        // Another file under the new name: the library is renamed, the two
        // local files stay, and the user is told.
        f.writeTemplate(QStringLiteral("c"), "<XReport name=\"c\"/>");
        f.writeTemplate(QStringLiteral("送货单"), "<XReport name=\"送货单\"/>");
        // Row 1 is renamed to "c", for which a local file exists. The table shows the new name
        // because the portal agreed, yet moving the file would overwrite the other template, so
        // both files keep their names and contents.
        lib.view->setCurrentCell(1, 0);
        dialogs.clear();
        dialogs.inputText(QStringLiteral("c"));
        QMetaObject::invokeMethod(lib.view, "doRename");
        QCOMPARE(lib.view->item(1, 0)->text(), QStringLiteral("c"));
        // The input box is the first dialog and the notice about the file that was not renamed is
        // the second.
        QCOMPARE(dialogs.count(), 2);
        QVERIFY2(dialogs.last().text.contains(QStringLiteral("未能改名")), qPrintable(dialogs.last().text));
        QCOMPARE(f.readTemplate(QStringLiteral("c")), QByteArray("<XReport name=\"c\"/>"));
        QCOMPARE(f.readTemplate(QStringLiteral("送货单")), QByteArray("<XReport name=\"送货单\"/>"));
    }

    // Deleting concerns the shared library only. The row goes after the portal's "yes", but the
    // user's own file of that name remains usable.
    void deleteLeavesTheLocalCopy()
    {
        FrontEndFixture f;
        Library lib(f);
        DialogAnswerer dialogs;
        QVERIFY(lib.readyAndLoggedIn(f, dialogs));
        f.backend.setRoute(QStringLiteral("appReportLib/del"), FakeBackend::text("yes"));
        f.writeTemplate(QStringLiteral("a"), "<XReport/>");
        lib.view->setCurrentCell(0, 0);
        dialogs.accept();
        QMetaObject::invokeMethod(lib.view, "doDel");
        QCOMPARE(lib.view->rowCount(), 2);
        QVERIFY(f.hasTemplate(QStringLiteral("a")));
    }

    // A click selects a template for preview and fetches it only if there is no local file. The
    // first row has none and the second does, so the number of downloads tells the two paths
    // apart.
    void clickDownloadsAMissingTemplateAndPreviewsIt()
    {
        FrontEndFixture f;
        Library lib(f);
        QVERIFY(lib.waitForRows(3));
        f.backend.setRoute(QStringLiteral("appReportLib/downloadTpl"), FakeBackend::text("<XReport name=\"lib\"/>"));
        f.writeTemplate(QStringLiteral("送货单"), "<XReport name=\"local\"/>");
        QSignalSpy selected(lib.view, &ReportLibView::sSelected);

        clickRow(lib.view, 0);
        // The signal carries the template's name, and by the time the click has been handled the
        // file for that name is in place for whoever shows it.
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.last().at(0).toString(), QStringLiteral("a"));
        const auto downloads = f.routeRequests(QStringLiteral("appReportLib/downloadTpl"));
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads.first().path, QStringLiteral("/appindex/index.php"));
        QCOMPARE(downloads.first().queryValue(QStringLiteral("name")), QStringLiteral("a"));
        QCOMPARE(downloads.first().queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));
        QCOMPARE(f.readTemplate(QStringLiteral("a")), QByteArray("<XReport name=\"lib\"/>"));

        // A local copy is previewed as it is.
        clickRow(lib.view, 1);
        QCOMPARE(selected.size(), 2);
        QCOMPARE(selected.last().at(0).toString(), QStringLiteral("送货单"));
        // The count of downloads is still 1: the second click was served from the local file,
        // whose content differs from the portal's and is unchanged.
        QCOMPARE(f.routeRequests(QStringLiteral("appReportLib/downloadTpl")).size(), 1);
        QCOMPARE(f.readTemplate(QStringLiteral("送货单")), QByteArray("<XReport name=\"local\"/>"));

        // "下载" fetches it again, replacing the local copy.
        QMetaObject::invokeMethod(lib.view, "doDownload");
        QCOMPARE(f.routeRequests(QStringLiteral("appReportLib/downloadTpl")).size(), 2);
        QCOMPARE(f.readTemplate(QStringLiteral("送货单")), QByteArray("<XReport name=\"lib\"/>"));
    }

    // In each case an earlier local file must survive. The dropped connection again has status
    // 200, so a look at the status alone would not reveal the failure.
    void failedDownloadKeepsTheEarlierFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::newRow("not found") << 404 << false;
        QTest::newRow("server error") << 500 << false;
        QTest::newRow("connection dropped") << 200 << true;
    }
    void failedDownloadKeepsTheEarlierFile()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        FrontEndFixture f;
        Library lib(f);
        QVERIFY(lib.waitForRows(3));
        // The error reply has a body of its own. Were it written without regard to the status, the
        // HTML page would replace the template.
        FakeBackend::Reply failed = FakeBackend::text("<html>error page</html>", status);
        failed.drop = drop;
        f.backend.setRoute(QStringLiteral("appReportLib/downloadTpl"), failed);
        f.writeTemplate(QStringLiteral("a"), "<XReport name=\"old\"/>");
        lib.view->setCurrentCell(0, 0);
        QMetaObject::invokeMethod(lib.view, "doDownload");
        // At least one request is asked for and not exactly one, because a dropped connection may
        // be tried again.
        QVERIFY(!f.routeRequests(QStringLiteral("appReportLib/downloadTpl")).isEmpty());
        QCOMPARE(f.readTemplate(QStringLiteral("a")), QByteArray("<XReport name=\"old\"/>"));

        // Nothing is written for a template that was not there either.
        lib.view->setCurrentCell(1, 0);
        QMetaObject::invokeMethod(lib.view, "doDownload");
        // Row 1 had no local file, and the list of names shows that the failed download did not
        // create an empty or partial one.
        QCOMPARE(f.templateNames(), QStringList({"a"}));
    }

    // The template arrives whole but the disk has no room for it.
    void downloadOnAFullDiskKeepsTheEarlierFile_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("freeKb");
        // The sizes and the free space come from SmallDisk, which keeps them in one place for
        // tests of this kind; each case becomes a data row.
        for (const SmallDisk::Case &c : SmallDisk::cases())
            QTest::newRow(c.name) << c.bytes << c.freeKb;
    }
    void downloadOnAFullDiskKeepsTheEarlierFile()
    {
        QFETCH(int, bytes);
        QFETCH(int, freeKb);
        FrontEndFixture f;
        SmallDisk disk(f.prog.filePath(QStringLiteral("reports")), 256);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        // The old template has to be written before the space is taken away, or there might be no
        // room for it.
        f.writeTemplate(QStringLiteral("a"), "<XReport name=\"old\"/>");
        QVERIFY(disk.leaveFree(freeKb));
        Library lib(f);
        QVERIFY(lib.waitForRows(3));
        f.backend.setRoute(QStringLiteral("appReportLib/downloadTpl"), FakeBackend::text(reportDefinitionOfSize(bytes)));
        DialogAnswerer dialogs;
        lib.view->setCurrentCell(0, 0);
        QMetaObject::invokeMethod(lib.view, "doDownload");
        // One request is enough here, as the transfer itself succeeds and only saving the file
        // fails.
        QCOMPARE(f.routeRequests(QStringLiteral("appReportLib/downloadTpl")).size(), 1);
        QCOMPARE(f.readTemplate(QStringLiteral("a")), QByteArray("<XReport name=\"old\"/>"));
        // The folder holds the old file and nothing else, so what was written of the new one has
        // been removed. A leftover would also keep using up the scarce space.
        QCOMPARE(disk.entries(), QStringList{"a.xml"});
        QCOMPARE(dialogs.texts(),
                 QStringList{QStringLiteral("模板 a 无法保存 (%1), 原来的模板没有改动").arg(SmallDisk::noSpaceText())});
    }

    // Sending a template to the own system needs a current row and a local file, which is fetched
    // if missing; the signal then passes on only the name.
    void sendToMySystemHandsTheNameOn()
    {
        FrontEndFixture f;
        Library lib(f);
        QVERIFY(lib.waitForRows(3));
        f.backend.setRoute(QStringLiteral("appReportLib/downloadTpl"), FakeBackend::text("<XReport name=\"lib\"/>"));
        QSignalSpy saved(lib.view, &ReportLibView::sSaveToSystem);
        // findChild without a name returns the first push button it finds, so its text is checked
        // before it is clicked.
        auto *send = lib.dlg->findChild<QPushButton *>();
        QCOMPARE(send->text(), QStringLiteral("发送到我的系统 >"));

        DialogAnswerer dialogs;
        lib.view->setCurrentCell(-1, -1);
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(dialogs.texts(), QStringList({"请选择行"}));
        QCOMPARE(saved.size(), 0);

        lib.view->setCurrentCell(1, 0);
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().at(0).toString(), QStringLiteral("送货单"));
        QCOMPARE(f.readTemplate(QStringLiteral("送货单")), QByteArray("<XReport name=\"lib\"/>"));
        // Still only the earlier message about the missing row: a successful hand-over shows no
        // dialog.
        QCOMPARE(dialogs.count(), 1);
    }

    // Names that could lead out of the template folder or hide the file. A template's name becomes
    // a file name, so it must be refused whether it comes from the portal or from the user.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << "../../x";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("leading dot") << ".config";
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        FrontEndFixture f;
        // The list is built with the serializer because a name with a backslash has to be escaped
        // to be valid JSON.
        QVariantList rows{QVariantMap{{"name", name}}};
        Library lib(f, Json::serialize(rows));
        QVERIFY(lib.waitForRows(1));
        f.backend.setRoute(QStringLiteral("appReportLib/downloadTpl"), FakeBackend::text("<XReport/>"));
        // The list request is dropped from the record, so a count of 0 below means that none of
        // the three actions sent anything.
        f.backend.clearRequests();
        QSignalSpy selected(lib.view, &ReportLibView::sSelected);
        QSignalSpy saved(lib.view, &ReportLibView::sSaveToSystem);
        DialogAnswerer dialogs;

        clickRow(lib.view, 0);
        QMetaObject::invokeMethod(lib.view, "doDownload");
        QMetaObject::invokeMethod(lib.view, "saveToSystem");
        // Clicking, downloading and saving to the system each refuse the name by themselves, with
        // one message apiece that contains it.
        QCOMPARE(dialogs.count(), 3);
        for (const QString &text : dialogs.texts())
            QVERIFY2(text.contains(name), qPrintable(text));
        QCOMPARE(f.backend.requestCount(), 0);
        QCOMPARE(selected.size(), 0);
        QCOMPARE(saved.size(), 0);
        QVERIFY(f.templateNames().isEmpty());
        // Joined to the folder, "../../x" would give reports/../../x.xml, which is x.xml one level
        // above the program folder; that is the place looked at here.
        QVERIFY(!QFile::exists(f.prog.filePath(QStringLiteral("../x.xml"))));

        // A new name the user types is refused the same way, before anything is sent.
        f.writeTemplate(QStringLiteral("ok"), "<XReport/>");
        // The row gets an acceptable name first. Otherwise the old name could be the reason for
        // the refusal, and the check of the typed one would not be tested.
        lib.view->item(0, 0)->setText(QStringLiteral("ok"));
        lib.loggedIn(f, dialogs);
        lib.view->setCurrentCell(0, 0);
        dialogs.inputText(name);
        QMetaObject::invokeMethod(lib.view, "doRename");
        // The login's dialogs have been cleared, so these two are the input box and the refusal.
        QCOMPARE(dialogs.count(), 2);
        QVERIFY(dialogs.last().text.contains(name));
        QCOMPARE(f.routeRequests(QStringLiteral("appReportLib/rename")).size(), 0);
        QCOMPARE(f.templateNames(), QStringList({"ok"}));
    }

    // Opens the context menu over a row and over empty space. The entries and their order are the
    // same in both places; only what is enabled differs.
    void contextMenuOrderAndEnabling()
    {
        FrontEndFixture f;
        Library lib(f);
        QVERIFY(lib.waitForRows(3));
        MenuAnswerer menus;
        const QStringList order{"添加(&A)", "删除(&X)", "刷新(&R)", "浏览(&B)...", "-", "下载(&D)", "上传(&U)", "-",
                                "重命名(&E)", "备注(&N)", "-", "保存到我的系统(&M)"};

        const QPoint onRow = lib.view->visualItemRect(lib.view->item(0, 0)).center();
        // A context menu event needs the position within the viewport, which finds the row, and
        // the same point on the screen. It is sent directly, so no mouse press comes with it and
        // the current row does not change.
        QContextMenuEvent onItem(QContextMenuEvent::Mouse, onRow, lib.view->viewport()->mapToGlobal(onRow));
        QApplication::sendEvent(lib.view->viewport(), &onItem);
        QCOMPARE(menus.count(), 1);
        QCOMPARE(menus.last().texts(), order);
        // Twelve entries less three separators leave nine commands, all enabled over a row.
        QCOMPARE(menus.last().enabledTexts().size(), 9);

        const QPoint below(10, lib.view->viewport()->height() - 3);
        // Makes sure the window is tall enough for the point near the lower edge to lie under the
        // last row; otherwise the empty-space case would open over a row.
        QVERIFY(!lib.view->itemAt(below));
        QContextMenuEvent offItem(QContextMenuEvent::Mouse, below, lib.view->viewport()->mapToGlobal(below));
        QApplication::sendEvent(lib.view->viewport(), &offItem);
        QCOMPARE(menus.count(), 2);
        QCOMPARE(menus.last().texts(), order);
        // Adding and refreshing need no template to work on, so they alone stay enabled.
        QCOMPARE(menus.last().enabledTexts(), QStringList({"添加(&A)", "刷新(&R)"}));

        // "浏览" names the row's template for viewing, without a download.
        QSignalSpy viewed(lib.view, &ReportLibView::sViewFile);
        // The current row is 1 while the event points at row 0. The name that arrives is that of
        // row 1, so the command works on the current row and not on the one under the pointer.
        lib.view->setCurrentCell(1, 0);
        menus.choose(QStringLiteral("浏览(&B)..."));
        QApplication::sendEvent(lib.view->viewport(), &onItem);
        QCOMPARE(viewed.size(), 1);
        QCOMPARE(viewed.first().at(0).toString(), QStringLiteral("送货单"));
        QCOMPARE(f.routeRequests(QStringLiteral("appReportLib/downloadTpl")).size(), 0);
    }
};

// Written out instead of using a Qt Test macro so that the settings can be redirected before the
// application object exists. qExec returns the number of failed tests, which makes the exit code 0
// only if all passed.
int main(int argc, char **argv)
{
    useTemporarySettings();
    QApplication app(argc, argv);
    TestTemplateLibrary test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_templatelibrary.moc"
