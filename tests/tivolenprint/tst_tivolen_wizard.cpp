// Tivolen's print wizard in the program's own process, against the fake
// back-end: the print action with and without selected orders, the one
// wizard of the program and its reduced form, panel and list, the template
// list on the single back-end address (names, download into report2/,
// names that would leave it), rendering over "items", the print log before
// each print, image export into contract/pic and the designer's argument.
#include "desktopopen.h"
#include "dialoganswerer.h"
#include "fakebackend.h"
#include "mainwindow.h"
#include "menuanswerer.h"
#include "mynetwork.h"
#include "orderdata.h"
#include "orderdatasource.h"
#include "ordermodel.h"
#include "orderview.h"
#include "programstub.h"
#include "reportfilepanel.h"
#include "reportfileview.h"
#include "reportview.h"
#include "reportwizard.h"
#include "tempprogramdir.h"
#include "toolkitflavour.h"
#include "xsetting.h"
#include "xreport.h"
#include "xreportpreviewoutput.h"
#include "testmain.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QNetworkReply>
#include <QPrinter>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

const QByteArray Header = R"([{"label":"订单号","name":"order_code"},{"label":"客户","name":"customer"}])";

// Orders 1 to 8; order n has the code "12-n".
QByteArray ordersJson()
{
    QByteArray json = "[";
    for (int n = 1; n <= 8; ++n) {
        json += QStringLiteral(R"({"id":%1,"order_code":"12-%1","customer":"客户%1",)"
                               R"("outitem":{"tags":[{"tag_name":"门标签","quantity":%1}]}})")
                    .arg(n)
                    .toUtf8();
        json += n < 8 ? "," : "]";
    }
    return json;
}

QByteArray itemsTemplate()
{
    return "<XReport version='2.0'><options><pagesize>A4</pagesize></options><details>"
           "<detail datasource='items' height='8'><items><field posX='0' posY='0' width='60' height='6'>items.条码</field>"
           "</items></detail></details></XReport>";
}

QStringList toolbarTexts(QMainWindow *window)
{
    QStringList texts;
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        for (QAction *action : bar->actions()) {
            if (!action->isSeparator() && action->isVisible())
                texts << action->text();
        }
    }
    return texts;
}

} // namespace

class TestTivolenWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void printWithoutSelection();
    void printSelectedOrders();
    void formPanelAndList();
    void listOffersCustomerSiteCommands();
    void templateNamesStayInReport2_data();
    void templateNamesStayInReport2();
    void downloadAndRender();
    void printLogBeforeEachPrint();
    void exportImages();
    void designerGetsOnePath();

private:
    void selectIds(const QStringList &ids);
    ReportWizard *printSelected(const QStringList &ids);

    FakeBackend *m_backend = nullptr;
    TempProgramDir *m_prog = nullptr;
    MainWindow *m_window = nullptr;
    QList<QUrl> m_opened;
};

