#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;
class QWidget;

// Answers the modal dialogs that the code under test opens (message boxes,
// the toolkit's question, information and error dialogs, input dialogs, file
// dialogs, any other QDialog) from a script, and records each one it meets.
//
//     DialogAnswerer dialogs;                  // watches from now on
//     dialogs.inputText("A1");                 // the first dialog gets this
//     dialogs.accept();                        // the second one is accepted
//     view.doRename();                         // opens both, modally
//     QCOMPARE(dialogs.seen().at(1).text, QString("改名成功"));
//
// Each dialog that becomes the active modal widget takes the next queued
// answer; with none queued it gets the default answer (reject, or the
// message box's escape/"No"/"Cancel" button). The watch runs on a timer, so
// the test must spin an event loop, which every modal exec() does.
class DialogAnswerer : public QObject
{
    Q_OBJECT
public:
    struct Seen {
        QString className;  // e.g. "QMessageBox", "XQuestionDlg", "QInputDialog", "QFileDialog"
        QString title;      // window title
        QString text;       // message text, input label, or the dialog's label and text-box texts
        QStringList buttons; // button texts as shown, "&" removed
        QString answer;     // what was done: "accept", "reject", "button:<text>", "input:<text>", "file:<path>", "custom"
    };
    using Action = std::function<void(QWidget *dialog)>;

    explicit DialogAnswerer(QObject *parent = nullptr);
    ~DialogAnswerer() override;

    // Queued answers, taken in order.
    void accept();                           // Ok/Yes/"是"/"确定"/accept()
    void reject();                           // Cancel/No/"否"/reject()
    void clickButton(const QString &text);   // the button whose text (without "&") is `text`
    void inputText(const QString &text);     // QInputDialog: enter the text and accept
    void chooseFile(const QString &path);    // QFileDialog: select the file or folder and accept
    void custom(const Action &action);       // do anything; the action must end the dialog
    // What the default answer is once the queue is empty (reject unless set).
    void setDefaultAccept(bool accept);

    QList<Seen> seen() const { return m_seen; }
    int count() const { return m_seen.size(); }
    Seen last() const { return m_seen.isEmpty() ? Seen() : m_seen.last(); }
    QStringList texts() const;   // the text of each dialog seen, in order
    void clear() { m_seen.clear(); }
    int pending() const { return m_queue.size(); }

    // Spins the event loop until `count` dialogs in all have been seen.
    bool waitForDialogs(int count, int timeoutMs = 5000);

    // The text a dialog shows, as recorded in Seen::text.
    static QString dialogText(QWidget *dialog);
    static QStringList buttonTexts(QWidget *dialog);

private:
    struct Answer {
        QString kind;
        QString value;
        Action action;
    };
    void poll();
    void answer(QWidget *dialog, const Answer &a, Seen *seen);

    QTimer *m_timer;
    QList<Answer> m_queue;
    QList<Seen> m_seen;
    QPointer<QWidget> m_current;
    bool m_defaultAccept = false;
};
