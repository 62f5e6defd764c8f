/*
 * Fills a one-column table with the quick notes and hosts it in a small dialog whose buttons act
 * on the table. Building the view sends the request at once; loadQuickNoteDone() reads the reply
 * later and puts a new model in place. Until then m_model is null and add() does nothing.
 */
#include "quicknote.h"
#include "ui_quicknotesettingdlg.h"

#include "mynetwork.h"
#include "replyjson.h"

#include <QHeaderView>
#include <QNetworkReply>
#include <QStandardItemModel>

QuickNoteView::QuickNoteView(QWidget *parent)
    : QTableView(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    loadQuickNote();
}

void QuickNoteView::loadQuickNote()
{
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=load_quick_note"));
    connect(reply, &QNetworkReply::finished, this, &QuickNoteView::loadQuickNoteDone);
}

void QuickNoteView::loadQuickNoteDone()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    bool ok = false;
    const QVariantList notes = ReplyJson::parse(reply, ok).toList();
    reply->deleteLater();
    if (!ok)
        return;

    auto *model = new QStandardItemModel(notes.size(), 1, this);
    for (int i = 0; i < notes.size(); ++i)
        model->setItem(i, 0, new QStandardItem(notes.at(i).toMap().value(QStringLiteral("content")).toString()));
    // The view moves to the new model before the old one is deleted, so it never points at a freed
    // model. On the first load m_model is null, which delete accepts.
    setModel(model);
    delete m_model;
    m_model = model;
}

void QuickNoteView::add()
{
    if (m_model)
        m_model->insertRow(m_model->rowCount());
}

void QuickNoteView::del()
{
}

QuickNoteSettingDlg::QuickNoteSettingDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::QuickNoteSettingDlg)
{
    ui->setupUi(this);
    connect(ui->pbAdd, &QPushButton::clicked, ui->view, &QuickNoteView::add);
    connect(ui->pbDel, &QPushButton::clicked, ui->view, &QuickNoteView::del);
}

QuickNoteSettingDlg::~QuickNoteSettingDlg()
{
    delete ui;
}
