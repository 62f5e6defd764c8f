#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The settings held by an INI file, read and written in memory the way Qt
// 5.15's QSettings (IniFormat, no INI codec set) reads and writes the file:
// the same keys and values out of the same bytes, malformed lines, comments,
// duplicate keys and a UTF-8 byte order mark included, and the same bytes out
// of the same settings. Private to the toolkit: the settings store keeps its
// files with it, so that another QSettings user of the same file sees what
// the store wrote and the other way round.
//
//     IniDocument settings(bytes);           // what QSettings reads of them
//     settings.setValue("geometry/w", 812);
//     const QByteArray next = settings.toBytes();  // what QSettings writes
class IniDocument
{
public:
    // No settings (an empty or missing file).
    IniDocument() = default;
    // The settings `bytes` hold.
    explicit IniDocument(const QByteArray &bytes);

    // The key as QSettings takes it: no '/' at the start or end, none
    // doubled ("//a//b/" is "a/b").
    static QString normalizedKey(const QString &key);

    // A line could not be read whole (no '=', a section name without ']'):
    // QSettings says FormatError; what could be read is held all the same.
    bool hasFormatError() const { return m_formatError; }

    // Every key, sorted, as QSettings::allKeys() lists them.
    QStringList keys() const { return m_values.keys(); }
    // Every key with its value, as QSettings holds them once it has read
    // the whole file (or written it).
    const QMap<QString, QVariant> &values() const { return m_values; }
    // What QSettings::value(key) gives on a QSettings that has just read the
    // bytes, or after setValue() what it gives then; invalid when the key
    // is not there. (Where a file holds one key twice, in [General] as
    // "a\b" and in [a] as "b", a fresh QSettings looks in the one section
    // that the key names.)
    QVariant value(const QString &key) const;

    // Sets the key (normalised as QSettings does; an empty key is not
    // stored: false).
    bool setValue(const QString &key, const QVariant &value);

    // The file QSettings writes for these settings.
    QByteArray toBytes() const;

private:
    // The keys each section header brought, by the section's prefix ("" for
    // [General], "name/" for [name]), as QSettings reads one section alone.
    QMap<QString, QMap<QString, QVariant>> m_sections;
    QMap<QString, QVariant> m_values;
    // The file started with a UTF-8 byte order mark: text is read (and
    // written back) as UTF-8 instead of escaped Latin-1.
    bool m_utf8 = false;
    bool m_formatError = false;
    // Set by setValue(): reads see every key alike from then on.
    bool m_changed = false;
};
