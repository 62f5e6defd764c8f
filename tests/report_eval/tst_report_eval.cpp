// The expression evaluator: tokens, data-source references, system
// variables, script and scan blocks, print conditions, groups and variables.
#include "testdatasource.h"

#include "xreportdef.h"
#include "xreportevaluator.h"
#include "xreportfielditem.h"
#include "xreportgroup.h"
#include "xreportsection.h"
#include "xreportvariable.h"

#include <QDate>
#include <QElapsedTimer>
#include <QtTest>

// Checks XReportEvaluator against a small report definition that init() rebuilds for every test
// and data row. The definition holds three data sources (one with three rows, one empty, one never
// opened), a few parameters and a SUM variable. Most tests pass a text that the evaluator rewrites
// in place, then compare both the text and the returned flag, because a failed step still leaves a
// replacement text behind. The cursor of m_ds starts on row 0 and decides which row a reference
// reads, so tests that move it depend on the order of their steps.
class TestReportEval : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tokens_data();
    void tokens();
    void tokenKinds();
    void unknownTokenKind();
    void extractToken();
    void referenceGrammar_data();
    void referenceGrammar();
    void roleSuffixes_data();
    void roleSuffixes();
    void rowSeek();
    void referenceThroughParameter();
    void lookupRecord();
    void queryUpdate();
    void systemVariables_data();
    void systemVariables();
    void fieldTokens();
    void fieldTokenCycleEnds();
    void fullEvaluationOrder();

    void scripts_data();
    void scripts();
    void scriptState();
    void scriptErrorsRecorded();
    void scriptConversions();
    void selfReproducingBlockEnds();
    void endlessScriptStops();
    void quoteProtection();

    void scanBlocks_data();
    void scanBlocks();
    void scanRequery();

    void printWhen_data();
    void printWhen();
    void printWhenPerRow();

    void groupDateParts_data();
    void groupDateParts();
    void groupMissingColumn();
    void groupScriptExpression();
    void variableUpdates();
    void variableOnClosedSource();

private:
    XReportDef *m_def = nullptr;
    XReportEvaluator *m_eval = nullptr;
    TestDataSource *m_ds = nullptr;
    TestDataSource *m_empty = nullptr;
    TestDataSource *m_closed = nullptr;
};

// QtTest calls this before each test function and again before each data row, so parameters,
// cursor positions and call logs do not carry over.
void TestReportEval::init()
{
    m_def = new XReportDef;
    m_ds = new TestDataSource("ds", { "name", "amount", "note", "quote", "date" },
                              { { "Alice", 5, "l1\nl2", "say \"hi\"", QDate(2023, 12, 30) },
                                { "Bob", 20, "a\r\nb", "it's", QDate(2024, 1, 5) },
                                { "Carol", 7, "x", "plain", QDate(2024, 2, 1) } },
                              m_def);
    // Opening puts the cursor on Alice, the row that most expected values come from.
    m_ds->open();
    m_empty = new TestDataSource("empty", { "name" }, {}, m_def);
    m_empty->open();
    // Stays closed on purpose. It does have a row, so an empty result from it is due to its state
    // and not to a lack of data.
    m_closed = new TestDataSource("closed", { "name" }, { { "Zed" } }, m_def);
    m_def->addDataSource(m_ds);
    m_def->addDataSource(m_empty);
    m_def->addDataSource(m_closed);

    m_def->addParameter("p1", "hello");
    m_def->addParameter("withvar", "total is $V{total}");
    m_def->addParameter("ref", "ds.name");
    // As a script this builds the text of a new block that contains $P{loop} again. The markers
    // are put together from pieces, so the value holds no complete block of its own.
    m_def->addParameter("loop", "'<' + '% $P{loop} %' + '>'");

    auto *total = new XReportVariable;
    total->setId("total");
    total->setFunction("SUM");
    total->setNumber(42);
    m_def->addVariable(total);

    m_eval = new XReportEvaluator;
    m_eval->setReportDef(m_def);
}

// The evaluator goes first because it refers to the definition. The data sources were created with
// the definition as parent and are deleted with it.
void TestReportEval::cleanup()
{
    delete m_eval;
    m_eval = nullptr;
    delete m_def;
    m_def = nullptr;
}

