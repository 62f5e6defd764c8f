/*
 * Runs the marking window around one order. load() clears the window and sends the requests whose
 * finished slots fill the photo list, the variable tree and the test values. Clicking a photo
 * fetches its pins, paints them on a copy and shows it; double-clicking a variable arms the pin
 * item, whose two presses come back through addRefresh(). currentPhotoId ties these steps
 * together: empty for no photo, "0" for the main photo, otherwise the extra photo's id. Replies
 * with pins, variables or test values count only when they answer the latest such request.
 */
#include "photodialog.h"

#include "extraphotoview.h"
#include "json.h"
#include "mynetwork.h"
#include "mytreewidget.h"
#include "photomanager.h"
#include "photomodel.h"
#include "photonet.h"
#include "ui_photodialog.h"
#include "xinfodlg.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QMap>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPixmap>
#include <QSignalBlocker>

// With the warning threshold, the notes on dropped replies and skipped pins stay silent until a
// logging rule enables them.
Q_LOGGING_CATEGORY(lcPhotoDialog, "talvern.photo.dialog", QtWarningMsg)

namespace {

const QString kAll = QStringLiteral("全部");

// Windows by key. The QPointers do not own them and read as null once a window is deleted by other
// means.
QMap<QString, QPointer<PhotoDialog>> &windowRegistry()
{
    static QMap<QString, QPointer<PhotoDialog>> registry;
    return registry;
}

QString command(const QString &name)
{
    return QStringLiteral("&cmd=") + name;
}

// The model keeps the whole record under Qt::UserRole; an invalid index or a row without a record
// gives "".
QString recordId(const QModelIndex &index)
{
    return index.data(Qt::UserRole).toMap().value(QStringLiteral("id")).toString();
}

// An extra photo's id: a positive whole number.
bool isExtraPhotoId(const QString &id)
{
    // The comparison turns away "0", which stands for the main photo, and "", which converts to 0
    // as well.
    return PhotoManager::isPhotoId(id) && id.toULongLong() > 0;
}

} // namespace

PhotoDialog::PhotoDialog(QWidget *parent, const QString &key, const QString &userId, const QString &orderId)
    : QWidget(parent)
    , form(new Ui::PhotoDialog)
    , m_key(key)
{
    // The order is set by load(), which open() calls for new and reused windows alike.
    Q_UNUSED(orderId)
    PhotoNet::initResources();
    registerScriptPinTypes();

    // Replaces an entry already held under this key, which is why the destructor checks that the
    // entry is its own.
    windowRegistry().insert(key, this);
    uid = userId;
    form->setupUi(this);
    scene = new QGraphicsScene(this);
    form->photoShowView->setScene(scene);
    form->lineEdit_condition->hide();
    form->lb_save->hide();
    form->label_2->hide();
    loadPhotoCatlog();

    connect(form->PhotolistView, &ExtraPhotoView::clicked, this, &PhotoDialog::loadScriptPins);
    connect(form->PhotolistView, &ExtraPhotoView::delPhotoOk, this, &PhotoDialog::setOldLoadPinsRow);
    connect(form->scriptView, &MyTreeWidget::doubleClicked, this, &PhotoDialog::SelectKey);
    connect(&pinItem, &MYGraphicsPixmapItem::addRefresh, this, &PhotoDialog::addRefresh);
    connect(&pinItem, &MYGraphicsPixmapItem::removeRefresh, this, &PhotoDialog::removeRefresh);
    for (QRadioButton *button : {form->rb_Common, form->rb_Level, form->rb_Vertical})
        connect(button, &QRadioButton::clicked, this, &PhotoDialog::SelectLineType);
    connect(form->lineEdit_search, &QLineEdit::textChanged, this, &PhotoDialog::SearchKey);
    connect(form->lb_reload, &LabelButton::clicked, this, &PhotoDialog::ReloadTestValues);
    connect(form->lb_save, &LabelButton::clicked, this, &PhotoDialog::savePrintCondition);
    connect(form->lineEdit_condition, &QLineEdit::returnPressed, this, &PhotoDialog::CheckPrintCondition);
    connect(form->label_setting, &LabelButton::clicked, this, &PhotoDialog::saveCatlogName);
    // Choosing a catalogue shows its photos; refilling the box never does
    // (fillPhotoCatlog blocks the box's signals meanwhile).
    connect(form->photo_catlog, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        // An emptied box reports -1, which names no catalogue.
        if (index >= 0)
            loadPhotoSelect(form->photo_catlog->itemText(index));
    });
}

