#pragma once

#include <QDialog>

namespace Ui {
class UpgradeDlg;
}

// The program's built-in version text, "yyyy.MM.dd".
QString buildDate();
// The product title shown before the version in the title bar (with its
// trailing blank).
QString productTitle();
// The installer address of a version on the maker's download server.
QString updateDownloadUrl(const QString &version);
// True when `candidate` is a version newer than `current`. Versions are
// compared part by part as numbers (2016.12.14 < 2017.1.5); only numbers
// joined by dots count as a version, anything else is never newer.
bool isNewerVersion(const QString &candidate, const QString &current);
// Removes a folder with all its content (hidden entries too). True when the
// folder is gone, also when it did not exist.
bool removeDir(const QString &path);

// Offers the version that the maker's portal reported. Its button downloads
// the installer into the program folder's "下载" folder and opens that folder
// for the user; the downloaded program is not started by us.
class UpgradeDlg : public QDialog
{
    Q_OBJECT

public:
    explicit UpgradeDlg(QWidget *parent = nullptr);
    ~UpgradeDlg() override;

    void setNote(const QString &note);
    void setNewVersion(const QString &version);
    void setOldVersion(const QString &version);

    QString note() const;
    QString newVersion() const;
    QString oldVersion() const;
    // The local path of the last download; empty when none succeeded.
    QString downloadedFile() const { return m_downloaded; }

public slots:
    void doUpgrade();

private:
    Ui::UpgradeDlg *ui;
    QString m_downloaded;
};
