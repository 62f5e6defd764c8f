/*
 * Stacks a title bar on a template list in a dock without move, float or close features, then
 * wires the title's links to the list or to two windows. The first click on a window's link builds
 * that window as a child of the panel and connects it; later clicks show the same one. A template
 * picked in either window leaves as the panel's own signal, while saving one from the library goes
 * straight to the list.
 */
#include "reportfilepanel.h"

#include "labelbutton.h"
#include "reportfilepaneltitle.h"
#include "reportfileview.h"
#include "reportlibdlg.h"
#include "reportlibview.h"
#include "reportmanagewidget.h"
#include "toolkitflavour.h"

#include <QGuiApplication>
#include <QScreen>

ReportFilePanel::ReportFilePanel(const QString &appKey, QWidget *parent)
    : QDockWidget(parent)
    , m_appKey(appKey)
{
    m_title = new ReportFilePanelTitle(this);
    setTitleBarWidget(m_title);
    m_view = new ReportFileView(appKey, this);
    setWidget(m_view);
    setMaximumWidth(180);
    setFeatures(QDockWidget::NoDockWidgetFeatures);

    if (Toolkit::isTivolen()) {
        // Tivolen's panel adds templates to its list and has no other windows.
        connect(m_title->addLink(), &LabelButton::clicked, m_view, &ReportFileView::doAdd);
        return;
    }
    connect(m_title->addLink(), &LabelButton::clicked, this, &ReportFilePanel::manageReport);
    connect(m_title->saveAllLink(), &LabelButton::clicked, m_view, &ReportFileView::sortNames);
    connect(m_title->libraryLink(), &LabelButton::clicked, this, &ReportFilePanel::showReportLib);
}

ReportFilePanel::~ReportFilePanel() = default;

void ReportFilePanel::manageReport()
{
    // The guarded pointer turns null if the window is ever destroyed, so the next click builds and
    // connects a new one.
    if (!m_manage) {
        m_manage = new ReportManageWidget(this);
        connect(m_manage, &ReportManageWidget::renderReport, this, &ReportFilePanel::sLibSelected);
        connect(m_manage, &ReportManageWidget::refreshReportList, this, &ReportFilePanel::refreshReportList);
    }
    m_manage->show();
}

void ReportFilePanel::showReportLib()
{
    if (!m_libDlg) {
        m_libDlg = new ReportLibDlg(m_appKey, this);
        m_libDlg->resize(400, 420);
        const QScreen *screen = QGuiApplication::primaryScreen();
        const int desktopWidth = screen ? screen->virtualSize().width() : 0;
        // Puts the 400 wide dialog near the right edge of the whole desktop: a width of 1920 gives
        // x = 1470, which leaves 50 pixels free.
        m_libDlg->move(desktopWidth - 450, 80);
        ReportLibView *lib = m_libDlg->view();
        connect(lib, &ReportLibView::sSelected, this, &ReportFilePanel::sLibSelected);
        connect(lib, &ReportLibView::sViewFile, this, &ReportFilePanel::sViewFile);
        connect(lib, &ReportLibView::sSaveToSystem, m_view, &ReportFileView::addReportByName);
    }
    m_libDlg->show();
}

void ReportFilePanel::closeEvent(QCloseEvent *event)
{
    // Hiding keeps the dialog and its connections for the next showReportLib().
    if (m_libDlg)
        m_libDlg->hide();
    QDockWidget::closeEvent(event);
}
