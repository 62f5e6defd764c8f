/*
 * Holds the settings of one grouping level and the last value of its expression. The expression is
 * kept only as text: a caller evaluates it, hands the outcome to updateValue() for each record and
 * then reads isChanged(). The flag describes just the latest update, so it has to be read before
 * the next one. The open state is not touched by reset() or updateValue(); callers keep it through
 * setOpen().
 */
#pragma once

#include <QString>

class XReportSection;

// A grouping level of a detail section: detects when the value of its
// group expression changes.
class XReportGroup
{
public:
    XReportGroup() = default;

    // The three sections are plain pointers that the group never deletes, so they must outlive
    // their use here.
    XReportSection *header() const { return m_header; }
    void setHeader(XReportSection *s) { m_header = s; }
    XReportSection *footer() const { return m_footer; }
    void setFooter(XReportSection *s) { m_footer = s; }
    XReportSection *detail() const { return m_detail; }
    void setDetail(XReportSection *s) { m_detail = s; }

    QString groupId() const { return m_id; }
    void setGroupId(const QString &id) { m_id = id; }
    QString groupExpression() const { return m_expression; }
    void setGroupExpression(const QString &exp) { m_expression = exp; }
    QString currentValue() const { return m_currentValue; }
    // Variable ids separated by commas.
    QString resetVariables() const { return m_resetVariables; }
    void setResetVariables(const QString &ids) { m_resetVariables = ids; }
    QString pageBreakExpression() const { return m_pageBreakExpression; }
    void setPageBreakExpression(const QString &exp) { m_pageBreakExpression = exp; }
    bool reprintHeader() const { return m_reprintHeader; }
    void setReprintHeader(bool on) { m_reprintHeader = on; }
    bool startsOnNewPage() const { return m_startsOnNewPage; }
    void setStartsOnNewPage(bool on) { m_startsOnNewPage = on; }
    bool isChanged() const { return m_changed; }
    void setChanged(bool on) { m_changed = on; }
    bool isOpen() const { return m_open; }
    void setOpen(bool on) { m_open = on; }

    // Current value back to "**CC**", changed true.
    void reset();
    // changed = the value differs from the current one; stores the value.
    void updateValue(const QString &value);

    // A marker rather than an empty string, so that an empty first value still counts as a change.
    // After a reset the values "A", "A", "B" give changed, unchanged, changed.
    static QString initialValue() { return QStringLiteral("**CC**"); }

private:
    XReportSection *m_header = nullptr;
    XReportSection *m_footer = nullptr;
    XReportSection *m_detail = nullptr;
    bool m_changed = true;
    bool m_startsOnNewPage = false;
    bool m_reprintHeader = false;
    bool m_open = false;
    QString m_id;
    QString m_expression;
    QString m_currentValue = QStringLiteral("**CC**");
    QString m_resetVariables;
    QString m_pageBreakExpression;
};
