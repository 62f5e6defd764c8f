/*
 * Lays out a sample site in a temporary folder, talks to its web server and database, and reads
 * /proc to find its processes and sockets. The Screen functions drive a program's windows with
 * xdotool and grab pictures of them. The constructor picks the two ports that layout(), url() and
 * database() share. layout() has to succeed before the site is used, and waitForSite() then polls
 * until the start page is served.
 */
#include "samplefolder.h"

#include "casoraprocess.h"
#include "pdffiles.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>


namespace {

// Port 0 lets the system choose a free port. The socket closes on return, so the number is free at
// that moment but not reserved.
int freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Makes the asynchronous request synchronous with a local event loop. A null body means GET, while
// a body that is present but empty is still a POST. The status becomes 0 when no HTTP answer
// arrived, and it may be null if the caller does not need it.
QByteArray send(const QString &url, const QByteArray &contentType, const QByteArray *body, int *status,
                int timeoutMs)
{
    QNetworkAccessManager network;
    // Keeps requests to the local machine from being sent through a proxy.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(url)};
    // A stalled transfer is aborted after this time. That also emits finished(), so the loop below
    // ends and cannot hang.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        reply = network.post(request, *body);
    } else {
        reply = network.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

}

// The permissions come to 755: the owner may write, and everyone else may just read and enter the
// folder.
SampleFolder::SampleFolder()
    : m_dir(QDir::tempPath() + QStringLiteral("/talvern-sample-test-XXXXXX"))
    , m_path(m_dir.path())
{
    // The web server's workers run as another user when the test runs as root.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    m_webPort = freePort();
    // freePort() has released the first port by now, so the system may hand out the same number
    // again. The loop repeats until the two differ.
    do {
        m_dbPort = freePort();
    } while (m_dbPort == m_webPort);
}

SampleFolder::~SampleFolder() = default;

// Names the first requirement that is not met, or returns an empty string when all are there. The
// display and xdotool matter just to tests that ask for a screen.
QString SampleFolder::missing(bool screen)
{
    for (const char *program : {"/usr/sbin/mariadbd", "/usr/sbin/apache2", "/usr/lib/apache2/modules/libphp8.2.so"}) {
        if (!QFile::exists(QLatin1String(program)))
            return QLatin1String(program);
    }
    if (screen && QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("an X server");
    if (screen && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("xdotool");
    return QString();
}

// On failure the reason goes to error, which must not be null.
bool SampleFolder::layout(QString *error)
{
    const QString source = qEnvironmentVariable("TALVERN_SOURCE_DIR");
    // Cleaning the path turns a value such as /work/bin into /work, the build folder that the
    // script expects.
    const QString build = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/.."));
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVERN_SAMPLE_WEB_PORT"), QString::number(m_webPort));
    env.insert(QStringLiteral("TALVERN_SAMPLE_DB_PORT"), QString::number(m_dbPort));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"), {source + QStringLiteral("/resources/sample/layout.sh"), build, m_path});
    // Fails when the script does not start, runs longer than three minutes, crashes or exits with
    // a code other than 0. The exit status is tested before the code because the code means
    // nothing after a crash.
    if (!script.waitForFinished(180000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        *error = QString::fromLocal8Bit(script.readAllStandardError());
        return false;
    }
    // The script prints the folder it filled. It must be exactly this object's folder, because the
    // other methods look for files there; trimming removes the line end.
    const QString printed = QString::fromLocal8Bit(script.readAllStandardOutput()).trimmed();
    if (printed != m_path) {
        *error = QStringLiteral("the layout named the folder %1").arg(printed);
        return false;
    }
    return true;
}

// The base already ends in a slash, so the path is given without a leading one.
QString SampleFolder::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_webPort) + path;
}

QString SampleFolder::tivolenUrl() const
{
    return url(QStringLiteral("index.php?r=tivolen&uid=1&uname=demo"));
}

// Starts from the test's own environment and redirects what the program would read or write in the
// user's home. Settings go into the sample folder, while data, cache and temporary files go into a
// separate home.
QProcessEnvironment SampleFolder::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVERN_PROGRAM_DIR"), m_path);
    // Qt looks for user settings below this folder, so the program finds the file that
    // keepMakerSitesLocal() writes.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), filePath(QStringLiteral("settings")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("TMPDIR"), m_home.path());
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // The test itself may run on another Qt platform; without this variable the started program
    // chooses its own.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The print system's default queue: the test script's PDF queue.
    const QString printer = qEnvironmentVariable("TALVERN_TEST_PRINTER");
    // Without a test printer the inherited queue stays. Both variables are set because the print
    // system looks at either, and a leftover LPDEST would win over PRINTER.
    if (!printer.isEmpty()) {
        env.insert(QStringLiteral("PRINTER"), printer);
        env.insert(QStringLiteral("LPDEST"), printer);
    }
    return env;
}

// Points each listed address at the sample's own web server, for example homePage to
// maker/homePage. Call it before the program starts, so that the program reads these values.
bool SampleFolder::keepMakerSitesLocal() const
{
    QSettings settings(filePath(QStringLiteral("settings/Talvern/vesk.conf")), QSettings::IniFormat);
    for (const char *key : {"portalEntry", "brandSite", "portalSite", "serviceSite", "homePage", "updateBase"})
        settings.setValue(QStringLiteral("maker/") + QLatin1String(key), url(QStringLiteral("maker/")) + QLatin1String(key));
    settings.setValue(QStringLiteral("maker/siteMarkers"), QStringLiteral("drov"));
    // Writes the file now, so that the status below also covers an error in writing.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// A missing file or key gives an empty string, not an error.
QString SampleFolder::iniValue(const QString &relative, const QString &key) const
{
    return QSettings(filePath(relative), QSettings::IniFormat).value(key).toString();
}

QByteArray SampleFolder::get(const QString &url, int *status, int timeoutMs)
{
    return send(url, QByteArray(), nullptr, status, timeoutMs);
}

QByteArray SampleFolder::post(const QString &url, const QByteArray &contentType, const QByteArray &body, int *status)
{
    return send(url, contentType, &body, status, 60000);
}

QByteArray SampleFolder::command(const QString &route, const QUrlQuery &query, int *status) const
{
    // Works on a copy, so the caller's query stays without the route.
    QUrlQuery full(query);
    full.addQueryItem(QStringLiteral("r"), route);
    // Full encoding keeps spaces, ampersands and non-Latin names intact within their values.
    return get(url(QStringLiteral("index.php?")) + full.toString(QUrl::FullyEncoded), status);
}

// Renames a template on the server to the prefix plus this process's id, so prefix T and process
// 4242 give T4242. Test processes running at the same time therefore get different names. An
// answer other than yes gives an empty string.
QString SampleFolder::templateOfThisRun(const QString &route, const QString &appKey, const QString &name,
                                       const QString &prefix) const
{
    const QString renamed = prefix + QString::number(QCoreApplication::applicationPid());
    QUrlQuery rename;
    rename.setQueryItems({{QStringLiteral("cmd"), QStringLiteral("rename_tpl")}, {QStringLiteral("app_key"), appKey},
                          {QStringLiteral("old"), name}, {QStringLiteral("new"), renamed}});
    return command(route, rename) == "yes" ? renamed : QString();
}

bool SampleFolder::waitForSite(int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        int status = 0;
        // One request may take up to 30 seconds, so the whole wait can run past timeoutMs by that
        // much.
        const QByteArray page = get(url(), &status, 30000);
        // Status 200 is not enough. The page must also show the sample order text, so another page
        // sent with 200 leads to a further try.
        if (status == 200 && page.contains("示例订单"))
            return true;
        QTest::qWait(250);
    }
    return false;
}

// Opens the sample database under the given connection name. The result of open() is not passed
// on, so a caller that needs to know has to ask the returned object.
QSqlDatabase SampleFolder::database(const QString &connection) const
{
    // A known name is reused, because adding it again would replace the connection. The false
    // keeps Qt from opening it before the values below are set.
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(m_dbPort);
    db.setDatabaseName(QStringLiteral("talvern_sample"));
    db.setUserName(iniValue(QStringLiteral("settings/sample-accounts.ini"), QStringLiteral("report_user")));
    db.setPassword(iniValue(QStringLiteral("settings/sample-accounts.ini"), QStringLiteral("report_password")));
    db.open();
    return db;
}

// Gives one line per log entry with the fields joined by a bar, such as stock|1|12|Door. A query
// that fails gives an empty list, just like an empty log.
QStringList SampleFolder::printLog() const
{
    QStringList rows;
    {
        QSqlDatabase db = database(QStringLiteral("sample_log"));
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT app_key, uid, ids, name FROM print_log ORDER BY id"))) {
            while (q.next())
                rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString()}
                            .join(QLatin1Char('|'));
        }
        db.close();
    }
    // The connection may be removed once no object uses it, which is why the database and query
    // live in the inner block that has just ended.
    QSqlDatabase::removeDatabase(QStringLiteral("sample_log"));
    return rows;
}

