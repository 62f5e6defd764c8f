// The template manager against the fake back-end: the list (sent in pieces),
// clone, rename, delete, download, upload and import with percent-encoded
// names, the designer and the file manager, and names that would leave the
// template folder.
#include "dialoganswerer.h"
#include "fakebackend.h"
#include "mynetwork.h"
#include "programstub.h"
#include "smalldisk.h"
#include "tempprogramdir.h"
#include "toolkitflavour.h"
#include "tplsettingdlg.h"
#include "ui_tplsettingdlg.h"
#include "windowtesting.h"
#include "xsetting.h"

#include <QDesktopServices>
#include <QDir>
#include <QInputDialog>
#include <QListWidget>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// Five entries of which three become rows. "../evil" and the empty name are dropped, so helpers
// and tests count on 3 rows in this order. "x.xml" already carries the suffix, and "a b&c" breaks
// a query that is not percent-encoded.
const QByteArray ListReply = R"([{"name":"报价单"},{"name":"a b&c"},{"name":"../evil"},{"name":"x.xml"},{"name":""}])";

// Texts come in row order, so comparing the result with a list also checks where a row was added
// or that none moved.
QStringList listed(QListWidget *view)
{
    QStringList names;
    for (int i = 0; i < view->count(); ++i)
        names.append(view->item(i)->text());
    return names;
}

} // namespace

// The back-end lives for the whole run, while the program folder and the dialog belong to a single
// test or data row. init() sets up the folder and the default replies, a test may override a reply
// and then calls openDialog(), and cleanup() takes the dialog and the folder down again.
class TestTemplates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listFromAReplyInPieces();
    void appKeyJoinsTheAddressOnce();
    void filePaths_data();
    void filePaths();
    void cloneSendsBothNames();
    void cloneRefusals_data();
    void cloneRefusals();
    void renameFollowsTheReply();
    void renameRefused_data();
    void renameRefused();
    void deleteAsksThenRemoves();
    void deleteFailure_data();
    void deleteFailure();
    void downloadAndUpload();
    void failedDownloadKeepsTheFile_data();
    void failedDownloadKeepsTheFile();
    void overLongNameIsRefused();
    void clickDownloadsThenSelects();
    void importReplacesTheTarget();
    void importKeepsAskingWhileTaken();
    void fullDiskKeepsTheTemplates_data();
    void fullDiskKeepsTheTemplates();
    void designerGetsThePathAsOneArgument();
    void missingDesignerIsReported();
    void viewFileShowsTheFolder();
    void addReport();

private:
    TplSettingDlg *openDialog();
    // Needs openDialog() first, because it works on m_dlg.
    void clickItem(const QString &name);
    QList<FakeBackend::Request> commands(const QString &cmd) const;
    void writeTpl(const QString &name, const QByteArray &content);
    QByteArray readTpl(const QString &name) const;

    FakeBackend *m_backend = nullptr;
    TempProgramDir *m_prog = nullptr;
    // Absolute path below the temporary program folder. The name holds a blank and Chinese
    // characters, so code that splits or wrongly encodes paths fails here.
    QString m_tplDir;
    // Set by openDialog() and deleted in cleanup(). It stays null in tests that build their
    // dialogs on the stack.
    TplSettingDlg *m_dlg = nullptr;
    // While null, the handler answers a rename with "old;new" built from the request. An empty but
    // non-null array would be sent as an empty reply, which is why the handler asks isNull() and
    // not isEmpty().
    QByteArray m_renameReply;
    // Works like m_renameReply, with the requested name as the default answer to a deletion.
    QByteArray m_delReply;
};

// A failure here keeps the test functions from running, which is wanted: without a listening
// back-end they would merely time out one by one.
void TestTemplates::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    m_backend = new FakeBackend(this);
    QVERIFY(m_backend->isListening());
}

