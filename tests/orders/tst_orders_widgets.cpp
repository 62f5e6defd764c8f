// The completing widgets, the order table's cell delegate and the order
// attribute editor, offscreen: word lists, filtering, the key and modifier
// rules of the completing line edit, chosen completions, the combo box's
// wheel and list, and attribute editors with and without prices.
#include "orderattrwidget.h"
#include "orderdelegate.h"
#include "xcombobox.h"
#include "xlineedit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// "ab" occurs in "xAbc" with another case and in "cab" as typed, so it tells both case settings
// apart. "a" matches all but "plum", and "元" matches the two words with a price.
const QStringList Words = {"apple 10元", "Banana", "xAbc 5元", "cab", "plum"};

// Reads the stored entries, not the text in the edit field, which may differ after a choice.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// Hands key presses straight to the edit's own handling.
class ProbeEdit : public XLineEdit
{
public:
    using XLineEdit::XLineEdit;
    // keyPressEvent() is protected. Calling it directly avoids event filters and passing the event
    // to the parent, so isAccepted() afterwards is the edit's own verdict.
    void press(QKeyEvent *event) { keyPressEvent(event); }
};

// A window holding a plain line edit (the first to get the focus) and a
// completing line edit over Words.
struct EditFixture {
    // Declared first because the other members are created with it as parent. It also deletes
    // them, so they are plain pointers.
    QWidget window;
    QLineEdit *other;
    ProbeEdit *edit;
    MyCompleter *completer;

    // The plain edit is created first and gets the focus when the window becomes active. The
    // completing edit therefore starts without focus, and a test decides when its popup opens.
    explicit EditFixture(Qt::CaseSensitivity cs = Qt::CaseInsensitive)
        : other(new QLineEdit(&window))
        , edit(new ProbeEdit(&window))
        , completer(new MyCompleter(Words, &window))
    {
        edit->move(0, 40);
        completer->setCaseSensitivity(cs);
        edit->setCompleter(completer);
        window.resize(300, 100);
        window.show();
        window.activateWindow();
    }
    // Asks the popup itself, so hiding it by other means than the edit counts too.
    bool popupShown() const { return completer->popup()->isVisible(); }
};

} // namespace

// There is no common setup: the tests build their own widgets on the stack, and nothing carries
// over from one to the next.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void delegateWords_data();
    void delegateWords();
    void delegateEditor();
    void completerFilter_data();
    void completerFilter();
    void focusOpensPopup();
    void keyRules_data();
    void keyRules();
    void popupKeysLeftToPopup_data();
    void popupKeysLeftToPopup();
    void chosenCompletion_data();
    void chosenCompletion();
    void replacingCompleter();
    void comboWheelAndList();
    void comboReturnAndText();
    void attrWidget_data();
    void attrWidget();
    void attrSelected_data();
    void attrSelected();
    void attrWidgetCaptionAndInput();
};

// Options and prices are lists separated by semicolons and matched by position. A word with a
// price becomes "a 10元"; one with an empty or missing price stays bare.
void TestWidgets::delegateWords_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("prices");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("prices by position") << "a;b;c" << "10;;5" << QStringList{"a 10元", "b", "c 5元"};
    QTest::newRow("short price list") << "a;b" << "10" << QStringList{"a 10元", "b"};
    // Prices beyond the last option are dropped and do not create words.
    QTest::newRow("long price list") << "a" << "1;2;3" << QStringList{"a 1元"};
    QTest::newRow("no prices") << "x;y" << "" << QStringList{"x", "y"};
    QTest::newRow("nothing") << "" << "" << QStringList();
    // Blank options without prices mean no words, whereas ";" is not blank and gives two empty
    // ones.
    QTest::newRow("only blanks") << "   " << "" << QStringList();
    QTest::newRow("two empty words") << ";" << "" << QStringList{"", ""};
    // A price keeps a blank option alive: the option's blank, the separating blank and "3元" make
    // two blanks in front.
    QTest::newRow("blank with a price") << " " << "3" << QStringList{"  3元"};
}

void TestWidgets::delegateWords()
{
    QFETCH(QString, options);
    QFETCH(QString, prices);
    QTEST(OrderDelegate::completionWords(options, prices), "words");
}

