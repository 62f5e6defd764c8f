/*
 * Loads an order's production steps and shows them, with one attempt at repair. loadProcess()
 * sends the request, loadProcessDone() passes on only the newest reply, and setupProcess() either
 * fills the view or turns to repairProcess(). A successful repair loads again; a failed one, or a
 * second refusal, ends in editScript(), which asks the user before opening the picture's formula.
 */
#include "orderprocessdlg.h"
#include "ui_orderprocessdlg.h"

#include "json.h"
#include "mynetwork.h"
#include "orderprocessview.h"
#include "photonet.h"
#include "picturedesign.h"
#include "xquestiondlg.h"

#include <QApplication>
#include <QNetworkReply>

namespace {

// Name of the dynamic property that carries a request's number on its reply.
const char LoadSerial[] = "talvernLoadSerial";

}

OrderProcessDlg::OrderProcessDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::OrderProcessDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
}

OrderProcessDlg::~OrderProcessDlg()
{
    delete ui;
}

OrderProcessView *OrderProcessDlg::view() const
{
    return ui->view;
}

void OrderProcessDlg::loadProcess(const QString &oid, const QString &pid)
{
    // Each order gets its own repair attempt.
    if (oid != m_oid)
        m_repairTried = false;
    m_oid = oid;
    m_pid = pid;
    ui->view->clear();

    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=load_process")
                                                          + MyNetwork::param(QStringLiteral("oid"), oid));
    // If load 1 is still running when load 2 starts, m_loadSerial is 2 and the late reply marked 1
    // is ignored.
    reply->setProperty(LoadSerial, ++m_loadSerial);
    connect(reply, &QNetworkReply::finished, this, &OrderProcessDlg::loadProcessDone);
}

void OrderProcessDlg::loadProcessDone()
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), true);
    // A load that a later one replaced shows nothing.
    if (reply && reply->property(LoadSerial).toULongLong() == m_loadSerial)
        setupProcess(MyNetwork::replyText(reply));
}

void OrderProcessDlg::setupProcess(const QString &text)
{
    bool ok = false;
    const QVariantMap reply = Json::parse(text, ok).toMap();
    if (!ok)
        return;
    const QString flag = reply.value(QStringLiteral("flag")).toString();
    const QString msg = reply.value(QStringLiteral("msg")).toString();
    // Anything but "no" counts as success, a missing flag included.
    if (flag != QLatin1String("no")) {
        for (const QVariant &step : reply.value(QStringLiteral("data")).toList())
            ui->view->addStep(ProcessStep::fromMap(step.toMap()));
        // After a good load, a later refusal for the same order may be repaired again.
        m_repairTried = false;
        return;
    }
    if (m_repairTried)
        editScript(msg);
    else
        repairProcess();
}

void OrderProcessDlg::repairProcess()
{
    // Set before loading again: the order id is unchanged, so loadProcess() keeps it, and another
    // "no" leads to editScript() instead of an endless round of repairs.
    m_repairTried = true;
    const QString answer = MyNetwork::instance()->getSync(QStringLiteral("&cmd=repair_process")
                                                             + MyNetwork::param(QStringLiteral("oid"), m_oid));
    if (answer == QLatin1String("yes"))
        loadProcess(m_oid, m_pid);
    else
        editScript(answer);
}

void OrderProcessDlg::editScript(const QString &message)
{
    XQuestionDlg question(this);
    question.setInfo(tr("修复失败:%1,需要修改图片后台公式，是否继续?").arg(message));
    if (!question.isAccepted())
        return;
    PictureDesign::open(m_pid, this);
}