void TestReportEval::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("ok");

    QTest::newRow("no tokens") << "plain text" << "plain text" << true;
    QTest::newRow("column") << "[$D{ds.name}]" << "[Alice]" << true;
    QTest::newRow("two columns") << "$D{ds.name}/$D{ds.amount}" << "Alice/5" << true;
    // The flag follows the last data token: an earlier failure leaves N/A in the text but is
    // covered by the later success. The next row shows the reverse.
    QTest::newRow("first fails, second ok") << "$D{ds.nope} and $D{ds.name}" << "N/A and Alice" << true;
    QTest::newRow("last fails") << "$D{ds.name} and $D{ds.nope}" << "Alice and N/A" << false;
    QTest::newRow("unknown source") << "$D{nods.name}" << "N/A" << false;
    // Without a source id the name needs a current source, and none is set here.
    QTest::newRow("no current source") << "$D{name}" << "N/A" << false;
    // A reference has at most three parts separated by dots.
    QTest::newRow("four parts") << "$D{ds.name.LEFT(1).x}" << "N/A" << false;
    // A closed source is no error: the token becomes empty text and the flag stays true.
    QTest::newRow("source not open") << "<$D{closed.name}>" << "<>" << true;
    QTest::newRow("constant") << "$D{%CONST}" << "0" << true;
    // MLTXT turns the line break into the two characters backslash and n, while the plain
    // reference in the next row keeps it.
    QTest::newRow("multi-line") << "$D{MLTXT(ds.note)}" << "l1\\nl2" << true;
    QTest::newRow("line break kept") << "$D{ds.note}" << "l1\nl2" << true;
    // Without a closing brace there is no token, so the text stays as it is and the call succeeds.
    QTest::newRow("unterminated") << "a $D{ds.name b" << "a $D{ds.name b" << true;
    QTest::newRow("unterminated after token") << "$D{ds.name} $D{ds.name" << "Alice $D{ds.name" << true;
    // The first closing brace ends the token, so the reference is ds.$D{x and the second brace is
    // left over as text.
    QTest::newRow("tokens do not nest") << "$D{ds.$D{x}}" << "N/A}" << false;
    QTest::newRow("parameter") << "$P{p1}!" << "hello!" << true;
    // An unknown parameter becomes empty text without a failure, whereas an unknown variable below
    // becomes #VAR#.
    QTest::newRow("missing parameter") << "[$P{none}]" << "[]" << true;
    QTest::newRow("variable") << "$V{total}" << "42" << true;
    QTest::newRow("unknown variable") << "$V{nothing}" << "#VAR#" << true;
    QTest::newRow("field unknown") << "[$F{nofield}]" << "[]" << true;
}

void TestReportEval::tokens()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, ok);
    QCOMPARE(m_eval->evaluate(text), ok);
    QCOMPARE(text, expected);
}

// The steps run on one text in turn, so each comparison also shows that the tokens of the other
// kinds were left alone.
void TestReportEval::tokenKinds()
{
    // Each kind replaces only its own tokens.
    QString text = "$D{ds.name} $P{p1} $V{total}";
    QVERIFY(m_eval->evaluateTokens(text, XReportEvaluator::ParameterToken));
    QCOMPARE(text, QString("$D{ds.name} hello $V{total}"));
    QVERIFY(m_eval->evaluateTokens(text, XReportEvaluator::VariableToken));
    QCOMPARE(text, QString("$D{ds.name} hello 42"));
    QVERIFY(m_eval->evaluateTokens(text, XReportEvaluator::DataSourceToken));
    QCOMPARE(text, QString("Alice hello 42"));

    // A parameter value bringing a variable token is replaced by the later step.
    QString chained = "$P{withvar}";
    QVERIFY(m_eval->evaluate(chained));
    QCOMPARE(chained, QString("total is 42"));

    // A value that reproduces its own token is replaced once, not forever.
    m_def->addParameter("self", "$P{self}");
    QString self = "$P{self}";
    QVERIFY(m_eval->evaluateTokens(self, XReportEvaluator::ParameterToken));
    QCOMPARE(self, QString("$P{self}"));
}

void TestReportEval::unknownTokenKind()
{
    QString text = "$D{ds.name}";
    // The value 2 matches no token kind, so the call must fail without touching the text.
    QVERIFY(!m_eval->evaluateTokens(text, 2));
    QCOMPARE(text, QString("$D{ds.name}"));
}

// pos and len describe the whole token with its markers: $D{x.y} begins at 2 and is 3 + 3 + 1 = 7
// characters long. A caller can cut out exactly that range.
void TestReportEval::extractToken()
{
    int pos = 0, len = 0;
    QCOMPARE(XReportEvaluator::extractToken("ab$D{x.y}c", "$D{", "}", pos, len), QString("x.y"));
    QCOMPARE(pos, 2);
    QCOMPARE(len, 7);
    QCOMPARE(XReportEvaluator::extractToken("none", "$D{", "}", pos, len), QString());
    // A pos of -1 means the start marker was not found. A len of 0, checked below, means that it
    // was found but has no end marker.
    QCOMPARE(pos, -1);
    XReportEvaluator::extractToken("$D{open", "$D{", "}", pos, len);
    QCOMPARE(len, 0);
}

