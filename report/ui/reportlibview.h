#pragma once

#include <QPointer>
#include <QTableWidget>

class QAction;
class QNetworkReply;

// The shared template library on the maker's portal: one row per template
// (name, author, time, note) of one application. Browsing, downloading and
// taking a template into the own list need no login; adding, deleting,
// renaming, annotating and uploading need the engineer's login, asked once
// per view.
//
// A library template named N is the local file ReportView::reportFilePath(N).
class ReportLibView : public QTableWidget
{
    Q_OBJECT
public:
    explicit ReportLibView(const QString &appKey, QWidget *parent = nullptr);
    ~ReportLibView() override;

    QString appKey() const { return m_appKey; }
    // The engineer's name after a successful login; empty before.
    QString userName() const { return m_userName; }

signals:
    // A row was clicked: its template is local now and should be previewed.
    void sSelected(const QString &report);
    void sViewFile(const QString &report);
    // The user takes this template into the own template list.
    void sSaveToSystem(const QString &name);

public slots:
    void refresh();
    void saveToSystem();

private slots:
    void refreshDone();
    void addRow(const QString &name, const QString &author, const QString &time, const QString &note);
    void doAdd();
    void doDel();
    void downloadLibByName(const QString &name);
    void doBrowse();
    void doUpload();
    void doDownload();
    void doSetNote();
    void doRename();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setupHeader();
    bool ensureLogin();
    bool hasRow(const QString &name) const;
    QString currentName() const;
    bool uploadTemplate(const QString &name);
    bool uploadFile(const QString &name, const QString &path);
    void downloadIfMissing(const QString &name);
    QString syncRequest(const QString &route, const QString &query);

    QString m_portal;
    QString m_appKey;
    QString m_userName;
    QPointer<QNetworkReply> m_listReply;

    QAction *m_add;
    QAction *m_del;
    QAction *m_browse;
    QAction *m_refresh;
    QAction *m_download;
    QAction *m_upload;
    QAction *m_saveToSystem;
    QAction *m_rename;
    QAction *m_note;
};
