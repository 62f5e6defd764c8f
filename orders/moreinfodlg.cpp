#include "moreinfodlg.h"
#include "ui_moreinfodlg.h"

#include "mynetwork.h"
#include "orderattrwidget.h"
#include "orderdata.h"
#include "photomanager.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QNetworkReply>

Q_LOGGING_CATEGORY(lcMoreInfo, "talvern.orders.moreinfo", QtWarningMsg)

namespace {

// The largest thumbnail shown beside the attributes.
const int ThumbSide = 300;

} // namespace

MoreInfoDlg::MoreInfoDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MoreInfoDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    m_column.reset(new OrderAttrColumn(ui->view, this));
    connect(ui->tbCancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(ui->tbOk, &QToolButton::clicked, this, &MoreInfoDlg::doSave);
}

MoreInfoDlg::~MoreInfoDlg()
{
    m_column.reset();
    delete ui;
}

void MoreInfoDlg::setOrder(OrderData *order, bool readOnly)
{
    m_order.reset(order);
    OrderAttrWidget::deleteAll(m_attrWidgets);
    m_column->takeSpacer();
    const QList<OrderAttr> extra = order ? order->extraAttrs() : QList<OrderAttr>();
    for (const OrderAttr &a : extra) {
        OrderAttrWidget *w = m_column->addEditor(this, true, a.name, a.label, a.list, a.plist, a.value);
        w->setReadOnly(readOnly);
        connect(w, &OrderAttrWidget::returnPressed, this, &MoreInfoDlg::moveToNext);
        m_attrWidgets.append(w);
    }
    m_column->putSpacer();
    loadPhotoUrl(order ? order->photo_id() : QString());
    ui->tbOk->hide();
}

void MoreInfoDlg::loadPhotoUrl(const QString &photoId)
{
    m_photoId = photoId;
    ui->lPhoto->clear();
    // The photo is kept in the cache under its id: an id that names no file
    // is not fetched.
    if (!PhotoManager::isPhotoId(photoId)) {
        qCDebug(lcMoreInfo) << "no photo for id" << photoId;
        return;
    }
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const QString path = MyNetwork::instance()->getSync(QStringLiteral("&cmd=load_photo_url")
                                                        + MyNetwork::param(QStringLiteral("pid"), photoId));
    getPhotoFile(photoId, path);
    QApplication::restoreOverrideCursor();
}

void MoreInfoDlg::getPhotoFile(const QString &name, const QString &path)
{
    QNetworkReply *reply = MyNetwork::instance()->getFromRoot(path);
    if (!reply)
        return;
    connect(reply, &QNetworkReply::finished, this, &MoreInfoDlg::getPhotoFileDone);
    m_photoRequests.insert(name, reply);
}

void MoreInfoDlg::getPhotoFileDone()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    // A reply that a newer request for the same photo replaced stores nothing.
    const QString name = m_photoRequests.key(reply);
    if (name.isEmpty())
        return;
    m_photoRequests.remove(name);

    // A failed request or a body that is no image leaves the cache as it was.
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcMoreInfo) << "photo" << name << "failed:" << reply->errorString();
        return;
    }
    const QByteArray body = reply->readAll();
    const QImage image = PhotoManager::decodeImage(body);
    if (image.isNull()) {
        qCDebug(lcMoreInfo) << "photo" << name << "is no image, or too large";
        return;
    }
    // The photo is kept as the server sent it, not encoded again. One that
    // cannot be kept (a full disk: the cache tells it) is still shown, and
    // the earlier files stay.
    PhotoManager *cache = PhotoManager::instance();
    const QImage thumb = image.scaled(ThumbSide, ThumbSide, Qt::KeepAspectRatio, Qt::FastTransformation);
    if (PhotoManager::storeFile(cache->filePath(name), body))
        PhotoManager::saveImage(thumb, cache->thumbPath(name));
    // The photo of an order shown before only fills the cache.
    if (name == m_photoId)
        ui->lPhoto->setPixmap(QPixmap::fromImage(thumb));
}

void MoreInfoDlg::moveToNext()
{
}

void MoreInfoDlg::doSave()
{
    if (OrderData *order = m_order.get()) {
        // The extra attributes are replaced; the column attributes stay.
        const QList<OrderAttr> columns = order->columnAttrs();
        order->clearAttrs();
        for (const OrderAttr &a : columns)
            order->addAttr(a.label, a.name, a.list, a.value, a.plist, a.price);
        for (OrderAttrWidget *w : qAsConst(m_attrWidgets))
            order->addExtraAttr(w->label(), w->name(), w->options(), w->value(), w->prices(), w->price());
    }
    accept();
}
