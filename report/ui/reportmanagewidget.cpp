/*
 * Connects the repository list with its preview and with the customer's site. A click goes to the
 * model's downloadReport, whose finished signal is passed on as renderReport; the send button asks
 * the site to fetch the template by id, and sendDone announces a reload only if the site agrees.
 */
#include "reportmanagewidget.h"
#include "ui_reportmanagewidget.h"

#include "frontendhost.h"
#include "mynetwork.h"
#include "reportrepositorymodel.h"

#include <QNetworkReply>

ReportManageWidget::ReportManageWidget(QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , ui(new Ui::ReportManageWidget)
    , m_model(new ReportRepositoryModel(this))
{
    ui->setupUi(this);
    ui->reportRepositoryView->setModel(m_model);
    connect(ui->reportRepositoryView, &QListView::clicked, m_model, &ReportRepositoryModel::downloadReport);
    connect(m_model, &ReportRepositoryModel::reportDownloadFinished, this, &ReportManageWidget::renderReport);
    connect(ui->btn_send, &QPushButton::clicked, this, &ReportManageWidget::sendToMySystem);
}

ReportManageWidget::~ReportManageWidget()
{
    delete ui;
}

void ReportManageWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->loadData();
}

void ReportManageWidget::sendToMySystem()
{
    const QModelIndexList selected = ui->reportRepositoryView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // The site is given the id rather than the name, and only the first selected entry is sent.
    const QString id = selected.first().data(ReportRepositoryModel::IdRole).toString();
    QNetworkReply *reply = MyNetwork::instance(QStringLiteral("print_text"))
                               ->getData(QStringLiteral("/Getfile") + MyNetwork::param(QStringLiteral("id"), id)
                                         + MyNetwork::param(QStringLiteral("app_key"), FrontEnd::appKey()));
    if (reply)
        connect(reply, &QNetworkReply::finished, this, &ReportManageWidget::sendDone);
}

void ReportManageWidget::sendDone()
{
    // No reply is stored, so several requests may be under way; sender() tells which one has
    // ended.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    // A network error and any body other than "yes" end the same way, without a signal.
    const bool taken = reply->error() == QNetworkReply::NoError && QString::fromUtf8(reply->readAll()) == QLatin1String("yes");
    if (taken)
        emit refreshReportList();
}
