/*
 * Resolves a file name against the program folder and launches it detached with that folder as
 * working directory; one and the same dialog reports a missing file and a failed launch.
 */
#include "helperprogram.h"

#include "programdir.h"
#include "xinfodlg.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace HelperProgram {

bool start(const QString &fileName, const QStringList &arguments, QWidget *parent)
{
    const QString program = ProgramDir::filePath(fileName);
    if (QFileInfo(program).isFile() && QProcess::startDetached(program, arguments, ProgramDir::path()))
        return true;
    XInfoDlg::information(QCoreApplication::translate("HelperProgram", "找不到程序 %1").arg(fileName), parent);
    return false;
}

}