void TestTivolenWizard::initTestCase()
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    // Folders shown on the desktop are only recorded.
    DesktopOpen::setOpener([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
    m_backend = new FakeBackend(this);
    QVERIFY(m_backend->isListening());
    MyNetwork::instance()->setUrl(m_backend->url("/index.php?uid=7&uname=zs"));
    m_prog = new TempProgramDir;
    m_backend->setCommand("load_order_header", FakeBackend::json(Header));
    m_backend->setCommand("load_order", FakeBackend::json(ordersJson()));
    m_backend->setCommand("load_report_names", FakeBackend::json(R"({"names":[{"name":"订单"},{"name":"门标签"}]})"));
    m_backend->setCommand("save_report_log", FakeBackend::text("yes"));
    m_window = new MainWindow;
    m_window->resize(1400, 600);
    m_window->show();
    QVERIFY(m_backend->waitForRequests(2));
    QTRY_COMPARE(m_window->orderView()->model()->rowCount(), 8);
    QTRY_VERIFY(QApplication::overrideCursor() == nullptr);
}

void TestTivolenWizard::init()
{
    m_backend->clearRequests();
}

void TestTivolenWizard::cleanup()
{
    QTRY_VERIFY(QApplication::overrideCursor() == nullptr);
}

void TestTivolenWizard::cleanupTestCase()
{
    delete m_window->wizard();
    delete m_window;
    delete m_prog;
}

void TestTivolenWizard::selectIds(const QStringList &ids)
{
    OrderView *view = m_window->orderView();
    view->clearSelection();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (ids.contains(view->orderModel()->idAt(view->proxyModel()->mapToSource(view->model()->index(row, 0)).row())))
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QCOMPARE(view->selectedIds(), ids);
}

// Prints the orders; the wizard once the names of this print are listed.
ReportWizard *TestTivolenWizard::printSelected(const QStringList &ids)
{
    selectIds(ids);
    // The network tells when a reply has finished, just before the list's
    // own handling of it, which runs in the same turn.
    bool namesHandled = false;
    const QMetaObject::Connection watch
        = connect(MyNetwork::instance(), &QNetworkAccessManager::finished, this, [&namesHandled](QNetworkReply *reply) {
              namesHandled = namesHandled || reply->url().query().contains("cmd=load_report_names");
          });
    m_window->printAction()->trigger();
    ReportWizard *wizard = m_window->wizard();
    // The bound only ends a hang.
    const bool handled = wizard && QTest::qWaitFor([&namesHandled] { return namesHandled; }, 30000);
    disconnect(watch);
    if (!handled)
        return nullptr;
    return wizard->filePanel()->view()->count() == 2 ? wizard : nullptr;
}

void TestTivolenWizard::printWithoutSelection()
{
    // The first print makes the wizard; without a selection it says so and
    // shows nothing.
    QCOMPARE(m_window->wizard(), nullptr);
    m_window->orderView()->clearSelection();
    DialogAnswerer dialogs;
    m_window->printAction()->trigger();
    QCOMPARE(dialogs.texts(), QStringList{"请选择要打印的行"});
    QCOMPARE(dialogs.last().title, QString("提示"));
    ReportWizard *wizard = m_window->wizard();
    QVERIFY(wizard);
    QCOMPARE(ReportWizard::getinstance(), wizard);
    QVERIFY(!wizard->isVisible());
    QVERIFY(wizard->view()->reportParams().isEmpty());
    QTest::qWait(200);
    QCOMPARE(m_backend->requestCount(), 0);
    QCOMPARE(m_window->printAction()->text(), QString("打印(&P)"));
}

void TestTivolenWizard::printSelectedOrders()
{
    ReportWizard *wizard = printSelected({"5", "7"});
    QVERIFY(wizard);
    QVERIFY(wizard->isVisible());
    QVERIFY(wizard->windowState() & Qt::WindowMaximized);
    QCOMPARE(wizard->view()->reportParams().value("ids"), QString("5,7"));

    // The template names of the one back-end address, for the app key only.
    const QList<FakeBackend::Request> names = m_backend->requestsWith("cmd", "load_report_names");
    QCOMPARE(names.size(), 1);
    QCOMPARE(names.first().target, QByteArray("/index.php?uid=7&uname=zs&cmd=load_report_names&app_key=Tivolen"));
    ReportFileView *list = wizard->filePanel()->view();
    QCOMPARE(list->item(0)->text(), QString("订单"));
    QCOMPARE(list->item(1)->text(), QString("门标签"));

    // The data source holds the selected orders.
    OrderDataSource *source = m_window->orderView()->createDataSource();
    QCOMPARE(source->id(), QString("items"));
    QCOMPARE(source->list().size(), 2);
    QCOMPARE(source->list().at(0)->id(), QString("5"));
    QCOMPARE(source->list().at(1)->id(), QString("7"));

    // A second print: the same wizard and source with the new selection.
    QCOMPARE(printSelected({"2"}), wizard);
    QCOMPARE(m_window->orderView()->createDataSource(), source);
    QCOMPARE(source->list().size(), 1);
    QCOMPARE(wizard->view()->reportParams().value("ids"), QString("2"));
    QCOMPARE(m_backend->requestsWith("cmd", "load_report_names").size(), 2);
    // Neither print asked for a configuration: Tivolen's list comes from the names.
    QCOMPARE(m_backend->requestsWith("cmd", "load_report_config").size(), 0);
}

void TestTivolenWizard::formPanelAndList()
{
    ReportWizard *wizard = printSelected({"5", "7"});
    QVERIFY(wizard);
    QCOMPARE(toolbarTexts(wizard).size(), 7);
    QVERIFY(wizard->faxAction());
    QVERIFY(!wizard->faxAction()->icon().isNull());
    QCOMPARE(wizard->dataSourceAction(), nullptr);
    QCOMPARE(wizard->autoSaveBox(), nullptr);
    QVERIFY(toolbarTexts(wizard).contains(wizard->faxAction()->text()));

    // The panel's title: "+添加模板" and the red hint, no library link.
    QStringList shown;
    QLabel *hint = nullptr;
    for (QLabel *label : wizard->filePanel()->findChildren<QLabel *>()) {
        if (label->isVisibleTo(wizard->filePanel()) && !label->text().isEmpty())
            shown << label->text();
        if (label->objectName() == QLatin1String("label"))
            hint = label;
    }
    QVERIFY2(shown.contains("+添加模板"), qPrintable(shown.join("|")));
    QVERIFY(hint);
    QCOMPARE(hint->text(), QString("右键有更多..."));
    QCOMPARE(hint->styleSheet(), QString("color:red;"));
    QVERIFY(!shown.contains("库"));

    ReportFileView *list = wizard->filePanel()->view();
    QVERIFY(!list->dragEnabled());
    QCOMPARE(list->movement(), QListView::Static);

    // Resizing stores no window geometry.
    wizard->resize(700, 500);
    QTest::qWait(50);
    QVERIFY(!XSetting().value("reportWizardWidth").isValid());
}

void TestTivolenWizard::listOffersCustomerSiteCommands()
{
    ReportWizard *wizard = printSelected({"5", "7"});
    ReportFileView *list = wizard->filePanel()->view();
    list->setCurrentRow(0);
    MenuAnswerer menus;
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    QTRY_COMPARE(menus.count(), 1);
    const QStringList texts = menus.last().texts();
    QVERIFY2(!texts.contains("升级文件") && !texts.contains("发送到..."), qPrintable(texts.join("|")));
    QVERIFY2(texts.contains("下载(&D)") && texts.contains("上传(&U)"), qPrintable(texts.join("|")));
}

void TestTivolenWizard::templateNamesStayInReport2_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../../evil";
    QTest::newRow("absolute") << "/tmp/evil";
    QTest::newRow("backslash") << "a\\b";
}

