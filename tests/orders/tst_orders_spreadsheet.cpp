// Spreadsheet files and the list view: the cell types, writing and reading
// back with hidden columns, the error lines, the export into the program
// folder and the view's rows, filter and menu.
#include "baseview.h"
#include "excelhelper.h"
#include "smalldisk.h"
#include "tempprogramdir.h"
#include "windowtesting.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDomDocument>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

// Replaces refresh() with a counter, so menuRefreshes() can tell that the menu entry reached the
// virtual method and how often.
class CountingView : public BaseView
{
    Q_OBJECT
public:
    int refreshed = 0;
public slots:
    void refresh() override { ++refreshed; }
};

namespace {

// Before main(), while the process has one thread.
const bool s_ownMounts = SmallDisk::enterOwnMountNamespace();

// A cell without a Data element gives two empty strings, because a null QDomElement answers with
// empty values.
struct Cell {
    QString type;
    QString text;
};

// The rows of the file's table as (type, text) cells.
QList<QList<Cell>> sheetRows(const QString &path, QString *rootNamespace = nullptr, QString *sheetName = nullptr)
{
    // Parses the file with QDom and not with ExcelHelper::read(), so a mistake shared by writer
    // and reader cannot cancel itself out. A file that can't be opened or parsed gives an empty
    // list and leaves the two output strings untouched, and the callers' size checks then fail.
    QList<QList<Cell>> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    QDomDocument doc;
    // The second argument turns on namespace processing. Without it localName(), namespaceURI()
    // and attributeNS() would find nothing.
    if (!doc.setContent(&file, true))
        return rows;
    const QDomElement root = doc.documentElement();
    if (rootNamespace)
        *rootNamespace = root.localName() + " " + root.namespaceURI();
    const QDomElement sheet = root.firstChildElement("Worksheet");
    if (sheetName)
        *sheetName = sheet.attributeNS("urn:schemas-microsoft-com:office:spreadsheet", "Name");
    // Only the first table of the first sheet is read. If either is missing, the chain yields a
    // null element and the loop doesn't start.
    for (QDomElement row = sheet.firstChildElement("Table").firstChildElement("Row"); !row.isNull();
         row = row.nextSiblingElement("Row")) {
        QList<Cell> cells;
        for (QDomElement cell = row.firstChildElement("Cell"); !cell.isNull(); cell = cell.nextSiblingElement("Cell")) {
            const QDomElement data = cell.firstChildElement("Data");
            cells.append({data.attributeNS("urn:schemas-microsoft-com:office:spreadsheet", "Type"), data.text()});
        }
        rows.append(cells);
    }
    return rows;
}

// Goes through all columns of the model, hidden ones included, since hiding is a matter of the
// view.
QStringList rowTexts(QAbstractItemModel *model, int row)
{
    QStringList texts;
    for (int c = 0; c < model->columnCount(); ++c)
        texts.append(model->index(row, c).data().toString());
    return texts;
}

} // namespace

// There is no shared fixture: each function builds its own view, and its own folder where it needs
// files, so they can run alone or in any order.
class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    void cellTypes_data();
    void cellTypes();
    void writeAndReadBackWithHiddenColumns();
    void exportFollowsFilterAndSort();
    void unwritablePathIsReported();
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void readErrors_data();
    void readErrors();
    void readSkipsUnknownElements();
    void toExcelWritesIntoExportAndReveals();
    void exportNamesNeverRepeat();
    void rows();
    void filterMatchesAnyColumn_data();
    void filterMatchesAnyColumn();
    void menuRefreshes();
};

