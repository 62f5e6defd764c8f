// The photo marking window against the fake back-end: opening and reusing
// it, catalogues, script pins on the main and the extra photos, the
// variables tree, print conditions and replies that come too late.
#include <QtTest>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTreeWidget>

#include "dialoganswerer.h"
#include "extraphotoview.h"
#include "json.h"
#include "labelbutton.h"
#include "mygraphicspixmapitem.h"
#include "mytreewidget.h"
#include "photodialog.h"
#include "photomanager.h"
#include "photomodel.h"
#include "phototest.h"

using namespace PhotoTest;

namespace {

const QString kKey = QStringLiteral("MarkPhoto");
const QSize kPhotoSize(900, 700);   // larger than the view: its top left is the photo's (0, 0)

// The photos of an order: the main photo's record carries an id (900 + pid)
// that is not the order's pid, and two extra photos.
QByteArray photoList(const QString &pid)
{
    const int base = pid.toInt() == 42 ? 7 : 17;
    const QVariantMap main{{"id", 900 + pid.toInt()}, {"name", "主图"}, {"file_url", "m/" + pid + ".jpg"}};
    return Json::serialize(QVariantMap{
        {"photos", main}, {"extra_photos", QVariantList{extraPhoto(base, "侧面", 1), extraPhoto(base + 1, "背面", 2)}}});
}

const char kVariables[] = R"({
    "format_rule": [{"label": "门型"}, {"label": "Alpha"}],
    "script_var": [{"name": "宽,高"}, {"name": "A,,a"}],
    "script_door_bom_out": [{"name": "框料"}],
    "script_door_bom_in": [{"name": "扇料"}],
    "script_door_screen": [{}],
    "script_door_flower": [],
    "script_door_glass": [{"name": "玻璃"}],
    "script_door_addon": [{"name": "门锁"}],
    "script_steel_var": [{"name": "钢宽"}]
})";

// A fresh program folder with the photos of orders 42 and 43 in the cache,
// and a fake back-end that answers the marking commands.
struct MarkingSite
{
    MarkingSite()
    {
        writePhoto("photo/file/42.jpg", QColor(200, 200, 200));
        writePhoto("photo/thumb/42.jpg", QColor(200, 200, 200));
        for (int id : {7, 8, 17, 18}) {
            writePhoto(QStringLiteral("photo/Extrafile/%1.jpg").arg(id), QColor(250, 250, 250));
            writePhoto(QStringLiteral("photo/Extrathumb/%1.jpg").arg(id), QColor(250, 250, 250));
        }
        writePhoto("photo/file/43.jpg", QColor(250, 250, 120));
        writePhoto("photo/thumb/43.jpg", QColor(250, 250, 120));

        site.backend.setCommand("load_extra_photo_catelog", FakeBackend::json(R"([{"name":"门"},{"name":"窗"}])"));
        site.backend.setCommand("load_all_vars", FakeBackend::json(kVariables));
        site.backend.setCommand("delete_script_pin", FakeBackend::text("yes"));
        site.backend.setHandler([this](const FakeBackend::Request &request) {
            const QString cmd = request.queryValue("cmd");
            FakeBackend::Reply reply;
            if (cmd == "load_all_photo") {
                reply = FakeBackend::json(photoList(request.queryValue("pid")));
            } else if (cmd == "load_test_values") {
                reply = FakeBackend::json(request.queryValue("pid") == "42" ? R"({"宽":1200,"高":2000,"门框高":2100})"
                                                                             : R"({"宽":800})");
            } else if (cmd == "load_script_pins") {
                reply = FakeBackend::json(pinReplies.value(request.queryValue("photo_id"), "[]"));
            } else if (cmd == "load_print_conditions") {
                reply = FakeBackend::text(conditions.value(request.queryValue("id")));
            } else {
                reply = FakeBackend::status(404);
            }
            reply.delayMs = delays.value(cmd + ":" + request.queryValue("photo_id") + request.queryValue("pid"));
            return reply;
        });
        pinReplies.insert("942", R"([{"id":"1","photo_id":"-1","key":"门框宽","pos":"20,100,180,100"},
                                     {"id":"2","photo_id":"-1","key":"坏","pos":"1,2,3"}])");
        pinReplies.insert("8", R"([{"id":"5","photo_id":"8","key":"宽","pos":"300,30,300,120"}])");
        conditions.insert("7", "宽>1000");
        conditions.insert("8", "宽>5000");
    }

    void writePhoto(const QString &relative, const QColor &colour)
    {
        QVERIFY(site.program.writeFile(relative, imageBytes(colour, "JPEG", kPhotoSize)));
    }

    PhotoTestSite site;
    QHash<QString, QByteArray> pinReplies;      // photo_id -> pins reply
    QHash<QString, QByteArray> conditions;      // photo id -> condition
    QHash<QString, int> delays;                 // "cmd:" + photo_id + pid -> reply delay
};

// One window opened as the bridge opens it, shown on the offscreen screen.
struct OpenWindow
{
    explicit OpenWindow(const QString &pid = "42", const QString &uid = "5")
        : window(PhotoDialog::open(kKey, uid, pid))
    {
        window->resize(1100, 760);
        window->show();
        waitForRows();
    }

    ~OpenWindow()
    {
        settle(100);
        delete window;
    }

    // Waits for the photo list's rows and for every reply the window waits
    // for (each holds a wait cursor until it has been handled).
    void waitForRows()
    {
        QVERIFY(waitUntil([this] { return list()->model()->rowCount() == 4 && idle(); }));
    }

    static bool idle() { return QApplication::overrideCursor() == nullptr; }

