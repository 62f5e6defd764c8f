/*
 * Shows one order for editing: attribute editors in two columns, a customer note with a menu of
 * ready texts, and the order's photo. setOrder() builds the editors from the record, while
 * loadProduct() requests them from the server; both then take the photo from the disk cache or
 * start a download. Replies arrive later through the event loop, so their handlers find the reply
 * with sender(), and a photo is shown only if its id is still the current one. doOk() copies the
 * editors and the note back into the held record.
 */
#include "orderform.h"
#include "ui_orderform.h"

#include "imagelimits.h"
#include "mynetwork.h"
#include "orderattrwidget.h"
#include "orderdata.h"
#include "photomanager.h"
#include "programdir.h"
#include "quicknote.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QNetworkReply>
#include <QTextCursor>

// Debug messages of this category stay silent unless logging rules enable them, as the threshold
// is warning.
Q_LOGGING_CATEGORY(lcOrderForm, "talvern.orders.form", QtWarningMsg)

namespace {

// Dynamic property that carries the photo id on a download's reply, because m_photoId may name
// another photo by the time it finishes.
const char PhotoIdProperty[] = "talvernPhotoId";

// Override cursors stack, so each call needs exactly one restoreOverrideCursor().
void waitCursorOn()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

} // namespace

OrderForm::OrderForm(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::OrderForm)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);

    m_basic.reset(new OrderAttrColumn(ui->saBasic, this));
    m_more.reset(new OrderAttrColumn(ui->saMore, this));

    loadQuickNote();

    ui->view->installEventFilter(this);
    connect(ui->pbOk, &QPushButton::clicked, this, &OrderForm::doOk);
    connect(ui->lbOutItem, &LabelButton::clicked, this, &OrderForm::sOutItem);
    ui->pbOk->hide();
}

OrderForm::~OrderForm()
{
    // Downloads still under way will not lower their wait cursors now.
    for (int i = 0; i < m_photoDownloads.size(); ++i)
        QApplication::restoreOverrideCursor();
    m_basic.reset();
    m_more.reset();
    delete ui;
}

// An empty result means that the id cannot name a photo; showCachedPhoto() and downloadPhoto()
// stop on it. The check comes before the id becomes part of a file name, and a valid id also gets
// its folder created.
QString OrderForm::photoPath(const QString &photoId)
{
    if (!PhotoManager::isPhotoId(photoId)) {
        qCDebug(lcOrderForm) << "photo id names no file:" << photoId;
        return QString();
    }
    const QString folder = ProgramDir::filePath(QStringLiteral("photo/resize"));
    QDir().mkpath(folder);
    return folder + tr("/%1.jpg").arg(photoId);
}

// m_attrWidgets gathers the editors of both columns in the order they are added, which is also the
// order in which Return walks through them and doOk() writes them.
void OrderForm::addAttrWidget(OrderAttrColumn &column, const QString &name, const QString &label,
                              const QStringList &options, const QStringList &prices, const QString &value)
{
    OrderAttrWidget *w = column.addEditor(this, false, name, label, options, prices, value);
    connect(w, &OrderAttrWidget::returnPressed, this, &OrderForm::moveToNext);
    m_attrWidgets.append(w);
}

// A null order is allowed and leaves both columns without editors.
void OrderForm::setOrder(OrderData *order)
{
    waitCursorOn();
    m_order.reset(order);
    m_photoId = order ? order->photo_id() : QString();
    OrderAttrWidget::deleteAll(m_attrWidgets);

    const QList<OrderAttr> basic = order ? order->columnAttrs() : QList<OrderAttr>();
    const QList<OrderAttr> more = order ? order->extraAttrs() : QList<OrderAttr>();
    m_basic->takeSpacer();
    for (const OrderAttr &a : basic)
        addAttrWidget(*m_basic, a.name, a.label, a.list, a.plist, a.value);
    m_basic->putSpacer();
    m_more->takeSpacer();
    for (const OrderAttr &a : more)
        addAttrWidget(*m_more, a.name, a.label, a.list, a.plist, a.value);
    m_more->putSpacer();

    QApplication::restoreOverrideCursor();
    // Never the photo of the order shown before: none until this order's
    // own photo has arrived.
    if (!showCachedPhoto()) {
        setPhoto(QImage());
        downloadPhoto();
    }
}