// The test fills the value with the word before, so a row that expects this word shows that the
// call left the value untouched, whether it succeeded or not.
void TestReportEval::referenceGrammar_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("row count") << "ds.rowCount()" << true << QVariant(3);
    QTest::newRow("is empty") << "ds.isEmpty()" << true << QVariant(false);
    QTest::newRow("empty is empty") << "empty.isEmpty()" << true << QVariant(true);
    QTest::newRow("is not empty") << "ds.isNotEmpty()" << true << QVariant(true);
    QTest::newRow("is available") << "ds.isAvailable()" << true << QVariant(true);
    QTest::newRow("is valid") << "ds.isValid()" << true << QVariant(true);
    QTest::newRow("empty not valid") << "empty.isValid()" << true << QVariant(false);
    // The name merely begins like a known query. It is not run, yet the call reports success.
    QTest::newRow("unknown query untouched") << "ds.isEmptyish()" << true << QVariant("before");
    // Without a source id the query applies to the current source, which is not available here.
    QTest::newRow("query on current without director") << "rowCount()" << false << QVariant("before");
    QTest::newRow("string function alone") << "LEFT(3)" << false << QVariant("before");
    QTest::newRow("left") << "ds.name.LEFT(3)" << true << QVariant("Ali");
    QTest::newRow("left lower case") << "ds.name.left( 2 )" << true << QVariant("Al");
    // Positions count from 0, so three characters from position 1 of Alice are lic. In the next
    // row a length of 10 is cut at the end of the text.
    QTest::newRow("mid") << "ds.name.MID(1,3)" << true << QVariant("lic");
    QTest::newRow("mid blanks") << "ds.name.MID( 2 , 10 )" << true << QVariant("ice");
    QTest::newRow("right") << "ds.name.RIGHT(2)" << true << QVariant("ce");
    // A missing argument acts like 0 and gives empty text, not an error.
    QTest::newRow("right missing argument") << "ds.name.RIGHT()" << true << QVariant("");
    // The text between the brackets reaches userFunction() unsplit, comma and blank included.
    QTest::newRow("userfunc") << "ds.name.USERFUNC(a, b)" << true << QVariant("Alice|a, b");
    // An unknown function after a column is ignored and the cell value comes through. With two
    // parts, as in the next row, the function stands where the column should be and the call
    // fails.
    QTest::newRow("three parts any function") << "ds.amount.whatever(1)" << true << QVariant(5);
    QTest::newRow("two parts unknown function") << "ds.foo(1)" << false << QVariant("before");
    QTest::newRow("missing column") << "ds.nope" << false << QVariant("before");
    QTest::newRow("empty reference") << "" << false << QVariant("before");
    QTest::newRow("const") << "%CONST" << true << QVariant("0");
    QTest::newRow("closed source") << "closed.name" << true << QVariant("before");
    QTest::newRow("closed source query") << "closed.rowCount()" << true << QVariant("before");
}

void TestReportEval::referenceGrammar()
{
    QFETCH(QString, reference);
    QFETCH(bool, ok);
    QFETCH(QVariant, expected);
    QVariant value = "before";
    QCOMPARE(m_eval->dataSourceValue(reference, value), ok);
    // Compared as text, so the type of the value is not checked: the number 5 and the string 5
    // would both pass.
    QCOMPARE(value.toString(), expected.toString());
}

// Codes from 0 upward are Qt item data roles, such as 2 for Qt::EditRole and 256 for Qt::UserRole.
// Header roles are negative, and -1 stands for no role.
void TestReportEval::roleSuffixes_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("rest");
    QTest::newRow("none") << "amount" << -1 << "amount";
    QTest::newRow("edit") << "amount:e" << 2 << "amount";
    QTest::newRow("edit upper") << "amount:E" << 2 << "amount";
    QTest::newRow("user") << "amount:u" << 256 << "amount";
    QTest::newRow("numbered user") << "amount:u{300}" << 300 << "amount";
    // If the braces hold no number, the suffix is not removed and the role stays -1.
    QTest::newRow("numbered not a number") << "amount:u{x}" << -1 << "amount:u{x}";
    QTest::newRow("display") << "amount:d" << 0 << "amount";
    QTest::newRow("decoration") << "amount:c" << 1 << "amount";
    QTest::newRow("header") << "amount:h" << -2 << "amount";
    QTest::newRow("header display") << "amount:hd" << -5 << "amount";
    QTest::newRow("header decoration") << "amount:hc" << -3 << "amount";
    QTest::newRow("header user") << "amount:hu" << -4 << "amount";
    QTest::newRow("header tooltip") << "amount:ht" << -6 << "amount";
    // The role suffix comes last, after the row number, and the row must survive its removal.
    QTest::newRow("after row") << "amount,2:e" << 2 << "amount,2";
    // A complete token is accepted too, and its markers are stripped along with the suffix.
    QTest::newRow("whole token") << "$D{amount:c}" << 1 << "amount";
}

void TestReportEval::roleSuffixes()
{
    QFETCH(QString, column);
    QFETCH(int, role);
    QFETCH(QString, rest);
    // roleCode() changes its argument, so the remaining text is compared after the call.
    QCOMPARE(XReportEvaluator::roleCode(column), role);
    QCOMPARE(column, rest);
}

void TestReportEval::rowSeek()
{
    QVariant value;
    // The number after the comma is a row counted from 0, so 2 is Carol. The cursor stays there
    // after the read.
    QVERIFY(m_eval->dataSourceValue("ds.name,2", value));
    QCOMPARE(value.toString(), QString("Carol"));
    QCOMPARE(m_ds->seeks, QList<int>({ 2 }));

    // Row -1 is still passed to seek(), which reports false for it, and the whole reference fails.
    QVERIFY(!m_eval->dataSourceValue("ds.name,-1", value));
    QCOMPARE(m_ds->seeks, QList<int>({ 2, -1 }));

    m_ds->setRow(1);
    QVERIFY(m_eval->dataSourceValue("ds.name,-2", value)); // below -1: no seek
    QCOMPARE(value.toString(), QString("Bob"));
    QVERIFY(m_eval->dataSourceValue("ds.name", value));
    // The log has not grown, so neither row -2 nor a reference without a row caused a seek.
    QCOMPARE(m_ds->seeks, QList<int>({ 2, -1 }));

    // The key is row 0 * 1000 + column 1, with role 2 for the suffix :e used below. The plain cell
    // holds 5, so the text edit-5 can come from the role lookup alone.
    m_ds->roleValues.insert(qMakePair(0 * 1000 + 1, 2), "edit-5");
    QVERIFY(m_eval->dataSourceValue("ds.amount,0:e", value));
    QCOMPARE(value.toString(), QString("edit-5"));
    QCOMPARE(m_ds->roles.last(), 2);

    // A reference read again seeks again and reads the row it is on.
    QVERIFY(m_eval->dataSourceValue("ds.name,2", value));
    QCOMPARE(value.toString(), QString("Carol"));
    QCOMPARE(m_ds->seeks, QList<int>({ 2, -1, 0, 2 }));
    // Moves the cursor without logging a seek. The next reference has no row number and must read
    // Bob, not the Carol of the previous call.
    m_ds->setRow(1);
    QVERIFY(m_eval->dataSourceValue("ds.name", value));
    QCOMPARE(value.toString(), QString("Bob"));
}