// Finds a direct child of the process by program name and returns its id, or 0 when there is none.
// Linux lists a child under the thread that started it, so every thread of the parent has to be
// searched.
qint64 SampleFolder::childRunning(qint64 parent, const QString &program)
{
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(parent)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile file(QStringLiteral("/proc/%1/task/%2/children").arg(parent).arg(task));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The list ends in a space, so the last piece is empty and converts to 0, which the test
        // for a positive id drops.
        for (const QByteArray &child : file.readAll().split(' ')) {
            const qint64 pid = child.trimmed().toLongLong();
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            // Arguments are separated by zero bytes. The first must equal the program exactly as
            // it was started, so a full path does not match a bare name.
            if (pid > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').first() == program.toLocal8Bit())
                return pid;
        }
    }
    return 0;
}

QStringList SampleFolder::printRows(const QString &uid) const
{
    QStringList codes;
    {
        QSqlDatabase db = database(QStringLiteral("sample_rows"));
        QSqlQuery q(db);
        // A table name cannot be bound as a query value, so the uid is put into the text: uid 1
        // reads order_tmp_1. DISTINCT lists an order once even if it has several rows.
        if (q.exec(QStringLiteral("SELECT DISTINCT order_code FROM order_tmp_%1 ORDER BY order_code").arg(uid))) {
            while (q.next())
                codes << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sample_rows"));
    return codes;
}

// Recognises the servers by their path on the command line and not by their parent, so those that
// detached from the starting script are found too. An empty list means that none is left.
QStringList SampleFolder::serverProcesses() const
{
    // The slash at the end keeps a neighbouring folder whose name merely begins with server from
    // matching.
    const QByteArray stack = filePath(QStringLiteral("server/")).toLocal8Bit();
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool number = false;
        // Process folders have numeric names; other entries of /proc, such as self or net, are
        // dropped here.
        pid.toInt(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process can end between the listing and this point, so a file that does not open is
        // skipped.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QByteArray text = cmdline.readAll();
        text.replace('\0', ' ');
        if (text.contains(stack))
            found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(text.left(160));
    }
    return found;
}

// Returns the local addresses listening on the port, in the kernel's hexadecimal form. On a
// little-endian machine the IPv4 loopback address reads 0100007F.
QStringList SampleFolder::listeningAddresses(int port)
{
    QStringList addresses;
    // The kernel writes ports as four uppercase hexadecimal digits, so 8080 becomes :1F90 and 80
    // becomes :0050.
    const QString hexPort = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    // A socket opened for IPv6 is listed in the second table alone, even when it also accepts
    // IPv4.
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        // The first line holds the column titles and is left out.
        for (const QByteArray &line : lines.mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // local address, remote address, state (0A = listening)
            if (fields.size() > 3 && fields.at(3) == "0A" && fields.at(1).endsWith(hexPort.toLatin1()))
                addresses << QString::fromLatin1(fields.at(1).left(fields.at(1).indexOf(':')));
        }
    }
    return addresses;
}

QString SampleFolder::screenshotPath(const QString &name)
{
    const QString dir = QDir::cleanPath(qEnvironmentVariable("TALVERN_BUILD_BIN") + QStringLiteral("/../screenshots"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

namespace Screen {

// Gives the ids of the visible windows as text, one per entry, or an empty list when there are
// none.
QStringList windows(qint64 pid)
{
    return XDesktop::xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A window matches when its name contains the title. The ids are tried from last to first, so
// among several matches the one listed last wins. Returns 0 when the time is up.
WId findWindow(qint64 pid, const QString &title, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // At least one look, also with no time to wait.
    for (;;) {
        const QStringList ids = windows(pid);
        for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
            if (XDesktop::xdotool({"getwindowname", *it}).contains(title))
                return WId(it->toULongLong());
        }
        if (timer.elapsed() >= timeoutMs)
            return 0;
        QTest::qWait(200);
    }
}

// The sync option makes xdotool wait until the window has really moved or changed size, so the
// caller can work with the new layout at once.
void fillScreen(WId window)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    XDesktop::xdotool({"windowmove", "--sync", QString::number(window), "0", "0"});
    XDesktop::xdotool({"windowsize", "--sync", QString::number(window), QString::number(screen.width()),
             QString::number(screen.height())});
}

// Returns the last picture even if done never accepted it, so the caller has to check the result.
// Without any time to wait, the image is null.
QImage grabUntil(WId window, const std::function<bool(const QImage &)> &done, int timeoutMs)
{
    // Other tests share the screen: raise the window and look again until
    // the expected picture is there.
    QImage shot;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        XDesktop::xdotool({"windowraise", QString::number(window)});
        QTest::qWait(300);
        // This format has four bytes per pixel, which count() and firstBlock() rely on when they
        // read a line as QRgb values.
        shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
        if (done(shot))
            break;
    }
    return shot;
}

// Compares each channel separately. With tolerance 10, red 200 matches 190 to 210, while green and
// blue must be just as close to their own values.
static bool near(QRgb pixel, const QColor &colour, int tolerance)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

int count(const QImage &image, const QColor &colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += near(line[x], colour, tolerance) ? 1 : 0;
    }
    return n;
}

// Scans from the top line down for the first run of at least minWidth matching pixels and returns
// the middle of that block, or (-1, -1) when there is none.
QPoint firstBlock(const QImage &image, const QColor &colour, int minWidth, int tolerance)
{
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // Starts at 0 on each line, so a run cannot continue from the end of one line to the start
        // of the next.
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = near(line[x], colour, tolerance) ? run + 1 : 0;
            if (run < minWidth)
                continue;
            // The block's middle: its extent down and across from this line.
            const int left = x - run + 1;
            // If x is 14 when a run of 5 is reached, left is 10. Should the colour go on to 29,
            // the middle column is 19.
            int right = x;
            while (right + 1 < image.width() && near(line[right + 1], colour, tolerance))
                ++right;
            int bottom = y;
            // Follows the middle column alone, so a different colour there, such as lettering,
            // ends the block.
            while (bottom + 1 < image.height() && near(image.pixel((left + right) / 2, bottom + 1), colour, tolerance))
                ++bottom;
            return QPoint((left + right) / 2, (y + bottom) / 2);
        }
    }
    return QPoint(-1, -1);
}

