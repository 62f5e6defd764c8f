/*
 * Runs a report from its definition to one output and tells the caller whether it worked. The
 * runReportTo methods make and configure an output, then call runReport(), which creates a
 * director for that run, relays its signals and hands over to runReportCore(). There the
 * definition is read anew, open parameters are asked for, the output is set up and the director
 * runs once per forced copy. m_running bars a second run while events are processed, and failures
 * are kept in the definition's error object, which hasError() and lastErrorMsg() read afterwards.
 */
#include "xreport.h"

#include "xreportdatasource.h"
#include "xreportdef.h"
#include "xreportdirector.h"
#include "xreportevaluator.h"
#include "xreportoutput.h"
#include "xreportprinteroutput.h"
#include "xreporttextoutput.h"
#include "xreportxmldefreader.h"

#include "xreportpreviewoutput.h"
#include "xreportimageoutput.h"
#include "xreporthtmloutput.h"
#include "xreportexcelhtmloutput.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <memory>

XReport::XReport(QObject *parent)
    : QObject(parent),
      m_def(std::make_unique<XReportDef>()),
      m_progressText(tr("Report is running (page %1)..."))
{
    m_source.setReportDef(m_def.get());
}

XReport::~XReport()
{
    dropOutput();
    // The director (declared after the definition) goes first.
}

// Called by runReportCore() once the definition has been read and before its language and
// parameters are used, so a change made to the definition at this point still counts for the run.
void XReport::definitionLoaded(XReportDef *)
{
}

// Only logs the refusal. Writing it to the definition's error would make the run in progress end
// as failed, because runReportCore() looks at that error last.
bool XReport::refuseWhileRunning()
{
    if (!m_running)
        return false;
    qWarning("XReport: a report run is still in progress; the request is refused");
    return true;
}

void XReport::reset(bool clearTables)
{
    // The running report still uses the definition (it may be waiting for
    // the network): it must not disappear under it.
    if (refuseWhileRunning())
        return;
    if (clearTables) {
        m_batchReportFiles.clear();
        m_batchReports.clear();
        m_batchParameters.clear();
    }
    m_def->reset(clearTables, clearTables, clearTables, clearTables, true);
    dropOutput();
}

void XReport::setReportSource(XReportSource::ReportSourceType type)
{
    m_source.setSourceType(type);
}

void XReport::setReportFile(const QString &path)
{
    if (m_source.sourceType() != XReportSource::File)
        m_source.setSourceType(XReportSource::File);
    m_source.setFileName(path);
}

// Parameters outlive a run: runReportCore() resets the definition with false, which leaves this
// table alone. A value set once is used by later runs until it is replaced or reset(true) clears
// it.
void XReport::addParameter(const QString &id, const QVariant &value)
{
    m_def->addParameter(id, value);
}

void XReport::addCustomDataSource(XReportDataSource *ds)
{
    if (ds)
        m_def->addDataSource(ds);
}

void XReport::addItemModel(QAbstractItemModel *model, const QString &id)
{
    m_def->addItemModel(id, model);
}

bool XReport::hasError() const
{
    return m_def->error()->hasError();
}

QString XReport::lastErrorMsg() const
{
    return m_def->error()->errorMsg();
}

XReportOutput *XReport::output() const
{
    return m_output.data();
}

// With deleteOld false the previous output is only put aside, not deleted. The director relies on
// this to swap in a counting output for its first pass and then put the real one back.
void XReport::setOutput(XReportOutput *output, bool deleteOld)
{
    if (deleteOld && m_output.data() != output)
        dropOutput();
    m_output = output;
}

void XReport::dropOutput()
{
    // An auto-deleting output is the report's; any other stays its caller's
    // (the preview, whose pages outlive the run).
    if (m_output && m_output->isAutoDelete())
        delete m_output.data();
    m_output = nullptr;
}

// ---------------------------------------------------------------------------
// Running

