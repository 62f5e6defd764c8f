/*
 * Gets a picture from embedded text, a file, a download, a data value or a report parameter, and
 * places it in the report. read() takes the settings and at once loads sources that need no data
 * row; for the others updateValue() calls the evaluator, and refreshContent() repeats the load.
 * loadImage() leaves its result either in the pixmap or, for SVG, in svgData with the pixmap null.
 * renderTo() draws in the rectangle found by pictureRect(), while toHtml() embeds the pixmap as
 * PNG. Pictures that need decoding go through readLimited(), which enforces the size limit.
 */
#include "xreportimageitem.h"

#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreporthttpclient.h"
#include "xreportitempaint_p.h"
#include "xreportoutput.h"
#include "xreportpageoption.h"
#include "xreportunitscale.h"
#include "xreportutils.h"
#include "xreportxmlreader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>

Q_LOGGING_CATEGORY(lcReportImage, "talvern.report.image", QtWarningMsg)

namespace {

XReportItemRegistrar imageRegistrar(QStringLiteral("image"), [](XReportDef *def) -> XReportItem * {
    return new XReportImageItem(def);
});

// The most pixels a picture of a report may have. A picture's header is read
// first: a small file can announce a huge picture, whose decoding would take
// gigabytes and hold the run for seconds.
constexpr qint64 MaxImagePixels = 50LL * 1000 * 1000;

// The picture the reader holds; a null pixmap when there is none, when its
// header tells no size or a size over the limit (then nothing is decoded).
QPixmap readLimited(QImageReader &reader)
{
    const QSize size = reader.size();
    // The product is formed in 64 bits, as 50000 by 50000 is 2.5 thousand million and would
    // overflow an int. A picture of 8000 by 6000 has 48 million pixels and passes, while 10000 by
    // 6000 is refused.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > MaxImagePixels) {
        qCDebug(lcReportImage) << "picture refused, size" << size;
        return QPixmap();
    }
    QImage image;
    if (!reader.read(&image))
        return QPixmap();
    return QPixmap::fromImage(image);
}

QPixmap pixmapFromFile(const QString &path)
{
    if (path.isEmpty())
        return QPixmap();
    // A file that is missing or not a picture reports no valid size, so the result is a null
    // pixmap.
    QImageReader reader(path);
    return readLimited(reader);
}

} // namespace

XReportImageItem::XReportImageItem(XReportDef *def, QGraphicsItem *parent)
    : XReportItem(parent)
{
    m_data = std::make_unique<XReportImageData>();
    m_data->setItemType(XReportItemData::ImageType);
    m_data->setTagName(QStringLiteral("image"));
    m_data->setReportDef(def);
    imageData()->format = Binary;
}

bool XReportImageItem::read(XReportXMLReader *reader)
{
    XReportItem::read(reader);
    if (!reader)
        return true;
    XReportImageData *d = imageData();
    if (reader->isAttrib(QStringLiteral("aspectRatio"))) {
        // A name other than these three leaves the mode unchanged.
        const QString mode = reader->attribToString(QStringLiteral("aspectRatio"));
        if (mode == QLatin1String("keep"))
            d->aspectRatioMode = Qt::KeepAspectRatio;
        else if (mode == QLatin1String("expand"))
            d->aspectRatioMode = Qt::KeepAspectRatioByExpanding;
        else if (mode == QLatin1String("ignore"))
            d->aspectRatioMode = Qt::IgnoreAspectRatio;
    }
    // Any text other than "smooth" selects mode 0, in which the painter does the scaling.
    if (reader->isAttrib(QStringLiteral("transformMode")))
        d->transformMode = reader->attribToString(QStringLiteral("transformMode")) == QLatin1String("smooth") ? 1 : 0;
    if (reader->isAttrib(QStringLiteral("format"))) {
        const QString format = reader->attribToString(QStringLiteral("format"));
        // Each format can be given by name or by number; an unknown one keeps the format set
        // before, which the constructor makes Binary.
        if (format == QLatin1String("bin") || format == QLatin1String("0"))
            d->format = Binary;
        else if (format == QLatin1String("b64") || format == QLatin1String("1"))
            d->format = Base64;
        else if (format == QLatin1String("svg") || format == QLatin1String("2"))
            d->format = Svg;
    }
    if (reader->isAttrib(QStringLiteral("htmlAlign"))) {
        switch (reader->attribToInt(QStringLiteral("htmlAlign"))) {
        case 1: d->alignment = Qt::AlignHCenter; break;
        case 2: d->alignment = Qt::AlignRight; break;
        default: d->alignment = Qt::AlignLeft; break;
        }
    }
    if (reader->isAttrib(QStringLiteral("htmlWidth")))
        d->htmlWidth = reader->attribToString(QStringLiteral("htmlWidth")).toLatin1();
    if (reader->isAttrib(QStringLiteral("htmlHeight")))
        d->htmlHeight = reader->attribToString(QStringLiteral("htmlHeight")).toLatin1();
    d->alignment = int(reader->readAlignment());

    // Reading the text moves the reader to the element's end, so every attribute has to be read
    // before this.
    d->setText(reader->readElementText(QXmlStreamReader::IncludeChildElements));

    // These sources are known without a data row. For Static and File this is the load that
    // counts, because updateValue() returns early for them.
    switch (d->resourceType()) {
    case XReportItemData::Static:
    case XReportItemData::File:
    case XReportItemData::Param:
    case XReportItemData::Url:
        loadImage();
        break;
    default:
        break;
    }
    return true;
}