    template<typename T>
    T *child(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    ExtraPhotoView *list() const { return child<ExtraPhotoView>("PhotolistView"); }
    QGraphicsView *view() const { return child<QGraphicsView>("photoShowView"); }
    QTreeWidget *tree() const { return child<QTreeWidget>("scriptView"); }
    QComboBox *catalogues() const { return child<QComboBox>("photo_catlog"); }
    QLineEdit *condition() const { return child<QLineEdit>("lineEdit_condition"); }

    MYGraphicsPixmapItem *pinItem() const
    {
        for (QGraphicsItem *item : view()->scene()->items()) {
            if (auto *pin = dynamic_cast<MYGraphicsPixmapItem *>(item))
                return pin;
        }
        return nullptr;
    }

    QImage shown() const
    {
        MYGraphicsPixmapItem *item = pinItem();
        return item ? item->pixmap().toImage() : QImage();
    }

    // A click on a row of the photo list, as the user clicks.
    void clickPhoto(int row)
    {
        const QModelIndex index = list()->model()->index(row, 0);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, list()->visualRect(index).center());
    }

    // Clicks a row and waits until its pins are on show (and its print
    // condition, read in the same step).
    void showPhoto(int row, const QString &photoId)
    {
        clickPhoto(row);
        QVERIFY(waitUntil([&] { return window->photoId() == photoId && idle(); }));
    }

    QTreeWidgetItem *variable(const QString &group, const QString &name) const
    {
        for (int g = 0; g < tree()->topLevelItemCount(); ++g) {
            QTreeWidgetItem *label = tree()->topLevelItem(g);
            if (label->text(0) != group)
                continue;
            for (int i = 0; i < label->childCount(); ++i) {
                if (label->child(i)->text(0) == name)
                    return label->child(i);
            }
        }
        return nullptr;
    }

    // A double-click on a variable (its group opened first, as a user does).
    void doubleClickVariable(const QString &group, const QString &name)
    {
        QTreeWidgetItem *item = variable(group, name);
        QVERIFY(item);
        tree()->expandItem(item->parent());
        doubleClickItem(item);
    }

