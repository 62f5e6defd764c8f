#pragma once

#include <QWidget>

class LabelButton;

namespace Ui {
class ReportFilePanelTitle;
}

// The title bar of the template panel: the links "管理" (the print-text
// repository, on a customer's own site only), "保存排序" (kept hidden: the
// order is stored after each drag) and "库" (the shared template library).
// Tivolen's title holds "+添加模板" and the red hint "右键有更多..." only.
class ReportFilePanelTitle : public QWidget
{
    Q_OBJECT
public:
    explicit ReportFilePanelTitle(QWidget *parent = nullptr);
    ~ReportFilePanelTitle() override;

    LabelButton *addLink() const;
    LabelButton *saveAllLink() const;
    LabelButton *libraryLink() const;

private:
    Ui::ReportFilePanelTitle *ui;
};