void TestTivolenWizard::templateNamesStayInReport2()
{
    QFETCH(QString, name);
    m_backend->setCommand("load_report_names",
                          FakeBackend::json(QStringLiteral(R"({"names":[{"name":"%1"},{"name":"门标签"}]})")
                                                .arg(QString(name).replace("\\", "\\\\"))
                                                .toUtf8()));
    ReportWizard *wizard = printSelected({"5"});
    m_backend->setCommand("load_report_names", FakeBackend::json(R"({"names":[{"name":"订单"},{"name":"门标签"}]})"));
    ReportFileView *list = wizard->filePanel()->view();
    QCOMPARE(list->item(0)->text(), name);
    m_backend->setCommand("download_tpl", FakeBackend::text(itemsTemplate()));
    m_backend->clearRequests();

    // Neither a download nor a click touches a file for it.
    list->setCurrentRow(0);
    DialogAnswerer dialogs;
    dialogs.setDefaultAccept(true);
    list->doDownload();
    emit list->selected(name);
    QTest::qWait(100);
    QCOMPARE(m_backend->requestsWith("cmd", "download_tpl").size(), 0);
    QVERIFY(dialogs.count() >= 1);
    QVERIFY(!QFileInfo::exists(m_prog->filePath("evil.xml")));
    QVERIFY(!QFileInfo::exists("/tmp/evil.xml"));
    QVERIFY(wizard->reportName() != name);
}

void TestTivolenWizard::downloadAndRender()
{
    ReportWizard *wizard = printSelected({"5", "7"});
    ReportFileView *list = wizard->filePanel()->view();
    m_backend->setCommand("download_tpl", FakeBackend::text(itemsTemplate()));
    list->setCurrentRow(0);
    DialogAnswerer dialogs;
    dialogs.setDefaultAccept(true);
    list->doDownload();
    const QList<FakeBackend::Request> downloads = m_backend->requestsWith("cmd", "download_tpl");
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().path, QString("/index.php"));
    QCOMPARE(downloads.first().queryValue("name"), QString("订单"));
    QCOMPARE(downloads.first().queryValue("app_key"), QString("Tivolen"));
    QCOMPARE(downloads.first().queryValue("uid"), QString("7"));
    QCOMPARE(m_prog->readFile("report2/订单.xml"), itemsTemplate());
    QVERIFY(!m_prog->exists("reports/订单.xml"));

    // A click renders it over the selected orders: two rows, one page.
    emit list->selected(QStringLiteral("订单"));
    QCOMPARE(wizard->reportName(), QString("订单"));
    QCOMPARE(wizard->windowTitle(), QString("打印向导  -- 订单"));
    QVERIFY(wizard->view()->output());
    QCOMPARE(wizard->view()->output()->pageCount(), 1);
    QVERIFY2(!wizard->view()->engine()->hasError(), qPrintable(wizard->view()->engine()->lastErrorMsg()));

    // The next print renders the template again with the new rows.
    printSelected({"1", "2", "3"});
    QCOMPARE(wizard->reportName(), QString("订单"));
    QCOMPARE(m_window->orderView()->createDataSource()->list().size(), 3);
}

