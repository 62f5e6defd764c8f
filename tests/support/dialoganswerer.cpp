#include "dialoganswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace {

QString plainButtonText(const QAbstractButton *button)
{
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    return text;
}

bool isAcceptText(const QString &text)
{
    static const QStringList texts = {"OK", "Ok", "Yes", "确定", "是", "是(Y)", "确定(O)", "保存", "Save", "Open", "打开"};
    return texts.contains(text);
}

bool isRejectText(const QString &text)
{
    static const QStringList texts = {"Cancel", "No", "Close", "取消", "否", "否(N)", "关闭", "取消(C)"};
    return texts.contains(text);
}

QList<QAbstractButton *> dialogButtons(QWidget *dialog)
{
    QList<QAbstractButton *> buttons;
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
        if (qobject_cast<QPushButton *>(b) && b->isVisibleTo(dialog))
            buttons.append(b);
    }
    return buttons;
}

// A file dialog is answered as a user types a name: the full path goes into
// its own name field, which it reads when accepted. QFileDialog::selectFile
// is no answer: it leaves the field alone while the field has the keyboard
// focus (which the window gets at some moment after it shows), and what it
// selects in the list depends on how far the dialog's folder has loaded.
// Neither the field nor accept() reads the folder's model, so the answer
// does not depend on that loading. Accepting happens from the event loop,
// not from inside the watch: a dialog refusing the name opens a box of its
// own (a missing file to open), which the watch must be free to answer; the
// dialog is given up then.
void chooseInFileDialog(QFileDialog *files, const QString &path)
{
    const QFileInfo info(path);
    QLineEdit *nameEdit = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (nameEdit && nameEdit->isVisible()) {
        files->setDirectory(info.absolutePath());
        // What the list shows selected would be taken before the typed name.
        if (auto *list = files->findChild<QAbstractItemView *>(QStringLiteral("listView")))
            list->clearSelection();
        nameEdit->setText(info.absoluteFilePath());
    } else {
        files->selectFile(path);
    }
    QPointer<QFileDialog> guard(files);
    QTimer::singleShot(0, files, [guard] {
        if (guard)
            QMetaObject::invokeMethod(guard, "accept");
        if (guard && guard->isVisible())
            guard->reject();
    });
}

} // namespace

DialogAnswerer::DialogAnswerer(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &DialogAnswerer::poll);
    m_timer->start();
}

DialogAnswerer::~DialogAnswerer() = default;

void DialogAnswerer::accept() { m_queue.append({"accept", QString(), nullptr}); }
void DialogAnswerer::reject() { m_queue.append({"reject", QString(), nullptr}); }
void DialogAnswerer::clickButton(const QString &text) { m_queue.append({"button", text, nullptr}); }
void DialogAnswerer::inputText(const QString &text) { m_queue.append({"input", text, nullptr}); }
void DialogAnswerer::chooseFile(const QString &path) { m_queue.append({"file", path, nullptr}); }
void DialogAnswerer::custom(const Action &action) { m_queue.append({"custom", QString(), action}); }
void DialogAnswerer::setDefaultAccept(bool accept) { m_defaultAccept = accept; }

QStringList DialogAnswerer::texts() const
{
    QStringList list;
    for (const Seen &s : m_seen)
        list.append(s.text);
    return list;
}

bool DialogAnswerer::waitForDialogs(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_seen.size() < count && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_seen.size() >= count;
}

QString DialogAnswerer::dialogText(QWidget *dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        QString text = box->text();
        if (!box->informativeText().isEmpty())
            text += QLatin1Char('\n') + box->informativeText();
        return text;
    }
    if (auto *input = qobject_cast<QInputDialog *>(dialog))
        return input->labelText();
    if (qobject_cast<QFileDialog *>(dialog))
        return QString();
    QStringList parts;
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(dialog))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (!label->text().isEmpty() && label->pixmap(Qt::ReturnByValue).isNull())
                parts.append(label->text());
        } else if (auto *edit = qobject_cast<QTextEdit *>(w)) {
            if (!edit->toPlainText().isEmpty())
                parts.append(edit->toPlainText());
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
            if (!plain->toPlainText().isEmpty())
                parts.append(plain->toPlainText());
        }
    }
    return parts.join(QLatin1Char('\n'));
}

