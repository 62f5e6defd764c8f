#pragma once

#include <QWidget>

class ReportRepositoryModel;

namespace Ui {
class ReportManageWidget;
}

// The "管理" window: the templates of the maker's print-text repository. A
// click on one previews it (its file is fetched first when it is not local);
// "发送到我的系统" asks the customer's own site to take the selected template
// over. Every showing reloads the list.
class ReportManageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ReportManageWidget(QWidget *parent = nullptr);
    ~ReportManageWidget() override;

    ReportRepositoryModel *model() const { return m_model; }

signals:
    void renderReport(const QString &name);
    // The site took a template over: the template list should be reloaded.
    void refreshReportList();

public slots:
    void sendToMySystem();
    void sendDone();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::ReportManageWidget *ui;
    ReportRepositoryModel *m_model;
};
