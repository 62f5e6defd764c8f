/*
 * Opens real modal dialogs and checks both what they return to the caller and what a
 * DialogAnswerer records about them. A test queues its answers first and then lets a blocking call
 * run, because that call returns only once something has answered the dialog. Answers are used in
 * the order they were queued, one per dialog, and the record lists dialogs in the order they
 * opened. Each test makes its own answerer, so its counts and indexes start from zero.
 */
#include <QtTest>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "dialoganswerer.h"
#include "xerrordlg.h"
#include "xinfodlg.h"
#include "xquestiondlg.h"

// The scripted answers to modal dialogs that the front-end, photo and order
// list tests rely on.
class TestDialogAnswerer : public QObject
{
    Q_OBJECT
private slots:
    void answersMessageBoxesInOrder()
    {
        DialogAnswerer dialogs;
        dialogs.accept();
        dialogs.reject();
        QCOMPARE(QMessageBox::question(nullptr, "询问", "删除吗？"), QMessageBox::Yes);
        QCOMPARE(QMessageBox::question(nullptr, "询问", "再删除吗？"), QMessageBox::No);
        // Nothing queued: the default answer rejects.
        QCOMPARE(QMessageBox::warning(nullptr, "提示", "保存失败", QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Cancel);
        // Two answers were queued but three dialogs are recorded: one answered by the default
        // counts like the others, and its answer reads "reject".
        QCOMPARE(dialogs.count(), 3);
        QCOMPARE(dialogs.seen().at(0).title, QString("询问"));
        QCOMPARE(dialogs.texts(), (QStringList{"删除吗？", "再删除吗？", "保存失败"}));
        QCOMPARE(dialogs.seen().at(0).className, QString("QMessageBox"));
        QCOMPARE(dialogs.seen().at(2).answer, QString("reject"));
    }

    void clicksNamedButtons()
    {
        DialogAnswerer dialogs;
        QMessageBox box(QMessageBox::Question, "询问", "继续?");
        QPushButton *yes = box.addButton("是(&Y)", QMessageBox::YesRole);
        box.addButton("否(&N)", QMessageBox::NoRole);
        // The name is given without the mnemonic ampersand: "是(&Y)" on the button is matched by
        // "是(Y)". The recorded button texts are stripped the same way.
        dialogs.clickButton("是(Y)");
        box.exec();
        // QCOMPARE needs both sides to have one type, and clickedButton() returns a
        // QAbstractButton pointer.
        QCOMPARE(box.clickedButton(), static_cast<QAbstractButton *>(yes));
        QCOMPARE(dialogs.last().buttons.size(), 2);
        QVERIFY(dialogs.last().buttons.contains("否(N)"));
    }

    void answersToolkitDialogs()
    {
        DialogAnswerer dialogs;
        dialogs.accept();
        dialogs.reject();
        {
            // isAccepted() runs the dialog and returns its result, so it takes the first queued
            // answer; the error dialog below takes the second.
            XQuestionDlg question;
            question.setInfo("删除这个模板吗？");
            QVERIFY(question.isAccepted());
        }
        {
            XErrorDlg error;
            error.setInfo("连接错误");
            error.setQuestion("要编辑模板吗？");
            QVERIFY(!error.isAccepted());
        }
        // The queue is empty by now, so the default answer has to close this one. It returns
        // nothing to compare, which leaves the record as the only evidence.
        XInfoDlg::information("保存成功");
        QCOMPARE(dialogs.count(), 3);
        QCOMPARE(dialogs.seen().at(0).className, QString("XQuestionDlg"));
        QVERIFY2(dialogs.seen().at(0).text.contains("删除这个模板吗？"), qPrintable(dialogs.seen().at(0).text));
        QVERIFY(dialogs.seen().at(1).text.contains("连接错误"));
        QVERIFY(dialogs.seen().at(2).text.contains("保存成功"));
        QCOMPARE(dialogs.seen().at(2).title, QString("提示"));
    }

    void entersTextAndNumbers()
    {
        DialogAnswerer dialogs;
        dialogs.inputText("新名字");
        dialogs.inputText("42");
        dialogs.reject();
        bool ok = false;
        QCOMPARE(QInputDialog::getText(nullptr, "改名", "名称:", QLineEdit::Normal, "旧", &ok), QString("新名字"));
        QVERIFY(ok);
        // The number is queued as text. 42 differs from the initial value 1 and lies within 0 to
        // 100, so getting it back shows that it was really entered.
        QCOMPARE(QInputDialog::getInt(nullptr, "数", "个数:", 1, 0, 100, 1, &ok), 42);
        QVERIFY(ok);
        // ok is still true from the call before, so finding it false afterwards proves that the
        // rejection set it.
        QInputDialog::getText(nullptr, "改名", "名称:", QLineEdit::Normal, "x", &ok);
        QVERIFY(!ok);
        QCOMPARE(dialogs.seen().at(0).text, QString("名称:"));
    }

    void choosesFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("门.xml");
        QFile f(path);
        // The file has to exist, because an open dialog does not accept a name that is missing.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        DialogAnswerer dialogs;
        dialogs.chooseFile(path);
        const QString chosen = QFileDialog::getOpenFileName(nullptr, "选择模板", dir.path(), "*.xml", nullptr,
                                                            QFileDialog::DontUseNativeDialog);
        QCOMPARE(chosen, path);
        QCOMPARE(dialogs.last().answer, QString("file:") + path);
        QCOMPARE(dialogs.last().title, QString("选择模板"));
    }

