/*
 * Passes each whole-file write on to WholeFile and returns its result.
 */
#include "savefile.h"

#include "wholefile.h"

namespace Toolkit {

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return WholeFile::write(path, bytes, error);
}

}
