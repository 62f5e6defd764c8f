/*
 * Runs one GET at a time and collects its body, following redirects by sending a new request for
 * each hop. startDownload() resets the state and starts the timer, sendRequest() wires up a reply,
 * and httpFinished() either follows a redirect, fails or completes. m_finished is the flag
 * download() waits on, so each way of ending a transfer has to set it. m_reply marks the current
 * reply, and signals from another one are ignored where the sender is checked.
 */
#include "xreporthttpclient.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
int g_timeLimit = 30000;

bool isHttpScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
} // namespace

XReportHttpClient::XReportHttpClient(QObject *parent)
    : QObject(parent)
{
    connect(&m_manager, &QNetworkAccessManager::authenticationRequired, this,
            &XReportHttpClient::slotAuthenticationRequired);
    connect(&m_manager, &QNetworkAccessManager::sslErrors, this, &XReportHttpClient::sslErrors);
    // Redirects are followed here, one by one, so that each target is checked.
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // A single timer serves the whole download; redirects do not restart it.
    connect(m_timer, &QTimer::timeout, this, &XReportHttpClient::timedOut);
}

XReportHttpClient::~XReportHttpClient()
{
    releaseReply(true);
}

void XReportHttpClient::setTimeLimit(int milliseconds)
{
    g_timeLimit = milliseconds;
}

int XReportHttpClient::timeLimit()
{
    return g_timeLimit;
}

void XReportHttpClient::download(const QString &url)
{
    startDownload(url);
    // Events are processed here, so slots of other objects can run before this returns, and one of
    // them may cancel the download.
    while (!m_finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void XReportHttpClient::startDownload(const QString &url)
{
    // A transfer still running is dropped first, so its late signals cannot reach the new one.
    if (!m_finished) {
        m_errorText = tr("Download canceled.");
        m_errorCode = Cancelled;
        m_aborted = true;
        m_finished = true;
        releaseReply(true);
    }
    m_data.clear();
    m_url = QUrl(url);
    m_aborted = false;
    m_finished = false;
    m_redirects = 0;
    // At least 1 ms, because QTimer does not run with a negative interval and the download would
    // then have no limit.
    m_timer->start(qMax(1, g_timeLimit));
    sendRequest();
}

void XReportHttpClient::sendRequest()
{
    m_errorText.clear();
    m_errorCode = NoError;
    if (!isHttpScheme(m_url)) {
        // This emits finished() before startDownload() returns, so listeners have to be connected
        // beforehand. An empty address ends here too, as it has no scheme.
        fail(tr("Download failed: %1.").arg(tr("unsupported address %1").arg(m_url.toString())), TransferFailed);
        return;
    }
    QNetworkRequest request(m_url);
    m_reply = m_manager.get(request);
    connect(m_reply, &QNetworkReply::finished, this, &XReportHttpClient::httpFinished);
    connect(m_reply, &QIODevice::readyRead, this, &XReportHttpClient::httpReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &XReportHttpClient::updateDataReadProgress);
}

void XReportHttpClient::releaseReply(bool abort)
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Out of the way before abort(), which finishes the reply at once.
    m_reply = nullptr;
    // Without this, the finished() that abort() emits would run httpFinished() in the middle of
    // the clean-up.
    reply->disconnect(this);
    if (abort)
        reply->abort();
    // Not deleted directly, because this is often called from a slot that the reply itself is
    // signalling.
    reply->deleteLater();
}

void XReportHttpClient::fail(const QString &text, int code)
{
    m_timer->stop();
    m_data.clear();
    m_errorText = text;
    m_errorCode = code;
    releaseReply();
    // The state is final before the signal goes out, so a listener can read the error or start
    // another download from its slot.
    m_finished = true;
    emit finished();
}

void XReportHttpClient::httpReadyRead()
{
    if (m_reply && !m_aborted)
        m_data.append(m_reply->readAll());
}

void XReportHttpClient::updateDataReadProgress(qlonglong bytesRead, qlonglong totalBytes)
{
    if (!m_aborted)
        emit readBytes(bytesRead, totalBytes);
}

void XReportHttpClient::httpFinished()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        reply = m_reply;
    if (!reply || reply != m_reply)
        return;

    // Reached after clearData(), which sets the flags but leaves the transfer running: the reply
    // is released here once it ends, without a finished() signal.
    if (m_aborted) {
        m_data.clear();
        releaseReply();
        m_finished = true;
        m_timer->stop();
        return;
    }

    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (reply->error() != QNetworkReply::NoError) {
        fail(tr("Download failed: %1.").arg(reply->errorString()), TransferFailed);
        return;
    }
    if (target.isValid() && !target.toUrl().isEmpty()) {
        // Relative targets are resolved against the current address: from path /a/b, the target
        // "c" leads to /a/c.
        const QUrl next = m_url.resolved(target.toUrl());
        // Counts before comparing, so ten redirects are followed and the eleventh fails. Only
        // startDownload() resets the counter, not sendRequest().
        if (++m_redirects > maxRedirects) {
            fail(tr("Download failed: %1.").arg(tr("too many redirects")), TransferFailed);
            return;
        }
        // Only web addresses are followed, and never from a secure one to
        // a plain one.
        if (!isHttpScheme(next)
            || (m_url.scheme().toLower() == QLatin1String("https") && next.scheme().toLower() != QLatin1String("https"))) {
            fail(tr("Download failed: %1.").arg(tr("redirect to %1 refused").arg(next.toString())), TransferFailed);
            return;
        }
        m_url = next;
        releaseReply();
        // Drops the body of the redirect answer, which would otherwise end up in front of the real
        // data.
        m_data.clear();
        sendRequest();
        return;
    }

    // Adds what httpReadyRead() has not taken yet: of 500 bytes with 300 already read, the last
    // 200 arrive here.
    m_data.append(reply->readAll());
    m_timer->stop();
    releaseReply();
    m_finished = true;
    emit finished();
}