PhotoDialog::~PhotoDialog()
{
    // Requests still under way hand back the wait cursor they hold.
    for (const QPointer<QNetworkReply> &reply : qAsConst(m_waiting)) {
        if (reply && !reply->isFinished()) {
            // Disconnected before abort(), which emits finished() and would otherwise run a slot
            // of a window already being destroyed.
            reply->disconnect(this);
            QApplication::restoreOverrideCursor();
            reply->abort();
            reply->deleteLater();
        }
    }
    // The scene would delete the item it holds, which is a member.
    if (pinItem.scene() == scene)
        scene->removeItem(&pinItem);
    auto &registry = windowRegistry();
    const auto found = registry.find(m_key);
    // The QPointer still holds this window here, since it is cleared later, in the base class
    // destructors. An entry that now belongs to another live window stays.
    if (found != registry.end() && (found.value().isNull() || found.value() == this))
        registry.erase(found);
    delete form;
}

// Reuses the window registered under `key` and gives it the new order. `uid` counts only when a
// window is created; a reused one keeps its own. show() is left to the caller.
PhotoDialog *PhotoDialog::open(const QString &key, const QString &uid, const QString &pid)
{
    PhotoDialog *window = registered(key);
    if (!window)
        window = new PhotoDialog(nullptr, key, uid, pid);
    window->load(pid);
    return window;
}

PhotoDialog *PhotoDialog::registered(const QString &key)
{
    // Null for an unknown key as well as for a window that has been deleted.
    return windowRegistry().value(key).data();
}

void PhotoDialog::load(const QString &orderId)
{
    // Set before clearing, because showImage() passes pid on to the pin item.
    pid = orderId;
    // Nothing of the previous order stays: its rows, the photo on show and
    // the replies still under way for it.
    form->PhotolistView->photoModel()->clear();
    clearShownPhoto();

    // The box is empty until the first catalogue reply, so an early load asks for "全部".
    QString catalog = form->photo_catlog->currentText();
    if (catalog.isEmpty())
        catalog = kAll;
    form->PhotolistView->loadAllPhoto(pid, catalog);
    loadAllVars(pid);
    ReloadTestValues();
}

// Sends a request and runs `done` when it finishes. Qt stacks override cursors, so each one pushed
// here must be restored once; the slots given as `done` therefore take their reply with
// finishedReply(..., true), unlike savePrintConditionDone(), whose request sets no wait cursor.
// Returns null, with the cursor untouched, when no reply object was made.
QNetworkReply *PhotoDialog::sendWaiting(const QString &path, void (PhotoDialog::*done)())
{
    QNetworkReply *reply = PhotoNet::commands()->getData(path);
    if (!reply)
        return nullptr;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Replies deleted since read as null; dropping them keeps the list from growing with each
    // request.
    m_waiting.removeAll(nullptr);
    m_waiting.append(reply);
    connect(reply, &QNetworkReply::finished, this, done);
    return reply;
}

// Gives the finished reply if it is the one `latest` waits for, and ends that wait. Clicking photo
// A and then B leaves B's reply in `latest`: A's is dropped when it arrives, B's is returned.
// Works only in a slot run by the reply's signal, because it relies on sender(). finishedReply()
// comes before the comparison so that outdated replies pass through it too.
QNetworkReply *PhotoDialog::latestReply(QPointer<QNetworkReply> &latest)
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), true);
    if (!reply || reply != latest) {
        qCDebug(lcPhotoDialog) << "dropped a reply no longer waited for";
        return nullptr;
    }
    latest = nullptr;
    return reply;
}

// Writes `value` in either case, so callers may use it only when the result is true; on false the
// user has already been told.
bool PhotoDialog::parseReply(QNetworkReply *reply, QVariant *value)
{
    bool ok = false;
    *value = MyNetwork::replyJson(reply, ok);
    if (!ok)
        XInfoDlg::information(tr("解析错误"), this);
    return ok;
}

// Row 0 counts as a photo once a second row exists, because a filled list ends with the add item.
bool PhotoDialog::isPhotoRow(int row) const
{
    return row == 0 ? form->PhotolistView->photoModel()->rowCount() >= 2 : form->PhotolistView->isExtraRow(row);
}

// In a list of 4 rows this is row 3. The test for row > 0 keeps a lone first row from being taken
// for the add item.
bool PhotoDialog::isAddItem(const QModelIndex &index) const
{
    const int rows = form->PhotolistView->photoModel()->rowCount();
    return index.isValid() && index.row() > 0 && index.row() == rows - 1;
}

