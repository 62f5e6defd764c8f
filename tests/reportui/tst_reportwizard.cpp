// The print wizard against the fake back-end: one wizard per category and
// its geometry, the form, the template list from the configuration and
// from the portal, a click that fetches and renders a template, the print
// reports after a print, the automatic page images, the export menu, the
// mail dialog with aiosmtpd, the data-source window, and closeAll() while
// a wizard waits.
#include <QtTest>

#include "desktopopen.h"
#include "dialoganswerer.h"
#include "frontendfixture.h"
#include "frontendhost.h"
#include "menuanswerer.h"
#include "mynetwork.h"
#include "reportfilepanel.h"
#include "reportfileview.h"
#include "reportview.h"
#include "reportwizard.h"
#include "sendmaildlg.h"
#include "smtptestserver.h"
#include "viewfixture.h"
#include "xreportpreviewoutput.h"
#include "xreportpreviewpagecontainer.h"
#include "xsetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <sys/stat.h>

using ViewFixture::answerPrintDialog;
using ViewFixture::pagedTemplate;
using ViewFixture::pdfText;
using ViewFixture::waitOutRepeatGuard;

namespace {

// The answer init() sets for load_report_config, so configuredWizard() starts from these two
// templates. A carries force "1", which the tests see as an icon in the list and an enabled
// data-source action; B has no force and gets neither. The two raw strings join into one JSON
// text.
const char kConfig[] = R"({"db":{"host":"127.0.0.1","dbname":"d","dbusername":"u","dbpassword":"p","dbport":"3306"},)"
                       R"("names":[{"name":"A","force":"1"},{"name":"B"}]})";

// What the wizard reads of the program besides the fixture's site rule:
// the run-time store, the print slot and the data-source window.
struct Host {
    // Backs both param and setParam, so a value the wizard stores can be read back here. A name
    // that was not inserted reads as an empty string, which is how a test without an address or
    // callback looks to the wizard.
    QMap<QString, QString> params;
    bool substitute = false;
    // Stays empty unless a test sets it; with an empty address a print is expected to send no slot
    // request.
    QString printSlot;
    // Data-source windows asked for: parent and address.
    QList<QPair<QWidget *, QString>> dataSources;
};

// One object for the whole process. The callbacks of installHost() look it up at each call, so
// init() can assign a fresh Host() to it and they see the new values at once.
Host &host()
{
    static Host h;
    return h;
}

void installHost()
{
    // Starts from the host in force and replaces five entries, so whatever the fixture set up
    // before stays. For that reason init() calls this after it has made the fixture.
    FrontEndHost h = FrontEnd::host();
    h.param = [](const QString &name) { return host().params.value(name); };
    h.setParam = [](const QString &name, const QString &value) { host().params.insert(name, value); };
    h.substitute = [] { return host().substitute; };
    h.printSlotUrl = [] { return host().printSlot; };
    // Stands in for the real data-source window: it notes who asked and for which address, then
    // hands back a plain dialog. Showing and closing that dialog is left to the caller.
    h.createDataSourceDialog = [](QWidget *parent, const QString &url) -> QDialog * {
        host().dataSources.append({parent, url});
        auto *dialog = new QDialog(parent);
        dialog->setWindowTitle(QStringLiteral("数据源"));
        return dialog;
    };
    FrontEnd::setHost(h);
}

// Looks the action up by object name, not by its text. An unknown name gives null, and the callers
// use the result directly, so the name must match the form's exactly.
QAction *action(ReportWizard *wizard, const char *name)
{
    return wizard->findChild<QAction *>(QLatin1String(name));
}

// A toolbar's entries as shown: action texts, "-" for separators and the
// text of a check box placed in it.
QStringList toolbarEntries(QToolBar *bar)
{
    QStringList entries;
    for (QAction *a : bar->actions()) {
        if (a->isSeparator())
            entries << QStringLiteral("-");
        else if (auto *widgetAction = qobject_cast<QWidgetAction *>(a))
            entries << QStringLiteral("[%1]").arg(qobject_cast<QCheckBox *>(bar->widgetForAction(widgetAction))->text());
        else
            entries << a->text();
    }
    return entries;
}

QListWidgetItem *entry(ReportWizard *wizard, const QString &name)
{
    // The match is on the whole text, so "A" does not find "Template A". Of several entries with
    // the same name the first one counts, and an absent name gives null.
    const QList<QListWidgetItem *> found = wizard->filePanel()->view()->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// A left click on the template list's entry, as the user makes it.
void clickEntry(ReportWizard *wizard, const QString &name)
{
    ReportFileView *list = wizard->filePanel()->view();
    QListWidgetItem *item = entry(wizard, name);
    // A failed check here leaves this helper and marks the test as failed, but the calling test
    // function goes on to its next statement.
    QVERIFY2(item, qPrintable(name));
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the list itself. The event is delivered directly: what the wizard does in answer, nested
    // waits included, is over when this call returns. Several tests check the rendered pages on
    // the very next line because of that.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Removes the stored geometry and the last template, which would otherwise carry over from one
// test to the next: geometry() expects the 990 x 600 default when nothing is stored.
void clearSettings()
{
    QSettings settings(QStringLiteral("Talvern"), QStringLiteral("vesk"));
    for (const char *key : {"reportWizardX", "reportWizardY", "reportWizardWidth", "reportWizardHeight",
                            "lastReportFileName", "lastReportFileUrl"})
        settings.remove(QLatin1String(key));
}

// The page images saved under the folder, relative to it.
QStringList imagesUnder(const QString &folder)
{
    QStringList found;
    // Subfolders are searched because the images land in one folder per day. The iterator promises
    // no order, so callers should compare counts or match names one by one.
    QDirIterator it(folder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    return found;
}

// A template whose rows come over HTTP from `url`; `label` heads each page.
QByteArray httpTemplate(const QString &url, const QString &label)
{
    // The address is escaped because an ampersand in its query would break the XML; the label goes
    // in as it is and must hold no markup. Both values are passed to one arg() call, which fills
    // the places in a single pass, so a percent sequence in the address is not taken for a place
    // marker. With the label in the page header and the fetched text in the rows, a PDF shows
    // which template and whose data were printed.
    return QStringLiteral("<XReport version='2.0'><options><pagesize>A4</pagesize></options>"
                          "<datasources><datasource id='d' type='txt' source='http'>%1</datasource></datasources>"
                          "<pageheader height='10'><label id='h' posX='0' posY='0' width='60' height='6'>%2</label>"
                          "</pageheader>"
                          "<details><detail datasource='d' height='8'><items>"
                          "<field id='f' posX='0' posY='0' width='60' height='6'>d.col0</field></items></detail>"
                          "</details></XReport>")
        .arg(url.toHtmlEscaped(), label)
        .toUtf8();
}

// Runs `action` from the event loop once the back-end has received a
// request for `path` (while the code under test waits for its answer).
void whenRequested(FakeBackend *backend, const QString &path, QObject *context, const std::function<void()> &action)
{
    // The handle lives on the heap because the lambda needs it to disconnect itself, while
    // connect() returns it only after the lambda has been copied.
    auto *connection = new QMetaObject::Connection;
    *connection = QObject::connect(backend, &FakeBackend::requestReceived, context, [=](int index) {
        if (backend->requests().value(index).path != path)
            return;
        // Disconnecting first makes this a one-shot: a second request for the same path finds no
        // listener, and the freed handle is not touched again.
        QObject::disconnect(*connection);
        delete connection;
        // The zero timer lets the back-end finish its signal before the action runs. The action
        // then runs inside whichever event loop is turning, here the nested one in which the code
        // under test waits for its data.
        QTimer::singleShot(0, context, action);
    });
}

// Addresses handed to the desktop opener, in order. They are collected by the function set in
// initTestCase() and emptied by init() before each test.
QList<QUrl> &opened()
{
    static QList<QUrl> urls;
    return urls;
}

} // namespace

// Drives real wizards against a local back-end. init() gives each test function and each data row
// a new fixture, host state and default answers; cleanup() closes the wizards before the fixture
// goes. Wizards live in a registry shared by the whole process, so tests get them through
// getinstance() and must not delete them.
class TestReportWizard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneWizardPerCategory();
    void geometry_data();
    void geometry();
    void geometryIsStored();
    void sizeStoredOnceTheResizingPauses();
    void form();
    void configurationFillsTheList();
    void clickFetchesAndRenders();
    void portalEntryFetchedFromItsAddress();
    void portalTemplateList();
    void freshReportListUsesTemplateUrl();
    void printReports_data();
    void printReports();
    void cancelledPrintReportsNothing();
    void autoSavedPageImages();
    void autoSaveFolderChoice();
    void autoSaveFolderThatCannotBeStored();
    void exportMenu();
    void mailDialog();
    void sendMailDialogAlone();
    void dataSourceWindow();
    void movedTemplateReloadsDestination();
    void closeAllDuringNestedWait();
    void closeAllWithoutWizards();
    void clickDuringRunShowsTheLast();
    void printWhileAnotherLoads();

private:
    // The wizard of "orders" with templates A (quick) and B from the configuration.
    ReportWizard *configuredWizard();
    // Templates A and B reading their data over HTTP; A's data comes late.
    void serveSlowAAndB();

    // Owned by this class, made in init() and deleted in cleanup(); null between two tests.
    FrontEndFixture *m_site = nullptr;
};

void TestReportWizard::initTestCase()
{
    // Set once for the run, as it writes to a static list and holds nothing of a single test.
    // Returning true tells the caller that the address was opened, though no desktop program
    // starts.
    DesktopOpen::setOpener([](const QUrl &url) {
        opened().append(url);
        return true;
    });
}

void TestReportWizard::init()
{
    clearSettings();
    m_site = new FrontEndFixture(true, QStringLiteral("orders"));
    m_site->prog.enter();
    // The state is reset before the callbacks go in, and both come after the fixture, on whose
    // host installHost() builds.
    host() = Host();
    installHost();
    opened().clear();
    // A default answer stands for a cancelled print dialog. A test that wants paper sets its own
    // answer afterwards.
    answerPrintDialog(ViewFixture::PrintAnswer());
    m_site->backend.setCommand(QStringLiteral("load_report_config"), FakeBackend::json(kConfig));
}

void TestReportWizard::cleanup()
{
    // The wizards go first, while the back-end and program folder they use still exist. The short
    // wait lets deferred deletions run before the fixture is deleted.
    ReportWizard::closeAll();
    QTest::qWait(10);
    // An override cursor still set here would mean that some wait in the test put one up and did
    // not take it down on its way out.
    QVERIFY(!QApplication::overrideCursor());
    delete m_site;
    m_site = nullptr;
}

void TestReportWizard::serveSlowAAndB()
{
    FakeBackend::Reply slow = FakeBackend::text("data of A");
    // The 700 ms leave a gap between A's request and its answer in which a test can click or
    // print. B's data comes at once, and both template files are written beforehand, so no
    // download gets in between.
    slow.delayMs = 700;
    m_site->backend.setPath("/data/A", slow);
    m_site->backend.setPath("/data/B", FakeBackend::text("data of B"));
    m_site->writeTemplate("A", httpTemplate(m_site->backend.url("/data/A"), "Template A"));
    m_site->writeTemplate("B", httpTemplate(m_site->backend.url("/data/B"), "Template B"));
}

ReportWizard *TestReportWizard::configuredWizard()
{
    ReportWizard *wizard = ReportWizard::getinstance(QStringLiteral("orders"), QStringLiteral("7"));
    // Waits in a nested event loop for the answer, so the list already holds A and B when this
    // returns. The ids given here go into the request; setIds() below sets the ones that a print
    // reports.
    wizard->downloadConfig(QStringLiteral("7"), QStringLiteral("12,13"));
    wizard->setIds(QStringLiteral("12,13"));
    // Shown so that the list has a laid-out viewport for clickEntry() to aim at.
    wizard->show();
    return wizard;
}

void TestReportWizard::oneWizardPerCategory()
{
    // A QPointer turns null when its object is destroyed, which is how the checks after closeAll()
    // tell a deleted wizard from a hidden one.
    QPointer<ReportWizard> orders = ReportWizard::getinstance("orders", "7");
    QVERIFY(orders);
    QVERIFY(!orders->isVisible());
    QCOMPARE(orders->appKey(), QString("orders"));
    QCOMPARE(orders->userId(), QString("7"));
    QCOMPARE(orders->filePanel()->view()->userId(), QString("7"));
    // The same key gives the same wizard; the user id it was made with stays.
    QCOMPARE(ReportWizard::getinstance("orders", "9"), orders.data());
    QCOMPARE(orders->userId(), QString("7"));
    QPointer<ReportWizard> finance = ReportWizard::getinstance("finance", "9");
    QVERIFY(finance != orders);
    QCOMPARE(finance->view()->appKey(), QString("finance"));

    // Closing hides a wizard; it stays registered.
    orders->show();
    QVERIFY(orders->close());
    QVERIFY(orders);
    QVERIFY(!orders->isVisible());
    QCOMPARE(ReportWizard::getinstance("orders", "1"), orders.data());

    ReportWizard::closeAll();
    // Checked without running the event loop: closeAll() destroys wizards that are not waiting for
    // anything before it returns.
    QVERIFY(!orders);
    QVERIFY(!finance);
    // The registry is empty now, so this call makes a new wizard with the new user id. Before
    // closeAll() the same call gave back the old one, which kept "7".
    QPointer<ReportWizard> again = ReportWizard::getinstance("orders", "1");
    QCOMPARE(again->userId(), QString("1"));
}

void TestReportWizard::geometry_data()
{
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<QVariant>("height");
    QTest::addColumn<QVariant>("x");
    QTest::addColumn<QVariant>("y");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QPoint>("pos");
    // An invalid variant means that the key is not written at all, unlike the empty string in a
    // later row, which is stored.
    const QVariant none;
    QTest::newRow("nothing stored") << none << none << none << none << QSize(990, 600) << true << QPoint();
    // A width of 80 or, in the next row, a height of 100 is too small to be used. Both sides then
    // fall back to 990 x 600, the usable one too, while the stored place still counts.
    QTest::newRow("width 80") << QVariant(80) << QVariant(700) << QVariant(10) << QVariant(20) << QSize(990, 600)
                              << false << QPoint(10, 20);
    QTest::newRow("height 100") << QVariant(700) << QVariant(100) << QVariant(10) << QVariant(20) << QSize(990, 600)
                                << false << QPoint(10, 20);
    // An empty Y makes the stored X of 40 useless as well, so the window is centred; the stored
    // size is kept.
    QTest::newRow("stored size, empty Y") << QVariant(1200) << QVariant(800) << QVariant(40) << QVariant(QString())
                                          << QSize(1200, 800) << true << QPoint();
    QTest::newRow("stored size and place") << QVariant(1200) << QVariant(800) << QVariant(40) << QVariant(50)
                                           << QSize(1200, 800) << false << QPoint(40, 50);
}

void TestReportWizard::geometry()
{
    QFETCH(QVariant, width);
    QFETCH(QVariant, height);
    QFETCH(QVariant, x);
    QFETCH(QVariant, y);
    QFETCH(QSize, size);
    QFETCH(bool, centred);
    QFETCH(QPoint, pos);
    const QList<QPair<const char *, QVariant>> stored = {
        {"reportWizardWidth", width}, {"reportWizardHeight", height}, {"reportWizardX", x}, {"reportWizardY", y}};
    for (const auto &s : stored) {
        // A null QString inside a variant is still valid, so the row with the empty Y does write
        // its key.
        if (s.second.isValid())
            XSetting().setValue(QLatin1String(s.first), s.second);
    }
    ReportWizard *wizard = ReportWizard::getinstance("orders", "7");
    QCOMPARE(wizard->size(), size);
    if (centred) {
        // Centred on the desktop for a 990 x 660 window, then 30 pixels higher.
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        // On a desktop of 1920 x 1080 this gives x = (1920 - 990) / 2 = 465 and y = (1080 - 660) /
        // 2 - 30 = 180. The row with a stored size of 1200 x 800 expects the same point, as the
        // sum does not use the window's real size.
        pos = QPoint((desktop.width() - 990) / 2, (desktop.height() - 660) / 2 - 30);
    }
    QCOMPARE(wizard->pos(), pos);
}

void TestReportWizard::geometryIsStored()
{
    ReportWizard *wizard = ReportWizard::getinstance("orders", "7");
    wizard->show();
    wizard->resize(1100, 640);
    // The size is written some time after the resize, hence the polling. Width and height are
    // expected together, so the height needs no second wait.
    QTRY_COMPARE(XSetting().value("reportWizardWidth").toInt(), 1100);
    QCOMPARE(XSetting().value("reportWizardHeight").toInt(), 640);
    wizard->move(33, 44);
    wizard->close();
    // The place is expected in the store as soon as close() returns. It is compared with where the
    // window really is, not with 33 and 44, since a window system may put it elsewhere.
    QCOMPARE(XSetting().value("reportWizardX").toInt(), wizard->x());
    QCOMPARE(XSetting().value("reportWizardY").toInt(), wizard->y());

    // The next wizard takes the stored place and size.
    ReportWizard::closeAll();
    ReportWizard *next = ReportWizard::getinstance("orders", "7");
    QCOMPARE(next->size(), QSize(1100, 640));
    QCOMPARE(next->pos(), QPoint(XSetting().value("reportWizardX").toInt(), XSetting().value("reportWizardY").toInt()));
}

// While the user drags the window's edge the size is not written at every
// step: it is stored once the resizing pauses, and at once when the window
// closes.
void TestReportWizard::sizeStoredOnceTheResizingPauses()
{
    ReportWizard *wizard = ReportWizard::getinstance("orders", "7");
    wizard->show();
    QVERIFY(QTest::qWaitForWindowExposed(wizard));
    // The first size must be in the store before the file is looked at; a write still pending from
    // show() would later pass for one caused by the drag.
    QTRY_COMPARE(XSetting().value("reportWizardWidth").toInt(), wizard->width());
    QTRY_COMPARE(XSetting().value("reportWizardHeight").toInt(), wizard->height());
    const QString file = QSettings(QStringLiteral("Talvern"), QStringLiteral("vesk")).fileName();
    // Every write replaces the file: a new one has another inode.
    const auto identity = [&file] {
        // Joins the inode number and the content, so a rewrite with the same content shows too.
        // The result is empty if the file cannot be read, which the check below rules out.
        struct stat st;
        QFile f(file);
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 && f.open(QIODevice::ReadOnly)
            ? QString::number(st.st_ino) + QLatin1Char(' ') + QString::fromUtf8(f.readAll())
            : QString();
    };
    const QString before = identity();
    QVERIFY(!before.isEmpty());

    // A drag: resize events one after the other, the event loop not running
    // between them.
    for (int step = 1; step <= 20; ++step)
        wizard->resize(900 + step * 10, 600 + step * 5);
    // The last step is 20: 900 + 20 * 10 = 1100 and 600 + 20 * 5 = 700.
    QCOMPARE(wizard->size(), QSize(1100, 700));
    // Read before the event loop runs again, so a write made straight from a resize event would
    // show here as a changed file.
    QCOMPARE(identity(), before);
    QTRY_COMPARE(XSetting().value("reportWizardWidth").toInt(), 1100);
    QCOMPARE(XSetting().value("reportWizardHeight").toInt(), 700);

    // Closed before the pause is over: the last size is stored all the same.
    for (int step = 1; step <= 5; ++step)
        wizard->resize(1000 - step, 650 - step);
    // Steps 1 to 5 end at 1000 - 5 = 995 by 650 - 5 = 645. The values are read right after close()
    // without polling, so close() itself has to write the pending size.
    wizard->close();
    QCOMPARE(XSetting().value("reportWizardWidth").toInt(), 995);
    QCOMPARE(XSetting().value("reportWizardHeight").toInt(), 645);
}

void TestReportWizard::form()
{
    // Must be written before the wizard is made, because the box takes its state from the file at
    // construction.
    m_site->prog.writeFile("system.ini", "[General]\nauto_save_dir=/srv/images\n");
    ReportWizard *wizard = ReportWizard::getinstance("orders", "7");
    QCOMPARE(wizard->objectName(), QString("ReportWizard"));
    QCOMPARE(wizard->windowTitle(), QString("打印向导"));
    // Closing the last visible wizard must not end the application, since a wizard is a helper
    // window that is hidden and shown again.
    QVERIFY(!wizard->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(wizard->centralWidget(), static_cast<QWidget *>(wizard->view()));
    QCOMPARE(wizard->dockWidgetArea(wizard->filePanel()), Qt::RightDockWidgetArea);

    auto *main = wizard->findChild<QToolBar *>("toolBarMain");
    auto *second = wizard->findChild<QToolBar *>("toolBar_2");
    QVERIFY(main && second);
    QCOMPARE(main->windowTitle(), QString("toolBar"));
    QCOMPARE(second->windowTitle(), QString("toolBar_2"));
    QCOMPARE(toolbarEntries(main), (QStringList{"快速打印", "打印", "-", "预览", "[自动保存为图片]", "邮件", "-", "放大",
                                                "缩小", "-", "导出..."}));
    QCOMPARE(toolbarEntries(second), (QStringList{"修改格式", "-", "修改数据源", "关闭(&C)"}));
    for (QToolBar *bar : {main, second}) {
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(wizard->toolBarArea(bar), Qt::TopToolBarArea);
    }
    for (const char *name : {"actionPrint", "actionPrintQuick", "actionPreview", "actionExport", "actionEdit",
                             "actionClose", "actionExcel"})
        QVERIFY2(!action(wizard, name)->icon().isNull(), name);
    QCOMPARE(action(wizard, "actionExcel")->text(), QString("导出Excel"));
    QCOMPARE(action(wizard, "actionZoomNormal")->text(), QString("1:1"));
    // The 1:1 action exists and can be triggered by name, but it sits in no toolbar or menu; this
    // is why it is missing from the entries above.
    QVERIFY(action(wizard, "actionZoomNormal")->associatedWidgets().isEmpty());
    // No template is current yet. The action becomes enabled with a quick template, as
    // clickFetchesAndRenders() shows with A.
    QVERIFY(!wizard->dataSourceAction()->isEnabled());

    // A stored image folder ticks the box and shows as its tool tip.
    QVERIFY(wizard->autoSaveBox()->isChecked());
    QCOMPARE(wizard->autoSaveBox()->toolTip(), QString("/srv/images"));
    ReportWizard *other = ReportWizard::getinstance("finance", "7");
    m_site->prog.writeFile("system.ini", "[General]\nauto_save_dir=\n");
    // This wizard was made while the folder was still stored and keeps its tick after the file
    // changed. The one for "stock" is made after the change and starts unticked.
    QVERIFY(other->autoSaveBox()->isChecked());
    QVERIFY(!ReportWizard::getinstance("stock", "7")->autoSaveBox()->isChecked());

    wizard->show();
    action(wizard, "actionClose")->trigger();
    QVERIFY(!wizard->isVisible());
}

void TestReportWizard::configurationFillsTheList()
{
    ReportWizard *wizard = configuredWizard();
    const FakeBackend::Request request = m_site->commandRequests("load_report_config").last();
    QCOMPARE(request.queryValue("app_key"), QString("orders"));
    QCOMPARE(request.queryValue("uid"), QString("7"));
    QCOMPARE(request.queryValue("ids"), QString("12,13"));
    ReportFileView *list = wizard->filePanel()->view();
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QString("A"));
    QCOMPARE(list->item(1)->text(), QString("B"));
    // The icon marks the quick template: A has force "1" in the configuration, B has none.
    QVERIFY(!list->item(0)->icon().isNull());
    QVERIFY(list->item(1)->icon().isNull());
    QCOMPARE(wizard->ids(), QString("12,13"));
}

void TestReportWizard::clickFetchesAndRenders()
{
    ReportWizard *wizard = configuredWizard();
    m_site->backend.setCommand("download_tpl", FakeBackend::text(pagedTemplate(1, "Template A")));
    m_site->writeTemplate("B", pagedTemplate(2, "Template B"));
    // A is missing from the template folder and B is there, so the two clicks below take the two
    // different ways: fetch first, or render at once.
    QVERIFY(!m_site->hasTemplate("A"));

    clickEntry(wizard, "A");
    const QList<FakeBackend::Request> downloads = m_site->commandRequests("download_tpl");
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().queryValue("name"), QString("A"));
    QCOMPARE(downloads.first().queryValue("app_key"), QString("orders"));
    // The fetched template is kept in the folder, so a later click on A finds it there without
    // another download.
    QVERIFY(m_site->hasTemplate("A"));
    QVERIFY(wizard->view()->output());
    QCOMPARE(wizard->view()->output()->pageCount(), 1);
    QCOMPARE(wizard->view()->reportName(), QString("A"));
    QCOMPARE(wizard->currentReportName(), QString("A"));
    QCOMPARE(wizard->windowTitle(), QString("打印向导  -- A"));
    QVERIFY(entry(wizard, "A")->isSelected());
    QVERIFY(wizard->dataSourceAction()->isEnabled());
    QCOMPARE(XSetting().value("lastReportFileName").toString(), QString("A"));
    // An entry from the configuration has no address of its own, so the stored address is empty. A
    // portal entry stores its address instead.
    QCOMPARE(XSetting().value("lastReportFileUrl").toString(), QString(""));

    // The zoom actions act on the pages shown.
    QVERIFY(qFuzzyCompare(wizard->view()->pageContainer()->scaleFactor(), 1.1));
    action(wizard, "actionZoomIn")->trigger();
    QVERIFY(qFuzzyCompare(wizard->view()->pageContainer()->scaleFactor(), 1.2));
    action(wizard, "actionZoomNormal")->trigger();
    QVERIFY(qFuzzyCompare(wizard->view()->pageContainer()->scaleFactor(), 1.0));
    action(wizard, "actionZoomOut")->trigger();
    QVERIFY(qFuzzyCompare(wizard->view()->pageContainer()->scaleFactor(), 0.9));

    // A template the folder has is not fetched again; B is no quick template.
    waitOutRepeatGuard();
    clickEntry(wizard, "B");
    // Still the one download made for A; the requests were not cleared in between.
    QCOMPARE(m_site->commandRequests("download_tpl").size(), 1);
    QCOMPARE(wizard->view()->output()->pageCount(), 2);
    QCOMPARE(wizard->windowTitle(), QString("打印向导  -- B"));
    QVERIFY(!wizard->dataSourceAction()->isEnabled());

    // A page names a template: renderReport and printQuick(name) take it as current.
    wizard->renderReport("A");
    QCOMPARE(wizard->windowTitle(), QString("打印向导  -- A"));
    QCOMPARE(wizard->currentReportName(), QString("A"));
}

void TestReportWizard::portalEntryFetchedFromItsAddress()
{
    ReportWizard *wizard = ReportWizard::getinstance("orders", "7");
    wizard->show();
    // Three pages, a number that no other template in this test has, so the page count proves that
    // the pages come from this address.
    m_site->backend.setPath("/files/portal-a.xml", FakeBackend::text(pagedTemplate(3, "Portal")));
    wizard->filePanel()->view()->setReportList(
        {QVariantMap{{"name", "P"}, {"url", m_site->backend.url("/files/portal-a.xml")}, {"id", "4"},
                     {"user_id", "7"}, {"user_key", "orders"}}});
    clickEntry(wizard, "P");
    QCOMPARE(m_site->backend.lastRequest().path, QString("/files/portal-a.xml"));
    // An entry with an address bypasses the download command altogether; the file is requested by
    // its path.
    QVERIFY(m_site->commandRequests("download_tpl").isEmpty());
    QCOMPARE(wizard->view()->output()->pageCount(), 3);
    QCOMPARE(XSetting().value("lastReportFileUrl").toString(), m_site->backend.url("/files/portal-a.xml"));
}

void TestReportWizard::portalTemplateList()
{
    ReportWizard *wizard = ReportWizard::getinstance("orders", "7");
    ReportFileView *list = wizard->filePanel()->view();
    const QByteArray records = R"([{"name":"P1","url":"http://127.0.0.1:1/p1.xml","id":"1","user_id":"7","user_key":"orders"},)"
                               R"({"name":"P2","url":"","id":"2","user_id":"9","user_key":"orders"}])";
    m_site->backend.setRoute("appReportTemplate/getReportsTest", FakeBackend::json(records));
    wizard->loadReportsTemplate("orders", "('7','9')");
    // Unlike downloadConfig(), loading the portal list does not wait for its answer, so the count
    // is polled.
    QTRY_COMPARE(list->count(), 2);
    const FakeBackend::Request request = m_site->routeRequests("appReportTemplate/getReportsTest").last();
    QCOMPARE(request.path, QString("/appindex/index.php"));
    QCOMPARE(request.queryValue("user_key"), QString("orders"));
    QCOMPARE(request.queryValue("user_id"), QString("('7','9')"));
    QCOMPARE(list->item(1)->data(ReportFileView::UserIdRole).toString(), QString("9"));

    // A failed request or one that is no list leaves the list as it was.
    // Each answer is looked at once the wizard has had it: a newer request
    // would drop a reply still on its way unread. The network tells when a
    // reply is over, just before the wizard's own handling of it, which runs
    // in the same turn.
    int over = 0;
    // Declared after the counter and therefore destroyed before it, which ends the connection
    // while the counter it writes to still exists.
    QObject watch;
    connect(MyNetwork::instance("reports_template"), &QNetworkAccessManager::finished, &watch,
            [&over](QNetworkReply *) { ++over; });
    // Four ways to be no usable list: plain text, an object in place of an array, an array cut
    // inside a string after 30 characters, and a well-formed list sent with status 500. The last
    // one shows that the status counts and not the body alone.
    const QList<FakeBackend::Reply> broken = {FakeBackend::text("not json"), FakeBackend::json(R"({"name":"X"})"),
                                              FakeBackend::json(records.left(30) + "]", 200),
                                              FakeBackend::json("[{\"name\":\"E\"}]", 500)};
    for (const FakeBackend::Reply &reply : broken) {
        m_site->backend.setRoute("appReportTemplate/getReportsTest", reply);
        const int overBefore = over;
        wizard->loadReportsTemplate("orders", "('7')");
        // Waiting for the reply gives the two checks below their meaning: before it arrives the
        // list would be unchanged in any case.
        QTRY_COMPARE(over, overBefore + 1);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QString("P1"));
    }
}

