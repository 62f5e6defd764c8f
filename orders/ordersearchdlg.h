#pragma once

#include "datescope.h"

#include <QDialog>

namespace Ui {
class OrderSearchDlg;
}

// The advanced search: a time range and keywords, with the customer
// classification boxes filled from the back-end when the dialog is built.
// "搜索" and Return in the keyword box emit sSearch(); the order table then
// asks for "&cmd=advance_search" followed by queryString().
class OrderSearchDlg : public QDialog
{
    Q_OBJECT
public:
    explicit OrderSearchDlg(QWidget *parent = nullptr);
    ~OrderSearchDlg() override;

    // "&from=<yyyy-MM-dd>&to=<yyyy-MM-dd>&keywords=<percent-encoded UTF-8>".
    QString queryString() const;
    // Appends the classification entries of a "load_search_param" reply to
    // the boxes; a text that is not JSON changes nothing.
    void setupParams(const QString &text);

    // The range a time-range entry stands for on `today`.
    static DateScope::Range rangeFor(const QString &entry, const QDate &today);

    Ui::OrderSearchDlg *form() const { return ui; }

signals:
    void sSearch();

public slots:
    void loadParamDone();
    void changeDate();

private:
    Ui::OrderSearchDlg *ui;
};