// ---- catalogues -------------------------------------------------------------

void PhotoDialog::loadPhotoCatlog()
{
    sendWaiting(command(QStringLiteral("load_extra_photo_catelog")), &PhotoDialog::loadPhotoCatlogDone);
}

void PhotoDialog::loadPhotoCatlogDone()
{
    // The request names no order, so its reply stays valid even if load() has changed pid
    // meanwhile.
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), true);
    QVariant parsed;
    if (reply && parseReply(reply, &parsed))
        fillPhotoCatlog(parsed.toList());
}

// Fills the box and the move targets from the records. "全部" goes into the box but not into
// `catalogs`, since that list supplies the targets and the text that saveCatlogName() offers for
// editing.
void PhotoDialog::fillPhotoCatlog(const QVariantList &records)
{
    QStringList items{kAll};
    catalogs.clear();
    for (const QVariant &record : records) {
        const QString name = record.toMap().value(QStringLiteral("name")).toString();
        items << name;
        catalogs << name;
    }

    const QString onShow = form->PhotolistView->catalog();
    bool keptChoice = true;
    {
        const QSignalBlocker blocker(form->photo_catlog);
        form->photo_catlog->clear();
        form->photo_catlog->insertItems(0, items);
        // The catalogue on show stays chosen while it still exists.
        const int index = onShow.isEmpty() ? 0 : form->photo_catlog->findText(onShow);
        keptChoice = index >= 0;
        form->photo_catlog->setCurrentIndex(keptChoice ? index : 0);
    }
    form->PhotolistView->setCatalogs(catalogs);
    // The blocked box reported no change, so when the catalogue on show is gone the photos of "全部"
    // have to be asked for here.
    if (!keptChoice)
        loadPhotoSelect(kAll);
}

void PhotoDialog::loadPhotoSelect(const QString &name)
{
    // Before load() there is no order to list; load() requests the photos itself.
    if (pid.isEmpty())
        return;
    form->PhotolistView->loadAllPhoto(pid, name);
}

void PhotoDialog::saveCatlogName()
{
    const QString current = catalogs.join(QLatin1Char(','));
    bool ok = false;
    QString text = QInputDialog::getText(nullptr, tr("请输入图片类型"), tr("输入名称,逗号隔开"), QLineEdit::Normal,
                                         current, &ok);
    if (!ok)
        return;
    // Full-width commas count as separators too: "客厅，卧室" becomes "客厅,卧室". If that equals the
    // present list, nothing is sent.
    text.replace(QStringLiteral("，"), QLatin1String(","));
    text = text.trimmed();
    if (text == current)
        return;

    const QString reply = PhotoNet::commands()->getSync(command(QStringLiteral("add_catlog_name"))
                                                        + MyNetwork::param(QStringLiteral("names"), text));
    if (!PhotoNet::isYes(reply)) {
        QMessageBox::information(nullptr, tr("提示"), tr("添加失败"));
        return;
    }
    // Read back from the back-end rather than taken from the typed text, so the box shows what was
    // stored.
    loadPhotoCatlog();
}

// ---- photos and pins --------------------------------------------------------

void PhotoDialog::loadScriptPins(const QModelIndex &index)
{
    // A click on the add item starts an upload and leaves the photo on show as it is.
    if (isAddItem(index)) {
        form->PhotolistView->addExtraPhoto();
        return;
    }
    if (!index.isValid() || !isPhotoRow(index.row()))
        return;

    QNetworkReply *reply = sendWaiting(
        command(QStringLiteral("load_script_pins")) + MyNetwork::param(QStringLiteral("photo_id"), recordId(index))
            + MyNetwork::param(QStringLiteral("base"), index.row() == 0 ? QStringLiteral("1") : QString()),
        &PhotoDialog::loadScriptPinsDone);
    // If nothing could be sent, a request still under way from an earlier click keeps its claim.
    if (!reply)
        return;
    m_pinsReply = reply;
    // Kept as a persistent index: it follows its row when others are inserted or removed, and
    // turns invalid when the model is reset, which loadScriptPinsDone() checks.
    m_pinsIndex = index;
}

