#pragma once

#include <QUrl>
#include <QWebEngineView>

class QAction;
class QContextMenuEvent;
class QEventLoop;
class TipLabel;
class WebPage;

// The browser view of every tab and pop-up window: a page with its own
// bridge, a loading overlay, the web channel client script run after each
// successful load, and a small context menu.
class WebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    WebPage *webPage() const;
    // Loads an address; "javascript" URLs are refused, and a second request
    // for the address being loaded is dropped.
    void loadUrl(const QUrl &url, const QString &title = QString());
    // Shows `html` (the welcome page of a new tab) until the address that a
    // following loadUrl() asks for has loaded: that load starts only once
    // this page is on screen, and it replaces the page only when it commits.
    void showWelcome(const QString &html);

    // A dialog a page asks for (alert, confirm, prompt), shown over this
    // view only: the rest of the window, the tab bar with the tab's close
    // button included, stays usable while it waits for the answer.
    enum class PageDialog { Alert, Confirm, Prompt };
    struct PageDialogAnswer {
        bool accepted = false;
        QString text;          // what a prompt was answered with
        bool silence = false;  // the user asked for no more dialogs of this page
    };
    // `source` names who asks (the page's origin); `offerSilence` adds the
    // choice to stop further dialogs. Returns a refusal at once when the
    // view is closing, and when the view closes while the dialog waits.
    PageDialogAnswer askInView(PageDialog kind, const QString &source, const QString &message,
                               const QString &defaultText, bool offerSilence);
    bool isInPageDialog() const { return !m_dialogLoops.isEmpty(); }
    // Ends the view: at once, or, while a page dialog of it waits, closes
    // that dialog and ends the view once the page's call has returned.
    void closeLater();

    bool isLoading() const { return m_loading; }
    QUrl lastUrl() const { return m_lastUrl; }
    TipLabel *overlay() const { return m_overlay; }

public slots:
    void loadStartedCustom();
    void loadFinishedCustom(bool ok);
    void contextMenuEvent(QContextMenuEvent *event) override;
    void reloadData();
    void forwardPage();
    void backPage();

private:
    void showOverlay();
    void syncToolBarButton(int action);
    void forgetWelcome();

    WebPage *m_page = nullptr;
    bool m_loading = false;
    QUrl m_lastUrl;
    bool m_welcomeLoading = false;
    QUrl m_afterWelcome;
    // The welcome page is an entry of the history until the first document
    // after it commits; then the history starts afresh.
    bool m_welcomeInHistory = false;
    QUrl m_welcomeEntry;
    QList<QEventLoop *> m_dialogLoops;
    bool m_closing = false;
    QAction *m_reloadAction = nullptr;
    QAction *m_forwardAction = nullptr;
    QAction *m_backAction = nullptr;
    TipLabel *m_overlay = nullptr;
};
