/*
 * Turns a code value into a barcode by running zint as a separate process, keeping the SVG it
 * prints and drawing that SVG later. Settings come from the report's XML in read or from
 * setDesignDefaults, and both then call generateSvg, which builds the arguments, waits for the
 * process and fills the svg field. Painting on a page, in the designer and into a pixmap all goes
 * through paintBarcode, which starts no process but reads the stored SVG. After a change to the
 * code or to a zint setting, generateSvg has to run again before the drawing can follow.
 */
#include "xreportbarcodeitem.h"

#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreportitempaint_p.h"
#include "xreportoutput.h"
#include "xreportsvgbarcodereader.h"
#include "xreportunitscale.h"
#include "xreportxmlreader.h"

#include <QDebug>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTemporaryFile>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcBarcode, "talvern.report.barcode", QtWarningMsg)
}

namespace {

XReportItemRegistrar barcodeRegistrar(QStringLiteral("barcode"), [](XReportDef *def) -> XReportItem * {
    return new XReportBarcodeItem(def);
});

// One value for the whole program. generateSvg uses it for the start and again for the finish, so
// at the default a single run can block its caller for about 60 seconds, plus the last second
// after a kill.
int s_processTimeout = 30000;

// The six hex digits of a colour for the program's colour options.
QString colorDigits(const QColor &color)
{
    // QColor::name() gives "#rrggbb", so the last six characters drop the hash sign: red,
    // "#ff0000", becomes "ff0000". Any transparency is lost here.
    return color.name().right(6);
}

} // namespace

void XReportBarcodeItem::setProcessTimeout(int milliseconds)
{
    // Zero and negative values restore the default. A negative number must not reach QProcess,
    // where -1 means waiting without limit.
    s_processTimeout = milliseconds > 0 ? milliseconds : 30000;
}

int XReportBarcodeItem::processTimeout()
{
    return s_processTimeout;
}

XReportBarcodeItem::XReportBarcodeItem(XReportDef *def, QGraphicsItem *parent)
    : XReportItem(parent)
{
    // barcodeData() casts m_data without a check, so the object stored here must be an
    // XReportBarcodeData before any other method runs.
    m_data = std::make_unique<XReportBarcodeData>();
    m_data->setItemType(XReportItemData::BarcodeType);
    m_data->setTagName(QStringLiteral("barcode"));
    m_data->setReportDef(def);
}

bool XReportBarcodeItem::read(XReportXMLReader *reader)
{
    // The base class reads its part even when the reader is null; just the barcode attributes need
    // a reader.
    XReportItem::read(reader);
    if (!reader)
        return true;
    XReportBarcodeData *d = barcodeData();
    // An absent attribute leaves the field at its default, which zintArguments in turn leaves out
    // of the command for most options.
    auto intAttribute = [reader](const char *name, int &field) {
        const QString key = QLatin1String(name);
        if (reader->isAttrib(key))
            field = reader->attribToInt(key);
    };
    if (reader->isAttrib(QStringLiteral("barcodeType"))) {
        // The type may be a name or a number: "EAN13" gives 13, while "58" is taken as the number
        // 58, which is QrCode.
        const QString type = reader->attribToString(QStringLiteral("barcodeType"));
        if (type == QLatin1String("EAN") || type == QLatin1String("EAN13") || type == QLatin1String("EANX"))
            d->barcodeType = 13;
        else
            d->barcodeType = reader->attribToInt(QStringLiteral("barcodeType"));
    }
    if (reader->isAttrib(QStringLiteral("code")))
        d->valueRef().setValue(reader->attribToString(QStringLiteral("code")));
    intAttribute("heightFactor", d->heightRatio);
    // Both names fill the same field, so heightRatio wins when an element carries the two.
    intAttribute("heightRatio", d->heightRatio);
    intAttribute("whiteSpace", d->whiteSpace);
    intAttribute("borderType", d->borderType);
    intAttribute("borderWidth", d->borderWidth);
    intAttribute("rotation", d->rotation);
    intAttribute("cols", d->columns);
    intAttribute("vers", d->version);
    intAttribute("secure", d->securityLevel);
    intAttribute("mode", d->mode);
    reader->readColor(QStringLiteral("foreColor"), d->foreColor);
    reader->readColor(QStringLiteral("backColor"), d->backColor);
    if (reader->isAttrib(QStringLiteral("scale")))
        d->scale = reader->attribToDouble(QStringLiteral("scale"));
    if (reader->isAttrib(QStringLiteral("primary")))
        d->primaryMessage = reader->attribToString(QStringLiteral("primary"));
    if (reader->isAttrib(QStringLiteral("showText")))
        d->showText = reader->attribToBool(QStringLiteral("showText"));

    // Reading the text moves the reader on to the end of the element, so the attributes have to be
    // taken before it.
    d->setText(reader->readElementText(QXmlStreamReader::IncludeChildElements));
    // Comes last because the arguments depend on all the settings read above. The result is not
    // passed on: read returns true even if no symbol could be made.
    generateSvg();
    return true;
}

