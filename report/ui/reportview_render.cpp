// The report view: rendering into the preview, paging and zoom, printing,
// exports, mail and the template actions.
#include "reportview.h"

#include "reportview_p.h"

#include "desktopopen.h"
#include "frontendhost.h"
#include "lmailsender.h"
#include "mynetwork.h"
#include "programdir.h"
#include "toolkitflavour.h"
#include "xerrordlg.h"
#include "xinfodlg.h"
#include "xreport.h"
#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportpreviewoutput.h"
#include "xreportpreviewpage.h"
#include "xreportpreviewpagecontainer.h"
#include "xsetting.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

ReportView::PrintDialogRunner &printDialogRunner()
{
    static ReportView::PrintDialogRunner runner;
    return runner;
}

bool runPrintDialog(QPrinter *printer, QWidget *parent)
{
    const ReportView::PrintDialogRunner &runner = printDialogRunner();
    if (runner)
        return runner(printer, parent);
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// The orientation and paper of a report's page options.
void setupPrinterPage(QPrinter *printer, const XReportPageOption &option)
{
    const bool landscape = option.pageOrientation() == 1;
    printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (option.paperSize() == XReportPageOption::CustomPaperSize) {
        QSizeF size = option.pageSize();
        if (landscape)
            size.transpose();
        printer->setPageSize(QPageSize(size, QPageSize::Millimeter));
    } else {
        printer->setPageSize(QPageSize(QPageSize::PageSizeId(option.paperSize())));
    }
    printer->setFullPage(true);
}

// "reports/abc.xml" -> "abc": without the last suffix and the folders.
QString templateBaseName(const QString &path)
{
    QString base = path;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    return base.mid(base.lastIndexOf(QLatin1Char('/')) + 1);
}

// The wait cursor of one render; the error question may take it down early.
class RenderCursor
{
public:
    explicit RenderCursor(bool **slot)
        : m_slot(slot)
        , m_previous(*slot)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        *m_slot = &m_active;
    }
    ~RenderCursor()
    {
        *m_slot = m_previous;
        if (m_active)
            QApplication::restoreOverrideCursor();
    }

private:
    bool **m_slot;
    bool *m_previous;
    bool m_active = true;
};

// The run failed because the database stopped answering (read or write
// time-out, lost connection, server gone): that is no clash of table
// names, and a second run would only wait for the database again.
bool lostTheDatabase(XReport *engine)
{
    XReportDef *def = engine->reportDef();
    const int code = def ? def->error()->errorCode() : -1;
    return code == 2013 || code == 2006;
}

// The connection that sql templates of a customer's site read through.
const QString &templateConnection()
{
    static const QString name = QStringLiteral("Vostra");
    return name;
}

using ReportViewRuns::connectionsInUse;

// Views whose render waits for another view's run to let go of the
// template database.
QList<QPointer<ReportView>> &viewsWaitingForConnection()
{
    static QList<QPointer<ReportView>> views;
    return views;
}

} // namespace

// One run of the view's report: while it renders the view is busy, and the
// template database, when the run reads it, is held. When the run ends,
// views that waited for the database try again.
class ReportView::RenderRun
{
public:
    RenderRun(ReportView *view, bool holdsConnection, bool rendering = true)
        : m_view(view)
        , m_renders(rendering)
    {
        if (m_renders)
            m_view->m_rendering = true;
        if (holdsConnection) {
            m_view->m_holdsConnection = true;
            ++connectionsInUse()[templateConnection()];
        }
    }
    ~RenderRun() { release(); }
    void release()
    {
        if (!m_view)
            return;
        if (m_view->m_holdsConnection) {
            m_view->m_holdsConnection = false;
            if (--connectionsInUse()[templateConnection()] <= 0) {
                connectionsInUse().remove(templateConnection());
                const QList<QPointer<ReportView>> waiting = viewsWaitingForConnection();
                viewsWaitingForConnection().clear();
                for (const QPointer<ReportView> &other : waiting) {
                    if (other && other != m_view)
                        QTimer::singleShot(0, other.data(), [other] { other->runDeferredRender(); });
                }
            }
        }
        if (m_renders)
            m_view->m_rendering = false;
        m_view = nullptr;
    }
    RenderRun(const RenderRun &) = delete;
    RenderRun &operator=(const RenderRun &) = delete;

private:
    ReportView *m_view;
    bool m_renders;
};

