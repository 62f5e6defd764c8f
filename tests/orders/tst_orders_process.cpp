// The production progress dialog and the worker picker against the fake
// back-end: steps and their marks, the repair and its question, Wirrel's
// design page, and picking a worker.
#include "dialoganswerer.h"
#include "fakebackend.h"
#include "json.h"
#include "mynetwork.h"
#include "orderprocessdlg.h"
#include "orderprocessview.h"
#include "programstub.h"
#include "tempprogramdir.h"
#include "toolkitflavour.h"
#include "ui_workerdlg.h"
#include "windowtesting.h"
#include "workerdlg.h"
#include "workerview.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace WindowTesting;

namespace {

// Builds a reply to load_process. With the flag "no" the program tries a repair, with the default
// "yes" it lists the steps.
QByteArray stepsReply(const QVariantList &steps, const QString &flag = "yes")
{
    return Json::serialize(QVariantMap{{"flag", flag}, {"msg", ""}, {"data", steps}});
}

// An invalid status leaves the key out of the map altogether, which is how the "missing" row tests
// a step without one. The other fields are fixed, and the tooltip of a finished step is made from
// them.
QVariantMap step(const QString &name, const QVariant &status)
{
    QVariantMap s{{"process_id", "p-" + name}, {"money", "12.5"}, {"step_id", "s1"}, {"order_id", "9"},
                  {"worker_id", "3"}, {"worker", "李四"}, {"step_name", name},
                  {"plan_date", "2024-03-01"}, {"finish_date", "2024-03-02"}};
    if (status.isValid())
        s.insert("status", status);
    return s;
}

// QIcon has no comparison, so both are drawn at 16 by 16 and their pixels compared. The null check
// matters: if neither icon had an image, two null images would count as equal.
bool sameIcon(const QIcon &icon, const QString &resource)
{
    return !icon.isNull() && icon.pixmap(16, 16).toImage() == QIcon(resource).pixmap(16, 16).toImage();
}

} // namespace

// Tests steer the back-end through m_loadReplies and m_repairReply, which init() resets and the
// handler reads when a request arrives. The heap dialog is left to cleanup(), which also runs
// after a failed check.
class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stepsAndTheirMarks_data();
    void stepsAndTheirMarks();
    void finishedStepShowsGreenOnScreen();
    void badLoadReplyListsNothing_data();
    void badLoadReplyListsNothing();
    void olderLoadIsDropped();
    void repairThenList();
    void failedRepairOffersWirrel();
    void declinedQuestionStartsNothing();
    void secondNoAfterRepairAsksWithMessage();
    void eachOrderGetsItsRepair();
    void missingWirrelIsReported();
    void clickOnStepOpensThePicker();
    void pickerFooterAndItems();
    void pickerBadReplies_data();
    void pickerBadReplies();
    void doubleClickOnBlankEmitsNothing();

private:
    OrderProcessDlg *openDialog();
    QList<FakeBackend::Request> commands(const QString &cmd) const;

    FakeBackend *m_backend = nullptr;
    TempProgramDir *m_prog = nullptr;
    OrderProcessDlg *m_dlg = nullptr;
    QList<QByteArray> m_loadReplies;   // one per load_process, the last repeats
    // Sent as plain text. "yes" means the repair worked, and other text ends up in the question as
    // the reason for the failure.
    QByteArray m_repairReply;
};

void TestProcess::initTestCase()
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    m_backend = new FakeBackend(this);
    QVERIFY(m_backend->isListening());
    MyNetwork::instance()->setUrl(m_backend->url("/index.php?uid=7&uname=zs"));
}

void TestProcess::init()
{
    m_prog = new TempProgramDir;
    QVERIFY(ProgramStub::create(m_prog->filePath("Wirrel.exe")));
    m_backend->clearReplies();
    m_backend->clearRequests();
    // The list must never be empty, because the handler calls first() on it.
    m_loadReplies = {stepsReply({})};
    m_repairReply = "yes";
    m_backend->setCommand("load_worker", FakeBackend::chunked(FakeBackend::json(
        R"([{"id":"3","username":"李四"},{"id":"4","username":"王五"}])"), 2));
    m_backend->setHandler([this](const FakeBackend::Request &r) {
        const QString cmd = r.queryValue("cmd");
        if (cmd == "repair_process")
            return FakeBackend::text(m_repairReply);
        if (cmd == "load_process") {
            // With replies A and B, the first load takes A and later loads get B, since the last
            // entry is never removed.
            const QByteArray body = m_loadReplies.size() > 1 ? m_loadReplies.takeFirst() : m_loadReplies.first();
            return FakeBackend::json(body);
        }
        return FakeBackend::status(404);
    });
}

