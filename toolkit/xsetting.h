#pragma once

#include <QString>
#include <QVariant>

// Per-user settings of the program. Every call opens the store anew under the
// organisation "Talvern" and the program's application name ("vesk" for
// Casora, "Tivolen" for Tivolen), so all parts of a program read and write
// the same store. After setFileName() the calls of this wrapper work on that
// INI file instead (relative names are taken from the current folder).
//
// The files are in Qt's INI format, read and written by the store itself
// as QSettings reads and writes them, so that QSettings users of the same
// file and the store see the same settings. A write needs nothing but the
// settings file's own folder (no temporary folder). Writers of one file
// through this store, threads of a program and other programs alike, take
// turns in the order they came: a write waits (with no time limit) for the
// writes before it, however busy the others are. (A QSettings that writes
// the same file is not one of them: nothing but this store writes settings.)
//
// Create one on the stack for each use:
//     XSetting().setValue("reportWizardWidth", 800);
//     const QVariant v = XSetting().value("reportWizardWidth");  // invalid when absent
class XSetting
{
public:
    XSetting();
    virtual ~XSetting();

    virtual QString applicationName() const;
    virtual QString organizationName() const;
    virtual QString organizationDomain() const;

    void setFileName(const QString &fileName);

    // The stored value, or an invalid QVariant when the key is not stored.
    QVariant value(const QString &key) const;
    // Stores the value: true when the settings file on the disk is whole
    // with the new value; false when it could not be written (a full disk, a
    // folder without write access, an empty key), and the file is then as
    // it was before. Nothing but the settings file is left beside it. A
    // settings file that is a symbolic link stays one.
    bool setValue(const QString &key, const QVariant &value);

    // The folder that file dialogs start in ("last_location"); empty when never stored.
    QString lastLocation() const;
    // Stores the absolute path of the folder that holds `filePath`; false as
    // setValue().
    bool setLastLocation(const QString &filePath);

private:
    void applyNames() const;
    // The settings file these calls work on.
    QString filePath() const;

    QString m_fileName;
};
