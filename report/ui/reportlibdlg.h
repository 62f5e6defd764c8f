#pragma once

#include <QDialog>

class QPushButton;
class ReportLibView;

// The window of the shared template library ("报表模板库"): the library's
// table and the button that takes the selected template into the own list.
// It fetches the rows when it is built.
class ReportLibDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ReportLibDlg(const QString &appKey, QWidget *parent = nullptr);
    ~ReportLibDlg() override;

    ReportLibView *view() const { return m_view; }

private:
    ReportLibView *m_view;
    QPushButton *m_send;
};