// Drives the delegate without the view's own editing, through creating the editor, loading it,
// writing back and destroying it.
void TestWidgets::delegateEditor()
{
    QStandardItemModel model(1, 2);
    auto *item = new QStandardItem(QStringLiteral("b"));
    // The cell carries its options under UserRole and its prices under WhatsThisRole; the
    // displayed text is the chosen value.
    item->setData(QStringLiteral("a;b;c"), Qt::UserRole);
    item->setData(QStringLiteral("10;;5"), Qt::WhatsThisRole);
    model.setItem(0, 1, item);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("id")));

    QTableView view;
    OrderDelegate delegate;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.show();

    // Called directly, so the editor belongs to this test and not to the view.
    QWidget *editor = delegate.createEditor(view.viewport(), QStyleOptionViewItem(), model.index(0, 1));
    auto *edit = qobject_cast<XLineEdit *>(editor);
    QVERIFY(edit);
    QCOMPARE(edit->parentWidget(), view.viewport());
    QCOMPARE(edit->alignment(), Qt::AlignCenter);
    QVERIFY(edit->completer());
    // The viewport is the parent, so the completer is not destroyed as a child of the edit. That
    // is why its end is checked separately below.
    QCOMPARE(edit->completer()->parent(), view.viewport());
    QCOMPARE(edit->completer()->words(), (QStringList{"a 10元", "b", "c 5元"}));
    QCOMPARE(edit->completer()->caseSensitivity(), Qt::CaseInsensitive);

    // The standard editor data: the cell's text; committing writes it back.
    delegate.setEditorData(edit, model.index(0, 1));
    QCOMPARE(edit->text(), QString("b"));
    edit->setText(QStringLiteral("c"));
    // The edit's text is written back as it stands, with no price added.
    delegate.setModelData(edit, &model, model.index(0, 1));
    QCOMPARE(model.index(0, 1).data().toString(), QString("c"));

    // The completer goes with its editor.
    QPointer<MyCompleter> completer = edit->completer();
    delete editor;
    // Waits, as the completer may be deleted from the event loop and not along with the editor.
    QTRY_VERIFY(completer.isNull());

    // A cell without options offers no word.
    QScopedPointer<QWidget> plain(delegate.createEditor(view.viewport(), QStyleOptionViewItem(), model.index(0, 0)));
    // The editor still has a completer, just one without words.
    QCOMPARE(qobject_cast<XLineEdit *>(plain.data())->completer()->words(), QStringList());
}

// Matching finds the typed text anywhere in a word, including its price part. An empty text lets
// all the words through.
void TestWidgets::completerFilter_data()
{
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    const int ci = Qt::CaseInsensitive;
    const int cs = Qt::CaseSensitive;
    QTest::newRow("empty shows all") << ci << "" << Words;
    QTest::newRow("anywhere, any case") << ci << "ab" << QStringList{"xAbc 5元", "cab"};
    QTest::newRow("case-sensitive") << cs << "ab" << QStringList{"cab"};
    QTest::newRow("price words count") << ci << "元" << QStringList{"apple 10元", "xAbc 5元"};
    QTest::newRow("no match") << ci << "zz" << QStringList();
}

// Works on the completer alone, without a completing edit.
void TestWidgets::completerFilter()
{
    QFETCH(int, sensitivity);
    QFETCH(QString, typed);
    QWidget window;
    auto *edit = new QLineEdit(&window);
    MyCompleter completer(Words, &window);
    completer.setCaseSensitivity(Qt::CaseSensitivity(sensitivity));
    // The popup needs a widget to attach to. In other tests the edit's setCompleter() is used
    // instead.
    completer.setWidget(edit);
    window.show();
    completer.update(typed);
    QTEST(completer.shownWords(), "shown");
    // Filtering changes what is shown, not the word list, so a shorter text can bring words back.
    QCOMPARE(completer.words(), Words);
    // The popup's model must hold exactly the filtered words. A second filtering by prefix would
    // lose "xAbc" and "cab" for the text "ab".
    QCOMPARE(completer.completionModel()->rowCount(), completer.shownWords().size());
}