void TestReportEval::referenceThroughParameter()
{
    QVariant value;
    // The parameter is replaced first and the result, ds.name, is then read as the reference.
    QVERIFY(m_eval->dataSourceValue("$P{ref}", value));
    QCOMPARE(value.toString(), QString("Alice"));
    m_def->addParameter("dsid", "ds");
    // A parameter may also supply just one part of the reference, here the source id.
    QVERIFY(m_eval->dataSourceValue("$P{dsid}.amount", value));
    QCOMPARE(value.toInt(), 5);

    // The same text read again after the parameter changed names the new column.
    m_def->addParameter("ref", "ds.amount");
    QVERIFY(m_eval->dataSourceValue("$P{ref}", value));
    QCOMPARE(value.toInt(), 5);
}

// After a plain column read, the evaluator remembers the source, column index and role it used.
// Results that do not stand for one cell, such as a string function or a query, must reset the
// source to null so that no stale cell is reported.
void TestReportEval::lookupRecord()
{
    QVariant value;
    QVERIFY(m_eval->dataSourceValue("ds.amount:e", value));
    QCOMPARE(m_eval->lastDataSource(), m_ds);
    QCOMPARE(m_eval->lastColumnIndex(), 1);
    QCOMPARE(m_eval->lastRoleCode(), 2);

    QVERIFY(m_eval->dataSourceValue("ds.name.LEFT(1)", value));
    QCOMPARE(m_eval->lastDataSource(), static_cast<XReportDataSource *>(nullptr));

    QVERIFY(m_eval->dataSourceValue("ds.rowCount()", value));
    QCOMPARE(m_eval->lastDataSource(), static_cast<XReportDataSource *>(nullptr));

    // From here columnIndex() answers -2, so the evaluator has to use the overload of value() that
    // takes a name.
    m_ds->readsByName = true;
    QVERIFY(m_eval->dataSourceValue("ds.name", value));
    QCOMPARE(value.toString(), QString("Alice"));
    // The special index is recorded as it came, which lets a caller see that the cell was read by
    // name.
    QCOMPARE(m_eval->lastColumnIndex(), -2);
    QCOMPARE(m_ds->namedReads, 1);

    QVERIFY(!m_eval->dataSourceValue("ds.nope", value));
    // Success on a closed source does not mean that a cell was read, so no source is recorded.
    QVERIFY(m_eval->dataSourceValue("closed.name", value));
    QCOMPARE(m_eval->lastDataSource(), static_cast<XReportDataSource *>(nullptr));
}

void TestReportEval::queryUpdate()
{
    // Starts on the last row so that the move back to row 0 can be seen below. reQuery() and
    // evaluate() of the test source leave the cursor alone, so the move belongs to the update
    // itself.
    m_ds->setRow(2);
    QVariant value = "x";
    QVERIFY(m_eval->dataSourceValue("ds.update()", value));
    // The update has no result of its own and replaces the earlier x with empty text.
    QCOMPARE(value.toString(), QString());
    QCOMPARE(m_ds->evaluations, 1);
    QCOMPARE(m_ds->reQueries, 1);
    QCOMPARE(m_ds->row(), 0);
}

// No report is running, so the page and row variables show their starting values. An unknown name
// gives #VAR# and still counts as success, and names are case-sensitive.
void TestReportEval::systemVariables_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pageno before first page") << "pageno" << "1";
    QTest::newRow("pagenum") << "pagenum" << "1";
    QTest::newRow("gpageno") << "gpageno" << "0";
    QTest::newRow("pagecount") << "pagecount" << "0";
    QTest::newRow("currentrow") << "currentrow" << "0";
    QTest::newRow("appname") << "appname" << "XReport";
    QTest::newRow("applongname") << "applongname" << "XReport Report Generator";
    QTest::newRow("appversion") << "appversion" << "2.14.0";
    QTest::newRow("appinfo") << "appinfo" << "XReport 2.14.0  " + XReportEvaluator::banner();
    QTest::newRow("appcopyright") << "appcopyright" << XReportEvaluator::banner();
    QTest::newRow("qtversion") << "qtversion" << QString(qVersion());
    QTest::newRow("coreappname") << "coreappname" << "tst-eval";
    QTest::newRow("lang") << "lang" << "00";
    QTest::newRow("language") << "language" << "00";
    QTest::newRow("case matters") << "PAGENO" << "#VAR#";
    QTest::newRow("unknown") << "whatever" << "#VAR#";
}