void TestReportWizard::freshReportListUsesTemplateUrl()
{
    ReportWizard *wizard = configuredWizard();
    // No address: the request fails and the list stays.
    emit wizard->filePanel()->refreshReportList();
    // Two entries as before: a failed refresh must not empty the list.
    QCOMPARE(wizard->filePanel()->view()->count(), 2);

    m_site->backend.setPath("/tpl", FakeBackend::json(R"({"names":[{"name":"C","force":"1"}]})"));
    // The address already has a query of its own, and the back-end tells requests apart by path,
    // so "/tpl" is what is checked below.
    host().params.insert("templateUrl", m_site->backend.url("/tpl?key=orders"));
    emit wizard->filePanel()->refreshReportList();
    QCOMPARE(m_site->backend.lastRequest().path, QString("/tpl"));
    // The new names replace the old ones, they are not added: the count goes from two to one.
    QCOMPARE(wizard->filePanel()->view()->count(), 1);
    QCOMPARE(wizard->filePanel()->view()->item(0)->text(), QString("C"));
    QVERIFY(!wizard->filePanel()->view()->item(0)->icon().isNull());
}

void TestReportWizard::printReports_data()
{
    QTest::addColumn<QString>("ids");
    QTest::addColumn<bool>("printSlot");
    QTest::addColumn<bool>("storeCallback");
    // In the first column "cb" is a marker and no record id: the test then sets a callback address
    // and leaves the ids empty. The third row has spaces for ids, which must count as none.
    QTest::newRow("record ids") << "12,13" << true << false;
    QTest::newRow("callback address in place of the ids") << "cb" << true << false;
    QTest::newRow("blank ids, no print slot") << "  " << false << false;
    QTest::newRow("the store's callback address") << "12" << false << true;
}

