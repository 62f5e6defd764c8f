/*
 * Drives a real ReportFileView the way a user does, by slots called by name, mouse clicks, context
 * menus and drags, and checks what follows in four places: the requests a fake back end received,
 * the dialogs shown, the files in the template folder and the entries of the list. A test first
 * sets the canned replies and the template files, then builds the list, then queues the answers
 * for the coming dialogs, and last runs the command, because a dialog is answered while the
 * command is still running. A fixture made with false stands for the maker's portal, where
 * commands go to routes or file addresses; otherwise they go to the customer site as named
 * commands. The drag tests rest on runDrag, which delivers the drop events from inside the running
 * drag.
 */
#include <QtTest>

#include "desktopopen.h"
#include "dialoganswerer.h"
#include "frontendfixture.h"
#include "menuanswerer.h"
#include "reportfileview.h"
#include "smalldisk.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputDialog>
#include <QMimeData>

#include <memory>

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// Gives the texts in row order, so comparing the result with a list checks order, number and
// duplicates at once.
QStringList entries(const QListWidget *list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names.append(list->item(row)->text());
    return names;
}

// No current entry gives an empty string, so comparing with a name also fails cleanly when nothing
// is current.
QString current(const QListWidget *list)
{
    return list->currentItem() ? list->currentItem()->text() : QString();
}

// A shown template list of a category with the given entries, the entry
// `currentName` current and selected.
struct List {
    // The names go in before select() because it looks the name up among the rows. An empty
    // currentName matches none of the names the tests use, so the list then starts with nothing
    // current and nothing selected.
    explicit List(const QString &appKey = QStringLiteral("orders"), const QStringList &names = {},
                  const QString &currentName = QString())
        : view(appKey)
    {
        // The entries ask for a height of 24 (see the first test), so the few that a test uses fit
        // into 400 without scrolling and centre() gives a visible point.
        view.resize(180, 400);
        view.setFileNames(names);
        select(currentName);
        view.show();
    }
    // Makes the entry with this text current and selected. A name that is not listed leaves the
    // list without a current entry and without a selection.
    void select(const QString &name)
    {
        // The old state is cleared first, so a name that isn't found can't leave the earlier entry
        // current, and choosing the same entry again is a real change of the current row.
        view.setCurrentRow(-1);
        view.clearSelection();
        for (int row = 0; row < view.count(); ++row) {
            if (view.item(row)->text() == name)
                view.setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        }
    }
    // Goes through the meta-object, so a slot can be run whatever its access is. The name must be
    // that of a slot without parameters, written without brackets. Caller and view share a thread,
    // so the slot runs directly: when this returns the command is over, along with any dialogs it
    // ran.
    void call(const char *slot) { QMetaObject::invokeMethod(&view, slot); }
    // The point is in viewport coordinates, so the mouse and menu events that use it have to be
    // sent to view.viewport() and not to the view.
    QPoint centre(int row) const { return view.visualItemRect(view.item(row)).center(); }
    ReportFileView view;
};

// Records what the list opens through the desktop.
struct Opened {
    // The lambda holds the address of this object, so an Opened has to stay where it was created
    // while it is installed. Returning true reports the address as opened, though nothing is
    // started on the desktop.
    Opened() { DesktopOpen::setOpener([this](const QUrl &url) { urls.append(url); return true; }); }
    // Takes the lambda out before the object it points to is gone; a later test would otherwise
    // call into a dead Opened.
    ~Opened() { DesktopOpen::setOpener(nullptr); }
    QList<QUrl> urls;
};

// The upload form as the back-end receives it.
void checkUploadForm(const FakeBackend::Request &r, const QString &fileName, const QByteArray &data)
{
    // A failing QCOMPARE returns from this helper only. The test that called it is marked as
    // failed but goes on with its own next line.
    QCOMPARE(r.method, QByteArray("POST"));
    const auto parts = r.multipartParts();
    QStringList names;
    for (const auto &part : parts)
        names.append(part.name);
    // The order of the parts is checked as well as their names. Since a mismatch returns here, the
    // parts.at(1) below is known to exist and to be the "sfile" part.
    QCOMPARE(names, QStringList({"action", "sfile", "password", "description", "agree"}));
    QCOMPARE(r.multipartValue(QStringLiteral("action")), QByteArray("file_upload"));
    QCOMPARE(parts.at(1).fileName, fileName);
    QCOMPARE(parts.at(1).contentType, QByteArray("application/octet-stream"));
    QCOMPARE(parts.at(1).data, data);
    QCOMPARE(r.multipartValue(QStringLiteral("password")), QByteArray(""));
    QCOMPARE(r.multipartValue(QStringLiteral("description")), QByteArray(""));
    QCOMPARE(r.multipartValue(QStringLiteral("agree")), QByteArray("1"));
}

