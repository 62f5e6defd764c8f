/*
 * Turns Qt's asynchronous network requests into calls that return when the transfer is over.
 * download() and upload() start a reply, set up progress and sit in waitForReply(), whose nested
 * event loop lets the progress, error and cancel slots run meanwhile. Those slots leave their
 * verdict in m_failed and m_cancelled, which the waiting method reads once the loop has ended.
 * m_reply is shared by all of them and names only the newest request, so one object runs one
 * transfer at a time, and a follow-up getString() may replace it only after the main result has
 * been taken.
 */
#include "xhttpfile.h"

#include "programdir.h"
#include "qupfile.h"
#include "savefile.h"
#include "toolkitflavour.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QUrl>
#include <limits>
#include <QLoggingCategory>

namespace {
// Debug messages of this category are off at the default level; a logging rule for
// "talvern.transfer" turns them on.
Q_LOGGING_CATEGORY(lcTransfer, "talvern.transfer", QtWarningMsg)
}

namespace {

const char kCrlf[] = "\r\n";

// The second CRLF is the empty line that ends a part's headers, so the value has to follow
// directly.
QByteArray fieldHeader(const QByteArray &name)
{
    return "Content-Disposition: form-data; name=\"" + name + "\"" + kCrlf + kCrlf;
}

// The leading CRLF counts as part of the delimiter, not of the value before it, so file bytes
// arrive without an added line break. The very first delimiter, in uploadHead(), needs none.
QByteArray delimiter(const QByteArray &boundary)
{
    return QByteArray(kCrlf) + "--" + boundary + kCrlf;
}

} // namespace

