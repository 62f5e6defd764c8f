/*
 * Writes a table view as an XML spreadsheet and reads such a file into a view's model. Writing
 * builds the sheet in memory and hands it over in one piece. Reading walks the file as a stream,
 * one function per level from workbook down to cell; each must consume its element to the end, or
 * its caller would take a leftover child for the next sibling. Parse errors stay in the stream
 * reader and end all the loops, so they are tested once at the end, and rows inserted before an
 * error remain in the model.
 */
#include "excelhelper.h"

#include "savefile.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPersistentModelIndex>
#include <QRegularExpression>
#include <QTableView>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

Q_LOGGING_CATEGORY(lcSpreadsheet, "talvern.orders.spreadsheet", QtWarningMsg)

namespace ExcelHelper {

namespace {

const char SheetNamespace[] = "urn:schemas-microsoft-com:office:spreadsheet";

// Gives the model's column numbers in model order, even if the user has moved header sections; a
// view without a model gives an empty list.
QList<int> shownColumns(QTableView *view)
{
    QList<int> columns;
    const int count = view->model() ? view->model()->columnCount() : 0;
    for (int c = 0; c < count; ++c) {
        if (!view->isColumnHidden(c))
            columns.append(c);
    }
    return columns;
}

void writeRow(QXmlStreamWriter &xml, const QStringList &texts)
{
    xml.writeStartElement(QStringLiteral("Row"));
    for (const QString &text : texts) {
        xml.writeStartElement(QStringLiteral("Cell"));
        xml.writeStartElement(QStringLiteral("Data"));
        xml.writeAttribute(QStringLiteral("ss:Type"), isNumber(text) ? QStringLiteral("Number") : QStringLiteral("String"));
        xml.writeCharacters(text);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

void reportError(const char *what, const QString &fileName, const QString &error)
{
    // The three texts are filled in by one arg() call, so a "%1" inside a file name is not taken
    // for a placeholder.
    qCWarning(lcSpreadsheet).noquote() << QStringLiteral("Error: %1 %2: %3").arg(QLatin1String(what), fileName, error);
}

// The text of the first Data of a Cell.
QString readCell(QXmlStreamReader &xml)
{
    QString text;
    bool found = false;
    // A cell without Data yields an empty text, which keeps the cells after it in their columns.
    // The loop goes on after the first Data so that the whole Cell is consumed.
    while (xml.readNextStartElement()) {
        if (!found && xml.name() == QLatin1String("Data")) {
            // Formatting elements inside Data would be an error by default; this way their text is
            // joined to the rest.
            text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            found = true;
        } else {
            xml.skipCurrentElement();
        }
    }
    return text;
}

QStringList readRow(QXmlStreamReader &xml)
{
    QStringList cells;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Cell"))
            cells.append(readCell(xml));
        else
            xml.skipCurrentElement();
    }
    return cells;
}

// Where the rows go: cells are matched to the shown columns by position. With column 1 of four
// hidden, the columns are 0, 2, 3 and the second cell of a row lands in column 2. The start row is
// the model's row count before reading.
struct Target {
    QAbstractItemModel *model;
    QList<int> columns;
    int startRow;
    bool hasHeader;
};

void readTable(QXmlStreamReader &xml, const Target &target)
{
    int position = target.startRow;
    bool first = true;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Row")) {
            xml.skipCurrentElement();
            continue;
        }
        const QStringList cells = readRow(xml);
        // A row cut short by a parse error is left out rather than inserted half filled.
        if (xml.hasError())
            return;
        if (first && target.hasHeader) {
            first = false;
            continue;
        }
        first = false;
        // When the model refuses a row, the position stays, so the next one is tried at the same
        // place.
        if (!target.model->insertRow(position))
            continue;
        // The cells are set through persistent indexes, which follow the
        // row should a sorting view move it while it is filled.
        QList<QPersistentModelIndex> indexes;
        for (int column : target.columns)
            indexes.append(QPersistentModelIndex(target.model->index(position, column)));
        ++position;
        // Surplus cells are ignored, and columns without a cell keep what the model gave the new
        // row.
        for (int i = 0; i < cells.size() && i < indexes.size(); ++i) {
            if (indexes.at(i).isValid())
                target.model->setData(indexes.at(i), cells.at(i), Qt::EditRole);
        }
    }
}

void readWorkbook(QXmlStreamReader &xml, const Target &target)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Worksheet")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Table"))
                readTable(xml, target);
            else
                xml.skipCurrentElement();
        }
    }
}

} // namespace

