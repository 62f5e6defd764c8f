/*
 * Offers the words of a MyCompleter in a popup under a line edit. Focus and typing lead to
 * showPopup(), which hands the current text to update(); that refills the completer's model and
 * opens the list. The chosen word returns through the activated signal to insertCompletion(). The
 * completer is not passed on to QLineEdit, so no second completion runs beside this one.
 */
#include "xlineedit.h"

#include <QAbstractItemView>
#include <QKeyEvent>

MyCompleter::MyCompleter(const QStringList &words, QObject *parent)
    : QCompleter(parent)
    , m_words(words)
{
    setModel(&m_model);
}

MyCompleter::~MyCompleter()
{
    // The model is a member: detach it before the base class tears down.
    setModel(nullptr);
}

void MyCompleter::update(const QString &word)
{
    QStringList shown;
    for (const QString &w : qAsConst(m_words)) {
        // Every string contains the empty word, so an empty edit offers the full list.
        if (w.contains(word, caseSensitivity()))
            shown.append(w);
    }
    m_model.setStringList(shown);
    complete(QRect());
}

XLineEdit::XLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &XLineEdit::sFocused, this, &XLineEdit::showPopup);
}

void XLineEdit::setCompleter(MyCompleter *completer)
{
    // Without this, setting the same completer twice would insert each choice twice.
    if (m_completer)
        disconnect(m_completer, nullptr, this, nullptr);
    m_completer = completer;
    if (!m_completer)
        return;
    m_completer->setWidget(this);
    connect(m_completer, QOverload<const QString &>::of(&QCompleter::activated),
            this, &XLineEdit::insertCompletion);
}

void XLineEdit::insertCompletion(const QString &completion)
{
    setText(completion.split(QLatin1Char(' ')).first());
    selectAll();
}

void XLineEdit::showPopup()
{
    if (!m_completer)
        return;
    m_completer->update(text());
    QAbstractItemView *popup = m_completer->popup();
    popup->setMinimumWidth(160);
    popup->setMinimumHeight(200);
    // With no match this index is invalid and nothing is preselected.
    popup->setCurrentIndex(m_completer->completionModel()->index(0, 0));
}

void XLineEdit::keyPressEvent(QKeyEvent *event)
{
    // While the popup is open it chooses or dismisses with these keys.
    if (m_completer && m_completer->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // An ignored key goes back to the completer, which acts on it; returning keeps
            // showPopup() from reopening the list.
            event->ignore();
            return;
        default:
            break;
        }
    }

    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shortcut = event->key() == Qt::Key_E && (modifiers & Qt::ControlModifier);
    // The base class goes first, so that showPopup() filters by text that already holds the new
    // character.
    if (!shortcut)
        QLineEdit::keyPressEvent(event);
    if (!m_completer)
        return;

    if (shortcut || (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) || modifiers == Qt::NoModifier)
        showPopup();
    else
        m_completer->popup()->hide();
}

void XLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit sFocused();
}

void XLineEdit::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    QLineEdit::mousePressEvent(event);
}

void XLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // A release without a press seen here is no click.
    if (m_pressed)
        emit clicked();
    m_pressed = false;
    QLineEdit::mouseReleaseEvent(event);
}