void PhotoDialog::loadScriptPinsDone()
{
    // A reply of an earlier click is dropped.
    QNetworkReply *reply = latestReply(m_pinsReply);
    if (!reply)
        return;
    const QPersistentModelIndex index = m_pinsIndex;
    if (!index.isValid()) {
        // The photo list was rebuilt meanwhile.
        armPendingKey();
        return;
    }

    QVariant parsed;
    if (!parseReply(reply, &parsed)) {
        // The photo shown before stays up, so a variable chosen during the wait is armed on that
        // one.
        armPendingKey();
        return;
    }

    QList<scriptPin> loaded;
    painter.clearPainted();
    const QString photoName = index.data().toString();
    for (const QVariant &value : parsed.toList()) {
        const QVariantMap record = value.toMap();
        scriptPin pin;
        pin.id = record.value(QStringLiteral("id")).toString();
        pin.photoId = record.value(QStringLiteral("photo_id")).toString();
        pin.photoName = photoName;
        pin.key = record.value(QStringLiteral("key")).toString();
        pin.value = testValues.value(pin.key).toString();
        if (pin.value.isEmpty())
            pin.value = QStringLiteral("0");
        const QStringList pos = record.value(QStringLiteral("pos")).toString().split(QLatin1Char(','));
        // "10,40,90,40" means a line from (10,40) to (90,40). A pin with another count is skipped
        // before painting, which keeps `pins` and the painted copy in step.
        if (pos.size() != 4) {
            qCDebug(lcPhotoDialog) << "skipped the pin" << pin.id << "without four coordinates";
            continue;
        }
        pin.x1 = pos.at(0);
        pin.y1 = pos.at(1);
        pin.x2 = pos.at(2);
        pin.y2 = pos.at(3);
        // The reply marks main-photo pins with "-1", but the painter needs to know whose main
        // photo: for order 57 the id becomes "-57".
        if (pin.photoId == QLatin1String("-1"))
            pin.photoId = QLatin1Char('-') + pid;
        painter.paintPin(pin);
        loaded.append(pin);
    }
    pins = loaded;

    // Only the pins kept count: without any, the clean photo shows.
    showPhoto(index, !pins.isEmpty(), pins);
    // Comes after showPhoto(), because it works on the currentPhotoId set there.
    loadPrintCondition();
    // Comes last, because displayPhoto() cancels a pin and would undo the arming.
    armPendingKey();
}

void PhotoDialog::showPhoto(const QModelIndex &index, bool hasPins, const QList<scriptPin> &shownPins)
{
    if (isAddItem(index)) {
        form->PhotolistView->addExtraPhoto();
        return;
    }
    currentPhotoName = index.data().toString();
    // Row 0 gets "0" whatever id its record holds; the other methods recognise the main photo by
    // that value.
    currentPhotoId = index.row() == 0 ? QStringLiteral("0") : recordId(index);
    pinItem.setPins(currentPhotoName, shownPins);
    displayPhoto(hasPins);
}

// Shows the photo on show again: its painted copy when it has pins (the
// clean photo when no copy could be painted), else the clean photo.
void PhotoDialog::displayPhoto(bool hasPins)
{
    PhotoManager *cache = PhotoManager::instance();
    const bool main = currentPhotoId == QLatin1String("0");
    // For order 57 the main photo is read as "57" and its painted copy as "-57"; extra photo 8
    // uses "8" for both.
    const QString clean = main ? cache->filePath(pid) : cache->extraFilePath(currentPhotoId);
    const QString painted = cache->painterPath(main ? QLatin1Char('-') + pid : currentPhotoId);
    showImage(hasPins && PhotoManager::fileExists(painted) ? painted : clean);

    pinItem.cancelPin();
    setCursor(Qt::ArrowCursor);
    pinItem.setPhotoId(currentPhotoId);
}

void PhotoDialog::showImage(const QString &path)
{
    // Read through QImage: a painted copy is rewritten under the same name,
    // which QPixmap's file cache would not notice.
    pinItem.setPixmap(path.isEmpty() ? QPixmap() : QPixmap::fromImage(QImage(path)));
    pinItem.setOrderId(pid);
    if (pinItem.scene() != scene)
        scene->addItem(&pinItem);
    // A scene's automatic rectangle grows but does not shrink, so it is set for each photo to make
    // the scroll range fit a smaller one.
    scene->setSceneRect(pinItem.boundingRect());
    form->photoShowView->setScene(scene);
}

