#pragma once

#include "orderdata.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace Ui {
class MoreInfoDlg;
}

class OrderAttrColumn;
class OrderAttrWidget;
class OrderData;
class QNetworkReply;

// The extra attributes of one order (those that are no column of the order
// table) as a column of editors, optionally read-only, beside the order's
// photo, which it fetches into the photo cache. doSave() writes the edited
// attributes back into the order; nothing goes to the back-end.
class MoreInfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit MoreInfoDlg(QWidget *parent = nullptr);
    ~MoreInfoDlg() override;

    // The order is not owned; the dialog holds it (OrderData::Hold).
    void setOrder(OrderData *order, bool readOnly);
    // Asks the back-end where the photo is ("load_photo_url"), then fetches it.
    void loadPhotoUrl(const QString &photoId);
    // Fetches `path` from the back-end's root and stores it as photo `name`.
    void getPhotoFile(const QString &name, const QString &path);

    OrderData *order() const { return m_order.get(); }
    QList<OrderAttrWidget *> attrWidgets() const { return m_attrWidgets; }
    // Photo name to the reply still fetching it.
    QMap<QString, QNetworkReply *> photoRequests() const { return m_photoRequests; }
    Ui::MoreInfoDlg *form() const { return ui; }

public slots:
    void moveToNext();
    void doSave();
    void getPhotoFileDone();

private:
    Ui::MoreInfoDlg *ui;
    QList<OrderAttrWidget *> m_attrWidgets;
    std::unique_ptr<OrderAttrColumn> m_column;
    OrderData::Hold m_order;
    QString m_photoId;
    QMap<QString, QNetworkReply *> m_photoRequests;
};
