/*
 * Sets up throwaway folders with a copied program and its settings, launches it from there, and
 * watches and steers its windows over X. The constructor fills the folders, addSettings() appends
 * to the same settings file, and start() points the environment at them, so settings meant for
 * startup must be added before it. Failures in preparing the folders gather in m_valid. The
 * XDesktop functions keep no state between calls: window ids travel as hexadecimal strings from
 * windows() to closeWindow() and grab(), which parse them back.
 */
#include "casoraprocess.h"

#include "fakebackend.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>
#include <QVector>

#include <cstring>

#include <xcb/xcb.h>

CasoraProcess::CasoraProcess(const FakeBackend &site)
{
    const QString bin = qEnvironmentVariable("TALVERN_BUILD_BIN");
    const QString program = m_prog.filePath(QStringLiteral("casora"));
    // The chain stops at the first failing step, and addSettings() then writes nothing either, so
    // one false m_valid covers the whole preparation.
    m_valid = m_home.isValid() && m_prog.isValid() && QFile::copy(bin + QStringLiteral("/casora"), program)
              && QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner)
              && QFile::copy(bin + QStringLiteral("/qwebchannel.js"), m_prog.filePath(QStringLiteral("qwebchannel.js")))
              && m_prog.writeFile(QStringLiteral("config.dll"), siteConfig(site));
    QByteArray settings("[maker]\n");
    // Each key gets an address ending in its own name, such as homePage under /maker/homePage, so
    // a request's path tells which setting led to it.
    for (const char *key : {"portalEntry", "brandSite", "portalSite", "serviceSite", "homePage", "updateBase"})
        settings += QByteArray(key) + "=" + site.url(QStringLiteral("/maker/")).toUtf8() + key + "\n";
    // Opening a file does not create its directories, so this must come before addSettings().
    m_valid = m_valid && QDir().mkpath(m_home.filePath(QStringLiteral("config/Talvern")));
    addSettings(settings);
}

QByteArray CasoraProcess::siteConfig(const FakeBackend &site)
{
    return QStringLiteral("<!DOCTYPE hall>\n<hallinfo>\n"
                          "    <server url=\"http://127.0.0.1\" hid=\"0\" isoffline=\"0\" path=\"vesk2015\"/>\n"
                          "    <web port=\"%1\"/>\n</hallinfo>\n")
        .arg(site.port())
        .toUtf8();
}

CasoraProcess::~CasoraProcess()
{
    // Covers a program that was never started as well as one that has already ended.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        // The second wait lets the killed process go before the members, and with them the
        // temporary folders, are destroyed.
        m_process.kill();
        m_process.waitForFinished();
    }
}

void CasoraProcess::addSettings(const QByteArray &ini)
{
    // Appending keeps the groups written earlier. A failed open or short write makes m_valid false
    // for good, and later calls then write nothing.
    QFile file(m_home.filePath(QStringLiteral("config/Talvern/vesk.conf")));
    m_valid = m_valid && file.open(QIODevice::Append) && file.write(ini) == ini.size();
}

bool CasoraProcess::start(const QMap<QString, QString> &extra, bool captureOutput)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVERN_PROGRAM_DIR"), m_prog.path());
    env.insert(QStringLiteral("HOME"), m_home.path());
    // Must match the config folder the constructor created, where vesk.conf lies.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("TMPDIR"), m_home.path());
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // A platform chosen for the test itself, such as offscreen, would otherwise be inherited and
    // the program would show no X windows.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Applied last, so a caller can override any value above, including the removed platform.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(captureOutput ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    m_process.start(m_prog.filePath(QStringLiteral("casora")), QStringList());
    // True means only that the process runs; its windows may appear later, so callers have to wait
    // for them.
    return m_process.waitForStarted();
}

