/*
 * Sends a file to object storage in numbered parts, one after the other, through an OssClient that
 * lives only for one uploadToOss() call. The call starts the upload, sends the parts, asks for the
 * list of stored parts, compares it with what was sent and then completes; a failure after the
 * start leads to an abort. breakDown() may arrive during the call: it reaches the client through
 * m_client and leaves m_broken set for the checks between the steps.
 */
#include "httpfile.h"

#include "ossclient.h"
#include "xsetting.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QScreen>

#include <limits>
#include <QLoggingCategory>

namespace {
// With the warning level as default, the qCDebug messages below appear only when a logging rule
// enables this category.
Q_LOGGING_CATEGORY(lcUpload, "talvern.shell.upload", QtWarningMsg)
}

HttpFile::HttpFile(bool showProgress, QObject *parent)
    : QObject(parent),
      m_manager(new QNetworkAccessManager(this)),
      m_loop(new QEventLoop(this)),
      m_showProgress(showProgress)
{
    if (m_showProgress) {
        // Without a parent the bar is a window of its own, so no parent deletes it and the
        // destructor must.
        m_progressBar = new QProgressBar;
        m_progressBar->setTextVisible(false);
        m_progressBar->setFixedSize(200, 20);
        m_progressBar->setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    }
}

HttpFile::~HttpFile()
{
    delete m_progressBar;
}

QString HttpFile::objectNameFromUrl(const QString &url)
{
    const int scheme = url.indexOf(QLatin1String("//"));
    const int from = scheme < 0 ? 0 : scheme + 2;
    const int slash = url.indexOf(QLatin1Char('/'), from);
    // No slash after the host gives an empty name, which uploadToOss() refuses. Without "//" the
    // search starts at the beginning: "host/a.zip" gives "a.zip".
    if (slash < 0)
        return QString();
    return url.mid(slash + 1);
}

void HttpFile::breakDown()
{
    if (m_mayBreak && m_client) {
        // Set before the cancel, so that uploadToOss() finds the flag when control returns to it.
        // Outside an upload m_client is null and the call does nothing.
        m_broken = true;
        m_client->cancel();
        m_loop->quit();
    }
}

void HttpFile::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    if (!m_showProgress || !m_progressBar)
        return;
    // The bar counts in int; large files are scaled down to fit.
    int shift = 0;
    // Both numbers get the same shift, which keeps their ratio: a total of 3000000000 exceeds the
    // int limit 2147483647, so shift becomes 1 and the maximum 1500000000.
    while ((totalBytes >> shift) > std::numeric_limits<int>::max())
        ++shift;
    m_progressBar->setMaximum(int(totalBytes >> shift));
    m_progressBar->setValue(int(bytesRead >> shift));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        m_progressBar->move(desktop.x() + (desktop.width() - m_progressBar->width()) / 2, desktop.y());
    }
    m_progressBar->show();
    if (bytesRead == totalBytes)
        m_progressBar->hide();
}

bool HttpFile::uploadToOss(const QString &localPath, const QString &dstUrl)
{
    OssClient::Config config;
    XSetting settings;
    config.endpoint = settings.value(QStringLiteral("ObjectStorage/endpoint")).toString().trimmed();
    config.bucket = settings.value(QStringLiteral("ObjectStorage/bucket")).toString().trimmed();
    config.accessKeyId = settings.value(QStringLiteral("ObjectStorage/accessKeyId")).toString().trimmed();
    config.accessKeySecret = settings.value(QStringLiteral("ObjectStorage/accessKeySecret")).toString().trimmed();

    OssClient client(m_manager, m_loop, config);
    if (!client.isValid()) {
        qCDebug(lcUpload) << "multipart_upload_file_from_file init error";
        return false;
    }

    updateDataReadProgress(0, 100);

    const QString object = objectNameFromUrl(dstUrl);
    // The limit counts UTF-8 bytes, not characters: 87 characters of three bytes each make 261 and
    // are refused, 86 make 258 and pass.
    if (object.isEmpty() || object.toUtf8().size() > MaxObjectNameBytes) {
        qCDebug(lcUpload) << "Init multipart upload failed: bad object name" << object;
        return false;
    }

    // A file that cannot be read is not uploaded as an empty object.
    QFile file(localPath);
    if (!QFileInfo(localPath).isFile() || !file.open(QIODevice::ReadOnly)) {
        qCDebug(lcUpload) << "Init multipart upload failed: cannot read" << localPath;
        return false;
    }
    const qint64 size = file.size();

    // Clears a stop left over from an earlier upload, which would otherwise end this one at its
    // first part.
    m_broken = false;
    m_client = &client;
    // Clears m_client on every way out. It is declared after client and so destroyed before it,
    // which leaves no moment where breakDown() could reach a dead object.
    struct Forget {
        OssClient *&client;
        ~Forget() { client = nullptr; }
    } forget{m_client};

    QString uploadId;
    // Without an upload id there is nothing to abort, so this failure returns directly.
    if (!client.initiate(object, uploadId)) {
        qCDebug(lcUpload) << "Init multipart upload failed" << client.status().httpStatus << client.status().code;
        return false;
    }

    auto abandon = [&]() {
        m_client = nullptr; // a stop request must not cut the abort short
        if (!client.abort(object, uploadId))
            qCDebug(lcUpload) << "Abort multipart upload failed:" << client.status().httpStatus << client.status().code;
        return false;
    };

    int partNumber = 1;
    // Parts count from 1. A file of 500000 bytes gives parts of 204800, 204800 and 90400 bytes and
    // leaves partNumber at 4, one more than the parts sent.
    for (qint64 position = 0; position < size; position += PartSize, ++partNumber) {
        const qint64 end = qMin(position + PartSize, size);
        const QByteArray data = file.read(end - position);
        QByteArray etag;
        // A short read, for example of a file that shrank meanwhile, must not be stored as a full
        // part.
        if (data.size() != end - position) {
            qCDebug(lcUpload) << "Multipart upload part from file failed: read error" << file.errorString();
            return abandon();
        }
        if (m_broken || !client.uploadPart(object, uploadId, partNumber, data, etag)) {
            const OssClient::Status &s = client.status();
            qCDebug(lcUpload) << "Multipart upload part from file failed: " << s.httpStatus << s.code << s.message;
            return abandon();
        }
        updateDataReadProgress(end, size);
    }
    file.close();

    QVector<OssClient::Part> parts;
    if (m_broken || !client.listParts(object, uploadId, parts)) {
        qCDebug(lcUpload) << "List multipart failed: " << client.status().httpStatus << client.status().code;
        return abandon();
    }
    // Complete only with exactly the parts that were sent: a part missing
    // from the list would leave a hole in the object.
    bool listed = parts.size() == partNumber - 1;
    // Also demands ascending numbers without a gap and an etag for each part, since this list is
    // what complete() receives.
    for (int i = 0; listed && i < parts.size(); ++i)
        listed = parts.at(i).number == i + 1 && !parts.at(i).etag.isEmpty();
    if (!listed) {
        qCDebug(lcUpload) << "List multipart failed: " << "the part list does not match the parts sent";
        return abandon();
    }

    if (m_broken || !client.complete(object, uploadId, parts)) {
        qCDebug(lcUpload) << "Complete multipart upload from file failed: " << client.status().httpStatus
                 << client.status().code;
        return abandon();
    }
    return true;
}