    // A widget gets a press and a release, then the double click.
    void doubleClickItem(QTreeWidgetItem *item)
    {
        const QPoint at = tree()->visualItemRect(item).center();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // A press and release on the photo at a point of the photo.
    void pressPhoto(const QPoint &point)
    {
        const QPoint at = view()->mapFromScene(point);
        QTest::mousePress(view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    void clickLabel(const char *name)
    {
        QTest::mouseClick(child<LabelButton>(name), Qt::LeftButton);
    }

    bool conditionRowShown() const
    {
        return condition()->isVisible() && child<QLabel>("label_2")->isVisible()
               && child<LabelButton>("lb_save")->isVisible() && child<QLabel>("lb_result")->isVisible();
    }

    bool conditionRowHidden() const
    {
        return !condition()->isVisible() && !child<QLabel>("label_2")->isVisible()
               && !child<LabelButton>("lb_save")->isVisible() && !child<QLabel>("lb_result")->isVisible();
    }

    // The mark next to the condition: "right", "error" or "" (none).
    QString mark() const
    {
        const QPixmap pixmap = child<QLabel>("lb_result")->pixmap(Qt::ReturnByValue);
        if (pixmap.isNull())
            return QString();
        const QImage image = pixmap.toImage();
        if (image == QPixmap(":/images/right.png").toImage())
            return "right";
        if (image == QPixmap(":/images/error.png").toImage())
            return "error";
        return "other";
    }

    QPointer<PhotoDialog> window;
};

QStringList topLabels(QTreeWidget *tree)
{
    QStringList labels;
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        labels << tree->topLevelItem(g)->text(0);
    return labels;
}

QStringList childNames(QTreeWidget *tree, int group, QStringList *tooltips = nullptr)
{
    QStringList names;
    QTreeWidgetItem *label = tree->topLevelItem(group);
    for (int i = 0; i < label->childCount(); ++i) {
        names << label->child(i)->text(0);
        if (tooltips)
            *tooltips << label->child(i)->toolTip(0);
    }
    return names;
}

QStringList comboItems(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

class TestPhotoDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void openLoadsAndReuses();
    void registryEntryGoesWithWindow();
    void catalogueBox();
    void catalogueNames_data();
    void catalogueNames();
    void badCatalogueReplyKeepsBox();
    void pinsOnMainPhoto();
    void placingPins();
    void pinOnMainPhotoSavedAsMain();
    void onlyKeptPinsCount();
    void deletingPhotoOnShow();
    void variableBeforeAnyPhoto();
    void staleRepliesAreDropped();
    void reloadNeverOpensFileDialog();
    void variablesTree();
    void copyVariable();
    void badVariablesReplyKeepsTree();
    void printCondition();
    void savingCondition_data();
    void savingCondition();
};

void TestPhotoDialog::cleanup()
{
    // Every request's wait cursor came down again.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!PhotoDialog::registered(kKey));
}

void TestPhotoDialog::openLoadsAndReuses()
{
    MarkingSite site;
    {
        OpenWindow w;
        QCOMPARE(w.window->windowTitle(), QString("图片标注"));
        QVERIFY(w.window->isWindow());
        QCOMPARE(PhotoDialog::registered(kKey), w.window.data());
        QCOMPARE(site.site.commands("load_extra_photo_catelog").size(), 1);
        const auto photos = site.site.commands("load_all_photo");
        QCOMPARE(photos.size(), 1);
        QCOMPARE(photos.first().queryValue("pid"), QString("42"));
        QCOMPARE(photos.first().queryValue("name"), QString("全部"));
        QCOMPARE(photos.first().queryValue("r"), QString("AppMarkPhoto"));
        const auto vars = site.site.commands("load_all_vars");
        QCOMPARE(vars.size(), 1);
        QCOMPARE(vars.first().queryValue("pid"), QString("42"));
        const auto values = site.site.commands("load_test_values");
        QCOMPARE(values.size(), 1);
        QCOMPARE(values.first().queryValue("uid"), QString("5"));
        QCOMPARE(values.first().queryValue("pid"), QString("42"));
        QCOMPARE(w.window->testValueMap().value("宽").toInt(), 1200);
        // No photo is current yet, so no pins were asked for, and no dialog opened.
        QVERIFY(site.site.commands("load_script_pins").isEmpty());
        QCOMPARE(w.window->photoId(), QString());

        // The second call reuses the window and loads the other order; the
        // catalogues stay, the user id is the first one.
        PhotoDialog *again = PhotoDialog::open(kKey, "9", "43");
        QCOMPARE(again, w.window.data());
        QVERIFY(waitUntil([&] { return site.site.commands("load_test_values").size() == 2; }));
        w.waitForRows();
        QCOMPARE(site.site.commands("load_extra_photo_catelog").size(), 1);
        QCOMPARE(site.site.commands("load_all_photo").last().queryValue("pid"), QString("43"));
        QCOMPARE(site.site.commands("load_all_vars").last().queryValue("pid"), QString("43"));
        QCOMPARE(site.site.commands("load_test_values").last().queryValue("uid"), QString("5"));
        QCOMPARE(site.site.commands("load_test_values").last().queryValue("pid"), QString("43"));
        QVERIFY(waitUntil([&] { return w.window->testValueMap().value("宽").toInt() == 800; }));
        QCOMPARE(w.window->orderId(), QString("43"));
        QCOMPARE(w.window->userId(), QString("5"));
        QCOMPARE(w.list()->model()->index(1, 0).data(Qt::UserRole).toMap().value("id").toInt(), 17);
    }
}

void TestPhotoDialog::registryEntryGoesWithWindow()
{
    MarkingSite site;
    QPointer<PhotoDialog> first;
    {
        OpenWindow w;
        first = w.window;
        // Closing only hides the window.
        w.window->close();
        settle(50);
        QVERIFY(!first.isNull());
        QCOMPARE(PhotoDialog::open(kKey, "5", "42"), first.data());
        QVERIFY(waitUntil([&] { return site.site.commands("load_test_values").size() == 2; }));
        w.waitForRows();
    }
    QVERIFY(first.isNull());
    QVERIFY(!PhotoDialog::registered(kKey));
    // A new window after the old one went: built afresh, catalogues asked again.
    OpenWindow w;
    QVERIFY(w.window);
    QVERIFY(waitUntil([&] { return site.site.commands("load_extra_photo_catelog").size() == 2; }));
}

void TestPhotoDialog::catalogueBox()
{
    MarkingSite site;
    OpenWindow w;
    QCOMPARE(comboItems(w.catalogues()), (QStringList{"全部", "门", "窗"}));
    QCOMPARE(w.catalogues()->currentText(), QString("全部"));
    QCOMPARE(w.window->catalogNames(), (QStringList{"门", "窗"}));
    QCOMPARE(w.list()->catalogs(), (QStringList{"门", "窗"}));
    // Filling the box did not reload the photos.
    QCOMPARE(site.site.commands("load_all_photo").size(), 1);

    // Choosing a catalogue shows its photos.
    w.catalogues()->setCurrentIndex(2);
    QVERIFY(waitUntil([&] { return site.site.commands("load_all_photo").size() == 2; }));
    QCOMPARE(site.site.commands("load_all_photo").last().queryValue("name"), QString("窗"));
    QCOMPARE(site.site.commands("load_all_photo").last().queryValue("pid"), QString("42"));
    w.waitForRows();

    // After the names were saved, the box is filled again and keeps the
    // catalogue on show, without reloading the photos.
    DialogAnswerer dialogs;
    dialogs.inputText("门,窗,纱");
    site.site.backend.setCommand("add_catlog_name", FakeBackend::text("yes"));
    site.site.backend.setCommand("load_extra_photo_catelog",
                                 FakeBackend::json(R"([{"name":"门"},{"name":"窗"},{"name":"纱"}])"));
    w.clickLabel("label_setting");
    QVERIFY(waitUntil([&] { return w.catalogues()->count() == 4; }));
    QCOMPARE(w.catalogues()->currentText(), QString("窗"));
    // A reload of the photos would hold the wait cursor until its reply.
    QVERIFY(waitUntil(OpenWindow::idle));
    settle(100);
    QCOMPARE(site.site.commands("load_all_photo").size(), 2);

    // A catalogue that went away: the box and the list go back to "全部".
    site.site.backend.setCommand("load_extra_photo_catelog", FakeBackend::json(R"([{"name":"门"}])"));
    w.window->loadPhotoCatlog();
    QVERIFY(waitUntil([&] { return site.site.commands("load_all_photo").size() == 3; }));
    QCOMPARE(site.site.commands("load_all_photo").last().queryValue("name"), QString("全部"));
    QCOMPARE(comboItems(w.catalogues()), (QStringList{"全部", "门"}));
    QCOMPARE(w.catalogues()->currentText(), QString("全部"));
    w.waitForRows();
}

void TestPhotoDialog::catalogueNames_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("sent");       // null: nothing sent
    QTest::addColumn<QString>("message");    // "": no message
    QTest::addColumn<int>("reloads");        // catalogue requests after the first

    QTest::newRow("full-width commas and blanks") << true << " 门，窗，纱 " << QByteArray("yes") << "门,窗,纱" << ""
                                                  << 1;
    QTest::newRow("refused") << true << " 门，窗，纱 " << QByteArray("no") << "门,窗,纱" << "添加失败" << 0;
    QTest::newRow("failed request") << true << "门,纱" << QByteArray() << "门,纱" << "添加失败" << 0;
    QTest::newRow("unchanged") << true << "门,窗" << QByteArray("yes") << QString() << "" << 0;
    QTest::newRow("unchanged after commas") << true << "门，窗 " << QByteArray("yes") << QString() << "" << 0;
    QTest::newRow("cancelled") << false << "x" << QByteArray("yes") << QString() << "" << 0;
    QTest::newRow("signs stay in the name") << true << "门&窗+纱#1" << QByteArray("yes") << "门&窗+纱#1" << "" << 1;
}

void TestPhotoDialog::catalogueNames()
{
    QFETCH(bool, confirm);
    QFETCH(QString, typed);
    QFETCH(QByteArray, reply);
    QFETCH(QString, sent);
    QFETCH(QString, message);
    QFETCH(int, reloads);

    MarkingSite site;
    OpenWindow w;
    if (reply.isNull())
        site.site.backend.setCommand("add_catlog_name", FakeBackend::status(500, "yes"));
    else
        site.site.backend.setCommand("add_catlog_name", FakeBackend::text(reply));

    DialogAnswerer dialogs;
    QString prefilled;
    dialogs.custom([&](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        QVERIFY(input);
        prefilled = input->textValue();
        if (confirm) {
            input->setTextValue(typed);
            input->accept();
        } else {
            input->reject();
        }
    });
    w.clickLabel("label_setting");
    // The reload of the catalogues holds the wait cursor until its reply.
    QVERIFY(waitUntil([&] {
        return site.site.commands("load_extra_photo_catelog").size() >= 1 + reloads && OpenWindow::idle();
    }));
    settle(200);

    QVERIFY(dialogs.count() >= 1);
    const DialogAnswerer::Seen input = dialogs.seen().first();
    QCOMPARE(input.className, QString("QInputDialog"));
    QCOMPARE(input.title, QString("请输入图片类型"));
    QCOMPARE(input.text, QString("输入名称,逗号隔开"));
    QCOMPARE(prefilled, QString("门,窗"));

    const auto requests = site.site.commands("add_catlog_name");
    if (sent.isNull()) {
        QVERIFY(requests.isEmpty());
    } else {
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().queryValue("names"), sent);
    }
    QStringList after = dialogs.texts().mid(1);
    QCOMPARE(after, message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(dialogs.seen().last().title, QString("提示"));
    QCOMPARE(site.site.commands("load_extra_photo_catelog").size(), 1 + reloads);
}

void TestPhotoDialog::badCatalogueReplyKeepsBox()
{
    MarkingSite site;
    OpenWindow w;
    DialogAnswerer dialogs;
    site.site.backend.setCommand("load_extra_photo_catelog", FakeBackend::text("<html>oops"));
    w.window->loadPhotoCatlog();
    QVERIFY(dialogs.waitForDialogs(1));
    QCOMPARE(dialogs.last().text, QString("解析错误"));
    QCOMPARE(comboItems(w.catalogues()), (QStringList{"全部", "门", "窗"}));
    // The box still works.
    w.catalogues()->setCurrentIndex(1);
    QVERIFY(waitUntil([&] { return site.site.commands("load_all_photo").size() == 2; }));
    QCOMPARE(site.site.commands("load_all_photo").last().queryValue("name"), QString("门"));
    w.waitForRows();

    // JSON that is no list leaves only "全部".
    site.site.backend.setCommand("load_extra_photo_catelog", FakeBackend::json(R"({"name":"门"})"));
    w.window->loadPhotoCatlog();
    QVERIFY(waitUntil([&] { return w.catalogues()->count() == 1; }));
    QCOMPARE(w.catalogues()->currentText(), QString("全部"));
    w.waitForRows();
}

void TestPhotoDialog::pinsOnMainPhoto()
{
    MarkingSite site;
    OpenWindow w;
    DialogAnswerer dialogs;
    w.showPhoto(0, "0");

    const auto asked = site.site.commands("load_script_pins");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().queryValue("photo_id"), QString("942"));
    QCOMPARE(asked.first().queryValue("base"), QString("1"));
    // The record with three coordinates is left out; "-1" is the main photo of the order.
    const QList<scriptPin> pins = w.window->scriptPins();
    QCOMPARE(pins.size(), 1);
    QCOMPARE(pins.first().id, QString("1"));
    QCOMPARE(pins.first().photoId, QString("-42"));
    QCOMPARE(pins.first().photoName, QString("主图"));
    QCOMPARE(pins.first().value, QString("0"));     // 门框宽 has no test value
    QCOMPARE(w.window->photoName(), QString("主图"));
    QVERIFY(site.site.program.exists("photo/painter/-42.jpg"));

    // The painted copy is on show: the line from (20, 100) to (180, 100) is red.
    const QImage shown = w.shown();
    QCOMPARE(shown.size(), kPhotoSize);
    QVERIFY(redPixels(shown, QRect(25, 99, 50, 3)) > 30);
    QCOMPARE(w.pinItem()->pinAt(QPoint(100, 100)), QString("1"));
    QCOMPARE(w.pinItem()->photoId(), QString("0"));
    QCOMPARE(w.pinItem()->orderId(), QString("42"));
    // The main photo has no condition row, and nothing was asked about one.
    QVERIFY(w.conditionRowHidden());
    QVERIFY(site.site.commands("load_print_conditions").isEmpty());
    QCOMPARE(dialogs.count(), 0);

    // A pins reply that is no JSON leaves the photo on show as it was.
    site.pinReplies.insert("7", "not json");
    w.clickPhoto(1);
    QVERIFY(dialogs.waitForDialogs(1));
    QCOMPARE(dialogs.last().text, QString("解析错误"));
    QCOMPARE(w.window->photoId(), QString("0"));
    QCOMPARE(w.window->scriptPins().size(), 1);
    QVERIFY(redPixels(w.shown(), QRect(25, 99, 50, 3)) > 30);
}

void TestPhotoDialog::placingPins()
{
    MarkingSite site;
    OpenWindow w;
    DialogAnswerer dialogs;
    w.showPhoto(1, "7");
    QCOMPARE(site.site.commands("load_script_pins").last().queryValue("photo_id"), QString("7"));
    QVERIFY(site.site.commands("load_script_pins").last().hasQueryItem("base"));
    QCOMPARE(site.site.commands("load_script_pins").last().queryValue("base"), QString(""));
    QVERIFY(w.window->scriptPins().isEmpty());
    QCOMPARE(redPixels(w.shown(), QRect(0, 0, 400, 200)), 0);

    // A level line on "门框高": the second point keeps the first one's height.
    QTest::mouseClick(w.child<QRadioButton>("rb_Level"), Qt::LeftButton);
    w.doubleClickVariable("门变量", "门框高");
    QCOMPARE(w.window->cursor().shape(), Qt::CrossCursor);
    QVERIFY(w.pinItem()->isArmed());

    site.site.backend.setCommand("add_script_pin", FakeBackend::text("abc"));
    w.pressPhoto(QPoint(10, 20));
    w.pressPhoto(QPoint(110, 35));
    QVERIFY(dialogs.waitForDialogs(1));
    const auto added = site.site.commands("add_script_pin");
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().queryValue("pid"), QString("42"));
    QCOMPARE(added.first().queryValue("photo_id"), QString("7"));
    QCOMPARE(added.first().queryValue("key"), QString("门框高"));
    QCOMPARE(added.first().queryValue("pos"), QString("10,20,110,20"));
    QCOMPARE(dialogs.last().text, QString("保存出错：abc"));
    QCOMPARE(dialogs.last().title, QString("提示"));
    // Not kept, and the photo shows only what the back-end kept.
    QVERIFY(w.window->scriptPins().isEmpty());
    QCOMPARE(redPixels(w.shown(), QRect(12, 18, 40, 5)), 0);
    QCOMPARE(w.window->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!w.pinItem()->isArmed());

