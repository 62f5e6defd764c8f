// String list and item model data sources.

#include "datatest.h"

#include "xreportdef.h"
#include "xreporterror.h"
#include "xreportitemmodeldatasource.h"
#include "xreportsqldatasource.h"
#include "xreportstringlistdatasource.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

// Checks how string list and item model sources are configured, stepped through and read. Some
// tests load a definition into an XReportDef and fetch the sources by id; others create a source
// directly and give it rows or a model. Either way a source is opened before its rows are stepped
// through, and it reports errors through a handler that must be set before open(). The model tests
// share the small model built by makeModel().
class TestListSources : public QObject
{
    Q_OBJECT

private slots:
    void kindsFromDefinition();
    void delimiters_data();
    void delimiters();
    void stringListStepping();
    void stringListColumnIndex_data();
    void stringListColumnIndex();
    void stringListNotRegistered();
    void modelColumnIndex_data();
    void modelColumnIndex();
    void modelValueRoles_data();
    void modelValueRoles();
    void modelStepping();
    void modelRequests();
    void modelNotRegistered();
    void modelIsLive();
};

namespace {

// id | name | qty with a tool tip and a user-role header on column 0.
QStandardItemModel *makeModel(QObject *parent)
{
    // The parent owns the model, so the tests need not delete it. Row r holds r + 1, a name and (r
    // + 1) * 10: row 1 is 2, "窗", 20.
    auto *model = new QStandardItemModel(3, 3, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("qty")});
    // These texts differ from the label "id", so a test can tell which header role was read.
    model->setHeaderData(0, Qt::Horizontal, QStringLiteral("the key"), Qt::ToolTipRole);
    model->setHeaderData(0, Qt::Horizontal, QStringLiteral("header user"), Qt::UserRole);
    model->setVerticalHeaderLabels({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")});
    const char *names[] = {"门", "窗", "框"};
    for (int r = 0; r < 3; ++r) {
        model->setData(model->index(r, 0), r + 1);
        model->setData(model->index(r, 1), QString::fromUtf8(names[r]));
        model->setData(model->index(r, 2), (r + 1) * 10);
        // The extra roles sit on the name column only, and their values differ from the cell text.
        model->setData(model->index(r, 1), QStringLiteral("user%1").arg(r), Qt::UserRole);
        model->setData(model->index(r, 1), QColor(Qt::red), Qt::ForegroundRole);
    }
    return model;
}

}

void TestListSources::kindsFromDefinition()
{
    XReportDef def;
    // The list and the model are registered before loading. The checks below find them in their
    // sources although nothing is opened, so no database is needed for the SQL source either.
    def.stringLists().insert(QStringLiteral("L"), {QStringLiteral("a\tb")});
    QStandardItemModel *model = makeModel(&def);
    def.addItemModel(QStringLiteral("M"), model);
    QString error;
    QVERIFY2(DataTest::load(def, DataTest::report(QStringLiteral(
                 "<datasources>"
                 "<datasource id='s' type='sql' connID='Vostra' connection='external' driver='QMYSQL' host='h' "
                 " port='3307' database='d' user='u' password='p' fwOnly='true' connOpt='o'>select 1</datasource>"
                 "<datasource id='l' type='list' listID='L' columnDelimiter='custom' customDelimChar='#;'/>"
                 "<datasource id='m' type='model' modelID='M' useFormatRoles='1' parentID='l'/>"
                 "<datasource id='x' type='xml'>&lt;r/&gt;</datasource>"
                 "</datasources>")),
                             &error),
             qPrintable(error));
    // qobject_cast gives null for a wrong class, so the QVERIFY below checks the class of these
    // three as well as their presence. The XML source is checked for presence and later by its
    // type number.
    auto *sql = qobject_cast<XReportSQLDataSource *>(def.dataSource(QStringLiteral("s")));
    auto *list = qobject_cast<XReportStringListDataSource *>(def.dataSource(QStringLiteral("l")));
    auto *modelSource = qobject_cast<XReportItemModelDataSource *>(def.dataSource(QStringLiteral("m")));
    XReportDataSource *xml = def.dataSource(QStringLiteral("x"));
    QVERIFY(sql && list && modelSource && xml);
    QCOMPARE(sql->dataSourceType(), 0);
    QCOMPARE(sql->connectionMode(), int(XReportSQLDataSource::External));
    QCOMPARE(sql->connectionID(), QStringLiteral("Vostra"));
    // The connection name joins the connection ID and the source ID with an underscore: "Vostra"
    // and "s" give "Vostra_s".
    QCOMPARE(sql->ownConnectionName(), QStringLiteral("Vostra_s"));
    QCOMPARE(sql->host(), QStringLiteral("h"));
    // The port is kept as text, not converted to a number.
    QCOMPARE(sql->port(), QStringLiteral("3307"));
    QCOMPARE(sql->database(), QStringLiteral("d"));
    QCOMPARE(sql->user(), QStringLiteral("u"));
    QCOMPARE(sql->driver(), QStringLiteral("QMYSQL"));
    QVERIFY(sql->isForwardOnly());
    QCOMPARE(sql->connectOptions(), QStringLiteral("o"));
    QCOMPARE(sql->sourceText(), QStringLiteral("select 1"));

    QCOMPARE(list->dataSourceType(), 3);
    // customDelimChar was '#;', but only its first character is used.
    QCOMPARE(list->delimiter(), QChar('#'));
    QCOMPARE(list->delimiterKind(), int(XReportStringListDataSource::CustomDelimiter));
    // rows() returns the registered text unsplit.
    QCOMPARE(list->rows(), QStringList{QStringLiteral("a\tb")});

    QCOMPARE(modelSource->dataSourceType(), 4);
    QCOMPARE(modelSource->model(), model);
    QVERIFY(modelSource->useFormatRoles());
    QCOMPARE(modelSource->parentID(), QStringLiteral("l"));
    // In Qt::ItemDataRole these are the font, text alignment, background and foreground roles.
    QCOMPARE(modelSource->formatRoles(), (QList<int>{6, 7, 8, 9}));

    QCOMPARE(xml->dataSourceType(), 2);
    // The XML parser has already resolved the entities, so the source text is the markup itself.
    QCOMPARE(xml->sourceText(), QStringLiteral("<r/>"));
}

void TestListSources::delimiters_data()
{
    // The attributes are pasted into the datasource element. The expected column count is that of
    // the first row, even where the second is shorter: "a,b,c" and "d,e" give 3.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("secondRowCol1");

    QTest::newRow("default tab") << QString() << QStringList{"a\tb\tc", "d\te"} << 3 << "e";
    QTest::newRow("comma") << "columnDelimiter='comma'" << QStringList{"a,b,c", "d,e"} << 3 << "e";
    QTest::newRow("semicolon") << "columnDelimiter='semicolon'" << QStringList{"a;b", "c;d"} << 2 << "d";
    QTest::newRow("space") << "columnDelimiter='space'" << QStringList{"a b", "c d"} << 2 << "d";
    QTest::newRow("vbar") << "columnDelimiter='vbar'" << QStringList{"a|b|c|d", "e|f"} << 4 << "f";
    QTest::newRow("custom") << "columnDelimiter='custom' customDelimChar='~'" << QStringList{"a~b", "c~d"} << 2
                            << "d";
    // Splitting the first row at '|' would also give two columns, so the second row decides: only
    // a tab split of "d\te" puts "e" in column 1.
    QTest::newRow("unknown keeps tab") << "columnDelimiter='pipe'" << QStringList{"a|b\tc", "d\te"} << 2 << "e";
    QTest::newRow("custom without char keeps tab") << "columnDelimiter='custom'" << QStringList{"a\tb", "c\td"} << 2
                                                   << "d";
}

void TestListSources::delimiters()
{
    QFETCH(QString, attributes);
    QFETCH(QStringList, rows);
    QFETCH(int, columns);
    QFETCH(QString, secondRowCol1);

    XReportDef def;
    def.stringLists().insert(QStringLiteral("L"), rows);
    QString error;
    QVERIFY2(DataTest::load(def, DataTest::report(QStringLiteral("<datasources><datasource id='l' type='list' "
                                                                 "listID='L' %1/></datasources>")
                                                      .arg(attributes)),
                            &error),
             qPrintable(error));
    XReportDataSource *ds = def.dataSource(QStringLiteral("l"));
    QVERIFY(ds);
    ds->setErrorHandler(def.error());
    QVERIFY(ds->open());
    QCOMPARE(ds->columnCount(), columns);
    // open() leaves the source on row 0, so a single next() reaches the second row.
    QVERIFY(ds->next());
    bool ok = false;
    QCOMPARE(ds->value(1, &ok, -1).toString(), secondRowCol1);
    QVERIFY(ok);
    // The generated name "col1" must lead to the same field as index 1.
    QCOMPARE(ds->value(QStringLiteral("col1"), &ok, -1).toString(), secondRowCol1);
}

void TestListSources::stringListStepping()
{
    XReportStringListDataSource ds;
    ds.setDelimiter(QLatin1Char(','));
    ds.setRows({QStringLiteral("a,b,c"), QStringLiteral("d,e"), QStringLiteral("f")});
    // Opening already makes the first row current, so "a" can be read below without a call to
    // next().
    QVERIFY(ds.open());
    QVERIFY(ds.isOpened());
    QCOMPARE(ds.rowCount(), 3);
    QCOMPARE(ds.size(), 3);
    // Counted from the first row, "a,b,c"; the later rows have fewer fields.
    QCOMPARE(ds.columnCount(), 3);
    QCOMPARE(ds.value(0, nullptr, -1).toString(), QStringLiteral("a"));
    QVERIFY(ds.hasNext());
    QVERIFY(ds.next());
    // A missing field is an empty text.
    QCOMPARE(ds.value(2, nullptr, -1).toString(), QString());
    // A negative column index also reads as empty text.
    QCOMPARE(ds.value(-1, nullptr, -1).toString(), QString());
    QVERIFY(ds.next());
    QVERIFY(!ds.hasNext());
    // A failed next() does not move past the end: row 2 stays current and "f" can still be read.
    // previous() behaves the same way at row 0.
    QVERIFY(!ds.next());
    QCOMPARE(ds.currentRow(), 2);
    QCOMPARE(ds.value(0, nullptr, -1).toString(), QStringLiteral("f"));
    QVERIFY(ds.first());
    QVERIFY(!ds.previous());
    QCOMPARE(ds.currentRow(), 0);
    QVERIFY(ds.last());
    QCOMPARE(ds.currentRow(), 2);
    QVERIFY(ds.seek(1));
    QCOMPARE(ds.currentRow(), 1);
    // Both out-of-range seeks move to the nearest row, but their results differ: -4 goes to row 0
    // and counts as success, while 3 goes to the last row, 2, and returns false.
    QVERIFY(ds.seek(-4));
    QCOMPARE(ds.currentRow(), 0);
    QVERIFY(!ds.seek(3));
    QCOMPARE(ds.currentRow(), 2);
    // Each column gives two keywords, and the plain names all come before those with a leading
    // dot.
    QCOMPARE(ds.keywordList(), (QStringList{"col0", "col1", "col2", ".col0", ".col1", ".col2"}));
    QVERIFY(ds.close());
    QVERIFY(!ds.isOpened());
    // Closing also resets the position, which was row 2 after the failed seek.
    QCOMPARE(ds.currentRow(), 0);
}

void TestListSources::stringListColumnIndex_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    // An unknown name falls back to 0, the first column, not to an error value. The "col" prefix
    // is case-sensitive, which is why "Col1" gives 0 and not 1.
    QTest::newRow("col2") << "col2" << 2;
    QTest::newRow("number") << "3" << 3;
    QTest::newRow("unknown name") << "foo" << 0;
    QTest::newRow("Col is not col") << "Col1" << 0;
    QTest::newRow("col without number") << "colx" << 0;
}