bool XReport::runReport()
{
    if (refuseWhileRunning())
        return false;
    // Cleared after the refusal check, so a refused request does not wipe the error of the run in
    // progress.
    m_def->error()->setError(QString(), -1);
    m_running = true;

    emit reportStarts();

    m_director = std::make_unique<XReportDirector>(this);
    m_director->setProcessEvents(m_processEvents);
    connect(m_director.get(), &XReportDirector::dataSourceOpen, this, &XReport::slotDataSourceOpen);
    connect(m_director.get(), &XReportDirector::dataSourceOpened, this, &XReport::slotDataSourceOpened);
    connect(m_director.get(), QOverload<QString, int>::of(&XReportDirector::dataRowProgress), this,
            QOverload<const QString &, int>::of(&XReport::slotDataRowProgress));
    connect(m_director.get(), QOverload<int>::of(&XReportDirector::dataRowProgress), this,
            QOverload<int>::of(&XReport::slotDataRowProgress));
    connect(m_director.get(), &XReportDirector::dataRowCount, this, &XReport::slotDataRowCount);
    connect(m_director.get(), &XReportDirector::pageProgress, this, &XReport::slotPageProgress);
    connect(m_director.get(), &XReportDirector::sectionProgress, this, &XReport::slotSectionProgress);
    m_director->setForceCopies(m_forceCopies);
    m_director->setReportDef(m_def.get());
    m_director->clearPageNumbers();

    // No operation fills the batch lists: one report per run.
    m_director->setReportCount(1);
    m_director->setReportNo(1);
    const bool ok = runReportCore(false, false, false);

    m_pageCount = m_director->pageCount();
    m_director.reset();

    // Set before reportEnds() is sent. runReportToQtPreview() also needs it, since there the
    // dialog starts the runs and their return values do not pass through that method.
    m_succeeded = ok;
    emit reportEnds();

    if (m_localeChanged) {
        QLocale::setDefault(QLocale::system());
        m_localeChanged = false;
    }
    // Cleared last: a slot that asks for another run directly from reportEnds() is still refused.
    m_running = false;
    return ok;
}

bool XReport::runReportCore(bool batch, bool first, bool last)
{
    m_setupFailed = false;
    if (!output()) {
        m_def->error()->setError(tr("No report output defined."), -1);
        return false;
    }

    m_source.setReportDef(m_def.get());
    // Empties the bands and variables of the last run before loading; parameters and custom data
    // sources set by the caller are kept.
    m_def->reset(false);
    bool ok;
    {
        XReportXMLDefReader reader(m_def.get());
        ok = m_source.load(&reader);
    }
    if (!m_customData.isEmpty())
        m_def->option().setCustomData(m_customData);
    emit reportDefChange(m_def.get());

    if (ok) {
        for (XReportDataSource *ds : m_def->dataSources()) {
            if (!ds)
                continue;
            // Custom data sources survive from run to run. Without Qt::UniqueConnection a second
            // run would connect them again and each request would be relayed twice.
            connect(ds, &XReportDataSource::updateRequestFKey, this, &XReport::dataSourceUpdateRequestFKey,
                    Qt::UniqueConnection);
            connect(ds, &XReportDataSource::updateRequest, this, &XReport::dataSourceUpdateRequest,
                    Qt::UniqueConnection);
        }
        definitionLoaded(m_def.get());

        // The language of the definition just read formats this run.
        const QString language = m_def->option().currentLanguage();
        if (!language.isEmpty() && language != QLatin1String("00")) {
            QLocale::setDefault(QLocale(language));
            m_localeChanged = true;
        }

        // Interactive parameters, also those the definition declares.
        if (!getParameters()) {
            ok = false;
        } else {
            // Looked up again because the parameter dialogs run an event loop, in which the output
            // may have been dropped.
            XReportOutput *out = output();
            if (!out) {
                m_def->error()->setError(tr("No report output defined."), -1);
                ok = false;
            } else {
                out->setOption(m_def->option());
                out->setBatchMode(batch);
                out->setFirstInBatch(first);
                out->setLastInBatch(last);
                out->setPageRange(m_pageRange);
                out->setWriteError(QString());
                const bool setupOk = out->setup();

                QElapsedTimer timer;
                timer.start();
                m_runTime = 0;
                if (setupOk) {
                    if (m_waitCursor)
                        QApplication::setOverrideCursor(Qt::WaitCursor);
                    // Three forced copies make the director run three times on the same output, as
                    // copies 0, 1 and 2. The first failed copy ends the loop, and its result is
                    // the one kept. With zero copies nothing is printed and the result of the load
                    // stands.
                    for (int i = 0; i < m_forceCopies; ++i) {
                        m_director->setCurrentCopy(i);
                        ok = m_director->runReport();
                        if (!ok)
                            break;
                    }
                    if (m_waitCursor)
                        QApplication::restoreOverrideCursor();
                } else {
                    // Lets runReportToText() tell a bad file or template from a failure in the run
                    // itself.
                    m_setupFailed = true;
                    ok = false;
                }
                // cleanup() is due after a failed setup or run as well as after a good one. The
                // output is fetched again because it may have gone while the run processed events.
                if (XReportOutput *still = output()) {
                    still->cleanup();
                    // A file that could not be written whole fails the run.
                    if (!still->writeError().isEmpty()) {
                        if (!m_def->error()->hasError())
                            m_def->error()->setError(still->writeError(), -1);
                        ok = false;
                    }
                }
                m_runTime = int(timer.elapsed());
            }
        }
    }

    m_def->reset(false);
    // A run that recorded a failure has failed, whatever stage noticed it.
    return ok && !m_def->error()->hasError();
}

