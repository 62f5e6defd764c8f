/*
 * Fills a dialog edge to edge with a web view and closes the dialog when the view emits sClose.
 */
#include "newwindow.h"

#include "newview.h"

#include <QHBoxLayout>
#include <QUrl>

NewWindow::NewWindow(QWidget *parent)
    : QDialog(parent)
{
    m_view = new NewView(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setLayout(layout);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    connect(m_view, &NewView::sClose, this, &QWidget::close);
}

void NewWindow::setUrl(const QString &address)
{
    // Tolerant parsing accepts addresses with small mistakes, such as unencoded spaces.
    m_view->setUrl(QUrl(address, QUrl::TolerantMode));
}
