/*
 * Runs the main window: a frameless shell around a tab widget, with its own title bar, dragging,
 * shortcuts and upgrade check. Addresses enter through openUrl() or the address dialog's goUrl()
 * and each opens a new tab. The upgrade check runs in three steps, from checkUpgrade() through
 * checkUpgradeDone() to parseVersion(), as the network answers. One global pointer holds the
 * window for instance() and existing().
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "appconfig.h"
#include "configdialog.h"
#include "inputurldlg.h"
#include "json.h"
#include "makersites.h"
#include "mynetwork.h"
#include "programdir.h"
#include "reportwizard.h"
#include "server.h"
#include "tabwidget.h"
#include "upgradedlg.h"
#include "webview.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineProfile>

// Doubles as a mode flag: the constructor stores it as the service button's "what's this" text,
// and on_btn_service_clicked() compares against it to choose between folder and web page.
const QString kScanDownloadMarker = QStringLiteral("浏览下载文件");

namespace {
// Becomes null by itself when the window is destroyed, so existing() cannot return a dangling
// pointer.
QPointer<MainWindow> g_mainWindow;

// This build never runs on Windows XP, whose own window frame the title bar
// would otherwise give way to.
constexpr bool kSystemFrame = false;
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    ui->tabWidget->setCurrentIndex(-1);
    g_mainWindow = this;

    m_escTimer = new QTimer(this);
    // Stopping at the first timeout makes the timer a single shot, so isActive() means that Escape
    // was pressed a moment ago; see keyPressEvent().
    connect(m_escTimer, &QTimer::timeout, m_escTimer, &QTimer::stop);

    m_inspectorAction = new QAction(tr("开启调试"), this);
    m_inspectorAction->setCheckable(true);
    m_inspectorAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_E));
    connect(m_inspectorAction, &QAction::triggered, this, &MainWindow::toggleInspector);
    // The action is in no menu here; adding it to the window is what makes its shortcut work.
    addAction(m_inspectorAction);
    auto *urlAction = new QAction(tr("输入网址"), this);
    urlAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_L));
    connect(urlAction, &QAction::triggered, this, &MainWindow::showInputUrlDlg);
    addAction(urlAction);
    ui->label_name->setText(tr("Brenwick门窗管理软件"));

    connect(ui->tabWidget, &TabWidget::lastTabClosed, this, &QWidget::close);

    if (kSystemFrame) {
        ui->btn_close->hide();
        ui->btn_maximize->hide();
        ui->btn_minimize->hide();
        ui->label_name->hide();
        ui->verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    } else {
        // Without the system frame, the buttons and mouse handlers below take over closing, sizing
        // and moving. The translucent background lets the border area show what lies behind the
        // window.
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    AppConfig config;
    config.read();
    if (!config.isCustomerSite()) {
        ui->btn_service->setFixedWidth(80);
        ui->btn_service->setStyleSheet(QStringLiteral(
            "QPushButton { border: no border;image: url(:/images/scan_download_normal.png);"
            "background: transparent;}QPushButton::hover {image: "
            "url(:/images/scan_download_hover.png);}"));
        ui->btn_service->setWhatsThis(kScanDownloadMarker);
    }

    setFocusPolicy(Qt::StrongFocus);

    AppConfig again;
    again.read();
    // Shown only when both hold: isOffline is not zero and the site is a customer site.
    ui->btn_backup->setVisible(again.isOffline != 0 && again.isCustomerSite());
}

MainWindow::~MainWindow()
{
    delete ui;
    // Cleared by hand because the guarded pointer is reset only after this body. The cleanup below
    // would otherwise still get the half-destroyed window from existing().
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    // The print wizard windows go before the local servers stop.
    ReportWizard::closeAll();
    Server::instance()->stop();
}

MainWindow *MainWindow::instance()
{
    // The result of new needs no assignment, as the constructor stores itself in g_mainWindow.
    if (!g_mainWindow)
        new MainWindow(nullptr);
    return g_mainWindow;
}

// Unlike instance(), creates nothing and returns null when there is no window.
MainWindow *MainWindow::existing()
{
    return g_mainWindow;
}

TabWidget *MainWindow::tabWidget() const
{
    return ui->tabWidget;
}

void MainWindow::openUrl(const QString &text)
{
    const QUrl url = urlFromUserInput(text);
    WebView *view = ui->tabWidget->newTab();
    if (!view)
        return;
    view->loadUrl(url, QString());
    view->setFocus(Qt::OtherFocusReason);
}

void MainWindow::setStatusText(const QString &text)
{
    ui->label_name->setText(text);
}

QString MainWindow::statusText() const
{
    return ui->label_name->text();
}

QUrl MainWindow::urlFromUserInput(const QString &text)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression schemePattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z]+\\:.*")));
    const bool hasScheme = schemePattern.match(trimmed).hasMatch();
    if (hasScheme) {
        const QUrl url(trimmed, QUrl::TolerantMode);
        if (url.isValid())
            return url;
    }
    // Must come before the dot test, or an existing "report.html" would be taken for a host name.
    if (QFileInfo::exists(trimmed))
        return QUrl::fromLocalFile(QFileInfo(trimmed).absoluteFilePath());
    if (!hasScheme && trimmed.contains(QLatin1Char('.'))) {
        const QString first = trimmed.left(trimmed.indexOf(QLatin1Char('.'))).toLower();
        const QString scheme = first == QLatin1String("ftp") ? QStringLiteral("ftp")
                                                             : QStringLiteral("http");
        const QUrl url(scheme + QLatin1String("://") + trimmed, QUrl::TolerantMode);
        if (url.isValid())
            return url;
    }
    QUrl url(text, QUrl::TolerantMode);
    if (url.scheme().isEmpty())
        url = QUrl(QLatin1String("http://") + text, QUrl::TolerantMode);
    return url;
}

void MainWindow::goUrl(QString text)
{
    WebView *view = ui->tabWidget->newTab();
    if (!view)
        return;
    // Only a text without any scheme gets "http://"; https and other
    // schemes are kept as typed.
    static const QRegularExpression schemePrefix(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*://"));
    if (!schemePrefix.match(text).hasMatch())
        text.prepend(QLatin1String("http://"));
    view->loadUrl(QUrl(text), QString());
}

void MainWindow::wakeup(QString)
{
    // A duration of 0 keeps the taskbar alert until the window becomes active.
    QApplication::alert(this, 0);
    activateWindow();
    setFocus();
}

void MainWindow::showInputUrlDlg()
{
    // Created once and then reused. The connection belongs inside this branch: made on each call,
    // it would open several tabs for one address.
    if (!m_inputUrlDlg) {
        m_inputUrlDlg = new InputUrlDlg(this);
        connect(m_inputUrlDlg, &InputUrlDlg::sGo, this, &MainWindow::goUrl);
    }
    m_inputUrlDlg->activateWindow();
    m_inputUrlDlg->show();
}

void MainWindow::showConfigDlg()
{
    ConfigDialog dialog(this);
    dialog.exec();
}

void MainWindow::toggleInspector(bool)
{
}

void MainWindow::on_btn_close_clicked()
{
    close();
}

void MainWindow::on_btn_minimize_clicked()
{
    showMinimized();
}

// Switches between maximised and normal. The margin of 5 leaves room for the border around a
// normal window; a maximised one uses the full area. word picks the image for what the next click
// will do, so it is "maximize" after restoring.
void MainWindow::on_btn_maximize_clicked()
{
    QString word;
    if (isMaximized()) {
        ui->verticalLayout_3->setContentsMargins(5, 5, 5, 5);
        showNormal();
        word = QStringLiteral("maximize");
    } else {
        ui->verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        showMaximized();
        word = QStringLiteral("normalize");
    }
    ui->btn_maximize->setStyleSheet(
        QStringLiteral("QPushButton {border: no border;image: url(:/images/%1_normal.png);}"
                       "QPushButton::hover {image: url(:/images/%1_hover.png);}")
            .arg(word));
}

void MainWindow::on_btn_pelk_clicked()
{
    ui->tabWidget->slotNewTab(QUrl(MakerSites::brandSite()));
}

void MainWindow::on_btn_brov_clicked()
{
    ui->tabWidget->slotNewTab(QUrl(MakerSites::portalSite()));
}

void MainWindow::on_btn_service_clicked()
{
    if (ui->btn_service->whatsThis() == kScanDownloadMarker) {
        const QString folder = ProgramDir::path() + QLatin1Char('/') + QStringLiteral("下载");
        // Creates the folder on first use; an existing one is left as it is.
        QDir().mkpath(folder);
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    } else {
        ui->tabWidget->slotNewTab(QUrl(MakerSites::serviceSite()));
    }
}

void MainWindow::clearCache()
{
    QDir(QWebEngineProfile::defaultProfile()->cachePath()).removeRecursively();
    QMessageBox::information(this, QString(), tr("清除成功"), QMessageBox::Ok);
}

void MainWindow::on_pushButton_clicked()
{
    clearCache();
}

void MainWindow::checkUpgrade()
{
    MyNetwork *index = MyNetwork::instance(QStringLiteral("app_index"));
    MyNetwork *upgrade = MyNetwork::instance(QStringLiteral("upgrade"));
    if (!index || !upgrade)
        return;
    upgrade->setUrl(index->url() + QLatin1String("?r=appQt/getVersion"));
    // The answer comes later through the finished signal; without a reply object there is nothing
    // to wait for.
    QNetworkReply *reply = upgrade->getData(QStringLiteral("&type=%1").arg(0), false);
    if (reply)
        connect(reply, &QNetworkReply::finished, this, &MainWindow::checkUpgradeDone);
}

void MainWindow::checkUpgradeDone()
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // The reply is known only as the signal's sender, so this slot works only when called through
    // that connection.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // A failed request is no answer, whatever its body says.
    const bool failed = reply->error() != QNetworkReply::NoError;
    const QString text = QString::fromUtf8(reply->readAll());
    // Deleted later, not at once, because the reply is still emitting the signal that called this
    // slot. Its body was read before.
    reply->deleteLater();
    if (!failed)
        parseVersion(text);
}

void MainWindow::parseVersion(QString text)
{
    bool ok = false;
    // toMap() gives an empty map for JSON that is not an object; ok tells whether the text could
    // be parsed at all.
    const QVariantMap map = Json::parse(text, ok).toMap();
    if (!ok)
        return;
    const QString version = map.value(QStringLiteral("version")).toString();
    const QString note = map.value(QStringLiteral("note")).toString();
    // Only a version newer than ours is offered.
    if (!isNewerVersion(version, buildDate()))
        return;
    UpgradeDlg dialog(this);
    dialog.setNote(note);
    dialog.setNewVersion(version);
    dialog.setOldVersion(buildDate());
    dialog.exec();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Two presses within 200 ms close the current tab. Presses at 0 and 150 ms close it; at 0
        // and 250 ms the second only starts a new wait. A single press does nothing visible and is
        // not passed on.
        if (!m_escTimer->isActive()) {
            m_escTimer->start(200);
        } else {
            m_escTimer->stop();
            ui->tabWidget->closeTab(ui->tabWidget->currentIndex());
        }
        return;
    case Qt::Key_F12: {
        ConfigDialog dialog(this);
        dialog.exec();
        return;
    }
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    QMainWindow::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Remembers where inside the window it was grabbed; mouseMoveEvent() keeps that point
        // under the cursor.
        m_dragX = event->x();
        m_dragY = event->y();
    }
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    QMainWindow::mouseMoveEvent(event);
    // Positions are relative to the window. Grabbed at (100, 10) with the cursor now at (130, 15),
    // the window moves by (30, 5), which puts the cursor back at (100, 10); the stored point
    // therefore needs no update.
    if (m_dragging)
        move(pos() + QPoint(event->x() - m_dragX, event->y() - m_dragY));
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    QMainWindow::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    QMainWindow::mouseDoubleClickEvent(event);
    // Does the same as the maximise button, and only where the window draws its own title bar; a
    // system frame handles the double click itself.
    if (event->button() == Qt::LeftButton && !kSystemFrame)
        on_btn_maximize_clicked();
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    // The frame, its shadow border and the title bar are the widgets' own
    // style sheets: they repaint when something changes (maximise and
    // restore, resizes, hover) and an idle window paints nothing.
    QMainWindow::paintEvent(event);
}
