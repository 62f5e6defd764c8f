// The report view: construction, the report configuration of a category,
// the template's database, the keyword file and the report parameters.
#include "reportview.h"

#include "reportview_p.h"

#include "frontendhost.h"
#include "json.h"
#include "mynetwork.h"
#include "programdir.h"
#include "savefile.h"
#include "toolkitflavour.h"
#include "xreport.h"
#include "xreportdatasource.h"
#include "xreportpreviewoutput.h"
#include "xreportpreviewpagecontainer.h"
#include "xsetting.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>

// Builds the preview widget around one report engine and keeps what a run needs: database
// settings, template names and parameters. A configuration reply travels from downloadConfig() or
// downloadConfigFromUrl() through downloadConfigDone() to setupConfig(), which splits it into m_db
// and the two name lists. Both requests wait in a nested event loop, so other slots can run
// meanwhile. When a render needs the database, it passes m_db to openDatabase(), then the run
// calls applyParameters(), starts the engine and ends with closeConnection(). Keyword requests are
// not waited for, and a newer one replaces the one still pending.
Q_LOGGING_CATEGORY(lcReportView, "talvern.reportview", QtWarningMsg)

namespace {

// Marks a configuration reply whose request showed the wait cursor.
const char cursorProperty[] = "talvern_waitCursor";

QString supportSite()
{
    // A missing key gives an invalid QVariant and so the built-in address; a key that is present
    // but empty is returned as it is.
    const QVariant v = XSetting().value(QStringLiteral("maker/supportSite"));
    return v.isValid() ? v.toString() : QStringLiteral("http://www.brenwick.cn");
}

} // namespace

ReportView::ReportView(const QString &appKey, QWidget *parent)
    : XReportPreviewScrollArea(parent)
    , m_engine(nullptr)
    , m_container(nullptr)
    , m_appKey(appKey)
{
    // Both folders are made up front: saveRecordImages() puts page images into the first, the
    // second holds the templates and the PDF that sendMail() attaches.
    QDir().mkpath(ProgramDir::filePath(QStringLiteral("contract/pic")));
    QDir().mkpath(reportsDir());
    m_engine = new XReport(this);
    setBackgroundRole(QPalette::Light);
    setAlignment(Qt::AlignCenter);
    m_container = new XReportPreviewPageContainer(this);
    // In this mode loadPage() scrolls to the wanted page; in the single and double page modes it
    // resets the scroll bars instead.
    m_container->setShowType(XReportPreviewPageContainer::Continuous);
    setWidget(m_container);

    m_browseAction = new QAction(tr("浏览模板(&V)..."), this);
    connect(m_browseAction, &QAction::triggered, this, [this] { viewFile(); });
    m_editAction = new QAction(tr("修改模板(&E)..."), this);
    // The lambda drops the bool of triggered() and picks the overload without a name, which works
    // on m_reportName; uploadFile() below needs the same.
    connect(m_editAction, &QAction::triggered, this, [this] { editFile(); });
    m_imageAction = new QAction(tr("保存为图片(&E)..."), this);
    connect(m_imageAction, &QAction::triggered, this, &ReportView::exportImage);
    m_refreshAction = new QAction(QIcon(QStringLiteral(":/report/images/refresh.png")), tr("刷新(&R)"), this);
    connect(m_refreshAction, &QAction::triggered, this, &ReportView::refresh);
    m_shareAction = new QAction(QIcon(QStringLiteral(":/report/images/upload.png")), tr("共享模板(&U)"), this);
    connect(m_shareAction, &QAction::triggered, this, [this] { uploadFile(); });
    m_downloadAction = new QAction(QIcon(QStringLiteral(":/report/images/download.png")), tr("下载模板(&U)"), this);
    connect(m_downloadAction, &QAction::triggered, this, &ReportView::downloadFile);
}

