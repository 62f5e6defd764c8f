#pragma once

#include <QPoint>
#include <QTabBar>
#include <QUrl>

class TabWidget;

// The tab bar of the browser: fixed tab size, context menu, middle-click
// close and an upward drag gesture.
class TabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit TabBar(TabWidget *parent = nullptr);

signals:
    void newTab();
    void cloneTab(int index);
    void closeTab(int index);
    void closeOtherTabs(int index);
    void loadUrl(const QUrl &url);
    void reloadTab(int index);

public slots:
    void cloneTab();
    void closeTab();
    void reloadTab();
    void contextMenuRequested(const QPoint &position);
    void closeOtherTabs();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    QSize tabSizeHint(int index) const override;

private:
    int actionIndex() const;

    QPoint m_pressPosition;
};