// Ends the transfer without emitting finished(); a waiting download() returns because m_finished
// is set.
void XReportHttpClient::cancelDownload()
{
    m_errorText = tr("Download canceled.");
    m_errorCode = Cancelled;
    m_aborted = true;
    m_finished = true;
    m_timer->stop();
    m_data.clear();
    releaseReply(true);
}

void XReportHttpClient::timedOut()
{
    if (m_finished)
        return;
    // Aborts the transfer before fail(), whose own releaseReply() would let it run on; fail() then
    // finds no reply left. With the default limit the text says 30 seconds.
    releaseReply(true);
    fail(tr("Download failed: %1.").arg(tr("no answer within %1 seconds").arg(g_timeLimit / 1000)), TransferFailed);
}

// No credentials are supplied: a request for them ends the download, and the realm and host go
// into the error text.
void XReportHttpClient::slotAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    if (reply != m_reply)
        return;
    m_errorText = tr("Authentication required: %1 at %2").arg(authenticator ? authenticator->realm() : QString(),
                                                             m_url.host());
    m_errorCode = AuthenticationRequired;
    m_aborted = true;
    m_finished = true;
    m_timer->stop();
    m_data.clear();
    releaseReply(true);
}

void XReportHttpClient::sslErrors(QNetworkReply *reply, QList<QSslError> errors)
{
    if (reply != m_reply)
        return;
    QStringList texts;
    for (const QSslError &error : errors)
        texts << error.errorString();
    // Only records the errors; the reply is not told to ignore them, so Qt goes on to fail the
    // transfer.
    m_errorText = tr("One or more SSL errors has occurred: %1").arg(texts.join(QLatin1String(", ")));
    m_errorCode = SslErrors;
}

void XReportHttpClient::clearData()
{
    m_data.clear();
    m_aborted = true;
    m_finished = true;
}
