/*
 * Streams a report as markup in one pass. beginSection() opens or continues a section,
 * renderItem() queues its items by position, and endSection() walks the queue and calls the writer
 * methods of the concrete markup. begin() has the head written and decides where the body goes;
 * end() adds the collected CSS and commits the document, its CSS file and its pictures as one set.
 * The writers share one document stream whose target changes from a string to a file, and to a
 * discarding device when no document could be opened, so they can go on writing after a failure.
 */
#include "xreportmarkupoutput.h"

#include "xreportdirector.h"
#include "xreportitem.h"
#include "xreportsection.h"
#include "xreportutils.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <QLoggingCategory>

#include <sys/stat.h>

namespace {
Q_LOGGING_CATEGORY(lcMarkup, "talvern.report.markup", QtWarningMsg)
}

namespace {

// Item kinds that the markup writes no cell for.
bool isIgnoredKind(int type)
{
    switch (type) {
    case 0x20000:
    case XReportItemData::LineType:
    case XReportItemData::RectType:
    case XReportItemData::EllipseType:
    case XReportItemData::CrossTabType:
    case XReportItemData::TableType:
    case 0x2000c:
        return true;
    // Other kinds get a cell, which endSection() leaves without content when it has no writer for
    // them.
    default:
        return false;
    }
}

} // namespace

XReportMarkupLanguageOutput::XReportMarkupLanguageOutput(QObject *parent)
    : XReportOutput(parent)
{
    setOutputType(NullOutput);
    setRenderingMode(1);
    setCustomSectionRendering(false);
}

XReportMarkupLanguageOutput::~XReportMarkupLanguageOutput()
{
    // A document that was not finished is dropped with its files.
    dropDocument();
}

bool XReportMarkupLanguageOutput::setup()
{
    m_firstSection = true;
    m_repeatCount = 0;
    m_imageCounter = 0;
    m_writeFailed = false;
    // The document and its CSS file can be made where they go.
    WholeFile::Set probe;
    if (!probe.add(fileName())) {
        setWriteError(writeErrorText(fileName(), probe.reason()));
        return false;
    }
    if (!m_cssFile.isEmpty()) {
        QString href;
        // end() asks cssTarget() again, so the path tried here is the one written there.
        const QString css = cssTarget(&href);
        if (!probe.add(css)) {
            setWriteError(writeErrorText(css, probe.reason()));
            return false;
        }
    }
    return true;
}

void XReportMarkupLanguageOutput::cleanup()
{
}

void XReportMarkupLanguageOutput::newPage()
{
}

void XReportMarkupLanguageOutput::begin()
{
    m_styles.clear();
    // Writers can add raw CSS through styles() during the run; it comes before the registered
    // rules, which end() appends.
    m_stylesStream.setString(&m_stylesText, QIODevice::ReadWrite);
    m_stylesStream.seek(m_stylesText.size());
    m_firstSection = true;
    m_head.clear();
    // The head goes to a string first because its CSS placeholder has to be replaced before the
    // text reaches a file.
    m_documentStream.setString(&m_head, QIODevice::WriteOnly);
    writeHeader();
    m_documentStream.flush();
    openDocument();
}

QTextCodec *XReportMarkupLanguageOutput::documentCodec()
{
    const QByteArray name = option().encoding().toLatin1();
    // No encoding set means UTF-8, and a name Qt does not know falls back to the locale's codec
    // instead of null.
    QTextCodec *codec = QTextCodec::codecForName(name.isEmpty() ? QByteArray("UTF-8") : name);
    return codec ? codec : QTextCodec::codecForLocale();
}

QString XReportMarkupLanguageOutput::cssTarget(QString *href) const
{
    const QFileInfo output(fileName());
    QString css = m_cssFile;
    // With "@" and the output "/out/list.v2.html" the file is "/out/list.css", as baseName() stops
    // at the first dot.
    if (css == QLatin1String("@"))
        css = output.absolutePath() + QLatin1Char('/') + output.baseName() + QStringLiteral(".css");
    *href = css;
    // An absolute path, which "@" gives too, is linked as a file URL. A relative one is linked as
    // it stands but written relative to the document: "css/a.css" for "/out/r.html" goes to
    // "/out/css/a.css".
    if (QFileInfo(css).isAbsolute()) {
        *href = QUrl::fromLocalFile(css).toString();
        return css;
    }
    return output.absoluteDir().filePath(css);
}