    // Saved: the back-end's id, the test value, and a hit square.
    site.site.backend.setCommand("add_script_pin", FakeBackend::text("15"));
    w.doubleClickVariable("门变量", "门框高");
    w.pressPhoto(QPoint(10, 20));
    w.pressPhoto(QPoint(110, 35));
    QVERIFY(waitUntil([&] { return w.window->scriptPins().size() == 1; }));
    const scriptPin pin = w.window->scriptPins().first();
    QCOMPARE(pin.id, QString("15"));
    QCOMPARE(pin.photoId, QString("7"));
    QCOMPARE(pin.value, QString("2100"));
    QCOMPARE(QStringList({pin.x1, pin.y1, pin.x2, pin.y2}), (QStringList{"10", "20", "110", "20"}));
    QVERIFY(redPixels(w.shown(), QRect(12, 19, 40, 3)) > 25);
    QCOMPARE(w.pinItem()->pinAt(QPoint(60, 20)), QString("15"));
    QCOMPARE(dialogs.count(), 1);

    // Removing the last pin shows the clean photo.
    QVERIFY(contextMenuAt(w.view()->viewport(), w.view()->mapFromScene(QPoint(60, 20)), [](QMenu *menu) {
        QAction *action = menu->actions().first();
        QCOMPARE(action->text(), QString("删除"));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    }));
    QVERIFY(waitUntil([&] { return w.window->scriptPins().isEmpty(); }));
    QCOMPARE(site.site.commands("delete_script_pin").last().queryValue("id"), QString("15"));
    QCOMPARE(redPixels(w.shown(), QRect(0, 0, 400, 200)), 0);
    QVERIFY(near(w.shown().pixelColor(60, 20), QColor(250, 250, 250), 30));