namespace XDesktop {

QString run(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    // Also false when the program could not be started, so an empty result may mean that, a
    // timeout or simply no output. The exit code is not looked at.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &args)
{
    return run(QStringLiteral("xdotool"), args);
}

QList<QPair<QString, QString>> windows(qint64 pid)
{
    // Asked of the X server in one connection, the requests sent together:
    // starting xwininfo and xprop for every window took seconds on a busy
    // machine.
    QList<QPair<QString, QString>> found;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return found;
    }
    // Each call waits for its reply, since the property requests below need the atom values.
    const auto atom = [c](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    };
    const xcb_atom_t netName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t netPid = atom("_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) {
        xcb_disconnect(c);
        return found;
    }
    // Bottom to top, as the server stacks them.
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    // The cookies of one window's five requests. The first loop only sends and the second
    // collects, so ten windows cost about one wait instead of fifty.
    struct Asked {
        xcb_get_property_cookie_t wmClass, name, oldName, pid;
        xcb_get_window_attributes_cookie_t attributes;
    };
    QVector<Asked> asked;
    asked.reserve(count);
    for (int i = 0; i < count; ++i) {
        const xcb_window_t w = children[i];
        asked.append({xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                      xcb_get_property(c, 0, w, netName, utf8, 0, 1024),
                      xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                      xcb_get_property(c, 0, w, netPid, XCB_ATOM_CARDINAL, 0, 1),
                      xcb_get_window_attributes(c, w)});
    }
    // A window that vanished since the tree was read gives no reply and so an empty value, which
    // the filters below drop. The bytes are copied because the value lies inside the reply being
    // freed.
    const auto bytes = [c](xcb_get_property_cookie_t cookie) {
        QByteArray value;
        if (xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr)) {
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
            free(reply);
        }
        return value;
    };
    for (int i = 0; i < count; ++i) {
        // WM_CLASS is the instance name and the class, each ended by a nul.
        const QByteArray instance = bytes(asked[i].wmClass).split('\0').value(0);
        const QByteArray netTitle = bytes(asked[i].name);
        const QByteArray oldTitle = bytes(asked[i].oldName);
        const QString name = netTitle.isEmpty() ? QString::fromLocal8Bit(oldTitle) : QString::fromUtf8(netTitle);
        const QByteArray pidValue = bytes(asked[i].pid);
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(c, asked[i].attributes, nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        // The filters come after all five replies have been fetched, so no reply of a skipped
        // window stays queued in the connection.
        if (instance != "casora" && instance != "tivolen")
            continue;
        if (!viewable || name.isEmpty())
            continue;
        // Stays 0 when the property is missing or malformed; such a window is listed only when no
        // particular process is asked for.
        quint32 windowPid = 0;
        if (pidValue.size() == 4)
            memcpy(&windowPid, pidValue.constData(), 4);
        if (pid != 0 && qint64(windowPid) != pid)
            continue;
        // For example, window 41943043 becomes "0x2800003".
        found.append({name, QStringLiteral("0x%1").arg(children[i], 0, 16)});
    }
    // The children array points into this reply, so it has to live until the loop is done.
    free(tree);
    xcb_disconnect(c);
    return found;
}

bool closeWindow(const QString &id)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    auto atom = [c](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    };
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    // Base 0 makes the parser honour the 0x prefix that windows() writes.
    event.window = xcb_window_t(id.toULong(nullptr, 0));
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked: the server has handled the request before the connection
    // goes (a request still in the socket when it closes may be dropped).
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event)));
    // True means the server accepted the event, not that the window closed; the program may still
    // ask or refuse. A window already gone gives an error and so false.
    const bool sent = !error;
    free(error);
    xcb_disconnect(c);
    return sent;
}

QStringList windowsNamed(const QString &title, qint64 pid)
{
    QStringList ids;
    for (const auto &w : windows(pid)) {
        // The whole title must match. With several matches the last id is the topmost window.
        if (w.first == title)
            ids << w.second;
    }
    return ids;
}

QImage grab(const QString &id)
{
    xdotool({"windowraise", id});
    // Raising is asynchronous, and the window needs time to come up and repaint before the screen
    // is read.
    QTest::qWait(250);
    return QGuiApplication::primaryScreen()->grabWindow(WId(id.toULongLong(nullptr, 0))).toImage().convertToFormat(QImage::Format_RGB32);
}

QPoint findIcon(const QImage &image, const QImage &icon, const QRect &area)
{
    // Partly transparent pixels mix with whatever lies behind them, so only fully opaque ones are
    // compared.
    QList<QPoint> opaque;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            if (qAlpha(icon.pixel(x, y)) == 255)
                opaque << QPoint(x, y);
        }
    }
    // Negative until a first position has been measured; it stays so when the icon does not fit
    // the area. The final limit is 24 per opaque pixel over three channels, so 100 such pixels may
    // differ by 2400 in total.
    qint64 best = -1;
    QPoint at(-1, -1);
    const QRect search = area.intersected(image.rect());
    // QRect::bottom() is the last row inside: with rows 0 to 99 and a 16-pixel icon the last start
    // is 84, covering 84 to 99.
    for (int y = search.top(); y <= search.bottom() - icon.height() + 1; ++y) {
        for (int x = search.left(); x <= search.right() - icon.width() + 1; ++x) {
            qint64 diff = 0;
            for (const QPoint &p : qAsConst(opaque)) {
                const QRgb a = image.pixel(x + p.x(), y + p.y());
                const QRgb b = icon.pixel(p);
                diff += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
                // The sum can only grow, so this position can no longer win. Equal sums keep the
                // earlier find, the upper one first, then the left one.
                if (best >= 0 && diff >= best)
                    break;
            }
            if (best < 0 || diff < best) {
                best = diff;
                at = QPoint(x, y);
            }
        }
    }
    // On average a few levels per channel at most.
    return best >= 0 && best <= opaque.size() * 3 * 8 ? at : QPoint(-1, -1);
}

}