// Runs before each test function and again before each data row. Replies and recorded requests are
// cleared here because the back-end object is shared, and a leftover request would upset the tests
// that count them.
void TestTemplates::init()
{
    // The address is set anew because a dialog adds its app_key to the one held by the shared
    // network object.
    MyNetwork::instance()->setUrl(m_backend->url("/index.php?uid=7&uname=zs"));
    m_prog = new TempProgramDir;
    m_tplDir = m_prog->filePath("模板 目录");
    QVERIFY(m_prog->mkpath("模板 目录"));
    // Stands in for the designer program and records the arguments it is started with.
    QVERIFY(ProgramStub::create(m_prog->filePath("Plandor.exe")));
    // An import remembers the folder of the chosen file, so the setting is emptied to keep one
    // test from influencing the next.
    XSetting().setValue("last_location", QVariant());

    m_renameReply.clear();
    m_delReply.clear();
    m_backend->clearReplies();
    m_backend->clearRequests();
    // Sent in pieces, so a dialog that parsed the first piece alone would not reach its three
    // rows.
    m_backend->setCommand("load_tpl_list", FakeBackend::chunked(FakeBackend::json(ListReply), 4));
    m_backend->setCommand("upload_tpl", FakeBackend::text("ok"));
    // Default answers of a well-behaved server. Replies given with setCommand() win over these,
    // which is how single tests bring in failures. The lambda reads the two reply members when a
    // request arrives, so a value set after init() still counts.
    m_backend->setHandler([this](const FakeBackend::Request &r) {
        const QString cmd = r.queryValue("cmd");
        // The answer to a clone is the new name, for example "a b&c2".
        if (cmd == "copy_tpl")
            return FakeBackend::text(r.queryValue("to").toUtf8());
        // Old and new name joined by a semicolon, again sent in pieces. Renaming "a" to "b" gives
        // "a;b".
        if (cmd == "rename_tpl")
            return FakeBackend::chunked(FakeBackend::text(m_renameReply.isNull()
                ? (r.queryValue("old") + ";" + r.queryValue("new")).toUtf8() : m_renameReply), 2);
        // Echoing the name means success; deleteFailure() shows that an empty answer counts as an
        // error.
        if (cmd == "del_tpl")
            return FakeBackend::text(m_delReply.isNull() ? r.queryValue("name").toUtf8() : m_delReply);
        // The root element must be XReport or the dialog refuses the download. Escaping keeps the
        // attribute well-formed: "a b&c" becomes "a b&amp;c".
        if (cmd == "download_tpl")
            return FakeBackend::text("<XReport name=\"" + r.queryValue("name").toHtmlEscaped().toUtf8() + "\"/>");
        // A command without a reply fails visibly rather than looking like an empty success.
        return FakeBackend::status(404);
    });
}

// Also runs after a failed test. The dialog goes before the folder it works in. Resetting the
// pointers matters because the next test may not call openDialog(), and the old address would then
// be deleted twice.
void TestTemplates::cleanup()
{
    delete m_dlg;
    m_dlg = nullptr;
    delete m_prog;
    m_prog = nullptr;
}

// Shows the dialog and turns the event loop until the list has arrived. The fixture keeps
// ownership, so callers must not delete the result, and a test should call this once.
TplSettingDlg *TestTemplates::openDialog()
{
    m_dlg = new TplSettingDlg("Tivolen", m_tplDir);
    m_dlg->show();
    // Three is the number of usable names in ListReply; change both together. A timeout just
    // warns, because QVERIFY returns without a value and so cannot be used in a function that
    // returns one.
    if (!QTest::qWaitFor([this] { return m_dlg->form()->view->count() == 3; }))
        qWarning("the template list did not arrive");
    return m_dlg;
}

// Clicks the row as a user would, with the consequences: a template without a local file is
// downloaded, one with a local file is reported through selected(). Tests that want no download
// write the file first. A failed check in here leaves this helper but does not stop the calling
// test.
void TestTemplates::clickItem(const QString &name)
{
    QListWidget *view = m_dlg->form()->view;
    const QList<QListWidgetItem *> items = view->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    // The row's rectangle is reliable once the window has been laid out and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(items.first()).center());
    QCOMPARE(view->currentItem(), items.first());
}

// Filters the recorded requests by their cmd value and keeps their order, so first() is the
// earliest one. The copies stay valid when more requests arrive.
QList<FakeBackend::Request> TestTemplates::commands(const QString &cmd) const
{
    QList<FakeBackend::Request> list;
    for (const FakeBackend::Request &r : m_backend->requests()) {
        if (r.queryValue("cmd") == cmd)
            list.append(r);
    }
    return list;
}

