/*
 * Works out the program folder afresh on each call: the environment variable wins, then the
 * executable's folder if an application object exists, then the current folder.
 */
#include "programdir.h"

#include <QCoreApplication>
#include <QDir>

namespace ProgramDir {

QString path()
{
    const QByteArray env = qgetenv("TALVERN_PROGRAM_DIR");
    if (!env.isEmpty())
        return QDir(QString::fromLocal8Bit(env)).absolutePath();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString filePath(const QString &relative)
{
    return QDir(path()).filePath(relative);
}

bool enter()
{
    return QDir::setCurrent(path());
}

}