void TestWidgets::focusOpensPopup()
{
    EditFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // The window is active but the focus is in the other edit.
    QVERIFY(!f.popupShown());
    f.edit->setText(QStringLiteral("ab"));
    f.edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(f.popupShown());
    // The text was set before the edit got the focus, so opening the popup filters by what is
    // already there.
    QCOMPARE(f.completer->shownWords(), (QStringList{"xAbc 5元", "cab"}));
    // The first match is preselected.
    QCOMPARE(f.completer->popup()->currentIndex().row(), 0);
    QVERIFY(f.completer->popup()->minimumWidth() >= 160);
    QVERIFY(f.completer->popup()->minimumHeight() >= 200);

    // Without a completer nothing opens and typing works.
    QWidget window;
    // The edit must cope with having no completer at all, both on focus and while typing.
    auto *bare = new XLineEdit(&window);
    window.show();
    bare->setFocus();
    QTest::keyClicks(bare, "ab");
    QCOMPARE(bare->text(), QString("ab"));
}

// "text" is what the key event carries, "after" what the edit holds afterwards. "shown" matters
// only in rows where the popup stays.
void TestWidgets::keyRules_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("popup");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("shown");
    const int none = Qt::NoModifier;
    QTest::newRow("letter") << "" << int(Qt::Key_A) << none << "a" << true << "a"
                            << QStringList{"apple 10元", "Banana", "xAbc 5元", "cab"};
    // The typed capital is kept in the edit, while the filter ignores case: "aB" finds the same
    // words as "ab".
    QTest::newRow("shift letter refilters") << "a" << int(Qt::Key_B) << int(Qt::ShiftModifier) << "B" << true << "aB"
                                            << QStringList{"xAbc 5元", "cab"};
    // The event carries a control character, which must end up neither in the text nor in the
    // filter.
    QTest::newRow("ctrl+e adds nothing") << "ab" << int(Qt::Key_E) << int(Qt::ControlModifier) << "\x05" << true
                                         << "ab" << QStringList{"xAbc 5元", "cab"};
    QTest::newRow("ctrl+shift+e") << "pl" << int(Qt::Key_E) << int(Qt::ControlModifier | Qt::ShiftModifier) << ""
                                  << true << "pl" << QStringList{"apple 10元", "plum"};
    QTest::newRow("ctrl+a") << "ab" << int(Qt::Key_A) << int(Qt::ControlModifier) << "" << true << "ab"
                            << QStringList{"xAbc 5元", "cab"};
    QTest::newRow("backspace") << "abc" << int(Qt::Key_Backspace) << none << "" << true << "ab"
                               << QStringList{"xAbc 5元", "cab"};
    // The letter is still typed, giving "abc", but the popup closes.
    QTest::newRow("alt letter hides") << "ab" << int(Qt::Key_C) << int(Qt::AltModifier) << "c" << false << "abc"
                                      << QStringList();
    QTest::newRow("meta hides") << "ab" << int(Qt::Key_Left) << int(Qt::MetaModifier) << "" << false << "ab"
                                << QStringList();
    // Digits from the keypad carry a modifier of their own and close the popup, although the digit
    // is entered.
    QTest::newRow("keypad hides") << "" << int(Qt::Key_5) << int(Qt::KeypadModifier) << "5" << false << "5"
                                  << QStringList();
}

void TestWidgets::keyRules()
{
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, popup);
    EditFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.edit->setText(before);
    f.edit->setFocus();
    // The popup is up before the key, so rows that expect it hidden show that the key closed it.
    QTRY_VERIFY(f.popupShown());   // focusing opens it

    // Built by hand so that key, modifiers and text are exactly those of the row. A simulated key
    // click would work out the text itself.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCoreApplication::sendEvent(f.edit, &press);
    QTEST(f.edit->text(), "after");
    QCOMPARE(f.popupShown(), popup);
    if (popup) {
        QTEST(f.completer->shownWords(), "shown");
        // After refiltering the first row is current again, or none if nothing matches.
        QCOMPARE(f.completer->popup()->currentIndex().row(), f.completer->shownWords().isEmpty() ? -1 : 0);
    }
}

// Keys with which a popup is closed or an entry is taken.
void TestWidgets::popupKeysLeftToPopup_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("escape") << int(Qt::Key_Escape);
    QTest::newRow("tab") << int(Qt::Key_Tab);
    QTest::newRow("backtab") << int(Qt::Key_Backtab);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("enter") << int(Qt::Key_Enter);
}

