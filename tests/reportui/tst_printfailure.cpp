// Printing when the print service cannot be reached: this program points
// the print system's client at a scheduler that does not exist, so no
// printer is known (as with the print service stopped or missing). A quick
// print then tells the user why it failed ("打印失败" in the toolkit's error
// dialog); nothing follows it: no print success, no print reports, no page
// image. Tivolen logs the print before it starts, as always.
#include <QtTest>

#include "dialoganswerer.h"
#include "fakebackend.h"
#include "frontendfixture.h"
#include "frontendhost.h"
#include "mynetwork.h"
#include "reportfilepanel.h"
#include "reportfileview.h"
#include "reportview.h"
#include "reportwizard.h"
#include "toolkitflavour.h"
#include "viewfixture.h"
#include "xsetting.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QPrinterInfo>

using ViewFixture::pagedTemplate;

namespace {

const char kConfig[] = R"({"names":[{"name":"A"},{"name":"B"}]})";

struct Host {
    QMap<QString, QString> params;
    QString printSlot;
};

Host &host()
{
    static Host h;
    return h;
}

void installHost()
{
    FrontEndHost h = FrontEnd::host();
    h.param = [](const QString &name) { return host().params.value(name); };
    h.setParam = [](const QString &name, const QString &value) { host().params.insert(name, value); };
    h.substitute = [] { return false; };
    h.printSlotUrl = [] { return host().printSlot; };
    FrontEnd::setHost(h);
}

QStringList imagesUnder(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// The error dialog's lines: the label "打印失败" and the reason. It asks
// nothing: one button closes it.
void verifyFailureDialog(const DialogAnswerer &dialogs)
{
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.last().className, QString("XErrorDlg"));
    QCOMPARE(dialogs.last().buttons, QStringList{"确定"});
    QStringList lines = dialogs.last().text.split('\n');
    QVERIFY2(lines.contains("打印失败"), qPrintable(dialogs.last().text));
    lines.removeAll("打印失败");
    QVERIFY2(!lines.join(QString()).trimmed().isEmpty(), qPrintable(dialogs.last().text));
}

} // namespace

class TestPrintFailure : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void viewQuickPrint_data();
    void viewQuickPrint();
    void wizardQuickPrint();

private:
    FrontEndFixture *m_site = nullptr;
};

void TestPrintFailure::initTestCase()
{
    // No scheduler answers: no printer at all.
    QVERIFY(QPrinterInfo::availablePrinterNames().isEmpty());
    QVERIFY(QPrinterInfo::defaultPrinter().isNull());
}

void TestPrintFailure::init()
{
    m_site = new FrontEndFixture(true, QStringLiteral("orders"));
    m_site->prog.enter();
    host() = Host();
    installHost();
    ViewFixture::answerPrintDialog(ViewFixture::PrintAnswer());
    m_site->backend.setCommand(QStringLiteral("load_report_config"), FakeBackend::json(kConfig));
}

void TestPrintFailure::cleanup()
{
    Toolkit::setFlavour(Toolkit::Flavour::Casora);
    ReportWizard::closeAll();
    QTest::qWait(10);
    QVERIFY(!QApplication::overrideCursor());
    delete m_site;
    m_site = nullptr;
}

void TestPrintFailure::viewQuickPrint_data()
{
    QTest::addColumn<bool>("tivolen");
    QTest::newRow("Casora") << false;
    QTest::newRow("Tivolen") << true;
}

void TestPrintFailure::viewQuickPrint()
{
    QFETCH(bool, tivolen);
    if (tivolen) {
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        MyNetwork::instance()->setUrl(m_site->backend.url("/tivolen.php?r=app"));
        m_site->backend.setCommand("save_report_log", FakeBackend::text("yes"));
        QVERIFY(m_site->prog.writeFile("report2/quick.xml", pagedTemplate(2, "Quick")));
    } else {
        m_site->writeTemplate("quick", pagedTemplate(2, "Quick"));
    }
    QScopedPointer<ReportView> view(new ReportView("orders"));
    view->addReportParam("ids", "12");
    view->renderReport("quick");
    QVERIFY(view->output());
    QSignalSpy ok(view.data(), &ReportView::sPrintOk);
    m_site->backend.clearRequests();

    DialogAnswerer dialogs;
    view->printQuick();
    verifyFailureDialog(dialogs);
    QVERIFY(view->lastPrintFailed());
    QCOMPARE(ok.count(), 0);
    if (tivolen) {
        QVERIFY(m_site->backend.waitForRequests(1));
        const QList<FakeBackend::Request> logs = m_site->backend.requestsWith("cmd", "save_report_log");
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs.first().queryValue("name"), QString("quick"));
    }
    QTest::qWait(200);
    QCOMPARE(m_site->backend.requestCount(), tivolen ? 1 : 0);
}

void TestPrintFailure::wizardQuickPrint()
{
    QTemporaryDir images;
    XSetting ini;
    ini.setFileName(m_site->prog.filePath("system.ini"));
    ini.setValue("auto_save_dir", images.path());
    ReportWizard *wizard = ReportWizard::getinstance(QStringLiteral("orders"), QStringLiteral("7"));
    wizard->downloadConfig(QStringLiteral("7"), QStringLiteral("12,13"));
    wizard->setIds(QStringLiteral("12,13"));
    wizard->setCallbackUrl(m_site->backend.url("/cb?x="));
    host().printSlot = m_site->backend.url("/slot?order=5");
    host().params.insert("callbackUrl", m_site->backend.url("/stored?t="));
    wizard->show();
    m_site->writeTemplate("B", pagedTemplate(2));
    wizard->renderReport("B");
    QVERIFY(wizard->view()->output());
    m_site->backend.clearRequests();
    QSignalSpy ok(wizard->view(), &ReportView::sPrintOk);

    DialogAnswerer dialogs;
    wizard->findChild<QAction *>("actionPrintQuick")->trigger();
    verifyFailureDialog(dialogs);
    QCOMPARE(ok.count(), 0);
    QTest::qWait(300);
    // No print log, no print reports, no page image.
    QCOMPARE(m_site->backend.requestCount(), 0);
    QVERIFY(imagesUnder(images.path()).isEmpty());

    // A page's printQuick(name) alike.
    wizard->printQuick("B");
    QCOMPARE(dialogs.count(), 2);
    QCOMPARE(ok.count(), 0);
    QTest::qWait(300);
    QCOMPARE(m_site->backend.requestCount(), 0);
}

int main(int argc, char **argv)
{
    // The print system's client asks a scheduler that is not there.
    qputenv("CUPS_SERVER", "/nonexistent/talvern-no-cups.sock");
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    useTemporarySettings();
    QApplication app(argc, argv);
    TestPrintFailure test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printfailure.moc"
