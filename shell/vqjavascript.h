#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QPrinter;
class NewWindow;
class PhotoDialog;

// The object a web page's script sees as `vq`. Each page gets its own
// bridge at its first navigation to a site; the page is its parent.
// Everything a page asks of the desktop arrives here as a call on the GUI
// thread.
//
// The class is implemented in several files: vqjavascript.cpp (object,
// simple page API), vqjavascript_programs.cpp (programs, windows,
// configuration, scanner), and the printing and file-transfer parts in
// files of their own.
class VqJavascript : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ConfigValue READ ConfigValue NOTIFY ConfigValueChanged)
    Q_PROPERTY(QString urlAndPath READ urlAndPath NOTIFY urlAndPathChanged)
    Q_PROPERTY(QString hasApp READ hasApp NOTIFY hasAppChanged)
    Q_PROPERTY(QString openState READ openState NOTIFY openStateChanged)
    Q_PROPERTY(QString uploadOssRet READ uploadOssRet NOTIFY uploadOssRetChanged)

public:
    explicit VqJavascript(QObject *parent = nullptr);
    ~VqJavascript() override;

    // Process-wide values shared by every bridge; the last writer wins.
    static QString printUserId;
    static QString printAppKey;
    static QString printSlotUrl;

signals:
    void printed();
    void sRunScannerBack(QString);
    // Tell the page's web channel that a property changed, so the page's
    // copy of it stays current.
    void ConfigValueChanged();
    void urlAndPathChanged();
    void hasAppChanged();
    void openStateChanged();
    void uploadOssRetChanged();

public slots:
    // Every public slot and invokable method below is the page API. A
    // parameter with a default may be left out together with the ones after
    // it. Printing and reports, and file transfers, are implemented in
    // vqjavascript_print.cpp and vqjavascript_files.cpp.
    QString select(QString msg, QStringList options);
    void alert(QString msg);
    bool confirm(QString msg);
    QString prompt(QString msg, QString value);
    void newWindow(QString url, QString title = QStringLiteral(" "), bool show = true,
                   QString pos = QString());
    void vostra(QString cmd, QString url);

    // Printing and reports (vqjavascript_print.cpp): they open and feed the
    // print wizard of a category; the parameters of addReportParam go to
    // the wizard at the next print2 or showReport of this page.
    void print(QString uid, QString key, QString uidList);
    void print2(QString dataUrl, QString callbackUrl, QString templateUrl, QString key, QString manageUrl);
    void tryPrint(QString reportName);
    void setPrintSlot(QString url);
    void showReport(QString appKey, QString ids = QString(), QString uid = QString());
    void addReportParam(QString k, QString v);
    void clearReportParam();

    void setHome(QString url);
    void goHome();
    void openUrlExt(QString url);

    // File transfers go here (defined in vqjavascript_files.cpp).
    QString downloadFile(QString fUrl, QString dstDir = QString(), QString callback = QString());
    void downloadFileFromUrl(QString fUrl);
    QString optimizeMaterialDownloadFile(QString fUrl, QString dstDir = QString(), QString callBack = QString());
    bool uploadFile(QString fUrl, QString fname, QString callback = QString());
    void upgrade(QString url);
    void upgradeApp(QString url);

    void glimra(QString phone);
    void clearCache();
    void sayHello();
    void runScanner();
    void stopScanner();
    void setApp(QString app);
    void optimizeMaterial(QString url);
    void mergePicture(QString id, QString orientation, QString size, QString style, QString orderId,
                      QString pageCount, QString albumName);
    void downloadPicture(QString orderId);
    void refreshTab(QString url);
    // Opens the photo marking window on the order pid (vqjavascript_photo.cpp).
    void showMarkPhoto(QString uid, QString pid);

    Q_INVOKABLE QString ConfigValue();
    Q_INVOKABLE QString openState();
    Q_INVOKABLE QString uploadOssRet();

    // The printer's page setup (vqjavascript_print.cpp): each acts only on
    // the bridge's printer, and no printer is ever set, so they change nothing.
    Q_INVOKABLE void setPaperSize(QString paperSize);
    Q_INVOKABLE void setPaperSize(qreal w, qreal h);
    Q_INVOKABLE void setOrientation(int ori);
    Q_INVOKABLE void setPageMargins(qreal top, qreal right, qreal bottom, qreal left);
    Q_INVOKABLE void setPrinterName(QString name);

    Q_INVOKABLE int version();
    Q_INVOKABLE QString name();
    Q_INVOKABLE int appVersion(QString fullname);
    Q_INVOKABLE void setConfig(QString name, QString attr, QString value);
    Q_INVOKABLE void getConfig(QString name, QString attr);
    Q_INVOKABLE QString urlAndPath();
    Q_INVOKABLE void run(QString cmd, QString args = QString());
    Q_INVOKABLE void openApp(QString cmd);
    Q_INVOKABLE void setQuitCallback(QString callback);
    Q_INVOKABLE void explorer(QString file);
    Q_INVOKABLE bool isLocal();
    Q_INVOKABLE QString hasApp();
    Q_INVOKABLE void uploadZipFromBROV(QString srcfiles, QString dstUrl);

private slots:
    void runQuitCallback();
    void configChanged();

private:
    void setConfigValue(const QString &value);
    void setOpenState(const QString &value);
    void setUploadOssRet(const QString &value);

    QPrinter *printer = nullptr;
    NewWindow *popupWindow = nullptr;
    QMap<QString, QString> reportParams;
    QString quitCallbackUrl;
    PhotoDialog *photoWindow = nullptr;
    QString configValue;
    QString appPath;
    QString openStateText;
    QString m_uploadOssRet;
    QString m_urlAndPath;

    QNetworkAccessManager *quitCallbackNetwork = nullptr;
};