void XReportImageItem::loadFromBytes(const QByteArray &bytes)
{
    XReportImageData *d = imageData();
    // The old picture goes first, so empty or unreadable bytes leave a null pixmap and not the
    // previous picture.
    d->pixmap = QPixmap();
    if (bytes.isEmpty())
        return;
    QBuffer buffer;
    // The data must be set before opening, since QBuffer refuses new data while it is open.
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return;
    QImageReader reader(&buffer);
    d->pixmap = readLimited(reader);
}

void XReportImageItem::loadFromUrl(const QString &url)
{
    XReportHttpClient client;
    client.download(url);
    // After a failed download the pixmap is not touched here; loadImage() has already cleared it,
    // so the item ends up without a picture.
    if (client.errorCode() == XReportHttpClient::NoError)
        loadFromBytes(client.data());
    client.clearData();
}

// Returns false only when the text of a Base64 or SVG file can't be read. A picture that can't be
// decoded still gives true, so callers have to look at the pixmap to know whether there is one.
bool XReportImageItem::loadImage()
{
    XReportImageData *d = imageData();
    d->pixmap = QPixmap();
    switch (d->resourceType()) {
    case XReportItemData::Static:
        // SVG is kept as markup. Any other static text is taken as Base64, even when the format is
        // Binary.
        if (d->format == Svg)
            d->svgData = d->text().toUtf8();
        else
            loadFromBytes(QByteArray::fromBase64(d->text().toLatin1()));
        // The text is used up by the load: from here on the pixmap or svgData holds the only copy.
        d->setText(QString());
        break;

    case XReportItemData::File:
    case XReportItemData::FileFromDs: {
        // File takes its path from the item's text, FileFromDs from the current value.
        const QString source = d->resourceType() == XReportItemData::File
            ? d->text() : d->value().value().toString();
        const QString path = XReportUtils::expandedPath(source);
        // The expanded path replaces the value, so later readers of the value see the path that
        // was opened.
        d->valueRef().setValue(path);
        // A Binary file is itself the picture. The other two formats are text files, holding
        // either Base64 or SVG markup.
        if (d->format == Binary) {
            d->pixmap = pixmapFromFile(path);
        } else {
            QString content;
            if (!XReportUtils::fileToString(path, content))
                return false;
            if (d->format == Base64)
                loadFromBytes(QByteArray::fromBase64(content.toLatin1()));
            else
                d->svgData = content.toUtf8();
        }
        break;
    }

    case XReportItemData::DataSource: {
        XReportFieldValue &value = d->valueRef();
        // The decoded bytes go back into the value as a QByteArray, which leads a Base64 picture
        // into the byte array branch below.
        if (d->format == Base64)
            value.setValue(QByteArray::fromBase64(value.value().toByteArray()));
        if (d->format == Svg) {
            d->svgData = value.value().toByteArray();
            value.setValue(QVariant());
        } else if (value.value().type() == QVariant::ByteArray) {
            loadFromBytes(value.value().toByteArray());
        } else {
            // What remains is a value that carries a pixmap; any type that can't be converted to
            // one gives a null pixmap.
            d->pixmap = value.value().value<QPixmap>();
        }
        break;
    }

    case XReportItemData::Url:
        loadFromUrl(d->text());
        break;
    case XReportItemData::UrlFromDs:
        loadFromUrl(d->value().value().toString());
        break;

    case XReportItemData::Param: {
        XReportDef *def = d->reportDef();
        // The item's text is the parameter's name. An unknown name leaves the pixmap null and
        // still counts as success.
        if (!def || !def->parameters().contains(d->text()))
            break;
        const QVariant parameter = def->parameters().value(d->text());
        // A string parameter is a file path and is used as it stands, without the expansion that
        // File sources get.
        if (parameter.type() == QVariant::String) {
            d->pixmap = pixmapFromFile(parameter.toString());
        } else if (parameter.type() == QVariant::Pixmap) {
            d->pixmap = parameter.value<QPixmap>();
        }
        break;
    }

    default:
        break;
    }
    return true;
}