// Replaces an existing file. The name includes the suffix, unlike the names shown in the list. The
// file is flushed and closed when f goes out of scope, so the dialog sees the whole content.
void TestTemplates::writeTpl(const QString &name, const QByteArray &content)
{
    QFile f(m_tplDir + "/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A missing file and an empty one both compare equal to QByteArray(). Where that difference
// matters, tests ask QFile::exists() instead.
QByteArray TestTemplates::readTpl(const QString &name) const
{
    QFile f(m_tplDir + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestTemplates::listFromAReplyInPieces()
{
    TplSettingDlg *dlg = openDialog();
    QCOMPARE(dlg->windowTitle(), QString("合同模板设置"));
    // Names that are not plain file names are left out.
    QCOMPARE(listed(dlg->form()->view), QStringList({"报价单", "a b&c", "x.xml"}));
    // The row size is fixed and does not depend on the length of the name.
    QCOMPARE(dlg->form()->view->item(0)->sizeHint(), QSize(100, 24));
    // The pieces belong to one reply; the list is not requested again for them.
    QCOMPARE(commands("load_tpl_list").size(), 1);
}

// The address is shared through MyNetwork, so the second dialog finds the key the first one added
// and must not append it again.
void TestTemplates::appKeyJoinsTheAddressOnce()
{
    TplSettingDlg first("Tivolen", m_tplDir);
    TplSettingDlg second("Tivolen", m_tplDir);
    // Each constructor asks for the list by itself, without the dialog being shown, which makes
    // two requests.
    QVERIFY(m_backend->waitForRequests(2));
    QCOMPARE(MyNetwork::instance()->url(), m_backend->url("/index.php?uid=7&uname=zs&app_key=Tivolen"));
    QCOMPARE(second.url(), MyNetwork::instance()->url());
    for (const FakeBackend::Request &r : m_backend->requests()) {
        // The keys are counted by hand because queryValue() yields a single value and would hide a
        // duplicate.
        int keys = 0;
        for (const auto &item : r.query)
            keys += item.first == "app_key" ? 1 : 0;
        QCOMPARE(keys, 1);
        QCOMPARE(r.queryValue("app_key"), QString("Tivolen"));
    }
    // The second dialog must still get a usable list with the address left as it was.
    QTRY_COMPARE(second.form()->view->count(), 3);
}

// ".xml" is appended unless the name already ends in exactly that. Names with a separator and the
// empty name give no path.
void TestTemplates::filePaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");   // below the template folder; "" for none
    QTest::newRow("plain") << "报价单" << "报价单.xml";
    QTest::newRow("xml suffix") << "x.xml" << "x.xml";
    // The suffix test is case-sensitive, so "x.XML" gets a second suffix.
    QTest::newRow("XML is another suffix") << "x.XML" << "x.XML.xml";
    // A dot alone does not count as a suffix: "a.b" becomes "a.b.xml", not "a.xml".
    QTest::newRow("dotted") << "a.b" << "a.b.xml";
    QTest::newRow("parent") << "../evil" << "";
    QTest::newRow("folder") << "a/b" << "";
    // A backslash is refused just like a slash.
    QTest::newRow("backslash") << "a\\b" << "";
    QTest::newRow("empty") << "" << "";
}

// The path is worked out from the name and the folder alone, so the dialog need not be shown or
// have its list.
void TestTemplates::filePaths()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    TplSettingDlg dlg("Tivolen", m_tplDir);
    // An empty expectation stands for "no path". Otherwise the result must lie directly in the
    // template folder.
    QCOMPARE(dlg.tplFilePath(name), file.isEmpty() ? QString() : m_tplDir + "/" + file);
}

// A clone asks for a name, copies the local file and tells the server. The proposal is the old
// name with "2" added.
void TestTemplates::cloneSendsBothNames()
{
    // With the source present, the click on the row does not fetch it, so the copied content is
    // known.
    writeTpl("a b&c.xml", "<XReport a/>");
    TplSettingDlg *dlg = openDialog();
    clickItem("a b&c");
    DialogAnswerer dialogs;
    dialogs.accept();   // keeps the proposed name
    QTest::mouseClick(dlg->form()->tbCopy, Qt::LeftButton);
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().title, QString("提示"));
    QCOMPARE(dialogs.last().text, QString("请输入报表名称"));
    // The fourth row is waited for, since it depends on the server's answer.
    QTRY_COMPARE(dlg->form()->view->count(), 4);
    QCOMPARE(dlg->form()->view->item(3)->text(), QString("a b&c2"));

    const FakeBackend::Request request = commands("copy_tpl").first();
    QCOMPARE(request.queryValue("from"), QString("a b&c"));
    QCOMPARE(request.queryValue("to"), QString("a b&c2"));
    // Checks the raw request as well as the decoded values. Left bare, the "&" in "a b&c" would
    // end the value at "a b" and start another parameter.
    QVERIFY(request.target.contains("&from=a%20b%26c&to=a%20b%26c2"));
    QCOMPARE(readTpl("a b&c2.xml"), QByteArray("<XReport a/>"));
}

// Each row stops the clone at another point, and in none of them may the server hear of it.
void TestTemplates::cloneRefusals_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("sourceFile");
    QTest::addColumn<QString>("message");   // "" for none
    // The row click tries to fetch the missing file and gets a 404, so there is nothing to copy
    // when the clone is asked for.
    QTest::newRow("no local file") << "新的" << false << "";
    QTest::newRow("name listed") << "x.xml" << true << "报表已经存在";
    QTest::newRow("outside the folder") << "../x" << true << "模板名称无效: ../x";
    // An empty answer means the name dialog is rejected, not that an empty name is typed.
    QTest::newRow("cancelled") << "" << true << "";
}