void TestListSources::stringListColumnIndex()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    XReportStringListDataSource ds;
    // The source has no rows and is not open, so names are resolved by their text alone; "3" gives
    // 3 without a range check.
    QCOMPARE(ds.columnIndex(name), index);
}

void TestListSources::stringListNotRegistered()
{
    XReportDef def;
    QString error;
    // Loading succeeds although no list 'nope' exists. The missing list only becomes an error in
    // open().
    QVERIFY2(DataTest::load(def, DataTest::report(QStringLiteral(
                                     "<datasources><datasource id='l' type='list' listID='nope'/></datasources>")),
                            &error),
             qPrintable(error));
    XReportDataSource *ds = def.dataSource(QStringLiteral("l"));
    QVERIFY(ds);
    QCOMPARE(ds->columnCount(), 0);
    QVERIFY(!ds->isValid());
    // Set before open(), so that the message and its code reach the definition's error object.
    ds->setErrorHandler(def.error());
    QVERIFY(!ds->open());
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("No StringList added to datasource"));
    QCOMPARE(def.error()->errorCode(), -1);
    // Starts as true, so the check below proves that value() cleared it.
    bool ok = true;
    QCOMPARE(ds->value(0, &ok, -1).toString(), QString());
    QVERIFY(!ok);
}

