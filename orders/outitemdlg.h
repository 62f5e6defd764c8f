#pragma once

#include "orderdata.h"

#include <QDialog>

namespace Ui {
class OutItemDlg;
}

class OrderData;
class OutitemBasePanel;
class QButtonGroup;

// One order's calculation results, one category at a time: a column of
// radio buttons picks the category, whose panel is built afresh from the
// order each time. The dialog keeps the category last chosen.
class OutItemDlg : public QDialog
{
    Q_OBJECT
public:
    explicit OutItemDlg(QWidget *parent = nullptr);
    ~OutItemDlg() override;

    // The order is not owned; the dialog holds it (OrderData::Hold), so a
    // reload of the table does not take it away while it is shown.
    void setOrder(OrderData *order);
    OrderData *order() const { return m_order.get(); }
    void showCurrentPart();
    // The panel of the category whose button carries `text`.
    static OutitemBasePanel *createPanel(QWidget *parent, const QString &text);
    // The quote lines only, without the category buttons.
    void showMoney();

    Ui::OutItemDlg *form() const { return ui; }
    QButtonGroup *group() const { return m_group; }
    // The panel on show; null before the first.
    OutitemBasePanel *panel() const;

public slots:
    void showPart();
    void doSave();
    void editScript();
    void doCancel();

private:
    void showPanel(OutitemBasePanel *panel);

    Ui::OutItemDlg *ui;
    OrderData::Hold m_order;
    QButtonGroup *m_group;
};