// The edit ignores these keys while the popup is visible, so that the popup can act on them, and
// treats them normally once it is hidden.
void TestWidgets::popupKeysLeftToPopup()
{
    QFETCH(int, key);
    EditFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.edit->setText(QStringLiteral("ab"));
    f.edit->setFocus();
    QTRY_VERIFY(f.popupShown());
    QSignalSpy returns(f.edit, &QLineEdit::returnPressed);

    // The edit leaves the key alone while the popup is up.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // A key event starts out accepted, so finding it not accepted means the edit ignored it.
    f.edit->press(&press);
    QVERIFY(!press.isAccepted());
    QCOMPARE(returns.count(), 0);
    QCOMPARE(f.edit->text(), QString("ab"));

    // With the popup hidden the edit handles it as usual.
    f.completer->popup()->hide();
    QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier);
    f.edit->press(&again);
    // Of the five keys these two emit returnPressed(); for the others the count stays at 0.
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    QCOMPARE(returns.count(), isReturn ? 1 : 0);
}

// The text up to the first blank is taken, which cuts off the price: "a 10元" gives "a". A blank in
// front therefore leaves nothing.
void TestWidgets::chosenCompletion_data()
{
    QTest::addColumn<QString>("completion");
    QTest::addColumn<QString>("text");
    QTest::newRow("word and price") << "a 10元" << "a";
    QTest::newRow("one word") << "Banana" << "Banana";
    QTest::newRow("three words") << "two words here" << "two";
    QTest::newRow("leading blank") << " lead" << "";
    QTest::newRow("empty") << "" << "";
}

void TestWidgets::chosenCompletion()
{
    QFETCH(QString, completion);
    EditFixture f;
    f.edit->setText(QStringLiteral("old"));
    f.edit->insertCompletion(completion);
    QTEST(f.edit->text(), "text");
    // The inserted text is selected as a whole, so typing on replaces it.
    QCOMPARE(f.edit->selectedText(), f.edit->text());

    // The completer's activated() reaches the same slot.
    f.edit->setText(QStringLiteral("old"));
    // Emitted by hand, which tests the connection made in setCompleter() without working the
    // popup.
    emit f.completer->activated(completion);
    QTEST(f.edit->text(), "text");
}

void TestWidgets::replacingCompleter()
{
    EditFixture f;
    // Declared after the fixture and so destroyed before it, which also takes it off the window's
    // list of children.
    MyCompleter second({"one 1元"}, &f.window);
    f.edit->setCompleter(&second);
    QCOMPARE(f.edit->completer(), &second);
    emit f.completer->activated(QStringLiteral("apple 10元"));
    QCOMPARE(f.edit->text(), QString());   // the old one is cut off
    emit second.activated(QStringLiteral("one 1元"));
    QCOMPARE(f.edit->text(), QString("one"));
    // A null completer is allowed and leaves a plain edit.
    f.edit->setCompleter(nullptr);
    QVERIFY(!f.edit->completer());
    f.edit->showPopup();   // no completer: nothing happens
}

