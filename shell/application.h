#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

class QLocalServer;

// Casora's application object. It keeps the program to one running
// instance per program file: a second start hands its last command-line
// argument to the running instance over a local socket and ends.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    ~Application() override;

    // True when another instance answered; this process then only knocked.
    bool isRunning() const;
    // True when this instance is reachable by later starts.
    bool isListening() const;
    // The window brought forward when another start knocks.
    void setMainWindow(QWidget *window);
    QWidget *mainWindow() const;

    void loadTranslator();

    // The local socket name for a program file. A file path is no valid
    // socket name on every system, so the name is made from a hash of it:
    // one path gives one name, and the name never denotes the program file.
    static QString serverName(const QString &programFilePath);

    // The per-user writable data folder.
    static QString dataLocation();

signals:
    void sCmd(QString);

public slots:
    void newLocalSocketConnection();

private:
    QLocalServer *m_localServer = nullptr;
    QPointer<QWidget> m_mainWindow;
};
