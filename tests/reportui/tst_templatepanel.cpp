/*
 * Drives the docked template panel through real mouse clicks and direct signal or slot calls, then
 * compares what appears on screen, which signals leave the panel and which requests reach a fake
 * backend. Each test builds the fixture first, registers its canned replies if it needs them, and
 * only then creates the docked window, so that the replies are ready before the panel can ask for
 * anything. Signal spies are attached before the clicks they observe. Results that arrive through
 * the event loop are polled for rather than compared at once.
 */
#include <QtTest>

#include "dialoganswerer.h"
#include "frontendfixture.h"
#include "labelbutton.h"
#include "reportfilepanel.h"
#include "reportfilepaneltitle.h"
#include "reportfileview.h"
#include "reportlibdlg.h"
#include "reportlibview.h"
#include "reportmanagewidget.h"
#include "reportrepositorymodel.h"

#include <QApplication>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>

namespace {

// The panel docked in a window, as the print wizard holds it.
struct Docked {
    explicit Docked(const QString &appKey = QStringLiteral("orders"))
    {
        panel = new ReportFilePanel(appKey, &window);
        window.addDockWidget(Qt::LeftDockWidgetArea, panel);
        window.setCentralWidget(new QWidget);
        window.resize(600, 400);
        window.show();
    }
    void click(LabelButton *link) { QTest::mouseClick(link, Qt::LeftButton); }
    QMainWindow window;
    // Owned by the window through Qt parenting, so it is never deleted here and is gone once the
    // window member is destroyed.
    ReportFilePanel *panel;
};

// The horizontal runs of columns of the title bar, as shown on screen,
// that hold the links' blue text.
QList<QPair<int, int>> blueRuns(QWidget *title)
{
    // Renders the widget itself, so other windows covering it on the desktop do not matter.
    const QImage shot = title->grab().toImage();
    QList<QPair<int, int>> runs;
    for (int x = 0; x < shot.width(); ++x) {
        bool blue = false;
        for (int y = 0; y < shot.height() && !blue; ++y) {
            const QColor c = shot.pixelColor(x, y);
            // All three limits are needed: white (255, 255, 255) has enough blue but fails on red,
            // and black fails on blue.
            blue = c.blue() > 150 && c.red() < 110 && c.green() < 110;
        }
        if (!blue)
            continue;
        // Gaps inside and between the glyphs of one link must not split it. With blue columns 10,
        // 11, 16 and 23, column 16 joins the run ending at 11 (distance 5), while 23 starts a new
        // one (distance 7).
        if (!runs.isEmpty() && x - runs.last().second <= 6)
            runs.last().second = x;
        else
            runs.append({x, x});
    }
    return runs;
}

// The run is in image columns and x() is relative to the link's parent, so the two compare
// directly only while the link sits directly in the grabbed title bar and the device pixel ratio
// is 1.
bool inside(const QPair<int, int> &run, const QWidget *link)
{
    return run.first >= link->x() && run.second <= link->x() + link->width();
}

} // namespace

