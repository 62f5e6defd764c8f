/*
 * Asks for a name and password and checks them with one portal request while the dialog stays
 * open. doOk hands the query to quietGet, which waits in a local event loop and returns the body,
 * and the exact text "yes" decides between accept and reject. After exec() returns, the caller
 * reads userName() from the still existing field.
 */
#include "reportlibuserdlg.h"
#include "ui_reportlibuserdlg.h"

#include "mynetwork.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// A GET on the portal endpoint that, unlike MyNetwork::getSync, writes no
// line anywhere: its query carries the password. The body, or "" on any
// network or HTTP error.
QString quietGet(MyNetwork *portal, const QString &path)
{
    QNetworkReply *reply = portal->get(QNetworkRequest(QUrl(portal->url() + path, QUrl::TolerantMode)));
    // A reply that has already finished will not emit finished again, so waiting for it here would
    // never end.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const QString body = reply->error() == QNetworkReply::NoError ? QString::fromUtf8(reply->readAll()) : QString();
    reply->deleteLater();
    return body;
}

} // namespace

ReportLibUserDlg::ReportLibUserDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ReportLibUserDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    connect(ui->pbOk, &QPushButton::clicked, this, &ReportLibUserDlg::doOk);
}

ReportLibUserDlg::~ReportLibUserDlg()
{
    delete ui;
}

QString ReportLibUserDlg::userName() const
{
    return ui->leUsername->text();
}

void ReportLibUserDlg::doOk()
{
    MyNetwork *portal = MyNetwork::instance(QStringLiteral("app_index"));
    // The window still handles events during the wait; the disabled button stops a second click
    // from starting another login.
    ui->pbOk->setEnabled(false);
    const QString reply = quietGet(portal, QStringLiteral("?r=appReportLib/login")
                                               + MyNetwork::param(QStringLiteral("u"), ui->leUsername->text())
                                               + MyNetwork::param(QStringLiteral("p"), ui->lePassword->text()));
    ui->lePassword->clear();
    ui->pbOk->setEnabled(true);
    if (reply == QLatin1String("yes"))
        accept();
    else
        reject();
}