void TestReportEval::systemVariables()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Must be set before the lookup, because coreappname is expected to return it.
    QCoreApplication::setApplicationName("tst-eval");
    QVariant value;
    QVERIFY(m_eval->systemVariableValue(name, value));
    QCOMPARE(value.toString(), expected);

    // The date changes from day to day, so it is compared here and not in the table.
    QVERIFY(m_eval->systemVariableValue("date", value));
    QCOMPARE(value.toDate(), QDate::currentDate());
    // An evaluator without a report definition has no language to report and gives #VAR# where the
    // table expects 00.
    XReportEvaluator bare;
    QVERIFY(bare.systemVariableValue("lang", value));
    QCOMPARE(value.toString(), QString("#VAR#"));
}

void TestReportEval::fieldTokens()
{
    XReportSection *detail = m_def->addDetail();
    auto *field = new XReportFieldItem(m_def);
    field->itemData()->valueRef().setId("f1");
    field->setText("ds.name");
    // The field is added to the section as well as to the definition: the first lookup below names
    // no section, while the later ones search a given section.
    detail->addReportItem(field);
    m_def->addFieldItem(field);

    QString text = "<$F{f1}>";
    QVERIFY(m_eval->evaluate(text));
    QCOMPARE(text, QString("<Alice>"));

    // The field is updated before its text is taken.
    m_ds->setRow(1);
    text = "$F{f1}";
    QVERIFY(m_eval->evaluateTokens(text, XReportEvaluator::FieldToken, detail));
    QCOMPARE(text, QString("Bob"));

    // A section without that field gives an empty text.
    XReportSection *other = m_def->addReportHeader();
    text = "[$F{f1}]";
    QVERIFY(m_eval->evaluateTokens(text, XReportEvaluator::FieldToken, other));
    QCOMPARE(text, QString("[]"));

    // A constant field is not updated again.
    field->itemData()->setFixedValue(true);
    // The source now stands on Carol, so the unchanged Bob below proves that the fixed field kept
    // its earlier text.
    m_ds->setRow(2);
    text = "$F{f1}";
    QVERIFY(m_eval->evaluate(text));
    QCOMPARE(text, QString("Bob"));
}

// The two template fields refer to each other, so replacing $F{a} would recurse without end if
// nothing stopped it.
void TestReportEval::fieldTokenCycleEnds()
{
    XReportSection *detail = m_def->addDetail();
    auto *a = new XReportFieldItem(m_def);
    a->itemData()->valueRef().setId("a");
    a->itemData()->setResourceType(XReportItemData::Tpl);
    a->setText("A($F{b})");
    auto *b = new XReportFieldItem(m_def);
    b->itemData()->valueRef().setId("b");
    b->itemData()->setResourceType(XReportItemData::Tpl);
    b->setText("B($F{a})");
    for (XReportFieldItem *f : { a, b }) {
        detail->addReportItem(f);
        m_def->addFieldItem(f);
    }
    QString text = "$F{a}";
    m_eval->evaluate(text);
    // Checks just the start of the text, which shows that both fields were expanded. How deep the
    // expansion goes before it stops is left open.
    QVERIFY(text.startsWith("A(B("));
}

void TestReportEval::fullEvaluationOrder()
{
    // Script blocks run before the tokens outside them; the tokens inside a
    // block are replaced by the block's own evaluation.
    QString text = "<% 2 * $D{ds.amount} %> $D{ds.name} $P{p1} $V{total}";
    // The amount on row 0 is 5, so the block gives 2 * 5 = 10. The other three tokens are then
    // replaced one kind after another.
    QVERIFY(m_eval->evaluate(text));
    QCOMPARE(text, QString("10 Alice hello 42"));

    // A failing step stops the later ones.
    text = "$D{ds.nope} $P{p1}";
    QVERIFY(!m_eval->evaluate(text));
    // The parameter token is still there because the failed data source step ended the evaluation.
    QCOMPARE(text, QString("N/A $P{p1}"));
}

void TestReportEval::scripts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("ok");
    QTest::newRow("number") << "<% 1 + 2 %>x" << "3x" << true;
    QTest::newRow("text") << "a<% 'b' + 'c' %>d" << "abcd" << true;
    // An unfinished block is plain text and not an error.
    QTest::newRow("no end") << "a <% 1 + 1" << "a <% 1 + 1" << true;
    // The single percent sign cannot belong to both markers, so this is not a block.
    QTest::newRow("only start of end") << "<%>" << "<%>" << true;
    // An empty block disappears and succeeds, whereas a block whose statement yields no value
    // disappears and fails, as shown two rows below.
    QTest::newRow("empty block") << "a<%%>b" << "ab" << true;
    QTest::newRow("two blocks") << "<% 1 %>,<% 2 %>" << "1,2" << true;
    QTest::newRow("statement without value") << "[<% var q = 1; %>]" << "[]" << false;
    QTest::newRow("with tokens") << "<% $D{ds.amount} * 3 %>" << "15" << true;
    // The token is replaced before the script runs, so the quotes around it turn the parameter
    // value into a string literal.
    QTest::newRow("parameter text") << "<% '$P{p1}'.toUpperCase() %>" << "HELLO" << true;
    // The script returns the text of another block, <% 7 %>, which is evaluated in turn and gives
    // 7.
    QTest::newRow("result with a block") << "<% '<' + '% 7 %' + '>' %>" << "7" << true;
    // The error message takes the place of the block in the text, so a reader of the report sees
    // it.
    QTest::newRow("syntax error") << "<% 1 + %>" << "SyntaxError: Parse error" << false;
}

