/*
 * Shows one part of an order's calculation results at a time, chosen by a group of radio buttons.
 * setOrder() only stores the order and resets the window; a panel is then built by showPart() or
 * showMoney(), placed in the scroll area and loaded from the stored order. Each change of part
 * makes a new panel, so nothing is kept from the one before.
 */
#include "outitemdlg.h"
#include "ui_outitemdlg.h"

#include "outitempanels.h"

#include <QApplication>
#include <QButtonGroup>

OutItemDlg::OutItemDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::OutItemDlg)
    , m_group(new QButtonGroup(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);

    m_group->addButton(ui->rbAddon);
    m_group->addButton(ui->rbBom);
    m_group->addButton(ui->rbGlass);
    m_group->addButton(ui->rbProcess);
    m_group->addButton(ui->rbMoney);
    m_group->addButton(ui->rbTag);
    ui->rbBom->setChecked(true);
    ui->pbSave->hide();
    ui->lbScript->hide();

    connect(m_group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this, &OutItemDlg::showPart);
    connect(ui->pbSave, &QPushButton::clicked, this, &OutItemDlg::doSave);
    connect(ui->pbCancel, &QPushButton::clicked, this, &OutItemDlg::doCancel);
    connect(ui->lbScript, &LabelButton::clicked, this, &OutItemDlg::editScript);
}

OutItemDlg::~OutItemDlg()
{
    delete ui;
}

// The panel on screen keeps its content until showCurrentPart() or showMoney() follows. The button
// box is shown again because showMoney() may have hidden it.
void OutItemDlg::setOrder(OrderData *order)
{
    m_order.reset(order);
    ui->gbLeft->show();
    setWindowTitle(tr("后台运算明细"));
}

void OutItemDlg::showCurrentPart()
{
    showPart();
}

// Null while the scroll area holds no widget.
OutitemBasePanel *OutItemDlg::panel() const
{
    return qobject_cast<OutitemBasePanel *>(ui->view->widget());
}

// The part is recognised by words in the button's text, so a translation must keep both in step.
// The first match wins, and text without a match gets the profile panel.
OutitemBasePanel *OutItemDlg::createPanel(QWidget *parent, const QString &text)
{
    if (text.contains(tr("玻璃")))
        return new OutitemGlassPanel(parent);
    if (text.contains(tr("配件")))
        return new OutitemAddonPanel(parent);
    if (text.contains(tr("报价")))
        return new OutitemMoneyPanel(parent);
    if (text.contains(tr("成品尺寸")))
        return new OutitemDoorPanel(parent);
    if (text.contains(tr("标签数量")))
        return new OutitemTagPanel(parent);
    if (text.contains(tr("计件工资")))
        return new OutitemProcessPanel(parent);
    return new OutitemBomPanel(parent);
}

void OutItemDlg::showPanel(OutitemBasePanel *panel)
{
    // The scroll area deletes the panel it held.
    ui->view->setWidget(panel);
    panel->load(m_order.get());
}

void OutItemDlg::showPart()
{
    QAbstractButton *button = m_group->checkedButton();
    if (!button)
        return;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    showPanel(createPanel(this, button->text()));
    QApplication::restoreOverrideCursor();
}

// Leaves the checked button alone, so showCurrentPart() later returns to the part chosen before.
void OutItemDlg::showMoney()
{
    showPanel(new OutitemMoneyPanel(this));
    ui->gbLeft->hide();
    setWindowTitle(tr("金额明细"));
}

void OutItemDlg::doSave()
{
    accept();
}

void OutItemDlg::editScript()
{
}

void OutItemDlg::doCancel()
{
    reject();
}