void PhotoDialog::clearShownPhoto()
{
    pins.clear();
    currentPhotoId.clear();
    currentPhotoName.clear();
    // The old request is not aborted; its reply still arrives, but latestReply() no longer finds a
    // match and drops it.
    m_pinsReply = nullptr;
    m_pinsIndex = QPersistentModelIndex();
    m_pendingKey.clear();
    painter.clearPainted();
    pinItem.setPins(QString(), QList<scriptPin>());
    pinItem.cancelPin();
    pinItem.setPhotoId(QString());
    showImage(QString());
    setCursor(Qt::ArrowCursor);
    hideConditionRow();
}

void PhotoDialog::setOldLoadPinsRow(const QString &name)
{
    Q_UNUSED(name)
    // The list still holds the deleted photo as its current row.
    const QModelIndex deleted = form->PhotolistView->currentIndex();
    // Deleting a photo that is not on show changes nothing here. The first test also keeps two
    // empty ids from matching when no photo is shown.
    if (isExtraPhotoId(currentPhotoId) && recordId(deleted) == currentPhotoId)
        clearShownPhoto();
}

// Empty when no button is checked; buildPin() then leaves the line as pressed, just as for
// "common".
QString PhotoDialog::lineType() const
{
    if (form->rb_Common->isChecked())
        return QStringLiteral("common");
    if (form->rb_Vertical->isChecked())
        return QStringLiteral("vertical");
    if (form->rb_Level->isChecked())
        return QStringLiteral("level");
    return QString();
}

// Chooses the variable for the next pin. With a photo on show the pin item is armed at once; while
// pins are being fetched the name waits in m_pendingKey; with neither, nothing is armed.
void PhotoDialog::SelectKey(const QModelIndex &index)
{
    // With no photo on show, the main photo comes first.
    if (currentPhotoId.isEmpty() && !m_pinsReply) {
        const QModelIndex first = form->PhotolistView->firstIndex();
        if (isPhotoRow(first.row())) {
            form->PhotolistView->setCurrentIndex(first);
            loadScriptPins(first);
        }
    }

    // Group labels are top-level items, so an index without a parent names no variable and ends a
    // pin under way.
    if (!index.isValid() || !index.parent().isValid()) {
        m_pendingKey.clear();
        pinItem.setArmed(false);
        setCursor(Qt::ArrowCursor);
        return;
    }
    const QString key = index.data().toString();
    if (m_pinsReply || currentPhotoId.isEmpty()) {
        // Armed once the photo shows: showing a photo ends a pin under way.
        m_pendingKey = m_pinsReply ? key : QString();
        pinItem.setArmed(false);
        setCursor(Qt::ArrowCursor);
        return;
    }
    pinItem.startPin(key);
    pinItem.setLineType(lineType());
    setCursor(Qt::CrossCursor);
}

// Arms the variable chosen while a photo was loading. The name is cleared before the checks, so a
// choice that cannot be used now does not arm a later photo.
void PhotoDialog::armPendingKey()
{
    const QString key = m_pendingKey;
    m_pendingKey.clear();
    if (key.isEmpty() || currentPhotoId.isEmpty())
        return;
    pinItem.startPin(key);
    pinItem.setLineType(lineType());
    setCursor(Qt::CrossCursor);
}

void PhotoDialog::SelectLineType()
{
    // Affects a half-placed pin too, because buildPin() reads the type at the second press.
    pinItem.setLineType(lineType());
}

// Clearing makes the first pin start from the clean photo again. With no pins left nothing is
// painted and the previous copy stays on disk, so callers must pass displayPhoto() false in that
// case.
void PhotoDialog::repaintPins()
{
    painter.clearPainted();
    for (const scriptPin &pin : qAsConst(pins))
        painter.paintPin(pin);
}

