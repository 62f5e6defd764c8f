#pragma once

#include "orderdata.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <memory>

namespace Ui {
class OrderForm;
}

class OrderAttrColumn;
class OrderAttrWidget;
class OrderData;
class QMenu;

// One order in a window of its own: its column attributes (bold captions) in
// the left column, its extra attributes in the right one, the product photo
// from the program folder's "photo/resize", a notes box fed from a menu of
// quick notes, and a link to the order's calculation results (sOutItem()).
//
// Enter in an attribute editor moves to the next editor, left column first,
// and after the last one into the notes box. Nothing the user changes here
// is stored: the confirm button that writes back (doOk) stays hidden.
//
// The photo is scaled into its place keeping its aspect ratio, whatever its
// size: the form keeps its own size. An order whose photo is not cached
// shows none until its download arrives.
class OrderForm : public QDialog
{
    Q_OBJECT
public:
    explicit OrderForm(QWidget *parent = nullptr);
    ~OrderForm() override;

    // Shows the order's attributes and its cached photo, or no photo and
    // fetches it. The order is not owned; the form holds it (OrderData::Hold)
    // until it shows another, so a reload of the table does not take it away.
    void setOrder(OrderData *order);
    // Fills the form from the back-end by product: its attributes
    // ("load_attr") and its photo, downloaded when not cached.
    void loadProduct(OrderData *order);

    OrderData *order() const { return m_order.get(); }
    // The photo as it was read (null when none is shown); the label shows it
    // scaled to its size.
    QPixmap photo() const { return m_photo; }
    QString photoId() const { return m_photoId; }
    QList<OrderAttrWidget *> attrWidgets() const { return m_attrWidgets; }
    QMenu *quickNoteMenu() const { return m_quickNoteMenu; }
    Ui::OrderForm *form() const { return ui; }

    // <program folder>/photo/resize/<photo id>.jpg, its folder created when
    // missing; "" for an id that may not name a file.
    static QString photoPath(const QString &photoId);

signals:
    void sOutItem();

public slots:
    void loadAttrDone();
    void loadQuickNoteDone();
    void loadPhotoDone();
    void doOk();
    void moveToNext();
    void showQuickNote();
    void selectQuickNote();
    void manageQuickNote();

private:
    void addAttrWidget(OrderAttrColumn &column, const QString &name, const QString &label,
                       const QStringList &options, const QStringList &prices, const QString &value);
    void loadQuickNote();
    void loadAttr();
    void downloadPhoto();
    bool showCachedPhoto();
    // Shows `image` (none when null) scaled into the photo label.
    void setPhoto(const QImage &image);
    void fitPhoto();
    bool eventFilter(QObject *watched, QEvent *event) override;

    Ui::OrderForm *ui;
    QString m_photoId;
    QList<OrderAttrWidget *> m_attrWidgets;
    std::unique_ptr<OrderAttrColumn> m_basic;
    std::unique_ptr<OrderAttrColumn> m_more;
    OrderData::Hold m_order;
    QMenu *m_quickNoteMenu = nullptr;
    QPixmap m_photo;
    // Photo ids whose download is under way: each is asked for once.
    QSet<QString> m_photoDownloads;
};
