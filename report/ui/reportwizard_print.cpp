// The print wizard's reports after a successful print: the print log on the
// customer's site, the page's callback address, the print slot and the
// run-time store's callback address, each with the template's name.
#include "reportwizard.h"

#include "reportwizard_p.h"

#include "frontendhost.h"
#include "mynetwork.h"
#include "reportview.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Print log and page callback both go through the MyNetwork instance of "report_base_url", while
// the print slot and the run-time store's address use recordNetwork().
MyNetwork *site()
{
    return MyNetwork::instance(QStringLiteral("report_base_url"));
}

// The body of a finished reply (empty after an error); the reply is released.
QString takeBody(QObject *sender)
{
    // sender() yields the reply only while a slot runs on its finished signal; called any other
    // way, this returns an empty string.
    auto *reply = qobject_cast<QNetworkReply *>(sender);
    if (!reply)
        return QString();
    // deleteLater() takes effect once control is back in the event loop, so the reply can still be
    // read on the next line.
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError ? QString::fromUtf8(reply->readAll()) : QString();
}

} // namespace

QNetworkAccessManager *ReportWizard::recordNetwork()
{
    // Made on first use as a child of the wizard, so it is destroyed with the wizard and needs no
    // delete.
    if (!m_recordNetwork)
        m_recordNetwork = new QNetworkAccessManager(this);
    return m_recordNetwork;
}

void ReportWizard::savePrintLog()
{
    // Runs before the test of the ids, because the page's callback is due even when the request
    // named no records to log.
    callPrintCallback();
    if (m_ids.trimmed().isEmpty())
        return;
    QNetworkReply *reply = site()->getData(QStringLiteral("&cmd=save_print_log")
                                           + MyNetwork::param(QStringLiteral("app_key"), m_appKey)
                                           + MyNetwork::param(QStringLiteral("ids"), m_ids)
                                           + MyNetwork::param(QStringLiteral("uid"), m_userId)
                                           + MyNetwork::param(QStringLiteral("name"), m_currentName));
    if (reply)
        connect(reply, &QNetworkReply::finished, this, &ReportWizard::_savePrintLogDone);
}

void ReportWizard::callPrintCallback()
{
    // Without an address there is nobody to tell.
    if (m_callbackUrl.isEmpty())
        return;
    // The name is appended without a key, so the page's address has to end where the value
    // belongs, for instance in "name=".
    QNetworkReply *reply = site()->getData(m_callbackUrl + MyNetwork::encodeValue(m_currentName), true);
    if (reply)
        connect(reply, &QNetworkReply::finished, this, &ReportWizard::_savePrintLogDone);
}

void ReportWizard::_savePrintLogDone()
{
    // The answer is not evaluated; the reply is only released.
    takeBody(sender());
}

void ReportWizard::uploadPrintRecordToPelk()
{
    const QString slot = FrontEnd::printSlotUrl();
    if (slot.isEmpty())
        return;
    // Unlike the two callback addresses, the slot carries no key of its own; param() adds "name"
    // together with the value.
    const QString url = slot + MyNetwork::param(QStringLiteral("name"), m_currentName);
    QNetworkReply *reply = recordNetwork()->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    connect(reply, &QNetworkReply::finished, this, &ReportWizard::uploadPrintRecordToPelkDone);
}

void ReportWizard::uploadPrintRecordToPelkDone()
{
    qCDebug(lcReportWizard).noquote() << "[ReportWizard::uploadPrintRecordToPelkDone] result: " << takeBody(sender());
}

void ReportWizard::uploadPrintRecord()
{
    const QString callback = FrontEnd::param(QStringLiteral("callbackUrl"));
    if (callback.isEmpty())
        return;
    // As in callPrintCallback(), the stored address must already end with the key for the name.
    const QString url = callback + MyNetwork::encodeValue(m_currentName);
    QNetworkReply *reply = recordNetwork()->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    connect(reply, &QNetworkReply::finished, this, &ReportWizard::uploadPrintRecordDone);
}

void ReportWizard::uploadPrintRecordDone()
{
    // The error is tested before takeBody(), which turns a failed reply into an empty string and
    // would make it look like an empty answer.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (reply && reply->error() != QNetworkReply::NoError) {
        uploadPrintRecordError();
        return;
    }
    qCDebug(lcReportWizard).noquote() << "[ReportWizard::uploadPrintRecordDone] result: " << takeBody(sender());
}

void ReportWizard::uploadPrintRecordError()
{
    // uploadPrintRecordDone() calls this directly, so sender() is still the failed reply and
    // takeBody() can release it.
    takeBody(sender());
    qCDebug(lcReportWizard).noquote() << "[ReportWizard::uploadPrintRecordError] result: " << "error!";
}