// A text counts as a number only if nothing is lost when a spreadsheet turns it into one. "0012"
// would lose its zeros and "+5" its sign, so both stay text.
void TestSpreadsheet::cellTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("12") << "12" << true;
    QTest::newRow("3.5") << "3.5" << true;
    QTest::newRow("1e3") << "1e3" << true;
    QTest::newRow("negative") << "-7.25" << true;
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("zero point") << "0.05" << true;
    QTest::newRow("15 digits") << "123456789012345" << true;
    // Length alone does not decide: this has 19 digits but a single significant one, so a double
    // keeps it. The 16-digit id below has 16 significant digits, more than the 15 a double is sure
    // to hold.
    QTest::newRow("trailing zeros") << "1000000000000000000" << true;
    QTest::newRow("abc") << "abc" << false;
    QTest::newRow("12a") << "12a" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading zeros") << "0012" << false;
    QTest::newRow("16-digit id") << "2024030112345678" << false;
    QTest::newRow("long id") << "12345678901234567890" << false;
    QTest::newRow("blank around") << " 12" << false;
    QTest::newRow("plus sign") << "+5" << false;
    QTest::newRow("inf") << "inf" << false;
    QTest::newRow("nan") << "nan" << false;
    // Beyond the largest double, about 1.8e308.
    QTest::newRow("overflow") << "1e999" << false;
    QTest::newRow("thousands") << "1,000" << false;
    QTest::newRow("hex") << "0x1A" << false;
    QTest::newRow("size") << "1200x800" << false;
}

void TestSpreadsheet::cellTypes()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(ExcelHelper::isNumber(text), number);
}

void TestSpreadsheet::writeAndReadBackWithHiddenColumns()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xls");
    // The second value of each row belongs to the column hidden below and must not turn up in the
    // file.
    const QList<QStringList> rows = {{"12", "秘密", "abc", "3.5"},
                                     {"0012", "x", "", "1e3"},
                                     {"2024030112345678", "y", "12a", "-1"}};
    BaseView view;
    view.setHeaders({"数量", "隐藏", "名称", "金额"});
    for (const QStringList &row : rows)
        view.addRow(row);
    view.setColumnHidden(1, true);
    view.show();

    // With true the headers are written as a first row, so three data rows make four in the file.
    QVERIFY(ExcelHelper::write(&view, path, true));
    QString root, sheet;
    const QList<QList<Cell>> cells = sheetRows(path, &root, &sheet);
    QCOMPARE(root, QString("Workbook urn:schemas-microsoft-com:office:spreadsheet"));
    QCOMPARE(sheet, QString("Sheet1"));
    QCOMPARE(cells.size(), 4);
    // Headers are always text. An empty value is still written as a text cell, which keeps the
    // cells after it in their columns.
    const QStringList expectedTypes[] = {{"String", "String", "String"},
                                         {"Number", "String", "Number"},
                                         {"String", "String", "Number"},
                                         {"String", "String", "Number"}};
    const QStringList expectedTexts[] = {{"数量", "名称", "金额"},
                                         {"12", "abc", "3.5"},
                                         {"0012", "", "1e3"},
                                         {"2024030112345678", "12a", "-1"}};
    // The expected arrays have four entries each. The size check above returns on any other count,
    // so the index can't run past them.
    for (int r = 0; r < cells.size(); ++r) {
        QStringList types, texts;
        for (const Cell &cell : cells.at(r)) {
            types.append(cell.type);
            texts.append(cell.text);
        }
        QCOMPARE(types, expectedTypes[r]);
        QCOMPARE(texts, expectedTexts[r]);
    }
    // The XML declaration and the indentation are lost once the file is parsed, so they are
    // checked on the raw bytes.
    const QByteArray raw = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QVERIFY(raw.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QVERIFY(raw.contains("\n    <Worksheet"));

    // Reading into a view that hides the same column gives the texts back.
    BaseView back;
    back.setHeaders({"数量", "隐藏", "名称", "金额"});
    // A row that is there already shows that reading appends: one old row and three read ones make
    // four, the header row being dropped.
    back.addRow({"已有", "", "", ""});
    back.setColumnHidden(1, true);
    QVERIFY(ExcelHelper::read(&back, path, true));
    QCOMPARE(back.itemModel()->rowCount(), 4);
    QCOMPARE(rowTexts(back.itemModel(), 0), QStringList({"已有", "", "", ""}));
    for (int r = 0; r < rows.size(); ++r) {
        QStringList expected = rows.at(r);
        // The file has no cell for the hidden column, so reading has to step over it: "12", "abc",
        // "3.5" go to columns 0, 2 and 3, and column 1 stays empty.
        expected[1] = QString();
        QCOMPARE(rowTexts(back.itemModel(), r + 1), expected);
    }

    // Without dropping the header, it comes back as a row of its own.
    BaseView all;
    // Three headers for the three written columns, with none hidden.
    all.setHeaders({"a", "b", "c"});
    QVERIFY(ExcelHelper::read(&all, path, false));
    QCOMPARE(all.itemModel()->rowCount(), 4);
    QCOMPARE(rowTexts(all.itemModel(), 0), QStringList({"数量", "名称", "金额"}));
}