// Takes a pin just placed: paints and shows it first, then asks the back-end to save it, and takes
// it off the photo again if that fails.
void PhotoDialog::addRefresh(const scriptPin &placed)
{
    setCursor(Qt::ArrowCursor);
    // Copies of photo and order, to be compared after the request; the members may have changed by
    // then.
    const QString photoId = currentPhotoId;
    const QString order = pid;
    if (photoId.isEmpty())
        return;

    // The photo on show decides whether this is a main-photo pin.
    scriptPin pin = placed;
    const bool main = photoId == QLatin1String("0");
    // The painter needs "-57" for the main photo of order 57, while the request below sends "0" as
    // photo_id with the order beside it.
    if (main)
        pin.photoId = QLatin1Char('-') + pid;
    painter.paintPin(pin);
    displayPhoto(true);

    const QString pos = QStringList{pin.x1, pin.y1, pin.x2, pin.y2}.join(QLatin1Char(','));
    const QString reply = PhotoNet::commands()->getSync(
        command(QStringLiteral("add_script_pin")) + MyNetwork::param(QStringLiteral("pid"), order)
        + MyNetwork::param(QStringLiteral("photo_id"), photoId) + MyNetwork::param(QStringLiteral("key"), pin.key)
        + MyNetwork::param(QStringLiteral("pos"), pos));

    bool ok = false;
    // Success is the new pin's id: "123" is saved as pin 123, while "0" or an error text counts as
    // a failure.
    const qlonglong id = reply.trimmed().toLongLong(&ok);
    const bool saved = ok && id > 0;
    // Another photo or order may have come up while the request waited.
    const bool stillShown = currentPhotoId == photoId && pid == order;
    if (saved) {
        // If another photo has come up, `pins` is that photo's list and must not take this pin; it
        // is fetched when its own photo is next chosen.
        if (stillShown) {
            pin.id = reply.trimmed();
            pins.append(pin);
            pinItem.setPins(currentPhotoName, pins);
        }
        return;
    }
    if (stillShown) {
        // The painted copy shows only the pins the back-end kept.
        repaintPins();
        pinItem.setPins(currentPhotoName, pins);
        displayPhoto(!pins.isEmpty());
    }
    XInfoDlg::information(tr("保存出错：") + reply, nullptr, tr("提示"));
}

// Drops a pin the back-end has deleted. The copy is painted anew from the remaining pins, because
// a line cannot be taken out of a saved image.
void PhotoDialog::removeRefresh(const QString &pinId)
{
    for (int i = 0; i < pins.size(); ++i) {
        if (pins.at(i).id == pinId) {
            pins.removeAt(i);
            break;
        }
    }
    setCursor(Qt::ArrowCursor);
    repaintPins();
    if (currentPhotoId.isEmpty())
        return;
    pinItem.setPins(currentPhotoName, pins);
    displayPhoto(!pins.isEmpty());
}

// ---- variables --------------------------------------------------------------

namespace {

// How a group takes names from the records of its reply list.
enum class NameRule { Single, CommaParts, FourNames, Fixed };

struct VariableGroup {
    const char *label;
    const char *replyKey;     // "" for the fixed group
    const char *member;       // the record member holding the name
    NameRule rule;
};

// The order is shared with the `lists` arrays in buildVariableTree() and SearchKey(), which pair
// names with groups by position; a new group needs its list at the same place in both. The labels
// are only marked for translation here and go through tr() when used.
const VariableGroup kGroups[] = {
    {QT_TRANSLATE_NOOP("PhotoDialog", "下单格式"), "format_rule", "label", NameRule::Single},
    {QT_TRANSLATE_NOOP("PhotoDialog", "常规变量"), "script_var", "name", NameRule::CommaParts},
    {QT_TRANSLATE_NOOP("PhotoDialog", "门变量"), "", "", NameRule::Fixed},
    {QT_TRANSLATE_NOOP("PhotoDialog", "门框和外门扇材料"), "script_door_bom_out", "name", NameRule::FourNames},
    {QT_TRANSLATE_NOOP("PhotoDialog", "内门扇材料"), "script_door_bom_in", "name", NameRule::FourNames},
    {QT_TRANSLATE_NOOP("PhotoDialog", "纱门材料"), "script_door_screen", "name", NameRule::FourNames},
    {QT_TRANSLATE_NOOP("PhotoDialog", "门花材料"), "script_door_flower", "name", NameRule::FourNames},
    {QT_TRANSLATE_NOOP("PhotoDialog", "玻璃和被风板材料"), "script_door_glass", "name", NameRule::FourNames},
    {QT_TRANSLATE_NOOP("PhotoDialog", "配件"), "script_door_addon", "name", NameRule::Single},
    {QT_TRANSLATE_NOOP("PhotoDialog", "不锈钢尺寸变量"), "script_steel_var", "name", NameRule::Single},
};

const char *const kDoorNames[] = {
    QT_TRANSLATE_NOOP("PhotoDialog", "门框高"),   QT_TRANSLATE_NOOP("PhotoDialog", "门框宽"),
    QT_TRANSLATE_NOOP("PhotoDialog", "门框厚"),   QT_TRANSLATE_NOOP("PhotoDialog", "外门扇高"),
    QT_TRANSLATE_NOOP("PhotoDialog", "外门扇宽"), QT_TRANSLATE_NOOP("PhotoDialog", "外门扇厚"),
    QT_TRANSLATE_NOOP("PhotoDialog", "内门扇高"), QT_TRANSLATE_NOOP("PhotoDialog", "内门扇宽"),
    QT_TRANSLATE_NOOP("PhotoDialog", "内门扇厚"),
};

} // namespace

