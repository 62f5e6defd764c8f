#pragma once

#include <QDialog>
#include <QTableView>

namespace Ui {
class QuickNoteSettingDlg;
}

class QStandardItemModel;

// The quick notes (short standard phrases from the back-end), one per row
// of a one-column table. It asks the back-end for them when it is built.
class QuickNoteView : public QTableView
{
    Q_OBJECT
public:
    explicit QuickNoteView(QWidget *parent = nullptr);

    // Null until the back-end's reply has been read.
    QStandardItemModel *noteModel() const { return m_model; }

    void loadQuickNote();

public slots:
    void loadQuickNoteDone();
    // An empty row at the end, once the notes are there.
    void add();
    void del();

private:
    QStandardItemModel *m_model = nullptr;
};

// Lists the quick notes for editing ("设置描述"). Nothing edited here is
// stored: the back-end offers no way to save quick notes.
class QuickNoteSettingDlg : public QDialog
{
    Q_OBJECT
public:
    explicit QuickNoteSettingDlg(QWidget *parent = nullptr);
    ~QuickNoteSettingDlg() override;

    Ui::QuickNoteSettingDlg *form() const { return ui; }

private:
    Ui::QuickNoteSettingDlg *ui;
};
