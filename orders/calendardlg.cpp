/*
 * Shows a calendar in a small tool window and finishes on the first clicked day. The day is stored
 * before accept(), so it is already set when the dialog reports its result.
 */
#include "calendardlg.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

CalendarDlg::CalendarDlg(QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_calendar(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("CalendarDlg"));
    resize(384, 180);
    setWindowTitle(tr("选择日期"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(2);
    layout->setContentsMargins(2, 2, 2, 2);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &CalendarDlg::doClick);
}

void CalendarDlg::doClick(const QDate &day)
{
    date = day;
    accept();
}