bool ReportView::runEngine(const std::function<bool()> &run)
{
    // The engine works on the template last rendered.
    const bool readsDatabase = FrontEnd::isCustomerSite() && !m_reportName.isEmpty()
                               && m_connectionName == templateConnection() && isSqlTemplate(m_reportName);
    RenderRun hold(this, readsDatabase, false);
    const bool ok = run();
    closeConnection();
    hold.release();
    // A render asked for meanwhile follows.
    if (m_hasDeferredRender)
        QTimer::singleShot(0, this, &ReportView::runDeferredRender);
    return ok;
}

QHash<QString, int> &ReportViewRuns::connectionsInUse()
{
    static QHash<QString, int> inUse;
    return inUse;
}

void ReportView::setPrintDialogRunner(const PrintDialogRunner &runner)
{
    printDialogRunner() = runner;
}

// ---------------------------------------------------------------------------
// Rendering

void ReportView::renderReport(const QString &name)
{
    const bool tivolen = Toolkit::isTivolen();
    if (name.isEmpty()) {
        XInfoDlg::information(tivolen ? tr("为指定格式模板") : tr("未指定格式模板"), this);
        return;
    }
    if (!isValidTemplateName(name)) {
        XInfoDlg::information(invalidNameMessage(name), this);
        return;
    }
    // One run at a time: a template asked for while a report of this view
    // runs, or while another view's report reads the template database,
    // is rendered once that run has ended.
    const bool readsDatabase = FrontEnd::isCustomerSite() && isSqlTemplate(name);
    if (isBusy()) {
        deferRender(name);
        return;
    }
    if (readsDatabase && connectionsInUse().value(templateConnection()) > 0) {
        deferRender(name);
        viewsWaitingForConnection().append(this);
        return;
    }
    // The page and the template list may ask for the same template twice
    // in a row; a different template is always rendered.
    if (!m_repeatGuard) {
        m_repeatGuard = new QTimer(this);
        m_repeatGuard->setSingleShot(true);
    }
    if (m_repeatGuard->isActive() && name == m_guardedName)
        return;
    m_guardedName = name;
    m_repeatGuard->start(500);

    {
        RenderRun run(this, readsDatabase);
        if (!tivolen) {
            const QString substitute = FrontEnd::substitute() ? FrontEnd::param(QStringLiteral("substituteUrl")) : QString();
            const QString encodedName = MyNetwork::encodeValue(name);
            if (!substitute.isEmpty()) {
                FrontEnd::setParam(QStringLiteral("urlAndName"), substitute + encodedName);
                getReportKeywords(substitute + encodedName + QStringLiteral("&force=2"));
            } else {
                // Without a substitute address there is nothing to ask for: the
                // keyword file is emptied.
                writeKeywordtoFile(QString());
            }
        }
        emit sReportRendered(name);

        if (readsDatabase)
            openDatabase(m_db, templateConnection());
        m_reportName = name;

        {
            RenderCursor cursor(&m_renderCursor);
            loadReport(name);
        }
        run.release();
        m_shownName = name;
    }
    emit sReportShown(name);
    activateWindow();
    runDeferredRender();
}

bool ReportView::isBusy() const
{
    return m_rendering || m_printing > 0 || m_engine->isRunning();
}

void ReportView::deferRender(const QString &name)
{
    qCDebug(lcReportView) << "render of" << name << "waits for the running report";
    m_deferredRender = name;
    m_hasDeferredRender = true;
}

void ReportView::runDeferredRender()
{
    if (!m_hasDeferredRender || isBusy())
        return;
    const QString name = m_deferredRender;
    m_hasDeferredRender = false;
    m_deferredRender.clear();
    renderReport(name);
}

bool ReportView::refuseWhileBusy()
{
    if (!isBusy())
        return false;
    XInfoDlg::information(tr("报表正在生成，请稍候再试"), this);
    return true;
}

void ReportView::loadReport(const QString &name)
{
    runAndShow(name, !Toolkit::isTivolen());
}