bool isNumber(const QString &text)
{
    // Refuses forms a spreadsheet would rewrite, such as "007", "+5", ".5" or "1.", so they stay
    // texts.
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.([0-9]+))?([eE][+-]?[0-9]+)?$"));
    const QRegularExpressionMatch match = plain.match(text);
    if (!match.hasMatch())
        return false;
    // Counts significant digits without sign, point and exponent: "0.00120" gives "000120", then
    // "120", then "12", so 2 digits. A 16-digit number such as 1234567890123456 stays a text,
    // because a double-based cell could change its last digits.
    QString digits = match.captured(1) + match.captured(3);
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.size() > 15)
        return false;
    bool ok = false;
    // The pattern puts no limit on the exponent: "1e999" matches but overflows a double, so it
    // becomes a String.
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

bool write(QTableView *view, const QString &fileName, bool withHeader)
{
    QAbstractItemModel *model = view->model();
    const QList<int> columns = shownColumns(view);

    // The sheet is made in memory and then written whole: the stream writer
    // does not notice a write that got only part of its bytes onto the disk.
    QByteArray sheet;
    QXmlStreamWriter xml(&sheet);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Workbook"));
    xml.writeAttribute(QStringLiteral("xmlns"), QLatin1String(SheetNamespace));
    // Attributes without a prefix belong to no namespace, so the same namespace is bound twice: as
    // the default for the elements and as "ss" for attributes such as ss:Type.
    xml.writeAttribute(QStringLiteral("xmlns:ss"), QLatin1String(SheetNamespace));
    xml.writeStartElement(QStringLiteral("Worksheet"));
    xml.writeAttribute(QStringLiteral("ss:Name"), QStringLiteral("Sheet1"));
    xml.writeStartElement(QStringLiteral("Table"));

    if (withHeader && model) {
        QStringList texts;
        for (int column : columns)
            texts.append(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        writeRow(xml, texts);
    }
    // Without a model the file is still written, with an empty table.
    const int rows = model ? model->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        QStringList texts;
        for (int column : columns)
            texts.append(model->index(row, column).data(Qt::DisplayRole).toString());
        writeRow(xml, texts);
    }
    // Also closes the Table, Worksheet and Workbook elements that are still open.
    xml.writeEndDocument();

    QString why;
    if (!Toolkit::writeWholeFile(fileName, sheet, &why)) {
        reportError("Cannot write file", fileName, why);
        return false;
    }
    return true;
}

bool read(QTableView *view, const QString &fileName, bool hasHeader)
{
    QAbstractItemModel *model = view->model();
    if (!model) {
        reportError("Cannot read file", fileName, QStringLiteral("the view has no model"));
        return false;
    }
    // The row count is taken before anything is inserted, so new rows start behind the existing
    // ones.
    const Target target{model, shownColumns(view), model->rowCount(), hasHeader};

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        reportError("Cannot read file", fileName, file.errorString());
        return false;
    }

    QXmlStreamReader xml(&file);
    if (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Workbook"))
            readWorkbook(xml, target);
        else
            xml.raiseError(QStringLiteral("Not a Workbook file"));
    }
    file.close();

    // Also catches an empty file, which the reader reports as a premature end, and a root other
    // than Workbook, raised as an error above.
    if (xml.hasError()) {
        reportError("Failed to parse file", fileName, xml.errorString());
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        reportError("Cannot read file", fileName, file.errorString());
        return false;
    }
    return true;
}

}
