#pragma once

// A sample program folder of the test's own, laid out by the sample's
// layout script on free ports, with the helpers that the sample tests share:
// the site over HTTP, the sample database, the processes of its server
// stack, the programs' environment and their windows on the X screen.
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <functional>

class SampleFolder
{
public:
    SampleFolder();
    // What the sample tests need and this machine lacks (the stack's
    // programs; with `screen`, an X server and xdotool); empty when nothing.
    static QString missing(bool screen);
    ~SampleFolder();
    SampleFolder(const SampleFolder &) = delete;
    SampleFolder &operator=(const SampleFolder &) = delete;

    // Runs the layout script (again); false with `error` set on failure.
    bool layout(QString *error);

    QString path() const { return m_path; }
    QString filePath(const QString &relative) const { return m_path + QLatin1Char('/') + relative; }
    int webPort() const { return m_webPort; }
    int dbPort() const { return m_dbPort; }
    // http://127.0.0.1:<web port>/ followed by `path`.
    QString url(const QString &path = QString()) const;
    // The address of Tivolen on the sample site.
    QString tivolenUrl() const;

    // The environment of the sample's programs: the program folder, the
    // sample's settings home, homes of the test's own for the rest, the X
    // server (no offscreen platform) and the test's PDF queue as the default
    // printer.
    QProcessEnvironment environment() const;
    // Points every address of the maker's sites at the sample site, so that
    // nothing leaves this machine; the site stays a customer's site.
    bool keepMakerSitesLocal() const;
    // A value of an INI file below the folder.
    QString iniValue(const QString &relative, const QString &key) const;

    // GET or POST on the sample site; `status` gets the HTTP status (0 when
    // there was no answer).
    static QByteArray get(const QString &url, int *status = nullptr, int timeoutMs = 60000);
    static QByteArray post(const QString &url, const QByteArray &contentType, const QByteArray &body,
                           int *status = nullptr);
    QByteArray command(const QString &route, const QUrlQuery &query, int *status = nullptr) const;
    // Renames a template of the site's category `appKey` (through `route`)
    // to `prefix` and this process's id, a name of this run only that the
    // PDF queue keeps in its file names when it is a print's job title; the
    // new name, or empty when the site refused.
    QString templateOfThisRun(const QString &route, const QString &appKey, const QString &name, const QString &prefix) const;
    // Whether the start page answers within the time.
    bool waitForSite(int timeoutMs) const;

    // The sample database through the site's read-only report account.
    QSqlDatabase database(const QString &connection) const;
    // Rows of the print log: "app_key|uid|ids|name".
    QStringList printLog() const;
    // The order codes in a user's print table (order_tmp_<uid>).
    QStringList printRows(const QString &uid) const;

    // The child process of `parent` that runs `program` (as its command
    // line's first word); 0 when there is none.
    static qint64 childRunning(qint64 parent, const QString &program);
    // Processes whose command line names the folder's server stack.
    QStringList serverProcesses() const;
    // The local addresses (hex, as /proc/net/tcp lists them) listening on `port`.
    static QStringList listeningAddresses(int port);

    // The sample tests' screenshots: <build>/screenshots/<name>.
    static QString screenshotPath(const QString &name);

private:
    QTemporaryDir m_dir;
    QString m_path;
    QTemporaryDir m_home;
    int m_webPort = 0;
    int m_dbPort = 0;
};

// The X screen of the sample tests (xdotool through XDesktop of the test support).
namespace Screen {

// The newest visible X window of the process whose title contains `title`; 0 when none shows in time.
WId findWindow(qint64 pid, const QString &title, int timeoutMs = 30000);
// Moves the window to the top left corner and sizes it to the screen (no window manager runs).
void fillScreen(WId window);
// Raises the window and grabs it until `done` holds or the time is up; the last grab.
QImage grabUntil(WId window, const std::function<bool(const QImage &)> &done, int timeoutMs = 30000);
// Pixels near `colour` (each channel within `tolerance`).
int count(const QImage &image, const QColor &colour, int tolerance = 12);
// The centre of the topmost run of at least `minWidth` pixels near `colour`,
// in the image's coordinates; (-1, -1) when there is none.
QPoint firstBlock(const QImage &image, const QColor &colour, int minWidth = 20, int tolerance = 12);
// A click at a point of the window (button 1: left, 3: right).
void click(WId window, const QPoint &at, int button = 1);
// The visible top-level windows of the process.
QStringList windows(qint64 pid);
// The largest visible top-level window of the process; 0 when none shows in time.
WId largestWindow(qint64 pid, int timeoutMs = 60000);
// Clicks the print button at `button` of the window and accepts the print
// dialog that opens (Return, its default button), as a user prints to the
// system's default queue; false when no dialog came or it stayed open.
bool printThroughDialog(qint64 pid, WId window, const QPoint &button);
// Prints as printThroughDialog does and waits for the job's PDF in the CUPS
// PDF queue's folder (as long as the queue still has jobs to do). The PDF's
// path, or empty.
QString printToQueue(qint64 pid, WId window, const QPoint &button, const QString &pdfDir, const QString &title);

}