XHttpFile::XHttpFile(bool showProgress)
    : QObject(nullptr)
    , m_manager(new QNetworkAccessManager(this))
    , m_showProgress(showProgress)
{
    // A moved file is fetched from its new place, as a browser would; a
    // redirect from https to http is not followed.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

XHttpFile::~XHttpFile()
{
    // The dialog is created without a parent, so nothing else would delete it if a transfer left
    // it open.
    delete m_progress;
}

QString XHttpFile::fileNameFromUrl(const QString &url)
{
    // "a/b.xls" gives "b.xls", while "/b.xls" has its only slash at index 0 and gives "tmp.xls". A
    // URL that ends in "/" gives "", which download() refuses.
    const int slash = url.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("tmp.xls");
    return url.mid(slash + 1);
}

QProgressDialog *XHttpFile::createProgressDialog(const QString &title)
{
    auto *dlg = new QProgressDialog();
    dlg->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    dlg->setWindowTitle(title);
    // Reaching the maximum would otherwise reset and hide the dialog, although the reply may not
    // have finished by then.
    dlg->setAutoReset(false);
    dlg->setAutoClose(false);
    connect(dlg, &QProgressDialog::canceled, this, &XHttpFile::cancelTransfer);
    return dlg;
}

void XHttpFile::closeProgressDialog()
{
    if (!m_progress)
        return;
    // This can run inside the dialog's own canceled() signal, so it is deleted later rather than
    // here. The pointer is cleared at once, which makes late progress reports do nothing.
    m_progress->hide();
    m_progress->deleteLater();
    m_progress = nullptr;
}

void XHttpFile::waitForReply()
{
    // A finished reply does not emit finished() again, and the loop below would wait for it
    // forever.
    if (!m_reply || m_reply->isFinished())
        return;
    QEventLoop loop;
    connect(m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply deleted during the wait must end the loop too; m_reply is then null, which is why
    // callers test it afterwards.
    connect(m_reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    // The wait can end before the reply did: the program quits
    // (QCoreApplication::exit ends every event loop) or a window closes.
    // What arrived so far is not the file: the transfer is given up.
    if (m_reply && !m_reply->isFinished()) {
        qCDebug(lcTransfer) << "wait ended before the reply";
        m_failed = true;
        m_reply->abort();
    }
}

bool XHttpFile::replyFailed() const
{
    // Only a reply that finished without an error and, over HTTP, with a
    // success status counts; a reply without a status has not been answered.
    if (m_failed || !m_reply || !m_reply->isFinished() || m_reply->error() != QNetworkReply::NoError)
        return true;
    const QString scheme = m_reply->url().scheme().toLower();
    const bool http = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Other schemes, such as file:, carry no status, so a missing one is a failure for HTTP alone.
    if (!status.isValid())
        return http;
    // 200 and 204 pass; 404 fails, and so does a 302 that was not followed.
    const int code = status.toInt();
    return code < 200 || code >= 300;
}

QString XHttpFile::download(const QString &url, const QString &subfolder, const QString &followUrl)
{
    const QString folder = subfolder.isEmpty() ? ProgramDir::path()
                                               : ProgramDir::path() + QLatin1Char('/') + subfolder;
    if (!subfolder.isEmpty())
        QDir().mkpath(folder);

    // The path stays set once chosen, so a second download() on the same object writes to the same
    // file whatever its URL.
    if (m_localPath.isEmpty()) {
        const QString name = fileNameFromUrl(url);
        // The name comes from the URL: it must name a file inside the folder.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
            || name.contains(QLatin1Char('\\'))) {
            qCDebug(lcTransfer) << "download: no file name in" << url;
            return QString();
        }
        m_localPath = folder + QLatin1Char('/') + name;
    }

    m_failed = false;
    m_writeError.clear();
    m_reply = m_manager->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    connect(m_reply, &QNetworkReply::errorOccurred, this, &XHttpFile::netError);

    if (m_showProgress) {
        connect(m_reply, &QNetworkReply::downloadProgress, this, &XHttpFile::updateDataReadProgress);
        m_progress = createProgressDialog(tr("下载服务器数据"));
        m_progress->show();
        m_progress->activateWindow();
    }

    m_cancelled = false;
    m_timer.start();
    waitForReply();

    // cancelTransfer() has already closed the dialog; nothing is written and downloadFinish is not
    // emitted.
    if (m_cancelled) {
        if (m_reply)
            m_reply->deleteLater();
        return QString();
    }

    closeProgressDialog();
    // The verdict and the body are both taken before the reply is released and before getString()
    // puts another one into m_reply.
    const bool failed = replyFailed();
    const QByteArray body = m_reply ? m_reply->readAll() : QByteArray();
    if (m_reply)
        m_reply->deleteLater();
    if (Toolkit::isTivolen())
        qCDebug(lcTransfer) << "content size:" << body.size();
    if (failed) {
        qCDebug(lcTransfer) << "download failed:" << url;
        return QString();
    }

    // Written to a temporary file and renamed into place only when complete.
    if (!Toolkit::writeWholeFile(m_localPath, body, &m_writeError)) {
        qCDebug(lcTransfer) << "download: cannot write" << m_localPath << m_writeError;
        return QString();
    }

    // The file is in place by now: the text of the follow-up is dropped, and its failure does not
    // change the returned path.
    if (!followUrl.isEmpty())
        getString(followUrl);
    emit downloadFinish(m_localPath);
    return m_localPath;
}

QString XHttpFile::downloadToFile(const QString &url, const QString &localPath, const QString &followUrl)
{
    // With the path set, download() takes no name from the URL. An empty `localPath` falls back to
    // that name in the program folder.
    m_localPath = localPath;
    return download(url, QString(), followUrl);
}

QString XHttpFile::getString(const QString &url)
{
    m_reply = m_manager->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    connect(m_reply, &QNetworkReply::errorOccurred, this, &XHttpFile::netError);
    waitForReply();
    if (!m_reply)
        return QString();
    // The status is not looked at, so the body of an error page is returned like any other text.
    const QString text = QString::fromUtf8(m_reply->readAll());
    m_reply->deleteLater();
    return text;
}

QByteArray XHttpFile::newBoundary()
{
    // Clearing the top bit keeps the number within 0 to 2147483647. The two dashes belong to the
    // boundary itself: for 123 it is "--123", and a delimiter line, which puts two more in front,
    // reads "----123".
    const quint32 n = QRandomGenerator::global()->generate() & 0x7fffffffu;
    return "--" + QByteArray::number(n);
}

QByteArray XHttpFile::uploadHead(const QByteArray &boundary, const QString &fileName)
{
    QByteArray head;
    head += "--" + boundary + kCrlf;
    head += fieldHeader("action");
    head += "file_upload";
    head += delimiter(boundary);
    head += "Content-Disposition: form-data; name=\"sfile\"; filename=\"" + fileName.toUtf8() + "\"" + kCrlf;
    // The empty line made here ends the head, so the file's first byte must come right after it.
    head += QByteArray("Content-Type: application/octet-stream") + kCrlf + kCrlf;
    return head;
}

QByteArray XHttpFile::uploadTail(const QByteArray &boundary)
{
    QByteArray tail;
    // This delimiter closes the file part. The password and description parts that follow have
    // empty values.
    tail += delimiter(boundary);
    tail += fieldHeader("password");
    tail += delimiter(boundary);
    tail += fieldHeader("description");
    tail += delimiter(boundary);
    tail += fieldHeader("agree");
    tail += "1";
    // The two dashes after the boundary mark the end of the whole form.
    tail += QByteArray(kCrlf) + "--" + boundary + "--" + kCrlf;
    return tail;
}

void XHttpFile::setUploadHeaders(QNetworkRequest &request, const QUrl &url, const QByteArray &boundary)
{
    // The port belongs in Host when it is not the scheme's default (HTTP/1.1).
    QByteArray host = QUrl::toAce(url.host());
    // port() is -1 when the URL names none. For https, an explicit 443 still sends the bare host,
    // while 8443 adds ":8443".
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    request.setRawHeader("Host", host);
    request.setRawHeader("User-Agent", "Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.9.1.3) Gecko/20090824 Firefox/3.5.3 (.NET CLR 3.5.30729)");
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "ru,en-us;q=0.7,en;q=0.3");
    // Accept-Encoding is left to the network layer, which then also
    // decompresses the reply.
    request.setRawHeader("Accept-Charset", "windows-1251,utf-8;q=0.7,*;q=0.7");
    request.setRawHeader("Keep-Alive", "300");
    request.setRawHeader("Connection", "keep-alive");
    // This must be the same boundary that uploadHead() and uploadTail() were given, or the server
    // cannot split the form.
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
}

bool XHttpFile::upload(const QString &url, const QString &filePath, const QString &followUrl)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole string.
    m_uploadFileName = filePath.mid(filePath.lastIndexOf(QLatin1Char('/')) + 1);
    const QByteArray boundary = newBoundary();
    const QUrl requestUrl(url, QUrl::TolerantMode);

    QNetworkRequest request(requestUrl);
    setUploadHeaders(request, requestUrl, boundary);

    // The network layer reads from this device while the reply runs, so it has to outlive the
    // wait. As a child of this object it is freed with it at the latest.
    auto *device = new QUpFile(filePath, uploadHead(boundary, m_uploadFileName), uploadTail(boundary), this);
    if (!device->openFile()) {
        qCDebug(lcTransfer) << "upload: cannot open" << filePath;
        delete device;
        return false;
    }
    request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());

    m_failed = false;
    m_reply = m_manager->post(request, device);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &XHttpFile::netError);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &XHttpFile::updateDataReadProgress);

    // Created even when no progress was asked for: updateDataReadProgress() returns early without
    // a dialog, and sProgress would then not be emitted.
    m_progress = createProgressDialog(tr("上传数据到服务器"));
    if (m_showProgress) {
        m_progress->show();
        m_progress->activateWindow();
    }

    m_cancelled = false;
    m_timer.start();
    waitForReply();

    if (m_cancelled) {
        if (m_reply)
            m_reply->deleteLater();
        return false;
    }

    device->close();
    device->deleteLater();

    closeProgressDialog();
    if (!m_reply)
        return false;
    const bool failed = replyFailed();
    // Kept for error statuses too, so that content() can show what the server answered.
    m_content = QString::fromUtf8(m_reply->readAll());
    m_reply->deleteLater();
    qCDebug(lcTransfer).noquote() << "content: " << m_content;
    if (Toolkit::isTivolen())
        qCDebug(lcTransfer) << "uploadDone:";
    if (!failed && !followUrl.isEmpty())
        getString(followUrl);
    // Tells that the upload ended, not that it succeeded; a cancelled one returns earlier without
    // it.
    emit uploadFinish();
    return !failed;
}