// The dialog goes before the wait, so what is left of its requests can run out, and the folder
// goes after it.
void TestProcess::cleanup()
{
    delete m_dlg;
    m_dlg = nullptr;
    QTRY_VERIFY(settled());
    delete m_prog;
    m_prog = nullptr;
}

OrderProcessDlg *TestProcess::openDialog()
{
    m_dlg = new OrderProcessDlg;
    m_dlg->show();
    return m_dlg;
}

// Returns the matching requests in the order of the back-end's record, so at(1) is the second one
// with that command.
QList<FakeBackend::Request> TestProcess::commands(const QString &cmd) const
{
    QList<FakeBackend::Request> list;
    for (const FakeBackend::Request &r : m_backend->requests()) {
        if (r.queryValue("cmd") == cmd)
            list.append(r);
    }
    return list;
}

void TestProcess::stepsAndTheirMarks_data()
{
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<bool>("finished");
    QTest::newRow("number 2") << QVariant(2) << true;
    QTest::newRow("text 2") << QVariant("2") << true;
    QTest::newRow("1") << QVariant(1) << false;
    QTest::newRow("3") << QVariant(3) << false;
    // An invalid QVariant makes step() leave the status out, which counts as not finished.
    QTest::newRow("missing") << QVariant() << false;
}

void TestProcess::stepsAndTheirMarks()
{
    QFETCH(QVariant, status);
    QFETCH(bool, finished);
    // The second step has status 1 in every row, so a mark given to the whole list instead of to
    // its own step would show.
    m_loadReplies = {stepsReply({step("下料", status), step("组装", 1)})};
    OrderProcessDlg *dlg = openDialog();
    QCOMPARE(dlg->windowTitle(), QString("生产进度"));
    // The first argument is the order, sent as oid. The second is not needed for the list, but
    // goes into the address of the design page as pid if the repair fails.
    dlg->loadProcess("9", "33");
    QTRY_COMPARE(dlg->view()->count(), 2);
    QTRY_VERIFY(settled());
    QCOMPARE(commands("load_process").size(), 1);
    QCOMPARE(commands("load_process").first().queryValue("oid"), QString("9"));

    QListWidgetItem *item = dlg->view()->item(0);
    QCOMPARE(item->text(), QString("下料"));
    QCOMPARE(item->sizeHint(), QSize(120, 30));
    if (finished) {
        QCOMPARE(item->toolTip(), QString(" 李四 完成,计件：12.5,计划：2024-03-01,实际：2024-03-02"));
        QVERIFY(sameIcon(item->icon(), ":/images/ok.png"));
        QCOMPARE(item->background().color(), QColor(Qt::darkGreen));
        QCOMPARE(item->foreground().color(), QColor(Qt::white));
    } else {
        QCOMPARE(item->toolTip(), QString());
        QVERIFY(sameIcon(item->icon(), ":/images/question.png"));
        // NoBrush is the default of an item, so an open step has no background of its own.
        QCOMPARE(item->background().style(), Qt::NoBrush);
    }
    QVERIFY(sameIcon(dlg->view()->item(1)->icon(), ":/images/question.png"));
    QVERIFY(commands("repair_process").isEmpty());
}

void TestProcess::finishedStepShowsGreenOnScreen()
{
    m_loadReplies = {stepsReply({step("下料", 2), step("组装", 0)})};
    OrderProcessDlg *dlg = openDialog();
    dlg->loadProcess("9", "33");
    QTRY_COMPARE(dlg->view()->count(), 2);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    QTRY_VERIFY(!dlg->view()->visualItemRect(dlg->view()->item(1)).isEmpty());

    // The item's brush only tells what was asked for. Grabbing the viewport shows what was painted
    // in the end.
    const QImage shot = dlg->view()->viewport()->grab().toImage();
    const QRect done = dlg->view()->visualItemRect(dlg->view()->item(0));
    const QRect open = dlg->view()->visualItemRect(dlg->view()->item(1));
    // Corners of the cells, clear of icon and text.
    QCOMPARE(QColor(shot.pixel(done.left() + 2, done.bottom() - 2)), QColor(Qt::darkGreen));
    QVERIFY(QColor(shot.pixel(open.left() + 2, open.bottom() - 2)) != QColor(Qt::darkGreen));
}