// For outputs that need no look at their state after the run. Printer, PDF and text runs call
// runReport() themselves, because they still ask their output what went wrong before dropping it.
bool XReport::runWithOutput(XReportOutput *output)
{
    m_output = output;
    const bool ok = runReport();
    // An output that is not auto-deleting (the preview) stays current.
    if (m_output && m_output->isAutoDelete())
        dropOutput();
    return ok;
}

bool XReport::runReportToPreview()
{
    if (refuseWhileRunning())
        return false;
    // Must follow the refusal check: during a run this would delete the output being drawn on.
    dropOutput();
    XReportPreviewOutput *out = new XReportPreviewOutput();
    out->setAutoDelete(false);
    out->setRotation(m_rotation);
    return runWithOutput(out);
}

bool XReport::runReportToQtPreview()
{
    if (refuseWhileRunning())
        return false;
    dropOutput();
    XReportQtPreviewOutput *out = new XReportQtPreviewOutput(m_printerMode, m_resolution, nullptr);
    out->setAutoDelete(true);
    out->setPreviewTarget(this);
    out->setRotation(m_rotation);
    m_output = out;
    // Stays false if the dialog is closed before any page was asked for, so the method then
    // reports failure. Otherwise the last run started by the dialog decides.
    m_succeeded = false;
    emit showQtPreviewDialog();
    // The dialog asks for its pages itself: each paint request runs the
    // report onto this output (a run before the dialog would print on the
    // printer).
    out->previewDialog()->exec();
    const bool ok = m_succeeded;
    dropOutput();
    return ok;
}

