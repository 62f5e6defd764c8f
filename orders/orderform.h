#pragma once

#include <QDialog>
#include <QList>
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
class OrderForm : public QDialog
{
    Q_OBJECT
public:
    explicit OrderForm(QWidget *parent = nullptr);
    ~OrderForm() override;

    // Shows the order's attributes and its cached photo. The order is not owned.
    void setOrder(OrderData *order);
    // Fills the form from the back-end by product: its attributes
    // ("load_attr") and its photo, downloaded when not cached.
    void loadProduct(OrderData *order);

    OrderData *order() const { return m_order; }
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

    Ui::OrderForm *ui;
    QString m_photoId;
    QList<OrderAttrWidget *> m_attrWidgets;
    std::unique_ptr<OrderAttrColumn> m_basic;
    std::unique_ptr<OrderAttrColumn> m_more;
    OrderData *m_order = nullptr;
    QMenu *m_quickNoteMenu = nullptr;
};
