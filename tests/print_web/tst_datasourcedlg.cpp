// The data-source dialog under the X server: the page it loads, the
// address line, the refresh and resize buttons, the page bridge only for
// the configured site, and the print wizard opening it on a quick template.
#include "datasourcedlg.h"
#include "fakebackend.h"
#include "mynetwork.h"
#include "printhost.h"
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

const QByteArray kPage = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>数据</title></head>"
                         "<body><p>订单数据</p></body></html>";

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000)
        QTest::qWait(10);
    return result;
}

// Whether the page's script finds `vq` on its web channel.
QString pageSeesBridge(QWebEnginePage *page)
{
    evaluate(page, QStringLiteral("window.vqSeen = 'waiting';"
                                  "new QWebChannel(qt.webChannelTransport, function (c) {"
                                  "  window.vqSeen = c.objects.vq ? 'yes' : 'no'; });"));
    QString seen;
    for (int i = 0; i < 200; ++i) {
        seen = evaluate(page, QStringLiteral("window.vqSeen")).toString();
        if (seen != QLatin1String("waiting"))
            break;
        QTest::qWait(25);
    }
    return seen;
}

QList<FakeBackend::Request> pageRequests(const FakeBackend &backend)
{
    QList<FakeBackend::Request> found;
    for (const FakeBackend::Request &r : backend.requests()) {
        if (r.queryValue("r") == "ds")
            found << r;
    }
    return found;
}

} // namespace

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

    TempProgramDir *m_prog = nullptr;
    FakeBackend *m_backend = nullptr;
    QTemporaryDir m_home;
};

void TestDataSourceDlg::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
    installPrintHost();
}

void TestDataSourceDlg::init()
{
    m_prog = new TempProgramDir;
    m_prog->enter();
    m_backend = new FakeBackend;
    QVERIFY(QFile::copy(qEnvironmentVariable("TALVERN_BUILD_BIN") + "/qwebchannel.js", m_prog->filePath("qwebchannel.js")));
    // The configured site is the fake back-end.
    m_prog->writeFile("config.dll", QStringLiteral("<!DOCTYPE hall>\n<hallinfo>\n    <server url=\"http://127.0.0.1\" "
                                                   "hid=\"0\" isoffline=\"0\" path=\"vesk2015\"/>\n"
                                                   "    <web port=\"%1\"/>\n</hallinfo>\n")
                                        .arg(m_backend->port())
                                        .toUtf8());
    FakeBackend::Reply page = FakeBackend::text(kPage);
    page.contentType = "text/html; charset=utf-8";
    m_backend->setRoute("ds", page);
    MyNetwork::instance("report_base_url")->setUrl(m_backend->url("/vesk2015/?r=appPrint"));
}

void TestDataSourceDlg::cleanup()
{
    ReportWizard::closeAll();
    QTest::qWait(50);
    delete m_backend;
    delete m_prog;
    m_backend = nullptr;
    m_prog = nullptr;
}

bool TestDataSourceDlg::waitForPage(DataSourceDlg *dialog, const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        const QUrlQuery query(dialog->webView()->url());
        if (query.queryItemValue("name") == name && !dialog->webView()->isLoading()
            && dialog->webView()->title() == QStringLiteral("数据"))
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
    const QString address = m_backend->url("/vesk2015/?r=ds&name=A");
    dialog.setUrl(address);
    dialog.show();
    QVERIFY(waitForPage(&dialog, "A"));
    QCOMPARE(dialog.findChild<QLineEdit *>("lineEdit")->text(), address);
    const FakeBackend::Request request = pageRequests(*m_backend).last();
    QCOMPARE(request.target, QByteArray("/vesk2015/?r=ds&name=A&force=1"));

    // An address that has it already gets it once more.
    dialog.setUrl(address + "&force=1");
    QTRY_VERIFY_WITH_TIMEOUT(pageRequests(*m_backend).size() == 2, 20000);
    QCOMPARE(pageRequests(*m_backend).last().target, QByteArray("/vesk2015/?r=ds&name=A&force=1&force=1"));
}