void XReportMarkupLanguageOutput::openDocument()
{
    // Clears what a run without end() left behind and takes the stream off m_head. The head's text
    // survives this and is placed below.
    dropDocument();
    m_files = std::make_unique<WholeFile::Set>();
    m_file = m_files->add(fileName());
    if (!m_file) {
        qWarning("Cannot write the document %s", qPrintable(fileName()));
        m_writeFailed = true;
        setWriteError(writeErrorText(fileName(), m_files->reason()));
        m_files.reset();
        // The writers still call document(); their text is swallowed here, and finishDocument()
        // returns false because there is no set.
        m_documentStream.setDevice(&m_discard);
        return;
    }
    // The new file will replace the old one, so earlier copies would be lost if they were not
    // carried over.
    if (m_hasDocument) {
        // Another copy of the run: the document so far comes first.
        QFile previous(fileName());
        if (previous.open(QIODevice::ReadOnly)) {
            while (!previous.atEnd())
                m_file->write(previous.read(1 << 20));
        }
    }

    if (m_cssFile.isEmpty() && m_head.contains(m_cssPlaceholder)) {
        // The CSS goes into the head and is known at the end only: the body
        // waits in a file of its own beside the document.
        m_body = m_files->scratch(fileName());
        if (m_body) {
            // The scratch file is UTF-8 whatever the document's encoding, so it can hold any
            // character; finishDocument() converts it if needed.
            m_documentStream.setDevice(m_body);
            m_documentStream.setCodec("UTF-8");
        } else {
            m_documentStream.setString(&m_bodyText, QIODevice::WriteOnly);
        }
        // m_head stays filled on this path: finishDocument() takes a non-empty head as the sign
        // that head and body still have to be joined. The path below empties it.
        return;
    }

    QString head = m_head;
    if (!m_cssFile.isEmpty()) {
        QString href;
        cssTarget(&href);
        // The cssLink() of this class returns an empty string, so the placeholder just disappears
        // unless the concrete markup overrides it.
        head.replace(m_cssPlaceholder, cssLink(href));
    }
    m_head.clear();
    m_documentStream.setDevice(m_file);
    m_documentStream.setCodec(documentCodec());
    m_documentStream << head;
}

void XReportMarkupLanguageOutput::dropDocument()
{
    // setDevice() flushes buffered text into the old device, so the stream is detached while the
    // files still exist.
    m_documentStream.setDevice(nullptr);
    m_body = nullptr;
    // The files go before the folders, because rmdir() removes a folder only when it is empty.
    m_files.reset();
    m_file = nullptr;
    // Folders made for pictures that are not there.
    for (const QString &folder : qAsConst(m_madeFolders))
        QDir().rmdir(folder);
    m_madeFolders.clear();
}

bool XReportMarkupLanguageOutput::finishDocument()
{
    // Changing the device flushes the rest of the text into the document or scratch file, which
    // must happen before the body is checked and copied.
    m_documentStream.setDevice(&m_discard);
    if (!m_files)
        return false;
    if (!m_head.isEmpty()) {
        // The head waited for the CSS; the body follows it.
        QTextCodec *codec = documentCodec();
        {
            // The inner scope matters: the stream's destructor flushes the head into m_file before
            // the raw bytes of the body are written behind it. m_bodyText is empty when a scratch
            // file held the body.
            QTextStream out(m_file);
            out.setCodec(codec);
            out << m_head.replace(m_cssPlaceholder, m_stylesText) << m_bodyText;
        }
        m_head.clear();
        m_bodyText.clear();
        if (m_body) {
            // A body that did not reach its temporary file whole makes no
            // document.
            if (!m_body->writtenWhole()) {
                m_files->fail(fileName(), m_body->failure());
            } else {
                // Writing left the position at the end of the scratch file.
                m_body->seek(0);
                // 106 is the registered MIB number of UTF-8; for that encoding the bytes are
                // copied without decoding.
                if (codec->mibEnum() == 106) {
                    // The body is UTF-8 already.
                    while (!m_body->atEnd())
                        m_file->write(m_body->read(1 << 20));
                } else {
                    // A text stream reads whole characters, up to 262144 at a time here, so a
                    // multi-byte sequence is not cut between two pieces.
                    QTextStream in(m_body);
                    in.setCodec("UTF-8");
                    QTextStream out(m_file);
                    out.setCodec(codec);
                    while (!in.atEnd())
                        out << in.read(1 << 18);
                }
            }
            m_body = nullptr;
        }
    }
    // The document, its CSS file and its pictures replace the earlier files
    // only when all of them reached the disk.
    const std::unique_ptr<WholeFile::Set> files = std::move(m_files);
    // The set now belongs to this method and ends with it, whichever way the commit goes; m_file
    // would point into a set that is gone.
    m_file = nullptr;
    if (files->commit()) {
        // The folders hold committed pictures now; forgetting them keeps a later dropDocument()
        // from trying to remove them.
        m_madeFolders.clear();
        return true;
    }
    qWarning("Cannot write the document %s", qPrintable(files->failedPath()));
    m_writeFailed = true;
    setWriteError(writeErrorText(files->failedPath(), files->reason()));
    dropDocument();
    return false;
}