void TestReportWizard::printReports()
{
    QFETCH(QString, ids);
    QFETCH(bool, printSlot);
    QFETCH(bool, storeCallback);
    ReportWizard *wizard = configuredWizard();
    const QString callback = m_site->backend.url("/cb?x=");
    if (ids == "cb")
        wizard->setCallbackUrl(callback);
    wizard->setIds(ids == "cb" ? QString() : ids);
    if (printSlot)
        host().printSlot = m_site->backend.url("/slot?order=5");
    if (storeCallback)
        host().params.insert("callbackUrl", m_site->backend.url("/stored?t="));
    m_site->backend.setPath("/cb", FakeBackend::text("ok"));
    m_site->backend.setPath("/slot", FakeBackend::text("ok"));
    // The answer is an error on purpose: a report that fails must not be sent again, or the
    // request count at the end would be too high.
    m_site->backend.setPath("/stored", FakeBackend::status(500));
    m_site->writeTemplate("送货单", pagedTemplate(2, "Print"));
    wizard->filePanel()->view()->setFileNames({"A", "B", "送货单"});
    clickEntry(wizard, "送货单");
    QCOMPARE(wizard->windowTitle(), QString("打印向导  -- 送货单"));

    const QString pdf = m_site->prog.filePath("printed.pdf");
    // The first field accepts the dialog; the function then turns the printer into a PDF file,
    // whose text can be read back.
    answerPrintDialog({true, QString(), 0, 0, [pdf](QPrinter *printer) {
                           printer->setOutputFormat(QPrinter::PdfFormat);
                           printer->setOutputFileName(pdf);
                       }});
    // Drops the configuration request made earlier, so that the counts below cover the print
    // alone.
    m_site->backend.clearRequests();
    action(wizard, "actionPrint")->trigger();
    QCOMPARE(ViewFixture::printDialogsSeen(), 1);
    QVERIFY(pdfText(pdf).contains("Row 2"));

    // Adds up the reports due. Ids "12,13" with a slot give 1 + 0 + 1 + 0 = 2, "cb" with a slot
    // gives 0 + 1 + 1 + 0 = 2, blank ids give 0, and "12" with the store's callback gives 1 + 0 +
    // 0 + 1 = 2.
    const int expected = int(!ids.trimmed().isEmpty() && ids != "cb") + int(ids == "cb") + int(printSlot) + int(storeCallback);
    QVERIFY(m_site->backend.waitForRequests(expected));
    // The wait above ends as soon as enough requests are in. These 200 ms leave time for one too
    // many to show up.
    QTest::qWait(200);
    QCOMPARE(m_site->backend.requestCount(), expected);

    const QList<FakeBackend::Request> logs = m_site->commandRequests("save_print_log");
    QCOMPARE(logs.size(), int(!ids.trimmed().isEmpty() && ids != "cb"));
    if (!logs.isEmpty()) {
        QCOMPARE(logs.first().path, QString("/"));
        QCOMPARE(logs.first().queryValue("r"), QString("appPrint"));
        QCOMPARE(logs.first().queryValue("app_key"), QString("orders"));
        QCOMPARE(logs.first().queryValue("ids"), ids);
        QCOMPARE(logs.first().queryValue("uid"), QString("7"));
        QCOMPARE(logs.first().queryValue("name"), QString("送货单"));
    }
    QStringList paths;
    for (const FakeBackend::Request &r : m_site->backend.requests()) {
        if (r.path == "/cb") {
            // The callback address ends in "x=" and the template's name is appended to it, whereas
            // the slot address below gets the name as a parameter of its own beside the order.
            QCOMPARE(r.queryValue("x"), QString("送货单"));
        } else if (r.path == "/slot") {
            QCOMPARE(r.queryValue("order"), QString("5"));
            QCOMPARE(r.queryValue("name"), QString("送货单"));
        } else if (r.path == "/stored") {
            QCOMPARE(r.queryValue("t"), QString("送货单"));
        }
        paths << r.path;
    }
    QCOMPARE(paths.contains("/cb"), ids == "cb");
    QCOMPARE(paths.contains("/slot"), printSlot);
    QCOMPARE(paths.contains("/stored"), storeCallback);
}

