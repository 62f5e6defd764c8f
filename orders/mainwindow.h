#pragma once

#include <QMainWindow>

class LabelButton;
class OrderView;
class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolBar;
class QToolButton;
class ReportWizard;

// Tivolen's window: a tool bar over the order table. The user picks a day or
// a date range, filters the table by a text, refreshes, prints the selected
// orders and quits.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    OrderView *orderView() const { return m_view; }
    QDateEdit *fromEdit() const { return m_from; }
    QDateEdit *toEdit() const { return m_to; }
    QComboBox *scopeBox() const { return m_scope; }
    QLineEdit *searchBox() const { return m_search; }
    QAction *printAction() const { return m_actionPrint; }
    // Null until the first print; then kept for the rest of the run.
    ReportWizard *wizard() const { return m_wizard; }

public slots:
    // Prints the selected orders through the print wizard.
    void doPrint();
    void toPrev();
    void toNext();
    void today();
    void doSearch();
    void refresh();
    void doExport();
    // Sends the table's order of priority; on success starts "Wirrel.exe
    // refresh" and closes the window. No tool bar or menu offers it.
    void doSave();
    void doLoadOrder();
    void saveDone();
    void changeDate();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setupForm();
    void setupToolBar();
    void setupConnections();
    void connectDates();
    void disconnectDates();

    OrderView *m_view = nullptr;
    QToolBar *m_toolBar = nullptr;
    QToolBar *m_toolBarQuit = nullptr;
    QAction *m_actionPrint = nullptr;
    QAction *m_actionPrev = nullptr;
    QAction *m_actionNext = nullptr;
    QAction *m_actionRefresh = nullptr;
    QAction *m_actionQuit = nullptr;
    QAction *m_actionToday = nullptr;
    QAction *m_actionExport = nullptr;
    QAction *m_actionSave = nullptr;
    QComboBox *m_scope = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_searchButton = nullptr;
    LabelButton *m_advanceSearch = nullptr;
    // Made by the first print and never deleted: it outlives this window.
    ReportWizard *m_wizard = nullptr;
    bool m_shown = false;
};
