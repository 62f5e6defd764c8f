#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QAction;
class QCheckBox;
class QCloseEvent;
class QHideEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QResizeEvent;
class QTimer;
class ReportFilePanel;
class ReportView;
class SendMailDlg;
class XReportDataSource;

namespace Ui {
class ReportWizard;
}

// The print window that a web page opens through the page bridge: the
// report view in the middle and the template panel of the category docked
// on the right. There is one wizard per app key (template category); it is
// made on the first request for its key and lives until closeAll(), so
// closing the window only hides it and the next request shows it again
// with its template, parameters and settings.
//
// The wizard prints with and without the print dialog, previews, exports,
// zooms, mails the report, opens the template in the designer and shows
// the data behind a quick template. After every successful print it tells
// the back-end (the print log, for the record ids of the request) and the
// addresses the page gave (the callback address of showReport, the print
// slot and the run-time store's "callbackUrl"), each with the template's
// name. A folder stored as "auto_save_dir" in system.ini receives page
// images of every print started from the toolbar.
//
// Everything runs on the GUI thread. Configuration requests and template
// downloads wait in nested event loops, so a page may call again while the
// wizard waits; closeAll() during such a wait takes the wizard out of the
// registry and hides it, and it is deleted once its waits have returned.
//
// Tivolen's build of the window (Toolkit::isTivolen()) has one wizard for
// the whole program, made by its print action and kept for the rest of the
// run: print, quick print, preview, fax (not connected), export of page
// images, edit and close. A click in its template list renders the
// template; it has no page images, print reports, mail, zoom or data-source
// window, and it stores no window geometry.
class ReportWizard : public QMainWindow
{
    Q_OBJECT
public:
    // The wizard registered for the app key, made on first use with `uid`
    // as its user id and the stored size and position (the call does not
    // show it). An existing wizard is returned as it is.
    static ReportWizard *getinstance(const QString &appKey, const QString &uid);
    // Lets every wizard go; the main window calls it once when it is destroyed.
    static void closeAll();

    // Tivolen: the program's one wizard; while none has been made an
    // information box says so and the answer is null.
    static ReportWizard *getinstance();
    // The same without a message, for code that runs inside a report run.
    static ReportWizard *programWizard();

    ReportWizard(const QString &appKey, const QString &uid, QWidget *parent = nullptr);
    ~ReportWizard() override;

    // --- what Tivolen's print action asks of the wizard -----------------

    // Registers a data source of the caller's with the view's report for
    // the following renders; the caller keeps it and may register it again.
    void addCustomDataSource(XReportDataSource *dataSource);
    // Reloads the template names of the category and renders the current
    // template again (`name` is not used).
    void refresh(const QString &name = QString());
    // The template the view renders.
    QString reportName() const;

    // --- what the page bridge asks of the wizard ------------------------

    // The maker portal's template list of a user key and a quoted user-id
    // list ("('7','9')"); the reply fills the template list.
    void loadReportsTemplate(const QString &userKey, const QString &userId);
    void addReportParam(const QString &key, const QString &value);
    // The report configuration of the category (template names, database);
    // both return once it has been handled.
    void downloadConfig(const QString &uid, const QString &ids);
    void downloadConfigFromUrl(const QString &url);
    void refreshView();
    // The record ids sent with the print log.
    void setIds(const QString &ids);
    // The address asked for, with the template's name, after each print.
    void setCallbackUrl(const QString &url);
    // Reloads the template names of the category from the customer's site.
    void loadReportNames();

    // True once closeAll() let the wizard go while it was waiting: it is no
    // longer registered and is deleted as soon as the wait returns.
    bool isClosing() const { return m_closing; }

    QString appKey() const { return m_appKey; }
    QString userId() const { return m_userId; }
    QString ids() const { return m_ids; }
    QString callbackUrl() const { return m_callbackUrl; }
    // The template last rendered through the wizard.
    QString currentReportName() const { return m_currentName; }
    ReportView *view() const { return m_view; }
    ReportFilePanel *filePanel() const { return m_filePanel; }
    QCheckBox *autoSaveBox() const { return m_autoSaveBox; }
    QAction *dataSourceAction() const { return m_dataSourceAction; }
    // Tivolen's fax action (connected to nothing); null in Casora.
    QAction *faxAction() const { return m_faxAction; }
    // Null until the first mail request.
    SendMailDlg *mailDialog() const { return m_mailDlg; }

public slots:
    void freshReportList();
    void setupReportFiles();
    void setAutoSavePath();
    void saveToFile();
    void savePrintLog();
    void callPrintCallback();
    void _savePrintLogDone();
    void doExport();
    void doSendMail();
    void doloadReportsTemplate();
    void viewDataSource();
    void manageReport();
    void uploadPrintRecord();
    void uploadPrintRecordDone();
    void uploadPrintRecordError();
    void uploadPrintRecordToPelk();
    void uploadPrintRecordToPelkDone();
    void printQuick(const QString &name);
    void renderReport(const QString &name);
    void renderReportWithUrl(const QString &name, const QString &url);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Starts the wait for the size to stay (storeSize()).
    void resizeEvent(QResizeEvent *event) override;

private:
    class WaitScope;

    void connectActions();
    void connectCasoraActions();
    void setupTivolenForm();
    void finishRender(const QString &name);
    // Stores the window's size as "reportWizardWidth"/"reportWizardHeight".
    void storeSize();
    // The view shows `name` now.
    void showRendered(const QString &name);
    void showDataSource(QWidget *parent, const QString &url);
    QNetworkAccessManager *recordNetwork();

    Ui::ReportWizard *ui;
    ReportFilePanel *m_filePanel = nullptr;
    ReportView *m_view = nullptr;
    QCheckBox *m_autoSaveBox = nullptr;
    QString m_currentName;
    QAction *m_wordAction = nullptr;
    QAction *m_pdfAction = nullptr;
    QAction *m_imageAction = nullptr;
    SendMailDlg *m_mailDlg = nullptr;
    // Nothing sets the mail receiver or the title prefix: they stay empty.
    QString m_receiverName;
    QString m_receiverAddress;
    QString m_mailTitlePrefix;
    QString m_ids;
    QString m_userId;
    QString m_appKey;
    QString m_callbackUrl;
    QAction *m_dataSourceAction = nullptr;
    QAction *m_faxAction = nullptr;
    // The print reports to the page's addresses go through a manager of the wizard's own.
    QNetworkAccessManager *m_recordNetwork = nullptr;
    QPointer<QNetworkReply> m_templatesReply;
    // Runs from a resize until the size has stayed for a moment.
    QTimer *m_sizeTimer = nullptr;
    // Nested waits under way in the wizard's own operations.
    int m_waits = 0;
    bool m_closing = false;
};
