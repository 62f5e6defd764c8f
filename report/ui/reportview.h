#pragma once

#include "xreportpreviewscrollarea.h"

#include <QString>

// The central widget of the print wizard: a preview area that owns one
// report facade and shows the pages it renders.
//
// The class-level operations below find a template's local file and adapt
// old template files; they need no view, and every part of the front end
// uses them.
class ReportView : public XReportPreviewScrollArea
{
    Q_OBJECT
public:
    explicit ReportView(const QString &appKey, QWidget *parent = nullptr);
    ~ReportView() override;

    // <program folder>/reports (Tivolen: report2).
    static QString reportsDir();
    // The template file of a name: a name whose suffix is "xml" is used as
    // it is, any other gets ".xml". Empty for a name that is not a plain
    // template name (see isValidTemplateName): no file outside the template
    // folder is ever named.
    static QString reportFilePath(const QString &name);
    static bool reportFileExists(const QString &name);
    // A plain template name: not empty, no "/", "\", "..", NUL, and no leading ".".
    static bool isValidTemplateName(const QString &name);
    // The message shown when a name is refused.
    static QString invalidNameMessage(const QString &name);
    // Whether the template file declares an sql data source (the text type="sql" anywhere).
    static bool isSqlTemplate(const QString &name);
    // Whole-word rewrites of a template file; true only when the file was
    // written. A second run finds nothing and answers false.
    // order_tmp -> order_tmp_$P{uid}
    static bool rewriteTempTableSql(const QString &path);
    // Only when order_group occurs: order_group -> finance_order_group, group_id -> finance_group_id.
    static bool rewriteFinanceSql(const QString &path);

private:
    QString m_appKey;
};