// Runs the same checks on both combo classes, as the second is used through the interface of the
// first.
void TestWidgets::comboWheelAndList()
{
    QWidget window;
    auto *combo = new XComboBox(&window);
    auto *attrCombo = new OrderAttrComboBox(&window);
    attrCombo->move(0, 40);
    // The casts give the two pointers one common type, which the braced list needs.
    for (QComboBox *c : {static_cast<QComboBox *>(combo), static_cast<QComboBox *>(attrCombo)})
        c->addItems({"a", "b", "c"});
    window.resize(300, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    for (XComboBox *c : {combo, static_cast<XComboBox *>(attrCombo)}) {
        QVERIFY(c->isEditable());
        // The middle entry, so a step in either direction would be noticed.
        c->setCurrentIndex(1);
        // One notch downwards, which would move an ordinary combo box to the next entry.
        QWheelEvent wheel(QPointF(5, 5), c->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(c, &wheel);
        QCOMPARE(c->currentIndex(), 1);
        // An ignored wheel event goes on to the parent, so a scrolling area around the combo box
        // can use it.
        QVERIFY(!wheel.isAccepted());

        QSignalSpy clicked(c, &XComboBox::clicked);
        c->showMyList();
        // Opening the list from code reports a click as well, and just one.
        QCOMPARE(clicked.count(), 1);
        QTRY_VERIFY(c->view()->isVisible());
        c->hidePopup();
        QTRY_VERIFY(!c->view()->isVisible());

        // A click of the user's counts once too.
        QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // One from showMyList() and one from the mouse. A third would mean that a click is
        // reported twice.
        QCOMPARE(clicked.count(), 2);
    }
}

// setText() writes free text into the edit field and leaves the current index alone, so text and
// index may disagree afterwards.
void TestWidgets::comboReturnAndText()
{
    XComboBox combo;
    combo.addItems({"a", "b"});
    combo.setCurrentIndex(1);
    combo.setText(QStringLiteral("free"));
    QCOMPARE(combo.currentText(), QString("free"));
    QCOMPARE(combo.currentIndex(), 1);
    QSignalSpy returns(&combo, &XComboBox::returnPressed);
    QTest::keyClick(&combo, Qt::Key_Return);
    QCOMPARE(returns.count(), 1);
}

// Two or more options give a combo box; one or none gives the plain line edit and the price "0".
// Entries show option and price, while the value is the bare option.
void TestWidgets::attrWidget_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("prices");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("combo");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("price");
    // Seven blanks between option and price; the expected entries have to match it exactly.
    const QString gap = QStringLiteral("       ");
    QTest::newRow("single option") << QStringList{"白"} << QStringList{"10"} << "白" << false << QStringList{"白" + gap + "10元"} << "0";
    QTest::newRow("no option") << QStringList() << QStringList() << "1200" << false << QStringList() << "0";
    // With a choice but no price known the answer is empty, not "0".
    QTest::newRow("options without prices") << QStringList{"a", "b"} << QStringList() << "b" << true
                                            << QStringList{"a", "b"} << "";
    QTest::newRow("prices by position") << QStringList{"a", "b", "c"} << QStringList{"10", "", "5"} << "c" << true
                                        << QStringList{"a" + gap + "10元", "b", "c" + gap + "5元"} << "5";
    QTest::newRow("short price list") << QStringList{"a", "b", "c"} << QStringList{"1"} << "a" << true
                                      << QStringList{"a" + gap + "1元", "b", "c"} << "1";
    // An unknown value is kept and shown as it is, without becoming an entry. No price belongs to
    // it.
    QTest::newRow("value that is no option") << QStringList{"a", "b"} << QStringList{"1", "2"} << "zz" << true
                                             << QStringList{"a" + gap + "1元", "b" + gap + "2元"} << "";
}

void TestWidgets::attrWidget()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, prices);
    QFETCH(QString, value);
    QFETCH(bool, combo);
    OrderAttrWidget w;
    w.setAttr(QStringLiteral("yanse"), QStringLiteral("颜色"), options, prices, value);
    // Needed for the isVisible() checks, which are false for children of a hidden widget.
    w.show();
    QCOMPARE(w.comboBox()->isVisible(), combo);
    QCOMPARE(w.lineEdit()->isVisible(), !combo);
    QTEST(comboTexts(w.comboBox()), "entries");
    QCOMPARE(w.value(), value);
    // Both inputs receive the value, whichever of them is shown.
    QCOMPARE(w.comboBox()->currentText(), value);
    QCOMPARE(w.lineEdit()->text(), value);
    QTEST(w.price(), "price");
    QCOMPARE(w.caption()->text(), QString("颜色"));
    QCOMPARE(w.name(), QString("yanse"));
    QCOMPARE(w.label(), QString("颜色"));
    QCOMPARE(w.options(), options);
    QCOMPARE(w.prices(), prices);

    // The answers do not depend on the widget being on screen.
    w.hide();
    QCOMPARE(w.value(), value);
    QTEST(w.price(), "price");
}