    // A vertical line on another variable of a photo with pins.
    w.showPhoto(2, "8");
    QCOMPARE(w.window->scriptPins().size(), 1);
    QTest::mouseClick(w.child<QRadioButton>("rb_Vertical"), Qt::LeftButton);
    w.doubleClickVariable("常规变量", "高");
    site.site.backend.setCommand("add_script_pin", FakeBackend::text("16"));
    w.pressPhoto(QPoint(500, 40));
    w.pressPhoto(QPoint(530, 240));
    QVERIFY(waitUntil([&] { return w.window->scriptPins().size() == 2; }));
    QCOMPARE(site.site.commands("add_script_pin").last().queryValue("pos"), QString("500,40,500,240"));
    QCOMPARE(site.site.commands("add_script_pin").last().queryValue("photo_id"), QString("8"));
    // Both pins are on the painted copy.
    QVERIFY(redPixels(w.shown(), QRect(299, 40, 3, 20)) > 12);
    QVERIFY(redPixels(w.shown(), QRect(499, 50, 3, 40)) > 25);
}

void TestPhotoDialog::pinOnMainPhotoSavedAsMain()
{
    MarkingSite site;
    OpenWindow w;
    w.showPhoto(0, "0");
    // The extra photo 8 becomes current without being shown (a right press).
    w.list()->setCurrentIndex(w.list()->model()->index(2, 0));
    w.doubleClickVariable("常规变量", "宽");
    site.site.backend.setCommand("add_script_pin", FakeBackend::text("30"));
    w.pressPhoto(QPoint(300, 300));
    w.pressPhoto(QPoint(400, 380));
    QVERIFY(waitUntil([&] { return w.window->scriptPins().size() == 2; }));
    const auto added = site.site.commands("add_script_pin");
    QCOMPARE(added.last().queryValue("photo_id"), QString("0"));
    QCOMPARE(added.last().queryValue("pos"), QString("300,300,400,380"));
    QCOMPARE(w.window->scriptPins().last().photoId, QString("-42"));
    QCOMPARE(w.window->scriptPins().last().value, QString("1200"));
    // Drawn onto the main photo's painted copy, with the earlier pin.
    QVERIFY(redPixels(w.shown(), QRect(25, 99, 50, 3)) > 30);
    QVERIFY(redPixels(w.shown(), QRect(320, 310, 20, 20)) > 5);
}

