#pragma once

#include "conditionevaluator.h"
#include "mygraphicspixmapitem.h"
#include "paintertext.h"
#include "scriptpin.h"

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QGraphicsScene;
class QNetworkReply;

namespace Ui {
class PhotoDialog;
}

// The photo marking window "图片标注" of one order: the photo catalogues and
// the order's photos on the left, the photo on show in the middle with its
// script pins and, for an extra photo, its print condition; the product's
// variables on the right.
//
//     PhotoDialog *window = PhotoDialog::open("MarkPhoto", uid, pid);
//     window->showMaximized();        // the caller shows it
//
// One window per key for the whole run: open() creates it on first use and
// loads the given order into it on every call. Closing only hides it.
//
// Placing a pin: double-click a variable in the tree (the cursor turns into
// a cross), then press the two ends of the line on the photo; the pin is
// saved on the back-end and drawn onto the photo's painted copy. The line
// type comes from the three radio buttons.
//
// Everything the window shows belongs to one photo, the photo on show: a
// reply that was meant for another photo or an earlier order is dropped; a
// pin and a print condition are saved under the photo on show.
class PhotoDialog : public QWidget
{
    Q_OBJECT
public:
    PhotoDialog(QWidget *parent, const QString &key, const QString &userId, const QString &orderId);
    ~PhotoDialog() override;

    // The window registered under `key`, created on first use, with the
    // order `pid` loaded. The caller shows it.
    static PhotoDialog *open(const QString &key, const QString &uid, const QString &pid);
    // The window registered under `key`; null when there is none.
    static PhotoDialog *registered(const QString &key);

    // Loads an order: its photos, its variables and its test values.
    void load(const QString &orderId);

    void loadPhotoCatlog();
    void fillPhotoCatlog(const QVariantList &records);

    void loadAllVars(const QString &orderId);
    void buildVariableTree(const QVariantMap &reply);
    void clearVariableLists();

    void applyTestValues(const QString &text);
    void loadPrintCondition();

    bool evaluateConditionList(const QString &text);
    bool evaluateCondition(const QString &clause);
    bool evaluateExpression(const QString &expression);
    QString substituteTestValues(const QString &expression) const;

    // What the window holds.
    QString photoId() const { return currentPhotoId; }      // "0" main photo, "" none
    QString photoName() const { return currentPhotoName; }
    QString orderId() const { return pid; }
    QString userId() const { return uid; }
    QList<scriptPin> scriptPins() const { return pins; }
    QVariantMap testValueMap() const { return testValues; }
    QStringList catalogNames() const { return catalogs; }

public slots:
    void loadPhotoSelect(const QString &name);
    void loadScriptPins(const QModelIndex &index);
    void loadScriptPinsDone();
    void showPhoto(const QModelIndex &index, bool hasPins, const QList<scriptPin> &pins);
    void loadPhotoCatlogDone();
    void loadAllVarsDone();
    void SelectKey(const QModelIndex &index);
    void addRefresh(const scriptPin &pin);
    void removeRefresh(const QString &pinId);
    void SelectLineType();
    void SearchKey(const QString &text);
    void ReloadTestValues();
    void ReloadTestValuesDone();
    void savePrintCondition();
    void savePrintConditionDone();
    void CheckPrintCondition();
    void saveCatlogName();
    // A photo was deleted from the list; when it is the one on show, the
    // window shows none.
    void setOldLoadPinsRow(const QString &name);

private:
    // Sends an asynchronous command under the wait cursor; `done` gets its reply.
    QNetworkReply *sendWaiting(const QString &path, void (PhotoDialog::*done)());
    // The reply whose finished() runs the calling slot, when it is the one
    // `latest` waits for (which then waits no more); null for an older one.
    QNetworkReply *latestReply(QPointer<QNetworkReply> &latest);
    // The reply's JSON; false, after telling the user "解析错误", when it is none.
    bool parseReply(QNetworkReply *reply, QVariant *value);
    bool isPhotoRow(int row) const;
    bool isAddItem(const QModelIndex &index) const;
    QString lineType() const;
    void displayPhoto(bool hasPins);
    void showImage(const QString &path);
    void clearShownPhoto();
    void hideConditionRow();
    void setMark(bool holds);
    void armPendingKey();
    void repaintPins();

    Ui::PhotoDialog *form;
    QString currentPhotoName;
    QString currentPhotoId;
    QGraphicsScene *scene;
    PainterText painter;
    MYGraphicsPixmapItem pinItem;
    QString pid;
    QString uid;
    QList<scriptPin> pins;
    QStringList formatRuleNames;
    QStringList scriptVarNames;
    QStringList doorVarNames;
    QStringList bomOutNames;
    QStringList bomInNames;
    QStringList screenNames;
    QStringList flowerNames;
    QStringList glassNames;
    QStringList addonNames;
    QStringList steelVarNames;
    QVariantMap testValues;
    ConditionEvaluator conditions;   // holds the script engine
    QStringList catalogs;

    QString m_key;
    QPointer<QNetworkReply> m_pinsReply;      // the pins request of the photo about to show
    QPersistentModelIndex m_pinsIndex;
    QPointer<QNetworkReply> m_varsReply;
    QPointer<QNetworkReply> m_testValuesReply;
    QString m_pendingKey;                     // a pin to start once the photo shows
    QList<QPointer<QNetworkReply>> m_waiting; // requests that hold the wait cursor
};