QString XHttpFile::content() const
{
    return m_content;
}

QString XHttpFile::writeError() const
{
    return m_writeError;
}

void XHttpFile::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    qCDebug(lcTransfer) << "totalBytes: " << totalBytes;
    const bool tivolen = Toolkit::isTivolen();
    // Qt gives -1 for an unknown size. Casora needs a positive total for its percentage; Tivolen
    // goes on with 0, which makes the dialog a busy indicator.
    if (m_cancelled || (!tivolen && totalBytes <= 0) || !m_progress)
        return;

    // The dialog counts in int: large transfers are shown in KB.
    qint64 total = qMax<qint64>(totalBytes, 0);
    qint64 done = qBound<qint64>(0, bytesRead, qMax(total, bytesRead));
    // Both numbers are divided together, so the bar keeps its proportion: 3221225472 bytes exceed
    // the int range and become 3145728 after one round.
    while (total > std::numeric_limits<int>::max() || done > std::numeric_limits<int>::max()) {
        total /= 1024;
        done /= 1024;
    }
    m_progress->setMaximum(int(total));
    m_progress->setValue(int(done));

    const qint64 elapsed = m_timer.elapsed();
    // Bytes per millisecond are about KB per second: 5000000 bytes in 2000 ms give 2500. An
    // elapsed time of 0 counts as 1 to avoid dividing by zero.
    const qint64 speed = bytesRead / (elapsed > 0 ? elapsed : 1);
    if (tivolen) {
        m_progress->setWindowTitle(tr("速度：%1").arg(speed) + QStringLiteral("KB/sec"));
        return;
    }
    m_progress->setWindowTitle(tr("速度：%1 KB/秒").arg(speed));
    m_progress->setCancelButtonText(tr("取消"));
    // Multiplying first matters in whole numbers: 512 of 2048 gives 25, while dividing first would
    // give 0. The total is above 0 here because of the early return.
    const int percent = int(bytesRead * 100 / totalBytes);
    emit sProgress(tr("正在上传,速度：%1 KB/秒").arg(speed), percent);
}

void XHttpFile::cancelTransfer()
{
    // Set before abort(), which can report the reply's end at once: the waiting method must find
    // the flag when its loop quits.
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
    closeProgressDialog();
}

void XHttpFile::netError(QNetworkReply::NetworkError code)
{
    // Only the current transfer's reply counts: an earlier reply on its way
    // out may still report its own error.
    if (sender() && sender() != m_reply)
        return;
    // A direct call has no sender and counts as a failure of the current transfer.
    m_failed = true;
    if (Toolkit::isTivolen()) {
        qCDebug(lcTransfer) << "error...downoad " << int(code);
        if (code == QNetworkReply::RemoteHostClosedError)
            qCDebug(lcTransfer) << "can't connect......................";
    }
}
