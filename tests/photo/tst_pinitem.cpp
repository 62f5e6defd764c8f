/*
 * Drives the photo pin item with real mouse events and checks what comes out: the signals it
 * emits, the requests that reach the fake back end, and the menus and dialogs that open. A helper
 * struct puts the item in a scene and a shown view, and turns photo points into viewport clicks,
 * so the usual path is press, view, scene, item, signal. Placing a pin depends on order: the item
 * is armed with a key, then two presses give its ends. Pins already on show are instead tested by
 * right-clicking near their middle, up to deletion.
 */
#include <QtTest>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMenu>

#include "dialoganswerer.h"
#include "mygraphicspixmapitem.h"
#include "phototest.h"

using namespace PhotoTest;

namespace {

// Flattens a pin so one comparison covers all nine fields. Expected lists must keep this order:
// id, photo id, photo name, key, value, then x1, y1, x2, y2.
QStringList fields(const scriptPin &pin)
{
    return {pin.id, pin.photoId, pin.photoName, pin.key, pin.value, pin.x1, pin.y1, pin.x2, pin.y2};
}

// The pin item on a 300 x 300 photo, shown in a view whose top left is the photo's (0, 0).
struct PhotoOnScreen
{
    // The view is larger than the photo, 340 against 300, so every photo point is visible and can
    // be clicked without scrolling. Left and top alignment with no frame puts photo (0, 0) at
    // viewport (0, 0).
    PhotoOnScreen()
    {
        QPixmap photo(300, 300);
        photo.fill(Qt::white);
        item.setPixmap(photo);
        item.setPhotoId("101");
        item.setOrderId("42");
        scene.addItem(&item);
        view.setScene(&scene);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(340, 340);
        view.show();
    }

    // addItem gave the scene ownership, and a scene deletes the items it still holds. The item is
    // a member here, not a heap object, so it must be taken out before the scene goes.
    ~PhotoOnScreen()
    {
        scene.removeItem(&item);
    }

    // Goes through the viewport, so the view's own mapping to scene coordinates is part of the
    // test. The release ends the mouse grab, so the next press is delivered afresh.
    void press(const QPoint &photoPoint, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(view.viewport(), button, Qt::NoModifier, view.mapFromScene(photoPoint));
        QTest::mouseRelease(view.viewport(), button, Qt::NoModifier, view.mapFromScene(photoPoint));
    }

    // Right-clicks the photo at `photoPoint`; `onMenu` runs with the menu when
    // one opens, and must close it. False when no menu opened.
    bool rightClick(const QPoint &photoPoint, const std::function<void(QMenu *)> &onMenu)
    {
        return contextMenuAt(view.viewport(), view.mapFromScene(photoPoint), onMenu);
    }

    // Only tells whether a menu opens at the point: it is closed at once and no action is chosen,
    // so the pins stay as they are.
    bool menuAt(const QPoint &photoPoint)
    {
        return rightClick(photoPoint, [](QMenu *menu) { menu->close(); });
    }

    // Right-clicks at `photoPoint` and chooses "删除" in the menu.
    bool chooseDelete(const QPoint &photoPoint)
    {
        return rightClick(photoPoint, [](QMenu *menu) {
            // Deleting must be the only entry; the count is checked before first() is read.
            QCOMPARE(menu->actions().size(), 1);
            QAction *action = menu->actions().first();
            QCOMPARE(action->text(), QString("删除"));
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        });
    }

    // Declared first, so the site exists before the item is built and is destroyed after it.
    PhotoTestSite site;
    QGraphicsScene scene;
    QGraphicsView view;
    MYGraphicsPixmapItem item;
};

} // namespace