void ReportView::runAndShow(const QString &name, bool mayRewrite)
{
    const QString path = reportFilePath(name);
    m_engine->reset(false);
    m_engine->setReportSource(XReportSource::File);
    m_engine->setReportFile(path);
    applyParameters();
    m_engine->addParameter(QStringLiteral("report"), QVariant(templateBaseName(path)));
    m_engine->runReportToPreview();
    closeConnection();

    if (m_engine->hasError()) {
        takeFailedOutput();
        // Old templates read the shared temporary table; each user has a
        // table of their own now. One more run after the rewrite.
        if (mayRewrite && !path.isEmpty() && !lostTheDatabase(m_engine) && rewriteTempTableSql(path)) {
            runAndShow(name, false);
            return;
        }
        // Nothing of the previous template stays to be printed or exported
        // under this template's name.
        setOutput(nullptr);
        if (m_renderCursor && *m_renderCursor) {
            *m_renderCursor = false;
            QApplication::restoreOverrideCursor();
        }
        XErrorDlg dialog(this);
        dialog.setInfo(m_engine->lastErrorMsg());
        dialog.setQuestion(tr("报表模板错误，是否编辑模板，修改错误"));
        if (dialog.isAccepted())
            editFile(name);
        return;
    }
    setOutput(qobject_cast<XReportPreviewOutput *>(m_engine->output()));
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void ReportView::takeFailedOutput()
{
    // The engine forgets a preview output without deleting it: the failed
    // run's pages are dropped here.
    XReportOutput *failed = m_engine->output();
    if (failed && failed != m_output && !failed->isAutoDelete()) {
        m_engine->setOutput(nullptr, false);
        delete failed;
    }
}

void ReportView::setOutput(XReportPreviewOutput *output)
{
    XReportPreviewOutput *old = m_output;
    m_output = output;
    m_container->setOutput(output);
    if (old != output)
        delete old;
    if (!output) {
        m_currentPage = 0;
        return;
    }
    loadPage(1, PageTop);
    if (!qFuzzyCompare(m_zoom, 1.0) && m_zoom >= XReportPreviewPage::minZoom && m_zoom <= XReportPreviewPage::maxZoom)
        m_container->scale(m_zoom);
}

// ---------------------------------------------------------------------------
// Paging and zoom

void ReportView::loadPage(int page)
{
    if (page != m_currentPage)
        loadPage(page, PageTop);
}

void ReportView::loadPage(int page, XReportPreviewScrollArea::PagePosition position)
{
    if (!m_output)
        return;
    switch (m_container->showType()) {
    case XReportPreviewPageContainer::SinglePage:
    case XReportPreviewPageContainer::DoublePage:
        m_container->loadPage(page);
        if (position == PageTop) {
            horizontalScrollBar()->setValue(0);
            verticalScrollBar()->setValue(0);
        } else {
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        }
        break;
    case XReportPreviewPageContainer::Continuous:
        m_container->loadPage(page);
        if (page == 1) {
            verticalScrollBar()->setValue(verticalScrollBar()->minimum());
        } else if (XReportPreviewPage *widget = m_container->page(page - 1)) {
            ensureWidgetVisible(widget, 50, 50);
        }
        break;
    }
    m_currentPage = page;
}

void ReportView::zoomIn()
{
    m_container->scale(m_container->scaleFactor() + 0.1);
}

void ReportView::zoomOut()
{
    m_container->scale(m_container->scaleFactor() - 0.1);
}

void ReportView::zoomNormal()
{
    m_container->scale(1.0);
}

void ReportView::fillContextMenu(QMenu *menu) const
{
    menu->addAction(m_refreshAction);
    menu->addSeparator();
    menu->addAction(m_imageAction);
    menu->addSeparator();
    menu->addAction(m_shareAction);
    menu->addAction(m_downloadAction);
    menu->addSeparator();
    menu->addAction(m_editAction);
    menu->addAction(m_browseAction);
}

void ReportView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    fillContextMenu(&menu);
    menu.exec(event->globalPos());
}

// ---------------------------------------------------------------------------
// Printing