bool OrderForm::showCachedPhoto()
{
    const QString path = photoPath(m_photoId);
    if (path.isEmpty())
        return false;
    const QImage image = Toolkit::readImageFile(path);
    if (image.isNull())
        return false;
    setPhoto(image);
    return true;
}

void OrderForm::setPhoto(const QImage &image)
{
    // The full-size picture is kept, so every resize scales from the original and repeated scaling
    // does not blur it.
    m_photo = QPixmap::fromImage(image);
    fitPhoto();
}

void OrderForm::fitPhoto()
{
    if (m_photo.isNull()) {
        ui->view->clear();
        return;
    }
    // The label ignores the picture's size (its size policy), so a large
    // photo cannot widen the form; the picture is fitted to the label.
    const QSize room = ui->view->contentsRect().size();
    if (room.isEmpty()) {
        ui->view->clear();   // fitted when the label gets its size
        return;
    }
    // A 1600x1200 photo in a 400x400 label becomes 400x300.
    ui->view->setPixmap(m_photo.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool OrderForm::eventFilter(QObject *watched, QEvent *event)
{
    // The label already has its new size when this event arrives. The event is still passed on, so
    // the label handles it too.
    if (watched == ui->view && event->type() == QEvent::Resize)
        fitPhoto();
    return QDialog::eventFilter(watched, event);
}

void OrderForm::moveToNext()
{
    auto *from = qobject_cast<OrderAttrWidget *>(sender());
    const int at = from ? m_attrWidgets.indexOf(from) : -1;
    if (at < 0)
        return;
    // With three editors, Return in the second moves to the third, and Return in the third moves
    // to the note. The last editor of the basic column leads to the first of the other column, if
    // there is one.
    if (at + 1 < m_attrWidgets.size())
        m_attrWidgets.at(at + 1)->focusInput();
    else
        ui->teNote->setFocus(Qt::OtherFocusReason);
}

// Quick notes

void OrderForm::loadQuickNote()
{
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=load_quick_note"));
    connect(reply, &QNetworkReply::finished, this, &OrderForm::loadQuickNoteDone);
}

void OrderForm::loadQuickNoteDone()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    bool ok = false;
    const QVariant notes = MyNetwork::replyJson(reply, ok);
    reply->deleteLater();
    if (!ok)
        return;

    // The reply of the form's only request; a second one replaces the menu.
    delete m_quickNoteMenu;
    m_quickNoteMenu = new QMenu(this);
    for (const QVariant &note : notes.toList()) {
        const QString content = note.toMap().value(QStringLiteral("content")).toString();
        // The text is shown as it is: "&" marks no shortcut here.
        QAction *action = m_quickNoteMenu->addAction(QString(content).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // selectQuickNote() inserts this text and not the caption, where "A&B" is stored as
        // "A&&B".
        action->setData(content);
        connect(action, &QAction::triggered, this, &OrderForm::selectQuickNote);
    }
    QAction *settings = m_quickNoteMenu->addAction(QIcon(QStringLiteral(":/images/add_s.png")), tr("设置..."));
    connect(settings, &QAction::triggered, this, &OrderForm::manageQuickNote);
    ui->tbNote->setMenu(m_quickNoteMenu);
    // UniqueConnection keeps one click from opening the menu twice after a second reply.
    connect(ui->tbNote, &QToolButton::clicked, this, &OrderForm::showQuickNote, Qt::UniqueConnection);
}

void OrderForm::showQuickNote()
{
    if (m_quickNoteMenu)
        m_quickNoteMenu->exec(QCursor::pos());
}

void OrderForm::selectQuickNote()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // A new paragraph holding the note as plain text.
    QTextDocument *document = ui->teNote->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one empty block, so the first note goes there and no blank
    // line precedes it.
    if (!document->isEmpty())
        cursor.insertBlock();
    cursor.insertText(action->data().toString());
    ui->teNote->setFocus(Qt::OtherFocusReason);
}

void OrderForm::manageQuickNote()
{
    QuickNoteSettingDlg dialog(this);
    dialog.exec();
}

// Write-back

void OrderForm::doOk()
{
    // Null when no order was set or the record was destroyed with its model; nothing is written
    // then, but the dialog still closes as accepted.
    if (OrderData *order = m_order.get()) {
        order->clearAttrs();
        for (OrderAttrWidget *w : qAsConst(m_attrWidgets))
            order->addAttr(w->label(), w->name(), w->options(), w->value(), w->prices(), w->price());
        order->set_customer_note(ui->teNote->toPlainText());
    }
    accept();
}

// Filling by product

void OrderForm::loadProduct(OrderData *order)
{
    m_order.reset(order);
    m_photoId = order ? order->photo_id() : QString();
    // The request sends m_photoId as pid, so the id must be set before this call.
    loadAttr();
    if (!showCachedPhoto()) {
        setPhoto(QImage());
        downloadPhoto();
    }
}

void OrderForm::loadAttr()
{
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=load_attr")
                                                          + MyNetwork::param(QStringLiteral("pid"), m_photoId));
    connect(reply, &QNetworkReply::finished, this, &OrderForm::loadAttrDone);
}