void TestReportEval::scripts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, ok);
    QCOMPARE(m_eval->evaluateScriptBlocks(text), ok);
    QCOMPARE(text, expected);
}

// Blocks share one script engine: a is set to 5 in the first block, doubled to 10 in the second,
// and still there for the separate evaluateScript() call, which gives 6.
void TestReportEval::scriptState()
{
    QString text = "<% a = 5 %>;<% a * 2 %>";
    QVERIFY(m_eval->evaluateScriptBlocks(text));
    QCOMPARE(text, QString("5;10"));
    QVariant value;
    QVERIFY(m_eval->evaluateScript("a + 1", value));
    QCOMPARE(value.toInt(), 6);
}

void TestReportEval::scriptErrorsRecorded()
{
    // Recorded first so that the test can tell whether a later call overwrites it.
    m_def->error()->setError("earlier", -1);
    QString text = "<% var z = 1; %>";
    QVERIFY(!m_eval->evaluateScriptBlocks(text));
    // A statement without a value is no error text and leaves the holder alone.
    QCOMPARE(m_def->error()->errorMsg(), QString("earlier"));

    text = "x<% nosuch() %>y";
    QVERIFY(!m_eval->evaluateScriptBlocks(text));
    QVERIFY(text.startsWith("xReferenceError"));
    QVERIFY(text.endsWith("y"));
    // Cutting off the leading x and the trailing y leaves the message that replaced the block, and
    // the same message must be in the error holder.
    QCOMPARE(m_def->error()->errorMsg(), text.mid(1, text.size() - 2));
    QCOMPARE(m_def->error()->errorCode(), -1);
}

void TestReportEval::scriptConversions()
{
    double number = -1;
    QVERIFY(m_eval->evaluateScriptToNumber("2.5 * 2", number));
    QCOMPARE(number, 5.0);
    // On failure the number is reset to 0, so the earlier 5 does not survive.
    QVERIFY(!m_eval->evaluateScriptToNumber("nosuch", number));
    QCOMPARE(number, 0.0);
    // The script itself succeeds. Its result is merely not a number, which gives 0 and still
    // returns true.
    QVERIFY(m_eval->evaluateScriptToNumber("'abc'", number));
    QCOMPARE(number, 0.0);

    bool flag = true;
    QVERIFY(m_eval->evaluateScriptToBool("3 > 2", flag));
    QVERIFY(flag);
    // A thrown value counts as a failure and sets the flag to false, although it was true before.
    QVERIFY(!m_eval->evaluateScriptToBool("throw 'x'", flag));
    QVERIFY(!flag);

    QString text;
    // On an error the string version returns the message as its text. Without a value, as in the
    // next call, it returns empty text.
    QVERIFY(!m_eval->evaluateScriptToString("nosuch", text));
    QVERIFY(text.contains("ReferenceError"));
    QVERIFY(!m_eval->evaluateScriptToString("var y = 3;", text));
    QCOMPARE(text, QString());
    QVariant result = "kept";
    // Unlike the string version, evaluateScript() leaves the result as it was when the script
    // yields no value.
    QVERIFY(!m_eval->evaluateScript("var w = 3;", result));
    QCOMPARE(result.toString(), QString("kept"));
}

// Each evaluation of this block produces the same block again, so the evaluator must give up by
// itself. It then reports a failure, records an error and keeps the text around the block.
void TestReportEval::selfReproducingBlockEnds()
{
    QString text = "start <% $P{loop} %> end";
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_eval->evaluateScriptBlocks(text));
    // A generous upper bound that catches a hang, not a measure of speed.
    QVERIFY(timer.elapsed() < 60000);
    QVERIFY(m_def->error()->hasError());
    QVERIFY(text.startsWith("start "));
    QVERIFY(text.endsWith(" end"));
}

void TestReportEval::endlessScriptStops()
{
    // The limit is lowered so that the endless loop is cut off early.
    XReportEvaluator::setScriptTimeLimit(300);
    QString text = "a<% while (true) {} %>b";
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_eval->evaluateScriptBlocks(text));
    QVERIFY(timer.elapsed() < 20000);
    QVERIFY(text.startsWith("a"));
    QVERIFY(text.endsWith("b"));
    QVERIFY(m_def->error()->hasError());
    // The engine is usable afterwards.
    QVariant value;
    QVERIFY(m_eval->evaluateScript("40 + 2", value));
    QCOMPARE(value.toInt(), 42);
    // The limit is static and therefore shared by all evaluators, so it is raised again for the
    // tests that follow.
    XReportEvaluator::setScriptTimeLimit(10000);
}

void TestReportEval::quoteProtection()
{
    QString text = "it's \"$D{ds.quote}\"";
    // Hides the quotes of the script text itself behind placeholders. The token contains no quote
    // and stays as it is.
    XReportEvaluator::replaceQuoteMarks(text, true);
    QCOMPARE(text, QString("it{SINGLE_QUOTE_MARK}s {DOUBLE_QUOTE_MARK}$D{ds.quote}{DOUBLE_QUOTE_MARK}"));
    // Brings in the value say "hi", whose quotes are now the only real ones in the text.
    m_eval->evaluateTokens(text, XReportEvaluator::DataSourceToken);
    // Must run between the token replacement and the return of the placeholders. Run later, it
    // would also escape the quotes that delimit the script string.
    XReportEvaluator::escapeDoubleQuotes(text);
    XReportEvaluator::replaceQuoteMarks(text, false);
    QCOMPARE(text, QString("it's \"say \\\"hi\\\"\""));

    // A value with a double quote stands inside a script string literal.
    QString block = "<% \"$D{ds.quote}\".length %>";
    QVERIFY(m_eval->evaluateScriptBlocks(block));
    // The cell say "hi" is 8 characters long. The backslashes added for the literal are gone once
    // the script has parsed it.
    QCOMPARE(block, QString("8"));
    // Placeholders written by a definition become quotes as well.
    block = "<% {SINGLE_QUOTE_MARK}ab{SINGLE_QUOTE_MARK} + 1 %>";
    QVERIFY(m_eval->evaluateScriptBlocks(block));
    // Adding 1 to the string ab joins the two as text.
    QCOMPARE(block, QString("ab1"));
}