// The template panel: its title links per site, the one library dialog
// and manage window it opens, and what it passes on from them.
class TestTemplatePanel : public QObject
{
    Q_OBJECT
private slots:
    void titleShowsTheLinksOfTheSite_data()
    {
        QTest::addColumn<bool>("customerSite");
        QTest::newRow("customer's site") << true;
        QTest::newRow("demonstration host") << false;
    }
    void titleShowsTheLinksOfTheSite()
    {
        QFETCH(bool, customerSite);
        FrontEndFixture f(customerSite);
        // Declared after the fixture and therefore destroyed before it, so the panel never
        // outlives the fake backend.
        Docked d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        ReportFilePanelTitle *title = d.panel->title();
        QCOMPARE(d.panel->titleBarWidget(), title);
        QCOMPARE(d.panel->widget(), d.panel->view());
        QCOMPARE(d.panel->view()->appKey(), QStringLiteral("orders"));
        QCOMPARE(d.panel->maximumWidth(), 180);
        QCOMPARE(d.panel->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(title->addLink()->text(), QStringLiteral("管理"));
        QCOMPARE(title->libraryLink()->text(), QStringLiteral("库"));
        // isVisibleTo ignores whether the ancestors are shown and reports only whether the link
        // itself was hidden within the title.
        QCOMPARE(title->addLink()->isVisibleTo(title), customerSite);
        QVERIFY(!title->saveAllLink()->isVisibleTo(title));

        // On screen: the blue text of "管理" and "库" on a customer's site, of "库" alone otherwise.
        const QList<QPair<int, int>> runs = blueRuns(title);
        // A failed comparison leaves the test here, so last() and first() below are never called
        // on an empty list. Runs are collected from left to right, which makes the last one the
        // rightmost link.
        QCOMPARE(runs.size(), customerSite ? 2 : 1);
        QVERIFY(inside(runs.last(), title->libraryLink()));
        if (customerSite)
            QVERIFY(inside(runs.first(), title->addLink()));
    }

    void libraryOpensOnceAndPassesItsPicksOn()
    {
        FrontEndFixture f;
        f.backend.setRoute(QStringLiteral("appReportLib/list"), FakeBackend::json(R"([{"name":"库A"},{"name":"库B"}])"));
        f.backend.setRoute(QStringLiteral("appReportLib/downloadTpl"), FakeBackend::text("<XReport/>"));
        f.backend.setCommand(QStringLiteral("upload_tpl"), FakeBackend::text("ok"));
        Docked d;
        QSignalSpy picked(d.panel, &ReportFilePanel::sLibSelected);
        QSignalSpy viewed(d.panel, &ReportFilePanel::sViewFile);

        d.click(d.panel->title()->libraryLink());
        const QList<ReportLibDlg *> dialogs = d.panel->findChildren<ReportLibDlg *>();
        QCOMPARE(dialogs.size(), 1);
        ReportLibDlg *lib = dialogs.first();
        QVERIFY(lib->isVisible());
        QVERIFY(lib->isWindow());
        QCOMPARE(lib->size(), QSize(400, 420));
        // On a desktop 1920 wide this gives x = 1470; the dialog is 400 wide, which leaves 50 free
        // at the right edge.
        const QPoint where(QGuiApplication::primaryScreen()->virtualSize().width() - 450, 80);
        QCOMPARE(lib->pos(), where);
        QCOMPARE(lib->view()->appKey(), QStringLiteral("orders"));
        QTRY_COMPARE(lib->view()->rowCount(), 2);

        // A second click shows the same dialog where it was.
        lib->hide();
        d.click(d.panel->title()->libraryLink());
        QCOMPARE(d.panel->findChildren<ReportLibDlg *>().size(), 1);
        QVERIFY(lib->isVisible());
        QCOMPARE(lib->pos(), where);
        // Still one request after two clicks: showing the library again does not reload its list,
        // unlike the manage window.
        QCOMPARE(f.routeRequests(QStringLiteral("appReportLib/list")).size(), 1);

        // A click on a row previews it through the panel.
        ReportLibView *view = lib->view();
        // Item views receive mouse events on their viewport, and visualItemRect is in viewport
        // coordinates. Row 1 is the second entry of the canned list.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualItemRect(view->item(1, 0)).center());
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().at(0).toString(), QStringLiteral("库B"));
        // The slot is looked up by name at run time, so renaming it breaks this call without a
        // compile error. It works on the row clicked above.
        QMetaObject::invokeMethod(view, "doBrowse");
        QCOMPARE(viewed.size(), 1);
        QCOMPARE(viewed.first().at(0).toString(), QStringLiteral("库B"));

        // "发送到我的系统 >" puts it into the panel's own list.
        DialogAnswerer answers;
        // The checks that follow do not wait, so the upload and its message must be finished by
        // the time the click returns.
        QTest::mouseClick(lib->findChild<QPushButton *>(), Qt::LeftButton);
        QCOMPARE(answers.texts(), QStringList({"成功!"}));
        const auto uploads = f.commandRequests(QStringLiteral("upload_tpl"));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().queryValue(QStringLiteral("name")), QStringLiteral("库B"));
        QCOMPARE(d.panel->view()->count(), 1);
        QCOMPARE(d.panel->view()->item(0)->text(), QStringLiteral("库B"));

