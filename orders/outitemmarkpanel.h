#pragma once

#include <QGraphicsView>
#include <QWidget>

namespace Ui {
class OutitemMarkPanel;
}

// The product photo of an order: shows the stored photo
// (<program folder>/photo/resize/<id>.jpg) and, on "编辑", opens that file in
// the desktop's image program for marking. A photo id that is not a plain
// file name (a folder part, "..") names no file: nothing is shown or opened.
class OutitemMarkPanel : public QWidget
{
    Q_OBJECT
public:
    explicit OutitemMarkPanel(QWidget *parent = nullptr);
    ~OutitemMarkPanel() override;

    // The photo file of the id shown; the folder is created when missing.
    // Empty for an id that cannot name a file in the folder.
    QString photoPath() const;
    void showPhoto(const QString &id);
    QString photoId() const { return m_photoId; }

    Ui::OutitemMarkPanel *form() const { return ui; }

public slots:
    void edit();

private:
    Ui::OutitemMarkPanel *ui;
    QString m_photoId;
};

// A bare graphics view of the group.
class OutitemMarkView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit OutitemMarkView(QWidget *parent = nullptr);
};