void OrderForm::loadAttrDone()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    OrderAttrWidget::deleteAll(m_attrWidgets);
    m_basic->takeSpacer();
    bool ok = false;
    const QVariant attrs = MyNetwork::replyJson(reply, ok);
    reply->deleteLater();
    if (!ok)
        return;

    // A blank text gives an empty list here, since a plain split would give one empty option.
    // Prices are split with their gaps kept: in "10;;5" the third price still belongs to the third
    // option.
    auto split = [](const QString &text) {
        return text.trimmed().isEmpty() ? QStringList() : text.split(QLatin1Char(';'));
    };
    for (const QVariant &item : attrs.toList()) {
        const QVariantMap attr = item.toMap();
        const QString prices = attr.value(QStringLiteral("price_list")).toString();
        qCDebug(lcOrderForm) << "price_list" << prices;
        addAttrWidget(*m_basic, attr.value(QStringLiteral("name")).toString(),
                      attr.value(QStringLiteral("label")).toString(),
                      split(attr.value(QStringLiteral("combox_list")).toString()), prices.split(QLatin1Char(';')),
                      attr.value(QStringLiteral("value")).toString());
    }
    m_basic->putSpacer();
}

void OrderForm::downloadPhoto()
{
    // One download per id at a time: going from order A to B and back while A's photo is loading
    // sends its request once, and the reply still matches when it arrives. The set's size also
    // equals the number of wait cursors the destructor has to lower.
    if (photoPath(m_photoId).isEmpty() || m_photoDownloads.contains(m_photoId))
        return;
    m_photoDownloads.insert(m_photoId);
    waitCursorOn();
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=download_photo")
                                                          + MyNetwork::param(QStringLiteral("pid"), m_photoId));
    reply->setProperty(PhotoIdProperty, m_photoId);
    connect(reply, &QNetworkReply::finished, this, &OrderForm::loadPhotoDone);
}

void OrderForm::loadPhotoDone()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Done before the early return for a null image, so a failed download also lowers its cursor
    // and, once its id leaves the set, can be requested again.
    QApplication::restoreOverrideCursor();
    const QString photoId = reply->property(PhotoIdProperty).toString();
    m_photoDownloads.remove(photoId);
    QImage image;
    // A failed request, a body that is no image or a picture over the pixel
    // limit (refused before it is decoded) leaves the cache as it was.
    if (reply->error() == QNetworkReply::NoError)
        image = PhotoManager::decodeImage(reply->readAll());
    reply->deleteLater();
    if (image.isNull())
        return;
    // Stored under the id from the reply, since m_photoId may have changed meanwhile.
    PhotoManager::saveImage(image, photoPath(photoId));
    // A reply for an order that is no longer shown only fills the cache.
    if (photoId == m_photoId)
        setPhoto(image);
}