void TestReportEval::scanBlocks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("ok");
    // The body is repeated once per row, and its tokens are evaluated while the source stands on
    // that row.
    QTest::newRow("three rows") << "a$SCAN{ds}[$D{ds.name}]$ENDSCAN{}b" << "a[Alice][Bob][Carol]b" << true;
    QTest::newRow("no rows") << "a$SCAN{empty}[x]$ENDSCAN{}b" << "ab" << true;
    // A block with an unknown source stays in the text with its markers and is not a failure.
    QTest::newRow("missing source") << "a$SCAN{nods}x$ENDSCAN{}b" << "a$SCAN{nods}x$ENDSCAN{}b" << true;
    // The search goes on behind the block that was left alone, so the second block still prints y
    // for each of the three rows.
    QTest::newRow("missing source then good") << "$SCAN{nods}x$ENDSCAN{}|$SCAN{ds}y$ENDSCAN{}"
                                              << "$SCAN{nods}x$ENDSCAN{}|yyy" << true;
    QTest::newRow("no end marker") << "a$SCAN{ds}x" << "a$SCAN{ds}x" << true;
    // The start marker lacks its closing brace, so no source id can be read and nothing changes.
    QTest::newRow("no closing brace") << "a$SCAN{ds x $ENDSCAN" << "a$SCAN{ds x $ENDSCAN" << true;
    QTest::newRow("two blocks") << "$SCAN{ds}1$ENDSCAN{}-$SCAN{empty}2$ENDSCAN{}-$SCAN{ds}3$ENDSCAN{}"
                                << "111--333" << true;
    // The amounts 5, 20 and 7 give 6, 21 and 8, so the script is run anew for each row.
    QTest::newRow("body with script") << "$SCAN{ds}<% $D{ds.amount} + 1 %>,$ENDSCAN{}" << "6,21,8," << true;
    // A failure in one row does not stop the scan: all three rows are written, and the result is
    // false.
    QTest::newRow("failing body") << "$SCAN{ds}$D{ds.nope}$ENDSCAN{}" << "N/AN/AN/A" << false;
}

void TestReportEval::scanBlocks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, ok);
    QCOMPARE(m_eval->evaluateScan(text), ok);
    QCOMPARE(text, expected);
}

void TestReportEval::scanRequery()
{
    // Used by the block below, which gives no id before the comma.
    m_def->setDefaultDataSourceID("ds");
    QString text = "$SCAN{,U}.$ENDSCAN{}";
    QVERIFY(m_eval->evaluateScan(text));
    QCOMPARE(text, QString("..."));
    // The option U refreshes the source once for the whole block, not once per row.
    QCOMPARE(m_ds->reQueries, 1);
    QCOMPARE(m_ds->evaluations, 1);
    // The scan begins by seeking to -1, so that stepping forward starts with the first row.
    QCOMPARE(m_ds->seeks.first(), -1);

    text = "$SCAN{ds,X}.$ENDSCAN{}";
    QVERIFY(m_eval->evaluateScan(text));
    QCOMPARE(text, QString("..."));
    // The count is still 1: X is no refresh option and is ignored, and the rows are scanned as
    // usual.
    QCOMPARE(m_ds->reQueries, 1);
}

void TestReportEval::printWhen_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("print");
    // Having no condition means print.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("script true") << "$D{ds.amount} > 3" << true;
    QTest::newRow("script false") << "$D{ds.amount} > 30" << false;
    // A condition that cannot be evaluated suppresses printing. The same holds for the failing
    // token in the next row.
    QTest::newRow("script error") << "nosuch(" << false;
    QTest::newRow("failing token") << "$D{ds.nope} == 1" << false;
    // The keyword depends on the running report, and without a director it counts as false.
    QTest::newRow("keyword without director") << "@EVEN" << false;
    // The quotes belong to the condition: after the replacement the script compares 'Alice' with
    // 'Alice'.
    QTest::newRow("text comparison") << "'$D{ds.name}' == 'Alice'" << true;
}

void TestReportEval::printWhen()
{
    QFETCH(QString, condition);
    QFETCH(bool, print);
    QCOMPARE(m_eval->evaluatePrintWhen(condition), print);
}

void TestReportEval::printWhenPerRow()
{
    QList<bool> printed;
    // Puts the cursor before the first row, so the first next() lands on row 0. The seek itself
    // reports false, which does not matter here.
    m_ds->seek(-1);
    while (m_ds->next())
        printed << m_eval->evaluatePrintWhen("$D{ds.amount} > 6");
    // The amounts are 5, 20 and 7, and just the last two exceed 6.
    QCOMPARE(printed, QList<bool>({ false, true, true }));
}

