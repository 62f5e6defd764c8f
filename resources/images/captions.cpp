// Draws the title-bar buttons that carry a caption: an icon and a short
// Chinese word, grey when normal and blue under the mouse, like the other
// title-bar images of generate.py. The PNG files are committed; run this
// again only to change them, from this folder:
//
//     g++ -std=c++17 -fPIC captions.cpp -o /tmp/captions $(pkg-config --cflags --libs Qt5Gui)
//     QT_QPA_PLATFORM=offscreen /tmp/captions
//
// The word is set in Noto Sans CJK SC (Debian package fonts-noto-cjk).
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextStream>

#include <functional>

namespace {

const QColor kNormal(120, 120, 120);
const QColor kHover(40, 110, 200);

using Icon = std::function<void(QPainter &, const QRectF &)>;

// A headset: the service desk.
void headset(QPainter &p, const QRectF &r)
{
    const QPointF c = r.center();
    p.drawArc(QRectF(c.x() - 6.5, c.y() - 7, 13, 13), 0 * 16, 180 * 16);
    p.save();
    p.setBrush(p.pen().color());
    p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 1, 3.5, 6), 1, 1);
    p.drawRoundedRect(QRectF(c.x() + 3.5, c.y() - 1, 3.5, 6), 1, 1);
    p.restore();
    QPainterPath mic;
    mic.moveTo(c.x() + 5.5, c.y() + 5);
    mic.quadTo(c.x() + 5, c.y() + 7.5, c.x() + 1, c.y() + 7.5);
    p.drawPath(mic);
}

// A price tag with its hole: the brand.
void tag(QPainter &p, const QRectF &r)
{
    const QPointF c = r.center();
    QPainterPath path;
    path.moveTo(c.x() - 7, c.y() - 7);
    path.lineTo(c.x() + 0.5, c.y() - 7);
    path.lineTo(c.x() + 7.5, c.y());
    path.lineTo(c.x() + 0.5, c.y() + 7);
    path.lineTo(c.x() - 7, c.y() - 0.5);
    path.closeSubpath();
    p.drawPath(path);
    p.drawEllipse(QPointF(c.x() - 3.5, c.y() - 3.5), 1.3, 1.3);
}

// A globe: the portal.
void globe(QPainter &p, const QRectF &r)
{
    const QPointF c = r.center();
    p.drawEllipse(c, 7, 7);
    p.drawEllipse(c, 3, 7);
    p.drawLine(QPointF(c.x() - 7, c.y()), QPointF(c.x() + 7, c.y()));
    p.drawLine(QPointF(c.x() - 6, c.y() - 3.5), QPointF(c.x() + 6, c.y() - 3.5));
    p.drawLine(QPointF(c.x() - 6, c.y() + 3.5), QPointF(c.x() + 6, c.y() + 3.5));
}

// An arrow down into a tray: the downloads folder.
void download(QPainter &p, const QRectF &r)
{
    const QPointF c = r.center();
    p.drawLine(QPointF(c.x(), c.y() - 7), QPointF(c.x(), c.y() + 3));
    p.drawLine(QPointF(c.x() - 4, c.y() - 1), QPointF(c.x(), c.y() + 3));
    p.drawLine(QPointF(c.x() + 4, c.y() - 1), QPointF(c.x(), c.y() + 3));
    QPainterPath tray;
    tray.moveTo(c.x() - 7, c.y() + 2);
    tray.lineTo(c.x() - 7, c.y() + 7);
    tray.lineTo(c.x() + 7, c.y() + 7);
    tray.lineTo(c.x() + 7, c.y() + 2);
    p.drawPath(tray);
}

QImage draw(int width, int height, const Icon &icon, const QString &word, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(word);
    const int iconSize = 16;
    const int gap = 4;
    const int left = (width - (iconSize + gap + textWidth)) / 2;
    // The title bar keeps 10 pixels below its buttons: the caption sits a
    // little high, as the other images' symbols do.
    const QRectF iconRect(left, (height - iconSize) / 2 - 1, iconSize, iconSize);

    QPen pen(colour, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    icon(p, iconRect);

    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(left + iconSize + gap, 0, textWidth + 2, height - 2), Qt::AlignLeft | Qt::AlignVCenter, word);
    p.end();
    return image;
}

bool save(const QString &name, int width, int height, const Icon &icon, const QString &word)
{
    return draw(width, height, icon, word, kNormal).save(name + QStringLiteral("_normal.png"))
           && draw(width, height, icon, word, kHover).save(name + QStringLiteral("_hover.png"));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (!QFontDatabase().families().contains(QStringLiteral("Noto Sans CJK SC"))) {
        QTextStream(stderr) << "Noto Sans CJK SC is not installed (fonts-noto-cjk)\n";
        return 1;
    }
    const bool ok = save(QStringLiteral("service"), 70, 25, headset, QStringLiteral("服务"))
                    && save(QStringLiteral("pelk"), 57, 25, tag, QStringLiteral("品牌"))
                    && save(QStringLiteral("brov"), 56, 25, globe, QStringLiteral("门户"))
                    && save(QStringLiteral("scan_download"), 80, 25, download, QStringLiteral("下载"));
    return ok ? 0 : 1;
}