void TestPhotoDialog::onlyKeptPinsCount()
{
    MarkingSite site;
    // A painted copy left from an earlier run, and pins that are all unreadable.
    QVERIFY(site.site.program.writeFile("photo/painter/7.jpg", imageBytes(Qt::red, "JPEG", kPhotoSize)));
    site.pinReplies.insert("7", R"([{"id":"9","photo_id":"7","key":"宽","pos":"1,2"},{"id":"10","photo_id":"7","key":"宽"}])");
    OpenWindow w;
    w.showPhoto(1, "7");
    QVERIFY(w.window->scriptPins().isEmpty());
    // The clean photo shows, not the stale copy.
    QCOMPARE(redPixels(w.shown(), QRect(0, 0, 200, 200)), 0);
}

void TestPhotoDialog::deletingPhotoOnShow()
{
    MarkingSite site;
    site.site.backend.setCommand("del_extra_photo", FakeBackend::text("yes"));
    OpenWindow w;
    DialogAnswerer dialogs;
    dialogs.setDefaultAccept(true);
    w.showPhoto(2, "8");
    QVERIFY(w.conditionRowShown());

    // Deleting another photo leaves the one on show.
    w.list()->setCurrentIndex(w.list()->model()->index(1, 0));
    w.list()->delExtraPhoto();
    QCOMPARE(site.site.commands("del_extra_photo").last().queryValue("extra_id"), QString("7"));
    QCOMPARE(w.window->photoId(), QString("8"));
    QCOMPARE(w.window->scriptPins().size(), 1);

    // Deleting the photo on show leaves none on show.
    w.list()->setCurrentIndex(w.list()->model()->index(1, 0));
    w.list()->delExtraPhoto();
    QCOMPARE(site.site.commands("del_extra_photo").last().queryValue("extra_id"), QString("8"));
    QCOMPARE(w.window->photoId(), QString());
    QVERIFY(w.window->scriptPins().isEmpty());
    QVERIFY(w.shown().isNull());
    QVERIFY(w.conditionRowHidden());
    w.window->savePrintCondition();
    settle(100);
    QVERIFY(site.site.commands("save_print_condition").isEmpty());
}

void TestPhotoDialog::variableBeforeAnyPhoto()
{
    MarkingSite site;
    OpenWindow w;
    site.delays.insert("load_script_pins:942", 300);
    QCOMPARE(w.window->photoId(), QString());
    w.doubleClickVariable("门变量", "门框高");
    // The main photo is chosen and asked for; the pin starts once it shows.
    QCOMPARE(w.list()->currentIndex().row(), 0);
    QCOMPARE(w.window->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!w.pinItem()->isArmed());
    QVERIFY(waitUntil([&] { return site.site.commands("load_script_pins").size() == 1; }));
    QCOMPARE(site.site.commands("load_script_pins").first().queryValue("base"), QString("1"));
    QVERIFY(waitUntil([&] { return w.window->photoId() == "0"; }));
    QVERIFY(w.pinItem()->isArmed());
    QCOMPARE(w.window->cursor().shape(), Qt::CrossCursor);

    // A search ends the pin under way.
    w.child<QLineEdit>("lineEdit_search")->setText("门");
    QVERIFY(!w.pinItem()->isArmed());
    QCOMPARE(w.window->cursor().shape(), Qt::ArrowCursor);

    // A group label does not start a pin.
    w.child<QLineEdit>("lineEdit_search")->clear();
    w.doubleClickItem(w.tree()->topLevelItem(2));
    QVERIFY(!w.pinItem()->isArmed());
    QCOMPARE(w.window->cursor().shape(), Qt::ArrowCursor);
}

void TestPhotoDialog::staleRepliesAreDropped()
{
    MarkingSite site;
    OpenWindow w;
    // Photo 8's pins come late; the user has clicked photo 7 meanwhile.
    site.delays.insert("load_script_pins:8", 500);
    w.clickPhoto(2);
    w.clickPhoto(1);
    QVERIFY(waitUntil([&] { return w.window->photoId() == "7"; }));
    // Photo 8's reply is in and handled when its wait cursor is down.
    QVERIFY(waitUntil(OpenWindow::idle));
    QCOMPARE(w.window->photoId(), QString("7"));
    QVERIFY(w.window->scriptPins().isEmpty());
    QCOMPARE(w.condition()->text(), QString("宽>1000"));
    QCOMPARE(redPixels(w.shown(), QRect(295, 30, 10, 90)), 0);

    // Another order comes up while this one's test values and pins are on
    // their way: they are dropped, and the window shows nothing of order 42.
    site.delays.insert("load_test_values:42", 400);
    site.delays.insert("load_script_pins:7", 400);
    w.window->ReloadTestValues();
    w.clickPhoto(1);
    PhotoDialog::open(kKey, "5", "43");
    QCOMPARE(w.window->photoId(), QString());
    QVERIFY(w.window->scriptPins().isEmpty());
    QVERIFY(w.shown().isNull());
    QVERIFY(w.conditionRowHidden());
    // Order 42's late replies are in and handled once every wait cursor is down.
    w.waitForRows();
    QCOMPARE(w.window->testValueMap(), (QVariantMap{{"宽", 800}}));
    QCOMPARE(w.window->photoId(), QString());
    QVERIFY(w.shown().isNull());
}