bool XReportMarkupLanguageOutput::savePicture(const QString &path, const QPixmap &pixmap)
{
    // Without an open document there is no set that could put the picture in place.
    if (!m_files)
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        // mkdir() makes one level only, so a missing parent folder fails the document. The mode is
        // narrowed by the process's umask.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            m_files->fail(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        m_madeFolders.append(folder);
    }
    QFile *file = m_files->add(path);
    if (!file)
        return false;
    if (!pixmap.save(file, "PNG")) {
        m_files->fail(path, tr("the picture could not be written"));
        return false;
    }
    return true;
}

void XReportMarkupLanguageOutput::renderItem(XReportItem *item, const QRectF &rect)
{
    if (!item || isIgnoredKind(item->itemType()))
        return;
    item->setOutputRect(rect);
    const QPointF pos = item->posMM();
    // Hundredths of a millimetre, with the rest cut off: items at 10.004 mm and 10.009 mm both get
    // 1000 and so share a row.
    const int x = int(pos.x() * 100);
    const int y = int(pos.y() * 100);
    // Full integers, not 16 bits: positions past 327.67 mm (wide pages,
    // tall sections) keep their order.
    const qint64 key = (qint64(y) << 32) | quint32(x);
    qCDebug(lcMarkup, "Insert item: %s x:%i y:%i itemKey:%lld", qPrintable(item->displayText()), x, y, key);
    // The vertical position comes first, so the map runs row by row and from left to right within
    // a row. An item at x 3 mm, y 12.5 mm has the key (1250, 300). The 64-bit key above serves the
    // log alone.
    const ItemKey itemKey(y, x);
    // With lower_bound() as the hint the new item goes in front of those with an equal key; a
    // plain emplace() would put it behind them.
    m_items.emplace_hint(m_items.lower_bound(itemKey), itemKey, item);
}

void XReportMarkupLanguageOutput::beginSection(XReportSection *section, XReportEvaluator *)
{
    const QString id = section ? sanitizeId(section->id()) : QString();
    // Bands with the same id that follow each other share one section and add rows to it: three in
    // a row open it once and bring m_repeatCount to 2.
    if (id == m_lastSectionId) {
        ++m_repeatCount;
    } else {
        // Closes the previous section, yet passes the one about to begin; a writer cannot learn
        // from the argument which section ends.
        if (!m_firstSection)
            writeSectionEnd(section);
        writeSectionBegin(section);
        m_repeatCount = 0;
    }
    // The row is opened before any item is known; endSection() closes it.
    writeRowBegin(section);
    m_items.clear();
    m_lastSectionId = id;
    m_firstSection = false;
}

void XReportMarkupLanguageOutput::endSection(XReportSection *section, XReportEvaluator *)
{
    int previousRow = -32000;
    int rowIndex = 0;
    bool first = true;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        XReportItem *item = it->second;
        const int row = it->first.first;
        bool startsRow = first;
        // The keys are sorted, so a greater y means a new row: items at y 0, 0 and 500 make two
        // rows.
        if (!first && row > previousRow) {
            writeRowEnd();
            writeRowBegin(section);
            ++rowIndex;
            startsRow = true;
        }
        if (startsRow) {
            // Only the first cell of a row is indented. The division drops the fraction of a
            // millimetre: 1250 becomes 12 mm before it is turned into pixels.
            const int column = it->first.second;
            if (column > 0)
                writeSpacerCell(section, rowIndex, scale().mmToPixel(column / 100));
        }
        previousRow = row;
        first = false;

        // The stream has no target yet; a writer can attach it with ensureStyle() to a new rule or
        // to the discarding device.
        QTextStream style;
        writeCellBegin(item, style);
        switch (item->itemType()) {
        case XReportItemData::LabelType:
        case XReportItemData::FieldType:
            writeTextContent(item, style);
            break;
        case XReportItemData::TextType:
            writeRichTextContent(item);
            break;
        case XReportItemData::ImageType:
            writeImageContent(item);
            break;
        case XReportItemData::BarcodeType:
            writeBarcodeContent(item);
            break;
        default:
            break;
        }
        writeCellEnd(item);
        style.flush();
    }
    // Closes the last row opened, so a section without items still gives one balanced, empty row.
    writeRowEnd();
}

