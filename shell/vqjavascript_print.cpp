// The page bridge's printing: it opens the print wizard of a category,
// hands it what the page's request carries and leaves the values behind
// that the wizard, the report view and the report data sources read later
// (the process-wide print ids and slot, the run-time parameter store).
#include "vqjavascript.h"

#include "mynetwork.h"
#include "reportview.h"
#include "reportwizard.h"
#include "runstatus.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>

namespace {

// The page's user-id list as the portal's SQL list: "7,9" -> ('7','9').
// Only plain ids go in (letters, digits, "_", "-"; an empty part too);
// with none left the list is ('').
QString quotedIdList(const QString &uidList)
{
    QStringList quoted;
    for (const QString &id : uidList.split(QLatin1Char(','))) {
        if (ReportView::isPlainId(id))
            quoted << QLatin1Char('\'') + id + QLatin1Char('\'');
    }
    if (quoted.isEmpty())
        quoted << QStringLiteral("''");
    return QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

// A wizard that closeAll() let go while it waited is left alone.
bool isOpen(const QPointer<ReportWizard> &wizard)
{
    return wizard && !wizard->isClosing();
}

// Brings the wizard to the front and flashes its taskbar entry until the
// user activates it.
void bringToFront(ReportWizard *wizard)
{
    wizard->show();
    wizard->activateWindow();
    wizard->raise();
    QApplication::alert(wizard, 0);
}

} // namespace

void VqJavascript::print(QString uid, QString key, QString uidList)
{
    printUserId = uid;
    printAppKey = key;
    ReportWizard *wizard = ReportWizard::getinstance(key, uid);
    wizard->loadReportsTemplate(key, quotedIdList(uidList));
    bringToFront(wizard);
}

void VqJavascript::print2(QString dataUrl, QString callbackUrl, QString templateUrl, QString key, QString manageUrl)
{
    // The manage address takes the place that print and showReport give the user id.
    QPointer<ReportWizard> wizard = ReportWizard::getinstance(key, manageUrl);
    // This request has neither record ids nor a callback address of
    // showReport's kind: none of an earlier request stays with the wizard.
    wizard->setIds(QString());
    wizard->setCallbackUrl(QString());
    for (auto it = reportParams.cbegin(); it != reportParams.cend(); ++it)
        wizard->addReportParam(it.key(), it.value());
    if (RunStatus *status = RunStatus::instance()) {
        status->setSubstitute(true);
        status->setParam(QStringLiteral("substituteUrl"), dataUrl);
        status->setParam(QStringLiteral("callbackUrl"), callbackUrl);
        status->setParam(QStringLiteral("manageUrl"), manageUrl);
        status->setParam(QStringLiteral("templateUrl"), templateUrl);
        status->setAppKey(key);
    }
    wizard->downloadConfigFromUrl(templateUrl);
    if (!isOpen(wizard))
        return;
    wizard->showMaximized();
    wizard->activateWindow();
    wizard->raise();
    wizard->refreshView();
    if (isOpen(wizard))
        QApplication::alert(wizard, 0);
}

void VqJavascript::tryPrint(QString reportName)
{
    RunStatus *status = RunStatus::instance();
    QPointer<ReportWizard> wizard = ReportWizard::getinstance(status ? status->appKey() : QString(), QString());
    wizard->renderReport(reportName);
    if (isOpen(wizard))
        wizard->show();
}

void VqJavascript::setPrintSlot(QString url)
{
    printSlotUrl = url;
}

void VqJavascript::showReport(QString appKey, QString ids, QString uid)
{
    QPointer<ReportWizard> wizard = ReportWizard::getinstance(appKey, uid);
    wizard->downloadConfig(uid, ids);
    if (!isOpen(wizard))
        return;
    // An address in place of the ids is asked for after each print. The
    // wizard outlives the page's requests: this request's ids and address
    // replace both of an earlier one.
    const bool callback = ids.startsWith(QLatin1String("http://"));
    wizard->setCallbackUrl(callback ? ids : QString());
    wizard->setIds(callback ? QString() : ids);
    for (auto it = reportParams.cbegin(); it != reportParams.cend(); ++it)
        wizard->addReportParam(it.key(), it.value());
    MyNetwork *site = MyNetwork::instance(QStringLiteral("report_base_url"));
    wizard->addReportParam(QStringLiteral("base_url"), site->rootUrl() + QLatin1Char('/'));
    wizard->addReportParam(QStringLiteral("uid"), uid);
    bringToFront(wizard);
}

void VqJavascript::addReportParam(QString k, QString v)
{
    reportParams.insert(k, v);
    RunStatus *status = RunStatus::instance();
    if (!status)
        return;
    if (k == QLatin1String("uid")) {
        status->setParam(k, v);
    } else if (k == QLatin1String("substituteUrl")) {
        status->setSubstitute(true);
        status->setParam(k, v);
    } else if (k == QLatin1String("darrowDynamicUrl")) {
        status->setParam(k, v);
    }
}

void VqJavascript::clearReportParam()
{
    reportParams.clear();
    // The store's parameters stay; only the substitute address is off.
    if (RunStatus *status = RunStatus::instance())
        status->setSubstitute(false);
}

// ---------------------------------------------------------------------------
// Page setup of the bridge's printer

void VqJavascript::setPaperSize(QString paperSize)
{
    if (!printer)
        return;
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto size = QPageSize::PageSizeId(id);
        if (QPageSize::key(size).compare(paperSize, Qt::CaseInsensitive) == 0) {
            printer->setPageSize(QPageSize(size));
            return;
        }
    }
}

void VqJavascript::setPaperSize(qreal w, qreal h)
{
    if (!printer)
        return;
    printer->setPageSize(QPageSize(QSizeF(w, h), QPageSize::Millimeter));
}

void VqJavascript::setOrientation(int ori)
{
    if (!printer)
        return;
    printer->setPageOrientation(ori == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void VqJavascript::setPageMargins(qreal top, qreal right, qreal bottom, qreal left)
{
    if (!printer)
        return;
    printer->setPageMargins(QMarginsF(left, top, right, bottom), QPageLayout::Millimeter);
}

void VqJavascript::setPrinterName(QString name)
{
    if (!printer)
        return;
    printer->setPrinterName(name);
}
