/*
 * Polls for the active popup menu, records its visible entries and answers it with the next queued
 * text. Each opening uses up one queue entry, so answers must be queued in the order the menus
 * appear.
 */
#include "menuanswerer.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

namespace {

MenuAnswerer::Entry entryOf(QAction *action)
{
    MenuAnswerer::Entry entry;
    entry.text = action->isSeparator() ? QStringLiteral("-") : action->text();
    entry.enabled = action->isEnabled();
    // Goes one level deep and leaves out hidden entries.
    if (QMenu *sub = action->menu()) {
        for (QAction *a : sub->actions()) {
            const QString text = a->isSeparator() ? QStringLiteral("-") : a->text();
            if (!a->isVisible())
                continue;
            entry.submenu.append(text);
            if (a->isEnabled() && !a->isSeparator())
                entry.submenuEnabled.append(text);
        }
    }
    return entry;
}

} // namespace

QStringList MenuAnswerer::Menu::texts() const
{
    QStringList list;
    for (const Entry &e : entries)
        list.append(e.text);
    return list;
}

QStringList MenuAnswerer::Menu::enabledTexts() const
{
    QStringList list;
    for (const Entry &e : entries) {
        if (e.enabled && e.text != QLatin1String("-"))
            list.append(e.text);
    }
    return list;
}

MenuAnswerer::Entry MenuAnswerer::Menu::entry(const QString &text) const
{
    for (const Entry &e : entries) {
        if (e.text == text)
            return e;
    }
    return Entry();
}

MenuAnswerer::MenuAnswerer(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &MenuAnswerer::poll);
    m_timer->start();
}

MenuAnswerer::~MenuAnswerer() = default;

void MenuAnswerer::choose(const QString &text) { m_queue.append(text); }
void MenuAnswerer::close() { m_queue.append(QString()); }

void MenuAnswerer::poll()
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // Forgetting a hidden menu lets the same QMenu object count as new when it opens again.
    if (m_current && !m_current->isVisible())
        m_current = nullptr;
    if (!menu || menu == m_current || !menu->isVisible())
        return;
    // Set before answering, because the chosen action may run an event loop in which this timer
    // fires again; the menu must not be answered twice.
    m_current = menu;
    Menu seen;
    for (QAction *a : menu->actions()) {
        if (a->isVisible())
            seen.entries.append(entryOf(a));
    }
    const QString choice = m_queue.isEmpty() ? QString() : m_queue.takeFirst();
    seen.answer = choice;
    // Recorded before the menu is answered, so the record exists by the time the action runs.
    m_seen.append(seen);

    QAction *chosen = nullptr;
    // The text must match exactly, including any "&". If several enabled entries match, the last
    // wins.
    for (QAction *a : menu->actions()) {
        if (!choice.isEmpty() && a->text() == choice && a->isEnabled() && !a->isSeparator())
            chosen = a;
    }
    // Also reached when the wanted entry is missing or disabled; the record still holds the
    // requested text.
    if (!chosen) {
        menu->close();
        return;
    }
    // As a user does it: the entry is made current and Return pressed.
    menu->setActiveAction(chosen);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
}