void TestProcess::badLoadReplyListsNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not JSON") << QByteArray("<html>");
    QTest::newRow("empty") << QByteArray();
    // The step is listed although the flag is missing, so a missing flag is not taken for "no" and
    // starts no repair.
    QTest::newRow("flag absent") << QByteArray(R"({"data":[{"step_name":"A","status":2}]})");
    QTest::newRow("data absent") << QByteArray(R"({"flag":"ok"})");
}

void TestProcess::badLoadReplyListsNothing()
{
    QFETCH(QByteArray, body);
    m_loadReplies = {body};
    OrderProcessDlg *dlg = openDialog();
    dlg->loadProcess("9", "33");
    // Waits for the request itself first, so the checks can't pass just because nothing has been
    // sent yet.
    QVERIFY(m_backend->waitForRequests(1));
    QTRY_VERIFY(settled());
    // Only a reply with steps lists any; none asks for a repair.
    QCOMPARE(dlg->view()->count(), body.contains("step_name") ? 1 : 0);
    QVERIFY(commands("repair_process").isEmpty());
}

void TestProcess::olderLoadIsDropped()
{
    // The first load answers late; the second, for another order, at once.
    m_backend->setHandler([](const FakeBackend::Request &r) {
        const bool first = r.queryValue("oid") == "1";
        FakeBackend::Reply reply = FakeBackend::json(stepsReply({step(first ? "旧" : "新", 2)}));
        reply.delayMs = first ? 300 : 0;
        return reply;
    });
    OrderProcessDlg *dlg = openDialog();
    dlg->loadProcess("1", "10");
    dlg->loadProcess("2", "20");
    QTRY_VERIFY(settled());
    // Leaves time for the older reply to replace the list, if it were still taken.
    QTest::qWait(100);
    QCOMPARE(dlg->view()->count(), 1);
    QCOMPARE(dlg->view()->item(0)->text(), QString("新"));
}

void TestProcess::repairThenList()
{
    // The whole path in numbers: the first load says "no", the repair answers "yes", and the
    // second load brings one step. That makes two loads and one repair.
    m_loadReplies = {stepsReply({}, "no"), stepsReply({step("下料", 2)})};
    OrderProcessDlg *dlg = openDialog();
    dlg->loadProcess("9", "33");
    QTRY_COMPARE(dlg->view()->count(), 1);
    QTRY_VERIFY(settled());
    QCOMPARE(commands("repair_process").size(), 1);
    QCOMPARE(commands("repair_process").first().queryValue("oid"), QString("9"));
    QCOMPARE(commands("load_process").size(), 2);
    // A list that loads well clears the mark, so a later "no" can lead to a repair again.
    QVERIFY(!dlg->repairTried());
}

void TestProcess::failedRepairOffersWirrel()
{
    m_loadReplies = {stepsReply({}, "no")};
    m_repairReply = "bad";
    // The answer is set up before the load, because the question opens by itself while the test is
    // waiting.
    DialogAnswerer dialogs;
    dialogs.clickButton("是(Y)");
    OrderProcessDlg *dlg = openDialog();
    dlg->loadProcess("9", "33");
    QVERIFY(dialogs.waitForDialogs(1));
    QCOMPARE(dialogs.last().className, QString("XQuestionDlg"));
    QCOMPARE(dialogs.last().title, QString("询问"));
    // The text the repair replied with, "bad", is put between the colon and the comma.
    QCOMPARE(dialogs.last().text, QString("修复失败:bad,需要修改图片后台公式，是否继续?"));
    QCOMPARE(dialogs.last().buttons, QStringList({"是(Y)", "否(N)"}));

    const QString wirrel = m_prog->filePath("Wirrel.exe");
    QVERIFY(ProgramStub::waitForCalls(wirrel, 1));
    const QList<ProgramStub::Call> calls = ProgramStub::calls(wirrel);
    QCOMPARE(calls.size(), 1);
    // The pid is 33, the second argument of loadProcess(), not the order number 9.
    QCOMPARE(calls.first().args,
             QStringList{m_backend->url("/index.php?uid=7&uname=zs") + "&cmd=jump&url=script/design&pid=33"});
    QCOMPARE(commands("repair_process").size(), 1);
    QCOMPARE(dlg->view()->count(), 0);
}