void XReportImageItem::updateValue(XReportOutput *output, XReportEvaluator *evaluator)
{
    const int type = m_data->resourceType();
    // The pictures of these types don't depend on a row and were loaded by read().
    if (type == XReportItemData::Static || type == XReportItemData::File)
        return;
    if (evaluator)
        evaluator->evaluateImageItem(this);
    XReportItem::updateValue(output, evaluator);
}

void XReportImageItem::refreshContent()
{
    loadImage();
}

QList<int> XReportImageItem::sourceTypes() const
{
    return { XReportItemData::Static, XReportItemData::DataSource, XReportItemData::FileFromDs,
             XReportItemData::File, XReportItemData::UrlFromDs, XReportItemData::Url,
             XReportItemData::Param };
}

// Works in device units with two sizes: the picture is scaled to the designed size, then aligned
// within the current size, which may differ. A 200 by 100 pixmap in a designed size of 100 by 100
// becomes 100 by 50 when the ratio is kept; with a frame of 100 by 100 and vertical centring it
// moves down by 25.
QRectF XReportImageItem::pictureRect(XReportOutput *output, const QPointF &pos) const
{
    const XReportImageData *d = imageData();
    const XReportUnitScale &scale = output->scale();
    const QPointF topLeft = scale.mmToPixelPoint(pos + d->position());
    const QSizeF frame = scale.mmToPixelSize(currentSizeMM());
    const QSizeF designed = scale.mmToPixelSize(d->size());
    // A null pixmap, as with SVG, has size 0 by 0, for which scaled() returns the designed size
    // unchanged.
    const QSizeF picture = QSizeF(d->pixmap.size()).scaled(designed, Qt::AspectRatioMode(d->aspectRatioMode));

    double x = topLeft.x();
    double y = topLeft.y();
    // Alignment only shares out spare room. A picture as wide as the frame or wider starts at the
    // left edge, and without a centre or right flag it stays there too.
    if (frame.width() > picture.width()) {
        if (d->alignment & Qt::AlignHCenter)
            x += (frame.width() - picture.width()) / 2.0;
        else if (d->alignment & Qt::AlignRight)
            x += frame.width() - picture.width();
    }
    if (frame.height() > picture.height()) {
        if (d->alignment & Qt::AlignVCenter)
            y += (frame.height() - picture.height()) / 2.0;
        else if (d->alignment & Qt::AlignBottom)
            y += frame.height() - picture.height();
    }
    // Pinning overrides the horizontal alignment: on a page 210 wide with a right margin of 10,
    // the picture's right edge lies at 200. The picture's width is subtracted after the conversion
    // because it is already in device units.
    if (d->pinToRight() && d->reportDef()) {
        const XReportPageOption &option = d->reportDef()->option();
        x = scale.mmToRealPixel(option.pageWidth() - option.rightMargin()) - picture.width();
    }
    return QRectF(QPointF(x, y), picture);
}