void TestPhotoDialog::reloadNeverOpensFileDialog()
{
    MarkingSite site;
    OpenWindow w;
    DialogAnswerer dialogs;
    // The add item is current (a right press on it); "重新加载" reads the
    // test values but asks for no pins and opens no file dialog.
    w.list()->setCurrentIndex(w.list()->model()->index(3, 0));
    w.clickLabel("lb_reload");
    QVERIFY(waitUntil([&] { return site.site.commands("load_test_values").size() == 2; }));
    // Its reply is handled once the wait cursor is down; pins asked for
    // meanwhile would hold it until their reply.
    QVERIFY(waitUntil(OpenWindow::idle));
    settle(200);
    QCOMPARE(dialogs.count(), 0);
    QVERIFY(site.site.commands("load_script_pins").isEmpty());

    // With a photo current, its pins are read again.
    w.list()->setCurrentIndex(w.list()->model()->index(2, 0));
    w.clickLabel("lb_reload");
    QVERIFY(waitUntil([&] { return w.window->photoId() == "8"; }));
    QCOMPARE(site.site.commands("load_script_pins").size(), 1);
    QCOMPARE(w.window->scriptPins().first().value, QString("1200"));

    // Clicking the add item itself starts adding a photo.
    dialogs.reject();
    w.clickPhoto(3);
    QVERIFY(dialogs.waitForDialogs(1));
    QCOMPARE(dialogs.last().className, QString("QFileDialog"));
    QCOMPARE(w.window->photoId(), QString("8"));
}

void TestPhotoDialog::variablesTree()
{
    MarkingSite site;
    OpenWindow w;
    QTreeWidget *tree = w.tree();
    QVERIFY(waitUntil([&] { return tree->topLevelItemCount() == 10; }));
    QCOMPARE(tree->headerItem()->text(0), QString("所有变量"));
    QCOMPARE(topLabels(tree), (QStringList{"下单格式", "常规变量", "门变量", "门框和外门扇材料", "内门扇材料", "纱门材料",
                                           "门花材料", "玻璃和被风板材料", "配件", "不锈钢尺寸变量"}));
    QStringList tips;
    QCOMPARE(childNames(tree, 0, &tips), (QStringList{"门型", "Alpha"}));
    QCOMPARE(tips, (QStringList{"门型", "Alpha"}));
    QCOMPARE(childNames(tree, 1), (QStringList{"宽", "高", "A", "", "a"}));
    QCOMPARE(childNames(tree, 2), (QStringList{"门框高", "门框宽", "门框厚", "外门扇高", "外门扇宽", "外门扇厚", "内门扇高",
                                             "内门扇宽", "内门扇厚"}));
    QCOMPARE(childNames(tree, 3), (QStringList{"框料", "框料高", "框料宽", "框料厚"}));
    QCOMPARE(childNames(tree, 4), (QStringList{"扇料", "扇料高", "扇料宽", "扇料厚"}));
    QCOMPARE(childNames(tree, 5), (QStringList{"", "高", "宽", "厚"}));
    QCOMPARE(childNames(tree, 6), QStringList());
    QCOMPARE(childNames(tree, 7), (QStringList{"玻璃", "玻璃高", "玻璃宽", "玻璃厚"}));
    QCOMPARE(childNames(tree, 8), QStringList{"门锁"});
    QCOMPARE(childNames(tree, 9), QStringList{"钢宽"});
    QCOMPARE(tree->topLevelItem(2)->type(), 0);
    QCOMPARE(tree->topLevelItem(2)->child(0)->type(), 1);

    // Search: case-sensitive, every group keeps its label, no tooltips.
    QLineEdit *search = w.child<QLineEdit>("lineEdit_search");
    QCOMPARE(search->placeholderText(), QString("关键字"));
    search->setText("门");
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            w.window->SearchKey("门");
        QCOMPARE(topLabels(tree).size(), 10);
        tips.clear();
        QCOMPARE(childNames(tree, 0, &tips), QStringList{"门型"});
        QCOMPARE(tips, QStringList{""});
        QCOMPARE(childNames(tree, 1), QStringList());
        QCOMPARE(childNames(tree, 2).size(), 9);
        QCOMPARE(childNames(tree, 3), QStringList());
        QCOMPARE(childNames(tree, 8), QStringList{"门锁"});
    }
    search->setText("A");
    QCOMPARE(childNames(tree, 0), QStringList{"Alpha"});
    QCOMPARE(childNames(tree, 1), QStringList{"A"});
    search->setText("");
    QCOMPARE(childNames(tree, 1), (QStringList{"宽", "高", "A", "", "a"}));

    // A reply without any group still lists the door names.
    site.site.backend.setCommand("load_all_vars", FakeBackend::json("{}"));
    PhotoDialog::open(kKey, "5", "42");
    QVERIFY(waitUntil([&] { return tree->topLevelItem(0)->childCount() == 0; }));
    QCOMPARE(topLabels(tree).size(), 10);
    QCOMPARE(childNames(tree, 2).size(), 9);
    for (int g : {0, 1, 3, 4, 5, 6, 7, 8, 9})
        QCOMPARE(childNames(tree, g), QStringList());
    w.waitForRows();
}