ReportView::~ReportView()
{
    // abort() may emit finished() at once, so it is called while the slots and members of this
    // class still exist.
    if (m_keywordReply)
        m_keywordReply->abort();
    // The container is a child widget and outlives this body, so it has to let go of the output
    // before the output is deleted.
    m_container->setOutput(nullptr);
    delete m_output;
    m_output = nullptr;
}

bool ReportView::isPlainId(const QString &value)
{
    // Letters and digits are meant in the Unicode sense, so Chinese characters pass as well.
    // "a-1_b" is accepted, "a b" fails at the space, and an empty value never enters the loop.
    for (const QChar c : value) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Configuration

void ReportView::downloadConfig(const QString &uid, const QString &ids)
{
    QString path = QStringLiteral("&cmd=load_report_config") + MyNetwork::param(QStringLiteral("app_key"), m_appKey);
    MyNetwork *endpoint;
    // Tivolen's request carries the app key alone and goes to the default endpoint; the other one
    // adds uid and ids and uses the endpoint configured as report_base_url.
    if (Toolkit::isTivolen()) {
        endpoint = MyNetwork::instance();
    } else {
        path += MyNetwork::param(QStringLiteral("uid"), uid) + MyNetwork::param(QStringLiteral("ids"), ids);
        endpoint = MyNetwork::instance(QStringLiteral("report_base_url"));
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QNetworkReply *reply = endpoint ? endpoint->getData(path) : nullptr;
    // No endpoint and no reply end the same way: the cursor goes back and sConfigDone() is still
    // emitted, so that whoever waits for the signal can go on.
    if (!reply) {
        QApplication::restoreOverrideCursor();
        emit sConfigDone();
        return;
    }
    // Override cursors form a stack, so downloadConfigDone() may pop one only for a reply that
    // pushed one. This mark tells it so.
    reply->setProperty(cursorProperty, true);
    QEventLoop loop;
    // The reply is handled before the loop ends, so sConfigDone() has been
    // emitted when this call returns.
    connect(reply, &QNetworkReply::finished, this, &ReportView::downloadConfigDone);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows no wait cursor and therefore leaves the reply unmarked. Like downloadConfig(), it returns
// only after downloadConfigDone() has handled the reply, whose slot is connected before the one
// that ends the loop.
void ReportView::downloadConfigFromUrl(const QString &url)
{
    if (!m_configNetwork)
        m_configNetwork = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_configNetwork->get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, this, &ReportView::downloadConfigDone);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

void ReportView::downloadConfigDone()
{
    // sender() is null when this public slot is called directly; then nothing is parsed and only
    // the signal goes out.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (reply) {
        if (reply->property(cursorProperty).toBool()) {
            reply->setProperty(cursorProperty, false);
            QApplication::restoreOverrideCursor();
        }
        // A failed request (network or HTTP error) leaves the configuration as it was.
        if (reply->error() == QNetworkReply::NoError) {
            QByteArray body = reply->readAll();
            // Only the bytes before the first NUL are handed to the parser.
            const int nul = body.indexOf('\0');
            if (nul >= 0)
                body.truncate(nul);
            setupConfig(QString::fromUtf8(body));
        } else {
            qCDebug(lcReportView) << "load_report_config failed:" << reply->errorString();
        }
        // Deletion is deferred because this slot runs inside the reply's own finished() emission,
        // and the connection that ends the waiting loop is still to be served.
        reply->deleteLater();
    }
    emit sConfigDone();
}

void ReportView::setupConfig(const QString &json)
{
    bool ok = false;
    const QVariant config = Json::parse(json, ok);
    // Text that is no JSON object leaves all earlier settings untouched. An object without "db" or
    // "names" does not: the missing part arrives empty, which resets the connection settings or
    // clears the lists.
    if (!ok || config.userType() != QMetaType::QVariantMap) {
        qCDebug(lcReportView) << "setupConfig: not a configuration";
        return;
    }
    const QVariantMap map = config.toMap();
    setupDataBase(map.value(QStringLiteral("db")).toMap());
    setupReports(map.value(QStringLiteral("names")).toList());
}

void ReportView::setupDataBase(const QVariantMap &db)
{
    if (lcReportView().isDebugEnabled()) {
        QVariantMap shown = db;
        // The password is masked in a copy made for the log; db itself keeps the real one for the
        // assignments below.
        if (shown.contains(QStringLiteral("dbpassword")))
            shown.insert(QStringLiteral("dbpassword"), QStringLiteral("******"));
        qCDebug(lcReportView) << "setupDataBase: " << shown;
    }
    m_db.host = db.value(QStringLiteral("host")).toString();
    m_db.databaseName = db.value(QStringLiteral("dbname")).toString();
    m_db.password = db.value(QStringLiteral("dbpassword")).toString();
    m_db.userName = db.value(QStringLiteral("dbusername")).toString();
    bool numeric = false;
    const int port = db.value(QStringLiteral("dbport")).toString().trimmed().toInt(&numeric);
    // Going through text accepts the port as a number or a string: " 3307 " gives 3307, while
    // "abc", "0", "70000" or a missing entry give 3306.
    m_db.port = (numeric && port > 0 && port <= 65535) ? port : 3306;
}

void ReportView::setupReports(const QVariantList &names)
{
    m_names.clear();
    m_forceFlags.clear();
    // Both lists grow together, so index i names the same template in each. An entry without a
    // name or flag adds an empty string rather than being skipped, which would shift the later
    // ones.
    for (const QVariant &entry : names) {
        const QVariantMap map = entry.toMap();
        m_names.append(map.value(QStringLiteral("name")).toString());
        m_forceFlags.append(map.value(QStringLiteral("force")).toString());
    }
}

// ---------------------------------------------------------------------------
// Database

void ReportView::openDatabase(const DatabaseSettings &settings, const QString &connectionName)
{
    // Stored before anything can fail, so closeConnection() looks for the connection requested
    // last.
    m_connectionName = connectionName;
    if (QSqlDatabase::contains(connectionName)) {
        {
            // The handle lives in a block of its own: removeDatabase() expects that no
            // QSqlDatabase copy of the connection is left.
            QSqlDatabase old = QSqlDatabase::database(connectionName, false);
            if (old.isOpen())
                old.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    if (!db.isValid()) {
        QMessageBox::information(nullptr, tr("提示"), tr("加载数据库驱动失败."), QMessageBox::Ok);
        return;
    }
    db.setPort(settings.port);
    db.setHostName(settings.host);
    db.setDatabaseName(settings.databaseName);
    db.setUserName(settings.userName);
    db.setPassword(settings.password);
    // Connect options take effect only when the connection is opened, so they are set before
    // open().
    db.setConnectOptions(XReportDataSource::sqlConnectOptions(db.driverName(), QString()));

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = db.open();
    QString driverError = db.lastError().text();
    // The driver's text names the user and the host, never the password;
    // should a server ever echo it, it is masked here.
    if (!settings.password.isEmpty())
        driverError.replace(settings.password, QStringLiteral("******"));
    qCDebug(lcReportView) << "openDatabase:" << connectionName << driverError;
    // Taken down before the message box, which would otherwise show the wait cursor while the user
    // has to answer it.
    QApplication::restoreOverrideCursor();
    if (opened)
        return;

    // The two-argument arg() fills %1 and %2 together, then port and host take %3 and %4.
    // Tivolen's text names only the database.
    const QString first = Toolkit::isTivolen()
                              ? tr("连接设置参数有问题. %1").arg(settings.databaseName)
                              : tr("连接设置参数有问题. %1, %2, %3 ,%4")
                                    .arg(settings.databaseName, settings.userName)
                                    .arg(settings.port)
                                    .arg(settings.host);
    const QString text = first + QStringLiteral("\r\n") + driverError + QStringLiteral("\r\n")
        + tr("网速太慢,连接打印数据失败. ") + QStringLiteral("\r\n") + tr("请联系Brenwick获取技术支持")
        + QStringLiteral("  ") + supportSite();
    QMessageBox::information(nullptr, tr("连接错误"), text, QMessageBox::Ok);
}

// Closes the connection but leaves it registered; openDatabase() removes it before adding it
// again. The view's own hold does not count: with one hold in total, its owner may close, while a
// view without a hold may not. With two holds nobody closes.
void ReportView::closeConnection()
{
    // Looked up without opening it: a connection that failed to open is not
    // tried again just to be closed, and no other connection is touched.
    if (m_connectionName.isEmpty() || !QSqlDatabase::contains(m_connectionName))
        return;
    // Another view's report still reads it.
    if (ReportViewRuns::connectionsInUse().value(m_connectionName) > (m_holdsConnection ? 1 : 0))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        db.close();
}

// ---------------------------------------------------------------------------
// Keyword file

void ReportView::getReportKeywords(const QString &url)
{
    if (!m_keywordNetwork)
        m_keywordNetwork = new QNetworkAccessManager(this);
    // Only the newest request writes the file.
    if (m_keywordReply) {
        // The order matters: once disconnected, the old reply's finished() from abort() cannot
        // reach getReportKeywordsDone(), which would write an empty keyword file for it.
        QNetworkReply *old = m_keywordReply;
        m_keywordReply = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    QNetworkReply *reply = m_keywordNetwork->get(QNetworkRequest(QUrl(url)));
    m_keywordReply = reply;
    connect(reply, &QNetworkReply::finished, this, &ReportView::getReportKeywordsDone);
}

void ReportView::getReportKeywordsDone()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    if (reply == m_keywordReply)
        m_keywordReply = nullptr;
    // A failed request counts as an empty text, so the keyword file is emptied and keeps no
    // keywords of an earlier template.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    writeKeywordtoFile(QString::fromUtf8(body));
}

void ReportView::writeKeywordtoFile(const QString &text)
{
    QString why;
    // The reply was decoded as UTF-8, but the file gets the system's local 8-bit encoding. A
    // failed write is only logged and does not stop the render.
    if (!Toolkit::writeWholeFile(ProgramDir::filePath(QStringLiteral("keyword")), text.toLocal8Bit(), &why))
        qCDebug(lcReportView) << "keyword file not written:" << why;
}

// ---------------------------------------------------------------------------
// Parameters and data

void ReportView::addReportParam(const QString &key, const QString &value)
{
    // A repeated key replaces its value. Entries stay for later runs and reach the engine with the
    // next applyParameters(); sendPrintLog() also reads "ids" from here.
    m_params.insert(key, value);
}

// Called by runAndShow() after the engine's reset and before each run, the second run after a
// rewrite included. A uid of "42" is passed on and makes order_tmp_42; "4 2" is replaced by empty
// text.
void ReportView::applyParameters()
{
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it) {
        // The user id becomes part of a table name ("order_tmp_$P{uid}"):
        // only a plain id may reach the SQL text; another one goes as empty
        // text, so that no earlier id stays in its place either.
        if (it.key() == QLatin1String("uid") && !isPlainId(it.value())) {
            qCWarning(lcReportView) << "report parameter uid refused: not a plain id";
            m_engine->addParameter(it.key(), QVariant(QString()));
            continue;
        }
        m_engine->addParameter(it.key(), QVariant(it.value()));
    }
}

void ReportView::addTableView(QTableView *, const QString &)
{
}

void ReportView::addItemModel(QAbstractItemModel *model, const QString &id)
{
    m_engine->addItemModel(model, id);
}

void ReportView::addCustomDataSource(XReportDataSource *dataSource)
{
    m_engine->addCustomDataSource(dataSource);
}
