/*
 * Fills and reads a disk cache of JPEG pictures keyed by photo id. A download enters its reply in
 * a table; when it finishes, the slot gets the id back from that table, decodes the body, encodes
 * it again in memory and replaces the cached file. Plain fetches and the command download keep
 * separate tables but share the decoding and storing steps. An id is tested before it becomes a
 * path, and a refused id travels on as an empty path, which the later steps turn down.
 */
#include "photomanager.h"

#include "imagelimits.h"
#include "mynetwork.h"
#include "photonet.h"
#include "programdir.h"
#include "savefile.h"
#include "toolkitflavour.h"

#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QNetworkReply>

Q_LOGGING_CATEGORY(lcPhotoCache, "talvern.photo.cache", QtWarningMsg)

namespace {

PhotoManager *g_instance = nullptr;

const char *const kThumb = "/photo/thumb";
const char *const kFile = "/photo/file";
const char *const kExtraThumb = "/photo/Extrathumb";
const char *const kExtraFile = "/photo/Extrafile";
const char *const kPainter = "/photo/painter";

// The largest thumbnail of a main photo.
const int kThumbSide = 400;

} // namespace

PhotoManager::PhotoManager()
    : QObject(nullptr)
{
    // The folders for extra photos and painted copies are not made here; cachePath() creates them
    // when a path in them is asked for.
    QStringList folders = {QLatin1String(kThumb), QLatin1String(kFile)};
    if (!Toolkit::isTivolen())
        folders << QStringLiteral("/photo/swing") << QStringLiteral("/photo/order") << QStringLiteral("/photo/note");
    for (const QString &folder : folders)
        QDir().mkpath(ProgramDir::path() + folder);
}

PhotoManager *PhotoManager::instance()
{
    if (!g_instance)
        g_instance = new PhotoManager;
    return g_instance;
}

void PhotoManager::deleteInstance()
{
    // Deleting null does nothing, so a call before instance() is harmless. Clearing the pointer
    // keeps the next instance() from returning the deleted object.
    delete g_instance;
    g_instance = nullptr;
}

bool PhotoManager::isPhotoId(const QString &id)
{
    return Toolkit::isPlainId(id);
}

bool PhotoManager::isPainterId(const QString &id)
{
    // "-" + pid is a plain id itself.
    return isPhotoId(id);
}

QString PhotoManager::cachePath(const QString &folder, const QString &id, bool create) const
{
    // Joins the parts without testing the id, so the callers test it first. Id "12" in
    // "/photo/thumb" gives /photo/thumb/12.jpg below the program folder.
    const QString dir = ProgramDir::path() + folder;
    if (create && !QFileInfo::exists(dir))
        QDir().mkpath(dir);
    return dir + tr("/%1.jpg").arg(id);
}

QString PhotoManager::thumbPath(const QString &id) const
{
    // The id is tested before cachePath() runs, so a refused one creates no folder either. Tivolen
    // relies on the folder made in the constructor.
    return isPhotoId(id) ? cachePath(QLatin1String(kThumb), id, !Toolkit::isTivolen()) : QString();
}

QString PhotoManager::filePath(const QString &id) const
{
    return isPhotoId(id) ? cachePath(QLatin1String(kFile), id, !Toolkit::isTivolen()) : QString();
}

QString PhotoManager::extraThumbPath(const QString &id) const
{
    return isPhotoId(id) ? cachePath(QLatin1String(kExtraThumb), id, true) : QString();
}

QString PhotoManager::extraFilePath(const QString &id) const
{
    return isPhotoId(id) ? cachePath(QLatin1String(kExtraFile), id, true) : QString();
}

QString PhotoManager::painterPath(const QString &id) const
{
    return isPainterId(id) ? cachePath(QLatin1String(kPainter), id, true) : QString();
}

bool PhotoManager::fileExists(const QString &path)
{
    // The empty path of a refused id counts as missing, and so does a folder of that name.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QImage PhotoManager::decodeImage(const QByteArray &data, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (data.isEmpty())
        return QImage();
    // Each try reads the header first: a picture over the pixel limit is
    // refused before it is decoded.
    bool large = false;
    QImage image = Toolkit::readImageData(data, QByteArray(), &large);
    // Runs only when detection from the data gave no image. It ends at the first format that
    // reads, or at once when the picture is too large, since another format name would not make it
    // smaller.
    for (const char *format : {"PNG", "BMP", "GIF", "TIF"}) {
        if (!image.isNull() || large)
            break;
        image = Toolkit::readImageData(data, format, &large);
    }
    if (large)
        qCDebug(lcPhotoCache) << "picture over" << Toolkit::MaxImagePixels << "pixels refused";
    if (tooLarge)
        *tooLarge = large;
    return image;
}

bool PhotoManager::saveImage(const QImage &image, const QString &path)
{
    if (image.isNull() || path.isEmpty())
        return false;
    // The image writers do not all notice a write that got only part of
    // their bytes onto the disk: the picture is made in memory first.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, QFileInfo(path).suffix().toLatin1());
    // A failed encoding returns before storeFile(), so the file already at the path is not
    // touched.
    if (!writer.write(image))
        return false;
    return storeFile(path, encoded.data());
}

bool PhotoManager::storeFile(const QString &path, const QByteArray &bytes)
{
    QString why;
    if (Toolkit::writeWholeFile(path, bytes, &why))
        return true;
    qCWarning(lcPhotoCache).noquote() << QStringLiteral("photo file not stored, the earlier one stays: %1: %2")
                                             .arg(QDir::toNativeSeparators(path), why);
    return false;
}

