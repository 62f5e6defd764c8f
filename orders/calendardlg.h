#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;

// Picks one day: a click on a day accepts the dialog with that day in
// `date`; any other way of closing it rejects it.
class CalendarDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CalendarDlg(QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return m_calendar; }

    QDate date;   // null until a day is clicked

public slots:
    void doClick(const QDate &day);

private:
    QCalendarWidget *m_calendar;
};