// Here a request that could not be sent also ends the wait for the previous one, whose variables
// may belong to another order.
void PhotoDialog::loadAllVars(const QString &orderId)
{
    m_varsReply = sendWaiting(command(QStringLiteral("load_all_vars")) + MyNetwork::param(QStringLiteral("pid"), orderId),
                              &PhotoDialog::loadAllVarsDone);
}

void PhotoDialog::loadAllVarsDone()
{
    QNetworkReply *reply = latestReply(m_varsReply);
    QVariant parsed;
    if (reply && parseReply(reply, &parsed))
        buildVariableTree(parsed.toMap());
}

void PhotoDialog::clearVariableLists()
{
    for (QStringList *names : {&formatRuleNames, &scriptVarNames, &doorVarNames, &bomOutNames, &bomInNames,
                               &screenNames, &flowerNames, &glassNames, &addonNames, &steelVarNames})
        names->clear();
    form->scriptView->clear();
}

// Fills the name lists and builds the tree from them. The lists outlive the call because
// SearchKey() filters them without asking the back-end again.
void PhotoDialog::buildVariableTree(const QVariantMap &reply)
{
    clearVariableLists();
    QStringList *lists[] = {&formatRuleNames, &scriptVarNames, &doorVarNames, &bomOutNames, &bomInNames,
                            &screenNames,     &flowerNames,    &glassNames,   &addonNames,  &steelVarNames};
    int g = 0;
    for (const VariableGroup &group : kGroups) {
        QStringList &names = *lists[g++];
        // Constructing an item with a parent inserts it and hands it over, so the tree deletes it
        // in clear().
        auto *label = new QTreeWidgetItem(form->scriptView, QStringList(tr(group.label)), 0);
        if (group.rule == NameRule::Fixed) {
            for (const char *door : kDoorNames)
                names << tr(door);
        } else {
            const QVariantList records = reply.value(QLatin1String(group.replyKey)).toList();
            // For FourNames a record "玻璃" yields "玻璃", "玻璃高", "玻璃宽" and "玻璃厚"; for CommaParts
            // "a,b" yields two names.
            for (const QVariant &record : records) {
                const QString name = record.toMap().value(QLatin1String(group.member)).toString();
                if (group.rule == NameRule::CommaParts)
                    names << name.split(QLatin1Char(','));
                else if (group.rule == NameRule::FourNames)
                    names << name << name + tr("高") << name + tr("宽") << name + tr("厚");
                else
                    names << name;
            }
        }
        for (const QString &name : qAsConst(names)) {
            auto *item = new QTreeWidgetItem(label, QStringList(name), 1);
            item->setToolTip(0, name);
        }
    }
}

// Rebuilds the tree with the names containing `text`. Group labels stay even when nothing below
// them matches, and an empty text matches all names, which brings back the full tree. The choice
// of a variable is dropped along with the old items.
void PhotoDialog::SearchKey(const QString &text)
{
    pinItem.setArmed(false);
    m_pendingKey.clear();
    setCursor(Qt::ArrowCursor);
    form->scriptView->clear();
    const QStringList *lists[] = {&formatRuleNames, &scriptVarNames, &doorVarNames, &bomOutNames, &bomInNames,
                                  &screenNames,     &flowerNames,    &glassNames,   &addonNames,  &steelVarNames};
    int g = 0;
    for (const VariableGroup &group : kGroups) {
        auto *label = new QTreeWidgetItem(form->scriptView, QStringList(tr(group.label)), 0);
        for (const QString &name : *lists[g++]) {
            if (name.contains(text, Qt::CaseSensitive))
                new QTreeWidgetItem(label, QStringList(name), 1);
        }
    }
}

// ---- test values and print conditions ---------------------------------------

void PhotoDialog::ReloadTestValues()
{
    // The reload label can start a second request while one is under way; the newer one replaces
    // it here.
    m_testValuesReply = sendWaiting(command(QStringLiteral("load_test_values"))
                                        + MyNetwork::param(QStringLiteral("uid"), uid)
                                        + MyNetwork::param(QStringLiteral("pid"), pid),
                                    &PhotoDialog::ReloadTestValuesDone);
}

