#pragma once

#include "xreportpreviewscrollarea.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QAbstractItemModel;
class QAction;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QPrinter;
class QTableView;
class QTimer;
class ReportFilePanel;
class XReport;
class XReportDataSource;
class XReportPreviewOutput;
class XReportPreviewPageContainer;

// The central widget of the print wizard: a preview area that owns one
// report facade and shows the pages it renders.
//
// It fetches the report configuration of its category (the template names
// and the MySQL database that sql templates read), renders a named
// template into the preview, prints the recorded pages or runs the
// template again onto the printer, exports it to Excel, Word, PDF and
// image files and mails it as a PDF. Everything runs on the GUI thread;
// configuration requests wait in a nested event loop, so the view may be
// called again while it waits.
//
// Tivolen's build (Toolkit::isTivolen()) keeps its templates in report2,
// asks for the configuration with the app key only, writes no keyword
// file, logs each print with the back-end and emits no print, mail or
// zoom results.
//
// The class-level operations below find a template's local file and adapt
// old template files; they need no view, and every part of the front end
// uses them.
class ReportView : public XReportPreviewScrollArea
{
    Q_OBJECT
public:
    // Where sql templates find their data.
    struct DatabaseSettings {
        int port = 3306;
        QString host;
        QString databaseName;
        QString userName;
        QString password;
    };

    explicit ReportView(const QString &appKey, QWidget *parent = nullptr);
    ~ReportView() override;

    // <program folder>/reports (Tivolen: report2).
    static QString reportsDir();
    // The template file of a name: a name whose suffix is "xml" is used as
    // it is, any other gets ".xml". Empty for a name that is not a plain
    // template name (see isValidTemplateName): no file outside the template
    // folder is ever named.
    static QString reportFilePath(const QString &name);
    static bool reportFileExists(const QString &name);
    // A plain template name: not empty, no "/", "\", "..", NUL, and no leading ".".
    static bool isValidTemplateName(const QString &name);
    // An id that may stand in an SQL text or a table name: letters, digits,
    // "_" and "-" only (the empty id included).
    static bool isPlainId(const QString &value);
    // The message shown when a name is refused.
    static QString invalidNameMessage(const QString &name);
    // Whether the template file declares an sql data source (the text type="sql" anywhere).
    static bool isSqlTemplate(const QString &name);
    // Whole-word rewrites of a template file; true only when the file was
    // written. A second run finds nothing and answers false. A file that
    // cannot be written whole (a full disk) stays as it was, and `error`
    // (when given) gets the reason; it is left alone otherwise.
    // order_tmp -> order_tmp_$P{uid}
    static bool rewriteTempTableSql(const QString &path, QString *error = nullptr);
    // Only when order_group occurs: order_group -> finance_order_group, group_id -> finance_group_id.
    static bool rewriteFinanceSql(const QString &path, QString *error = nullptr);

    // --- configuration and database -------------------------------------

    // Asks the back-end for this category's configuration and returns once
    // the reply has been handled (sConfigDone() has been emitted by then).
    void downloadConfig(const QString &uid, const QString &ids);
    // The same from a complete address.
    void downloadConfigFromUrl(const QString &url);
    void setupDataBase(const QVariantMap &db);
    DatabaseSettings databaseSettings() const { return m_db; }
    QStringList reportNames() const { return m_names; }
    QStringList reportForceFlags() const { return m_forceFlags; }
    QString reportName() const { return m_reportName; }
    // The template whose run ended last: the one the preview shows (or, when
    // that run failed, the one whose error was shown). Printing, exports,
    // mail and the print reports name this template.
    QString shownReportName() const { return m_shownName; }
    QString appKey() const { return m_appKey; }
    // The template panel of this category, made on the first call.
    ReportFilePanel *filePanel();
    // Opens (again) the MySQL connection `connectionName`; problems are
    // shown to the user.
    void openDatabase(const DatabaseSettings &settings, const QString &connectionName);
    QString connectionName() const { return m_connectionName; }

    // Report parameters, handed to the engine before every run.
    void addReportParam(const QString &key, const QString &value);
    QMap<QString, QString> reportParams() const { return m_params; }
    void applyParameters();

    // --- rendering -------------------------------------------------------

    // One run of the template into the preview (no repeat guard, no cursor).
    void loadReport(const QString &name);
    // Shows a new output (owned from now on) at the view's zoom; null
    // empties the preview.
    void setOutput(XReportPreviewOutput *output);
    XReportPreviewOutput *output() const { return m_output; }
    XReportPreviewPageContainer *pageContainer() const { return m_container; }
    XReport *engine() const { return m_engine; }
    int currentPage() const { return m_currentPage; }
    double zoom() const { return m_zoom; }
    // Paints the recorded pages within the printer's page range; false
    // when nothing could be painted.
    bool printPages(QPrinter *printer);
    // A report of this view is running (a render, a print, an export). Its
    // data may be fetched in a nested event loop, so requests arrive
    // meanwhile: a render asked for then waits until the run has ended
    // (only the latest one is kept); what needs the report engine is
    // refused with a message; print() prints the pages on show.
    bool isBusy() const;
    // The last print() or printQuick() failed or was refused (a cancelled
    // print dialog is no failure).
    bool lastPrintFailed() const { return m_lastPrintFailed; }