void TestTemplates::cloneRefusals()
{
    QFETCH(QString, answer);
    QFETCH(bool, sourceFile);
    QFETCH(QString, message);
    if (sourceFile)
        writeTpl("报价单.xml", "<XReport/>");
    else
        m_backend->setCommand("download_tpl", FakeBackend::status(404));
    TplSettingDlg *dlg = openDialog();
    clickItem("报价单");
    DialogAnswerer dialogs;
    if (answer.isEmpty())
        dialogs.reject();
    else
        dialogs.inputText(answer);
    // Meant for the message box. In rows without a message it stays unused, and the dialog count
    // below tells the two cases apart.
    dialogs.accept();
    QTest::mouseClick(dlg->form()->tbCopy, Qt::LeftButton);
    QCOMPARE(dialogs.count(), message.isEmpty() ? 1 : 2);
    if (!message.isEmpty())
        QCOMPARE(dialogs.last().text, message);
    // An absent request cannot be waited for, so a wrongly sent one is given a moment to arrive.
    QTest::qWait(100);
    QVERIFY(commands("copy_tpl").isEmpty());
    QCOMPARE(dlg->form()->view->count(), 3);
    QVERIFY(!QFile::exists(m_prog->filePath("x")));
}

// The row and the local file follow the server's answer, not the user's input.
void TestTemplates::renameFollowsTheReply()
{
    writeTpl("报价单.xml", "<XReport q/>");
    TplSettingDlg *dlg = openDialog();
    clickItem("报价单");
    DialogAnswerer dialogs;
    dialogs.inputText("报价 单+1");
    // The reply is held back until the local file has been looked at.
    FakeBackend::Reply held = FakeBackend::text("报价单;报价 单+1");
    // Long enough to look at the unchanged row and file while the request is under way.
    held.delayMs = 300;
    m_backend->setCommand("rename_tpl", held);
    QTest::mouseClick(dlg->form()->tbRename, Qt::LeftButton);
    QCOMPARE(dialogs.last().title, QString("报表名称"));
    // The list request and the rename. The local file exists, so clicking the row added no
    // download.
    QVERIFY(m_backend->waitForRequests(2));
    const FakeBackend::Request request = commands("rename_tpl").first();
    QCOMPARE(request.queryValue("old"), QString("报价单"));
    QCOMPARE(request.queryValue("new"), QString("报价 单+1"));
    // The plus sign must go out as %2B, because a bare "+" in a query is often read as a blank.
    QVERIFY(request.target.contains("&new=%E6%8A%A5%E4%BB%B7%20%E5%8D%95%2B1"));
    // Nothing changes here before the back-end has answered.
    QVERIFY(QFile::exists(m_tplDir + "/报价单.xml"));
    QCOMPARE(dlg->form()->view->item(0)->text(), QString("报价单"));

    // Once the row shows the new name the file must have moved too; the checks after this one do
    // not wait any more.
    QTRY_COMPARE(dlg->form()->view->item(0)->text(), QString("报价 单+1"));
    QCOMPARE(readTpl("报价 单+1.xml"), QByteArray("<XReport q/>"));
    QVERIFY(!QFile::exists(m_tplDir + "/报价单.xml"));
}

// A rename counts when the status is good and the body has exactly two parts, the first not empty
// and the second a usable file name. The rows each break one of these conditions.
void TestTemplates::renameRefused_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // The one case here that is reported to the user; the others leave everything as it was
    // without a message.
    QTest::newRow("empty old part") << QByteArray(";报价单2") << 200 << "改名出错";
    QTest::newRow("one part") << QByteArray("no") << 200 << "";
    QTest::newRow("three parts") << QByteArray("a;b;c") << 200 << "";
    // The body is a perfect success answer, so the status alone has to stop the rename.
    QTest::newRow("error status") << QByteArray("报价单;报价单2") << 500 << "";
    QTest::newRow("new name outside") << QByteArray("报价单;../x") << 200 << "";
}