QVariant XReportBarcodeItem::code() const
{
    return m_data->value().value();
}

bool XReportBarcodeItem::isEmpty() const
{
    return code().toString().isEmpty();
}

// Options at their neutral value are left out, so zint applies its own defaults. Each option is
// one list entry and no shell is involved, so spaces in a code need no quoting. With default
// settings and the code 503102187159 the list is --barcode=13, --direct, --filetype=svg,
// --data=503102187159.
QStringList XReportBarcodeItem::zintArguments(const QString &dataFile) const
{
    const XReportBarcodeData *d = barcodeData();
    QStringList args;
    args << QStringLiteral("--barcode=%1").arg(d->barcodeType);
    // zint 2.6 and later write SVG to standard output this way.
    args << QStringLiteral("--direct") << QStringLiteral("--filetype=svg");
    if (d->heightRatio != 0)
        args << QStringLiteral("--height=%1").arg(d->heightRatio);
    if (d->whiteSpace != 0)
        args << QStringLiteral("--whitesp=%1").arg(d->whiteSpace);
    if (d->borderType == 1)
        args << QStringLiteral("--bind");
    if (d->borderType == 2)
        args << QStringLiteral("--box");
    if (d->borderType > 0)
        args << QStringLiteral("--border=%1").arg(d->borderWidth);
    if (d->foreColor != QColor(Qt::black))
        args << QStringLiteral("--fg=%1").arg(colorDigits(d->foreColor));
    if (d->backColor != QColor(Qt::white))
        args << QStringLiteral("--bg=%1").arg(colorDigits(d->backColor));
    if (d->barcodeType == MaxiCode)
        args << QStringLiteral("--scale=10");
    if (d->rotation != 0)
        args << QStringLiteral("--rotate=%1").arg(d->rotation);
    if (d->columns != 0)
        args << QStringLiteral("--cols=%1").arg(d->columns);
    if (d->version != 0)
        args << QStringLiteral("--vers=%1").arg(d->version);
    if (d->securityLevel != 0)
        args << QStringLiteral("--secure=%1").arg(d->securityLevel);
    if (!d->primaryMessage.isEmpty())
        args << QStringLiteral("--primary=%1").arg(d->primaryMessage);
    if (d->mode != 0)
        args << QStringLiteral("--mode=%1").arg(d->mode);
    if (d->barcodeType == QrCode)
        args << QStringLiteral("--input=%1").arg(dataFile);
    else
        args << QStringLiteral("--data=%1").arg(code().toString());
    return args;
}

QString XReportBarcodeItem::zintProgram() const
{
    // Without a definition or a folder the bare name is used. A folder is given without a closing
    // slash: "/opt/tools" gives "/opt/tools/zint".
    const XReportDef *def = m_data->reportDef();
    const QString folder = def ? def->zintPath() : QString();
    return folder.isEmpty() ? QStringLiteral("zint") : folder + QStringLiteral("/zint");
}