void TestTivolenWizard::printLogBeforeEachPrint()
{
    ReportWizard *wizard = printSelected({"5", "7"});
    QVERIFY(m_prog->writeFile("report2/订单.xml", itemsTemplate()));
    wizard->renderReport(QStringLiteral("订单"));
    QVERIFY(wizard->view()->output());
    m_backend->clearRequests();

    // The print log is on its way when the print dialog opens.
    int logsAtDialog = -1;
    ReportView::setPrintDialogRunner([&](QPrinter *, QWidget *) {
        // Another request still on its way from the print's start may come
        // first: wait for the log itself (the bound only ends a hang; a log
        // sent only after the dialog never comes while it is open).
        (void)QTest::qWaitFor([&] { return !m_backend->requestsWith("cmd", "save_report_log").isEmpty(); }, 30000);
        logsAtDialog = m_backend->requestsWith("cmd", "save_report_log").size();
        return false;
    });
    wizard->view()->print();
    ReportView::setPrintDialogRunner({});
    QCOMPARE(logsAtDialog, 1);
    const FakeBackend::Request log = m_backend->requestsWith("cmd", "save_report_log").first();
    QCOMPARE(log.target, QByteArray("/index.php?uid=7&uname=zs&cmd=save_report_log&ids=5%2C7&name=")
                             + QUrl::toPercentEncoding(QStringLiteral("订单")));
    QCOMPARE(log.queryValue("ids"), QString("5,7"));
    QCOMPARE(log.queryValue("name"), QString("订单"));
}

void TestTivolenWizard::exportImages()
{
    ReportWizard *wizard = printSelected({"5", "7"});
    QVERIFY(m_prog->writeFile("report2/订单.xml", itemsTemplate()));
    wizard->renderReport(QStringLiteral("订单"));

    // A record's pages as images in contract/pic, older pages replaced.
    QVERIFY(m_prog->writeFile("contract/pic/r1_p9.jpg", "old"));
    const QStringList pages = wizard->view()->saveRecordImages(QStringLiteral("r1"));
    QCOMPARE(pages, QStringList{m_prog->filePath("contract/pic/r1_p1.jpg")});
    QVERIFY(!QImage(pages.first()).isNull());
    QVERIFY(!m_prog->exists("contract/pic/r1_p9.jpg"));
    QVERIFY(wizard->view()->saveRecordImages(QStringLiteral("../r2")).isEmpty());

    // The export action saves images where the user says.
    DialogAnswerer dialogs;
    dialogs.chooseFile(m_prog->filePath("out/pages.png"));
    QVERIFY(m_prog->mkpath("out"));
    const QList<QAction *> actions = wizard->findChildren<QAction *>();
    QAction *exportAction = nullptr;
    for (QAction *action : actions) {
        if (action->objectName() == QLatin1String("actionExport"))
            exportAction = action;
    }
    QVERIFY(exportAction);
    exportAction->trigger();
    QTRY_VERIFY(!QDir(m_prog->filePath("out")).entryList({"pages*.png"}, QDir::Files).isEmpty());
    QCOMPARE(m_opened.last(), QUrl::fromLocalFile(m_prog->filePath("out")));
}

void TestTivolenWizard::designerGetsOnePath()
{
    ReportWizard *wizard = printSelected({"5"});
    QVERIFY(m_prog->writeFile("report2/门 标签.xml", itemsTemplate()));
    QVERIFY(ProgramStub::create(m_prog->filePath("Plandor.exe")));
    wizard->view()->editFile(QStringLiteral("门 标签"));
    QVERIFY(ProgramStub::waitForCalls(m_prog->filePath("Plandor.exe"), 1));
    QCOMPARE(ProgramStub::calls(m_prog->filePath("Plandor.exe")).first().args,
             QStringList{m_prog->filePath("report2/门 标签.xml")});
}

TALVERN_TEST_MAIN_OWN_SETTINGS(TestTivolenWizard)
#include "tst_tivolen_wizard.moc"