void ReportView::print()
{
    // Only a print that reached the printer counts; a cancelled dialog is no failure.
    m_lastPrintFailed = true;
    if (!m_output)
        return;
    // The pages on show are printed, under the name of their template,
    // also while another template is being rendered; no render replaces
    // them while the print dialog is open.
    const QString name = m_shownName;
    ++m_printing;
    const auto done = qScopeGuard([this] {
        --m_printing;
        if (m_hasDeferredRender)
            QTimer::singleShot(0, this, &ReportView::runDeferredRender);
    });
    if (Toolkit::isTivolen())
        sendPrintLog(name);
    QPrinter printer(QPrinter::ScreenResolution);
    setupPrinterPage(&printer, m_output->option());
    printer.setDocName(name);
    if (!runPrintDialog(&printer, this)) {
        m_lastPrintFailed = false;
        return;
    }
    if (!printPages(&printer)) {
        showPrintFailure(printer.printerName().isEmpty() ? tr("没有可用的打印机")
                                                         : tr("无法在打印机 %1 上打印").arg(printer.printerName()));
        return;
    }
    m_lastPrintFailed = false;
    if (!Toolkit::isTivolen())
        emit sPrintOk();
}

void ReportView::showPrintFailure(const QString &reason)
{
    qCDebug(lcReportView) << "print failed:" << reason;
    XErrorDlg dialog(this);
    dialog.setInfo(reason);
    dialog.setQuestion(tr("打印失败"));
    dialog.showFailure();
}

bool ReportView::printPages(QPrinter *printer)
{
    if (!m_output || !printer)
        return false;
    const bool ranged = printer->printRange() == QPrinter::PageRange
                        && (printer->fromPage() > 0 || printer->toPage() > 0);
    QList<int> pages;
    for (int number = 1; number <= m_output->pageCount(); ++number) {
        if (ranged && (number < printer->fromPage() || number > printer->toPage()))
            continue;
        pages.append(number);
    }
    if (pages.isEmpty())
        return false;

    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // The pages were recorded at the preview's resolution.
    const double recorded = m_output->scale().dpi();
    const double factorX = recorded > 0 ? printer->logicalDpiX() / recorded : 1.0;
    const double factorY = recorded > 0 ? printer->logicalDpiY() / recorded : 1.0;
    bool first = true;
    for (const int number : qAsConst(pages)) {
        if (!first && !printer->newPage())
            break;
        first = false;
        QPicture picture;
        loadPicture(&picture, m_output->pages().at(number - 1));
        painter.save();
        painter.scale(factorX, factorY);
        painter.drawPicture(0, 0, picture);
        painter.restore();
    }
    return painter.end();
}

void ReportView::printQuick()
{
    m_lastPrintFailed = true;
    if (refuseWhileBusy())
        return;
    const bool tivolen = Toolkit::isTivolen();
    // The template on show is run again onto the default printer.
    const QString name = m_shownName;
    if (tivolen)
        sendPrintLog(name);
    const bool ok = runEngine([this] {
        return m_engine->runReportToPrinter(1, false, this, QString()) && !m_engine->hasError();
    });
    if (!ok) {
        // Nothing was printed: the user hears why, and nobody is told of a print.
        const QString reason = m_engine->lastErrorMsg();
        showPrintFailure(reason.isEmpty() ? tr("没有可用的打印机") : reason);
        return;
    }
    m_lastPrintFailed = false;
    if (!tivolen)
        emit sPrintOk();
}

void ReportView::preview()
{
    if (refuseWhileBusy())
        return;
    runEngine([this] { return m_engine->runReportToQtPreview(); });
}