bool XReportBarcodeItem::generateSvg()
{
    XReportBarcodeData *d = barcodeData();
    // An empty code starts no process, and clearing the SVG keeps the previous symbol from staying
    // behind.
    if (isEmpty()) {
        d->svg.clear();
        return false;
    }

    // A QR code's data goes through a file of this run only (it may hold
    // any text); the file is removed when the run is over.
    QTemporaryFile dataFile(QDir::tempPath() + QStringLiteral("/barcodetext_XXXXXX.txt"));
    if (d->barcodeType == QrCode) {
        const QByteArray bytes = code().toString().toUtf8();
        // The flush matters because another process reads the file: bytes still in Qt's buffer
        // would be missing there.
        if (!dataFile.open() || dataFile.write(bytes) != bytes.size() || !dataFile.flush()) {
            qWarning("Barcode: cannot write the data file %s", qPrintable(dataFile.fileName()));
            d->svg.clear();
            return false;
        }
    }

    const QStringList args = zintArguments(dataFile.fileName());
    qCDebug(lcBarcode, "zint %s", qPrintable(args.join(QLatin1Char(' '))));

    QProcess process;
    process.start(zintProgram(), args, QIODevice::ReadOnly);
    if (!process.waitForStarted(s_processTimeout)) {
        qWarning("Barcode: cannot start %s: %s", qPrintable(zintProgram()), qPrintable(process.errorString()));
        d->svg.clear();
        // The definition is told of a failed start but not of a timeout, where the program was
        // found and ran.
        if (XReportDef *def = d->reportDef())
            def->notifyZintNotFound();
        return false;
    }
    if (!process.waitForFinished(s_processTimeout)) {
        qWarning("Barcode: %s did not finish in time", qPrintable(zintProgram()));
        process.kill();
        // Gives the killed process up to a second to end before the local QProcess is destroyed.
        process.waitForFinished(1000);
        d->svg.clear();
        return false;
    }
    d->svg = process.readAllStandardOutput();
    // With nothing on standard output the error text is kept instead. True therefore says that the
    // run ended, not that svg holds a symbol.
    if (d->svg.isEmpty())
        d->svg = process.readAllStandardError();
    return true;
}

void XReportBarcodeItem::updateValue(XReportOutput *output, XReportEvaluator *evaluator)
{
    // Static and file items keep the value and symbol they already have, so a repeated item does
    // not start zint again from here.
    const int type = m_data->resourceType();
    if (type == XReportItemData::Static || type == XReportItemData::File)
        return;
    if (evaluator)
        evaluator->evaluateBarcodeItem(this);
    XReportItem::updateValue(output, evaluator);
}

void XReportBarcodeItem::paintBarcode(QPainter *painter, const QRectF &rect)
{
    const XReportBarcodeData *d = barcodeData();
    // An empty code is tested besides the SVG, so nothing is drawn for an item without a value.
    if (!painter || isEmpty() || d->barcodeType == MaxiCode)
        return;
    // zint already draws the symbol turned by the rotation it was given.
    XReportSvgBarcodeReader reader(painter, d->svg, rect);
    reader.paint(d->showText);
}

void XReportBarcodeItem::renderTo(XReportOutput *output, const QPointF &pos)
{
    if (!output)
        return;
    const XReportUnitScale &scale = output->scale();
    // The position is added in millimetres and then converted: pos (10, 20) and an item at (5, 5)
    // give the pixel point for (15, 25) mm.
    const QRectF rect(scale.mmToPixelPoint(pos + m_data->position()), scale.mmToPixelSize(m_data->size()));
    // Outputs without a painter skip the drawing but still receive renderItem.
    if (QPainter *painter = XReportItemPaint::painterFor(output))
        paintBarcode(painter, rect);
    output->renderItem(this, rect);
}

QPixmap XReportBarcodeItem::toPixmap(const QSize &size)
{
    QPixmap pixmap(size);
    // A new QPixmap holds undefined pixels, so it is filled before the symbol is drawn over it.
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    paintBarcode(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QList<int> XReportBarcodeItem::sourceTypes() const
{
    return { XReportItemData::Static, XReportItemData::DataSource, XReportItemData::Param,
             XReportItemData::Tpl, XReportItemData::Exp };
}

void XReportBarcodeItem::setDesignDefaults()
{
    // The sample value has to be set before generateSvg, which encodes whatever value is current.
    m_data->valueRef().setValue(QStringLiteral("503102187159"));
    setSize(QSizeF(110, 50));
    generateSvg();
}

void XReportBarcodeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Item coordinates start at (0, 0), unlike the page pixels that renderTo uses.
    paintBarcode(painter, QRectF(QPointF(0, 0), size()));
}

QPixmap XReportBarcodeItem::picture(const QSize &size)
{
    return toPixmap(size);
}