void TestListSources::modelColumnIndex_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    // Header labels are matched first by name, and a role suffix such as ":hd" is ignored when
    // looking for the column.
    QTest::newRow("header name") << "name" << 1;
    QTest::newRow("header with role suffix") << "name:hd" << 1;
    // The model has only three columns, so the number after "col" is not checked against the
    // column count.
    QTest::newRow("col5 without such header") << "col5" << 5;
    QTest::newRow("number") << "2" << 2;
    QTest::newRow("unknown") << "price" << 0;
}

void TestListSources::modelColumnIndex()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    XReportItemModelDataSource ds;
    // Without a model the result is -1. Once a model is set, an unknown name gives 0 instead, so
    // the two cases can be told apart.
    QCOMPARE(ds.columnIndex(name), -1);
    QStandardItemModel *model = makeModel(&ds);
    ds.setPivotModel(model);
    QCOMPARE(ds.columnIndex(name), index);
}

void TestListSources::modelValueRoles_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    // Roles from 0 up are Qt item roles read from the cell, and -1 reads the cell's edit value.
    // The values -2 to -6 each read one role of the column header.
    QTest::newRow("plain value is the edit role") << 1 << -1 << QVariant(QString::fromUtf8("窗"));
    // A negative role outside the header range falls back to the plain cell value, here (1 + 1) *
    // 10 = 20.
    QTest::newRow("other negative role") << 2 << -9 << QVariant(20);
    QTest::newRow("display role") << 1 << 0 << QVariant(QString::fromUtf8("窗"));
    QTest::newRow("user role") << 1 << 256 << QVariant(QStringLiteral("user1"));
    QTest::newRow("foreground role") << 1 << 9 << QVariant(QBrush(QColor(Qt::red)));
    QTest::newRow("header edit -2") << 1 << -2 << QVariant(QStringLiteral("name"));
    QTest::newRow("header tool tip -6") << 0 << -6 << QVariant(QStringLiteral("the key"));
    QTest::newRow("header display -5") << 2 << -5 << QVariant(QStringLiteral("qty"));
    QTest::newRow("header user -4") << 0 << -4 << QVariant(QStringLiteral("header user"));
    // No decoration was set, so the value is invalid, yet value() must still report success
    // through ok.
    QTest::newRow("header decoration -3") << 0 << -3 << QVariant();
}

