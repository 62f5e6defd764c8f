#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QMenu;
class QTimer;

// Answers the popup menus (context menus) that the code under test opens,
// and records what each one offered. Like DialogAnswerer it watches on a
// timer, so the test must spin an event loop, which QMenu::exec() does.
//
//     MenuAnswerer menus;
//     menus.choose("改名(&R)");                    // the next menu: pick this entry
//     QContextMenuEvent e(QContextMenuEvent::Mouse, pos, view->mapToGlobal(pos));
//     QApplication::sendEvent(view->viewport(), &e);
//     QCOMPARE(menus.last().texts(), expected);
//
// A menu met with no queued answer is closed (Escape).
class MenuAnswerer : public QObject
{
    Q_OBJECT
public:
    struct Entry {
        QString text;            // "-" for a separator
        bool enabled = true;
        QStringList submenu;     // texts of a submenu's entries, in order
        QStringList submenuEnabled; // the submenu entries that are enabled
    };
    struct Menu {
        QList<Entry> entries;
        QString answer;          // the text chosen, or "" when closed
        QStringList texts() const;          // every entry's text, "-" for separators
        QStringList enabledTexts() const;   // the enabled entries (separators left out)
        Entry entry(const QString &text) const;
    };

    explicit MenuAnswerer(QObject *parent = nullptr);
    ~MenuAnswerer() override;

    void choose(const QString &text);   // the entry with this text is activated
    void close();                       // the menu is closed

    QList<Menu> seen() const { return m_seen; }
    int count() const { return m_seen.size(); }
    Menu last() const { return m_seen.isEmpty() ? Menu() : m_seen.last(); }

private:
    void poll();

    QTimer *m_timer;
    QStringList m_queue;   // "" = close
    QList<Menu> m_seen;
    QPointer<QMenu> m_current;
};
