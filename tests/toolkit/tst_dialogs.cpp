/*
 * Checks the toolkit's dialogs and its clickable label by what a user would see: titles, sizes,
 * window flags, texts, buttons and results. Child widgets are looked up by object name, so those
 * names are part of what the tests hold fixed. Where a call blocks in a modal dialog, whenModal()
 * is armed first and acts from a timer inside the dialog's own event loop, usually through
 * click(). The label tests send events directly, and one of them changes the toolkit flavour,
 * which is shared by the whole process.
 */
#include <QtTest>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "labelbutton.h"
#include "toolkitflavour.h"
#include "xerrordlg.h"
#include "xinfodlg.h"
#include "xquestiondlg.h"
#include "xwaitingdlg.h"

namespace {

// Runs `action` on the modal dialog as soon as it is open.
void whenModal(std::function<void(QDialog *)> action)
{
    // The timer has no parent and must outlive this call, because the caller opens its blocking
    // dialog only after returning from here. It deletes itself once a dialog has been found.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The action is captured by value, since the parameter is gone by the time the timer fires.
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // The cast gives null when no modal widget is open or when it is not a QDialog. Both cases
        // just wait for the next tick, 10 ms later.
        if (!dlg || !dlg->isVisible())
            return;
        // Stopping comes before the action, because an action that runs an event loop would
        // otherwise let the timer fire again. deleteLater() is needed as this code runs inside the
        // timer's own signal.
        timer->stop();
        timer->deleteLater();
        action(dlg);
    });
    timer->start();
}