void PhotoManager::normalizeImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QImage image = decodeImage(file.readAll());
    // Closed before saving, because saveImage() replaces this same path and some platforms refuse
    // to replace an open file. Unreadable content gives a null image, which saveImage() turns down
    // without writing.
    file.close();
    saveImage(image, path);
}

void PhotoManager::getPhotoFile(const QString &id, const QString &url)
{
    startDownload(MainFile, id, url);
}

void PhotoManager::getExtraPhotoFile(const QString &id, const QString &url)
{
    startDownload(ExtraFile, id, url);
}

void PhotoManager::getExtraThumbPhotoFile(const QString &id, const QString &url)
{
    startDownload(ExtraThumb, id, url);
}

void PhotoManager::startDownload(Kind kind, const QString &id, const QString &url)
{
    if (!isPhotoId(id)) {
        qCDebug(lcPhotoCache) << "no download for photo id" << id;
        return;
    }
    QNetworkReply *reply = PhotoNet::files()->getFromRoot(url);
    if (!reply)
        return;
    using Done = void (PhotoManager::*)();
    // Indexed by Kind, so the slots must stand in the order of the enum: MainFile, ExtraFile,
    // ExtraThumb.
    static const Done done[KindCount] = {&PhotoManager::getPhotoFileDone, &PhotoManager::getExtraPhotoFileDone,
                                         &PhotoManager::getExtraThumbPhotoFileDone};
    connect(reply, &QNetworkReply::finished, this, done[kind]);
    // Each kind has its own table, so the main photo and an extra photo with the same id can load
    // side by side. Inserting over an older entry does not abort that request; it only makes its
    // reply unknown to finishDownload().
    m_pending[kind].insert(id, reply);
}

void PhotoManager::getPhotoFileDone()
{
    finishDownload(MainFile);
}

void PhotoManager::getExtraPhotoFileDone()
{
    finishDownload(ExtraFile);
}

void PhotoManager::getExtraThumbPhotoFileDone()
{
    finishDownload(ExtraThumb);
}

void PhotoManager::finishDownload(Kind kind)
{
    // sender() is valid only while a slot runs for a signal, so this must be called directly from
    // the three finished slots.
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), false);
    if (!reply)
        return;

    // The entry leaves the table now; a reply that a newer request for the
    // same id replaced has no entry and stores nothing.
    QHash<QString, QNetworkReply *> &pending = m_pending[kind];
    // Searches the table by value and gives an empty string when the reply is not in it. That is
    // unambiguous because startDownload() never enters an empty id.
    const QString id = pending.key(reply);
    if (id.isEmpty())
        return;
    // Removed before the checks below, so a failed download leaves no stale reply pointer behind.
    pending.remove(id);

    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcPhotoCache) << "download of photo" << id << "failed:" << reply->errorString();
        return;
    }
    const QImage image = decodeImage(reply->readAll());
    if (image.isNull()) {
        qCDebug(lcPhotoCache) << "download of photo" << id << "is no image";
        return;
    }

    const QString target = kind == MainFile ? filePath(id) : kind == ExtraFile ? extraFilePath(id) : extraThumbPath(id);
    // Without a stored main photo no thumbnail is written, so a new thumbnail never appears beside
    // an older photo.
    if (!saveImage(image, target))
        return;
    if (kind == MainFile) {
        // The longer side becomes 400: 4000 x 3000 gives 400 x 300, and a small 200 x 100 is
        // enlarged to 400 x 200.
        saveImage(image.scaled(kThumbSide, kThumbSide, Qt::KeepAspectRatio, Qt::FastTransformation),
                  thumbPath(id));
    }
}

QString PhotoManager::baseName(const QString &path)
{
    // Cuts at the first dot, so "photo/file/12.jpg" gives "12"; plain ids hold no dot and come
    // back whole.
    return QFileInfo(path).baseName();
}

bool PhotoManager::hasThumb(const QString &id) const
{
    return fileExists(thumbPath(id));
}

bool PhotoManager::hasFile(int id) const
{
    return fileExists(filePath(QString::number(id)));
}

// False covers both a request on its way and one that could not be sent, so callers cannot tell
// the two apart from the result.
bool PhotoManager::downloadPhoto(const QString &path)
{
    if (fileExists(path))
        return true;
    const QString id = baseName(path);
    if (!isPhotoId(id))
        return false;
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=download_photo")
                                                          + MyNetwork::param(QStringLiteral("pid"), id));
    if (!reply)
        return false;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    connect(reply, &QNetworkReply::finished, this, &PhotoManager::downloadPhotoDone);
    // Keyed by reply, unlike m_pending: two requests for one id both stay valid, and each stores
    // its picture and emits the signal.
    m_commandPending.insert(reply, id);
    return false;
}

void PhotoManager::downloadPhotoDone()
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), true);
    if (!reply)
        return;
    const QString id = m_commandPending.take(reply);
    if (reply->error() != QNetworkReply::NoError)
        return;
    const QImage image = decodeImage(reply->readAll());
    // Built from the id, not from the path first asked for, so a request for a thumbnail path also
    // stores the full photo here. No thumbnail is made.
    const QString path = filePath(id);
    if (image.isNull() || !saveImage(image, path))
        return;
    emit sDownloaded(path);
}