void TestReportWizard::cancelledPrintReportsNothing()
{
    ReportWizard *wizard = configuredWizard();
    // With the slot set here and the ids from configuredWizard() a completed print would send two
    // reports, so silence below is due to the cancelled dialog.
    host().printSlot = m_site->backend.url("/slot?order=5");
    m_site->writeTemplate("B", pagedTemplate(1));
    clickEntry(wizard, "B");
    m_site->backend.clearRequests();
    answerPrintDialog(ViewFixture::PrintAnswer());
    action(wizard, "actionPrint")->trigger();
    QCOMPARE(ViewFixture::printDialogsSeen(), 1);
    // Reports would go out without blocking, so their absence can only be judged after some time
    // has passed.
    QTest::qWait(300);
    QCOMPARE(m_site->backend.requestCount(), 0);
}

void TestReportWizard::autoSavedPageImages()
{
    QTemporaryDir images;
    ReportWizard *wizard = configuredWizard();
    m_site->writeTemplate("B", pagedTemplate(2));
    clickEntry(wizard, "B");

    // No folder stored: nothing is saved.
    action(wizard, "actionPrint")->trigger();
    QVERIFY(imagesUnder(images.path()).isEmpty());

    // With a stored folder every toolbar print saves the pages, also when
    // the print dialog was cancelled and the box is not ticked.
    XSetting ini;
    ini.setFileName(m_site->prog.filePath("system.ini"));
    ini.setValue("auto_save_dir", images.path());
    // The folder was stored after this wizard was made, so the box still shows the old state.
    // Saving goes by the stored folder as it is at the moment of printing.
    QVERIFY(!wizard->autoSaveBox()->isChecked());
    const QDateTime before = QDateTime::currentDateTime();
    action(wizard, "actionPrint")->trigger();
    const QDateTime after = QDateTime::currentDateTime();
    const QStringList saved = imagesUnder(images.path());
    QCOMPARE(saved.size(), 2);
    // A folder for the day, then the time and the page number: 7 March, 9:05:02, page 1 can read
    // "3-7/9点5分2秒_p1.jpg".
    const QRegularExpression name(QStringLiteral("^(\\d{1,2}-\\d{1,2})/(\\d{1,2})点(\\d{1,2})分(\\d{1,2})秒_p[12]\\.jpg$"));
    for (const QString &file : saved) {
        const QRegularExpressionMatch m = name.match(file);
        QVERIFY2(m.hasMatch(), qPrintable(file));
        QCOMPARE(m.captured(1), before.toString("M-d"));
        const QTime at(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        // The file name has whole seconds, so the lower bound is cut to the second too. With a
        // start at 10:00:00.900 a file named 10:00:00 would otherwise seem to be older than the
        // click.
        QVERIFY2(at >= before.time().addMSecs(-before.time().msec()) && at <= after.time(), qPrintable(file));
        QVERIFY(!QImage(images.filePath(file)).isNull());
    }

    // Quick print (no printer here) saves them too.
    QTest::qWait(1100);
    // Answers what quick print may put up when there is no printer; a modal dialog left open would
    // block the test.
    DialogAnswerer dialogs;
    action(wizard, "actionPrintQuick")->trigger();
    QCOMPARE(imagesUnder(images.path()).size(), 4);
}

void TestReportWizard::autoSaveFolderChoice()
{
    QTemporaryDir images;
    ReportWizard *wizard = ReportWizard::getinstance("orders", "7");
    wizard->show();
    QCheckBox *box = wizard->autoSaveBox();
    XSetting ini;
    ini.setFileName(m_site->prog.filePath("system.ini"));

    // Ticked, then the dialog cancelled with no folder stored: unticked again.
    DialogAnswerer dialogs;
    // The click opens a modal folder dialog and returns after it has closed, so the state of the
    // box can be checked at once. Without an instruction the answerer cancels.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().className, QString("QFileDialog"));
    QCOMPARE(dialogs.last().title, QString("选择图片保存的目录"));
    QVERIFY(!box->isChecked());

    // A folder chosen: stored and shown.
    dialogs.chooseFile(images.path());
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QCOMPARE(ini.value("auto_save_dir").toString(), images.path());
    QCOMPARE(box->toolTip(), images.path());

    // Unticking asks again; cancelled, the box stays unticked and the folder stays.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(dialogs.count(), 3);
    QVERIFY(!box->isChecked());
    QCOMPARE(ini.value("auto_save_dir").toString(), images.path());
}

// The chosen folder cannot be stored (a folder stands where system.ini
// should be): the user is told, and the box does not stay ticked.
void TestReportWizard::autoSaveFolderThatCannotBeStored()
{
    QTemporaryDir images;
    // A folder with this name makes writing the file impossible on any account, even for a user
    // whom file permissions do not stop.
    QVERIFY(m_site->prog.mkpath("system.ini"));
    ReportWizard *wizard = ReportWizard::getinstance("orders", "7");
    wizard->show();
    QCheckBox *box = wizard->autoSaveBox();
    DialogAnswerer dialogs;
    dialogs.chooseFile(images.path());
    QTest::mouseClick(box, Qt::LeftButton);
    // Two dialogs in a row: the folder choice, then the message about the failure.
    QCOMPARE(dialogs.texts().size(), 2);
    QCOMPARE(dialogs.last().text, QString("设置保存失败，无法写入 %1").arg(m_site->prog.filePath("system.ini")));
    QVERIFY(!box->isChecked());
    QVERIFY(QFileInfo(m_site->prog.filePath("system.ini")).isDir());
}

void TestReportWizard::exportMenu()
{
    ReportWizard *wizard = configuredWizard();
    m_site->writeTemplate("B", pagedTemplate(1, "Exported"));
    clickEntry(wizard, "B");
    MenuAnswerer menus;
    // Chosen in advance, because the menu runs its own loop inside trigger() and the test has no
    // turn until it has closed.
    menus.choose("导出Pdf");
    action(wizard, "actionExport")->trigger();
    QCOMPARE(menus.count(), 1);
    QCOMPARE(menus.last().texts(), (QStringList{"导出Excel", "导出Word", "-", "导出Pdf", "导出图片"}));
    const QStringList pdfs = QDir(m_site->prog.filePath("pdf")).entryList(QDir::Files);
    QCOMPARE(pdfs.size(), 1);
    QVERIFY(pdfText(m_site->prog.filePath("pdf/" + pdfs.first())).contains("Exported"));
    // The export opens the folder that holds the file, not the file, and does so once.
    QCOMPARE(opened(), QList<QUrl>{QUrl::fromLocalFile(m_site->prog.filePath("pdf"))});

    menus.choose("导出Excel");
    action(wizard, "actionExport")->trigger();
    QCOMPARE(QDir(m_site->prog.filePath("excel")).entryList(QDir::Files).size(), 1);
}

void TestReportWizard::mailDialog()
{
    SmtpTestServer smtp;
    QVERIFY2(smtp.start("reports@talvern.test", "m4il-secret"), qPrintable(smtp.error()));
    ViewFixture::useMailServer(smtp, "reports@talvern.test", "m4il-secret");

    ReportWizard *wizard = configuredWizard();
    m_site->writeTemplate("B", pagedTemplate(1, "Mailed"));
    clickEntry(wizard, "B");
    // The dialog is made on first use, so there is none before the mail action.
    QVERIFY(!wizard->mailDialog());
    // The button as it is while the view sends (this runs before the dialog hears the outcome).
    QString textWhileSending;
    // Starts as true, so the later check for false also proves that the function below was called.
    bool enabledWhileSending = true;
    QPushButton *send = nullptr;
    // Connected before the mail action makes the dialog: slots run in the order of connection, so
    // this one sees the button before the dialog changes it back. The pointer is captured by
    // reference and gets its value further down, ahead of the click that sends.
    connect(wizard->view(), &ReportView::sMailSend, this, [&] {
        textWhileSending = send->text();
        enabledWhileSending = send->isEnabled();
    });
    action(wizard, "actionEmail")->trigger();
    QPointer<SendMailDlg> mail = wizard->mailDialog();
    QVERIFY(mail);
    QCOMPARE(mail->parentWidget(), static_cast<QWidget *>(wizard));
    QVERIFY(mail->isVisible());
    QVERIFY(!mail->isModal());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(nullptr));
    // The title is the customer's name, a space and the template's name. No customer is set here,
    // which leaves " B"; the label above the address begins with a space for the same reason.
    QCOMPARE(mail->title(), QString(" B"));
    QCOMPARE(mail->email(), QString());
    QCOMPARE(mail->findChild<QLabel *>("lCustomer")->text(), QString(" 的邮箱"));

    // One dialog for the wizard: asked again, the same one shows.
    action(wizard, "actionEmail")->trigger();
    QCOMPARE(wizard->mailDialog(), mail.data());
    QCOMPARE(wizard->findChildren<SendMailDlg *>().size(), 1);

    send = mail->findChild<QPushButton *>("pbSend");
    mail->findChild<QLineEdit *>("leEmail")->setText("boss@talvern.test");
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(textWhileSending, QString("正在发送..."));
    QVERIFY(!enabledWhileSending);
    // The view sends before the click returns, so the button's text and state have been recorded
    // by now.
    QVERIFY(smtp.waitForMessages(1));
    QCOMPARE(smtp.messages().first().rcptTos, QStringList{"boss@talvern.test"});
    // Two spaces: one ends the header's name, the other is the first character of the title " B".
    QVERIFY(QString::fromUtf8(smtp.messages().first().data).contains("Subject:  B"));
    QVERIFY(!mail->isVisible());
    QCOMPARE(send->text(), QString("发送"));
    QVERIFY(send->isEnabled());

    // A recipient the server refuses: the failure shows for nine seconds.
    action(wizard, "actionEmail")->trigger();
    QVERIFY(mail->isVisible());
    mail->findChild<QLineEdit *>("leEmail")->setText("nobody@");
    QElapsedTimer shown;
    QTest::mouseClick(send, Qt::LeftButton);
    // Started once the click has returned, so after the failure came up. The wait below ends about
    // 8.5 seconds later, with the text still there, and the text then has 1.5 seconds more to
    // vanish: nine seconds lie between the two.
    shown.start();
    auto *status = mail->findChild<QLabel *>("lbStatus");
    QCOMPARE(status->text(), QString("发送失败!"));
    QVERIFY(mail->isVisible());
    QVERIFY(send->isEnabled());
    // Still the message of the first sending; the refused one was not delivered.
    QCOMPARE(smtp.messages().size(), 1);
    QTest::qWait(8500 - int(shown.elapsed()));
    QCOMPARE(status->text(), QString("发送失败!"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString(), 1500);
}

void TestReportWizard::sendMailDialogAlone()
{
    SendMailDlg dialog;
    QCOMPARE(dialog.windowTitle(), QString("发送电子邮件"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(dialog.windowType(), Qt::Dialog);
    QVERIFY(dialog.windowIcon().isNull());
    dialog.setReceiver("王经理", "wang@talvern.test");
    dialog.setTitle("订单 A");
    QCOMPARE(dialog.findChild<QLabel *>("lCustomer")->text(), QString("王经理 的邮箱"));
    QCOMPARE(dialog.email(), QString("wang@talvern.test"));
    QCOMPARE(dialog.title(), QString("订单 A"));
    auto *status = dialog.findChild<QLabel *>("lbStatus");
    QCOMPARE(status->styleSheet(), QString("color:red;\nfont-size:14pt;\nfont-weight:bold;"));
    QVERIFY(!dialog.findChild<QCheckBox *>("cbRemember")->isChecked());

    // The texts go out as typed, untrimmed.
    QSignalSpy sent(&dialog, &SendMailDlg::sSend);
    // Blanks on both sides make a trimmed address visible in the signal's first argument.
    dialog.findChild<QLineEdit *>("leEmail")->setText(" x@y ");
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton *>("pbSend"), Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().at(0).toString(), QString(" x@y "));
    QCOMPARE(sent.first().at(1).toString(), QString("订单 A"));

    // Closing the window hides it without sending.
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(sent.count(), 1);
}

void TestReportWizard::dataSourceWindow()
{
    ReportWizard *wizard = configuredWizard();
    host().params.insert("urlAndName", "http://127.0.0.1:9/ds?name=A");
    DialogAnswerer dialogs;
    Qt::WindowStates state;
    bool modal = false;
    // The state is read while the dialog is open, because it is deleted after closing. reject()
    // ends its loop and lets trigger() return.
    dialogs.custom([&](QWidget *dialog) {
        state = dialog->windowState();
        modal = dialog->isModal();
        static_cast<QDialog *>(dialog)->reject();
    });
    // No template has been chosen, so the action is disabled, and triggering a disabled action
    // does nothing.
    wizard->dataSourceAction()->setEnabled(true);
    wizard->dataSourceAction()->trigger();
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(host().dataSources.size(), 1);
    QCOMPARE(host().dataSources.first().first, static_cast<QWidget *>(wizard));
    QCOMPARE(host().dataSources.first().second, QString("http://127.0.0.1:9/ds?name=A"));
    QVERIFY(state.testFlag(Qt::WindowMaximized));
    QVERIFY(modal);
    // The window is gone once closed.
    QTest::qWait(10);
    QVERIFY(wizard->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());

    // The manage page opens the same way, without a parent.
    host().params.insert("manageUrl", "http://127.0.0.1:9/manage?k=1");
    dialogs.reject();
    wizard->manageReport();
    QCOMPARE(host().dataSources.size(), 2);
    QCOMPARE(host().dataSources.last().first, static_cast<QWidget *>(nullptr));
    QCOMPARE(host().dataSources.last().second, QString("http://127.0.0.1:9/manage?k=1"));

    // Without a data-source window (Tivolen) nothing opens.
    FrontEndHost none = FrontEnd::host();
    none.createDataSourceDialog = nullptr;
    FrontEnd::setHost(none);
    wizard->viewDataSource();
    // Still the two dialogs from before: a missing callback is a normal case and must not be
    // called.
    QCOMPARE(dialogs.count(), 2);
}

void TestReportWizard::movedTemplateReloadsDestination()
{
    ReportWizard *wizard = configuredWizard();
    m_site->backend.setCommand("load_report_names", FakeBackend::json(R"({"names":[{"name":"A"},{"name":"F"}]})"));
    m_site->backend.setCommand("move_tpl", FakeBackend::text("yes"));
    ReportFileView *list = wizard->filePanel()->view();
    list->setCurrentItem(entry(wizard, "A"));
    // The move targets are actions owned by the list, found here by their text, so the context
    // menu need not be opened.
    for (QAction *a : list->findChildren<QAction *>()) {
        if (a->text() == QStringLiteral("财务管理"))
            a->trigger();
    }
    QCOMPARE(m_site->commandRequests("move_tpl").size(), 1);
    // A has left this list as soon as the move was confirmed; B remains.
    QCOMPARE(list->count(), 1);

    // The finance wizard (made now, with this wizard's user id) reloads its names.
    QTRY_COMPARE(m_site->commandRequests("load_report_names").size(), 1);
    QCOMPARE(m_site->commandRequests("load_report_names").first().queryValue("app_key"), QString("finance"));
    // The id "other" would show up if this call made the wizard. It reads "7", so the wizard was
    // already there, made by the move with the id of this one.
    ReportWizard *finance = ReportWizard::getinstance("finance", "other");
    QCOMPARE(finance->userId(), QString("7"));
    QTRY_COMPARE(finance->filePanel()->view()->count(), 2);
}

void TestReportWizard::closeAllDuringNestedWait()
{
    FakeBackend::Reply stalled;
    // The back-end takes the request and does not answer it, which keeps downloadConfig() in its
    // nested loop for as long as the test needs.
    stalled.stall = true;
    m_site->backend.setCommand("load_report_config", stalled);
    QPointer<ReportWizard> waiting = ReportWizard::getinstance("orders", "7");
    QPointer<ReportWizard> idle = ReportWizard::getinstance("finance", "7");
    waiting->show();

    bool closedDuringWait = false;
    // Fires inside the nested loop of downloadConfig() below. The locals captured by reference are
    // still alive then, because this function has not returned from that call.
    QTimer::singleShot(200, this, [&] {
        ReportWizard::closeAll();
        closedDuringWait = true;
        // An idle wizard goes at once; the waiting one is hidden and out of the registry.
        QVERIFY(!idle);
        QVERIFY(waiting);
        QVERIFY(waiting->isClosing());
        QVERIFY(!waiting->isVisible());
        // Closing has freed the key, so "orders" gets a new wizard with user id 8 while the old
        // one is still waiting. The last check of the test relies on this wizard.
        QVERIFY(ReportWizard::getinstance("orders", "8") != waiting.data());
        // The stalled request ends; the network layer asks once more and gets an answer.
        QTimer::singleShot(200, this, [this] {
            // The good answer is set before the connections are cut; the repeated request would
            // otherwise stall again.
            m_site->backend.setCommand("load_report_config", FakeBackend::json(kConfig));
            m_site->backend.closeConnections();
        });
    });
    waiting->downloadConfig("7", "12");
    QVERIFY(closedDuringWait);
    // Back from the wait: still there until control returns to the event loop.
    QVERIFY(waiting);
    // The wizard is deleted from the event loop. Deleting it earlier would pull the object away
    // under its own downloadConfig(), which was still on the stack.
    QTRY_VERIFY(!waiting);
    // Id 8 and not 9: the wizard made during the wait is the registered one, and the end of the
    // old wizard did not remove it.
    QCOMPARE(ReportWizard::getinstance("orders", "9")->userId(), QString("8"));
}

void TestReportWizard::closeAllWithoutWizards()
{
    // Called twice with an empty registry: neither call may fail or keep a new wizard from being
    // made afterwards.
    ReportWizard::closeAll();
    ReportWizard::closeAll();
    QPointer<ReportWizard> wizard = ReportWizard::getinstance("orders", "7");
    QVERIFY(wizard);
}

void TestReportWizard::clickDuringRunShowsTheLast()
{
    ReportWizard *wizard = configuredWizard();
    serveSlowAAndB();

    // B is clicked while A waits for its data.
    bool clickedDuringRun = false;
    // A's data request is the sign that its run has begun and will wait 700 ms. The click on B
    // therefore comes in the middle of the run, from the nested loop.
    whenRequested(&m_site->backend, "/data/A", this, [&] {
        clickedDuringRun = wizard->view()->isBusy();
        clickEntry(wizard, "B");
    });
    clickEntry(wizard, "A");
    QVERIFY(clickedDuringRun);
    // The click on A may return before B is on show, as B was put off until A's run had ended;
    // hence the polling here and for the busy state.
    QTRY_COMPARE(wizard->view()->shownReportName(), QString("B"));
    QTRY_VERIFY(!wizard->view()->isBusy());
    QCOMPARE(wizard->windowTitle(), QString("打印向导  -- B"));
    QCOMPARE(wizard->currentReportName(), QString("B"));
    QCOMPARE(wizard->view()->reportName(), QString("B"));
    QCOMPARE(wizard->filePanel()->view()->currentItem()->text(), QString("B"));

    // What is printed and what is logged are B.
    const QString pdf = m_site->prog.filePath("printed.pdf");
    answerPrintDialog({true, QString(), 0, 0, [pdf](QPrinter *printer) {
                           printer->setOutputFormat(QPrinter::PdfFormat);
                           printer->setOutputFileName(pdf);
                       }});
    m_site->backend.clearRequests();
    action(wizard, "actionPrint")->trigger();
    const QString text = pdfText(pdf);
    // Both the header and the row are checked, so that B's layout filled with A's data would fail
    // as well.
    QVERIFY2(text.contains("Template B") && text.contains("data of B"), qPrintable(text));
    QVERIFY2(!text.contains("Template A"), qPrintable(text));
    QVERIFY(m_site->backend.waitForRequests(1));
    const QList<FakeBackend::Request> logs = m_site->commandRequests("save_print_log");
    QCOMPARE(logs.size(), 1);
    QCOMPARE(logs.first().queryValue("name"), QString("B"));
}

void TestReportWizard::printWhileAnotherLoads()
{
    ReportWizard *wizard = configuredWizard();
    serveSlowAAndB();
    m_site->backend.setPath("/cb", FakeBackend::text("ok"));
    wizard->setCallbackUrl(m_site->backend.url("/cb?x="));
    clickEntry(wizard, "B");
    QTRY_COMPARE(wizard->view()->shownReportName(), QString("B"));
    // A is clicked soon after B here, so the guard against quick repeats has to lapse first.
    waitOutRepeatGuard();

    const QString pdf = m_site->prog.filePath("printed.pdf");
    answerPrintDialog({true, QString(), 0, 0, [pdf](QPrinter *printer) {
                           printer->setOutputFormat(QPrinter::PdfFormat);
                           printer->setOutputFileName(pdf);
                       }});
    m_site->backend.clearRequests();
    // 打印 is pressed while A loads.
    bool printedDuringRun = false;
    // The print is started from the nested loop of A's run, while B's finished pages are the ones
    // last shown.
    whenRequested(&m_site->backend, "/data/A", this, [&] {
        printedDuringRun = wizard->view()->isBusy();
        action(wizard, "actionPrint")->trigger();
    });
    clickEntry(wizard, "A");
    QVERIFY(printedDuringRun);
    QCOMPARE(ViewFixture::printDialogsSeen(), 1);
    QTRY_VERIFY(!wizard->view()->isBusy());

    // The log, the callback and the paper name one and the same template.
    QTRY_COMPARE(m_site->commandRequests("save_print_log").size(), 1);
    QTRY_COMPARE(m_site->backend.requestsOnPath("/cb").size(), 1);
    const QString logged = m_site->commandRequests("save_print_log").first().queryValue("name");
    const QString other = logged == "A" ? "B" : "A";
    QCOMPARE(m_site->backend.requestsOnPath("/cb").first().queryValue("x"), logged);
    const QString text = pdfText(pdf);
    // The name picks the texts to look for: logged "A" asks for "Template A" and "data of A", and
    // allows no "Template B".
    QVERIFY2(text.contains("Template " + logged) && text.contains("data of " + logged), qPrintable(logged + ": " + text));
    QVERIFY2(!text.contains("Template " + other), qPrintable(logged + ": " + text));
    // In the end A is on show.
    QTRY_COMPARE(wizard->windowTitle(), QString("打印向导  -- A"));
}

int main(int argc, char **argv)
{
    // Comes before the application object and before the first use of settings, so that no store
    // is opened ahead of the switch. That order is the reason for a main() of its own in place of
    // Qt's macro.
    useTemporarySettings();
    QApplication app(argc, argv);
    TestReportWizard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportwizard.moc"
