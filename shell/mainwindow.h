#pragma once

#include <QMainWindow>

namespace Ui {
class MainWindow;
}
class InputUrlDlg;
class QAction;
class QTimer;
class TabWidget;

// The marker in the service button's what's-this text that turns it into
// the scan-download button.
extern const QString kScanDownloadMarker;

// Casora's only top-level window: its own title bar with the product label,
// the site buttons and the window buttons, and below it the browser tabs.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The process-wide main window; made when there is none.
    static MainWindow *instance();
    // The process-wide main window, or null when none exists.
    static MainWindow *existing();

    TabWidget *tabWidget() const;
    void openUrl(const QString &text);
    void setStatusText(const QString &text);
    QString statusText() const;
    InputUrlDlg *inputUrlDlg() const { return m_inputUrlDlg; }

    static QUrl urlFromUserInput(const QString &text);

public slots:
    void toggleInspector(bool on);
    void showConfigDlg();
    void showInputUrlDlg();
    void goUrl(QString text);
    void on_btn_close_clicked();
    void on_btn_maximize_clicked();
    void on_btn_minimize_clicked();
    void on_btn_pelk_clicked();
    void on_btn_brov_clicked();
    void on_btn_service_clicked();
    void clearCache();
    void on_pushButton_clicked();
    void wakeup(QString text);
    void checkUpgrade();
    void parseVersion(QString text);
    void checkUpgradeDone();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::MainWindow *ui;
    QAction *m_inspectorAction = nullptr;
    InputUrlDlg *m_inputUrlDlg = nullptr;
    bool m_dragging = false;
    int m_dragX = 0;
    int m_dragY = 0;
    QTimer *m_escTimer = nullptr;
};
