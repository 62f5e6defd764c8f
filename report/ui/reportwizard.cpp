// The print wizard: its registry, form, toolbars and connections, geometry,
// the template list's sources and rendering, automatic page images, the
// export menu and the mail and data-source windows. The print reports
// after a print are in reportwizard_print.cpp.
#include "reportwizard.h"
#include "ui_reportwizard.h"

#include "reportwizard_p.h"

#include "frontendhost.h"
#include "mynetwork.h"
#include "programdir.h"
#include "reportfilepanel.h"
#include "reportfileview.h"
#include "reportview.h"
#include "sendmaildlg.h"
#include "templatefiles.h"
#include "templatewidgets.h"
#include "toolkitflavour.h"
#include "xinfodlg.h"
#include "xsetting.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMap>
#include <QMenu>
#include <QNetworkReply>
#include <QResizeEvent>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <memory>

Q_LOGGING_CATEGORY(lcReportWizard, "talvern.reportwizard", QtWarningMsg)

namespace {

// How long the window's size has to stay the same, while the user drags its
// edge, before it is stored.
const int kStoreSizeDelayMs = 400;

// The wizards by app key.
QMap<QString, ReportWizard *> &registry()
{
    static QMap<QString, ReportWizard *> wizards;
    return wizards;
}

// Tivolen's one wizard.
ReportWizard *g_programWizard = nullptr;

// Wizards let go by closeAll() while they waited; each deletes itself when
// its wait is over.
QSet<ReportWizard *> &closing()
{
    static QSet<ReportWizard *> wizards;
    return wizards;
}

const int kDefaultWidth = 990;
const int kDefaultHeight = 600;

// The INI file of the automatic page images.
QString autoSaveIni()
{
    return ProgramDir::filePath(QStringLiteral("system.ini"));
}

QString autoSaveDir()
{
    XSetting ini;
    ini.setFileName(autoSaveIni());
    return ini.value(QStringLiteral("auto_save_dir")).toString();
}

bool setAutoSaveDir(const QString &folder)
{
    XSetting ini;
    ini.setFileName(autoSaveIni());
    return ini.setValue(QStringLiteral("auto_save_dir"), folder);
}

} // namespace

// Counts one nested wait of the wizard's own operations. A wizard that
// closeAll() let go meanwhile is deleted once its last wait is over, after
// the code that called it has returned to the event loop.
class ReportWizard::WaitScope
{
public:
    explicit WaitScope(ReportWizard *wizard)
        : m_wizard(wizard)
    {
        ++m_wizard->m_waits;
    }
    ~WaitScope()
    {
        if (--m_wizard->m_waits == 0 && m_wizard->m_closing)
            m_wizard->deleteLater();
    }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    ReportWizard *m_wizard;
};

// ---------------------------------------------------------------------------
// Registry

ReportWizard *ReportWizard::getinstance(const QString &appKey, const QString &uid)
{
    if (ReportWizard *wizard = registry().value(appKey))
        return wizard;
    auto *wizard = new ReportWizard(appKey, uid);

    const XSetting settings;
    const int width = settings.value(QStringLiteral("reportWizardWidth")).toInt();
    const int height = settings.value(QStringLiteral("reportWizardHeight")).toInt();
    if (width > 100 && height > 100)
        wizard->resize(width, height);
    else
        wizard->resize(kDefaultWidth, kDefaultHeight);

    const QString x = settings.value(QStringLiteral("reportWizardX")).toString();
    const QString y = settings.value(QStringLiteral("reportWizardY")).toString();
    if (!x.isEmpty() && !y.isEmpty()) {
        wizard->move(x.toInt(), y.toInt());
    } else {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->virtualGeometry() : QRect();
        // Centred, a little above the middle.
        wizard->move((desktop.width() - kDefaultWidth) / 2, (desktop.height() - 660) / 2 - 30);
    }
    return wizard;
}

ReportWizard *ReportWizard::getinstance()
{
    if (!g_programWizard)
        XInfoDlg::information(tr("Reportwizard 还没有初始化 getinstance()"), nullptr, tr("提示"));
    return g_programWizard;
}

ReportWizard *ReportWizard::programWizard()
{
    return g_programWizard;
}

