#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class OrderAttrComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

// The editor of one order attribute: its caption (bold unless `plainLabel`)
// and either a combo box of its options, each shown with its price, or a
// line edit when it offers fewer than two options.
class OrderAttrWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OrderAttrWidget(QWidget *parent = nullptr, bool plainLabel = false);

    void setAttr(const QString &name, const QString &label, const QStringList &options,
                 const QStringList &prices, const QString &value);
    void setReadOnly(bool readOnly);
    // Focuses the line edit or the combo box, whichever is in use.
    void focusInput();
    // The combo box's text, or the line edit's.
    QString value() const;
    // The price of the combo box's current entry ("" when there is none), or
    // "0" when the line edit is in use.
    QString price() const;

    QString name() const { return m_name; }
    QString label() const { return m_label; }
    QStringList options() const { return m_options; }
    QStringList prices() const { return m_prices; }
    QString givenValue() const { return m_value; }

    // Closes and deletes the editors and empties the list.
    static void deleteAll(QList<OrderAttrWidget *> &widgets);

    QLabel *caption() const { return m_caption; }
    OrderAttrComboBox *comboBox() const { return m_combo; }
    QLineEdit *lineEdit() const { return m_edit; }

signals:
    void returnPressed();

public slots:
    // The chosen entry without its price: "银       5元" leaves "银".
    void attrSelected(int index);

private:
    bool usesCombo() const;

    bool m_plainLabel;
    QLabel *m_caption;
    OrderAttrComboBox *m_combo;
    QLineEdit *m_edit;
    QString m_name;
    QString m_label;
    QString m_value;
    QStringList m_options;
    QStringList m_prices;
};

// A column of attribute editors: the content of a scroll area, a vertical
// layout (margin 5) whose last item is an expanding spacer.
class OrderAttrColumn
{
public:
    // Replaces the scroll area's content by a new widget, a child of `owner`.
    OrderAttrColumn(QScrollArea *area, QWidget *owner);
    ~OrderAttrColumn();
    OrderAttrColumn(const OrderAttrColumn &) = delete;
    OrderAttrColumn &operator=(const OrderAttrColumn &) = delete;

    QVBoxLayout *layout() const { return m_layout; }
    // A new editor of `owner` for one attribute, added to the column.
    OrderAttrWidget *addEditor(QWidget *owner, bool plainLabel, const QString &name, const QString &label,
                               const QStringList &options, const QStringList &prices, const QString &value);
    // Take the spacer out before editors are added, and put it back after.
    void takeSpacer();
    void putSpacer();

private:
    QVBoxLayout *m_layout;
    QSpacerItem *m_spacer;
};