// Choosing an entry reduces "金", the blanks and "8元" to "金": the price with its "元" is removed and
// the rest trimmed.
void TestWidgets::attrSelected_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("prices");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("price");
    QTest::newRow("price stripped") << QStringList{"银", "金"} << QStringList{"5", "8"} << 1 << "金" << "8";
    // With no price the text to remove is "元" alone, and it goes wherever it stands, so "元宝" turns
    // into "宝".
    QTest::newRow("no price: every 元 goes") << QStringList{"元宝", "b"} << QStringList() << 0 << "宝" << "";
    // The price text is removed at each place it occurs: the entry starts with "5元" and ends with
    // it, and "套餐" is left.
    QTest::newRow("price text inside the option") << QStringList{"5元套餐", "b"} << QStringList{"5", "1"} << 0 << "套餐" << "5";
    QTest::newRow("blanks trimmed") << QStringList{" x ", "y"} << QStringList{"", "2"} << 0 << "x" << "";
}

// Compares the text after a choice with both the field and value(), since the two must agree once
// the price is cut off.
void TestWidgets::attrSelected()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, prices);
    QFETCH(int, index);
    OrderAttrWidget w;
    w.setAttr(QStringLiteral("n"), QStringLiteral("l"), options, prices, QString());
    w.show();
    // As the combo box does when the user picks an entry.
    w.comboBox()->setCurrentIndex(index);
    // Changing the index from code does not emit activated(), so it is sent by hand. The widget
    // strips the price in response to it.
    emit w.comboBox()->activated(index);
    QTEST(w.comboBox()->currentText(), "text");
    QTEST(w.value(), "text");
    QTEST(w.price(), "price");
}

void TestWidgets::attrWidgetCaptionAndInput()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The second argument selects the caption style: false gives bold, true leaves it plain.
    auto *bold = new OrderAttrWidget(&window, false);
    auto *plain = new OrderAttrWidget(&window, true);
    layout->addWidget(bold);
    layout->addWidget(plain);
    // Two options give this widget a combo box. The next one has a single option and so a line
    // edit, which covers both inputs.
    bold->setAttr("a", "甲", {"1", "2"}, {}, "1");
    plain->setAttr("b", "乙", {"x"}, {}, "x");
    window.show();
    window.activateWindow();
    // Keyboard focus can be checked only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QCOMPARE(bold->caption()->styleSheet(), QString("font-weight:bold;"));
    QVERIFY(plain->caption()->styleSheet().isEmpty());
    QCOMPARE(bold->caption()->width(), 70);
    QCOMPARE(plain->lineEdit()->width(), 150);
    QVERIFY(bold->comboBox()->width() >= 150);

    // The focus goes to whichever input the widget shows.
    plain->focusInput();
    QTRY_COMPARE(QApplication::focusWidget(), plain->lineEdit());
    bold->focusInput();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bold->comboBox()));

    // Enter in either input is the widget's returnPressed(); Enter does not
    // add the typed text as an entry.
    QSignalSpy boldReturns(bold, &OrderAttrWidget::returnPressed);
    QSignalSpy plainReturns(plain, &OrderAttrWidget::returnPressed);
    // The field held "1" and the digit is appended, so the value below is "19".
    QTest::keyClicks(bold->comboBox(), "9");
    QTest::keyClick(bold->comboBox(), Qt::Key_Return);
    QTest::keyClick(plain->lineEdit(), Qt::Key_Return);
    QCOMPARE(boldReturns.count(), 1);
    QCOMPARE(plainReturns.count(), 1);
    // Still the two given options; an ordinary editable combo box would have added "19" on Enter.
    QCOMPARE(bold->comboBox()->count(), 2);
    QCOMPARE(bold->value(), QString("19"));

    // Read-only: no typing, but the list still chooses.
    bold->setReadOnly(true);
    plain->setReadOnly(true);
    QVERIFY(plain->lineEdit()->isReadOnly());
    QVERIFY(bold->comboBox()->lineEdit()->isReadOnly());
    QTest::keyClicks(plain->lineEdit(), "z");
    QCOMPARE(plain->value(), QString("x"));
    // Read-only blocks typing, not choosing: picking the second entry still changes the value to
    // "2".
    bold->comboBox()->setCurrentIndex(1);
    emit bold->comboBox()->activated(1);
    QCOMPARE(bold->value(), QString("2"));
}

QTEST_MAIN(TestWidgets)
#include "tst_orders_widgets.moc"
