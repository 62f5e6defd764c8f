/*
 * Stacks the library table above a send button and wires that button straight to the view's
 * saveToSystem, so the dialog holds no transfer logic itself; the list is requested last, once the
 * view and button are in place.
 */
#include "reportlibdlg.h"

#include "reportlibview.h"
#include "templatewidgets.h"

#include <QPushButton>
#include <QVBoxLayout>

ReportLibDlg::ReportLibDlg(const QString &appKey, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    ReportUi::initTemplateImages();
    resize(419, 400);
    setWindowTitle(tr("报表模板库"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ReportLibView(appKey, this);
    layout->addWidget(m_view);
    m_send = new QPushButton(QIcon(QStringLiteral(":/images/next.png")), tr("发送到我的系统 >"), this);
    layout->addWidget(m_send);
    connect(m_send, &QPushButton::clicked, m_view, &ReportLibView::saveToSystem);

    m_view->refresh();
}

ReportLibDlg::~ReportLibDlg() = default;