void TestPhotoDialog::copyVariable()
{
    MarkingSite site;
    OpenWindow w;
    QTreeWidget *tree = w.tree();
    QVERIFY(waitUntil([&] { return tree->topLevelItemCount() == 10; }));
    QApplication::clipboard()->setText("before");

    // A right click on a group label, then "复制".
    auto copyAt = [&](QTreeWidgetItem *item) {
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mousePress(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
        return contextMenuAt(tree->viewport(), at, [](QMenu *menu) {
            QCOMPARE(menu->actions().size(), 1);
            QAction *action = menu->actions().first();
            QCOMPARE(action->text(), QString("复制"));
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        });
    };
    QVERIFY(copyAt(tree->topLevelItem(3)));
    QCOMPARE(QApplication::clipboard()->text(), QString("门框和外门扇材料"));
    tree->expandItem(tree->topLevelItem(3));
    QVERIFY(copyAt(tree->topLevelItem(3)->child(2)));
    QCOMPARE(QApplication::clipboard()->text(), QString("框料宽"));

    // Without a current item the clipboard gets an empty text.
    tree->setCurrentItem(nullptr);
    auto *copyTree = qobject_cast<MyTreeWidget *>(tree);
    QVERIFY(copyTree);
    copyTree->copyAction->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

void TestPhotoDialog::badVariablesReplyKeepsTree()
{
    MarkingSite site;
    OpenWindow w;
    QTreeWidget *tree = w.tree();
    QVERIFY(waitUntil([&] { return tree->topLevelItemCount() == 10; }));
    DialogAnswerer dialogs;
    site.site.backend.setCommand("load_all_vars", FakeBackend::text("Fatal error"));
    w.window->loadAllVars("42");
    QVERIFY(dialogs.waitForDialogs(1));
    QCOMPARE(dialogs.last().text, QString("解析错误"));
    QCOMPARE(topLabels(tree).size(), 10);
    QCOMPARE(childNames(tree, 3), (QStringList{"框料", "框料高", "框料宽", "框料厚"}));
    // The names are still there for a search.
    w.child<QLineEdit>("lineEdit_search")->setText("框");
    QCOMPARE(childNames(tree, 3).size(), 4);
}

void TestPhotoDialog::printCondition()
{
    MarkingSite site;
    OpenWindow w;
    QVERIFY(w.conditionRowHidden());
    w.showPhoto(1, "7");
    QCOMPARE(site.site.commands("load_print_conditions").last().queryValue("id"), QString("7"));
    QVERIFY(w.conditionRowShown());
    QCOMPARE(w.condition()->text(), QString("宽>1000"));
    QCOMPARE(w.mark(), QString("right"));

    // Enter evaluates what was typed.
    w.condition()->setText("宽>1500");
    QTest::keyClick(w.condition(), Qt::Key_Return);
    QCOMPARE(w.mark(), QString("error"));

    w.showPhoto(2, "8");
    QCOMPARE(w.condition()->text(), QString("宽>5000"));
    QCOMPARE(w.mark(), QString("error"));

    // New test values: the pins and the condition of the photo are read again.
    site.site.backend.setHandler([](const FakeBackend::Request &request) {
        const QString cmd = request.queryValue("cmd");
        if (cmd == "load_test_values")
            return FakeBackend::json(R"({"宽":6000})");
        if (cmd == "load_print_conditions")
            return request.queryValue("id") == "8" ? FakeBackend::text("宽>5000") : FakeBackend::status(500, "宽<0");
        return FakeBackend::json("[]");
    });
    w.clickLabel("lb_reload");
    QVERIFY(waitUntil([&] { return w.mark() == "right"; }));
    QCOMPARE(w.condition()->text(), QString("宽>5000"));

    // A condition that cannot be read shows empty, and an empty condition holds.
    w.showPhoto(1, "7");
    QVERIFY(w.conditionRowShown());
    QCOMPARE(w.condition()->text(), QString());
    QCOMPARE(w.mark(), QString("right"));

    // The main photo hides the row.
    w.showPhoto(0, "0");
    QVERIFY(w.conditionRowHidden());
    QCOMPARE(w.condition()->text(), QString());
}

void TestPhotoDialog::savingCondition_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("className");
    QTest::newRow("saved") << QByteArray("yes") << "保存成功!" << "QMessageBox";
    QTest::newRow("refused") << QByteArray("no such photo") << "保存出错:no such photo" << "XInfoDlg";
    QTest::newRow("failed request") << QByteArray() << "保存出错:" << "XInfoDlg";
}

void TestPhotoDialog::savingCondition()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    QFETCH(QString, className);
    MarkingSite site;
    OpenWindow w;
    site.site.backend.setCommand("save_print_condition",
                                 reply.isNull() ? FakeBackend::status(500, "yes") : FakeBackend::text(reply));
    w.showPhoto(1, "7");
    // Photo 8 becomes current without being shown: the condition still
    // belongs to photo 7.
    w.list()->setCurrentIndex(w.list()->model()->index(2, 0));

    DialogAnswerer dialogs;
    w.condition()->setText("宽+高>3000");
    w.clickLabel("lb_save");
    // The mark follows at once.
    QCOMPARE(w.mark(), QString("right"));
    QVERIFY(dialogs.waitForDialogs(1));
    const auto saved = site.site.commands("save_print_condition");
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().method, QByteArray("POST"));
    QCOMPARE(saved.first().queryValue("pid"), QString("7"));
    QVERIFY(saved.first().header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    bool ok = false;
    const QVariant data = Json::parse(saved.first().formValue("data"), ok);
    QVERIFY(ok);
    QCOMPARE(data.toMap(), (QVariantMap{{"condition", "宽+高>3000"}}));
    QCOMPARE(dialogs.last().text, message);
    QCOMPARE(dialogs.last().className, className);
    QCOMPARE(dialogs.last().title, QString("提示"));
    QCOMPARE(w.condition()->text(), QString("宽+高>3000"));

    // On the main photo there is nothing to save.
    w.showPhoto(0, "0");
    QVERIFY(w.conditionRowHidden());
    w.window->savePrintCondition();
    settle(200);
    QCOMPARE(site.site.commands("save_print_condition").size(), 1);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPhotoDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_photodialog.moc"
