#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh, empty program folder for one test: TALVERN_PROGRAM_DIR names it
// while the object lives (ProgramDir::path() answers it), and the earlier
// value of the variable (or its absence) comes back on destruction.
//
//     TempProgramDir prog;
//     prog.writeFile("reports/a.xml", "<XReport/>");
//     prog.enter();                           // optional: make it the current folder
//     ... code under test ...
//     QCOMPARE(prog.readFile("下载/x.xls"), QByteArray("..."));
class TempProgramDir
{
public:
    TempProgramDir();
    ~TempProgramDir();
    TempProgramDir(const TempProgramDir &) = delete;
    TempProgramDir &operator=(const TempProgramDir &) = delete;

    bool isValid() const;
    QString path() const;                          // absolute, no trailing "/"
    QString filePath(const QString &relative) const;
    // Writes a file below the folder, creating missing parent folders.
    bool writeFile(const QString &relative, const QByteArray &data) const;
    // The file's bytes; a null QByteArray when it cannot be read.
    QByteArray readFile(const QString &relative) const;
    bool exists(const QString &relative) const;
    bool mkpath(const QString &relative) const;
    // Makes the folder the current folder; the earlier one comes back on destruction.
    bool enter();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldValue;
    bool m_hadOldValue;
    QString m_oldCurrent;
};
