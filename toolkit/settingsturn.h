#pragma once

#include <QString>

// The turn at writing one settings file: writers of the file, threads of
// this process and other processes alike, get it one after the other in
// the order they asked for it (no writer is passed over however busy the
// others are), and a writer that dies while it has the turn or waits for
// it holds up no one. Private to the toolkit's settings store.
//
//     SettingsTurn turn(path);    // waits, without polling, for the turn
//     if (!turn.isHeld())
//         return false;           // turn.error() says why
//     ... read the file, write it whole ...
//                                 // the turn passes on with `turn`
//
// The turns are kept in a hidden file beside the settings file,
// ".NAME.lock" (mode 0600), with locks on ranges of its bytes
// (open-file-description locks: they set threads of one process apart as
// well, and go when the process ends). A writer takes a ticket under a
// short lock of byte 0 (the ticket count is the file's length, which takes
// no room on a disk that has files with holes, as ext4 and tmpfs do),
// holds a lock on the byte of its own ticket while it has or waits for the
// turn, and waits for every earlier ticket's byte to be let go. The last writer removes the file; a writer that finds it
// removed under it starts again. There is no time limit: a writer has the
// turn only while it reads and replaces the file.
//
// On a file system without such locks the turn is granted at once
// (isGuarded() is then false): the file is still replaced whole, but two
// writers at the same time may lose one of their values.
class SettingsTurn
{
public:
    explicit SettingsTurn(const QString &settingsPath);
    ~SettingsTurn();
    SettingsTurn(const SettingsTurn &) = delete;
    SettingsTurn &operator=(const SettingsTurn &) = delete;

    bool isHeld() const { return m_held; }
    // Other writers wait while this one has the turn.
    bool isGuarded() const { return m_fd >= 0; }
    // Why the turn could not be had; "" when held.
    QString error() const { return m_error; }

    // The hidden file that keeps the turns of `settingsPath`.
    static QString lockPath(const QString &settingsPath);

private:
    bool take();
    void release();

    QByteArray m_lockPath;
    int m_fd = -1;
    qint64 m_ticket = 0;
    bool m_held = false;
    QString m_error;
};