void XReportMarkupLanguageOutput::end()
{
    // When no section was begun there is none to close.
    if (!m_firstSection)
        writeSectionEnd(nullptr);
    writeFooter();

    // Cells can add rules up to the last section, so the rules are written out after the body, in
    // the order of their selectors.
    for (auto it = m_styles.cbegin(); it != m_styles.cend(); ++it)
        m_stylesStream << it->first << "{" << it->second << "}" << m_lineEnd;
    m_stylesStream.flush();

    if (m_files && !m_cssFile.isEmpty()) {
        // Put in place with the document.
        QString href;
        // The CSS file is UTF-8 even when the document has another encoding.
        if (QFile *css = m_files->add(cssTarget(&href)))
            css->write(m_stylesText.toUtf8());
    }

    // From now on openDocument() copies the existing file in front of the next run's output.
    if (finishDocument())
        m_hasDocument = true;
    m_stylesText.clear();
    m_stylesStream.seek(0);
}

// The content writers do nothing here: a kind that the concrete markup does not override leaves
// its cell empty.
void XReportMarkupLanguageOutput::writeTextContent(XReportItem *, QTextStream &)
{
}

void XReportMarkupLanguageOutput::writeImageContent(XReportItem *)
{
}

void XReportMarkupLanguageOutput::writeRichTextContent(XReportItem *)
{
}

void XReportMarkupLanguageOutput::writeBarcodeContent(XReportItem *)
{
}

void XReportMarkupLanguageOutput::writeSpacerCell(XReportSection *, int, int)
{
}

void XReportMarkupLanguageOutput::exportDocuments()
{
    // Reads the file back from disk, so it must be called after end() has put the document in
    // place; the whole document is then held in memory.
    QFile written(fileName());
    if (!written.open(QIODevice::ReadOnly))
        return;
    QTextStream in(&written);
    in.setCodec(documentCodec());
    QTextDocument doc;
    doc.setHtml(in.readAll());
    const QFileInfo output(fileName());
    const QString base = output.absolutePath() + QLatin1Char('/') + output.baseName();
    QTextDocumentWriter odf(base + QStringLiteral(".odt"), "odf");
    odf.write(&doc);
    QTextDocumentWriter plain(base + QStringLiteral(".txt"), "plaintext");
    plain.write(&doc);
}

QString XReportMarkupLanguageOutput::sanitizeId(const QString &id)
{
    QString out = id;
    out.replace(QLatin1Char(' '), QLatin1Char('_'));
    return out;
}

QString XReportMarkupLanguageOutput::penStyleCss(int penStyle)
{
    switch (penStyle) {
    case Qt::SolidLine:
        return QStringLiteral("solid");
    case Qt::DashLine:
        return QStringLiteral("dashed");
    // CSS borders have no dash-dot style, so these patterns become dotted.
    case Qt::DotLine:
    case Qt::DashDotLine:
    case Qt::DashDotDotLine:
        return QStringLiteral("dotted");
    case 6:
        return QStringLiteral("double");
    default:
        return QString();
    }
}

QString XReportMarkupLanguageOutput::itemId(XReportItem *item)
{
    XReportSection *section = item->section();
    // Section "page header" and item "total" give "page_header_item_total".
    QString id = QStringLiteral("%1_item_%2").arg(sanitizeId(section ? section->id() : QString()), sanitizeId(item->id()));
    if (item->itemType() == XReportItemData::LabelType || item->itemType() == XReportItemData::FieldType) {
        // A format code can style the rows differently, so the id gets the row number, as in
        // "_row7", and each row can have a rule of its own. Without a director the number is 0.
        if (item->hasFormatCode()) {
            XReportDirector *director = item->director();
            id += QStringLiteral("_row") + QString::number(director ? director->currentRow() : 0);
        }
    }
    return id;
}

QString XReportMarkupLanguageOutput::cssLink(const QString &)
{
    return QString();
}

void XReportMarkupLanguageOutput::cleanHtml(QString &)
{
}

void XReportMarkupLanguageOutput::ensureStyle(QTextStream &stream, const QString &selector)
{
    // The first use of a selector in a run fills its rule. Later writers get the discarding device
    // and can write the same declarations without asking first.
    if (m_styles.count(selector)) {
        stream.setDevice(&m_discard);
        return;
    }
    QString &rule = m_styles[selector];
    stream.setString(&rule, QIODevice::WriteOnly | QIODevice::Append);
}
