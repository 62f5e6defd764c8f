/*
 * Turns each button click into one of the widget's own signals and sets the buttons' starting
 * state; nothing here changes them later, so a caller does that through the getters.
 */
#include "toolbarwidget.h"
#include "ui_toolbarwidget.h"

ToolBarWidget::ToolBarWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ToolBarWidget)
{
    ui->setupUi(this);
    ui->btn_goback->setEnabled(false);
    ui->btn_goforward->setEnabled(false);
    ui->btn_homePage->hide();
    // The rules weigh the same, so the last match wins: a disabled button under the mouse keeps
    // its disabled picture.
    ui->btn_goforward->setStyleSheet(QStringLiteral(
        "QPushButton{border: no border; image: url(:/images/forward_normal.png);}"
        "QPushButton:hover{image: url(:/images/forward_hover.png);}"
        "QPushButton:disabled{image: url(:/images/forward_disable.png);}"));
    ui->btn_reload->setToolTip(tr("刷新"));
    ui->btn_goback->setToolTip(tr("后退"));
    ui->btn_goforward->setToolTip(tr("前进"));

    connect(ui->btn_homePage, &QPushButton::clicked, this, &ToolBarWidget::homepage);
    connect(ui->btn_goback, &QPushButton::clicked, this, &ToolBarWidget::goback);
    connect(ui->btn_goforward, &QPushButton::clicked, this, &ToolBarWidget::goforward);
    connect(ui->btn_reload, &QPushButton::clicked, this, &ToolBarWidget::refresh);
}

ToolBarWidget::~ToolBarWidget()
{
    // This frees only the form's set of pointers; the buttons are child widgets and go with the
    // base class.
    delete ui;
}

QPushButton *ToolBarWidget::homeButton() const { return ui->btn_homePage; }
QPushButton *ToolBarWidget::backButton() const { return ui->btn_goback; }
QPushButton *ToolBarWidget::forwardButton() const { return ui->btn_goforward; }
QPushButton *ToolBarWidget::reloadButton() const { return ui->btn_reload; }
