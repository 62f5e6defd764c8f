#pragma once

#include <QDialog>

class NewView;

// A window beside the main window that shows one address for a page's
// bridge; the bridge keeps it and reuses it. Closing hides it.
class NewWindow : public QDialog
{
    Q_OBJECT

public:
    explicit NewWindow(QWidget *parent = nullptr);

    NewView *view() const { return m_view; }
    void setUrl(const QString &address);

private:
    NewView *m_view = nullptr;
};
