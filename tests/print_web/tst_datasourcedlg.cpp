// The data-source dialog under the X server: the page it loads, the
// address line, the refresh and resize buttons, the page bridge only for
// the configured site, and the print wizard opening it on a quick template.
#include "datasourcedlg.h"
#include "fakebackend.h"
#include "mynetwork.h"
#include "printhost.h"
#include "printsite.h"
#include "reportfilepanel.h"
#include "reportfileview.h"
#include "reportwizard.h"
#include "runstatus.h"
#include "tempprogramdir.h"
#include "viewfixture.h"
#include "webpage.h"
#include "webview.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Once the web channel script is there, the page's title says whether
// the page finds `vq` on its channel.
const QByteArray kPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>数据</title></head>
<body><p>订单数据</p><script>
(function look(tries) {
    if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined') {
        // A page the shell gives no transport: say so after three seconds.
        if (tries > 60) { document.title = '数据:无'; return; }
        setTimeout(function () { look(tries + 1); }, 50);
        return;
    }
    new QWebChannel(qt.webChannelTransport, function (c) { document.title = c.objects.vq ? '数据:vq' : '数据:无'; });
})(0);
</script></body></html>)HTML";

} // namespace

// Each test gets a fresh site from init(), and its pages come from kPage. The script in kPage adds
// a colon and a result to the title once its bridge lookup ends, and waitForPage() relies on that.
class TestDataSourceDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsTheAddressWithForce();
    void returnLoadsTheTypedAddress();
    void refreshAndClose();
    void resizeButtonToggles();
    void bridgeOnlyForTheSite();
    void wizardOpensItOnAQuickTemplate();

private:
    bool waitForPage(DataSourceDlg *dialog, const QString &name);

    PrintSite *m_site = nullptr;
    // Lives as long as the test object, so the configuration folder outlasts the sites that come
    // and go with each test.
    QTemporaryDir m_home;
};

void TestDataSourceDlg::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
    installPrintHost();
}

void TestDataSourceDlg::init()
{
    m_site = new PrintSite;
    // kPage has no script tag for the web channel, so the program has to supply it. QFile::copy
    // returns false when the source is missing, which stops the test here instead of in a later
    // timeout.
    QVERIFY(QFile::copy(qEnvironmentVariable("TALVERN_BUILD_BIN") + "/qwebchannel.js", m_site->prog.filePath("qwebchannel.js")));
    FakeBackend::Reply page = FakeBackend::text(kPage);
    // The reply has to be taken as HTML, or the script would not run and the title would never get
    // its colon.
    page.contentType = "text/html; charset=utf-8";
    m_site->backend.setRoute("ds", page);
}

void TestDataSourceDlg::cleanup()
{
    delete m_site;
    m_site = nullptr;
}

