#pragma once

#include <QDialog>

class TreeModel;

namespace Ui {
class PhotoDlg;
}

// Picks a product photo ("选择图片"): the back-end's product catalogue as a
// tree on the left, the photos of the clicked catalogue (or of all, filtered
// by the keyword) as icons on the right. A double click on a photo emits
// selected(id, name) and accepts the dialog.
class PhotoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit PhotoDlg(QWidget *parent = nullptr);
    ~PhotoDlg() override;

    TreeModel *treeModel() const { return m_treeModel; }
    QString photoId() const { return m_photoId; }
    QString photoName() const { return m_photoName; }

    Ui::PhotoDlg *form() const { return ui; }

signals:
    void selected(QString id, QString name);

public slots:
    void loadCatelog();
    void loadCatelogDone();
    void doCatelogClick();
    void doDoubleClick();
    void doSearch();

private:
    Ui::PhotoDlg *ui;
    TreeModel *m_treeModel;
    QString m_photoId;
    QString m_photoName;
};
