#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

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
    Q_PROPERTY(QString ConfigValue READ ConfigValue)
    Q_PROPERTY(QString hasApp READ hasApp)
    Q_PROPERTY(QString openState READ openState)
    Q_PROPERTY(QString uploadOssRet READ uploadOssRet)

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

public slots:
    QString select(QString msg, QStringList options);
    void alert(QString msg);
    bool confirm(QString msg);
    QString prompt(QString msg, QString value);

    void sayHello();

    void stopScanner();

    Q_INVOKABLE QString ConfigValue();
    Q_INVOKABLE QString openState();
    Q_INVOKABLE QString uploadOssRet();

    Q_INVOKABLE int version();
    Q_INVOKABLE QString name();

    Q_INVOKABLE QString hasApp();

private:
    QPrinter *printer = nullptr;
    NewWindow *popupWindow = nullptr;
    QMap<QString, QString> reportParams;
    QString quitCallbackUrl;
    PhotoDialog *photoWindow = nullptr;
    QString configValue;
    QString appPath;
    QString openStateText;
    QString m_uploadOssRet;
};
