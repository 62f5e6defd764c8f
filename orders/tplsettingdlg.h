#pragma once

#include <QDialog>
#include <QNetworkReply>
#include <QStringList>

class MyNetwork;
class QListWidgetItem;

namespace Ui {
class TplSettingDlg;
}

// Report templates on the back-end and in a local template folder
// ("合同模板设置"): lists the back-end's templates, imports an XML file as a
// new template, clones, renames and deletes templates, uploads and downloads
// them, opens one in the template designer (Plandor) and shows its file in
// the file manager. A click on a template whose file is here emits selected().
//
// The application key joins the program's back-end address once (the first
// dialog built with a key adds "&app_key=<key>"; later ones find it there).
// Template names from the back-end or the user that are not plain file names
// (a folder part, "..") are refused: they never name a file outside the
// template folder.
class TplSettingDlg : public QDialog
{
    Q_OBJECT
public:
    TplSettingDlg(const QString &appKey, const QString &tplDir, QWidget *parent = nullptr);
    ~TplSettingDlg() override;

    QString appKey() const { return m_appKey; }
    QString tplDir() const { return m_tplDir; }
    QString url() const { return m_url; }

    // <template folder>/<name>, with ".xml" added unless the name's suffix
    // is "xml"; empty for a name that is not a plain template name.
    QString tplFilePath(const QString &name) const;
    bool tplFileExists(const QString &name) const;
    void addTplItem(const QString &name);
    bool hasTpl(const QString &name) const;
    // Asks for another name while `name` is listed; empty when the user gives none.
    QString uniqueTplName(const QString &name);
    void setTplNames(const QStringList &names);
    QStringList selectedTplNames() const;
    // Fetches the template into its local file (replaced only by a complete download).
    void downloadTpl(const QString &name);
    // Sends the template's local file; nothing when there is none.
    void uploadTpl(const QString &name);
    QString readTplText(const QString &path);

    // The local file of the current template, downloaded first when missing;
    // empty with no current template.
    virtual QString currentFile();

    Ui::TplSettingDlg *form() const { return ui; }

signals:
    void selected(QString name);

public slots:
    void loadTplListDone();
    void doSelectItem();
    void error(QNetworkReply::NetworkError code);
    void addReport(const QString &name);
    void delDone();
    void copyDone();
    void importReport();
    void edit();
    void del();
    void viewFile();
    void rename();
    void renameDone();
    void refresh();
    void download();
    void upload();
    void copy();

private:
    bool acceptName(const QString &name);
    QNetworkReply *send(const QString &command);
    QString sentName(const char *key, const QString &name) const;

    Ui::TplSettingDlg *ui;
    QString m_appKey;
    QString m_tplDir;
    QString m_url;
    MyNetwork *m_net;
};