// A drag as the list takes part in it: `start` begins it (and returns when
// it ends). While it runs, `target` gets at `to` what a window system
// delivers to the widget under the pointer: the drag entering and moving
// with the dragged data (`data`), then the drop, or the drag leaving when
// it is given up; then the drag is ended with Escape. So the drag runs the
// same whatever the platform plugin does with a drag (XDND under an X
// server, a drag of its own offscreen) and wherever the windows and the
// real pointer stand (under a shared X server other tests' windows may
// stand under it). False when no drag was running when the events came.
// The list takes only its own drag (the drag's source), which needs a
// platform plugin that runs drags at all: under the offscreen one QDrag::exec
// returns at once, so the drag tests run under an X server (see
// CMakeLists.txt) and are skipped offscreen.
bool runDrag(const std::function<void()> &start, const std::function<QMimeData *()> &data, QWidget *target, QPoint to,
             bool giveUp = false)
{
    // Shared by runDrag and the timer's lambda. When start() returns at once, the timer is still
    // pending and fires after runDrag has left, so the state can't live on the stack.
    struct State {
        bool returned = false;
        bool delivered = false;
    };
    const auto state = std::make_shared<State>();
    // Delivering an event may destroy the target, so the pointer is tested again before each
    // further use.
    QPointer<QWidget> guard(target);
    // A zero timer fires as soon as an event loop runs, and that is the drag's own nested loop
    // inside start(). If start() ran no loop, the timer fires later from some other loop, finds
    // `returned` set and does nothing. The target is also the timer's context, so it doesn't fire
    // once the target is destroyed.
    QTimer::singleShot(0, target, [=] {
        if (state->returned || !guard)
            return;   // no drag ran: nothing to deliver the events in
        state->delivered = true;
        // The events below only borrow the mime data. It is declared before them so that it
        // outlives them, and it is deleted when the lambda ends.
        QScopedPointer<QMimeData> dragged(data());
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(to, actions, dragged.data(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // Follows the order a window system keeps: a move comes only after an accepted enter, and
        // a drop only after an accepted move. A widget that refuses the drag early therefore sees
        // no drop here either.
        if (guard && enter.isAccepted()) {
            QDragMoveEvent move(to, actions, dragged.data(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            if (guard && !giveUp && move.isAccepted()) {
                // The drop carries no pressed button, because letting go of the button is what
                // causes it.
                QDropEvent drop(to, actions, dragged.data(), Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(target, &drop);
            }
        }
        // A refused enter is followed by a leave too, not just a drag that is given up.
        if (guard && (giveUp || !enter.isAccepted())) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
        }
        // Without this the nested loop of the drag would go on and start() would not return. The
        // key goes to the application object if the target died on the way, since Qt's drag loop
        // watches the events of the whole application.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(guard ? static_cast<QObject *>(guard.data()) : qApp, &escape);
    });
    // Blocks for as long as the drag runs; the lambda above does its work during this call.
    // Setting `returned` afterwards is what turns a late timer into a no-op.
    start();
    state->returned = true;
    return state->delivered;
}

// The user presses on `from` in the list and moves past the drag distance,
// which starts the list's drag of that entry.
bool runsDrags()
{
    // Asked at run time, because the platform plugin is chosen by the environment or the command
    // line when the application starts.
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Hands runDrag the mouse gesture as `start` and the selected entry's mime data as `data`. `from`
// is in coordinates of the list's viewport and `to` in those of the target. The data is fetched
// only once the drag runs; by then the press has selected the entry under `from`.
bool dragFromList(ReportFileView &view, QPoint from, QWidget *target, QPoint to, bool giveUp = false)
{
    QWidget *viewport = view.viewport();
    QPointer<ReportFileView> source(&view);
    return runDrag(
        [=] {
            QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
            for (int step = 1; step <= 2; ++step) {
                // With a start distance of 10 the two moves land 12 and 24 below the press. Qt's
                // item view uses the first move to enter its dragging state and starts the drag on
                // the next one, so a single move would not be enough.
                const QPoint at = from + QPoint(0, step * (QApplication::startDragDistance() + 2));
                // A move names no button of its own but reports the left one as held. Without the
                // held button the view would not take it as dragging.
                QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);   // the second one runs the drag to its end
            }
        },
        [source] { return source->model()->mimeData(source->selectionModel()->selectedIndexes()); },
        target, to, giveUp);
}

// Differs from the XML that the fake servers send, so reading a file back tells whether it was
// kept, copied or replaced.
const QByteArray kTemplate = "<XReport name=\"A\"><datasource type=\"sql\"/></XReport>";

} // namespace

// The template list of a category against the fake customer site and the
// fake maker portal.
class TestTemplateList : public QObject
{
    Q_OBJECT
private slots:
    // The list is filled from the "names" array in the order of the reply, and a reload replaces
    // the entries but keeps the current name. One name is not ASCII, so the decoding of the reply
    // is covered too.
    void namesLoadAndTheCurrentNameStays()
    {
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("load_report_names"), FakeBackend::json(R"({"names":[{"name":"A"},{"name":"送货单"},{"name":"C"}]})"));
        List list;
        list.view.loadFileNames();
        // loadFileNames() returns before the reply is handled, so the entries are polled for
        // instead of compared at once.
        QTRY_COMPARE(entries(&list.view), QStringList({"A", "送货单", "C"}));
        const FakeBackend::Request sent = f.backend.lastRequest();
        QCOMPARE(sent.path, QStringLiteral("/"));
        QCOMPARE(sent.queryValue(QStringLiteral("r")), QStringLiteral("appPrint"));
        QCOMPARE(sent.queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));
        QCOMPARE(list.view.item(1)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(list.view.item(1)->sizeHint(), QSize(100, 24));

        list.select(QStringLiteral("送货单"));
        f.backend.setCommand(QStringLiteral("load_report_names"), FakeBackend::json(R"({"names":[{"name":"Z"},{"name":"送货单"}]})"));
        list.view.loadFileNames();
        QTRY_COMPARE(entries(&list.view), QStringList({"Z", "送货单"}));
        QCOMPARE(current(&list.view), QStringLiteral("送货单"));
        // The reload has to restore the selection as well as the current entry, and must not leave
        // a second entry selected.
        QCOMPARE(list.view.selectedItems().size(), 1);

        // An unreadable reply leaves the list as it is.
        f.backend.setCommand(QStringLiteral("load_report_names"), FakeBackend::text("<html>500</html>", 500));
        list.view.loadFileNames();
        // The third request is this one, after the two loads above. The reply should change
        // nothing, so there is no result to poll for; the short wait gives it time to be handled
        // before the entries are compared.
        QVERIFY(f.backend.waitForRequests(3));
        QTest::qWait(100);
        QCOMPARE(entries(&list.view), QStringList({"Z", "送货单"}));
    }

    void clickAsksForTheTemplate()
    {
        FrontEndFixture f;
        List list(QStringLiteral("orders"), {"A", "B"});
        // Set up after the list is built, so signals from filling and selecting are not counted.
        QSignalSpy selected(&list.view, &ReportFileView::selectedNameAndUrl);
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, Qt::NoModifier, list.centre(1));
        QCOMPARE(selected.size(), 1);
        // The address is empty because setFileNames() gives the entries a name and nothing more;
        // setReportList() supplies addresses in the portal tests.
        QCOMPARE(selected.first(), QVariantList({"B", ""}));
        // A right click on the other entry must not ask for a template, so the count stays at 1.
        QTest::mouseClick(list.view.viewport(), Qt::RightButton, Qt::NoModifier, list.centre(0));
        QCOMPARE(selected.size(), 1);
    }

    // The chosen file A.xml gets a free name before it is stored and sent. "A" is taken, with 1
    // added "A1" is taken, with 2 added "A12" is taken, and with 3 added "A123" is free. The copy
    // in the folder, the request, the form's file name and the new entry all have to carry that
    // name.
    void addCopiesIntoReportsAndUploads()
    {
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("upload_tpl"), FakeBackend::text("ok"));
        List list(QStringLiteral("orders"), {"A", "A1", "A12"});
        DialogAnswerer dialogs;
        dialogs.chooseFile(f.outsideFile(QStringLiteral("A.xml"), kTemplate));
        list.call("doAdd");

        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.last().title, QStringLiteral("导入模板文件"));
        // The names A, A1 and A12 exist as entries only, so the folder holds just the new file.
        // The name is thus judged by the list and not by the files.
        QCOMPARE(f.templateNames(), QStringList({"A123"}));
        QCOMPARE(f.readTemplate(QStringLiteral("A123")), kTemplate);
        const auto uploads = f.commandRequests(QStringLiteral("upload_tpl"));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().path, QStringLiteral("/"));
        QCOMPARE(uploads.first().queryValue(QStringLiteral("r")), QStringLiteral("appPrint"));
        QCOMPARE(uploads.first().queryValue(QStringLiteral("name")), QStringLiteral("A123"));
        QCOMPARE(uploads.first().queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));
        checkUploadForm(uploads.first(), QStringLiteral("A123.xml"), kTemplate);
        QCOMPARE(entries(&list.view), QStringList({"A", "A1", "A12", "A123"}));
        QCOMPARE(list.view.selectedItems().first()->text(), QStringLiteral("A123"));
    }

    void addOverAnExistingFileAsksFirst_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("yes overwrites") << true;
        QTest::newRow("no shows the file") << false;
    }
    void addOverAnExistingFileAsksFirst()
    {
        // The name is free in the list but a file of that name is in the folder. Yes replaces the
        // file, uploads it and adds the entry. No leaves the file, the list and the server alone
        // and opens the folder.
        QFETCH(bool, overwrite);
        FrontEndFixture f;
        Opened opened;
        f.backend.setCommand(QStringLiteral("upload_tpl"), FakeBackend::text("ok"));
        f.writeTemplate(QStringLiteral("标签"), "<XReport name=\"old\"/>");
        List list;
        DialogAnswerer dialogs;
        // Answers are used in the order in which the dialogs come up: first the file dialog, then
        // the question about the existing file.
        dialogs.chooseFile(f.outsideFile(QStringLiteral("标签.xml"), kTemplate));
        if (overwrite)
            dialogs.accept();
        else
            dialogs.reject();
        list.call("doAdd");
        QCOMPARE(dialogs.count(), 2);
        QCOMPARE(dialogs.last().text, QStringLiteral("发现目录中同名文件存在，'是'将覆盖此文件,'否‘查看此文件"));
        QCOMPARE(f.readTemplate(QStringLiteral("标签")), overwrite ? kTemplate : QByteArray("<XReport name=\"old\"/>"));
        QCOMPARE(f.commandRequests(QStringLiteral("upload_tpl")).size(), overwrite ? 1 : 0);
        QCOMPARE(entries(&list.view), overwrite ? QStringList({"标签"}) : QStringList());
        // What is opened is the "reports" folder, not the file in it.
        QCOMPARE(opened.urls, overwrite ? QList<QUrl>() : QList<QUrl>({QUrl::fromLocalFile(f.prog.filePath("reports"))}));
    }

    // The chosen file is already the one the import would write. No question may come up, so the
    // file dialog is the one dialog, and the file must still have its content after being its own
    // source.
    void addFromTheTemplateFolderAsksNothing()
    {
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("upload_tpl"), FakeBackend::text("ok"));
        f.writeTemplate(QStringLiteral("B"), kTemplate);
        List list;
        DialogAnswerer dialogs;
        dialogs.chooseFile(f.prog.filePath(QStringLiteral("reports/B.xml")));
        list.call("doAdd");
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(f.readTemplate(QStringLiteral("B")), kTemplate);
        QCOMPARE(entries(&list.view), QStringList({"B"}));
    }

    void failedUploadAddsNoEntry()
    {
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("upload_tpl"), FakeBackend::status(500));
        List list(QStringLiteral("orders"), {"A"});
        DialogAnswerer dialogs;
        dialogs.chooseFile(f.outsideFile(QStringLiteral("B.xml"), kTemplate));
        list.call("doAdd");
        QCOMPARE(entries(&list.view), QStringList({"A"}));
        // The empty text belongs to the file dialog, which the answerer records along with the
        // message boxes.
        QCOMPARE(dialogs.texts(), QStringList({"", "上传失败"}));
    }

    // For a clone, the site's reply counts as success when the status is 200 and the body isn't
    // empty, whatever it says: even "no such template" adds the entry. "nofile" additionally makes
    // the list upload its local copy. An empty body or status 500 adds nothing, even if the body
    // is "yes".
    void cloneReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("nofile") << QByteArray("nofile") << 200 << true << true;
        QTest::newRow("yes") << QByteArray("yes") << 200 << true << false;
        QTest::newRow("no text") << QByteArray("no such template") << 200 << true << false;
        QTest::newRow("other text") << QByteArray("ok") << 200 << true << false;
        QTest::newRow("empty") << QByteArray() << 200 << false << false;
        QTest::newRow("server error") << QByteArray("yes") << 500 << false << false;
    }
    void cloneReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, added);
        QFETCH(bool, uploaded);
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("copy_tpl"), FakeBackend::text(reply, status));
        f.backend.setCommand(QStringLiteral("upload_tpl"), FakeBackend::text("ok"));
        f.writeTemplate(QStringLiteral("T"), kTemplate);
        List list(QStringLiteral("orders"), {"T"}, QStringLiteral("T"));
        DialogAnswerer dialogs;
        // The answer is given by hand because the proposed name has to be read before the dialog
        // is accepted. For "T" in a list without "T2" the proposal is "T2", and it is accepted
        // unchanged.
        dialogs.custom([](QWidget *dlg) {
            auto *input = qobject_cast<QInputDialog *>(dlg);
            QCOMPARE(input->textValue(), QStringLiteral("T2"));
            input->accept();
        });
        list.call("doCopy");

        QCOMPARE(dialogs.seen().first().title, QStringLiteral("提示"));
        QCOMPARE(dialogs.seen().first().text, QStringLiteral("请输入报表名称"));
        const auto copies = f.commandRequests(QStringLiteral("copy_tpl"));
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().queryValue(QStringLiteral("from")), QStringLiteral("T"));
        QCOMPARE(copies.first().queryValue(QStringLiteral("to")), QStringLiteral("T2"));
        QCOMPARE(copies.first().queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));
        // Holds for all rows of the table, so the local copy is there even when the site's reply
        // keeps the entry out of the list.
        QCOMPARE(f.readTemplate(QStringLiteral("T2")), kTemplate);
        QCOMPARE(entries(&list.view), added ? QStringList({"T", "T2"}) : QStringList({"T"}));
        const auto uploads = f.commandRequests(QStringLiteral("upload_tpl"));
        QCOMPARE(uploads.size(), uploaded ? 1 : 0);
        if (uploaded)
            QCOMPARE(uploads.first().queryValue(QStringLiteral("name")), QStringLiteral("T2"));
        // The name dialog is the only one: a clone that fails on the server shows no message.
        QCOMPARE(dialogs.count(), 1);
    }

    // The first doCopy is cancelled at the name dialog. The second gets "T2", which is an entry
    // but has no file, so the refusal comes from the list. Both end before a request is sent or a
    // file is written.
    void cloneThatIsCancelledOrTakenChangesNothing()
    {
        FrontEndFixture f;
        f.writeTemplate(QStringLiteral("T"), kTemplate);
        List list(QStringLiteral("orders"), {"T", "T2"}, QStringLiteral("T"));
        DialogAnswerer dialogs;
        dialogs.reject();
        list.call("doCopy");
        dialogs.inputText(QStringLiteral("T2"));
        list.call("doCopy");
        QCOMPARE(dialogs.texts(), QStringList({"请输入报表名称", "请输入报表名称", "报表已经存在"}));
        QCOMPARE(f.backend.requestCount(), 0);
        QCOMPARE(f.templateNames(), QStringList({"T"}));
        QCOMPARE(entries(&list.view), QStringList({"T", "T2"}));
    }

    // Renaming is stricter than cloning: only a "yes" with status 200 renames, and "ok" does not.
    // "nofile" and replies that begin with "no" are explained to the user, the latter with the
    // reply added to the message. The remaining failures are silent.
    void renameReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<QString>("message");
        QTest::newRow("yes") << QByteArray("yes") << 200 << true << "";
        QTest::newRow("nofile") << QByteArray("nofile") << 200 << false << "请先上传报表，再试";
        QTest::newRow("no text") << QByteArray("no table") << 200 << false << "数据库有问题，请在软件维护中执行'自动修复'后再试.no table";
        QTest::newRow("other text") << QByteArray("ok") << 200 << false << "";
        QTest::newRow("empty") << QByteArray() << 200 << false << "";
        QTest::newRow("server error") << QByteArray("yes") << 500 << false << "";
    }
    void renameReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, renamed);
        QFETCH(QString, message);
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("rename_tpl"), FakeBackend::text(reply, status));
        f.writeTemplate(QStringLiteral("A"), kTemplate);
        List list(QStringLiteral("orders"), {"A", "B"}, QStringLiteral("A"));
        DialogAnswerer dialogs;
        dialogs.inputText(QStringLiteral("门窗"));
        list.call("doRename");

        QCOMPARE(dialogs.seen().first().title, QStringLiteral("报表名称"));
        QCOMPARE(dialogs.seen().first().text, QStringLiteral("新报表名"));
        const auto sent = f.commandRequests(QStringLiteral("rename_tpl"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("old")), QStringLiteral("A"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("new")), QStringLiteral("门窗"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));
        // The renamed entry keeps its row. The file follows the entry, so a failed rename leaves
        // both with the old name.
        QCOMPARE(entries(&list.view), renamed ? QStringList({"门窗", "B"}) : QStringList({"A", "B"}));
        QCOMPARE(f.templateNames(), renamed ? QStringList({"门窗"}) : QStringList({"A"}));
        QCOMPARE(dialogs.count(), message.isEmpty() ? 1 : 2);
        if (!message.isEmpty()) {
            QCOMPARE(dialogs.last().text, message);
            QCOMPARE(dialogs.last().title, QStringLiteral("提示"));
        }
    }

    void renameAsksAgainForATakenName()
    {
        // Two kinds of taken name are told apart. "B" is an entry, so the name is asked for again
        // within the same command. "C" is only a file left in the folder, so the user may replace
        // it or look at it.
        FrontEndFixture f;
        Opened opened;
        f.backend.setCommand(QStringLiteral("rename_tpl"), FakeBackend::text("yes"));
        f.writeTemplate(QStringLiteral("A"), kTemplate);
        f.writeTemplate(QStringLiteral("C"), "<XReport name=\"old C\"/>");
        List list(QStringLiteral("orders"), {"A", "B"}, QStringLiteral("A"));
        DialogAnswerer dialogs;
        dialogs.inputText(QStringLiteral("B"));   // listed: asked again
        dialogs.accept();
        dialogs.inputText(QStringLiteral("C"));   // a file C exists: asked whether to go on
        dialogs.reject();                         // no: the file is shown instead
        list.call("doRename");
        QCOMPARE(dialogs.texts(), QStringList({"新报表名", "已经存在,请换个名字", "新报表名",
                                               "发现存在同名旧文件，'是'继续改名,'否‘查看此文件"}));
        // Neither the listed name nor the refused replacement may reach the server; the request is
        // sent once the name is settled.
        QCOMPARE(f.backend.requestCount(), 0);
        QCOMPARE(opened.urls, QList<QUrl>({QUrl::fromLocalFile(f.prog.filePath("reports"))}));

        // Yes replaces the old file C.
        dialogs.clear();
        dialogs.inputText(QStringLiteral("C"));
        dialogs.accept();
        list.call("doRename");
        QCOMPARE(f.commandRequests(QStringLiteral("rename_tpl")).size(), 1);
        QCOMPARE(f.templateNames(), QStringList({"C"}));
        // The content of A is now under the name C, so the old C was replaced and not merely kept.
        QCOMPARE(f.readTemplate(QStringLiteral("C")), kTemplate);
        QCOMPARE(entries(&list.view), QStringList({"C", "B"}));

        // An unchanged or empty name ends it without a request.
        for (const QString &answer : {QStringLiteral("C"), QString()}) {
            // After the rename above the current entry is "C", so that answer is the unchanged
            // name. The null string stands for an emptied input line. The request count checked
            // below stays at the 1 from before.
            dialogs.inputText(answer);
            list.call("doRename");
        }
        QCOMPARE(f.commandRequests(QStringLiteral("rename_tpl")).size(), 1);
    }

    // Deleting needs a "yes" with status 200. Any other 200 reply is appended to the failure
    // message, so "no right" gives "删除失败 !no right". With status 500 the body is left out, even
    // though it says "yes".
    void deleteReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");   // "" = deleted
        QTest::newRow("yes") << QByteArray("yes") << 200 << "";
        QTest::newRow("nofile") << QByteArray("nofile") << 200 << "删除失败 !nofile";
        QTest::newRow("no text") << QByteArray("no right") << 200 << "删除失败 !no right";
        QTest::newRow("empty") << QByteArray() << 200 << "删除失败 !";
        QTest::newRow("server error") << QByteArray("yes") << 500 << "删除失败 !";
    }
    void deleteReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("del_tpl"), FakeBackend::text(reply, status));
        f.writeTemplate(QStringLiteral("A"), kTemplate);
        List list(QStringLiteral("orders"), {"A", "B"}, QStringLiteral("A"));
        DialogAnswerer dialogs;
        dialogs.accept();
        list.call("doDel");
        QCOMPARE(dialogs.seen().first().text, QStringLiteral("确定要删除报表吗?"));
        const auto sent = f.commandRequests(QStringLiteral("del_tpl"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("name")), QStringLiteral("A"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));
        QCOMPARE(entries(&list.view), message.isEmpty() ? QStringList({"B"}) : QStringList({"A", "B"}));
        QCOMPARE(f.templateNames(), QStringList({"A"}));   // the local file stays either way
        QCOMPARE(dialogs.count(), message.isEmpty() ? 1 : 2);
        if (!message.isEmpty())
            QCOMPARE(dialogs.last().text, message);

        // "否" ends it.
        dialogs.reject();
        // The request count stays at the 1 from the confirmed call above, so answering the
        // question with no sends nothing.
        list.call("doDel");
        QCOMPARE(f.commandRequests(QStringLiteral("del_tpl")).size(), 1);
    }

    // One test body serves both directions; the slot and the command it should send come from the
    // table. A failed download leaves the file alone and says nothing, while a failed upload is
    // reported.
    void transfers_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("download") << "doDownload" << "download_tpl" << 200 << QByteArray("<XReport name=\"site\"/>") << QStringList();
        QTest::newRow("download not found") << "doDownload" << "download_tpl" << 404 << kTemplate << QStringList();
        QTest::newRow("download server error") << "doDownload" << "download_tpl" << 500 << kTemplate << QStringList();
        QTest::newRow("upload") << "doUpload" << "upload_tpl" << 200 << kTemplate << QStringList();
        QTest::newRow("upload server error") << "doUpload" << "upload_tpl" << 500 << kTemplate << QStringList({"上传失败"});
    }
    void transfers()
    {
        QFETCH(QString, slot);
        QFETCH(QString, command);
        QFETCH(int, status);
        QFETCH(QByteArray, fileAfter);
        QFETCH(QStringList, messages);
        FrontEndFixture f;
        // The same XML answers both commands. For a download it is the new template, different
        // from kTemplate, so fileAfter shows whether it was stored. For an upload it is just a
        // body that comes with status 200, which shows that the text "ok" is not required.
        f.backend.setCommand(command, FakeBackend::text("<XReport name=\"site\"/>", status));
        f.writeTemplate(QStringLiteral("订单"), kTemplate);
        List list(QStringLiteral("orders"), {"订单"}, QStringLiteral("订单"));
        DialogAnswerer dialogs;
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid for the whole call.
        list.call(slot.toLatin1().constData());
        QCOMPARE(f.backend.requestCount(), 1);
        const FakeBackend::Request sent = f.backend.lastRequest();
        QCOMPARE(sent.queryValue(QStringLiteral("cmd")), command);
        QCOMPARE(sent.queryValue(QStringLiteral("name")), QStringLiteral("订单"));
        QCOMPARE(sent.queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));
        if (command == QLatin1String("upload_tpl"))
            checkUploadForm(sent, QStringLiteral("订单.xml"), kTemplate);
        QCOMPARE(f.readTemplate(QStringLiteral("订单")), fileAfter);
        QCOMPARE(dialogs.texts(), messages);
        QCOMPARE(entries(&list.view), QStringList({"订单"}));
    }

    // The template arrives whole but the disk has no room for it: the
    // earlier template stays as it was, nothing else is left in the folder,
    // and the user is told why.
    void downloadOnAFullDisk_data()
    {
        QTest::addColumn<bool>("customerSite");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("freeKb");
        // Runs each disk case once per server, because the two download paths report the failure
        // differently.
        for (const SmallDisk::Case &c : SmallDisk::cases()) {
            QTest::addRow("customer site, %s", c.name) << true << c.bytes << c.freeKb;
            QTest::addRow("portal, %s", c.name) << false << c.bytes << c.freeKb;
        }
    }
    void downloadOnAFullDisk()
    {
        QFETCH(bool, customerSite);
        QFETCH(int, bytes);
        QFETCH(int, freeKb);
        FrontEndFixture f(customerSite);
        // The small disk is mounted over the template folder, so it has to be there before a
        // template is written; a file written earlier would be hidden under the mount. It is
        // declared after the fixture, so it is destroyed before it.
        SmallDisk disk(f.prog.filePath(QStringLiteral("reports")), 256);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        f.writeTemplate(QStringLiteral("订单"), kTemplate);
        // The disk is filled only after the earlier template is stored, since that one needs room
        // itself.
        QVERIFY(disk.leaveFree(freeKb));
        const QByteArray body = reportDefinitionOfSize(bytes);
        f.backend.setCommand(QStringLiteral("download_tpl"), FakeBackend::text(body));
        // Both servers' answers are set in either mode. The site is asked by command and the
        // portal by the address held in the entry, and the single request checked below shows that
        // just one of them is used.
        f.backend.setPath(QStringLiteral("/files/a.xml"), FakeBackend::text(body));
        List list(QStringLiteral("orders"), {"订单"}, QStringLiteral("订单"));
        if (!customerSite) {
            list.view.setReportList({QVariantMap{{"name", "订单"}, {"url", f.backend.url(QStringLiteral("/files/a.xml"))}}});
            list.select(QStringLiteral("订单"));
        }
        DialogAnswerer dialogs;
        list.call("doDownload");
        QCOMPARE(f.backend.requests().size(), 1);
        QCOMPARE(f.readTemplate(QStringLiteral("订单")), kTemplate);
        QCOMPARE(disk.entries(), QStringList{"订单.xml"});
        const QString said = QStringLiteral("模板 订单 无法保存 (%1), 原来的模板没有改动").arg(SmallDisk::noSpaceText());
        // The site's download reports the cause and stops there. The portal's download adds its
        // usual failure message after it.
        QCOMPARE(dialogs.texts(), customerSite ? QStringList{said} : QStringList({said, "下载失败!"}));
    }

    // On the customer site, uploading an entry that has no file ends silently. The portal reports
    // the same case with two messages, see portalUploadOfAMissingFile.
    void missingFileIsNotUploaded()
    {
        FrontEndFixture f;
        List list(QStringLiteral("orders"), {"A"}, QStringLiteral("A"));
        DialogAnswerer dialogs;
        list.call("doUpload");
        QCOMPARE(f.backend.requestCount(), 0);
        QCOMPARE(dialogs.count(), 0);
    }

    void libraryTemplateJoinsTheList()
    {
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("upload_tpl"), FakeBackend::text("ok"));
        f.writeTemplate(QStringLiteral("库模板"), kTemplate);
        List list(QStringLiteral("orders"), {"A"});
        DialogAnswerer dialogs;
        // "A" is already listed and is refused before anything is sent, so the one upload counted
        // below belongs to the second call. The second template is read from the template folder
        // by its name.
        list.view.addReportByName(QStringLiteral("A"));
        list.view.addReportByName(QStringLiteral("库模板"));
        QCOMPARE(dialogs.texts(), QStringList({"'A'已经存在,可以将原来的改名后再试!", "成功!"}));
        QCOMPARE(f.commandRequests(QStringLiteral("upload_tpl")).size(), 1);
        QCOMPARE(entries(&list.view), QStringList({"A", "库模板"}));

        f.backend.setCommand(QStringLiteral("upload_tpl"), FakeBackend::status(500));
        f.writeTemplate(QStringLiteral("B"), kTemplate);
        list.view.addReportByName(QStringLiteral("B"));
        QCOMPARE(dialogs.last().text, QStringLiteral("上传失败"));
        // As with doAdd, a failed upload keeps the entry out of the list although its file is in
        // the folder.
        QCOMPARE(entries(&list.view), QStringList({"A", "库模板"}));
    }

    void moveToAnotherCategory_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("moved");
        QTest::newRow("yes") << QByteArray("yes") << true;
        QTest::newRow("no") << QByteArray("no") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    // The menu is opened first to check the targets it offers and is closed without a choice. The
    // target's action is then found among the list's children and triggered directly. Only "yes"
    // takes the entry out of this list and announces the move.
    void moveToAnotherCategory()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, moved);
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("move_tpl"), FakeBackend::text(reply));
        List list(QStringLiteral("finance"), {"A", "B"}, QStringLiteral("B"));
        list.view.setUserId(QStringLiteral("7"));
        QSignalSpy movedSpy(&list.view, &ReportFileView::templateMoved);
        MenuAnswerer menus;
        menus.close();
        QContextMenuEvent event(QContextMenuEvent::Mouse, list.centre(1), list.view.viewport()->mapToGlobal(list.centre(1)));
        QApplication::sendEvent(list.view.viewport(), &event);
        // The list's own category, finance, is not offered as a target.
        QCOMPARE(menus.last().entry(QStringLiteral("发送到...")).submenu,
                 QStringList({"所有订单", "成品仓库", "材料采购", "材料销售", "仓库管理", "生产车间"}));

        QAction *toOrders = nullptr;
        for (QAction *a : list.view.findChildren<QAction *>()) {
            if (a->text() == QStringLiteral("所有订单"))
                toOrders = a;
        }
        // Guards the trigger() below, as no action may have matched in the loop.
        QVERIFY(toOrders);
        toOrders->trigger();
        const auto sent = f.commandRequests(QStringLiteral("move_tpl"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("from_key")), QStringLiteral("finance"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("to_key")), QStringLiteral("orders"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("name")), QStringLiteral("B"));
        QCOMPARE(entries(&list.view), moved ? QStringList({"A"}) : QStringList({"A", "B"}));
        QCOMPARE(movedSpy.size(), moved ? 1 : 0);
        if (moved)
            QCOMPARE(movedSpy.first(), QVariantList({"orders", "B"}));
    }

    // There are seven categories in a fixed order and the submenu leaves out the list's own, which
    // makes six: "orders" lacks 所有订单, "finance" lacks 财务管理 and "workshop" lacks 生产车间. Without a
    // selection the submenu stays enabled all the same.
    void contextMenu_data()
    {
        QTest::addColumn<QString>("appKey");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("sendTo");
        QTest::newRow("orders, selected") << "orders" << true
                                          << QStringList({"财务管理", "成品仓库", "材料采购", "材料销售", "仓库管理", "生产车间"});
        QTest::newRow("finance, nothing selected") << "finance" << false
                                                   << QStringList({"所有订单", "成品仓库", "材料采购", "材料销售", "仓库管理", "生产车间"});
        QTest::newRow("workshop") << "workshop" << true
                                  << QStringList({"财务管理", "所有订单", "成品仓库", "材料采购", "材料销售", "仓库管理"});
    }
    void contextMenu()
    {
        QFETCH(QString, appKey);
        QFETCH(bool, selected);
        QFETCH(QStringList, sendTo);
        FrontEndFixture f;
        List list(appKey, {"A", "B"}, selected ? QStringLiteral("A") : QString());
        MenuAnswerer menus;
        // The menu is asked for over row 1 while row 0 or nothing is selected. The event alone,
        // without a mouse press, doesn't select, so the enabled commands follow the selection and
        // not the entry under the pointer.
        const QPoint at = list.centre(1);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.view.viewport(), &event);
        QCOMPARE(menus.count(), 1);
        const MenuAnswerer::Menu menu = menus.last();
        QCOMPARE(menu.texts(), QStringList({"克隆(&C)", "-", "添加(&A)", "改名(&R)", "删除(&D)", "-", "浏览(&B)", "-",
                                             "下载(&D)", "上传(&U)", "-", "升级文件", "发送到..."}));
        const QStringList all{"克隆(&C)", "添加(&A)", "改名(&R)", "删除(&D)", "浏览(&B)", "下载(&D)", "上传(&U)", "升级文件", "发送到..."};
        // With nothing selected, the commands that work on an entry are disabled; adding and the
        // send-to submenu remain.
        QCOMPARE(menu.enabledTexts(), selected ? all : QStringList({"添加(&A)", "发送到..."}));
        QCOMPARE(menu.entry(QStringLiteral("发送到...")).submenu, sendTo);
        QCOMPARE(menu.entry(QStringLiteral("发送到...")).submenuEnabled, sendTo);
    }

    void browseOnlyAsksToViewTheFile()
    {
        FrontEndFixture f;
        List list(QStringLiteral("orders"), {"A"}, QStringLiteral("A"));
        QSignalSpy view(&list.view, &ReportFileView::sViewFile);
        MenuAnswerer menus;
        // The choice is queued before the event, because the menu opens and is answered while
        // sendEvent() is still running.
        menus.choose(QStringLiteral("浏览(&B)"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, list.centre(0), list.view.viewport()->mapToGlobal(list.centre(0)));
        QApplication::sendEvent(list.view.viewport(), &event);
        QCOMPARE(view.size(), 1);
        QCOMPARE(f.backend.requestCount(), 0);
    }

    // Runs the commands twice without a current entry, first as slots called directly and then
    // through their actions, so the slots must check for an entry themselves and can't rely on
    // disabled menu items.
    void commandsWithNothingSelectedDoNothing()
    {
        FrontEndFixture f;
        Opened opened;
        f.writeTemplate(QStringLiteral("A"), kTemplate);
        List list(QStringLiteral("orders"), {"A"});
        QVERIFY(!list.view.currentItem());
        QSignalSpy selected(&list.view, &ReportFileView::selectedNameAndUrl);
        DialogAnswerer dialogs;
        for (const char *slot : {"doCopy", "doDel", "doRename", "doDownload", "doUpload", "doUpgradeFile", "doViewFile",
                                 "moveTpl", "doSelectItem"})
            list.call(slot);
        QAction *add = nullptr;
        for (QAction *a : list.view.findChildren<QAction *>()) {
            if (a->text() == QStringLiteral("添加(&A)"))
                add = a;
            else
                a->trigger();
        }
        // (Last: the list gets the focus back when the file dialog closes, and
        // the focus makes its first entry current.)
        add->trigger();
        QCOMPARE(dialogs.count(), 1);   // only the file dialog of "添加"
        QCOMPARE(f.backend.requestCount(), 0);
        QCOMPARE(selected.size(), 0);
        QVERIFY(opened.urls.isEmpty());
        QCOMPARE(f.readTemplate(QStringLiteral("A")), kTemplate);
    }

    void viewFileShowsItsFolder()
    {
        FrontEndFixture f;
        Opened opened;
        List list(QStringLiteral("orders"), {"A", "B"}, QStringLiteral("A"));
        // A has no file yet, so nothing is opened. Once the file is written, the same call opens
        // the folder; the file's existence makes the difference, not the entry.
        list.call("doViewFile");
        QVERIFY(opened.urls.isEmpty());
        f.writeTemplate(QStringLiteral("A"), kTemplate);
        list.call("doViewFile");
        QCOMPARE(opened.urls, QList<QUrl>({QUrl::fromLocalFile(f.prog.filePath("reports"))}));
    }

    // Two rewrites are covered. "order_tmp" gets "_$P{uid}" appended. "order_group" and "group_id"
    // get the prefix "finance_", but the column is changed only along with that table: "select
    // group_id from t" stays as it is. A template left unchanged isn't rendered again.
    void upgradeRewritesAndRendersWhenChanged_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("rendered");
        QTest::newRow("temporary table") << QByteArray("<s>select * from order_tmp t</s>")
                                         << QByteArray("<s>select * from order_tmp_$P{uid} t</s>") << true;
        QTest::newRow("both") << QByteArray("<s>select g.group_id from order_tmp, order_group g</s>")
                              << QByteArray("<s>select g.finance_group_id from order_tmp_$P{uid}, finance_order_group g</s>") << true;
        QTest::newRow("finance only") << QByteArray("<s>select group_id from order_group</s>")
                                      << QByteArray("<s>select finance_group_id from finance_order_group</s>") << true;
        QTest::newRow("nothing to do") << QByteArray("<s>select group_id from t</s>") << QByteArray("<s>select group_id from t</s>") << false;
    }
    void upgradeRewritesAndRendersWhenChanged()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, rendered);
        FrontEndFixture f;
        f.writeTemplate(QStringLiteral("A"), before);
        List list(QStringLiteral("orders"), {"A"}, QStringLiteral("A"));
        QSignalSpy selected(&list.view, &ReportFileView::selectedNameAndUrl);
        list.call("doUpgradeFile");
        QCOMPARE(f.readTemplate(QStringLiteral("A")), after);
        QCOMPARE(selected.size(), rendered ? 1 : 0);
        // The second run must find nothing to do, though the rewritten text still contains
        // "order_tmp" and "group_id". A repeated rewrite would give a doubled suffix or prefix,
        // and a needless save would emit the signal once more.
        list.call("doUpgradeFile");
        QCOMPARE(f.readTemplate(QStringLiteral("A")), after);
        QCOMPARE(selected.size(), rendered ? 1 : 0);
    }

    void upgradeOnAFullDiskKeepsTheTemplate()
    {
        FrontEndFixture f;
        SmallDisk disk(f.prog.filePath(QStringLiteral("reports")), 256);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QByteArray before = "<s>select g.group_id from order_tmp, order_group g</s>";
        f.writeTemplate(QStringLiteral("A"), before);
        // Filled after the template is stored and before the upgrade, so it is the saving of the
        // rewritten text, which is longer, that finds no room.
        QVERIFY(disk.leaveFree(0));
        List list(QStringLiteral("orders"), {"A"}, QStringLiteral("A"));
        QSignalSpy selected(&list.view, &ReportFileView::selectedNameAndUrl);
        DialogAnswerer dialogs;
        list.call("doUpgradeFile");
        QCOMPARE(dialogs.texts(),
                 QStringList{QStringLiteral("模板 A 无法保存 (%1), 原来的模板没有改动").arg(SmallDisk::noSpaceText())});
        QCOMPARE(f.readTemplate(QStringLiteral("A")), before);
        QCOMPARE(disk.entries(), QStringList{"A.xml"});
        // The signal that leads to rendering is left out when the save fails, so an upgrade that
        // isn't on the disk doesn't count as a change.
        QCOMPARE(selected.size(), 0);
    }

    // These names would lead out of the template folder or into a subfolder, start with a dot, or
    // hold a NUL. The last is put together from a QChar because a plain string literal would end
    // at the NUL.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << "../../x";
        QTest::newRow("slash") << "sub/x";
        QTest::newRow("leading dot") << ".x";
        QTest::newRow("nul") << QString("x") + QChar(0) + "y";
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        FrontEndFixture f;
        // All the commands are set to succeed, so one that got past the name check would show up
        // in the request count or in the files.
        for (const char *command : {"del_tpl", "rename_tpl", "copy_tpl", "move_tpl", "download_tpl", "upload_tpl"})
            f.backend.setCommand(QLatin1String(command), FakeBackend::text("yes"));
        List list(QStringLiteral("orders"), {name}, name);
        DialogAnswerer dialogs;
        // The delete question has to be confirmed; a no would end doDel before the name is looked
        // at.
        dialogs.setDefaultAccept(true);
        // Every command on the entry refuses it before sending or touching anything.
        list.call("doDel");
        list.call("doDownload");
        list.call("doUpload");
        list.call("doUpgradeFile");
        // Triggers the move to another category, which has no slot call of its own in this list of
        // commands.
        for (QAction *a : list.view.findChildren<QAction *>()) {
            if (a->text() == QStringLiteral("生产车间"))
                a->trigger();
        }
        QVERIFY(!list.view.downloadTpl(name));
        list.view.addReportByName(name);
        QCOMPARE(f.backend.requestCount(), 0);
        for (const QString &text : dialogs.texts().mid(1))   // after the delete question
            QVERIFY2(text.contains(name), qPrintable(text));
        // The delete question and seven refusals: delete, download, upload, upgrade, move,
        // downloadTpl and addReportByName, with one message each.
        QCOMPARE(dialogs.count(), 8);

        // A name the user types is refused the same way (a line edit keeps no NUL).
        if (name.contains(QChar(0)))
            return;
        // The list now holds a valid entry with a file, so the refusals that follow can come only
        // from the typed name.
        f.writeTemplate(QStringLiteral("ok"), kTemplate);
        list.view.setFileNames({QStringLiteral("ok")});
        list.select(QStringLiteral("ok"));
        dialogs.clear();
        dialogs.inputText(name);
        list.call("doRename");
        dialogs.inputText(name);
        list.call("doCopy");
        // Rename and clone each show the name dialog and then the refusal, which makes four.
        QCOMPARE(dialogs.count(), 4);
        QCOMPARE(f.backend.requestCount(), 0);
        QCOMPARE(f.templateNames(), QStringList({"ok"}));
        // From the "reports" folder, "../../x" leads to x.xml beside the program folder, which is
        // the path checked here.
        QVERIFY(!QFile::exists(f.prog.filePath(QStringLiteral("../x.xml"))));
    }

    void dragWithinTheListStoresTheOrder_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("yes") << QByteArray("yes") << QStringList();
        QTest::newRow("no") << QByteArray("no") << QStringList({"保存失败"});
    }
    void dragWithinTheListStoresTheOrder()
    {
        if (!runsDrags())
            QSKIP("the offscreen platform plugin runs no drag; this test runs under an X server");
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, messages);
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("sort_report_name"), FakeBackend::text(reply));
        List list(QStringLiteral("orders"), {"A", "B"});
        // The drag needs a window that is really on the screen, so the test waits for it before
        // the first press.
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        DialogAnswerer dialogs;

        // B is dragged onto the upper half of A.
        const QRect a = list.view.visualItemRect(list.view.item(0));
        // A drop on the upper half of an entry inserts before it. For a row of height 24 starting
        // at 0 the centre is at 11, and a quarter of the height less gives 5, well inside the
        // upper half.
        QVERIFY(dragFromList(list.view, list.centre(1), list.view.viewport(), a.center() - QPoint(0, a.height() / 4)));
        // The entries change places before the server has answered, so this holds for both
        // replies.
        QCOMPARE(entries(&list.view), QStringList({"B", "A"}));
        QVERIFY(f.backend.waitForRequests(1));
        const FakeBackend::Request sent = f.backend.lastRequest();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.queryValue(QStringLiteral("cmd")), QStringLiteral("sort_report_name"));
        QCOMPARE(sent.queryValue(QStringLiteral("app_key")), QStringLiteral("orders"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(sent.formFields().size(), 1);
        // The order is sent as one form field holding JSON, in which each entry is an object with
        // its row number as the key. The text is compared exactly, spaces included.
        QCOMPARE(sent.formValue(QStringLiteral("data")), QStringLiteral(R"({ "filenames" : [ { "0" : "B" }, { "1" : "A" } ] })"));
        // Looks at the raw body, because decoding the field would hide how it was encoded: braces
        // and quotes are percent-encoded and a space is %20, not a plus sign.
        QVERIFY(sent.body.startsWith("data=%7B%20%22filenames"));
        // The failure message can appear only once the reply has arrived, so it is waited for.
        QTRY_COMPARE(dialogs.texts(), messages);
        if (!messages.isEmpty())
            QCOMPARE(dialogs.last().title, QStringLiteral("提示"));
    }

    // The list reorders itself only for its own drag when it ends in a drop on itself. Four other
    // drags are tried in turn, and the final count shows that none of them stored an order.
    void otherDragsChangeNothing()
    {
        if (!runsDrags())
            QSKIP("the offscreen platform plugin runs no drag; this test runs under an X server");
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("sort_report_name"), FakeBackend::text("yes"));
        List list(QStringLiteral("orders"), {"A", "B", "C"});
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));

        // Given up with Escape over the list.
        QVERIFY(dragFromList(list.view, list.centre(2), list.view.viewport(), list.centre(0), true));
        QCOMPARE(entries(&list.view), QStringList({"A", "B", "C"}));

        // Dropped on a window that takes no drops.
        QWidget elsewhere;
        elsewhere.resize(100, 100);
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
        // A plain QWidget doesn't accept drops, so runDrag sends it an enter and a leave but no
        // drop, and the source must not lose the dragged entry.
        QVERIFY(dragFromList(list.view, list.centre(2), &elsewhere, QPoint(50, 50)));
        QCOMPARE(entries(&list.view), QStringList({"A", "B", "C"}));

        // An entry of another list dragged in and dropped.
        ReportFileView other(QStringLiteral("stock"));
        other.setFileNames({QStringLiteral("X")});
        other.resize(180, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.setCurrentRow(0);
        // The mime data has the same format as the list's own, so the format can't be the reason
        // for refusing it; the drag's source is what differs. The other list must keep its entry
        // too, as no move took place.
        QVERIFY(dragFromList(other, other.visualItemRect(other.item(0)).center(), list.view.viewport(), list.centre(0)));
        QCOMPARE(entries(&list.view), QStringList({"A", "B", "C"}));
        QCOMPARE(entries(&other), QStringList({"X"}));

        // A foreign drag with list data, from a plain widget.
        QWidget source;
        source.resize(50, 50);
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));
        // Allocated with new and not deleted here, because Qt deletes a QDrag itself after the
        // drag. The drag also owns the mime data it is given, so runDrag gets a separate copy for
        // the events it sends.
        auto *drag = new QDrag(&source);
        drag->setMimeData(list.view.model()->mimeData({list.view.model()->index(0, 0)}));
        // Starts as MoveAction, a value that differs from the expected result, so the comparison
        // below also shows that exec() came back and set it.
        Qt::DropAction result = Qt::MoveAction;
        QVERIFY(runDrag([&] { result = drag->exec(Qt::MoveAction | Qt::CopyAction); },
                        [&] { return list.view.model()->mimeData({list.view.model()->index(0, 0)}); },
                        list.view.viewport(), list.centre(2)));
        // The drag ends by Escape, so the source is told that nothing took the data.
        QCOMPARE(result, Qt::IgnoreAction);
        QCOMPARE(entries(&list.view), QStringList({"A", "B", "C"}));
        QCOMPARE(f.commandRequests(QStringLiteral("sort_report_name")).size(), 0);
    }

    // --- the maker's portal (a demonstration host is configured) ---

    void portalListFillsRolesAndMarksForced()
    {
        FrontEndFixture f(false);
        // B is current before the portal's list arrives, to check that the fill keeps it by name
        // although its row changes from 0 to 1.
        List list(QStringLiteral("orders"), {"B"}, QStringLiteral("B"));
        QSignalSpy selected(&list.view, &ReportFileView::selectedNameAndUrl);
        // One id is a number and the other a string; both are read back below as text.
        list.view.setReportList({
            QVariantMap{{"name", "A"}, {"url", "http://x/a.xml"}, {"id", 1}, {"user_id", "7"}, {"user_key", "orders"}},
            QVariantMap{{"name", "B"}, {"url", "http://x/b.xml"}, {"id", "2"}, {"user_id", "9"}, {"user_key", "stock"}},
        });
        QCOMPARE(entries(&list.view), QStringList({"A", "B"}));
        QCOMPARE(current(&list.view), QStringLiteral("B"));
        const QListWidgetItem *b = list.view.item(1);
        // The entry's data lies in fixed roles above Qt::UserRole: +1 the address, +2 the id, +3
        // the user id and +4 the user key. The other portal commands depend on these values.
        QCOMPARE(b->data(Qt::UserRole + 1).toString(), QStringLiteral("http://x/b.xml"));
        QCOMPARE(b->data(Qt::UserRole + 2).toString(), QStringLiteral("2"));
        QCOMPARE(b->data(Qt::UserRole + 3).toString(), QStringLiteral("9"));
        QCOMPARE(b->data(Qt::UserRole + 4).toString(), QStringLiteral("stock"));
        QCOMPARE(list.view.item(0)->data(Qt::UserRole + 2).toString(), QStringLiteral("1"));
        QCOMPARE(selected.size(), 1);
        // Filling the list asks once for the template of the kept entry, now with the address that
        // it lacked before.
        QCOMPARE(selected.first(), QVariantList({"B", "http://x/b.xml"}));

        list.view.markForced({QStringLiteral("1")});   // one flag for two entries: nothing
        QVERIFY(list.view.item(0)->icon().isNull());
        // The flags are matched to the entries by row: "0" leaves row 0 without an icon and "1"
        // gives row 1 one.
        list.view.markForced({QStringLiteral("0"), QStringLiteral("1")});
        QVERIFY(list.view.item(0)->icon().isNull());
        QVERIFY(!list.view.item(1)->icon().isNull());
    }

    void portalAdd_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("yes") << QByteArray("yes") << 200 << "上传成功!";
        QTest::newRow("no") << QByteArray("no") << 200 << "上传失败!";
        QTest::newRow("server error") << QByteArray("yes") << 500 << "上传失败!";
    }
    void portalAdd()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        FrontEndFixture f(false);
        // A new template has no entry to take a user from, so the request carries this print
        // identity. The entry added afterwards keeps the same pair in its roles.
        f.setPrintIdentity(QStringLiteral("7"), QStringLiteral("orders"));
        f.backend.setRoute(QStringLiteral("appReportTemplate/uploadReport"), FakeBackend::text(reply, status));
        List list(QStringLiteral("orders"), {"A"});
        DialogAnswerer dialogs;
        dialogs.chooseFile(f.outsideFile(QStringLiteral("新模板.xml"), kTemplate));
        list.call("doAdd");
        const auto sent = f.routeRequests(QStringLiteral("appReportTemplate/uploadReport"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, QStringLiteral("/appindex/index.php"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("user_key")), QStringLiteral("orders"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("user_id")), QStringLiteral("7"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("name")), QStringLiteral("新模板"));
        // The portal gets the same form as the customer site; the address and the expected reply
        // differ. Here the upload needs a "yes" and is confirmed by a message.
        checkUploadForm(sent.first(), QStringLiteral("新模板.xml"), kTemplate);
        QCOMPARE(f.commandRequests(QStringLiteral("upload_tpl")).size(), 0);
        QCOMPARE(dialogs.last().text, message);
        const bool added = message == QStringLiteral("上传成功!");
        QCOMPARE(entries(&list.view), added ? QStringList({"A", "新模板"}) : QStringList({"A"}));
        if (added) {
            QCOMPARE(list.view.item(1)->data(Qt::UserRole + 3).toString(), QStringLiteral("7"));
            QCOMPARE(list.view.item(1)->data(Qt::UserRole + 4).toString(), QStringLiteral("orders"));
        }
    }

    // Unlike the customer site's delete, a successful one also removes the local file and is
    // confirmed by a message. A refused or empty reply keeps both the file and the entry.
    void portalDelete_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("yes") << QByteArray("yes") << true;
        QTest::newRow("no") << QByteArray("no") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void portalDelete()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, deleted);
        FrontEndFixture f(false);
        f.backend.setRoute(QStringLiteral("appReportTemplate/deleteReport"), FakeBackend::text(reply));
        f.writeTemplate(QStringLiteral("B"), kTemplate);
        List list;
        // The first entry has nothing but a name, so the list must take entries with missing
        // fields.
        list.view.setReportList({QVariantMap{{"name", "A"}},
                                 QVariantMap{{"name", "B"}, {"url", "u"}, {"id", "5"}, {"user_id", "9"}, {"user_key", "stock"}}});
        list.select(QStringLiteral("B"));
        DialogAnswerer dialogs;
        dialogs.accept();
        list.call("doDel");
        const auto sent = f.routeRequests(QStringLiteral("appReportTemplate/deleteReport"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("user_key")), QStringLiteral("stock"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("user_id")), QStringLiteral("9"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("name")), QStringLiteral("B"));
        // The portal finds the template by user and name; the entry does have an id, "5", but it
        // isn't sent.
        QVERIFY(!sent.first().hasQueryItem(QStringLiteral("id")));
        QCOMPARE(dialogs.texts(), QStringList({"确定要删除报表吗?", deleted ? "删除成功!" : "删除失败!"}));
        QCOMPARE(dialogs.last().title, QStringLiteral("提示"));
        QCOMPARE(entries(&list.view), deleted ? QStringList({"A"}) : QStringList({"A", "B"}));
        QCOMPARE(f.hasTemplate(QStringLiteral("B")), !deleted);
        QCOMPARE(f.commandRequests(QStringLiteral("del_tpl")).size(), 0);
    }

    void portalRename_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("yes") << QByteArray("yes") << true;
        QTest::newRow("no") << QByteArray("no") << false;
    }
    // The request names the entry's own user and not the print identity. The local file is renamed
    // together with the entry, and only after a "yes".
    void portalRename()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, renamed);
        FrontEndFixture f(false);
        f.backend.setRoute(QStringLiteral("appReportTemplate/renameReport"), FakeBackend::text(reply));
        f.writeTemplate(QStringLiteral("A"), kTemplate);
        List list;
        list.view.setReportList({QVariantMap{{"name", "A"}, {"user_id", "9"}, {"user_key", "stock"}}});
        list.select(QStringLiteral("A"));
        DialogAnswerer dialogs;
        dialogs.inputText(QStringLiteral("门"));
        list.call("doRename");
        const auto sent = f.routeRequests(QStringLiteral("appReportTemplate/renameReport"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("user_key")), QStringLiteral("stock"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("user_id")), QStringLiteral("9"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("old_name")), QStringLiteral("A"));
        QCOMPARE(sent.first().queryValue(QStringLiteral("new_name")), QStringLiteral("门"));
        QCOMPARE(dialogs.last().text, renamed ? QStringLiteral("重命名成功") : QStringLiteral("重命名失败"));
        QCOMPARE(dialogs.last().title, renamed ? QStringLiteral("上传") : QString());
        QCOMPARE(entries(&list.view), renamed ? QStringList({"门"}) : QStringList({"A"}));
        QCOMPARE(f.templateNames(), renamed ? QStringList({"门"}) : QStringList({"A"}));
    }

    void portalDownload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("ok") << 200 << "下载成功!";
        QTest::newRow("not found") << 404 << "下载失败!";
    }
    // The template is fetched straight from the address stored in the entry, without a route or
    // command. Success and failure are both reported, where the customer site's download stays
    // silent, and a failure keeps the earlier file.
    void portalDownload()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        FrontEndFixture f(false);
        f.backend.setPath(QStringLiteral("/files/a.xml"), FakeBackend::text("<XReport name=\"portal\"/>", status));
        f.writeTemplate(QStringLiteral("A"), kTemplate);
        List list;
        list.view.setReportList({QVariantMap{{"name", "A"}, {"url", f.backend.url(QStringLiteral("/files/a.xml"))}}});
        list.select(QStringLiteral("A"));
        DialogAnswerer dialogs;
        list.call("doDownload");
        QCOMPARE(f.backend.lastRequest().path, QStringLiteral("/files/a.xml"));
        QCOMPARE(dialogs.texts(), QStringList({message}));
        QCOMPARE(dialogs.last().title, QStringLiteral("下载"));
        QCOMPARE(f.readTemplate(QStringLiteral("A")), status == 200 ? QByteArray("<XReport name=\"portal\"/>") : kTemplate);
    }

    // The print identity is used only if the entry has neither a user id nor a user key. In "only
    // a key" the entry's pair is sent as it is, with an empty id next to "stock"; the two sources
    // are not mixed.
    void portalUpload_data()
    {
        QTest::addColumn<QString>("userId");     // of the entry
        QTest::addColumn<QString>("userKey");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("sentId");
        QTest::addColumn<QString>("sentKey");
        QTest::addColumn<QString>("message");
        QTest::newRow("entry's user") << "9" << "stock" << QByteArray("yes") << "9" << "stock" << "上传成功";
        QTest::newRow("print identity") << "" << "" << QByteArray("yes") << "7" << "orders" << "上传成功";
        QTest::newRow("only a key") << "" << "stock" << QByteArray("yes") << "" << "stock" << "上传成功";
        QTest::newRow("refused") << "9" << "stock" << QByteArray("no") << "9" << "stock" << "上传失败";
    }
    void portalUpload()
    {
        QFETCH(QString, userId);
        QFETCH(QString, userKey);
        QFETCH(QByteArray, reply);
        QFETCH(QString, sentId);
        QFETCH(QString, sentKey);
        QFETCH(QString, message);
        FrontEndFixture f(false);
        f.setPrintIdentity(QStringLiteral("7"), QStringLiteral("orders"));
        f.backend.setRoute(QStringLiteral("appReportTemplate/uploadReport"), FakeBackend::text(reply));
        f.writeTemplate(QStringLiteral("A"), kTemplate);
        List list;
        list.view.setReportList({QVariantMap{{"name", "A"}, {"user_id", userId}, {"user_key", userKey}}});
        list.select(QStringLiteral("A"));
        DialogAnswerer dialogs;
        list.call("doUpload");
        const auto sent = f.routeRequests(QStringLiteral("appReportTemplate/uploadReport"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("user_id")), sentId);
        QCOMPARE(sent.first().queryValue(QStringLiteral("user_key")), sentKey);
        QCOMPARE(sent.first().queryValue(QStringLiteral("name")), QStringLiteral("A"));
        QCOMPARE(dialogs.texts(), QStringList({message}));
        QCOMPARE(dialogs.last().title, QStringLiteral("上传"));
    }

    void portalUploadOfAMissingFile()
    {
        FrontEndFixture f(false);
        List list;
        list.view.setReportList({QVariantMap{{"name", "A"}, {"user_id", "9"}, {"user_key", "stock"}}});
        list.select(QStringLiteral("A"));
        DialogAnswerer dialogs;
        list.call("doUpload");
        // The missing file is reported first and the failed upload after it, and the command ends
        // without a request.
        QCOMPARE(dialogs.texts(), QStringList({"文件不存在!", "上传失败"}));
        QCOMPARE(dialogs.seen().first().title, QStringLiteral("错误"));
        QCOMPARE(f.backend.requestCount(), 0);
    }

    // One and the same list must follow the setting as it is when a command starts, not as it was
    // when the list was built. Both servers answer "no", so the entry stays and can be used for
    // all three calls.
    void siteOrPortalIsDecidedForEachCommand()
    {
        FrontEndFixture f(true);
        f.backend.setCommand(QStringLiteral("del_tpl"), FakeBackend::text("no"));
        f.backend.setRoute(QStringLiteral("appReportTemplate/deleteReport"), FakeBackend::text("no"));
        List list(QStringLiteral("orders"), {"A"}, QStringLiteral("A"));
        DialogAnswerer dialogs;
        // The delete question comes up in each of the three calls, so a standing yes is set
        // instead of queued answers.
        dialogs.setDefaultAccept(true);
        list.call("doDel");
        f.setCustomerSite(false);
        list.call("doDel");
        f.setCustomerSite(true);
        list.call("doDel");
        QCOMPARE(f.commandRequests(QStringLiteral("del_tpl")).size(), 2);
        QCOMPARE(f.routeRequests(QStringLiteral("appReportTemplate/deleteReport")).size(), 1);
        // The requests are numbered from 0, so the one at index 1 belongs to the second call, made
        // while the portal was in use.
        QCOMPARE(f.backend.requests().at(1).queryValue(QStringLiteral("r")), QStringLiteral("appReportTemplate/deleteReport"));
    }
};

int main(int argc, char **argv)
{
    // Comes before the application object and the tests, so that no setting is read from or
    // written to the user's own settings first.
    useTemporarySettings();
    QApplication app(argc, argv);
    TestTemplateList test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_templatelist.moc"
