#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>

class QScriptEngine;
class XReportDef;
class XReportDirector;
class XReportSection;
class XReportDataSource;
class XReportItem;
class XReportFieldItem;
class XReportTextItem;
class XReportImageItem;
class XReportGraphItem;
class XReportBarcodeItem;
class XReportVariable;
class XReportGroup;

// Resolves the expression language of a report definition for one run:
// "$D{...}" data-source references, "$P{...}" parameters, "$V{...}" report and
// system variables, "$F{...}" field items, "<% ... %>" script blocks,
// "$SCAN{...}" blocks, print conditions, and the group and variable updates.
class XReportEvaluator
{
public:
    // Token kinds.
    enum TokenKind { DataSourceToken = 1, ParameterToken = 4, VariableToken = 8, FieldToken = 12 };
    // Data-source function kinds.
    enum FunctionKind { NoFunction = 0, QueryFunction = 1, StringFunction = 2 };

    XReportEvaluator();
    virtual ~XReportEvaluator();

    virtual bool evaluateTokens(QString &text, int kind, XReportSection *section = nullptr);
    virtual bool evaluate(QString &text, XReportSection *section = nullptr);
    virtual bool evaluateScript(const QString &script, QVariant &result);
    virtual bool evaluateScriptToNumber(const QString &script, double &result);
    virtual bool evaluateScriptToBool(const QString &script, bool &result);
    virtual bool evaluateScriptToString(const QString &script, QString &result);
    virtual bool evaluateScriptBlocks(QString &text);
    virtual bool evaluateScan(QString &text);
    virtual bool evaluateField(XReportFieldItem *field);
    virtual bool updateVariable(XReportVariable *variable);
    virtual bool updateGroup(XReportGroup *group);
    virtual bool evaluateItemPrintWhen(XReportItem *item);
    virtual bool evaluatePrintWhen(const QString &condition);
    virtual bool evaluateTextItem(XReportTextItem *item, QString *out = nullptr);
    virtual bool evaluateImageItem(XReportImageItem *item);
    virtual bool evaluateGraphItem(XReportGraphItem *item);
    virtual bool evaluateBarcodeItem(XReportBarcodeItem *item);
    virtual bool evaluateCachedDataSourceField(const QString &reference, QVariant &value, XReportFieldItem *field);
    virtual bool dataSourceValue(const QString &reference, QVariant &value);

    void setReportDef(XReportDef *def) { m_def = def; }
    XReportDef *reportDef() const { return m_def; }
    void setDirector(XReportDirector *director) { m_director = director; }
    XReportDirector *director() const { return m_director; }

    bool parameterValue(const QString &name, QVariant &value);
    bool variableValue(const QString &name, QVariant &value);
    bool systemVariableValue(const QString &name, QVariant &value);
    QString fieldItemText(const QString &name, XReportSection *section);

    // The lookup record of the last plain column read.
    XReportDataSource *lastDataSource() const { return m_lastDataSource; }
    int lastColumnIndex() const { return m_lastColumn; }
    int lastRoleCode() const { return m_lastRole; }

    bool applyFormatRoles(XReportFieldItem *field);

    static QString extractToken(const QString &text, const QString &open, const QString &close,
                                int &position, int &length);
    static void replaceQuoteMarks(QString &text, bool toPlaceholders);
    static void escapeDoubleQuotes(QString &text);
    // Splits a data-source reference; false when its shape is not valid.
    static bool parseReference(const QString &reference, QString &dataSourceId, QString &column,
                               QString &function, int &kind);
    static int functionKind(const QString &text);
    // Whether the data-source reference (a field's or a group's expression,
    // or what a "$D{" token holds) carries a row number that positions its
    // source before it is read ("orders.qty,0").
    static bool referenceReadsFixedRow(const QString &reference);
    // Whether a "$D{" token of the text, read as evaluate() reads it, does.
    static bool readsFixedRow(const QString &text);
    // Removes a role suffix from the column and returns its role code.
    static int roleCode(QString &column);
    QVariant dataSourceFunction(const QString &function, int kind, const QVariant &value,
                                XReportDataSource *dataSource);

    // Longest time one script may run before it is stopped (milliseconds).
    static void setScriptTimeLimit(int milliseconds);
    static int scriptTimeLimit();

    // Engine banner of the "appcopyright" and "appinfo" system variables.
    static QString banner();

protected:
    bool runScript(const QString &script, QVariant &result);
    // Tokens of kinds 1, 4 and 8 replaced with the quotes of the text protected.
    bool evaluateProtected(QString &text);
    // Full evaluation with the quotes of the text protected.
    bool evaluateFullProtected(QString &text);
    void recordError(const QString &message);

private:
    // A data-source reference taken apart: parseReference, roleCode and the
    // row after a comma.
    struct Reference {
        bool valid = false;
        QString dataSourceId;
        QString column;
        QString function;
        int kind = 0;
        int role = -1;
        bool hasRow = false;
        int row = 0;
    };
    // The parts of the reference `text`, taken apart once per evaluator: a report
    // reads the same few references for every row.
    const Reference &parsedReference(const QString &text);
    static Reference splitReference(const QString &text);
    // Takes "MLTXT(" and its ")" off a token's text; true when it was there.
    static bool takeMultiLine(QString &inner);

    std::unique_ptr<QScriptEngine> m_engine;
    QHash<QString, Reference> m_references;
    XReportDef *m_def = nullptr;
    XReportDirector *m_director = nullptr;
    XReportDataSource *m_lastDataSource = nullptr;
    int m_lastColumn = -1;
    int m_lastRole = -1;
    // Fields whose value update is running (a "$F{}" chain reaching a field
    // again reads its current text instead of recursing).
    QSet<const XReportItem *> m_fieldsInUpdate;
};