void TestProcess::declinedQuestionStartsNothing()
{
    m_loadReplies = {stepsReply({}, "no")};
    // An empty reply is not "yes", so it counts as a failed repair and leaves the place for the
    // reason empty.
    m_repairReply = "";
    DialogAnswerer dialogs;
    dialogs.clickButton("否(N)");
    OrderProcessDlg *dlg = openDialog();
    dlg->loadProcess("9", "33");
    QVERIFY(dialogs.waitForDialogs(1));
    QCOMPARE(dialogs.last().text, QString("修复失败:,需要修改图片后台公式，是否继续?"));
    QTRY_VERIFY(settled());
    // A program that doesn't start gives nothing to wait for, so the test allows it some time
    // before it looks.
    QTest::qWait(200);
    QVERIFY(ProgramStub::calls(m_prog->filePath("Wirrel.exe")).isEmpty());
}

void TestProcess::secondNoAfterRepairAsksWithMessage()
{
    // The repair itself works here, since m_repairReply is still "yes". It is the second "no" that
    // leads to the question, so the reason shown is the msg of that reply.
    m_loadReplies = {stepsReply({}, "no"), R"({"flag":"no","msg":"公式错","data":[]})"};
    DialogAnswerer dialogs;
    dialogs.reject();
    OrderProcessDlg *dlg = openDialog();
    dlg->loadProcess("9", "33");
    QVERIFY(dialogs.waitForDialogs(1));
    QCOMPARE(dialogs.last().text, QString("修复失败:公式错,需要修改图片后台公式，是否继续?"));
    QTRY_VERIFY(settled());
    QCOMPARE(commands("repair_process").size(), 1);
    QCOMPARE(commands("load_process").size(), 2);

    // Loading the same order again goes straight to the question.
    dlg->loadProcess("9", "33");
    // The count runs from the start of the test, so two means one more dialog than before.
    QVERIFY(dialogs.waitForDialogs(2));
    QCOMPARE(commands("repair_process").size(), 1);
}

void TestProcess::eachOrderGetsItsRepair()
{
    m_loadReplies = {stepsReply({}, "no")};
    m_repairReply = "bad";
    DialogAnswerer dialogs;   // every question declined
    OrderProcessDlg *dlg = openDialog();
    dlg->loadProcess("9", "33");
    QVERIFY(dialogs.waitForDialogs(1));
    QTRY_VERIFY(settled());
    // The mark of a tried repair holds for one order. If it were kept for order 10, the second
    // repair request would be missing.
    dlg->loadProcess("10", "34");
    QVERIFY(dialogs.waitForDialogs(2));
    QTRY_VERIFY(settled());
    const QList<FakeBackend::Request> repairs = commands("repair_process");
    QCOMPARE(repairs.size(), 2);
    QCOMPARE(repairs.at(1).queryValue("oid"), QString("10"));
}

void TestProcess::missingWirrelIsReported()
{
    // Takes away the stub that init() made, so the program is not found.
    QFile::remove(m_prog->filePath("Wirrel.exe"));
    DialogAnswerer dialogs;
    // Two answers are queued because two dialogs follow each other, and the report about the
    // missing program is the last.
    dialogs.accept();
    dialogs.accept();
    OrderProcessDlg *dlg = openDialog();
    dlg->editScript("x");
    // Checked without waiting, so editScript() has to be through with both dialogs when it
    // returns.
    QCOMPARE(dialogs.count(), 2);
    QCOMPARE(dialogs.last().text, QString("找不到程序 Wirrel.exe"));
}

void TestProcess::clickOnStepOpensThePicker()
{
    m_loadReplies = {stepsReply({step("下料", 2), step("组装", 1)})};
    OrderProcessDlg *dlg = openDialog();
    dlg->loadProcess("9", "33");
    QTRY_COMPARE(dlg->view()->count(), 2);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    OrderProcessView *view = dlg->view();
    QTRY_VERIFY(!view->visualItemRect(view->item(1)).isEmpty());
    // The picker is made on the first click, so until then there is none.
    QVERIFY(!view->workerDlg());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(1)).center());
    WorkerDlg *picker = view->workerDlg();
    QVERIFY(picker);
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->windowTitle(), QString("员工列表"));
    // The picker opened from a step is for choosing, so it has no footer, as after
    // setSelectMode().
    QVERIFY(!picker->form()->footer->isVisible());
    // Six pixels up and to the left put the cursor just inside the picker.
    QCOMPARE(picker->pos(), QCursor::pos() - QPoint(6, 6));
    WorkerView *workers = picker->form()->view;
    QTRY_COMPARE(workers->count(), 2);
    QTRY_VERIFY(settled());

    QSignalSpy dialogSpy(picker, &WorkerDlg::sSelected);
    QSignalSpy viewSpy(workers, &WorkerView::sSelected);
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    QTRY_VERIFY(!workers->visualItemRect(workers->item(1)).isEmpty());
    bool hiddenWhenEmitted = false;
    // Notes the state at the moment of the signal, since a check after the double click couldn't
    // tell whether the picker was hidden before or after it.
    connect(picker, &WorkerDlg::sSelected, this, [&] { hiddenWhenEmitted = !picker->isVisible(); });
    doubleClick(workers->viewport(), workers->visualItemRect(workers->item(1)).center());
    QCOMPARE(viewSpy.count(), 1);
    QCOMPARE(dialogSpy.count(), 1);
    QCOMPARE(dialogSpy.first(), QVariantList({"4", "王五"}));
    QVERIFY(hiddenWhenEmitted);
    QCOMPARE(picker->result(), int(QDialog::Accepted));
    // Picking changes no step.
    QCOMPARE(view->count(), 2);
    QCOMPARE(view->item(1)->text(), QString("组装"));

    // A second click shows the same picker, without loading the workers again.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(0)).center());
    QCOMPARE(view->workerDlg(), picker);
    QVERIFY(picker->isVisible());
    QTest::qWait(100);
    // One request after two clicks shows that the workers stay in the picker. The wait before it
    // lets a second request arrive, if there were one.
    QCOMPARE(commands("load_worker").size(), 1);
}