    // A user's dialog gets the keyboard focus in its name field at some
    // moment after it shows, and its folder's entries arrive from a thread
    // of their own: the chosen file must not depend on either. Each row
    // sets up the state the answer could otherwise race.
    void choosesFilesWhateverTheDialogsState_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("others");   // other files in the folder
        QTest::newRow("open, name field focused") << int(QFileDialog::ExistingFile) << true << 0;
        QTest::newRow("open, folder still loading") << int(QFileDialog::ExistingFile) << false << 3000;
        QTest::newRow("save, name field focused") << int(QFileDialog::AnyFile) << true << 0;
        QTest::newRow("folder, name field focused") << int(QFileDialog::Directory) << true << 0;
    }
    void choosesFilesWhateverTheDialogsState()
    {
        QFETCH(int, mode);
        QFETCH(bool, focused);
        QFETCH(int, others);
        // The dialog starts in one folder and the wanted path lies in another, so a bare file name
        // would not find it.
        QTemporaryDir start;
        QTemporaryDir dir;
        for (int i = 0; i < others; ++i)
            QFile(dir.filePath(QStringLiteral("其他%1.xml").arg(i))).open(QIODevice::WriteOnly);
        // In save mode the path is left uncreated, so no overwrite question opens and the count of
        // one dialog at the end holds.
        QString path = dir.filePath(QStringLiteral("门.xml"));
        if (mode == QFileDialog::Directory) {
            path = dir.filePath(QStringLiteral("图片"));
            QVERIFY(QDir().mkpath(path));
        } else if (mode == QFileDialog::ExistingFile) {
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        }

        QFileDialog box(nullptr, QStringLiteral("选择"), start.path(), QStringLiteral("*.xml"));
        box.setOption(QFileDialog::DontUseNativeDialog);
        box.setFileMode(QFileDialog::FileMode(mode));
        box.setAcceptMode(mode == QFileDialog::AnyFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Modality has to be set before show(), as changing it on a visible window has no effect.
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        // This is the object name Qt gives the field in its own widget dialog, which is why the
        // native dialog is switched off above.
        auto *nameEdit = box.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameEdit);
        if (focused) {
            QApplication::setActiveWindow(&box);
            nameEdit->setFocus();
            // Focus arrives through the event loop, so the test waits for it; otherwise the row
            // might run without the state it is named after.
            QTRY_VERIFY(nameEdit->hasFocus());
        }
        DialogAnswerer dialogs;
        dialogs.chooseFile(path);
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        QCOMPARE(box.selectedFiles(), QStringList({path}));
        QCOMPARE(dialogs.count(), 1);
    }

    void waitsForDialogsOpenedLater()
    {
        DialogAnswerer dialogs;
        dialogs.accept();
        // The message box opens inside the timer's callback, while waitForDialogs() is already
        // waiting. The accept queued earlier must still reach it.
        QTimer::singleShot(50, [] { QMessageBox::information(nullptr, "提示", "稍后"); });
        QVERIFY(dialogs.waitForDialogs(1));
        QCOMPARE(dialogs.last().text, QString("稍后"));
    }
};

QTEST_MAIN(TestDialogAnswerer)
#include "tst_dialoganswerer.moc"