        // Closing the panel hides the library.
        d.panel->close();
        QVERIFY(!lib->isVisible());
    }

    void manageWindowOpensOnceAndPassesItsSignalsOn()
    {
        FrontEndFixture f;
        f.backend.setRoute(QStringLiteral("appPrintText/labelGetPrintFile"),
                           FakeBackend::json(R"([{"id":"4","filename":"门标签","file_path":"f/door.xml"}])"));
        f.backend.setRoute(QStringLiteral("AppPrintText/Getfile"), FakeBackend::text("yes"));
        f.writeTemplate(QStringLiteral("门标签"), "<XReport/>");
        Docked d;
        QSignalSpy picked(d.panel, &ReportFilePanel::sLibSelected);
        QSignalSpy reload(d.panel, &ReportFilePanel::refreshReportList);

        d.click(d.panel->title()->addLink());
        const QList<ReportManageWidget *> windows = d.panel->findChildren<ReportManageWidget *>();
        QCOMPARE(windows.size(), 1);
        ReportManageWidget *manage = windows.first();
        QVERIFY(manage->isVisible());
        QVERIFY(manage->isWindow());
        QTRY_COMPARE(manage->model()->rowCount(), 1);
        manage->hide();
        d.click(d.panel->title()->addLink());
        QCOMPARE(d.panel->findChildren<ReportManageWidget *>().size(), 1);
        QVERIFY(manage->isVisible());
        // Showing the existing window again asks the backend for the list a second time.
        QTRY_COMPARE(f.routeRequests(QStringLiteral("appPrintText/labelGetPrintFile")).size(), 2);
        // The row must be present before its rectangle is taken below, since an invalid index
        // yields an empty rectangle.
        QTRY_COMPARE(manage->model()->rowCount(), 1);

        auto *list = manage->findChild<QListView *>(QStringLiteral("reportRepositoryView"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(manage->model()->index(0, 0)).center());
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().at(0).toString(), QStringLiteral("门标签"));
        // Sends the template selected by the click on the list; the reload signal may come later,
        // hence the polling.
        QTest::mouseClick(manage->findChild<QPushButton *>(QStringLiteral("btn_send")), Qt::LeftButton);
        QTRY_COMPARE(reload.size(), 1);
    }

    void hiddenSaveOrderLinkStillSendsTheOrder()
    {
        FrontEndFixture f;
        f.backend.setCommand(QStringLiteral("sort_report_name"), FakeBackend::text("yes"));
        // A key other than the default "orders" shows that the request carries the key given to
        // the panel.
        Docked d(QStringLiteral("stock"));
        d.panel->view()->setFileNames({QStringLiteral("A")});
        // A hidden link cannot be clicked with the mouse, so its signal is emitted directly to
        // exercise the connection behind it.
        emit d.panel->title()->saveAllLink()->clicked();
        QVERIFY(f.backend.waitForRequests(1));
        QCOMPARE(f.backend.lastRequest().queryValue(QStringLiteral("cmd")), QStringLiteral("sort_report_name"));
        QCOMPARE(f.backend.lastRequest().queryValue(QStringLiteral("app_key")), QStringLiteral("stock"));
    }
};

int main(int argc, char **argv)
{
    // Comes before the application object and every fixture, so no widget is created ahead of it.
    useTemporarySettings();
    QApplication app(argc, argv);
    TestTemplatePanel test;
    // Returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_templatepanel.moc"