void XReportImageItem::renderTo(XReportOutput *output, const QPointF &pos)
{
    if (!output)
        return;
    XReportImageData *d = imageData();
    const QRectF rect = pictureRect(output, pos);
    if (QPainter *painter = XReportItemPaint::painterFor(output)) {
        // SVG has no pixmap and is not drawn here; it is left to renderItem() below.
        if (d->format != Svg) {
            // With a painter, an item without a picture ends here and renderItem() is not called
            // for it.
            if (d->pixmap.isNull())
                return;
            if (d->transformMode == 1) {
                // The pixmap is scaled beforehand with smooth filtering and then drawn at its own
                // size. As rect already follows the aspect ratio mode, scaling with the same mode
                // again changes the size by rounding at most.
                const QPixmap scaled = d->pixmap.scaled(rect.size().toSize(),
                                                        Qt::AspectRatioMode(d->aspectRatioMode),
                                                        Qt::SmoothTransformation);
                painter->drawPixmap(rect.topLeft(), scaled);
            } else {
                painter->drawPixmap(rect, d->pixmap, QRectF(d->pixmap.rect()));
            }
        }
    }
    output->renderItem(this, rect);
}

// The result is PNG whatever the picture's source format was, matching the data type that toHtml()
// writes.
QByteArray XReportImageItem::toBase64() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imageData()->pixmap.save(&buffer, "PNG");
    return bytes.toBase64();
}

QByteArray XReportImageItem::toHtml() const
{
    const XReportImageData *d = imageData();
    // An HTML comment with the item's id takes the place of the missing picture, so the output
    // stays valid.
    if (d->pixmap.isNull())
        return QStringLiteral("<!-- Invalid image. Item ID: %1 -->").arg(id()).toLatin1();
    QByteArray html("<div style=\"margin-top: 10px; margin-bottom: 10px;\" align=\"{IMG_ALIGN}\">"
                    "<img src=\"data:image/png;base64,{IMG_BASE64}\" {IMG_WIDTH} {IMG_HEIGHT}/></div>");
    // An alignment without a horizontal flag keeps this value.
    QByteArray align("left");
    if (d->alignment & Qt::AlignLeft)
        align = "left";
    else if (d->alignment & Qt::AlignHCenter)
        align = "center";
    else if (d->alignment & Qt::AlignRight)
        align = "right";
    html.replace("{IMG_ALIGN}", align);
    // Base64 text contains no braces, so the replacements that follow can't match inside the
    // picture data.
    html.replace("{IMG_BASE64}", toBase64());
    // An empty size removes the placeholder and with it the whole attribute; a stored "50%" gives
    // width="50%".
    html.replace("{IMG_WIDTH}", d->htmlWidth.isEmpty() ? QByteArray() : "width=\"" + d->htmlWidth + "\"");
    html.replace("{IMG_HEIGHT}", d->htmlHeight.isEmpty() ? QByteArray() : "height=\"" + d->htmlHeight + "\"");
    return html;
}

void XReportImageItem::setDesignDefaults()
{
    setSize(QSizeF(60, 60));
}

void XReportImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const XReportImageData *d = imageData();
    const QRectF rect(QPointF(0, 0), size());
    if (!d->pixmap.isNull()) {
        // In the designer the picture is fitted to the item and drawn from the top left corner,
        // without regard to alignment.
        const QSizeF picture = QSizeF(d->pixmap.size()).scaled(rect.size(), Qt::AspectRatioMode(d->aspectRatioMode));
        painter->drawPixmap(QRectF(rect.topLeft(), picture), d->pixmap, QRectF(d->pixmap.rect()));
        return;
    }
    const int type = d->resourceType();
    // These SVG items never have a pixmap, so they stay blank here and don't show the hatched
    // placeholder.
    if (d->format == Svg && (type == XReportItemData::Static || type == XReportItemData::File))
        return;
    painter->setPen(Qt::gray);
    painter->setBrush(QBrush(Qt::gray, Qt::BDiagPattern));
    painter->drawRect(rect);
    painter->setFont(QFont(QStringLiteral("Arial"), 8));
    painter->drawText(rect, Qt::AlignCenter,
                      QCoreApplication::translate("XReportImageItem", "IMAGE (%1)").arg(d->text()));
}

// The requested size is ignored, so callers have to scale the picture themselves.
QPixmap XReportImageItem::picture(const QSize &)
{
    return image();
}