void TestListSources::modelValueRoles()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    XReportItemModelDataSource ds;
    QStandardItemModel *model = makeModel(&ds);
    ds.setPivotModel(model);
    QVERIFY(ds.open());
    // Moves to row 1, from which the expected cell values are taken.
    QVERIFY(ds.next());
    bool ok = false;
    const QVariant value = ds.value(column, &ok, role);
    QVERIFY(ok);
    // The model was given a QColor while the expected value is a QBrush. Casting both to QBrush
    // lets them be compared by colour.
    if (expected.userType() == qMetaTypeId<QBrush>())
        QCOMPARE(qvariant_cast<QBrush>(value).color(), qvariant_cast<QBrush>(expected).color());
    else
        QCOMPARE(value, expected);
    // Reading by header label must agree with reading by index for the same role. The results are
    // compared as text.
    QCOMPARE(ds.value(model->headerData(column, Qt::Horizontal).toString(), &ok, role).toString(),
             value.toString());
}

void TestListSources::modelStepping()
{
    XReportItemModelDataSource ds;
    QStandardItemModel *model = makeModel(&ds);
    ds.setPivotModel(model);
    // Counts, names and titles come from the model and are available before open().
    QCOMPARE(ds.rowCount(), 3);
    QCOMPARE(ds.columnCount(), 3);
    QCOMPARE(ds.columnName(2), QStringLiteral("qty"));
    QCOMPARE(ds.columnTitle(2), QStringLiteral("qty"));
    QCOMPARE(ds.rowTitle(1), QStringLiteral("r2"));
    QCOMPARE(ds.columnToolTip(0), QStringLiteral("the key"));
    QCOMPARE(ds.columnNames(), (QStringList{"id", "name", "qty"}));
    QVERIFY(ds.open());
    QVERIFY(ds.last());
    QVERIFY(!ds.hasNext());
    // As with string lists, a failed step keeps the current row: row 2 still gives the id 3.
    QVERIFY(!ds.next());
    QCOMPARE(ds.currentRow(), 2);
    QCOMPARE(ds.value(0, nullptr, -1).toInt(), 3);
    QVERIFY(ds.first());
    QVERIFY(!ds.previous());
    QCOMPARE(ds.currentRow(), 0);
    QVERIFY(!ds.seek(3));
    // Unlike the string list source, seek(-1) is not moved to row 0. It succeeds but leaves no
    // valid row, so value() returns an invalid QVariant and clears ok until seek(1) restores a
    // row.
    QVERIFY(ds.seek(-1));
    QVERIFY(!ds.isValid());
    bool ok = true;
    QVERIFY(!ds.value(0, &ok, -1).isValid());
    QVERIFY(!ok);
    QVERIFY(ds.seek(1));
    QVERIFY(ds.isValid());
    QVERIFY(ds.close());
    QVERIFY(!ds.isOpened());
}