// Finds the button by object name, not by its text. QVERIFY here returns from this helper alone,
// so the calling lambda carries on after a failure.
void click(QDialog *dlg, const char *button)
{
    auto *b = dlg->findChild<QPushButton *>(button);
    QVERIFY(b);
    b->click();
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void questionForm()
    {
        XQuestionDlg dlg;
        QCOMPARE(dlg.objectName(), QString("XQuestionDlg"));
        QCOMPARE(dlg.windowTitle(), QString("询问"));
        QCOMPARE(dlg.size(), QSize(273, 113));
        // The mask keeps the window type and the two hints and ignores other flags. Equality then
        // says three things: it is a dialog, it has a close button and it has no help button.
        QCOMPARE(dlg.windowFlags() & (Qt::WindowType_Mask | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
                 Qt::Dialog | Qt::WindowCloseButtonHint);
        auto *te = dlg.findChild<QTextEdit *>("teInfo");
        QVERIFY(te);
        QVERIFY(te->isReadOnly());
        QCOMPARE(te->toPlainText(), QString("您确定吗？"));
        QCOMPARE(dlg.findChild<QPushButton *>("pbYes")->text(), QString("是(&Y)"));
        QCOMPARE(dlg.findChild<QPushButton *>("pbNo")->text(), QString("否(&N)"));
        auto *icon = dlg.findChild<QLabel *>("label");
        QVERIFY(icon && !icon->pixmap(Qt::ReturnByValue).isNull());

        dlg.setInfo("<b>删除</b> 模板?");
        // Getting the tags back from toPlainText() shows that the text was inserted literally. Had
        // it been parsed as HTML, only "删除 模板?" would remain.
        QCOMPARE(te->toPlainText(), QString("<b>删除</b> 模板?"));
    }

    void questionAnswers_data()
    {
        // Holds a button's object name, or one of the words "escape" and "close", which the answer
        // lambda handles separately.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("yes") << "pbYes" << true;
        QTest::newRow("no") << "pbNo" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("close button") << "close" << false;
    }
    void questionAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, accepted);
        auto answer = [how](QDialog *dlg) {
            if (how == "escape")
                QTest::keyClick(dlg, Qt::Key_Escape);
            else if (how == "close")
                dlg->close();
            else
                click(dlg, qPrintable(how));
        };
        {
            // isAccepted() and isRejected() each run the dialog, so each gets a fresh dialog and a
            // newly armed answer. For the row "no", the first must be false and the second true.
            XQuestionDlg dlg;
            whenModal(answer);
            QCOMPARE(dlg.isAccepted(), accepted);
        }
        {
            XQuestionDlg dlg;
            whenModal(answer);
            QCOMPARE(dlg.isRejected(), !accepted);
        }
    }

    void infoForm()
    {
        XInfoDlg dlg;
        QCOMPARE(dlg.objectName(), QString("XInfoDlg"));
        QCOMPARE(dlg.windowTitle(), QString("提示"));
        QCOMPARE(dlg.size(), QSize(255, 101));
        QCOMPARE(dlg.windowFlags() & (Qt::WindowType_Mask | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
                 Qt::Dialog | Qt::WindowCloseButtonHint);
        QCOMPARE(dlg.findChild<QPushButton *>("pbOk")->text(), QString("确定"));
        auto *notShow = dlg.findChild<QCheckBox *>("cbNotShow");
        QVERIFY(notShow);
        QCOMPARE(notShow->text(), QString("不在显示"));
        // A child of a window that is not shown is never visible, so without show() the next check
        // would pass whatever the checkbox's own state.
        dlg.show();
        QVERIFY(!notShow->isVisible());
        auto *icon = dlg.findChild<QLabel *>("label");
        QVERIFY(icon && !icon->pixmap(Qt::ReturnByValue).isNull());
        dlg.setInfo("<b>完成</b>");
        auto *info = dlg.findChild<QLabel *>("lInfo");
        QCOMPARE(info->text(), QString("<b>完成</b>"));
        // With AutoText the label decides for itself whether the string is rich text, so here the
        // tags are rendered, unlike in the question dialog. text() still returns the source with
        // its tags.
        QCOMPARE(info->textFormat(), Qt::AutoText);
    }

    void informationRunsModally_data()
    {
        QTest::addColumn<bool>("defaultTitle");
        QTest::newRow("default title") << true;
        QTest::newRow("given title") << false;
    }
    void informationRunsModally()
    {
        QFETCH(bool, defaultTitle);
        QString title, text;
        // Starts as true so that the final check fails if the lambda never runs.
        bool notShowVisible = true;
        // Capturing locals by reference works because information() returns only after the dialog
        // has closed, when the lambda has already filled them.
        whenModal([&](QDialog *dlg) {
            title = dlg->windowTitle();
            text = dlg->findChild<QLabel *>("lInfo")->text();
            notShowVisible = dlg->findChild<QCheckBox *>("cbNotShow")->isVisible();
            click(dlg, "pbOk");
        });
        QWidget parent;
        if (defaultTitle)
            XInfoDlg::information("保存成功", &parent);
        else
            XInfoDlg::information("保存成功", nullptr, "出错");
        QCOMPARE(title, defaultTitle ? QString("提示") : QString("出错"));
        QCOMPARE(text, QString("保存成功"));
        QVERIFY(!notShowVisible);

        whenModal([&](QDialog *dlg) {
            title = dlg->windowTitle();
            dlg->close();
        });
        // The title comes before the text here, whereas information() takes the text first. This
        // dialog is ended by close() instead of the button.
        XInfoDlg::showInformation(nullptr, "T", "x");
        QCOMPARE(title, QString("T"));
    }

    void errorDialog()
    {
        XErrorDlg dlg;
        QCOMPARE(dlg.objectName(), QString("XErrorDlg"));
        QCOMPARE(dlg.windowTitle(), QString("出错啦"));
        QCOMPARE(dlg.size(), QSize(324, 241));
        auto *te = dlg.findChild<QPlainTextEdit *>("teInfo");
        QVERIFY(te);
        // The error text can be edited, in contrast to the read-only field of the question dialog.
        QVERIFY(!te->isReadOnly());
        dlg.setInfo("Table 'x' doesn't exist\n<b>");
        dlg.setQuestion("要编辑模板吗？");
        QCOMPARE(te->toPlainText(), QString("Table 'x' doesn't exist\n<b>"));
        QCOMPARE(dlg.findChild<QLabel *>("lQuestion")->text(), QString("要编辑模板吗？"));
        QCOMPARE(dlg.findChild<QPushButton *>("pbYes")->text(), QString("是"));
        QCOMPARE(dlg.findChild<QPushButton *>("pbNo")->text(), QString("否"));

        // One dialog object is run twice with opposite answers, so the second run must not return
        // the result left by the first.
        whenModal([](QDialog *d) { click(d, "pbYes"); });
        QVERIFY(dlg.isAccepted());
        whenModal([](QDialog *d) { click(d, "pbNo"); });
        QVERIFY(!dlg.isAccepted());

        // A failure that asks nothing: one button, and it closes the dialog.
        XErrorDlg failure;
        failure.setInfo("no printer");
        failure.setQuestion("打印失败");
        QStringList shown;
        whenModal([&shown](QDialog *d) {
            // findChildren() also returns hidden buttons, so the visibility test narrows the list
            // to what the user sees. The texts are gathered before the click, which closes the
            // dialog.
            for (QPushButton *b : d->findChildren<QPushButton *>()) {
                if (b->isVisible())
                    shown << b->text();
            }
            click(d, "pbYes");
        });
        failure.showFailure();
        QCOMPARE(shown, QStringList{"确定"});
        QVERIFY(!failure.isVisible());
    }

    void waitingDialog()
    {
        // Created on the heap so that the test can delete it at a chosen moment and see what goes
        // with it.
        auto *dlg = new XWaitingDlg;
        QCOMPARE(dlg->objectName(), QString("XWaitingDlg"));
        QCOMPARE(dlg->windowTitle(), QString("友情提示"));
        QCOMPARE(dlg->size(), QSize(279, 95));
        QCOMPARE(dlg->windowFlags() & (Qt::WindowType_Mask | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
                 Qt::Dialog | Qt::WindowCloseButtonHint);
        auto *info = dlg->findChild<QLabel *>("lInfo");
        QCOMPARE(info->text(), QString("请稍等..."));
        dlg->setInfo("正在压缩,请稍等...");
        QCOMPARE(info->text(), QString("正在压缩,请稍等..."));

        auto *loading = dlg->findChild<QLabel *>("lLoading");
        QVERIFY(loading->minimumSize().width() >= 60 && loading->minimumSize().height() >= 60);
        QMovie *movie = loading->movie();
        QVERIFY(movie);
        QCOMPARE(movie->parent(), dlg);
        QVERIFY(movie->isValid());
        // The animation already runs before the dialog has been shown.
        QCOMPARE(movie->state(), QMovie::Running);
        QVERIFY(movie->frameCount() > 1);

        auto *close = dlg->findChild<QPushButton *>("pbClose");
        QCOMPARE(close->text(), QString("关闭(&C)"));
        QVERIFY(close->isDefault());
        dlg->show();
        QVERIFY(dlg->isVisible());
        close->click();
        // Closing must hide the dialog without destroying it, since it is used here and deleted by
        // hand below.
        QVERIFY(!dlg->isVisible());

        // A QPointer turns null when its object is destroyed. It is set up before the delete, so a
        // null afterwards proves that the movie went with its dialog.
        QPointer<QMovie> guard(movie);
        delete dlg;
        QVERIFY(guard.isNull());
    }

    void labelButtonLook()
    {
        LabelButton label;
        QCOMPARE(label.styleSheet(), QString("color:blue;text-decoration:underline;"));
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);

        // sendEvent() delivers at once and needs no real pointer movement, so the new style can be
        // read on the following line.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&label, &enter);
        QCOMPARE(label.styleSheet(), QString("color:blue;text-decoration:underline;font-weight:bold;"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&label, &leave);
        QCOMPARE(label.styleSheet(), QString("color:blue;text-decoration:underline;"));

        label.setColor("red");
        QCOMPARE(label.styleSheet(), QString("color:red;text-decoration:underline;"));
        label.setUnderline(false);
        QCOMPARE(label.styleSheet(), QString("color:red;"));
        // The style is put together from the current settings on hover: the colour stays red, the
        // underline stays off and bold is added at the end.
        QApplication::sendEvent(&label, &enter);
        QCOMPARE(label.styleSheet(), QString("color:red;font-weight:bold;"));
    }

    void labelButtonTivolenDoesNotTurnBold()
    {
        Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
        LabelButton label;
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&label, &enter);
        // The flavour goes back before the comparison, because a failing QCOMPARE leaves the
        // function at once and later tests would then run with the wrong flavour.
        Toolkit::setFlavour(Toolkit::Flavour::Casora);
        QCOMPARE(label.styleSheet(), QString("color:blue;text-decoration:underline;"));
    }

    void labelButtonClicks()
    {
        QWidget window;
        auto *label = new LabelButton(&window);
        label->setText("高级搜索");
        label->setGeometry(10, 10, 100, 20);
        auto *other = new QLabel(&window);
        other->setGeometry(10, 50, 100, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(label, &LabelButton::clicked);

        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);

        // A release without a press on the label emits nothing.
        QTest::mouseRelease(label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);

        // A press on the label followed by a release elsewhere still clicks:
        // the release goes to the label that got the press.
        QTest::mousePress(label, Qt::LeftButton);
        // The point is relative to the label, which is 100 by 20, so (300, 300) lies well outside
        // it.
        QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
        QCOMPARE(clicked.count(), 2);

        // The previous release used up the press, so another release alone must leave the count at
        // 2.
        QTest::mouseRelease(label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