// The position is relative to the window. Raising and focusing come first, because another window
// on top would receive the click. The short wait lets the program notice the pointer before the
// button is pressed.
void click(WId window, const QPoint &at, int button)
{
    XDesktop::xdotool({"windowraise", QString::number(window)});
    XDesktop::xdotool({"windowfocus", "--sync", QString::number(window)});
    XDesktop::xdotool({"mousemove", "--sync", "--window", QString::number(window), QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(150);
    XDesktop::xdotool({"click", QString::number(button)});
}

WId largestWindow(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QStringList ids = windows(pid);
        WId best = 0;
        int bestArea = 0;
        for (const QString &id : ids) {
            // "Geometry: 1600x1200"
            const QString geometry = XDesktop::xdotool({"getwindowgeometry", id}).section(QStringLiteral("Geometry: "), 1).trimmed();
            // 1600x1200 gives 1920000. Text that cannot be read as a size counts as 0 and so is
            // not chosen.
            const int area = geometry.section(QLatin1Char('x'), 0, 0).toInt() * geometry.section(QLatin1Char('x'), 1).toInt();
            if (area > bestArea) {
                bestArea = area;
                best = WId(id.toULongLong());
            }
        }
        // A window must cover more than 120000 pixels, so a small one that appears first is waited
        // out.
        if (best && bestArea > 400 * 300)
            return best;
        QTest::qWait(200);
    }
    return 0;
}

// Clicks the print button and confirms the dialog with Return. The result is true once the dialog
// has closed, which does not yet mean that something was printed.
bool printThroughDialog(qint64 pid, WId window, const QPoint &button)
{
    // The dialog is recognised as a window id that was not there before the click, so its title
    // and language do not matter.
    const QStringList before = windows(pid);
    QString dialog;
    for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt) {
        // Up to three clicks are made, each followed by as much as 10 seconds of looking. A
        // further click comes just when no new window has appeared.
        click(window, button);
        QElapsedTimer timer;
        timer.start();
        while (dialog.isEmpty() && timer.elapsed() < 10000) {
            QTest::qWait(200);
            for (const QString &id : windows(pid)) {
                if (!before.contains(id))
                    dialog = id;
            }
        }
    }
    if (dialog.isEmpty())
        return false;
    // The key goes to the dialog itself, whichever window has the focus.
    for (int attempt = 0; attempt < 3 && windows(pid).contains(dialog); ++attempt) {
        // Gives the dialog time to accept keys. After Return it has about 5 seconds to close, 25
        // looks of 200 ms, before the key is sent again.
        QTest::qWait(500);
        XDesktop::xdotool({"key", "--window", dialog, "Return"});
        for (int i = 0; i < 25 && windows(pid).contains(dialog); ++i)
            QTest::qWait(200);
    }
    return !windows(pid).contains(dialog);
}

// Returns an empty string when the dialog did not appear or did not close. Otherwise the result
// comes from waiting up to 60 seconds for the printed file.
QString printToQueue(qint64 pid, WId window, const QPoint &button, const QString &pdfDir, const QString &title)
{
    if (!printThroughDialog(pid, window, button))
        return QString();
    return PdfFiles::waitForPrinted(pdfDir, title, 60000);
}

}
