#pragma once

#include <QDockWidget>
#include <QPointer>

class ReportFilePanelTitle;
class ReportFileView;
class ReportLibDlg;
class ReportManageWidget;

// The print wizard's side panel: the template list of one category under a
// title whose links open the print-text repository ("管理") and the shared
// template library ("库"). Both windows are made on first use and shown
// again later; the panel passes on what they report. Tivolen's panel has
// only its list and the link that adds a template to it.
class ReportFilePanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit ReportFilePanel(const QString &appKey, QWidget *parent = nullptr);
    ~ReportFilePanel() override;

    ReportFileView *view() const { return m_view; }
    ReportFilePanelTitle *title() const { return m_title; }
    QString appKey() const { return m_appKey; }

signals:
    // A template picked in the library or the repository, to be rendered.
    void sLibSelected(const QString &name);
    void sViewFile(const QString &name);
    // The customer's site took a template over: reload the template list.
    void refreshReportList();

public slots:
    void manageReport();
    void showReportLib();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ReportFilePanelTitle *m_title;
    ReportFileView *m_view;
    QString m_appKey;
    QPointer<ReportLibDlg> m_libDlg;
    QPointer<ReportManageWidget> m_manage;
};