void ReportWizard::closeAll()
{
    // Wizards let go earlier whose wait is over by now go as well.
    const QSet<ReportWizard *> earlier = closing();
    for (ReportWizard *wizard : earlier) {
        if (wizard->m_waits == 0)
            delete wizard;
    }
    // Each wizard leaves the registry as it is destroyed: walk a copy.
    const QMap<QString, ReportWizard *> wizards = registry();
    registry().clear();
    for (ReportWizard *wizard : wizards) {
        if (wizard->m_waits > 0) {
            // Its operation is still on the stack: it goes when the wait returns.
            wizard->m_closing = true;
            closing().insert(wizard);
            wizard->hide();
        } else {
            delete wizard;
        }
    }
}

// ---------------------------------------------------------------------------
// Construction

ReportWizard::ReportWizard(const QString &appKey, const QString &uid, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::ReportWizard)
    , m_userId(uid)
    , m_appKey(appKey)
{
    ReportUi::initTemplateImages();
    ui->setupUi(this);
    // A print window does not keep the program running once the main
    // window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (Toolkit::isTivolen())
        g_programWizard = this;
    else
        registry().insert(appKey, this);

    m_view = new ReportView(appKey, this);
    setCentralWidget(m_view);
    m_filePanel = m_view->filePanel();
    addDockWidget(Qt::RightDockWidgetArea, m_filePanel);
    m_filePanel->view()->setUserId(uid);

    if (Toolkit::isTivolen()) {
        setupTivolenForm();
        connectActions();
        return;
    }

    m_wordAction = new QAction(tr("导出Word"), this);
    m_pdfAction = new QAction(tr("导出Pdf"), this);
    m_imageAction = new QAction(tr("导出图片"), this);
    m_dataSourceAction = new QAction(tr("修改数据源"), this);
    m_dataSourceAction->setObjectName(QStringLiteral("actionDataSource"));
    m_dataSourceAction->setEnabled(false);
    ui->toolBar_2->insertAction(ui->actionClose, m_dataSourceAction);

    m_autoSaveBox = new QCheckBox(tr("自动保存为图片"), this);
    ui->toolBarMain->insertWidget(ui->actionEmail, m_autoSaveBox);
    const QString folder = autoSaveDir();
    if (!folder.trimmed().isEmpty()) {
        m_autoSaveBox->setChecked(true);
        m_autoSaveBox->setToolTip(folder);
    }

    connectActions();
    connectCasoraActions();
}

ReportWizard::~ReportWizard()
{
    if (g_programWizard == this)
        g_programWizard = nullptr;
    if (registry().value(m_appKey) == this)
        registry().remove(m_appKey);
    closing().remove(this);
    // A size still waiting to be stored is stored now.
    if (m_sizeTimer && m_sizeTimer->isActive())
        storeSize();
    delete ui;
}

// Tivolen's form: no zoom, mail, page images or data-source window; a fax
// action that nothing connects.
void ReportWizard::setupTivolenForm()
{
    ui->toolBarMain->removeAction(ui->actionZoomIn);
    ui->toolBarMain->removeAction(ui->actionZoomOut);
    ui->toolBarMain->removeAction(ui->actionEmail);
    m_faxAction = new QAction(QIcon(QStringLiteral(":/report/images/fax.png")), tr("传真"), this);
    m_faxAction->setObjectName(QStringLiteral("actionFax"));
    ui->toolBarMain->insertAction(ui->actionExport, m_faxAction);
}