// Polls every 50 ms for up to 20 seconds and returns false on timeout, so that the caller's
// QVERIFY reports its own line. The title starts as a bare "数据"; waiting for the colon means the
// bridge lookup has finished too.
bool TestDataSourceDlg::waitForPage(DataSourceDlg *dialog, const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        const QUrlQuery query(dialog->webView()->url());
        // The page loaded before may still be shown with its finished title, so the name in the
        // address has to match as well.
        if (query.queryItemValue("name") == name && !dialog->webView()->isLoading()
            && dialog->webView()->title().startsWith(QStringLiteral("数据:")))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void TestDataSourceDlg::loadsTheAddressWithForce()
{
    DataSourceDlg dialog;
    QCOMPARE(dialog.windowTitle(), QString("数据源"));
    QCOMPARE(dialog.size(), QSize(951, 442));
    QCOMPARE(dialog.windowType(), Qt::Window);
    const QString address = m_site->backend.url("/vesk2015/?r=ds&name=A");
    dialog.setUrl(address);
    dialog.show();
    QVERIFY(waitForPage(&dialog, "A"));
    QCOMPARE(dialog.findChild<QLineEdit *>("lineEdit")->text(), address);
    const FakeBackend::Request request = m_site->backend.requestsWith("r", "ds").last();
    // setUrl() adds "&force=1" to what is requested, while the address line keeps the address as
    // it was given.
    QCOMPARE(request.target, QByteArray("/vesk2015/?r=ds&name=A&force=1"));

    // An address that has it already gets it once more.
    dialog.setUrl(address + "&force=1");
    // Counts requests because waitForPage() could accept the old page: its name is A too.
    QTRY_VERIFY_WITH_TIMEOUT(m_site->backend.requestsWith("r", "ds").size() == 2, 20000);
    QCOMPARE(m_site->backend.requestsWith("r", "ds").last().target, QByteArray("/vesk2015/?r=ds&name=A&force=1&force=1"));
}

void TestDataSourceDlg::returnLoadsTheTypedAddress()
{
    DataSourceDlg dialog;
    dialog.setUrl(m_site->backend.url("/vesk2015/?r=ds&name=A"));
    dialog.show();
    QVERIFY(waitForPage(&dialog, "A"));
    QLineEdit *line = dialog.findChild<QLineEdit *>("lineEdit");
    line->setText(m_site->backend.url("/vesk2015/?r=ds&name=B"));
    QTest::keyClick(line, Qt::Key_Return);
    QVERIFY(waitForPage(&dialog, "B"));
    // A typed address is requested as it stands, without the "&force=1" that setUrl() adds.
    QCOMPARE(m_site->backend.requestsWith("r", "ds").last().target, QByteArray("/vesk2015/?r=ds&name=B"));
    // In a QDialog the Return key can also press a default button, so this checks that typing an
    // address does not close the window.
    QVERIFY(dialog.isVisible());
}

void TestDataSourceDlg::refreshAndClose()
{
    DataSourceDlg dialog;
    dialog.setUrl(m_site->backend.url("/vesk2015/?r=ds&name=A"));
    // The dialog has not been shown yet: the page loads while it is hidden, and exec() below shows
    // it for the first time.
    QVERIFY(waitForPage(&dialog, "A"));
    const int before = m_site->backend.requestsWith("r", "ds").size();
    QTest::mouseClick(dialog.findChild<QPushButton *>("btn_refresh"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_site->backend.requestsWith("r", "ds").size(), before + 1, 20000);
    // Refresh asks for the full address again, including the "&force=1" added by setUrl().
    QCOMPARE(m_site->backend.requestsWith("r", "ds").last().target, QByteArray("/vesk2015/?r=ds&name=A&force=1"));

    // The timer is started first because exec() blocks; the click then arrives from inside the
    // dialog's own event loop.
    QTimer::singleShot(100, this, [&dialog] {
        QTest::mouseClick(dialog.findChild<QPushButton *>("btn_close"), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestDataSourceDlg::resizeButtonToggles()
{
    DataSourceDlg dialog;
    auto *resize = dialog.findChild<QPushButton *>("btn_resizeWindow");
    dialog.showMaximized();
    // The window system may apply the new state later, so the state is polled before the button's
    // text is compared.
    QTRY_VERIFY(dialog.isMaximized());
    QCOMPARE(resize->text(), QString("缩小窗口"));
    QTest::mouseClick(resize, Qt::LeftButton);
    QTRY_VERIFY(!dialog.isMaximized());
    QCOMPARE(resize->text(), QString("还原窗口"));
    QTest::mouseClick(resize, Qt::LeftButton);
    QTRY_VERIFY(dialog.isMaximized());
    QCOMPARE(resize->text(), QString("缩小窗口"));
}

void TestDataSourceDlg::bridgeOnlyForTheSite()
{
    // Serves the same page from a second back-end, so a different title can only come from where
    // the page was loaded. It is declared before the dialog and therefore outlives it.
    FakeBackend other;
    FakeBackend::Reply page = FakeBackend::text(kPage);
    page.contentType = "text/html; charset=utf-8";
    other.setRoute("ds", page);

    DataSourceDlg dialog;
    dialog.setUrl(m_site->backend.url("/vesk2015/?r=ds&name=A"));
    dialog.show();
    QVERIFY(waitForPage(&dialog, "A"));
    // The bridge is checked from both sides: on the C++ page object, and through the title, which
    // says what the page's script found.
    QVERIFY(dialog.webView()->webPage()->hasBridge());
    QCOMPARE(dialog.webView()->title(), QString("数据:vq"));

    // An address of another origin typed into the line: its page gets no bridge.
    QLineEdit *line = dialog.findChild<QLineEdit *>("lineEdit");
    line->setText(other.url("/elsewhere/?r=ds&name=X"));
    QTest::keyClick(line, Qt::Key_Return);
    // This wait takes about three seconds, since without a transport the script retries every 50
    // ms until its count passes 60.
    QVERIFY(waitForPage(&dialog, "X"));
    QCOMPARE(other.requestCount() > 0, true);
    QVERIFY(!dialog.webView()->webPage()->hasBridge());
    QCOMPARE(dialog.webView()->title(), QString("数据:无"));
}

void TestDataSourceDlg::wizardOpensItOnAQuickTemplate()
{
    m_site->backend.setCommand("load_report_config", FakeBackend::json(R"({"names":[{"name":"A","force":"1"},{"name":"B"}]})"));
    m_site->prog.writeFile("reports/A.xml", ViewFixture::pagedTemplate(1, "Quick"));
    RunStatus *status = RunStatus::instance();
    status->setSubstitute(true);
    // The address ends in "name=", so that the chosen template's name can be put straight behind
    // it: picking A gives "name=A".
    status->setParam("substituteUrl", m_site->backend.url("/vesk2015/?r=ds&name="));

    ReportWizard *wizard = ReportWizard::getinstance("orders", "7");
    // The list is clicked below without any waiting, so the configuration must have been taken in
    // by the time this call returns.
    wizard->downloadConfig("7", "12");
    wizard->show();
    ReportFileView *list = wizard->filePanel()->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QCOMPARE(status->params().value("urlAndName"), m_site->backend.url("/vesk2015/?r=ds&name=A"));
    QVERIFY(wizard->dataSourceAction()->isEnabled());

    // A QPointer turns null when its object is deleted, which is how the check after the trigger
    // sees that the dialog is gone.
    QPointer<DataSourceDlg> seen;
    bool maximised = false;
    bool loaded = false;
    QString line;
    // trigger() blocks while the modal dialog is open, so the dialog is examined from a timer
    // inside that nested loop. Results go into locals and are checked afterwards, because a
    // failing QVERIFY in the lambda would leave only the lambda.
    QTimer::singleShot(200, this, [&] {
        seen = qobject_cast<DataSourceDlg *>(QApplication::activeModalWidget());
        if (!seen)
            return;
        maximised = seen->isMaximized();
        line = seen->findChild<QLineEdit *>("lineEdit")->text();
        loaded = waitForPage(seen, "A");
        // Ends the modal loop and lets trigger() return.
        seen->close();
    });
    wizard->dataSourceAction()->trigger();
    QVERIFY(seen.isNull());   // deleted once closed
    QVERIFY(maximised);
    QVERIFY(loaded);
    QCOMPARE(line, m_site->backend.url("/vesk2015/?r=ds&name=A"));
    QCOMPARE(m_site->backend.requestsWith("r", "ds").last().target, QByteArray("/vesk2015/?r=ds&name=A&force=1"));
    status->setSubstitute(false);
}

int main(int argc, char **argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDataSourceDlg test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_datasourcedlg.moc"