void TestReportEval::groupDateParts_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QList<bool>>("changes");
    QTest::newRow("year") << "$YEAR{ds.date}" << QStringList{ "2023", "2024", "2024" }
                          << QList<bool>{ true, true, false };
    // Text after the closing brace has no effect on the group value.
    QTest::newRow("month") << "$MONTH{ds.date}tail" << QStringList{ "12", "1", "2" }
                           << QList<bool>{ true, true, true };
    // These are ISO week numbers: 30 December 2023 lies in week 52, 5 January 2024 in week 1 and 1
    // February 2024 in week 5.
    QTest::newRow("week") << "$WEEK{ds.date}" << QStringList{ "52", "1", "5" } << QList<bool>{ true, true, true };
    // The day of the week with Monday as 1, not the day of the month: the three dates are a
    // Saturday, a Friday and a Thursday.
    QTest::newRow("day") << "$DAY{ds.date}" << QStringList{ "6", "5", "4" } << QList<bool>{ true, true, true };
    QTest::newRow("plain column") << "ds.name" << QStringList{ "Alice", "Bob", "Carol" }
                                  << QList<bool>{ true, true, true };
    // The first update counts as a change even though the value stays the same afterwards.
    QTest::newRow("constant") << "%CONST" << QStringList{ "0", "0", "0" } << QList<bool>{ true, false, false };
}

void TestReportEval::groupDateParts()
{
    QFETCH(QString, expression);
    QFETCH(QStringList, values);
    QFETCH(QList<bool>, changes);
    // One group is used for all rows, since isChanged() compares with the value from the previous
    // update.
    XReportGroup group;
    group.setGroupExpression(expression);
    QStringList seen;
    QList<bool> changed;
    m_ds->seek(-1);
    while (m_ds->next()) {
        QVERIFY(m_eval->updateGroup(&group));
        seen << group.currentValue();
        changed << group.isChanged();
    }
    QCOMPARE(seen, values);
    QCOMPARE(changed, changes);
}

void TestReportEval::groupMissingColumn()
{
    XReportGroup group;
    group.setGroupExpression("ds.nope");
    QList<bool> changed;
    for (int i = 0; i < 3; ++i) {
        // A column that cannot be read is not a failure for a group. It gets the value NULL, which
        // then compares equal on the next updates, so the group changes once and not on each row.
        QVERIFY(m_eval->updateGroup(&group));
        QCOMPARE(group.currentValue(), QString("NULL"));
        changed << group.isChanged();
    }
    QCOMPARE(changed, QList<bool>({ true, false, false }));
}

void TestReportEval::groupScriptExpression()
{
    XReportGroup group;
    group.setGroupExpression("<% $D{ds.amount} > 6 ? 'big' : 'small' %>");
    // Row 0 has the amount 5, which is not above 6. The next row has 20 and switches the group to
    // big.
    QVERIFY(m_eval->updateGroup(&group));
    QCOMPARE(group.currentValue(), QString("small"));
    m_ds->next();
    QVERIFY(m_eval->updateGroup(&group));
    QCOMPARE(group.currentValue(), QString("big"));

    group.setGroupExpression("<% nosuch %>");
    // A failing script does make the update fail, unlike the missing column above.
    QVERIFY(!m_eval->updateGroup(&group));
}

void TestReportEval::variableUpdates()
{
    XReportVariable sum;
    sum.setFunction("SUM");
    sum.setExpression("ds.amount");
    sum.reset();
    XReportVariable scripted;
    scripted.setFunction("SUM");
    scripted.setExpression("<% $D{ds.amount} * 2 %>");
    scripted.reset();
    XReportVariable broken;
    // COUNT would rise with each accepted input, so the 0 checked at the end shows that failed
    // updates add nothing.
    broken.setFunction("COUNT");
    broken.setExpression("ds.nope");
    broken.reset();

    m_ds->seek(-1);
    while (m_ds->next()) {
        QVERIFY(m_eval->updateVariable(&sum));
        QVERIFY(m_eval->updateVariable(&scripted));
        QVERIFY(!m_eval->updateVariable(&broken));
    }
    // 5 + 20 + 7 = 32, and the scripted variable doubles each amount and reaches 64.
    QCOMPARE(sum.value().toDouble(), 32.0);
    // A plain column reference records the source it read from. The script expression has no
    // single source, so null is expected there.
    QCOMPARE(sum.dataSource(), m_ds);
    QCOMPARE(scripted.value().toDouble(), 64.0);
    QCOMPARE(scripted.dataSource(), static_cast<XReportDataSource *>(nullptr));
    QCOMPARE(broken.value().toDouble(), 0.0);
}

// Reading from a closed source succeeds without a value. COUNT therefore goes up with both
// updates, while the last input stays invalid.
void TestReportEval::variableOnClosedSource()
{
    XReportVariable count;
    count.setFunction("COUNT");
    count.setExpression("closed.name");
    count.reset();
    QVERIFY(m_eval->updateVariable(&count));
    QVERIFY(m_eval->updateVariable(&count));
    QCOMPARE(count.value().toInt(), 2);
    QVERIFY(!count.lastInput().isValid());
}

// Generates main(), which creates the application object and then runs the tests of this class.
QTEST_MAIN(TestReportEval)
#include "tst_report_eval.moc"