void TestDataSourceDlg::returnLoadsTheTypedAddress()
{
    DataSourceDlg dialog;
    dialog.setUrl(m_backend->url("/vesk2015/?r=ds&name=A"));
    dialog.show();
    QVERIFY(waitForPage(&dialog, "A"));
    QLineEdit *line = dialog.findChild<QLineEdit *>("lineEdit");
    line->setText(m_backend->url("/vesk2015/?r=ds&name=B"));
    QTest::keyClick(line, Qt::Key_Return);
    QVERIFY(waitForPage(&dialog, "B"));
    QCOMPARE(pageRequests(*m_backend).last().target, QByteArray("/vesk2015/?r=ds&name=B"));
    QVERIFY(dialog.isVisible());
}

void TestDataSourceDlg::refreshAndClose()
{
    DataSourceDlg dialog;
    dialog.setUrl(m_backend->url("/vesk2015/?r=ds&name=A"));
    QVERIFY(waitForPage(&dialog, "A"));
    const int before = pageRequests(*m_backend).size();
    QTest::mouseClick(dialog.findChild<QPushButton *>("btn_refresh"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(pageRequests(*m_backend).size(), before + 1, 20000);
    QCOMPARE(pageRequests(*m_backend).last().target, QByteArray("/vesk2015/?r=ds&name=A&force=1"));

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
    FakeBackend other;
    FakeBackend::Reply page = FakeBackend::text(kPage);
    page.contentType = "text/html; charset=utf-8";
    other.setRoute("ds", page);

    DataSourceDlg dialog;
    dialog.setUrl(m_backend->url("/vesk2015/?r=ds&name=A"));
    dialog.show();
    QVERIFY(waitForPage(&dialog, "A"));
    QVERIFY(dialog.webView()->webPage()->hasBridge());
    QCOMPARE(pageSeesBridge(dialog.webView()->page()), QString("yes"));

    // An address of another origin typed into the line: its page gets no bridge.
    QLineEdit *line = dialog.findChild<QLineEdit *>("lineEdit");
    line->setText(other.url("/elsewhere/?r=ds&name=X"));
    QTest::keyClick(line, Qt::Key_Return);
    QVERIFY(waitForPage(&dialog, "X"));
    QCOMPARE(other.requestCount() > 0, true);
    QVERIFY(!dialog.webView()->webPage()->hasBridge());
    QCOMPARE(pageSeesBridge(dialog.webView()->page()), QString("no"));
}

void TestDataSourceDlg::wizardOpensItOnAQuickTemplate()
{
    m_backend->setCommand("load_report_config", FakeBackend::json(R"({"names":[{"name":"A","force":"1"},{"name":"B"}]})"));
    m_prog->writeFile("reports/A.xml", ViewFixture::pagedTemplate(1, "Quick"));
    RunStatus *status = RunStatus::instance();
    status->setSubstitute(true);
    status->setParam("substituteUrl", m_backend->url("/vesk2015/?r=ds&name="));

    ReportWizard *wizard = ReportWizard::getinstance("orders", "7");
    wizard->downloadConfig("7", "12");
    wizard->show();
    ReportFileView *list = wizard->filePanel()->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QCOMPARE(status->params().value("urlAndName"), m_backend->url("/vesk2015/?r=ds&name=A"));
    QVERIFY(wizard->dataSourceAction()->isEnabled());

    QPointer<DataSourceDlg> seen;
    bool maximised = false;
    bool loaded = false;
    QString line;
    QTimer::singleShot(200, this, [&] {
        seen = qobject_cast<DataSourceDlg *>(QApplication::activeModalWidget());
        if (!seen)
            return;
        maximised = seen->isMaximized();
        line = seen->findChild<QLineEdit *>("lineEdit")->text();
        loaded = waitForPage(seen, "A");
        seen->close();
    });
    wizard->dataSourceAction()->trigger();
    QVERIFY(seen.isNull());   // deleted once closed
    QVERIFY(maximised);
    QVERIFY(loaded);
    QCOMPARE(line, m_backend->url("/vesk2015/?r=ds&name=A"));
    QCOMPARE(pageRequests(*m_backend).last().target, QByteArray("/vesk2015/?r=ds&name=A&force=1"));
    status->setSubstitute(false);
}

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDataSourceDlg test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_datasourcedlg.moc"