void TestProcess::pickerFooterAndItems()
{
    // Set before the picker is made, so that its first load gets this list. Each entry lacks one
    // field: worker 5 has no name, the other no id.
    m_backend->setCommand("load_worker", FakeBackend::json(R"([{"id":"5"},{"username":"无号"}])"));
    // A picker on the stack is destroyed on return, also when a failed check leaves the function
    // early.
    WorkerDlg picker;
    picker.show();
    QTRY_COMPARE(picker.form()->view->count(), 2);
    QTRY_VERIFY(settled());
    QVERIFY(picker.form()->footer->isVisible());
    QCOMPARE(picker.form()->tbAdd->text(), QString("添加"));
    QCOMPARE(picker.form()->tbDel->text(), QString("删除"));
    QCOMPARE(picker.form()->pbClose->text(), QString("关闭"));

    WorkerView *view = picker.form()->view;
    QCOMPARE(view->item(0)->text(), QString());
    QCOMPARE(view->item(0)->toolTip(), QString("5"));
    QVERIFY(sameIcon(view->item(0)->icon(), ":/worker/images/worker.png"));
    QCOMPARE(view->iconSize(), QSize(24, 24));
    QCOMPARE(view->gridSize(), QSize(80, 50));

    // The footer buttons do nothing.
    QTest::mouseClick(picker.form()->pbClose, Qt::LeftButton);
    QTest::mouseClick(picker.form()->tbDel, Qt::LeftButton);
    QVERIFY(picker.isVisible());
    QCOMPARE(view->count(), 2);

    QSignalSpy spy(&picker, &WorkerDlg::sSelected);
    view->setCurrentRow(1);
    // Called directly on the current row, so no mouse position or layout is needed. The missing id
    // is passed on as an empty string.
    view->doDbClick();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), QVariantList({"", "无号"}));

    picker.setSelectMode();
    QVERIFY(!picker.form()->footer->isVisible());
}

void TestProcess::pickerBadReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not JSON") << QByteArray("nope");
    // Valid JSON with the right fields, but not a list, so no worker is taken from it.
    QTest::newRow("object") << QByteArray(R"({"id":"1","username":"A"})");
    QTest::newRow("empty") << QByteArray();
}

void TestProcess::pickerBadReplies()
{
    QFETCH(QByteArray, body);
    m_backend->setCommand("load_worker", FakeBackend::json(body));
    WorkerDlg picker;
    picker.show();
    QVERIFY(m_backend->waitForRequests(1));
    QTRY_VERIFY(settled());
    QCOMPARE(picker.form()->view->count(), 0);
}

void TestProcess::doubleClickOnBlankEmitsNothing()
{
    WorkerDlg picker;
    // Two items in cells 80 wide fill 160 of about 480 pixels in the first row, so the lower right
    // corner is clear of them.
    picker.resize(480, 254);
    picker.show();
    WorkerView *view = picker.form()->view;
    QTRY_COMPARE(view->count(), 2);
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy spy(view, &WorkerView::sSelected);
    doubleClick(view->viewport(), QPoint(view->viewport()->width() - 5, view->viewport()->height() - 5));
    QCOMPARE(spy.count(), 0);
    // Without an item nothing is picked, so the double click must not close the picker either.
    QVERIFY(picker.isVisible());
}

QTEST_MAIN(TestProcess)
#include "tst_orders_process.moc"
