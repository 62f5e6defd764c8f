#pragma once

#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QVariantList>

class QAction;
class QMenu;
class QNetworkReply;

// The template names of one category (app key) in the print wizard's side
// panel. A left click asks for that template to be rendered; dragging an
// entry within the list reorders it and stores the order on the customer's
// site. The context menu clones, adds, renames, deletes, downloads,
// uploads, upgrades and moves templates.
//
// Each operation talks to the customer's own site ("report_base_url",
// "&cmd=" commands) or, for add, delete, rename, download and upload when
// the configured server is one of the maker's demonstration hosts, to the
// maker's portal ("app_index", "?r=appReportTemplate/..."). The choice is
// made afresh for each operation (FrontEnd::isCustomerSite).
//
// A template named N is the local file ReportView::reportFilePath(N); a
// name that would leave the template folder is refused with a message
// before anything is sent or touched.
//
// Tivolen's list (Toolkit::isTivolen()) always talks to the program's one
// back-end address with the customer-site commands; a click emits
// selected(name). It has no drag and drop, no moves, no stored order, no
// library save and no file upgrade; an added file is uploaded under its own
// name, a clone is listed on any answer, and a rename that the site refuses
// says so.
class ReportFileView : public QListWidget
{
    Q_OBJECT
public:
    // Data of entries that come from the maker's portal.
    enum Roles {
        UrlRole = Qt::UserRole + 1,
        IdRole = Qt::UserRole + 2,
        UserIdRole = Qt::UserRole + 3,
        UserKeyRole = Qt::UserRole + 4,
    };

    explicit ReportFileView(const QString &appKey, QWidget *parent = nullptr);
    ~ReportFileView() override;

    QString appKey() const { return m_appKey; }
    // The wizard's user id, passed on when a moved template's category reloads.
    QString userId() const { return m_userId; }
    void setUserId(const QString &userId) { m_userId = userId; }

    // Asks the customer's site for the names of this category.
    void loadFileNames();
    // Fills the list from the portal's records ("name", "url", "id",
    // "user_id", "user_key"), keeps the current name and selects it again.
    void setReportList(const QVariantList &records);
    // Fills the list from names; the current name stays current.
    void setFileNames(const QStringList &names);
    // Entry i gets the quick icon when flag i is "1"; only when there is one
    // flag per entry.
    void markForced(const QStringList &flags);
    // Fetches the template file from the customer's site; false on failure
    // (an earlier file is kept).
    bool downloadTpl(const QString &name);
    // Sends the local template file to the customer's site; false on failure.
    bool uploadTpl(const QString &name);
    // Selects every entry of exactly this name (the current entry stays).
    void selectName(const QString &name);

signals:
    void selectedNameAndUrl(const QString &name, const QString &url);
    // Tivolen's click on an entry.
    void selected(const QString &name);
    void sViewFile();
    // The customer's site moved a template into another category; that
    // category's template list should be reloaded (with userId()).
    void templateMoved(const QString &toKey, const QString &name);

public slots:
    void loadFileNamesDone();
    void moveTpl();
    void doSelectItem();
    void doAdd();
    void addReportByName(const QString &name);
    void sortNames();
    void sortNamesDone();
    void doDel();
    void doRename();
    void doCopy();
    void doDownload();
    void doViewFile();
    void doUpload();
    void doUpgradeFile();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QListWidgetItem *newEntry(const QString &name) const;
    bool hasName(const QString &name) const;
    void addName(const QString &name);
    void removeName(const QString &name);
    void restoreCurrent(const QString &name);
    QString uniqueName(const QString &name) const;
    QString currentName() const;
    QString checkedCurrentPath(QString *name);
    QString sendCommand(const QString &command, const QString &query) const;
    void addAndUpload(const QString &file);
    void renameOnSite(const QString &oldName);

    bool uploadReport(const QString &name, const QString &userId, const QString &userKey);
    bool renameReport(const QString &oldName, const QString &newName, const QString &userId, const QString &userKey);
    bool deleteReport(const QString &name, const QString &userId, const QString &userKey, const QString &id);
    bool downloadFromUrl(const QString &name, const QString &url);
    void renameLocally(const QString &oldName, const QString &newName);
    bool askToReplace(const QString &question, const QString &path);

    QString m_templateUrl;
    QString m_userId;
    QString m_appKey;
    QMap<QString, QAction *> m_categoryActions;
    QPointer<QNetworkReply> m_namesReply;

    QAction *m_browse;
    QAction *m_rename;
    QAction *m_download;
    QAction *m_upload;
    QAction *m_delete;
    QAction *m_clone;
    QAction *m_add;
    QAction *m_upgrade;
    QMenu *m_sendTo;
};