bool XReport::runReportToPrinter(int copies, bool showDialog, QWidget *parent, const QString &printerName)
{
    if (refuseWhileRunning())
        return false;
    dropOutput();
    // A printer the print system does not know would silently print on its
    // default queue instead: refuse it before anything is printed.
    if (!printerName.isEmpty() && !QPrinterInfo::availablePrinterNames().contains(printerName)) {
        m_def->error()->setError(tr("Cannot print on the printer %1").arg(printerName), -1);
        return false;
    }
    XReportPrinterOutput *out = new XReportPrinterOutput(m_printerMode, m_resolution, nullptr);
    out->setCopies(copies);
    out->setShowPrintDialog(showDialog);
    out->setParentWidget(parent);
    out->setRotation(m_rotation);
    if (!printerName.isEmpty())
        out->printer()->setPrinterName(printerName);
    m_output = out;
    bool ok = runReport();
    // A printer that cannot be drawn on, or no printer at all, printed
    // nothing: that is a failure, with the reason.
    if (m_output && out->deviceFailed()) {
        // A run that failed with its own message keeps it; the printer message is used when the
        // run seemed to succeed or failed without a reason.
        if (ok || !hasError()) {
            const QString name = out->printer()->printerName();
            m_def->error()->setError(name.isEmpty() ? tr("No printer is available.")
                                                    : tr("Cannot print on the printer %1").arg(name), -1);
        }
        ok = false;
    }
    dropOutput();
    return ok;
}

bool XReport::runReportToPrinterNoDialog(int copies, const QString &printerName)
{
    return runReportToPrinter(copies, false, nullptr, printerName);
}

bool XReport::runReportToPDF(const QString &fileName)
{
    return runReportToPdf(fileName);
}

bool XReport::runReportToPdf(const QString &fileName)
{
    if (refuseWhileRunning())
        return false;
    dropOutput();
    XReportPdfOutput *out = new XReportPdfOutput(m_printerMode, m_resolution, QPrinter::PdfFormat, nullptr);
    out->setFileName(fileName);
    out->setRotation(m_rotation);
    m_output = out;
    bool ok = runReport();
    // The file could not be written: a failure, not an empty success. The
    // output's own message says why, where it knows.
    if (m_output && out->deviceFailed())
        ok = false;
    if (!ok && !hasError())
        m_def->error()->setError(tr("Cannot write file %1").arg(fileName), -1);
    dropOutput();
    return ok;
}

// The sender is any object that offers addAttachment(QString, QByteArray) and a send() returning
// bool as invokable methods. They are called by name, so a mismatch shows only at run time and
// ends in the mail error below.
bool XReport::runReportToPDFSendMail(const QString &fileName, QObject *sender)
{
    if (!sender)
        return false;
    runReportToPdf(fileName);
    if (hasError())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_def->error()->setError(tr("Cannot read file %1").arg(fileName), -1);
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    bool sent = false;
    const bool attached = QMetaObject::invokeMethod(sender, "addAttachment", Qt::DirectConnection,
                                                    Q_ARG(QString, fileName), Q_ARG(QByteArray, bytes));
    if (attached)
        QMetaObject::invokeMethod(sender, "send", Qt::DirectConnection, Q_RETURN_ARG(bool, sent));
    if (!sent) {
        m_def->error()->setError(tr("The report could not be mailed."), -1);
        return false;
    }
    return true;
}

bool XReport::runReportToImage(const QString &fileName)
{
    if (refuseWhileRunning())
        return false;
    dropOutput();
    XReportImageOutput *out = new XReportImageOutput();
    out->setFileName(fileName);
    out->setRotation(m_rotation);
    return runWithOutput(out);
}

bool XReport::runReportToHTML(const QString &fileName, int imageMode, const QString &cssFile)
{
    return runReportToHtml(fileName, imageMode, cssFile);
}

bool XReport::runReportToHtml(const QString &fileName, int imageMode, const QString &cssFile)
{
    if (refuseWhileRunning())
        return false;
    dropOutput();
    XReportHtmlOutput *out = new XReportHtmlOutput();
    out->setImageMode(imageMode != 0 ? 1 : 0);
    out->setCssFile(cssFile);
    out->setFileName(fileName);
    return runWithOutput(out);
}

bool XReport::runReportToExcelHtml(const QString &fileName)
{
    if (refuseWhileRunning())
        return false;
    dropOutput();
    XReportExcelHtmlOutput *out = new XReportExcelHtmlOutput();
    out->setFileName(fileName);
    return runWithOutput(out);
}

