/*
 * Captures the key devices of one vendor and product and turns their events into set 1 strokes.
 * open() grabs the matching devices into m_devices, receive() waits on them and returns one stroke
 * per call, and close() releases them. A device that fails while being read is dropped from the
 * list, and receive() returns 0 once the list is empty. deviceIds() works apart from this: it
 * parses the kernel's text list and opens no device, but builds its ids with the same
 * deviceIdText().
 */
#include "evdevkeysource.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

EvdevKeySource::EvdevKeySource(quint16 vendor, quint16 product, const QString &inputDir,
                               const QString &deviceList)
    : m_vendor(vendor)
    , m_product(product)
    , m_inputDir(inputDir)
    , m_deviceList(deviceList)
{
}

EvdevKeySource::~EvdevKeySource()
{
    close();
}

QString EvdevKeySource::deviceIdText(quint16 vendor, quint16 product, const QString &name)
{
    // Numbers are padded to four hex digits: 0x3333, 0x5555 and "abc" give
    // INPUT\VID_3333&PID_5555\ABC. The name goes in last, so that a "%1" inside it is not taken
    // for a place marker.
    return QStringLiteral("INPUT\\VID_%1&PID_%2\\%3")
        .arg(vendor, 4, 16, QLatin1Char('0'))
        .arg(product, 4, 16, QLatin1Char('0'))
        .arg(name)
        .toUpper();
}

QStringList EvdevKeySource::deviceIds()
{
    // The kernel's list of input devices; keyboards carry the "kbd" handler.
    QStringList ids;
    QFile file(m_deviceList);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ids;
    const QString text = QString::fromUtf8(file.readAll());
    // A blank line separates the devices, so each block describes one of them.
    const QStringList blocks = text.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")),
                                          Qt::SkipEmptyParts);
    static const QRegularExpression idLine(
        QStringLiteral("^I:.*Vendor=([0-9a-fA-F]+)\\s+Product=([0-9a-fA-F]+)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression nameLine(QStringLiteral("^N: Name=\"(.*)\"$"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression handlerLine(QStringLiteral("^H: Handlers=(.*)$"),
                                                QRegularExpression::MultilineOption);
    for (const QString &block : blocks) {
        const QRegularExpressionMatch handlers = handlerLine.match(block);
        // Handlers are compared as whole words: "sysrq kbd event3" matches, a longer word
        // containing kbd does not.
        if (!handlers.hasMatch()
            || !handlers.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QStringLiteral("kbd")))
            continue;
        const QRegularExpressionMatch id = idLine.match(block);
        if (!id.hasMatch())
            continue;
        bool okVendor = false;
        bool okProduct = false;
        const uint vendor = id.captured(1).toUInt(&okVendor, 16);
        const uint product = id.captured(2).toUInt(&okProduct, 16);
        if (!okVendor || !okProduct)
            continue;
        // Without a name line the captured text is empty and the id ends after the backslash.
        ids << deviceIdText(quint16(vendor), quint16(product), nameLine.match(block).captured(1));
    }
    return ids;
}

bool EvdevKeySource::open()
{
    // A second open() must let go of the old descriptors first: the kernel refuses to grab a
    // device that another descriptor still holds.
    close();
    QDir dir(m_inputDir);
    // Device nodes are not regular files; QDir lists them only with the System filter.
    const QStringList names = dir.entryList({QStringLiteral("event*")}, QDir::System | QDir::Files,
                                            QDir::Name);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // Non-blocking, so that a read in receive() with nothing to fetch returns EAGAIN instead
        // of holding up the other devices.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct input_id id = {};
        if (::ioctl(fd, EVIOCGID, &id) < 0 || id.vendor != m_vendor || id.product != m_product) {
            ::close(fd);
            continue;
        }
        // Only devices that report keys are of interest.
        unsigned long evBits = 0;
        // Request 0 returns a bit map of the event types the device supports; the bit at position
        // EV_KEY says that it has keys.
        if (::ioctl(fd, EVIOCGBIT(0, sizeof(evBits)), &evBits) < 0 || !(evBits & (1UL << EV_KEY))) {
            ::close(fd);
            continue;
        }
        // Take the device for ourselves: its keys must reach no window.
        if (::ioctl(fd, EVIOCGRAB, 1) < 0) {
            ::close(fd);
            continue;
        }
        char devName[256] = {};
        // One byte less than the buffer is offered, so the zero fill always leaves a terminator.
        if (::ioctl(fd, EVIOCGNAME(sizeof(devName) - 1), devName) < 0)
            devName[0] = '\0';
        Device device;
        device.fd = fd;
        device.id = deviceIdText(id.vendor, id.product, QString::fromUtf8(devName));
        m_devices << device;
    }
    // One grabbed device is enough; those that could not be opened or grabbed were skipped.
    return !m_devices.isEmpty();
}