// The export takes what the view shows, in its order. The filter leaves numbers 2 and 3, and the
// descending sort puts 3, "门 A", before 2, "门 B". Without a header row that makes two rows.
void TestSpreadsheet::exportFollowsFilterAndSort()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.xls");
    BaseView view;
    view.setHeaders({"名称", "编号"});
    view.addRow({"门 B", "2"});
    view.addRow({"窗 A", "1"});
    view.addRow({"门 A", "3"});
    view.filter("门");
    view.sortByColumn(1, Qt::DescendingOrder);
    QVERIFY(ExcelHelper::write(&view, path, false));
    const QList<QList<Cell>> cells = sheetRows(path);
    QCOMPARE(cells.size(), 2);
    QCOMPARE(cells.at(0).at(0).text, QString("门 A"));
    QCOMPARE(cells.at(1).at(0).text, QString("门 B"));
}

void TestSpreadsheet::unwritablePathIsReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/folder/x.xls");
    BaseView view;
    view.setHeaders({"a"});
    view.addRow({"1"});
    // Has to be set before the call. It also acts as a check, since QTest fails the test when the
    // announced message does not come. The path is escaped because it contains dots, and the tail
    // accepts whatever reason the system gives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error: Cannot write file "
                                                          + QRegularExpression::escape(path) + ": .+"));
    QVERIFY(!ExcelHelper::write(&view, path, true));
    QVERIFY(!QFile::exists(path));
}

void TestSpreadsheet::fullDiskKeepsTheEarlierFile_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("freeKb");
    for (const SmallDisk::Case &c : SmallDisk::cases())
        QTest::newRow(c.name) << c.bytes << c.freeKb;
}

// A write that runs out of space must return false, keep the old content and leave nothing else
// behind.
void TestSpreadsheet::fullDiskKeepsTheEarlierFile()
{
    QFETCH(int, bytes);
    QFETCH(int, freeKb);
    QTemporaryDir dir;
    SmallDisk disk(dir.filePath("disk"), 256);
    // Where the small disk can't be mounted the test is skipped with the reason and does not fail.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.path() + "/x.xls";
    {
        // The inner block closes the file, which writes its buffer out, before the free space is
        // set.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier export");
    }
    QVERIFY(disk.leaveFree(freeKb));
    BaseView view;
    view.setHeaders({"a"});
    // The 1000 characters taken off allow for the XML around the single cell. The checks below
    // make sure that the resulting size still fits the case.
    view.addRow({QString(bytes - 1000, QLatin1Char('x'))});
    // Where there is room the sheet is larger than what is left, and on the
    // same side of 16 KB as `bytes`.
    QVERIFY(ExcelHelper::write(&view, dir.filePath("roomy.xls"), true));
    // The same view is written outside the small disk first, to learn the real size of the sheet.
    // Without this a sheet that happened to fit would make the test meaningless.
    const qint64 size = QFileInfo(dir.filePath("roomy.xls")).size();
    QVERIFY(size > freeKb * 1024);
    QCOMPARE(size > 16 * 1024, bytes > 16 * 1024);
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Error: Cannot write file " + path + ": " + SmallDisk::noSpaceText()));
    QVERIFY(!ExcelHelper::write(&view, path, true));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("an earlier export"));
    // The earlier file is the only entry, so no partial or temporary file stays next to it.
    QCOMPARE(disk.entries(), QStringList{"x.xls"});
}

void TestSpreadsheet::readErrors_data()
{
    QTest::addColumn<QByteArray>("content");   // null: no file
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("no file") << QByteArray() << "^Error: Cannot read file .*: .+" << 0;
    QTest::newRow("not a workbook") << QByteArray("<?xml version=\"1.0\"?><Book><Row/></Book>")
                                    << "^Error: Failed to parse file .*: Not a Workbook file$" << 0;
    // The first row is complete and the second is cut off. Rows are added as they are read, so one
    // is already in the view when the error is met.
    QTest::newRow("broken XML") << QByteArray("<Workbook><Worksheet><Table><Row><Cell><Data>1</Data></Cell></Row><Row>")
                                << "^Error: Failed to parse file .*: .+" << 1;
    // Empty but not null, so a file of zero bytes is created, unlike in the "no file" row.
    QTest::newRow("empty") << QByteArray("") << "^Error: Failed to parse file .*: .+" << 0;
}

