/*
 * Loads an INI file once, in the constructor, into a map from key path to names and values, and
 * answers lookups from it; later changes to the file are not seen. load() and the lookups must
 * fold keys and names in the same way, through normalisedKey() and toLower(), or entries would not
 * be found.
 */
#include "registry.h"

#include <QFile>
#include <QSettings>
#include <QTextStream>

Registry::Registry(const QString &fileName)
    : m_fileName(fileName.isEmpty() ? defaultFileName() : fileName)
{
    load();
}

QString Registry::defaultFileName()
{
    // The same folder as the program's INI settings of the organisation.
    QSettings where(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Talvern"),
                    QStringLiteral("registry"));
    return where.fileName();
}

QString Registry::fileName() const
{
    return m_fileName;
}

QString Registry::normalisedKey(const QString &keyPath)
{
    // Folds slashes, trailing backslashes and case: "HKLM/Software/Foo\" becomes
    // "hklm\software\foo".
    QString key = keyPath.trimmed();
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return key.toLower();
}

static QString unquoted(const QString &text)
{
    const QString t = text.trimmed();
    // The size check keeps a lone quote mark from counting as both ends. Blanks inside the quotes
    // survive.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        return t.mid(1, t.size() - 2);
    return t;
}

void Registry::load()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString section;
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = normalisedKey(line.mid(1, line.size() - 2));
            // Lines under an empty "[]" are skipped until the next named section.
            inSection = !section.isEmpty();
            continue;
        }
        // The first "=" splits the line, so A=b=c gives A the value "b=c".
        const int eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq <= 0)
            continue;
        const QString name = unquoted(line.left(eq)).toLower();
        if (name.isEmpty())
            continue;
        // A repeated section adds to the earlier one, and a repeated name replaces its value.
        m_keys[section].insert(name, unquoted(line.mid(eq + 1)));
    }
}

QString Registry::value(const QString &keyPath, const QString &valueName) const
{
    const auto key = m_keys.constFind(normalisedKey(keyPath));
    if (key == m_keys.constEnd())
        return QString();
    return key->value(valueName.trimmed().toLower());
}

bool Registry::contains(const QString &keyPath, const QString &valueName) const
{
    // Tells an absent value from an empty one, which the text from value() does not show.
    const auto key = m_keys.constFind(normalisedKey(keyPath));
    return key != m_keys.constEnd() && key->contains(valueName.trimmed().toLower());
}