QStringList DialogAnswerer::buttonTexts(QWidget *dialog)
{
    QStringList texts;
    for (QAbstractButton *b : dialogButtons(dialog))
        texts.append(plainButtonText(b));
    return texts;
}

void DialogAnswerer::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (m_current && !m_current->isVisible())
        m_current = nullptr;   // a dialog object reused for a second run counts again
    if (!dialog || dialog == m_current || !dialog->isVisible())
        return;
    m_current = dialog;
    Seen seen;
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.title = dialog->windowTitle();
    seen.text = dialogText(dialog);
    seen.buttons = buttonTexts(dialog);
    Answer a = m_queue.isEmpty() ? Answer{m_defaultAccept ? "accept" : "reject", QString(), nullptr}
                                 : m_queue.takeFirst();
    QPointer<QWidget> guard(dialog);
    answer(dialog, a, &seen);
    m_seen.append(seen);
    // A dialog that stayed open (a refused answer) is looked at again; a
    // file dialog ends a moment later, from the event loop.
    if (a.kind != QLatin1String("file") && guard && guard->isVisible() && guard == QApplication::activeModalWidget())
        m_current = nullptr;
}

void DialogAnswerer::answer(QWidget *dialog, const Answer &a, Seen *seen)
{
    auto *box = qobject_cast<QMessageBox *>(dialog);
    auto *plainDialog = qobject_cast<QDialog *>(dialog);
    if (a.kind == QLatin1String("custom")) {
        seen->answer = "custom";
        a.action(dialog);
        return;
    }
    if (a.kind == QLatin1String("input")) {
        seen->answer = "input:" + a.value;
        if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            if (input->inputMode() == QInputDialog::IntInput)
                input->setIntValue(a.value.toInt());
            else if (input->inputMode() == QInputDialog::DoubleInput)
                input->setDoubleValue(a.value.toDouble());
            else
                input->setTextValue(a.value);
            input->accept();
        } else if (plainDialog) {
            plainDialog->accept();
        }
        return;
    }
    if (a.kind == QLatin1String("file")) {
        seen->answer = "file:" + a.value;
        if (auto *files = qobject_cast<QFileDialog *>(dialog))
            chooseInFileDialog(files, a.value);
        else if (plainDialog)
            plainDialog->reject();
        return;
    }
    if (a.kind == QLatin1String("button")) {
        seen->answer = "button:" + a.value;
        for (QAbstractButton *b : dialogButtons(dialog)) {
            if (plainButtonText(b) == a.value) {
                b->click();
                return;
            }
        }
        qWarning("DialogAnswerer: no button \"%s\" in \"%s\"; rejecting",
                 qPrintable(a.value), qPrintable(dialog->windowTitle()));
        if (plainDialog)
            plainDialog->reject();
        return;
    }
    const bool accepting = a.kind == QLatin1String("accept");
    seen->answer = accepting ? "accept" : "reject";
    if (box) {
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(b);
            if (accepting && (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole))
                chosen = chosen ? chosen : b;
            if (!accepting && (role == QMessageBox::RejectRole || role == QMessageBox::NoRole))
                chosen = chosen ? chosen : b;
        }
        if (!chosen && !accepting)
            chosen = box->escapeButton();
        if (!chosen && box->buttons().size() == 1)
            chosen = box->buttons().first();
        if (chosen) {
            chosen->click();
            return;
        }
    }
    // The toolkit's dialogs and other forms: a button with a well-known text first.
    QPointer<QWidget> guard(dialog);
    for (QAbstractButton *b : dialogButtons(dialog)) {
        const QString text = plainButtonText(b);
        if ((accepting && isAcceptText(text)) || (!accepting && isRejectText(text))) {
            b->click();
            if (!guard || !guard->isVisible())
                return;
            break;
        }
    }
    if (plainDialog && plainDialog->isVisible()) {
        if (accepting)
            plainDialog->accept();
        else
            plainDialog->reject();
    } else if (!plainDialog) {
        dialog->close();
    }
}