void TestTemplates::renameRefused()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, message);
    m_backend->setCommand("rename_tpl", FakeBackend::text(reply, status));
    writeTpl("报价单.xml", "<XReport q/>");
    TplSettingDlg *dlg = openDialog();
    clickItem("报价单");
    DialogAnswerer dialogs;
    dialogs.inputText("报价单2");
    // For the error message, where one appears.
    dialogs.accept();
    // The network tells when a reply has finished, just before the dialog's
    // own handling of it, which runs in the same turn.
    QStringList finished;
    // Connected after openDialog() has seen the list, so that reply is not counted and the next
    // one to finish is the rename's.
    const QMetaObject::Connection watch = connect(MyNetwork::instance(), &QNetworkAccessManager::finished, this,
                                                  [&finished](QNetworkReply *done) { finished << done->url().query(); });
    QTest::mouseClick(dlg->form()->tbRename, Qt::LeftButton);
    QVERIFY(m_backend->waitForRequests(2));
    if (!message.isEmpty()) {
        // The error box opens when the reply arrives, not during the click, so it has to be waited
        // for.
        QVERIFY(dialogs.waitForDialogs(2));
        QCOMPARE(dialogs.last().text, message);
        QCOMPARE(dialogs.last().title, QString("提示"));
    }
    // Only once the rename's reply has been handled is "nothing else" worth
    // checking. The bound only ends a hang.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 30000);
    // The lambda refers to the local list, while the network object lives on after this test.
    disconnect(watch);
    QVERIFY2(finished.first().contains("cmd=rename_tpl"), qPrintable(finished.first()));
    QCOMPARE(dialogs.count(), message.isEmpty() ? 1 : 2);
    // The complete list is compared, so neither the renamed row nor its neighbours may have
    // changed.
    QCOMPARE(listed(dlg->form()->view), QStringList({"报价单", "a b&c", "x.xml"}));
    QVERIFY(QFile::exists(m_tplDir + "/报价单.xml"));
}

// Takes the delete button through no current row, a "no" and a "yes". The row disappears once the
// server has confirmed.
void TestTemplates::deleteAsksThenRemoves()
{
    writeTpl("x.xml", "<XReport/>");
    TplSettingDlg *dlg = openDialog();
    // With no current template the question comes, and then nothing.
    DialogAnswerer dialogs;
    dialogs.accept();
    QTest::mouseClick(dlg->form()->tbDel, Qt::LeftButton);
    QCOMPARE(dialogs.last().text, QString("确定要删除报表吗?"));
    // Gives a wrongly sent request time to show up before its absence is checked.
    QTest::qWait(100);
    QVERIFY(commands("del_tpl").isEmpty());

    clickItem("x.xml");
    dialogs.clickButton("否(N)");
    QTest::mouseClick(dlg->form()->tbDel, Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(commands("del_tpl").isEmpty());

    dialogs.clickButton("是(Y)");
    QTest::mouseClick(dlg->form()->tbDel, Qt::LeftButton);
    QTRY_COMPARE(listed(dlg->form()->view), QStringList({"报价单", "a b&c"}));
    QCOMPARE(commands("del_tpl").first().queryValue("name"), QString("x.xml"));
    // The local file stays.
    QVERIFY(QFile::exists(m_tplDir + "/x.xml"));
}

void TestTemplates::deleteFailure_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("empty reply") << 200;
    QTest::newRow("error status") << 500;
}

void TestTemplates::deleteFailure()
{
    QFETCH(int, status);
    // With status 500 the body is the name that would otherwise mean success, so the status
    // decides. With 200 the empty body does.
    m_backend->setCommand("del_tpl", FakeBackend::text(status == 200 ? "" : "x.xml", status));
    TplSettingDlg *dlg = openDialog();
    clickItem("x.xml");
    DialogAnswerer dialogs;
    // One answer for the question and one for the error message that follows the reply.
    dialogs.accept();
    dialogs.accept();
    QTest::mouseClick(dlg->form()->tbDel, Qt::LeftButton);
    QVERIFY(dialogs.waitForDialogs(2));
    QCOMPARE(dialogs.last().text, QString("删除出错"));
    QCOMPARE(dialogs.last().title, QString("提示"));
    QCOMPARE(dlg->form()->view->count(), 3);
}

