#pragma once

#include <QDialog>

class WebView;

namespace Ui {
class DataSourceDlg;
}

// A large window with one page of the back-end: the data behind a quick
// template ("修改数据源") or the print settings' management page, with the
// page's address in an editable line above it. The page view is the shell's
// web view, so a page here gets the page bridge `vq` on the same terms as a
// page in a tab: only while it is on one of the program's own sites.
class DataSourceDlg : public QDialog
{
    Q_OBJECT
public:
    explicit DataSourceDlg(QWidget *parent = nullptr);
    ~DataSourceDlg() override;

    // Loads the address followed by "&force=1" and shows the address itself in the line.
    void setUrl(const QString &url);

    WebView *webView() const;

private slots:
    void on_lineEdit_returnPressed();
    void on_btn_refresh_clicked();
    void on_btn_close_clicked();
    void on_btn_resizeWindow_clicked();

private:
    Ui::DataSourceDlg *ui;
};