void ReportWizard::connectActions()
{
    ReportFileView *list = m_filePanel->view();
    connect(list, &ReportFileView::sViewFile, m_view, QOverload<>::of(&ReportView::viewFile));
    connect(m_view, &ReportView::sConfigDone, this, &ReportWizard::setupReportFiles);
    connect(m_view, &ReportView::sReportShown, this, &ReportWizard::showRendered);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);

    // The print dialog, the preview window and the designer's message wait
    // in the wizard's name; in Casora a page image follows each print from
    // the toolbar.
    const bool tivolen = Toolkit::isTivolen();
    // No page image follows a print that failed.
    connect(ui->actionPrint, &QAction::triggered, this, [this, tivolen] {
        WaitScope wait(this);
        m_view->print();
        if (!tivolen && !m_view->lastPrintFailed())
            saveToFile();
    });
    connect(ui->actionPrintQuick, &QAction::triggered, this, [this, tivolen] {
        WaitScope wait(this);
        m_view->printQuick();
        if (!tivolen && !m_view->lastPrintFailed())
            saveToFile();
    });
    connect(ui->actionEdit, &QAction::triggered, this, [this] {
        WaitScope wait(this);
        m_view->editFile();
    });
    connect(ui->actionPreview, &QAction::triggered, this, [this] {
        WaitScope wait(this);
        m_view->preview();
    });
    if (tivolen) {
        connect(list, &ReportFileView::selected, this, &ReportWizard::renderReport);
        connect(ui->actionExport, &QAction::triggered, this, [this] {
            WaitScope wait(this);
            m_view->exportReport();
        });
    }
}

void ReportWizard::connectCasoraActions()
{
    ReportFileView *list = m_filePanel->view();
    connect(list, &ReportFileView::selectedNameAndUrl, this, &ReportWizard::renderReportWithUrl);
    // A template moved to another category shows up in that category's wizard.
    connect(list, &ReportFileView::templateMoved, this, [list](const QString &toKey) {
        ReportWizard::getinstance(toKey, list->userId())->loadReportNames();
    });
    connect(m_filePanel, &ReportFilePanel::sLibSelected, this, &ReportWizard::renderReport);
    connect(m_filePanel, &ReportFilePanel::sViewFile, m_view, &ReportView::viewFileByName);
    connect(m_filePanel, &ReportFilePanel::refreshReportList, this, &ReportWizard::freshReportList);

    connect(ui->actionExport, &QAction::triggered, this, &ReportWizard::doExport);
    connect(m_autoSaveBox, &QCheckBox::clicked, this, &ReportWizard::setAutoSavePath);
    connect(m_view, &ReportView::sPrintOk, this, &ReportWizard::savePrintLog);
    connect(m_view, &ReportView::sPrintOk, this, &ReportWizard::uploadPrintRecordToPelk);
    connect(m_view, &ReportView::sPrintOk, this, &ReportWizard::uploadPrintRecord);
    connect(ui->actionExcel, &QAction::triggered, m_view, &ReportView::exportExcel);
    connect(m_imageAction, &QAction::triggered, m_view, &ReportView::exportImage);
    connect(m_wordAction, &QAction::triggered, m_view, &ReportView::exportWord);
    connect(m_pdfAction, &QAction::triggered, m_view, &ReportView::exportPdf);
    connect(ui->actionEmail, &QAction::triggered, this, &ReportWizard::doSendMail);
    connect(ui->actionZoomIn, &QAction::triggered, m_view, &ReportView::zoomIn);
    connect(ui->actionZoomOut, &QAction::triggered, m_view, &ReportView::zoomOut);
    connect(ui->actionZoomNormal, &QAction::triggered, m_view, &ReportView::zoomNormal);
    connect(m_dataSourceAction, &QAction::triggered, this, &ReportWizard::viewDataSource);
}

// ---------------------------------------------------------------------------
// Geometry

void ReportWizard::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Tivolen's print action places the window itself.
    if (Toolkit::isTivolen())
        return;
    // Not at every step while the user drags the window's edge: once the
    // size stays, or when the window goes.
    if (!m_sizeTimer) {
        m_sizeTimer = new QTimer(this);
        m_sizeTimer->setSingleShot(true);
        m_sizeTimer->setInterval(kStoreSizeDelayMs);
        connect(m_sizeTimer, &QTimer::timeout, this, &ReportWizard::storeSize);
    }
    m_sizeTimer->start();
}

void ReportWizard::hideEvent(QHideEvent *event)
{
    if (m_sizeTimer && m_sizeTimer->isActive())
        storeSize();
    QMainWindow::hideEvent(event);
}

void ReportWizard::storeSize()
{
    m_sizeTimer->stop();
    XSetting settings;
    settings.setValue(QStringLiteral("reportWizardWidth"), width());
    settings.setValue(QStringLiteral("reportWizardHeight"), height());
}

