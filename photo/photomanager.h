#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

class QNetworkReply;

// The local photo cache: a folder tree under the program folder, its file
// names and the downloads that fill it. One process-wide object.
//
//     photo/thumb/<pid>.jpg        thumbnail of an order's main photo (made here)
//     photo/file/<pid>.jpg         the main photo
//     photo/Extrathumb/<id>.jpg    thumbnail of an extra photo (downloaded)
//     photo/Extrafile/<id>.jpg     an extra photo
//     photo/painter/<id>.jpg       a photo with its pins drawn; "-<pid>.jpg" for a main photo
//
// Every file is a JPEG, whatever the back-end sent. Ids become file names
// only when they are plain ids: letters, digits, "_" and "-" (a painted main
// photo's "-" + pid too); the path operations answer "" for any other id and
// nothing is fetched or written for it. A picture over the toolkit's pixel
// limit (Toolkit::MaxImagePixels) is refused before it is decoded and
// nothing is stored for it.
//
//     PhotoManager *cache = PhotoManager::instance();
//     if (!cache->fileExists(cache->thumbPath(pid)))
//         cache->getPhotoFile(pid, "photo/2/" + fileUrl);  // thumbnail made too
//
// A download is stored only when the reply has no error and its body decodes
// as an image, and the file is replaced atomically once the whole of it is on
// the disk; otherwise the cached file stays as it was and the next caller
// that finds it missing asks again. Views pick the files up when they
// refresh; nothing is shown to the user. A file that cannot be stored (a full
// disk) is a warning (storeFile).
//
// Tivolen's flavour (Toolkit::isTivolen()) creates only "photo/thumb" and
// "photo/file", its thumbPath()/filePath() do not create their folders, and it
// fetches main photos by command (downloadPhoto(), which emits sDownloaded).
class PhotoManager : public QObject
{
    Q_OBJECT
public:
    static PhotoManager *instance();
    // Deletes the manager; the next instance() builds a new one.
    static void deleteInstance();

    // <program folder>/photo/<folder>/<id>.jpg; "" for an id that is not a
    // plain id (see isPhotoId). Each creates its
    // folder when missing (Tivolen: thumbPath and filePath do not).
    QString thumbPath(const QString &id) const;
    QString filePath(const QString &id) const;
    QString extraThumbPath(const QString &id) const;
    QString extraFilePath(const QString &id) const;
    QString painterPath(const QString &id) const;

    static bool fileExists(const QString &path);

    // Start fetching a file from `url`, relative to the root of the photo
    // endpoint, and return at once. A newer request for the same id replaces
    // the older one, whose reply then stores nothing.
    void getPhotoFile(const QString &id, const QString &url);          // main photo, and its thumbnail
    void getExtraPhotoFile(const QString &id, const QString &url);     // an extra photo
    void getExtraThumbPhotoFile(const QString &id, const QString &url); // an extra photo's thumbnail

    // Rewrites the file at `path` in the format its suffix names. A file no
    // image format can read stays as it is.
    static void normalizeImage(const QString &path);

    // Tivolen's command download of a main photo.
    static QString baseName(const QString &path);      // the photo id of a cache path
    bool hasThumb(const QString &id) const;
    bool hasFile(int id) const;
    // True when the file at `path` is there. Otherwise sends "download_photo"
    // for the path's base name and answers false; the photo lands at
    // filePath(<base name>) and sDownloaded follows.
    bool downloadPhoto(const QString &path);

    // Letters, digits, "_" and "-", not empty (Toolkit::isPlainId): the only
    // ids that name cache files. No id names a folder or climbs out of one.
    static bool isPhotoId(const QString &id);
    // The ids of painted copies: the same set, which holds "-" + pid too.
    static bool isPainterId(const QString &id);

    // Decodes image bytes: the format read from the data, else PNG, BMP, GIF,
    // TIF. A null image for anything else and for a picture over the pixel
    // limit, which is not decoded (`tooLarge` tells that case).
    static QImage decodeImage(const QByteArray &data, bool *tooLarge = nullptr);
    // Writes `image` in the format the path's suffix names, replacing the file
    // only once the whole image is on the disk. False when it cannot.
    static bool saveImage(const QImage &image, const QString &path);
    // Replaces the cache file at `path` with `bytes`, whole or not at all.
    // A file that cannot be stored (a full disk) keeps the earlier one and
    // is told as a warning of the category "talvern.photo.cache", with the
    // path and the system's reason; false then.
    static bool storeFile(const QString &path, const QByteArray &bytes);

public slots:
    void getPhotoFileDone();
    void getExtraPhotoFileDone();
    void getExtraThumbPhotoFileDone();
    void downloadPhotoDone();

signals:
    // A photo was stored at `path` (Tivolen's downloadPhoto only).
    void sDownloaded(const QString &path);

private:
    enum Kind { MainFile, ExtraFile, ExtraThumb, KindCount };

    PhotoManager();
    QString cachePath(const QString &folder, const QString &id, bool create) const;
    void startDownload(Kind kind, const QString &id, const QString &url);
    void finishDownload(Kind kind);

    QHash<QString, QNetworkReply *> m_pending[KindCount];   // photo id -> reply fetching it
    QHash<QNetworkReply *, QString> m_commandPending;        // Tivolen: reply -> photo id
};