class TestPinItem : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and data row. A dialog or popup left open would
    // take the clicks meant for the next one.
    void cleanup()
    {
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    // ---- placing a pin ----------------------------------------------------

    void twoPressesMakeAPin_data()
    {
        QTest::addColumn<QString>("lineType");
        QTest::addColumn<QPoint>("first");
        QTest::addColumn<QPoint>("second");
        QTest::addColumn<int>("secondButton");
        QTest::addColumn<QStringList>("coordinates");
        // A level line keeps the first point's y: (10, 20) and (110, 35) end at (110, 20). The
        // vertical row below keeps the first x instead and ends at (10, 35).
        QTest::newRow("level") << "level" << QPoint(10, 20) << QPoint(110, 35) << int(Qt::LeftButton)
                               << QStringList{"10", "20", "110", "20"};
        QTest::newRow("vertical") << "vertical" << QPoint(10, 20) << QPoint(110, 35) << int(Qt::LeftButton)
                                  << QStringList{"10", "20", "10", "35"};
        QTest::newRow("common") << "common" << QPoint(10, 20) << QPoint(110, 35) << int(Qt::LeftButton)
                                << QStringList{"10", "20", "110", "35"};
        // With no line type both points are kept as pressed. They aren't sorted either: x runs
        // from 250 back to 30.
        QTest::newRow("no line type") << "" << QPoint(250, 40) << QPoint(30, 290) << int(Qt::LeftButton)
                                      << QStringList{"250", "40", "30", "290"};
        QTest::newRow("right button counts") << "level" << QPoint(5, 6) << QPoint(7, 8) << int(Qt::RightButton)
                                             << QStringList{"5", "6", "7", "6"};
    }

    void twoPressesMakeAPin()
    {
        QFETCH(QString, lineType);
        QFETCH(QPoint, first);
        QFETCH(QPoint, second);
        QFETCH(int, secondButton);
        QFETCH(QStringList, coordinates);
        PhotoOnScreen screen;
        QSignalSpy added(&screen.item, &MYGraphicsPixmapItem::addRefresh);
        screen.item.setPins("门", {});
        screen.item.setTestValues({{"门框宽", 1200}});
        screen.item.setLineType(lineType);
        screen.item.startPin("门框宽");

        screen.press(first);
        // The first press is only remembered; the signal waits for the second.
        QCOMPARE(added.count(), 0);
        screen.press(second, Qt::MouseButton(secondButton));
        QCOMPARE(added.count(), 1);
        const scriptPin pin = added.first().first().value<scriptPin>();
        // A new pin has an empty id, and the number 1200 arrives as text.
        QCOMPARE(fields(pin), QStringList({"", "101", "门", "门框宽", "1200"}) + coordinates);
        QVERIFY(!screen.item.isArmed());

        // The pin is placed: further presses do nothing.
        screen.press(first);
        screen.press(second);
        QCOMPARE(added.count(), 1);
        // The presses must not drag the photo either.
        QCOMPARE(screen.item.pos(), QPointF(0, 0));
    }

    void valueComesFromTheTestValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("number") << "宽" << "1200";
        QTest::newRow("text") << "颜色" << "白色";
        // An empty value and a missing key both give "0", so a pin's value is never blank in these
        // rows.
        QTest::newRow("empty value") << "空" << "0";
        QTest::newRow("no test value") << "高" << "0";
    }

    void valueComesFromTheTestValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        PhotoOnScreen screen;
        QSignalSpy added(&screen.item, &MYGraphicsPixmapItem::addRefresh);
        screen.item.setTestValues({{"宽", 1200}, {"颜色", "白色"}, {"空", ""}});
        screen.item.startPin(key);
        screen.press({1, 1});
        screen.press({2, 2});
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().first().value<scriptPin>().value, value);
    }

    void armingFollowsItsStates()
    {
        PhotoOnScreen screen;
        QSignalSpy added(&screen.item, &MYGraphicsPixmapItem::addRefresh);
        screen.item.setLineType("common");

        screen.press({1, 1});                 // idle: nothing
        screen.press({2, 2});
        QCOMPARE(added.count(), 0);

        // Two presses follow the cancel because two are what a pin needs: neither the old first
        // point nor a fresh pair may complete one.
        screen.item.startPin("a");            // cancelled after the first point
        screen.press({3, 3});
        screen.item.cancelPin();
        screen.press({4, 4});
        screen.press({5, 5});
        QCOMPARE(added.count(), 0);

        // A single press is enough here: had the point (3, 3) and the armed state survived, it
        // would have finished the pin.
        screen.item.startPin("b");            // disarmed after the first point
        screen.press({3, 3});
        screen.item.setArmed(false);
        screen.press({4, 4});
        QCOMPARE(added.count(), 0);

        // If (10, 10) were still held, the press at (20, 21) would complete a pin from there.
        // Instead it becomes the first point, and the pin carries the new key "d".
        screen.item.startPin("c");            // restarted: the first point is forgotten
        screen.press({10, 10});
        screen.item.startPin("d");
        screen.press({20, 21});
        screen.press({30, 31});
        QCOMPARE(added.count(), 1);
        const scriptPin pin = added.first().first().value<scriptPin>();
        QCOMPARE(pin.key, QString("d"));
        QCOMPARE(QStringList({pin.x1, pin.y1, pin.x2, pin.y2}), QStringList({"20", "21", "30", "31"}));
    }

    void pinTravelsByValue()
    {
        MYGraphicsPixmapItem item;
        scriptPin received;
        // A queued connection copies the argument and delivers it later from the event loop, so
        // this works only if scriptPin is usable as a meta type.
        QObject::connect(&item, &MYGraphicsPixmapItem::addRefresh, &item,
                         [&](const scriptPin &pin) { received = pin; }, Qt::QueuedConnection);
        QGraphicsScene scene;
        scene.addItem(&item);
        item.setPixmap(QPixmap(50, 50));
        item.setPhotoId("-42");
        item.setPins("主图", {});
        // The test values are set after arming on purpose: the value is still found, so it isn't
        // fixed when startPin is called.
        item.startPin("门框高");
        item.setTestValues({{"门框高", "2100"}});
        // Events go straight to the scene because a view click has whole pixels only. Coordinates
        // round to the nearest integer, halves up: 3.4 gives 3, 4.6 gives 5, 12.5 gives 13.
        for (const QPointF at : {QPointF(3.4, 4.6), QPointF(12.5, 40.2)}) {
            QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
            press.setScenePos(at);
            press.setButton(Qt::LeftButton);
            press.setButtons(Qt::LeftButton);
            QApplication::sendEvent(&scene, &press);
        }
        // Retries while running the event loop, which is what lets the queued signal arrive.
        QTRY_COMPARE(fields(received), QStringList({"", "-42", "主图", "门框高", "2100", "3", "5", "13", "40"}));
        // The scene is declared after the item and is destroyed first, so it would delete this
        // stack object if it still held it.
        scene.removeItem(&item);
    }

    // ---- pins on show -----------------------------------------------------

    void hitSquaresReach18Pixels_data()
    {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<QPoint>("click");
        QTest::addColumn<bool>("menu");
        // Middle (120, 80).
        const QPoint s(100, 100), e(140, 60);
        // The square includes its edges: around (120, 80) it covers x from 102 to 138 and y from
        // 62 to 98. The line's own end at (100, 100) is therefore outside it.
        QTest::newRow("middle") << s << e << QPoint(120, 80) << true;
        QTest::newRow("18 left") << s << e << QPoint(102, 80) << true;
        QTest::newRow("19 left") << s << e << QPoint(101, 80) << false;
        QTest::newRow("18 right") << s << e << QPoint(138, 80) << true;
        QTest::newRow("19 right") << s << e << QPoint(139, 80) << false;
        QTest::newRow("18 up") << s << e << QPoint(120, 62) << true;
        QTest::newRow("19 up") << s << e << QPoint(120, 61) << false;
        QTest::newRow("18 down") << s << e << QPoint(120, 98) << true;
        QTest::newRow("19 down") << s << e << QPoint(120, 99) << false;
        QTest::newRow("corner") << s << e << QPoint(138, 98) << true;
        QTest::newRow("past the corner") << s << e << QPoint(139, 99) << false;
        QTest::newRow("on the line's end") << s << e << QPoint(100, 100) << false;
        // The middle of (0, 0)-(3, 3) rounds toward zero: (1, 1), square (-17, -17)-(19, 19).
        QTest::newRow("small pin, far corner") << QPoint(0, 0) << QPoint(3, 3) << QPoint(19, 19) << true;
        QTest::newRow("small pin, past it") << QPoint(0, 0) << QPoint(3, 3) << QPoint(20, 19) << false;
        QTest::newRow("small pin, origin") << QPoint(0, 0) << QPoint(3, 3) << QPoint(0, 0) << true;
        // (201 + 250) / 2 = 225.
        QTest::newRow("odd sum, 18 right") << QPoint(201, 200) << QPoint(250, 200) << QPoint(243, 200) << true;
        // Rounding the middle up to 226 would make x = 244 a hit, so this row pins down the
        // rounding.
        QTest::newRow("odd sum, 19 right") << QPoint(201, 200) << QPoint(250, 200) << QPoint(244, 200) << false;
    }

    void hitSquaresReach18Pixels()
    {
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        QFETCH(QPoint, click);
        QFETCH(bool, menu);
        PhotoOnScreen screen;
        screen.item.setPins("门", {makePin("7", "101", "门", start, end)});
        QCOMPARE(screen.menuAt(click), menu);
    }

    void onlyPinsOfThePhotoOnShowTakeClicks()
    {
        PhotoOnScreen screen;
        // Both pins have the same photo id, so the photo name alone decides which one takes
        // clicks. The other stays in the list but opens no menu, even at its exact middle.
        screen.item.setPins("门", {makePin("7", "101", "门", {40, 40}, {60, 40}), makePin("8", "101", "窗", {200, 200}, {220, 200})});
        QVERIFY(screen.menuAt({50, 40}));
        QVERIFY(!screen.menuAt({210, 200}));
        QCOMPARE(screen.item.pins().size(), 2);
        QCOMPARE(screen.item.photoName(), QString("门"));
    }

    void deleteAsksTheBackEnd_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("removed");
        // Only status 200 with exactly "yes" removes the pin; a trailing blank or an error status
        // counts as a refusal.
        QTest::newRow("yes") << 200 << "yes" << true;
        QTest::newRow("refused") << 200 << "pin is locked" << false;
        QTest::newRow("yes with a blank") << 200 << "yes " << false;
        QTest::newRow("server error") << 500 << "yes" << false;
    }

    void deleteAsksTheBackEnd()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(bool, removed);
        PhotoOnScreen screen;
        screen.site.backend.setCommand("delete_script_pin", FakeBackend::text(reply.toUtf8(), status));
        // Overlapping squares: the pin that comes first in the list is the one deleted.
        screen.item.setPins("门", {makePin("7", "101", "门", {40, 40}, {60, 40}), makePin("8", "101", "门", {55, 45}, {75, 45})});
        QSignalSpy removedSpy(&screen.item, &MYGraphicsPixmapItem::removeRefresh);
        DialogAnswerer dialogs;

        // Pin 7 has its middle at (50, 40) and reaches x 68, y 58; pin 8 has its middle at (65,
        // 45) and starts at x 47, y 27. So (58, 43) lies in both squares.
        QVERIFY(screen.chooseDelete({58, 43}));
        QTRY_COMPARE(screen.site.commands("delete_script_pin").size(), 1);
        const FakeBackend::Request request = screen.site.commands("delete_script_pin").first();
        QCOMPARE(request.queryValue("r"), QString("AppMarkPhoto"));
        QCOMPARE(request.queryValue("id"), QString("7"));
        if (removed) {
            QTRY_COMPARE(removedSpy.count(), 1);
            QCOMPARE(removedSpy.first().first().toString(), QString("7"));
            QCOMPARE(dialogs.count(), 0);
        } else {
            QVERIFY(dialogs.waitForDialogs(1));
            QCOMPARE(dialogs.last().title, QString("删除出错"));
            // A refusal shows the back end's reply word for word, while for a server error the
            // text is empty and the body is not shown.
            QCOMPARE(dialogs.last().text, status == 200 ? reply : QString());
            QCOMPARE(removedSpy.count(), 0);
        }
    }
};

QTEST_MAIN(TestPinItem)
#include "tst_pinitem.moc"