void ReportView::sendPrintLog(const QString &name)
{
    MyNetwork *endpoint = MyNetwork::instance();
    if (!endpoint)
        return;
    QNetworkReply *reply = endpoint->getData(QStringLiteral("&cmd=save_report_log")
                                             + MyNetwork::param(QStringLiteral("ids"), m_params.value(QStringLiteral("ids")))
                                             + MyNetwork::param(QStringLiteral("name"), name));
    if (reply)
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

// ---------------------------------------------------------------------------
// Exports

QString ReportView::exportFileName(const QString &kind, const QString &extension)
{
    const QString folder = ProgramDir::filePath(kind);
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString file = folder + QLatin1Char('/') + stamp + extension;
    // Two exports within one second: the later one gets a suffix.
    for (int n = 1; QFileInfo::exists(file); ++n)
        file = folder + QLatin1Char('/') + stamp + QLatin1Char('_') + QString::number(n) + extension;
    return file;
}

void ReportView::exportTo(const QString &kind, const QString &extension,
                          const std::function<void(const QString &)> &run)
{
    if (refuseWhileBusy())
        return;
    const QString file = exportFileName(kind, extension);
    runEngine([&run, &file] {
        run(file);
        return true;
    });
    showInExplorer(file);
}

void ReportView::exportExcel()
{
    exportTo(QStringLiteral("excel"), QStringLiteral(".xls"),
             [this](const QString &file) { m_engine->runReportToExcelHtml(file); });
}

void ReportView::exportPdf()
{
    exportTo(QStringLiteral("pdf"), QStringLiteral(".pdf"),
             [this](const QString &file) { m_engine->runReportToPDF(file); });
}

void ReportView::exportWord()
{
    // The HTML output under a name that word processors open.
    exportTo(QStringLiteral("word"), QStringLiteral(".odt"),
             [this](const QString &file) { m_engine->runReportToHTML(file, 0, QString()); });
}

void ReportView::exportImage()
{
    if (refuseWhileBusy())
        return;
    const QString name = QFileDialog::getSaveFileName(this, tr("导出为图片..."), XSetting().lastLocation(),
                                                      tr("图片格式 (*.png *.jpg)"));
    if (name.isEmpty() || refuseWhileBusy())
        return;
    runEngine([this, &name] { return m_engine->runReportToImage(name); });
    XSetting().setLastLocation(name);
    // The pages land beside the chosen name (name_p1.png, ...): their folder opens.
    showInExplorer(QFileInfo(name).absolutePath());
}

void ReportView::exportReport()
{
    exportImage();
}

void ReportView::saveToImage(const QString &file)
{
    if (file.isEmpty())
        return;
    // The engine is busy with another run: no image of a report not on show.
    if (isBusy()) {
        qCDebug(lcReportView) << "saveToImage: a report is running; no image" << file;
        return;
    }
    runEngine([this, &file] { return m_engine->runReportToImage(file); });
}

QStringList ReportView::saveRecordImages(const QString &recordId)
{
    if (!isValidTemplateName(recordId) || isBusy())
        return QStringList();
    const QString folder = ProgramDir::filePath(QStringLiteral("contract/pic"));
    QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    // The pages are made in a folder of their own beside the record's
    // earlier pages, which they replace only when all of them were written:
    // a run that fails (a full disk) leaves the earlier pages as they were.
    QTemporaryDir made(dir.filePath(QStringLiteral(".") + recordId + QStringLiteral("-XXXXXX")));
    if (!made.isValid())
        return QStringList();
    const bool ok = runEngine([this, &made, &recordId] {
        return m_engine->runReportToImage(made.filePath(recordId + QStringLiteral(".jpg")));
    });
    const QString pattern = recordId + QStringLiteral("_p*.jpg");
    const QRegularExpression page(QStringLiteral("_p(\\d+)\\.jpg$"));
    QStringList files = QDir(made.path()).entryList({pattern}, QDir::Files);
    if (!ok || files.isEmpty())
        return QStringList();
    std::sort(files.begin(), files.end(), [&page](const QString &a, const QString &b) {
        return page.match(a).captured(1).toInt() < page.match(b).captured(1).toInt();
    });
    // Pages of an earlier, longer rendering of the record would be collected too.
    for (const QString &old : dir.entryList({pattern}, QDir::Files))
        dir.remove(old);
    for (QString &file : files) {
        const QString target = dir.filePath(file);
        if (!QDir().rename(made.filePath(file), target))
            return QStringList();
        file = target;
    }
    return files;
}

void ReportView::showInExplorer(const QString &path)
{
    DesktopOpen::openFolderOf(QDir::toNativeSeparators(path));
}

// ---------------------------------------------------------------------------
// Mail

void ReportView::sendMail(const QString &email, const QString &title)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const XSetting settings;
    const auto number = [&settings](const char *key, int fallback) {
        bool ok = false;
        const int value = settings.value(QLatin1String(key)).toInt(&ok);
        return ok && value > 0 ? value : fallback;
    };
    const QString account = settings.value(QStringLiteral("mail/account")).toString();
    // One sender per mail, gone with its socket when the send is over.
    LMailSender sender(false);
    sender.setSecurity(LMailSender::securityFromText(settings.value(QStringLiteral("mail/security")).toString()));
    sender.setCaFile(settings.value(QStringLiteral("mail/caFile")).toString());
    sender.setHost(settings.value(QStringLiteral("mail/host")).toString());
    sender.setPort(quint16(number("mail/port", 25)));
    sender.setConnectTimeout(number("mail/connectTimeoutMs", 30000));
    sender.setReadTimeout(number("mail/readTimeoutMs", 30000));
    sender.setLogin(account, settings.value(QStringLiteral("mail/password")).toString());
    sender.setFrom(account);
    sender.setSubject(title);
    sender.setFromName(title);
    sender.setContentType(1);
    sender.setBody(tr("<h1>请查看附件!</h1>"));
    sender.setTo({email});

    // A file of an earlier mail never goes out in place of this report.
    const QString pdf = reportsDir() + QStringLiteral("/tmp.pdf");
    QFile::remove(pdf);
    bool ok = false;
    if (m_engine->runReportToPDF(pdf) && !m_engine->hasError()) {
        QFile file(pdf);
        if (file.open(QIODevice::ReadOnly)) {
            sender.addAttachment(QStringLiteral("1.pdf"), file.readAll());
            file.close();
            ok = sender.send();
            if (!ok)
                qCDebug(lcReportView) << "sendMail:" << sender.lastError();
        }
    } else {
        qCDebug(lcReportView) << "sendMail: no report to attach:" << m_engine->lastErrorMsg();
    }
    closeConnection();
    if (!Toolkit::isTivolen())
        emit sMailSend(ok);
    QApplication::restoreOverrideCursor();
    // Why no encrypted connection came about is for the user to see (a
    // certificate to install, a server setting to change): the short
    // failure text alone would not tell.
    if (sender.securityFailed()) {
        const QString reason = sender.certificateRejected()
                                   ? tr("邮件服务器的证书未通过验证，邮件未发送，密码也未发出。")
                                   : tr("无法与邮件服务器建立加密连接，邮件未发送，密码也未发出。");
        XInfoDlg::information(reason + QStringLiteral("\n") + sender.lastError(), this);
    }
}