// Downloads, changes the local file and sends it back. The checks follow the clicks directly,
// because both transfers are finished when the click returns.
void TestTemplates::downloadAndUpload()
{
    TplSettingDlg *dlg = openDialog();
    clickItem("a b&c");
    QTest::mouseClick(dlg->form()->tbDownload, Qt::LeftButton);
    QCOMPARE(readTpl("a b&c.xml"), QByteArray("<XReport name=\"a b&amp;c\"/>"));
    // Selecting the row has already fetched the missing file, so the earliest request is that one
    // and the button's comes after it.
    const FakeBackend::Request down = commands("download_tpl").first();
    QCOMPARE(down.queryValue("name"), QString("a b&c"));
    QCOMPARE(down.queryValue("app_key"), QString("Tivolen"));
    QVERIFY(down.target.contains("&name=a%20b%26c"));

    // Differs from what the server sent, so the upload below proves that the file on disk is read.
    writeTpl("a b&c.xml", "<XReport changed/>");
    DialogAnswerer dialogs;
    dialogs.clickButton("否(N)");
    QTest::mouseClick(dlg->form()->tbUpload, Qt::LeftButton);
    QCOMPARE(dialogs.last().text, QString("上传到服务器,将覆盖原有模板,是否继续?"));
    QVERIFY(commands("upload_tpl").isEmpty());

    dialogs.clickButton("是(Y)");
    QTest::mouseClick(dlg->form()->tbUpload, Qt::LeftButton);
    QCOMPARE(commands("upload_tpl").size(), 1);
    const FakeBackend::Request up = commands("upload_tpl").first();
    QCOMPARE(up.method, QByteArray("POST"));
    // The template name travels in the query, the content as a form part.
    QCOMPARE(up.queryValue("name"), QString("a b&c"));
    QCOMPARE(up.multipartValue("action"), QByteArray("file_upload"));
    QCOMPARE(up.multipartValue("sfile"), QByteArray("<XReport changed/>"));

    // A template without a local file is not sent (chosen with the keyboard, so not fetched).
    QTest::keyClick(dlg->form()->view, Qt::Key_Up);
    // The key moved the current row from "a b&c" at index 1 to index 0.
    QCOMPARE(dlg->selectedTplNames(), QStringList{"报价单"});
    dialogs.clickButton("是(Y)");
    QTest::mouseClick(dlg->form()->tbUpload, Qt::LeftButton);
    // Still the single upload from before, even though the question was answered with yes.
    QCOMPARE(commands("upload_tpl").size(), 1);
}

void TestTemplates::failedDownloadKeepsTheFile_data()
{
    // A reply that is not a template never replaces one; the user is told
    // when the server's answer was not a template.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("messages");
    const QStringList notATemplate{"下载的内容不是模板文件, 原来的模板 报价单 没有改动"};
    QTest::newRow("server error") << 500 << QByteArray("<html>error</html>") << QStringList();
    QTest::newRow("HTML page") << 200 << QByteArray("<!DOCTYPE html><html><body>登录</body></html>") << notATemplate;
    QTest::newRow("empty body") << 200 << QByteArray() << notATemplate;
    // The length is given because the data holds zero bytes; without it the array would end at the
    // first of them.
    QTest::newRow("binary bytes") << 200 << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18) << notATemplate;
    // Starts with the right root element but is never closed, so checking the beginning of the
    // body would not be enough.
    QTest::newRow("cut-off definition") << 200 << QByteArray("<XReport version=\"2.0\"><details><section") << notATemplate;
    // Complete XML with a different root: being well-formed does not make it a template.
    QTest::newRow("other root element") << 200 << QByteArray("<?xml version=\"1.0\"?><error>no template</error>")
                                        << notATemplate;
}

void TestTemplates::failedDownloadKeepsTheFile()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, messages);
    // Since the file exists, clicking the row fetches nothing, and the direct call below accounts
    // for the one download.
    writeTpl("报价单.xml", "<XReport mine/>");
    m_backend->setCommand("download_tpl", FakeBackend::text(body, status));
    TplSettingDlg *dlg = openDialog();
    clickItem("报价单");
    DialogAnswerer dialogs;
    dlg->downloadTpl("报价单");
    QCOMPARE(commands("download_tpl").size(), 1);
    QCOMPARE(readTpl("报价单.xml"), QByteArray("<XReport mine/>"));
    QCOMPARE(dialogs.texts(), messages);
    // Hidden files are listed too, so a temporary file left behind by the refused download would
    // be noticed.
    QCOMPARE(QDir(m_tplDir).entryList(QDir::Files | QDir::Hidden), QStringList{"报价单.xml"});
}

