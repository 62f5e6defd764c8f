#pragma once

#include <QCompleter>
#include <QLineEdit>
#include <QStringList>
#include <QStringListModel>

// A completer over a fixed list of words whose popup lists every word that
// contains the typed text (anywhere, not only at the start).
class MyCompleter : public QCompleter
{
    Q_OBJECT
public:
    MyCompleter(const QStringList &words, QObject *parent = nullptr);
    ~MyCompleter() override;

    QStringList words() const { return m_words; }
    // The words on offer after the last update().
    QStringList shownWords() const { return m_model.stringList(); }

    // Keeps the words that contain `word` (with the completer's case
    // sensitivity), in their order, and shows the popup under the widget.
    void update(const QString &word);

private:
    QStringList m_words;
    QStringListModel m_model;
};

// A line edit that offers the words of its MyCompleter while the user types:
// the popup opens when the edit gains the focus and is filtered on every key
// press. Ctrl+E opens it without typing. A word chosen from the popup is cut
// at its first blank ("a 10元" gives "a").
class XLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit XLineEdit(QWidget *parent = nullptr);

    // The completer is not owned; null detaches the current one.
    void setCompleter(MyCompleter *completer);
    MyCompleter *completer() const { return m_completer; }

signals:
    void sFocused();
    void clicked();

public slots:
    void insertCompletion(const QString &completion);
    void showPopup();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    MyCompleter *m_completer = nullptr;
    bool m_pressed = false;
};