bool XReport::runReportToText(const QString &fileName, const QString &templateFile)
{
    if (refuseWhileRunning())
        return false;
    dropOutput();
    XReportTextOutput *out = new XReportTextOutput();
    out->setFileName(fileName);
    out->setTemplate(templateFile);
    m_output = out;
    bool ok = runReport();
    if (!ok) {
        // Three cases. Setup failed on the file: the file message is only a fallback. Setup failed
        // otherwise: the template message replaces whatever was there. Setup passed: the template
        // message is used only if the run left no reason.
        if (m_output && m_setupFailed && out->fileError()) {
            // The output's own message names the file and why.
            if (!hasError())
                m_def->error()->setError(tr("Cannot write file %1").arg(fileName), -1);
        } else if (m_setupFailed || !hasError())
            m_def->error()->setError(tr("Invalid text output template."), -1);
        // Otherwise the run's own message (data source, evaluation) stands.
    }
    dropOutput();
    return ok;
}

void XReport::runReportToPostScript(const QString &)
{
}

// The director exists only while runReport() is working, so a call at another time does nothing.
// During a run it takes effect at the director's next check, which needs events to be processed or
// a signal handler to make the call.
void XReport::cancel()
{
    if (m_director)
        m_director->cancel();
}

// Asks the user for parameters whose value is the text {GET}. The value stored under the same name
// plus _DEFAULT presets the box and picks its kind: with YEAR set to {GET} and YEAR_DEFAULT to the
// integer 2020, an integer box opens at 2020. Without a preset it is an empty text box. The answer
// replaces the {GET} mark.
bool XReport::getParameters()
{
    QStringList names;
    const XReportDef::ParameterTable &params = m_def->parameters();
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (it.value().toString() == QLatin1String("{GET}"))
            names.append(it.key());
    }
    // Sorted, so the questions come in the same order on each run. The names are collected first
    // because addParameter() changes the table the loop above walks through.
    std::sort(names.begin(), names.end());

    for (const QString &name : qAsConst(names)) {
        const QVariant preset = m_def->parameters().value(name + QLatin1String("_DEFAULT"));
        const QString title = tr("Get parameter");
        const QString label = name + QLatin1Char(':');
        bool accepted = false;
        QVariant answer;
        if (preset.type() == QVariant::Int) {
            answer = QInputDialog::getInt(m_parentWidget, title, label, preset.toInt(), -2147483647, 2147483647, 1,
                                          &accepted);
        } else if (preset.type() == QVariant::Double) {
            answer = QInputDialog::getDouble(m_parentWidget, title, label, preset.toDouble(), -2147483647.0,
                                             2147483647.0, 1, &accepted);
        } else {
            answer = QInputDialog::getText(m_parentWidget, title, label, QLineEdit::Normal, preset.toString(),
                                           &accepted);
        }
        // Cancelling one question ends the whole run before the output is set up. Answers given
        // before it stay in the parameter table.
        if (!accepted) {
            m_def->error()->setError(tr("Parameter %1 input is cancelled by the user.").arg(name), -1);
            return false;
        }
        addParameter(name, answer);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Relays

void XReport::slotDataSourceOpen(const QString &id)
{
    emit dataSourceOpen(tr("Opening data source: %1").arg(id));
}

void XReport::slotDataSourceOpened(const QString &id, int rows)
{
    emit dataSourceOpened(tr("Data source opened: %1").arg(id), rows);
}

void XReport::slotDataRowProgress(const QString &id, int row)
{
    emit dataRowProgress(id, row);
}

void XReport::slotDataRowProgress(int row)
{
    emit dataRowProgress(row);
}

void XReport::slotDataRowCount(int rows)
{
    emit dataRowCount(rows);
}

void XReport::slotSectionProgress(const QString &sectionId)
{
    emit sectionProgress(sectionId);
}

// Goes out in two forms: with the initial progress text, page 3 is sent as the number 3 and then
// as "Report is running (page 3)..." or its translation.
void XReport::slotPageProgress(int page)
{
    emit pageProgress(page);
    emit pageProgress(m_progressText.arg(page));
}
