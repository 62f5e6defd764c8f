/*
 * Changes state of the whole process, an environment variable and optionally the current folder,
 * and puts both back on destruction. Objects whose lifetimes overlap must therefore end in reverse
 * order of creation. The file helpers resolve names through filePath(), so they work whether or
 * not enter() was called.
 */
#include "tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempProgramDir::TempProgramDir()
    : m_hadOldValue(qEnvironmentVariableIsSet("TALVERN_PROGRAM_DIR"))
{
    m_oldValue = qgetenv("TALVERN_PROGRAM_DIR");
    qputenv("TALVERN_PROGRAM_DIR", QFile::encodeName(path()));
}

TempProgramDir::~TempProgramDir()
{
    // Leaves the folder before m_dir, which is destroyed after this body, removes it.
    if (!m_oldCurrent.isEmpty())
        QDir::setCurrent(m_oldCurrent);
    if (m_hadOldValue)
        qputenv("TALVERN_PROGRAM_DIR", m_oldValue);
    else
        qunsetenv("TALVERN_PROGRAM_DIR");
}

bool TempProgramDir::isValid() const
{
    return m_dir.isValid();
}

QString TempProgramDir::path() const
{
    return QDir(m_dir.path()).absolutePath();
}

QString TempProgramDir::filePath(const QString &relative) const
{
    return QDir(path()).filePath(relative);
}

bool TempProgramDir::writeFile(const QString &relative, const QByteArray &data) const
{
    const QString target = filePath(relative);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

QByteArray TempProgramDir::readFile(const QString &relative) const
{
    QFile f(filePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray data = f.readAll();
    // An empty file gives an empty but non-null array, so null is left to mean unreadable.
    if (data.isNull())
        data = QByteArray("");
    return data;
}

bool TempProgramDir::exists(const QString &relative) const
{
    return QFileInfo::exists(filePath(relative));
}

bool TempProgramDir::mkpath(const QString &relative) const
{
    return QDir().mkpath(filePath(relative));
}

bool TempProgramDir::enter()
{
    // Only the first call records the folder to return to; a second one would record the temporary
    // folder itself.
    if (m_oldCurrent.isEmpty())
        m_oldCurrent = QDir::currentPath();
    return QDir::setCurrent(path());
}
