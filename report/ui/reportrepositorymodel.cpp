/*
 * Loads the repository's template list into a flat item model and fetches single files on request.
 * loadData starts an asynchronous request, loadDataDone passes its body to convertReplyToModel,
 * and appendReport turns each record into a row. downloadReport later reads the name and file path
 * back from that row, so the roles set there are what it depends on.
 */
#include "reportrepositorymodel.h"

#include "json.h"
#include "reportview.h"
#include "templatefiles.h"
#include "templatewidgets.h"
#include "xsetting.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRepository, "talvern.reportui.repository", QtWarningMsg)

ReportRepositoryModel::ReportRepositoryModel(QObject *parent)
    : QStandardItemModel(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

ReportRepositoryModel::~ReportRepositoryModel() = default;

QString ReportRepositoryModel::repositoryUrl()
{
    const QVariant url = XSetting().value(QStringLiteral("maker/printTextRepository"));
    // The default applies only when the setting is absent. Callers append a query or file path
    // with no separator, so the address has to bring its own final slash.
    return url.isValid() ? url.toString() : QStringLiteral("http://www.brenwick.cn/vesk2015/");
}

void ReportRepositoryModel::loadData()
{
    clear();
    // A newer list replaces the one still on its way.
    ReportUi::dropReply(m_listReply, this);
    const QUrl url(repositoryUrl() + QStringLiteral("?r=appPrintText/labelGetPrintFile"), QUrl::TolerantMode);
    m_listReply = m_manager->get(QNetworkRequest(url));
    connect(m_listReply, &QNetworkReply::finished, this, &ReportRepositoryModel::loadDataDone);
    connect(m_listReply, &QNetworkReply::errorOccurred, this, &ReportRepositoryModel::networkOccursError);
}

void ReportRepositoryModel::loadDataDone()
{
    QString body;
    if (ReportUi::takeReply(sender(), m_listReply, &body))
        convertReplyToModel(body);
}

void ReportRepositoryModel::networkOccursError(QNetworkReply::NetworkError code)
{
    // Shown once the reply has finished: the box's own event loop must not
    // run inside the reply's signal.
    QMetaObject::invokeMethod(
        this,
        [code] {
            // The code is captured by value because this runs after the slot has returned; if the
            // model is destroyed first, Qt drops the call.
            QMessageBox::warning(nullptr, tr("网络错误"), tr("错误代码:%1").arg(int(code)), QMessageBox::Ok);
        },
        Qt::QueuedConnection);
}

// Appends without clearing, relying on loadData to have emptied the model. Unreadable text, or
// JSON that is not an array, adds no rows.
void ReportRepositoryModel::convertReplyToModel(const QString &text)
{
    bool ok = false;
    const QVariant list = Json::parse(text, ok);
    if (!ok) {
        qCDebug(lcRepository).noquote() << QStringLiteral("[ReportRepositoryModel::convertReplyToModel] Parse json error: ") + text;
        return;
    }
    for (const QVariant &record : list.toList())
        appendReport(record.toMap());
}

void ReportRepositoryModel::appendReport(const QVariantMap &record)
{
    auto *item = new QStandardItem(record.value(QStringLiteral("filename")).toString());
    item->setData(record.value(QStringLiteral("id")).toString(), IdRole);
    item->setData(record.value(QStringLiteral("file_path")).toString(), FilePathRole);
    // The displayed name is also the local file's name in downloadReport, so editing it in the
    // view would break that link.
    item->setEditable(false);
    appendRow(item);
}

void ReportRepositoryModel::downloadReport(const QModelIndex &index)
{
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString local = TemplateFiles::checkedPath(name, nullptr);
    if (local.isEmpty())
        return;
    if (!ReportView::reportFileExists(name))
        TemplateFiles::download(repositoryUrl() + index.data(FilePathRole).toString(), local);
    // Sent for a file that was already local as well, so clicking a row again still leads to a
    // preview.
    emit reportDownloadFinished(name);
}