void TestListSources::modelRequests()
{
    XReportItemModelDataSource ds;
    ds.setID(QStringLiteral("m"));
    ds.setSourceText(QStringLiteral("request text"));
    ds.setForeignKeyValue(QStringLiteral("17"));
    QStandardItemModel *model = makeModel(&ds);
    ds.setPivotModel(model);
    QStringList order;
    // Both handlers append to one list, so the test can check the order of the two signals as well
    // as their contents.
    connect(&ds, &XReportDataSource::updateRequestFKey, this,
            [&order](const QString &id, const QString &key) { order << QStringLiteral("fk %1 %2").arg(id, key); });
    connect(&ds, &XReportDataSource::updateRequest, this,
            [&order](const QString &id, const QString &data) { order << QStringLiteral("rq %1 %2").arg(id, data); });
    // The source text has no fields to replace, so evaluate() copies it unchanged into the request
    // text, even with a null argument.
    QVERIFY(ds.evaluate(nullptr));
    QCOMPARE(ds.requestText(), QStringLiteral("request text"));
    QVERIFY(ds.open());
    // The foreign key goes out before the request, so a receiver already knows the key when the
    // request arrives.
    QCOMPARE(order, (QStringList{"fk m 17", "rq m request text"}));
    order.clear();
    QVERIFY(ds.seek(2));
    ds.setForeignKeyValue(QStringLiteral("18"));
    // Repeats both signals in the same order with the new key, and returns from row 2 to row 0.
    QVERIFY(ds.reQuery());
    QCOMPARE(order, (QStringList{"fk m 18", "rq m request text"}));
    QCOMPARE(ds.currentRow(), 0);
}

void TestListSources::modelNotRegistered()
{
    XReportDef def;
    QString error;
    QVERIFY2(DataTest::load(def, DataTest::report(QStringLiteral(
                                     "<datasources><datasource id='m' type='model' modelID='gone'/></datasources>")),
                            &error),
             qPrintable(error));
    XReportDataSource *ds = def.dataSource(QStringLiteral("m"));
    QVERIFY(ds);
    // A missing model gives -1, which sets it apart from a model with no rows.
    QCOMPARE(ds->rowCount(), -1);
    QCOMPARE(ds->columnIndex(QStringLiteral("x")), -1);
    QVERIFY(!ds->next());
    QVERIFY(!def.error()->hasError()); // no handler yet: no message
    // Created before open(), so the zero count below shows that the failed open sent no request.
    QSignalSpy requests(ds, &XReportDataSource::updateRequest);
    ds->setErrorHandler(def.error());
    QVERIFY(!ds->open());
    QVERIFY(!ds->isOpened());
    QCOMPARE(requests.count(), 0);
    QCOMPARE(def.error()->errorMsg(), QStringLiteral("Item model not found. Data source ID: m Model ID: gone"));
    QCOMPARE(def.error()->errorCode(), -1);
}

void TestListSources::modelIsLive()
{
    XReportItemModelDataSource ds;
    auto *model = makeModel(&ds);
    ds.setPivotModel(model);
    QVERIFY(ds.open());
    // Appends a row while the source is open. The count becomes 4 and the new row can be read
    // without reopening or a new query.
    model->insertRow(3);
    model->setData(model->index(3, 1), QStringLiteral("new"));
    QCOMPARE(ds.rowCount(), 4);
    QVERIFY(ds.seek(3));
    QCOMPARE(ds.value(QStringLiteral("name"), nullptr, -1).toString(), QStringLiteral("new"));
    // Deleting a child also removes it from its parent, so the source will not delete the model a
    // second time.
    delete model;
    // A model that went away is reported as missing, not read.
    QVERIFY(!ds.first());
    // The same result as for a model that was never registered.
    QCOMPARE(ds.rowCount(), -1);
}

// Returns the result of qExec(), so a caller can treat any nonzero value as failure.
int runListTests(int argc, char **argv)
{
    TestListSources t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_lists.moc"
