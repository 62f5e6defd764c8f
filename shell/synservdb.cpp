/*
 * Makes an HTTP transfer look like a blocking call while a nested event loop keeps the progress
 * dialog and its cancel button working. download() and upload() take the same path: start the
 * request, show the dialog, wait for the reply to finish, then let downloadDone() or uploadDone()
 * close the dialog, judge the reply and send the follow-up request. The slots leave their findings
 * in m_failed and m_cancelled. getString() points m_reply at its own request, so the main reply
 * has to be judged and read before the follow-up goes out.
 */
#include "synservdb.h"

#include "programdir.h"
#include "qupfile.h"
#include "savefile.h"
#include "xhttpfile.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QUrl>

#include <limits>

SynServDb::SynServDb(const QString &fileName)
    : QObject(nullptr), m_manager(new QNetworkAccessManager(this)), m_fileName(fileName)
{
}

SynServDb::~SynServDb()
{
    // The dialog has no parent that would delete it; after closeProgress() the pointer is null and
    // this does nothing.
    delete m_progress;
}

QString SynServDb::sourceFolder()
{
    return ProgramDir::path() + QStringLiteral("/server/www/src/");
}

bool SynServDb::isPlainFileName(const QString &name)
{
    // The name is appended to a folder path, where either kind of slash could lead elsewhere:
    // ..\index.php is refused for its backslash. A NUL is refused because system calls end a name
    // there.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

void SynServDb::showProgress(const QString &title)
{
    m_progress = new QProgressDialog;
    m_progress->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    m_progress->setWindowTitle(title);
    // The dialog stays until the transfer ends, also once all bytes are sent
    // and the server's answer is still awaited.
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
    connect(m_progress, &QProgressDialog::canceled, this, &SynServDb::cancelTransfer);
    m_progress->show();
}

void SynServDb::closeProgress()
{
    if (m_progress) {
        // cancel() hides the dialog for good: a dialog that waits for its
        // deletion must not show itself again when its start-up timer fires.
        disconnect(m_progress, nullptr, this, nullptr);
        m_progress->cancel();
        m_progress->hide();
        // This can run inside the dialog's own canceled signal, by way of cancelTransfer(), so the
        // dialog must outlive the call and is deleted later.
        m_progress->deleteLater();
        m_progress = nullptr;
    }
}

void SynServDb::netError(QNetworkReply::NetworkError)
{
    // Nothing resets this flag: after one error, every later transfer of the same object counts as
    // failed.
    m_failed = true;
}

void SynServDb::cancelTransfer()
{
    // Set before abort(), because aborting makes the reply finish: the waiting call must then find
    // the flag, and late progress signals are ignored.
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
    closeProgress();
}

void SynServDb::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    if (m_cancelled || !m_progress)
        return;
    // The dialog counts in int; large transfers are scaled down to fit.
    int shift = 0;
    // 5,000,000,000 bytes are still too many at shift 1 (2,500,000,000) and fit at shift 2
    // (1,250,000,000). The larger of both numbers counts, since Qt reports an unknown total as -1.
    while ((qMax(totalBytes, bytesRead) >> shift) > std::numeric_limits<int>::max())
        ++shift;
    m_progress->setMaximum(int(totalBytes >> shift));
    m_progress->setValue(int(bytesRead >> shift));
    // Less than a millisecond counts as one, which keeps the division below from dividing by zero.
    qint64 elapsed = m_timer.elapsed();
    if (elapsed == 0)
        elapsed = 1;
    // Bytes per millisecond equal units of 1000 bytes per second: 3,000,000 bytes in 1500 ms give
    // 2000. It is the average since the start, not the current rate.
    const qint64 speed = bytesRead / elapsed;
    m_progress->setWindowTitle(tr("速度：%1").arg(speed) + QStringLiteral("KB/sec"));
}

bool SynServDb::replySucceeded() const
{
    if (m_failed || !m_reply || m_reply->error() != QNetworkReply::NoError)
        return false;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Integer division lets 200 to 299 pass. A redirect that was not followed, such as 302, gives
    // 3, and a reply without an HTTP status gives 0; both count as failures.
    return status / 100 == 2;
}

QString SynServDb::getString(const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    QNetworkReply *reply = m_manager->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, &SynServDb::netError);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished sends no further signal, and the loop would then never
    // end.
    if (!reply->isFinished())
        loop.exec();
    const QString text = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    return text;
}

QString SynServDb::download(const QString &url, const QString &folder, const QString &followUp)
{
    if (!isPlainFileName(m_fileName))
        return QString();

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_manager->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, &SynServDb::netError);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::downloadProgress, this, &SynServDb::updateDataReadProgress);

    showProgress(QStringLiteral("下载服务器数据"));
    m_cancelled = false;
    m_timer.start();
    if (!reply->isFinished())
        loop.exec();

    // cancelTransfer() has already closed the dialog. Leaving here skips downloadDone(), so an
    // earlier file stays as it was.
    if (m_cancelled) {
        reply->deleteLater();
        return QString();
    }
    const QString path = downloadDone(folder, followUp);
    reply->deleteLater();
    return path;
}

QString SynServDb::downloadDone(const QString &folder, const QString &followUp)
{
    closeProgress();
    if (!replySucceeded())
        return QString();

    const QByteArray body = m_reply->readAll();
    const QString dir = folder.isEmpty() ? sourceFolder() : folder + QLatin1Char('/');
    if (!QDir().mkpath(dir))
        return QString();
    const QString path = dir + m_fileName;

    // The file is replaced only once the whole new one is on the disk.
    if (!Toolkit::writeWholeFile(path, body))
        return QString();

    // Sent only once the file is in place. Its answer is ignored: a failing follow-up request does
    // not change the returned path.
    if (!followUp.isEmpty())
        getString(followUp);
    emit downloadFinish(path);
    return path;
}

bool SynServDb::upload(const QString &url, const QString &followUp)
{
    // Only files of the source folder itself go out.
    if (!isPlainFileName(m_fileName))
        return false;

    const QByteArray boundary = XHttpFile::newBoundary();
    const QUrl requestUrl(url, QUrl::TolerantMode);
    QNetworkRequest request(requestUrl);
    XHttpFile::setUploadHeaders(request, requestUrl, boundary);

    auto *device = new QUpFile(sourceFolder() + m_fileName, XHttpFile::uploadHead(boundary, m_fileName),
                               XHttpFile::uploadTail(boundary), this);
    if (!device->openFile()) {
        delete device;
        return false;
    }
    request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());

    QNetworkReply *reply = m_manager->post(request, device);
    m_reply = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, &SynServDb::netError);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::uploadProgress, this, &SynServDb::updateDataReadProgress);

    showProgress(QStringLiteral("上传数据到服务器"));
    m_cancelled = false;
    m_timer.start();
    if (!reply->isFinished())
        loop.exec();

    // The reply may still read from the device until it is gone itself.
    reply->deleteLater();
    // Not too late after deleteLater(), which only queues the deletion: the reply still exists
    // here and when uploadDone() judges it.
    connect(reply, &QObject::destroyed, device, &QObject::deleteLater);
    if (m_cancelled)
        return false;
    return uploadDone(followUp);
}

bool SynServDb::uploadDone(const QString &followUp)
{
    closeProgress();
    if (!m_reply)
        return false;
    m_reply->readAll();
    // A request that failed at the network or HTTP level did not upload.
    if (!replySucceeded())
        return false;
    if (!followUp.isEmpty())
        getString(followUp);
    emit uploadFinish();
    return true;
}