void TestSpreadsheet::readErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(int, rowsAfter);
    QTemporaryDir dir;
    const QString path = dir.filePath("in.xls");
    // Null and empty differ here: a null array means that the file is not created at all.
    if (!content.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    BaseView view;
    view.setHeaders({"a", "b"});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(message));
    QVERIFY(!ExcelHelper::read(&view, path, false));
    // Rows read before the error stay.
    QCOMPARE(view.itemModel()->rowCount(), rowsAfter);
}

// Only rows inside the sheet's table count, so the one within Styles must not appear. A cell
// without Data still takes its column, which puts "b" in column 2 and not 1, and the fourth cell
// is dropped because the view has three headers.
void TestSpreadsheet::readSkipsUnknownElements()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("in.xls");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet">
 <Styles><Style><Row><Cell><Data>style</Data></Cell></Row></Style></Styles>
 <Worksheet><Options/><Table><Column/>
  <Row><Cell><Data>a</Data></Cell><Cell><Comment>c</Comment></Cell><Cell><Data>b</Data></Cell><Cell><Data>dropped</Data></Cell></Row>
 </Table></Worksheet>
</Workbook>)");
    // Writes the buffered content out; otherwise read() could find the file still empty.
    f.close();
    BaseView view;
    view.setHeaders({"x", "y", "z"});
    QVERIFY(ExcelHelper::read(&view, path, false));
    QCOMPARE(view.itemModel()->rowCount(), 1);
    QCOMPARE(rowTexts(view.itemModel(), 0), QStringList({"a", "", "b"}));
}

void TestSpreadsheet::toExcelWritesIntoExportAndReveals()
{
    TempProgramDir prog;
    UrlRecorder recorder;
    // Takes over the opening of "file" URLs, so the test records the folder and no file manager
    // starts.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    BaseView view;
    view.setHeaders({"单号", "数量"});
    view.addRow({"0012", "5"});
    const QDateTime before = QDateTime::currentDateTime();
    view.toExcel();
    // Done before the first check, because a failing check returns and would leave the handler
    // pointing at a destroyed local object.
    QDesktopServices::unsetUrlHandler("file");

    const QString written = view.lastExport();
    QVERIFY(QFile::exists(written));
    QCOMPARE(QFileInfo(written).absolutePath(), prog.filePath("export"));
    QVERIFY(QRegularExpression("^\\d{8}-\\d{6}(-\\d+)?\\.xls$").match(QFileInfo(written).fileName()).hasMatch());
    // The stamp is 8 digits, a dash and 6 digits, 15 characters in all. Cutting there leaves out a
    // possible "-1" suffix.
    const QDateTime stamp = QDateTime::fromString(QFileInfo(written).fileName().left(15), "yyyyMMdd-hhmmss");
    QVERIFY(qAbs(stamp.secsTo(before)) <= 2);
    const QList<QList<Cell>> cells = sheetRows(written);
    QCOMPARE(cells.size(), 2);
    QCOMPARE(cells.at(1).at(0).type, QString("String"));
    QCOMPARE(cells.at(1).at(1).type, QString("Number"));
    // One URL, and it is the folder, not the file in it.
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(prog.filePath("export"))});
}

// The name depends on the time and on the files already in the folder. Month and day are padded:
// unpadded, 1 November and 11 January 2024 would both read 2024111, while padded they are 20241101
// and 20240111.
void TestSpreadsheet::exportNamesNeverRepeat()
{
    QTemporaryDir dir;
    const QDateTime when(QDate(2024, 1, 5), QTime(9, 3, 7));
    const QString first = BaseView::exportFileName(dir.path(), when);
    QCOMPARE(first, dir.filePath("20240105-090307.xls"));
    // Opening for writing creates the file, and the temporary closes it at once. exportFileName()
    // only proposes a name, so without the file the second call would return the same one.
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = BaseView::exportFileName(dir.path(), when);
    QCOMPARE(second, dir.filePath("20240105-090307-1.xls"));
    QFile(second).open(QIODevice::WriteOnly);
    QCOMPARE(BaseView::exportFileName(dir.path(), when), dir.filePath("20240105-090307-2.xls"));
    // Days and months that ran together before stay apart.
    QVERIFY(BaseView::exportFileName(dir.path(), QDateTime(QDate(2024, 11, 1), QTime(10, 0)))
            != BaseView::exportFileName(dir.path(), QDateTime(QDate(2024, 1, 11), QTime(10, 0))));
}