void PhotoDialog::ReloadTestValuesDone()
{
    if (QNetworkReply *reply = latestReply(m_testValuesReply))
        applyTestValues(MyNetwork::replyText(reply));
}

void PhotoDialog::applyTestValues(const QString &text)
{
    bool ok = false;
    const QVariant parsed = Json::parse(text, ok);
    // A reply that cannot be parsed empties the values without a message, and pins are then
    // labelled 0.
    testValues = ok ? parsed.toMap() : QVariantMap();
    // The condition checker and the pin item are handed the values separately, so both must be
    // updated here to agree with the labels of loaded pins.
    conditions.setTestValues(testValues);
    pinItem.setTestValues(testValues);
    // Pins are read again only for a photo of the list, never for the add item.
    const QModelIndex current = form->PhotolistView->currentIndex();
    // Labels are already painted into the copy, so the pins are fetched and painted again; this
    // also renews the mark of an extra photo's condition.
    if (current.isValid() && isPhotoRow(current.row()))
        loadScriptPins(current);
}

void PhotoDialog::hideConditionRow()
{
    form->lineEdit_condition->clear();
    form->lineEdit_condition->hide();
    form->lb_save->hide();
    form->label_2->hide();
    form->lb_result->hide();
}

void PhotoDialog::setMark(bool holds)
{
    form->lb_result->setPixmap(QPixmap(holds ? QStringLiteral(":/images/right.png")
                                             : QStringLiteral(":/images/error.png")));
}

void PhotoDialog::loadPrintCondition()
{
    // The main photo has no print condition.
    if (!isExtraPhotoId(currentPhotoId)) {
        hideConditionRow();
        return;
    }
    const QString photoId = currentPhotoId;
    const QString order = pid;
    const QString text = PhotoNet::commands()->getSync(command(QStringLiteral("load_print_conditions"))
                                                       + MyNetwork::param(QStringLiteral("id"), photoId));
    // The photo or order may have changed during the request; its condition must not appear under
    // another photo.
    if (currentPhotoId != photoId || pid != order)
        return;
    form->lineEdit_condition->setText(text);
    form->lineEdit_condition->show();
    form->lb_save->show();
    form->label_2->show();
    form->lb_result->show();
    // Judges the text as the field holds it, the same string CheckPrintCondition() and
    // savePrintCondition() read.
    setMark(evaluateConditionList(form->lineEdit_condition->text()));
}

void PhotoDialog::CheckPrintCondition()
{
    setMark(evaluateConditionList(form->lineEdit_condition->text()));
}

// Posts the condition as a JSON object in the form field "data". The "pid" parameter carries the
// photo's id here, not the order's.
void PhotoDialog::savePrintCondition()
{
    // Saved under the photo on show, and only for an extra photo.
    if (!isExtraPhotoId(currentPhotoId))
        return;
    const QString condition = form->lineEdit_condition->text();
    const QByteArray json = Json::serialize(QVariantMap{{QStringLiteral("condition"), condition}});
    const QByteArray body = MyNetwork::formBody({{QStringLiteral("data"), QString::fromUtf8(json)}});
    QNetworkReply *reply = PhotoNet::commands()->post(
        command(QStringLiteral("save_print_condition")) + MyNetwork::param(QStringLiteral("pid"), currentPhotoId),
        body);
    if (reply)
        connect(reply, &QNetworkReply::finished, this, &PhotoDialog::savePrintConditionDone);
    // The mark tells whether the condition holds, not whether it was saved, so it does not wait
    // for the reply.
    setMark(evaluateConditionList(condition));
}

void PhotoDialog::savePrintConditionDone()
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), false);
    if (!reply)
        return;
    const QString text = MyNetwork::replyText(reply);
    if (PhotoNet::isYes(text))
        QMessageBox::information(nullptr, tr("提示"), tr("保存成功!"));
    else
        XInfoDlg::information(tr("保存出错:") + text, this);
}

// This and the following methods pass through to `conditions`, which works with the values last
// set by applyTestValues().
bool PhotoDialog::evaluateConditionList(const QString &text)
{
    return conditions.evaluateConditionList(text);
}

bool PhotoDialog::evaluateCondition(const QString &clause)
{
    return conditions.evaluateCondition(clause);
}

bool PhotoDialog::evaluateExpression(const QString &expression)
{
    return conditions.evaluateExpression(expression);
}

QString PhotoDialog::substituteTestValues(const QString &expression) const
{
    return conditions.substituteTestValues(expression);
}