bool EvdevKeySource::toStroke(int keyCode, int value, ScannerStroke *stroke)
{
    // The kernel sends 0 for release, 1 for press and 2 for auto-repeat. Repeats count as Down, so
    // a held key gives several presses.
    if (value < 0 || value > 2)
        return false;
    // Keys of the E0 group have Linux codes of their own; set 1 sends the
    // code of their base key with the E0 prefix.
    static const struct { int linuxCode; quint16 setOne; } extended[] = {
        {KEY_KPENTER, 0x1C}, {KEY_RIGHTCTRL, 0x1D}, {KEY_KPSLASH, 0x35}, {KEY_RIGHTALT, 0x38},
        {KEY_HOME, 0x47},    {KEY_UP, 0x48},        {KEY_PAGEUP, 0x49},  {KEY_LEFT, 0x4B},
        {KEY_RIGHT, 0x4D},   {KEY_END, 0x4F},       {KEY_DOWN, 0x50},    {KEY_PAGEDOWN, 0x51},
        {KEY_INSERT, 0x52},  {KEY_DELETE, 0x53},    {KEY_LEFTMETA, 0x5B}, {KEY_RIGHTMETA, 0x5C},
        {KEY_COMPOSE, 0x5D},
    };
    quint16 state = value == 0 ? ScannerStroke::Up : ScannerStroke::Down;
    quint16 code = 0;
    // Escape (1) to keypad dot (83) and 102nd key, F11, F12 equal set 1.
    if ((keyCode >= KEY_ESC && keyCode <= KEY_KPDOT) || (keyCode >= KEY_102ND && keyCode <= KEY_F12)) {
        code = quint16(keyCode);
    } else {
        // The keypad's Enter, for example, becomes 0x1C with the Extended flag, while the main
        // Enter is 28 (also 0x1C) without it.
        for (const auto &e : extended) {
            if (e.linuxCode == keyCode) {
                code = e.setOne;
                state |= ScannerStroke::Extended;
                break;
            }
        }
        // No table entry has code 0, so 0 means that the key was not found. The caller's stroke is
        // still untouched here.
        if (code == 0)
            return false;
    }
    stroke->code = code;
    stroke->state = state;
    stroke->information = 0;
    return true;
}

int EvdevKeySource::receive(ScannerStroke *stroke, QString *deviceId, bool *keyboard)
{
    for (;;) {
        if (m_devices.isEmpty())
            return 0;
        // Rebuilt on each pass because devices may have been removed; index i must mean the same
        // device in fds and m_devices.
        std::vector<pollfd> fds;
        fds.reserve(size_t(m_devices.size()));
        for (const Device &d : qAsConst(m_devices))
            fds.push_back(pollfd{d.fd, POLLIN, 0});
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                // The receiver was unplugged.
                ::close(m_devices.at(int(i)).fd);
                m_devices.removeAt(int(i));
                // After a removal the later indexes no longer match, so the scan stops and polls
                // again. Other devices with waiting input are simply reported once more.
                break;
            }
            struct input_event event;
            // Takes one event at a time; the rest stay in the kernel's queue and make the next
            // poll() return at once.
            const ssize_t n = ::read(fds[i].fd, &event, sizeof(event));
            if (n != ssize_t(sizeof(event))) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                ::close(m_devices.at(int(i)).fd);
                m_devices.removeAt(int(i));
                break;
            }
            // Other events, such as the sync reports that follow each key, are consumed here
            // without ending the wait.
            if (event.type != EV_KEY || !toStroke(event.code, event.value, stroke))
                continue;
            *deviceId = m_devices.at(int(i)).id;
            *keyboard = true;
            return 1;
        }
    }
}

void EvdevKeySource::send(const ScannerStroke &stroke)
{
    // Only the receiver's devices are captured; there is nothing to pass on.
    Q_UNUSED(stroke)
}

void EvdevKeySource::close()
{
    for (const Device &d : qAsConst(m_devices)) {
        ::ioctl(d.fd, EVIOCGRAB, 0);
        ::close(d.fd);
    }
    // With the list empty, a further close() does nothing, which matters because run(), open() and
    // the destructor may each call it.
    m_devices.clear();
}
