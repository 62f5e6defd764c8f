#pragma once

#include <QTreeWidget>

class QAction;

// The variables tree of the photo marking window. A right click offers
// "复制", which puts the text of the current item on the clipboard.
class MyTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit MyTreeWidget(QWidget *parent = nullptr);
    ~MyTreeWidget() override;

    QAction *copyAction;

public slots:
    // The current item's text to the clipboard; "" when there is none.
    void copyName();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
