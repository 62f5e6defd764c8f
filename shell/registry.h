#pragma once

#include <QHash>
#include <QString>

// Read-only view of registry values, kept in the INI file "registry.ini" in
// the settings folder. Sections are full key paths such as
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Glimra3]
// and hold "Name=Value" lines. Key paths and value names are compared
// without regard to case, as in the registry. Absent files, keys and values
// read as the empty text.
class Registry
{
public:
    // Reads the file at fileName; defaultFileName() when none is given.
    explicit Registry(const QString &fileName = QString());

    // "registry.ini" in the settings folder.
    static QString defaultFileName();

    QString fileName() const;
    QString value(const QString &keyPath, const QString &valueName) const;
    bool contains(const QString &keyPath, const QString &valueName) const;

private:
    void load();
    static QString normalisedKey(const QString &keyPath);

    QString m_fileName;
    QHash<QString, QHash<QString, QString>> m_keys;
};
