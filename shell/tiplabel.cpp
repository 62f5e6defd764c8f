#include "tiplabel.h"
#include "ui_tiplabel.h"

TipLabel::TipLabel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TipLabel)
{
    ui->setupUi(this);
}

TipLabel::~TipLabel()
{
    delete ui;
}
