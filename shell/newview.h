#pragma once

#include "webview.h"

// The view of a pop-up window: a web view like a tab's.
class NewView : public WebView
{
    Q_OBJECT

public:
    explicit NewView(QWidget *parent = nullptr);

signals:
    void sClose();
    void sResize(int width, int height);

public slots:
    void closeMe();
    void populateJavaScriptWindowObject();
};