    // --- files ------------------------------------------------------------

    // <program folder>/<kind>/<yyyyMMdd_HHmmss><extension>; the folder is
    // made when missing and a suffix keeps an existing file.
    QString exportFileName(const QString &kind, const QString &extension);
    // Shows a file (its folder) or a folder on the desktop.
    void showInExplorer(const QString &path);
    // Starts the template designer on the template.
    void editFile(const QString &name);
    void uploadFile(const QString &name);
    // Tivolen: renders the report as page images <record id>_p<n>.jpg into
    // <program folder>/contract/pic and returns those files, in page order.
    QStringList saveRecordImages(const QString &recordId);

    // The menu of the view: refresh, save as image, share, download, edit, browse.
    void fillContextMenu(QMenu *menu) const;

    // The print dialog of print(): answers whether the user accepted; the
    // printer then carries the chosen printer and page range. Tests install
    // their own; an empty function puts Qt's dialog back.
    using PrintDialogRunner = std::function<bool(QPrinter *printer, QWidget *parent)>;
    static void setPrintDialogRunner(const PrintDialogRunner &runner);

signals:
    void sReportRendered(QString name);
    void sConfigDone();
    void sRefresh();
    void sPrinted();
    void sPrintOk();
    void sMailSend(bool ok);
    // A render's run has ended (also when it failed): `name` is on show now.
    void sReportShown(QString name);

public slots:
    virtual void loadPage(int page);
    virtual void loadPage(int page, XReportPreviewScrollArea::PagePosition position);
    void viewFile();
    void viewFileByName(const QString &name);
    void editFile();
    void print();
    void printQuick();
    void addTableView(QTableView *view, const QString &id);
    void addItemModel(QAbstractItemModel *model, const QString &id);
    void addCustomDataSource(XReportDataSource *dataSource);
    void preview();
    void renderReport(const QString &name);
    void exportImage();
    void exportExcel();
    void exportWord();
    void exportPdf();
    // Tivolen's one export: page images.
    void exportReport();
    void sendMail(const QString &email, const QString &title);
    void saveToImage(const QString &file);
    void clear();
    void uploadFile();
    void downloadFile();
    void refresh();
    void zoomIn();
    void zoomOut();
    void zoomNormal();
    void downloadConfigDone();
    void setupConfig(const QString &json);
    void setupReports(const QVariantList &names);
    void getReportKeywords(const QString &url);
    void getReportKeywordsDone();
    void writeKeywordtoFile(const QString &text);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    class RenderRun;

    void runAndShow(const QString &name, bool mayRewrite);
    // Keeps a render asked for while a run is under way, for when it ends.
    void deferRender(const QString &name);
    void runDeferredRender();
    // True (after telling the user) when an operation that runs the report
    // engine arrives while a report is running.
    bool refuseWhileBusy();
    // Runs the report engine on the current template (print, export,
    // image) and closes the template database afterwards; the database is
    // held meanwhile.
    bool runEngine(const std::function<bool()> &run);
    // Tells the user that a print failed, with the reason.
    void showPrintFailure(const QString &reason);
    void takeFailedOutput();
    void closeConnection();
    void exportTo(const QString &kind, const QString &extension,
                  const std::function<void(const QString &file)> &run);
    void sendPrintLog(const QString &name);
    bool startDesigner(const QString &path);
    // The template panel's single-template transfers.
    void uploadThroughPanel(const QString &name);
    void downloadThroughPanel(const QString &name);

    XReport *m_engine;
    XReportPreviewOutput *m_output = nullptr;
    XReportPreviewPageContainer *m_container;
    QString m_appKey;
    QAction *m_browseAction;
    QAction *m_editAction;
    QAction *m_imageAction;
    QAction *m_refreshAction;
    QAction *m_shareAction;
    QAction *m_downloadAction;
    int m_currentPage = 0;
    double m_zoom = 1.1;
    DatabaseSettings m_db;
    QMap<QString, QString> m_params;
    QString m_connectionName;
    QString m_reportName;
    ReportFilePanel *m_filePanel = nullptr;   // a child of the view
    QStringList m_names;
    QStringList m_forceFlags;
    QTimer *m_repeatGuard = nullptr;
    QString m_guardedName;
    QNetworkAccessManager *m_configNetwork = nullptr;
    QNetworkAccessManager *m_keywordNetwork = nullptr;
    QPointer<QNetworkReply> m_keywordReply;
    // Set while renderReport shows the wait cursor; the error question
    // takes it down early.
    bool *m_renderCursor = nullptr;
    // A render's run is under way (from opening the database to showing
    // the pages or the error).
    bool m_rendering = false;
    // print() is under way (its dialog may be open).
    int m_printing = 0;
    // This view's running render holds the template database connection.
    bool m_holdsConnection = false;
    bool m_hasDeferredRender = false;
    QString m_deferredRender;
    QString m_shownName;
    bool m_lastPrintFailed = false;
};