void ReportWizard::closeEvent(QCloseEvent *event)
{
    if (!Toolkit::isTivolen()) {
        XSetting settings;
        settings.setValue(QStringLiteral("reportWizardX"), x());
        settings.setValue(QStringLiteral("reportWizardY"), y());
    }
    // Closing only hides the window; the next request shows it again.
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------
// What the bridge asks for

void ReportWizard::loadReportsTemplate(const QString &userKey, const QString &userId)
{
    MyNetwork *portalList = MyNetwork::instance(QStringLiteral("reports_template"));
    portalList->setUrl(MyNetwork::instance(QStringLiteral("app_index"))->url()
                       + QStringLiteral("?r=appReportTemplate/getReportsTest"));
    // A newer list replaces the one still on its way.
    ReportUi::dropReply(m_templatesReply, this);
    m_templatesReply = portalList->getData(MyNetwork::param(QStringLiteral("user_key"), userKey)
                                           + MyNetwork::param(QStringLiteral("user_id"), userId));
    if (m_templatesReply)
        connect(m_templatesReply, &QNetworkReply::finished, this, &ReportWizard::doloadReportsTemplate);
}

void ReportWizard::doloadReportsTemplate()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    const bool failed = !reply || reply->error() != QNetworkReply::NoError;
    QVariant records;
    // A failed request or a reply that is no list of records leaves the list as it was.
    if (!ReportUi::takeJsonReply(sender(), m_templatesReply, &records) || failed
        || records.userType() != QMetaType::QVariantList) {
        qCDebug(lcReportWizard) << "portal template list not taken";
        return;
    }
    m_filePanel->view()->setReportList(records.toList());
}

void ReportWizard::addReportParam(const QString &key, const QString &value)
{
    m_view->addReportParam(key, value);
}

void ReportWizard::downloadConfig(const QString &uid, const QString &ids)
{
    WaitScope wait(this);
    m_view->downloadConfig(uid, ids);
}

void ReportWizard::downloadConfigFromUrl(const QString &url)
{
    WaitScope wait(this);
    m_view->downloadConfigFromUrl(url);
}

void ReportWizard::refreshView()
{
    WaitScope wait(this);
    m_view->refresh();
}

void ReportWizard::setIds(const QString &ids)
{
    m_ids = ids;
}

void ReportWizard::setCallbackUrl(const QString &url)
{
    m_callbackUrl = url;
}

void ReportWizard::loadReportNames()
{
    m_filePanel->view()->loadFileNames();
}

void ReportWizard::addCustomDataSource(XReportDataSource *dataSource)
{
    m_view->addCustomDataSource(dataSource);
}

void ReportWizard::refresh(const QString &)
{
    loadReportNames();
    WaitScope wait(this);
    m_view->refresh();
}

QString ReportWizard::reportName() const
{
    return m_view->reportName();
}

// ---------------------------------------------------------------------------
// Template list and rendering

void ReportWizard::setupReportFiles()
{
    ReportFileView *list = m_filePanel->view();
    list->setFileNames(m_view->reportNames());
    list->markForced(m_view->reportForceFlags());
}

void ReportWizard::freshReportList()
{
    downloadConfigFromUrl(FrontEnd::param(QStringLiteral("templateUrl")));
}

void ReportWizard::finishRender(const QString &name)
{
    // The title, the list's selection and the name sent with the print
    // reports follow the template on show (showRendered): a template asked
    // for while another one is still running comes after it.
    m_view->renderReport(name);
}

void ReportWizard::showRendered(const QString &name)
{
    m_currentName = name;
    setWindowTitle(tr("打印向导  -- %1").arg(name));
    m_filePanel->view()->selectName(name);
}

void ReportWizard::renderReport(const QString &name)
{
    WaitScope wait(this);
    finishRender(name);
}

