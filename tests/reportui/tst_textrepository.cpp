/*
 * Drives the report management window against a fake web server and checks what it lists, fetches,
 * previews and sends. A test builds a FrontEndFixture and, except for the refused connection, a
 * Manage, which sets the list route before showing the window, because showing starts the list
 * request. Tests that click wait for the rows first, then attach signal spies and clear the
 * recorded requests, so later counts cover the clicks alone. main() switches to temporary settings
 * before the application object exists.
 */
#include <QtTest>

#include "dialoganswerer.h"
#include "frontendfixture.h"
#include "reportmanagewidget.h"
#include "reportrepositorymodel.h"
#include "smalldisk.h"
#include "xsetting.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTcpServer>

#include <memory>

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// Row order matters: tests click by row, so row 0 is id 11 and row 1 is id 12. The file_path is
// relative to the repository's base path, so files/door.xml is requested as
// /vesk2015/files/door.xml.
const QByteArray kList = R"([
    {"id":"11","filename":"门标签","file_path":"files/door.xml"},
    {"id":"12","filename":"窗标签","file_path":"files/window.xml"}
])";

// Reads the display text of column 0 in row order, so comparing the result also checks the
// sorting. An empty model gives an empty list.
QStringList names(const QAbstractItemModel *model)
{
    QStringList list;
    for (int row = 0; row < model->rowCount(); ++row)
        list.append(model->index(row, 0).data().toString());
    return list;
}

// The "管理" window for a repository that answers `list`, shown.
struct Manage {
    // Returns without waiting for the list, so call waitForRows() before relying on a row. The
    // fixture must outlive this object, since its server answers the window's requests.
    explicit Manage(FrontEndFixture &f, const QByteArray &list = kList)
    {
        f.backend.setRoute(QStringLiteral("appPrintText/labelGetPrintFile"), FakeBackend::json(list));
        widget.reset(new ReportManageWidget);
        // Both pointers belong to the widget's tree of children. findChild() gives null when no
        // child has that object name, so renaming either one in the window breaks the tests that
        // use it.
        view = widget->findChild<QListView *>(QStringLiteral("reportRepositoryView"));
        send = widget->findChild<QPushButton *>(QStringLiteral("btn_send"));
        widget->show();
    }
    // Runs the event loop for up to 5 seconds until the count is exactly n. Waiting for 0 would
    // succeed at once, before any reply, so a test of an empty list has to watch the reply
    // instead.
    bool waitForRows(int n)
    {
        return QTest::qWaitFor([&] { return widget->model()->rowCount() == n; }, 5000);
    }
    void click(int row)
    {
        // visualRect() answers in viewport coordinates, which is why the click goes to the
        // viewport and not to the view itself. The row must exist, or there is no rectangle to aim
        // at.
        const QPoint at = view->visualRect(widget->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QScopedPointer<ReportManageWidget> widget;
    QListView *view = nullptr;
    QPushButton *send = nullptr;
};

} // namespace

// The print-text repository: its list, taking a template into the preview
// and asking the customer's site to take one over.
class TestTextRepository : public QObject
{
    Q_OBJECT
private slots:
    void showingListsTheRepository()
    {
        FrontEndFixture f;
        Manage m(f);
        QCOMPARE(m.widget->windowTitle(), QStringLiteral("管理"));
        QCOMPARE(m.send->text(), QStringLiteral("发送到我的系统"));
        QVERIFY(m.waitForRows(2));
        QCOMPARE(names(m.widget->model()), QStringList({"门标签", "窗标签"}));
        const QModelIndex second = m.widget->model()->index(1, 0);
        // Qt::UserRole carries the id that is later sent to the customer's site, and the role
        // after it carries the path used for the download.
        QCOMPARE(second.data(Qt::UserRole).toString(), QStringLiteral("12"));
        QCOMPARE(second.data(Qt::UserRole + 1).toString(), QStringLiteral("files/window.xml"));
        const auto lists = f.routeRequests(QStringLiteral("appPrintText/labelGetPrintFile"));
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first().path, QStringLiteral("/vesk2015/"));

        // Every showing asks again.
        m.widget->hide();
        // The new answer has one row where the old had two. If the model appended instead of
        // replacing, it would hold three rows and waitForRows(1) would time out.
        f.backend.setRoute(QStringLiteral("appPrintText/labelGetPrintFile"), FakeBackend::json(R"([{"id":"3","filename":"新","file_path":"n.xml"}])"));
        m.widget->show();
        QVERIFY(m.waitForRows(1));
        QCOMPARE(names(m.widget->model()), QStringList({"新"}));
        QCOMPARE(f.routeRequests(QStringLiteral("appPrintText/labelGetPrintFile")).size(), 2);
    }