void TestSpreadsheet::rows()
{
    BaseView view;
    view.setHeaders({"a", "b", "c"});
    QCOMPARE(view.model()->headerData(1, Qt::Horizontal).toString(), QString("b"));
    // addRow() returns the index of the new row. A short row is filled up with empty texts and a
    // long one cut at the header count, so "extra" adds no fourth column.
    QCOMPARE(view.addRow({"1"}), 0);
    QCOMPARE(view.addRow({"2", "x", "y", "extra"}), 1);
    view.prependRow({"0", "p"});
    QCOMPARE(view.itemModel()->rowCount(), 3);
    QCOMPARE(view.itemModel()->columnCount(), 3);
    QCOMPARE(rowTexts(view.itemModel(), 0), QStringList({"0", "p", ""}));
    QCOMPARE(rowTexts(view.itemModel(), 1), QStringList({"1", "", ""}));
    QCOMPARE(rowTexts(view.itemModel(), 2), QStringList({"2", "x", "y"}));
    // After the prepend, index 1 is the row that was added first, and the row below it moves up.
    view.removeRow(1);
    QCOMPARE(rowTexts(view.itemModel(), 1), QStringList({"2", "x", "y"}));

    view.show();
    // Three cells in two rows: row 1 has two selected cells but must be listed once.
    view.selectionModel()->select(view.model()->index(1, 0), QItemSelectionModel::Select);
    view.selectionModel()->select(view.model()->index(1, 2), QItemSelectionModel::Select);
    view.selectionModel()->select(view.model()->index(0, 1), QItemSelectionModel::Select);
    QCOMPARE(view.selectedRows(), QList<int>({1, 0}));
}

// The pattern is a regular expression, ignores case and may match in any column: "WHITE" finds B-2
// through its colour.
void TestSpreadsheet::filterMatchesAnyColumn_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty") << "" << QStringList({"A-1", "B-2", "C-3"});
    QTest::newRow("second column, case") << "WHITE" << QStringList({"B-2"});
    QTest::newRow("pattern") << "^[AC]-" << QStringList({"A-1", "C-3"});
    QTest::newRow("none") << "zzz" << QStringList();
}

void TestSpreadsheet::filterMatchesAnyColumn()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, shown);
    BaseView view;
    view.setHeaders({"code", "colour"});
    view.addRow({"A-1", "brown"});
    view.addRow({"B-2", "white"});
    view.addRow({"C-3", "grey"});
    view.filter(pattern);
    QStringList codes;
    for (int r = 0; r < view.model()->rowCount(); ++r)
        codes.append(view.model()->index(r, 0).data().toString());
    QCOMPARE(codes, shown);
    // Rows added later follow the filter at once.
    view.addRow({"D-4", "white"});
    // "D-4", "white" matches the empty pattern and "WHITE", so 3 rows become 4 and 1 becomes 2.
    // The other two patterns keep their counts of 2 and 0.
    QCOMPARE(view.model()->rowCount(), shown.size() + ((pattern.isEmpty() || pattern == "WHITE") ? 1 : 0));
}

void TestSpreadsheet::menuRefreshes()
{
    CountingView view;
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), view.mapToGlobal(QPoint(20, 20)));
    // Sent to the viewport, where a scroll area receives its mouse and menu events. The call has
    // to return while the menu is open; a menu that ran its own event loop would hold the test
    // here.
    QApplication::sendEvent(view.viewport(), &event);
    // Found as a child of the view, so the menu has to be parented to it.
    QMenu *menu = view.findChild<QMenu *>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QString("刷新(&R)"));
    menu->actions().first()->trigger();
    // trigger() runs the connected slot directly, so the count can be read at once.
    QCOMPARE(view.refreshed, 1);
    // An open popup grabs mouse and keyboard, so it is closed before the view is destroyed.
    menu->close();
}

QTEST_MAIN(TestSpreadsheet)
#include "tst_orders_spreadsheet.moc"
