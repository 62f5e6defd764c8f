#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <QStandardItemModel>

class QNetworkAccessManager;

// The maker's repository of ready-made print-text templates: one row per
// template, display text = its name, Qt::UserRole = its id,
// Qt::UserRole + 1 = the path of its file below the repository address.
//
// The repository address is the setting "maker/printTextRepository"
// (default http://www.brenwick.cn/vesk2015/).
class ReportRepositoryModel : public QStandardItemModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole, FilePathRole = Qt::UserRole + 1 };

    explicit ReportRepositoryModel(QObject *parent = nullptr);
    ~ReportRepositoryModel() override;

    static QString repositoryUrl();

    // Empties the model and asks the repository for its list.
    void loadData();
    // Fills the rows from the list reply (a JSON array of objects with
    // "id", "filename" and "file_path").
    void convertReplyToModel(const QString &text);

signals:
    // The template is in the template folder now (or its download failed).
    void reportDownloadFinished(const QString &name);

public slots:
    void loadDataDone();
    void networkOccursError(QNetworkReply::NetworkError code);
    // Fetches the row's template file when it is not local yet.
    void downloadReport(const QModelIndex &index);

private:
    void appendReport(const QVariantMap &record);

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_listReply;
};