    void unreadableListsGiveNoRows_data()
    {
        // An empty array is valid JSON and must stay silent in the log, while the HTML page must
        // leave a parse error there. Neither gives a row.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parseError");
        QTest::newRow("empty array") << QByteArray("[]") << false;
        QTest::newRow("not json") << QByteArray("<html>oops</html>") << true;
    }
    void unreadableListsGiveNoRows()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, parseError);
        FrontEndFixture f;
        LogCapture log;
        DialogAnswerer dialogs;
        Manage m(f, body);
        // The model has no rows both before and after the reply, so the row count cannot show that
        // the reply was handled. The request must first reach the server, and then the reply
        // object, a child of the model, must disappear.
        QVERIFY(f.backend.waitForRequests(1));
        // The list is read when its reply has finished, which then goes away.
        QTRY_VERIFY(m.widget->model()->findChildren<QNetworkReply *>().isEmpty());
        QCOMPARE(m.widget->model()->rowCount(), 0);
        QCOMPARE(dialogs.count(), 0);
        // One comparison serves both cases: the log line, with the whole body at its end, must be
        // present for the HTML page and absent for the empty array.
        QCOMPARE(log.contains(QStringLiteral("[ReportRepositoryModel::convertReplyToModel] Parse json error: ") + QString::fromUtf8(body)),
                 parseError);
    }

    void refusedConnectionShowsANetworkError()
    {
        FrontEndFixture f;
        // Listening briefly and closing again gives a port number where nothing listens, so the
        // connection is refused at once instead of running into a timeout.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // Written before the window is built and shown, so that the list request goes to the
        // closed port.
        XSetting().setValue(QStringLiteral("maker/printTextRepository"), QStringLiteral("http://127.0.0.1:%1/vesk2015/").arg(port));

        DialogAnswerer dialogs;
        ReportManageWidget widget;
        widget.show();
        QVERIFY(dialogs.waitForDialogs(1));
        QCOMPARE(dialogs.last().className, QStringLiteral("QMessageBox"));
        QCOMPARE(dialogs.last().title, QStringLiteral("网络错误"));
        QCOMPARE(dialogs.last().text, QStringLiteral("错误代码:%1").arg(int(QNetworkReply::ConnectionRefusedError)));
        QCOMPARE(widget.model()->rowCount(), 0);
    }

    void clickPreviewsAndDownloadsOnlyMissingFiles()
    {
        FrontEndFixture f;
        // Just the first template is on the server. The second exists locally with its own text,
        // so a download that replaced it would show in the last comparison.
        f.backend.setPath(QStringLiteral("/vesk2015/files/door.xml"), FakeBackend::text("<XReport name=\"door\"/>"));
        f.writeTemplate(QStringLiteral("窗标签"), "<XReport name=\"mine\"/>");
        Manage m(f);
        QVERIFY(m.waitForRows(2));
        QSignalSpy render(m.widget.data(), &ReportManageWidget::renderReport);
        f.backend.clearRequests();

        m.click(0);
        // No wait is needed: the download, the storing and the signal all happen before
        // mouseClick() returns, so the checks can follow directly.
        QCOMPARE(render.size(), 1);
        QCOMPARE(render.last().at(0).toString(), QStringLiteral("门标签"));
        QCOMPARE(f.backend.requestCount(), 1);
        QCOMPARE(f.backend.lastRequest().path, QStringLiteral("/vesk2015/files/door.xml"));
        QCOMPARE(f.readTemplate(QStringLiteral("门标签")), QByteArray("<XReport name=\"door\"/>"));

        // Already local: previewed at once, not fetched again.
        m.click(1);
        QCOMPARE(render.size(), 2);
        QCOMPARE(render.last().at(0).toString(), QStringLiteral("窗标签"));
        // The first row is local by now because the first click stored it, so the request count
        // stays at 1 after three clicks.
        m.click(0);
        QCOMPARE(render.size(), 3);
        QCOMPARE(f.backend.requestCount(), 1);
        QCOMPARE(f.readTemplate(QStringLiteral("窗标签")), QByteArray("<XReport name=\"mine\"/>"));
    }

    void failedDownloadWritesNothingAndStillAsksForThePreview_data()
    {
        QTest::addColumn<int>("bytes");    // of a template that arrives; 0: the server answers 404
        QTest::addColumn<int>("freeKb");   // left on a small disk under the template folder; -1: none
        QTest::newRow("not found") << 0 << -1;
        for (const SmallDisk::Case &c : SmallDisk::cases())
            QTest::addRow("full disk, %s", c.name) << c.bytes << c.freeKb;
    }
    void failedDownloadWritesNothingAndStillAsksForThePreview()
    {
        QFETCH(int, bytes);
        QFETCH(int, freeKb);
        FrontEndFixture f;
        // Declared after the fixture, so it is destroyed before the fixture whose program folder
        // it sits in.
        std::unique_ptr<SmallDisk> disk;
        if (freeKb >= 0) {
            disk.reset(new SmallDisk(f.prog.filePath(QStringLiteral("reports")), 256));
            // A machine that does not allow the mount skips this data row, and the other rows
            // still run.
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
            QVERIFY(disk->leaveFree(freeKb));
        }
        f.backend.setPath(QStringLiteral("/vesk2015/files/door.xml"),
                          bytes ? FakeBackend::text(reportDefinitionOfSize(bytes)) : FakeBackend::text("<html>gone</html>", 404));
        Manage m(f);
        QVERIFY(m.waitForRows(2));
        QSignalSpy render(m.widget.data(), &ReportManageWidget::renderReport);
        DialogAnswerer dialogs;
        m.click(0);
        QCOMPARE(render.size(), 1);
        // Checked twice, by template name and by what lies on the small disk, so that a partly
        // written file is noticed as well.
        QVERIFY(f.templateNames().isEmpty());
        if (disk)
            QVERIFY(disk->entries().isEmpty());
        // A template that arrived but could not be stored is said.
        QCOMPARE(dialogs.texts(), bytes ? QStringList{QStringLiteral("模板 门标签 无法保存 (%1), 原来的模板没有改动")
                                                          .arg(SmallDisk::noSpaceText())}
                                        : QStringList());
    }

    void refusedNameIsNeitherFetchedNorPreviewed()
    {
        FrontEndFixture f;
        // The file path is an ordinary one, so the refusal can come from the name alone.
        Manage m(f, R"([{"id":"1","filename":"../../evil","file_path":"files/door.xml"}])");
        QVERIFY(m.waitForRows(1));
        QSignalSpy render(m.widget.data(), &ReportManageWidget::renderReport);
        f.backend.clearRequests();
        DialogAnswerer dialogs;
        m.click(0);
        QCOMPARE(dialogs.count(), 1);
        QVERIFY(dialogs.last().text.contains(QStringLiteral("../../evil")));
        QCOMPARE(render.size(), 0);
        QCOMPARE(f.backend.requestCount(), 0);
        // From the reports folder, ../../evil climbs first to the program folder and then to its
        // parent, so a stored template would appear beside the program folder.
        QVERIFY(!QFile::exists(f.prog.filePath(QStringLiteral("../evil.xml"))));
    }

    void sendToMySystem_data()
    {
        // A refresh needs both the answer yes and a good status: yes with 500 counts as a failure,
        // just like no or an empty body with 200.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reload");
        QTest::newRow("yes") << QByteArray("yes") << 200 << true;
        QTest::newRow("no") << QByteArray("no") << 200 << false;
        QTest::newRow("empty") << QByteArray() << 200 << false;
        QTest::newRow("yes with an error status") << QByteArray("yes") << 500 << false;
    }
    void sendToMySystem()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, reload);
        FrontEndFixture f(true, QStringLiteral("stock"));
        Manage m(f);
        QVERIFY(m.waitForRows(2));
        f.backend.setRoute(QStringLiteral("AppPrintText/Getfile"), FakeBackend::text(reply, status));
        QSignalSpy refresh(m.widget.data(), &ReportManageWidget::refreshReportList);
        f.backend.clearRequests();

        // Nothing selected: nothing is sent.
        QTest::mouseClick(m.send, Qt::LeftButton);
        // Gives a request that was sent by mistake time to arrive, since the count would be 0
        // right after the click in any case.
        QTest::qWait(50);
        QCOMPARE(f.backend.requestCount(), 0);

        // With the template already local, selecting the row downloads nothing. Otherwise the
        // download would be the first recorded request and could be taken for the one that the
        // button sends.
        f.writeTemplate(QStringLiteral("窗标签"), "<XReport/>");
        m.click(1);
        QTest::mouseClick(m.send, Qt::LeftButton);
        QVERIFY(f.backend.waitForRequests(1));
        const FakeBackend::Request sent = f.backend.lastRequest();
        QCOMPARE(sent.method, QByteArray("GET"));
        // This goes to the root path of the customer's site, unlike the list, which is asked for
        // under /vesk2015/.
        QCOMPARE(sent.path, QStringLiteral("/"));
        QCOMPARE(sent.queryValue(QStringLiteral("r")), QStringLiteral("AppPrintText/Getfile"));
        QCOMPARE(sent.queryValue(QStringLiteral("id")), QStringLiteral("12"));
        QCOMPARE(sent.queryValue(QStringLiteral("app_key")), QStringLiteral("stock"));
        if (reload) {
            QTRY_COMPARE(refresh.size(), 1);
        } else {
            QTest::qWait(100);   // nothing to wait for: no refresh may come
            QCOMPARE(refresh.size(), 0);
        }
    }
};

int main(int argc, char **argv)
{
    // Comes before QApplication and the tests, so that settings written by a test do not land in
    // the user's own.
    useTemporarySettings();
    QApplication app(argc, argv);
    TestTextRepository test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textrepository.moc"