void ReportWizard::renderReportWithUrl(const QString &name, const QString &url)
{
    WaitScope wait(this);
    if (!name.isEmpty()) {
        XSetting settings;
        settings.setValue(QStringLiteral("lastReportFileName"), name);
        settings.setValue(QStringLiteral("lastReportFileUrl"), url);
    }
    // A template the program folder lacks is fetched first: from the
    // customer's site, or from the portal's address of the entry. (The view
    // tells about an empty or refused name itself.)
    if (ReportView::isValidTemplateName(name) && !ReportView::reportFileExists(name)) {
        if (url.isEmpty())
            m_filePanel->view()->downloadTpl(name);
        else
            TemplateFiles::download(url, ReportView::reportFilePath(name));
    }
    finishRender(name);
    // Only a quick template has data to edit.
    const QListWidgetItem *current = m_filePanel->view()->currentItem();
    if (m_dataSourceAction)
        m_dataSourceAction->setEnabled(current && !current->icon().isNull());
}

void ReportWizard::printQuick(const QString &name)
{
    WaitScope wait(this);
    renderReport(name);
    // Only the template asked for is printed: not while another one runs.
    if (m_view->isBusy() || m_view->shownReportName() != name || !m_view->output())
        return;
    m_view->printQuick();
}

// ---------------------------------------------------------------------------
// Automatic page images

void ReportWizard::setAutoSavePath()
{
    WaitScope wait(this);
    const QString folder = QFileDialog::getExistingDirectory(this, tr("选择图片保存的目录"), ProgramDir::path(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!folder.isEmpty()) {
        if (setAutoSaveDir(folder)) {
            m_autoSaveBox->setToolTip(folder);
            return;
        }
        XInfoDlg::information(tr("设置保存失败，无法写入 %1").arg(QDir::toNativeSeparators(autoSaveIni())), this);
    }
    if (autoSaveDir().trimmed().isEmpty())
        m_autoSaveBox->setChecked(false);
}

void ReportWizard::saveToFile()
{
    // The stored folder alone decides, whether or not the box is ticked.
    const QString folder = autoSaveDir();
    if (folder.trimmed().isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QString day = QDir(folder).filePath(now.toString(QStringLiteral("M-d")));
    if (!QDir().mkpath(day)) {
        qCWarning(lcReportWizard) << "cannot make the page image folder" << day;
        return;
    }
    m_view->saveToImage(QDir(day).filePath(now.toString(QStringLiteral("h点m分s秒")) + QStringLiteral(".jpg")));
}

// ---------------------------------------------------------------------------
// Export menu, mail, data source

void ReportWizard::doExport()
{
    WaitScope wait(this);
    QMenu menu(this);
    menu.addAction(ui->actionExcel);
    menu.addAction(m_wordAction);
    menu.addSeparator();
    menu.addAction(m_pdfAction);
    menu.addAction(m_imageAction);
    menu.exec(QCursor::pos());
}

void ReportWizard::doSendMail()
{
    if (!m_mailDlg) {
        m_mailDlg = new SendMailDlg(this);
        m_mailDlg->move(QCursor::pos());
        connect(m_mailDlg, &SendMailDlg::sSend, this, [this](const QString &email, const QString &title) {
            // The engine is busy with another run: the mail would not carry
            // the report on show.
            if (m_view->isBusy()) {
                XInfoDlg::information(tr("报表正在生成，请稍候再试"), this);
                m_mailDlg->doMailSend(false);
                return;
            }
            m_view->sendMail(email, title);
        });
        connect(m_view, &ReportView::sMailSend, m_mailDlg, &SendMailDlg::doMailSend);
    }
    m_mailDlg->setReceiver(m_receiverName, m_receiverAddress);
    m_mailDlg->setTitle(m_mailTitlePrefix + QLatin1Char(' ') + m_currentName);
    m_mailDlg->show();
}

void ReportWizard::viewDataSource()
{
    WaitScope wait(this);
    showDataSource(this, FrontEnd::param(QStringLiteral("urlAndName")));
}

void ReportWizard::manageReport()
{
    WaitScope wait(this);
    showDataSource(nullptr, FrontEnd::param(QStringLiteral("manageUrl")));
}

void ReportWizard::showDataSource(QWidget *parent, const QString &url)
{
    // Only Casora has a web view to show the page in.
    const auto &create = FrontEnd::host().createDataSourceDialog;
    if (!create)
        return;
    std::unique_ptr<QDialog> dialog(create(parent, url));
    if (!dialog)
        return;
    dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized);
    dialog->exec();
}