// The limit applies to encoded bytes. Counted in characters the name has 90 with its suffix and
// would pass. With three-byte characters 83 still fit (249 + 4 = 253), while 84 make 256, one more
// than the usual limit of 255. The refusal comes before a request is sent.
void TestTemplates::overLongNameIsRefused()
{
    // 86 three-byte characters and ".xml": 262 bytes, more than a file name may have.
    const QString name(86, QChar(0x6a21));
    TplSettingDlg *dlg = openDialog();
    DialogAnswerer dialogs;
    dlg->downloadTpl(name);
    QCOMPARE(commands("download_tpl").size(), 0);
    QCOMPARE(dialogs.texts(), QStringList{"模板名称太长: " + name});
    QCOMPARE(QDir(m_tplDir).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The first click on a template without a local file fetches it and does not emit selected(). The
// second finds the file, emits the signal and sends no further request.
void TestTemplates::clickDownloadsThenSelects()
{
    TplSettingDlg *dlg = openDialog();
    QSignalSpy spy(dlg, &TplSettingDlg::selected);
    clickItem("x.xml");
    QCOMPARE(spy.count(), 0);
    QCOMPARE(commands("download_tpl").size(), 1);
    QCOMPARE(readTpl("x.xml"), QByteArray("<XReport name=\"x.xml\"/>"));
    clickItem("x.xml");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QString("x.xml"));
    QCOMPARE(commands("download_tpl").size(), 1);
}

// The chosen file's name is cut at its first dot, so "报价单.v2.xml" asks for "报价单". That is listed,
// hence the second dialog, whose proposal is the name with "-" added.
void TestTemplates::importReplacesTheTarget()
{
    // A stale file of a deleted template is still here under the new name.
    writeTpl("新单.xml", "<XReport stale/>");
    QTemporaryDir outside;
    const QString chosen = outside.filePath("报价单.v2.xml");
    {
        QFile f(chosen);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<XReport chosen/>");
    }
    TplSettingDlg *dlg = openDialog();
    DialogAnswerer dialogs;
    // Answers are used in the order they are queued: the file dialog first, then the name dialog.
    dialogs.chooseFile(chosen);
    QString proposed;
    dialogs.custom([&proposed](QWidget *dialog) {   // "报价单" is listed: another name is asked for
        auto *input = qobject_cast<QInputDialog *>(dialog);
        proposed = input->textValue();
        input->setTextValue("新单");
        input->accept();
    });
    QTest::mouseClick(dlg->form()->tbImport, Qt::LeftButton);
    QCOMPARE(dialogs.count(), 2);
    QCOMPARE(dialogs.seen().at(0).title, QString("导入模板文件"));
    QCOMPARE(dialogs.seen().at(1).text, QString("报表已经存在，重新命名"));
    QCOMPARE(proposed, QString("报价单-"));

    QCOMPARE(listed(dlg->form()->view).last(), QString("新单"));
    // The stale file is no obstacle, as its name is not in the list; its content is replaced.
    QCOMPARE(readTpl("新单.xml"), QByteArray("<XReport chosen/>"));
    QCOMPARE(commands("upload_tpl").size(), 1);
    QCOMPARE(commands("upload_tpl").first().queryValue("name"), QString("新单"));
    QCOMPARE(commands("upload_tpl").first().multipartValue("sfile"), QByteArray("<XReport chosen/>"));
    // The folder is remembered, not the file itself.
    QCOMPARE(XSetting().lastLocation(), QFileInfo(outside.path()).absoluteFilePath());
}

void TestTemplates::importKeepsAskingWhileTaken()
{
    QTemporaryDir outside;
    const QString chosen = outside.filePath("a b&c.xml");
    // An empty file is enough, because the import is given up before the content matters. The
    // temporary QFile closes it at once.
    QFile(chosen).open(QIODevice::WriteOnly);
    TplSettingDlg *dlg = openDialog();
    DialogAnswerer dialogs;
    dialogs.chooseFile(chosen);
    dialogs.inputText("x.xml");   // taken as well
    QString proposed;
    dialogs.custom([&proposed](QWidget *dialog) {   // gives up
        auto *input = qobject_cast<QInputDialog *>(dialog);
        proposed = input->textValue();
        input->reject();
    });
    QTest::mouseClick(dlg->form()->tbImport, Qt::LeftButton);
    // The file dialog and two questions for a name.
    QCOMPARE(dialogs.count(), 3);
    // The proposal builds on the last answer, "x.xml", and not on the name of the chosen file.
    QCOMPARE(proposed, QString("x.xml-"));
    QCOMPARE(dlg->form()->view->count(), 3);
    QVERIFY(commands("upload_tpl").isEmpty());
}

// The template folder is on a full disk: an import or a clone leaves every
// template as it was, sends nothing, and says so.
void TestTemplates::fullDiskKeepsTheTemplates_data()
{
    QTest::addColumn<bool>("import");
    QTest::newRow("import over an earlier file") << true;
    QTest::newRow("clone") << false;
}

// Both rows end with two dialogs and an untouched folder. Importing "新单" needs no new name, since
// it exists as a file but not in the list, so its dialogs are the file dialog and the error. The
// clone has the name dialog and the error.
void TestTemplates::fullDiskKeepsTheTemplates()
{
    QFETCH(bool, import);
    // Mounted over the template folder, which needs the mount namespace entered before main().
    // Where mounting is not possible the test is skipped, not failed.
    SmallDisk disk(m_tplDir, 256);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    writeTpl("报价单.xml", "<XReport q/>");
    writeTpl("新单.xml", "<XReport stale/>");
    // Recorded before the disk is filled, to be compared at the end. A partly written or temporary
    // file would show up as a difference.
    const QStringList before = disk.entries();
    QTemporaryDir outside;
    const QString chosen = outside.filePath("新单.xml");
    {
        QFile f(chosen);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<XReport chosen/>");
    }
    // Must come after the test's own files are written, as they would not fit any more.
    QVERIFY(disk.leaveFree(0));
    TplSettingDlg *dlg = openDialog();
    DialogAnswerer dialogs;
    QString said;
    if (import) {
        dialogs.chooseFile(chosen);
        QTest::mouseClick(dlg->form()->tbImport, Qt::LeftButton);
        said = "导入模板文件失败: 新单";
    } else {
        clickItem("报价单");
        dialogs.accept();   // keeps the proposed name
        QTest::mouseClick(dlg->form()->tbCopy, Qt::LeftButton);
        said = "无法复制文件到" + m_tplDir + "/报价单2.xml";
    }
    QCOMPARE(dialogs.count(), 2);
    QCOMPARE(dialogs.last().text, said);
    QCOMPARE(readTpl("报价单.xml"), QByteArray("<XReport q/>"));
    QCOMPARE(readTpl("新单.xml"), QByteArray("<XReport stale/>"));
    QCOMPARE(disk.entries(), before);
    // The local write comes before the request: when it fails, the server is not told.
    QVERIFY(commands("upload_tpl").isEmpty());
    QVERIFY(commands("copy_tpl").isEmpty());
    QCOMPARE(listed(dlg->form()->view), QStringList({"报价单", "a b&c", "x.xml"}));
}

// The path has a blank in the folder and both a blank and "&" in the file name, so starting the
// designer through an unquoted command line would split it.
void TestTemplates::designerGetsThePathAsOneArgument()
{
    TplSettingDlg *dlg = openDialog();
    clickItem("a b&c");
    QTest::mouseClick(dlg->form()->tbEdit, Qt::LeftButton);
    const QString plandor = m_prog->filePath("Plandor.exe");
    // The stub is a separate process, so its record appears some time after the click.
    QVERIFY(ProgramStub::waitForCalls(plandor, 1));
    QCOMPARE(ProgramStub::calls(plandor).first().args, QStringList{m_tplDir + "/a b&c.xml"});
    // The missing file was fetched first.
    QCOMPARE(readTpl("a b&c.xml"), QByteArray("<XReport name=\"a b&amp;c\"/>"));
}

void TestTemplates::missingDesignerIsReported()
{
    QFile::remove(m_prog->filePath("Plandor.exe"));
    // Keeps the download out of the way, so the missing program is the only problem.
    writeTpl("x.xml", "<XReport/>");
    TplSettingDlg *dlg = openDialog();
    clickItem("x.xml");
    DialogAnswerer dialogs;
    dialogs.accept();
    QTest::mouseClick(dlg->form()->tbEdit, Qt::LeftButton);
    QCOMPARE(dialogs.last().text, QString("找不到程序 Plandor.exe"));
}

// The folder is opened in both cases; a chosen template does not make the button open its file.
void TestTemplates::viewFileShowsTheFolder()
{
    writeTpl("x.xml", "<XReport/>");
    UrlRecorder recorder;
    // Catches file addresses inside the process, so no file manager is started.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    TplSettingDlg *dlg = openDialog();
    QTest::mouseClick(dlg->form()->tbView, Qt::LeftButton);   // no template chosen: the folder
    clickItem("x.xml");
    QTest::mouseClick(dlg->form()->tbView, Qt::LeftButton);
    // The handler points to a local object, so it is removed before the comparison, which may
    // leave the function early.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(recorder.urls, QList<QUrl>({QUrl::fromLocalFile(m_tplDir), QUrl::fromLocalFile(m_tplDir)}));
}

// A listed name is refused with a message. A new one is appended, and its file is fetched from the
// server, as the content below shows.
void TestTemplates::addReport()
{
    TplSettingDlg *dlg = openDialog();
    DialogAnswerer dialogs;
    dialogs.accept();
    dlg->addReport("报价单");
    QCOMPARE(dialogs.last().text, QString("报表已经存在"));
    dlg->addReport("新表");
    QCOMPARE(listed(dlg->form()->view).last(), QString("新表"));
    QCOMPARE(readTpl("新表.xml"), QByteArray("<XReport name=\"新表\"/>"));
}

QTEST_MAIN(TestTemplates)
#include "tst_orders_templates.moc"
