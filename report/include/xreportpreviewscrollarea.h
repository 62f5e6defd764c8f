#pragma once

#include "xreport_global.h"

#include <QScrollArea>

class XReportPreviewWindow;

// The scroll area of a preview: holds the page container and turns the
// pages of its preview window with the keyboard.
class XREPORT_EXPORT XReportPreviewScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    // Where a newly shown page is placed in the scroll area.
    enum PagePosition { PageTop = 0, PageBottom = 1 };
    Q_ENUM(PagePosition)

    // The parent is also the preview window the area works for when it is
    // one; under any other parent the area turns no pages.
    explicit XReportPreviewScrollArea(QWidget *parent = nullptr);
    ~XReportPreviewScrollArea() override;

    XReportPreviewWindow *previewWindow() const { return m_window; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    XReportPreviewWindow *m_window;
};
