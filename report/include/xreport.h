#pragma once

#include "xreport_global.h"
#include "xreportsource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QAbstractItemModel;
class QTextDocument;
class QWidget;
class XReportDef;
class XReportDirector;
class XReportDataSource;
class XReportEvaluator;
class XReportOutput;

// The report engine's one interface for applications: it owns the report
// definition and its source, collects parameters, data sources and item
// models, asks for interactive parameters and runs the report onto an
// output. Failures end up in the definition's error holder; read
// hasError() and lastErrorMsg() after a run.
//
// Calling order for every report: reset(false); setReportSource(File);
// setReportFile(path); addParameter/addCustomDataSource/addItemModel; one
// run operation; hasError()/lastErrorMsg(); for a preview, output().
class XREPORT_EXPORT XReport : public QObject
{
    Q_OBJECT
public:
    explicit XReport(QObject *parent = nullptr);
    ~XReport() override;

    // Called after the definition has been read successfully.
    virtual void definitionLoaded(XReportDef *def);

    void reset(bool clearTables);
    void setReportSource(XReportSource::ReportSourceType type);
    void setReportFile(const QString &path);
    void addParameter(const QString &id, const QVariant &value);
    void addCustomDataSource(XReportDataSource *ds);
    void addItemModel(QAbstractItemModel *model, const QString &id);

    XReportEvaluator *evaluator() const { return m_evaluator; }
    XReportDef *reportDef() const { return m_def.get(); }
    XReportSource &reportSource() { return m_source; }
    XReportDirector *director() const { return m_director.get(); }

    bool hasError() const;
    QString lastErrorMsg() const;
    XReportOutput *output() const;
    void setOutput(XReportOutput *output, bool deleteOld);

    int pageCount() const { return m_pageCount; }
    int runTime() const { return m_runTime; }
    bool succeeded() const { return m_succeeded; }
    int forceCopies() const { return m_forceCopies; }
    // Used by text-document reports; nothing sets it in this engine.
    QTextDocument *richTextDocument() const { return m_richText; }
    QString pageRange() const { return m_pageRange; }
    // A run is in progress (also while it waits for the network).
    bool isRunning() const { return m_running; }

public slots:
    bool runReport();
    bool runReportToPreview();
    bool runReportToQtPreview();
    bool runReportToPrinter(int copies = 1, bool showDialog = true, QWidget *parent = nullptr,
                            const QString &printerName = QString());
    bool runReportToPrinterNoDialog(int copies, const QString &printerName);
    bool runReportToPDF(const QString &fileName);
    bool runReportToPdf(const QString &fileName);
    // Renders to a PDF file and mails it with the given mail sender (an
    // object with the invokable operations addAttachment(QString,
    // QByteArray) and send() returning bool). False, with a message, when
    // the file cannot be read back or the mail is not sent.
    bool runReportToPDFSendMail(const QString &fileName, QObject *sender);
    bool runReportToImage(const QString &fileName);
    bool runReportToHTML(const QString &fileName, int imageMode = 0, const QString &cssFile = QString());
    bool runReportToHtml(const QString &fileName, int imageMode = 0, const QString &cssFile = QString());
    bool runReportToExcelHtml(const QString &fileName);
    bool runReportToText(const QString &fileName, const QString &templateFile);
    void runReportToPostScript(const QString &fileName);
    void cancel();
    bool getParameters();
    void setParentWidget(QWidget *widget) { m_parentWidget = widget; }
    QWidget *parentWidget() const { return m_parentWidget; }
    QPointF lastPagePositionMM() const { return m_lastPagePosition; }
    void setLastPagePositionMM(const QPointF &pos) { m_lastPagePosition = pos; }

    void slotDataSourceOpen(const QString &id);
    void slotDataSourceOpened(const QString &id, int rows);
    void slotDataRowProgress(const QString &id, int row);
    void slotDataRowProgress(int row);
    void slotDataRowCount(int rows);
    void slotSectionProgress(const QString &sectionId);
    void slotPageProgress(int page);

signals:
    void reportStarts();
    void reportEnds();
    void dataSourceOpen(QString text);
    void dataSourceOpened(QString text, int rows);
    void dataRowProgress(QString id, int row);
    void dataRowProgress(int row);
    void dataRowCount(int rows);
    void sectionProgress(QString sectionId);
    void pageProgress(int page);
    void pageProgress(QString text);
    void showQtPreviewDialog();
    void dataSourceUpdateRequestFKey(QString dsID, QString foreignKeyValue);
    void dataSourceUpdateRequest(QString dsID, QString data);
    void reportDefChange(XReportDef *def);

protected:
    bool runReportCore(bool batch, bool first, bool last);
    // Deletes the current output when it is alive and auto-deleting; then
    // forgets it.
    void dropOutput();
    // Installs a freshly created output, runs the report and drops the
    // output again unless it is kept (preview).
    bool runWithOutput(XReportOutput *output);
    // Refuses a nested run (from an event handled while a run waits).
    bool refuseWhileRunning();

private:
    std::unique_ptr<XReportDef> m_def;
    // Only while a run is in progress.
    std::unique_ptr<XReportDirector> m_director;
    QPointer<XReportOutput> m_output;
    int m_forceCopies = 1;
    QTextDocument *m_richText = nullptr;
    int m_runTime = 0;
    QString m_progressText;
    int m_resolution = -1;
    int m_pageCount = 0;
    int m_rotation = 0;
    bool m_succeeded = false;
    bool m_waitCursor = false;
    bool m_processEvents = false;
    int m_printerMode = 2;
    XReportEvaluator *m_evaluator = nullptr;
    QWidget *m_parentWidget = nullptr;
    QString m_customData;
    XReportSource m_source;
    QStringList m_batchReportFiles;
    QList<XReport *> m_batchReports;
    QList<QHash<QString, QVariant>> m_batchParameters;
    QPointF m_lastPagePosition;
    QString m_pageRange;
    bool m_running = false;
    bool m_setupFailed = false;
    bool m_localeChanged = false;
};