// ---------------------------------------------------------------------------
// Template actions

void ReportView::editFile()
{
    editFile(m_reportName);
}

void ReportView::editFile(const QString &name)
{
    const QString path = reportFilePath(name);
    if (path.isEmpty()) {
        XInfoDlg::information(invalidNameMessage(name), this);
        return;
    }
    startDesigner(QDir::toNativeSeparators(path));
}

bool ReportView::startDesigner(const QString &path)
{
    const QString program = ProgramDir::filePath(QStringLiteral("Plandor.exe"));
    if (QFileInfo(program).isFile() && QProcess::startDetached(program, {path}))
        return true;
    XInfoDlg::information(tr("找不到模板设计程序 %1").arg(QDir::toNativeSeparators(program)), this);
    return false;
}

void ReportView::viewFile()
{
    viewFileByName(m_reportName);
}

void ReportView::viewFileByName(const QString &name)
{
    const QString path = reportFilePath(name);
    if (!path.isEmpty())
        showInExplorer(path);
}

void ReportView::uploadFile()
{
    uploadFile(m_reportName);
}

void ReportView::uploadFile(const QString &name)
{
    if (!isValidTemplateName(name))
        return;
    uploadThroughPanel(name);
}

void ReportView::downloadFile()
{
    if (m_reportName.isEmpty()) {
        QMessageBox::information(this, tr("提示"), tr("模板不存在"));
        return;
    }
    downloadThroughPanel(m_reportName);
}

void ReportView::refresh()
{
    if (!m_reportName.isEmpty())
        renderReport(m_reportName);
}

void ReportView::clear()
{
}
