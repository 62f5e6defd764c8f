/*
 * Gives each attribute both a combo box and a line edit, filled with the same value, and shows the
 * one that suits the number of options; value() and price() read the one in use. The column stacks
 * such editors in a layout that ends in a stretching spacer. New editors are appended, so the
 * caller takes the spacer out before a batch and puts it back afterwards.
 */
#include "orderattrwidget.h"

#include "xcombobox.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpacerItem>

OrderAttrWidget::OrderAttrWidget(QWidget *parent, bool plainLabel)
    : QWidget(parent)
    , m_plainLabel(plainLabel)
    , m_caption(new QLabel(this))
    , m_combo(new OrderAttrComboBox(this))
    , m_edit(new QLineEdit(this))
{
    m_caption->setFixedWidth(70);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (!m_plainLabel)
        m_caption->setStyleSheet(QStringLiteral("font-weight:bold;"));

    m_combo->setMinimumWidth(150);
    m_combo->setMaximumWidth(1650);
    m_combo->setEditable(true);
    // Enter walks to the next editor; it must not add the typed text as an entry.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    // Only an editable combo box has a completer, so this has to follow setEditable().
    if (m_combo->completer())
        m_combo->completer()->setCompletionMode(QCompleter::PopupCompletion);

    m_edit->setFixedWidth(150);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_caption);
    layout->addWidget(m_combo);
    layout->addWidget(m_edit);
    layout->addStretch(1);

    // activated is sent for the user's choices only, so the index set in setAttr() does not run
    // attrSelected().
    connect(m_combo, QOverload<int>::of(&QComboBox::activated), this, &OrderAttrWidget::attrSelected);
    connect(m_combo->lineEdit(), &QLineEdit::returnPressed, this, &OrderAttrWidget::returnPressed);
    connect(m_edit, &QLineEdit::returnPressed, this, &OrderAttrWidget::returnPressed);
}

void OrderAttrWidget::setAttr(const QString &name, const QString &label, const QStringList &options,
                              const QStringList &prices, const QString &value)
{
    m_caption->setText(label);
    m_combo->clear();
    for (int i = 0; i < options.size(); ++i) {
        QString text = options.at(i);
        QString price;
        // The price list may be shorter than the options or have gaps. Options "金", "银" with
        // prices "", "5" give the entries "金" and "银       5元", with "" and "5" as their item
        // data.
        if (!prices.isEmpty() && i < prices.size() && !prices.at(i).isEmpty()) {
            price = prices.at(i);
            text += QStringLiteral("       ") + price + tr("元");
        }
        m_combo->addItem(text, price);
    }

    m_name = name;
    m_label = label;
    m_options = options;
    m_prices = prices;
    m_value = value;

    // The entry of the value is the current one, so that its price is the
    // one asked for; a value that is no option has no entry.
    m_combo->setCurrentIndex(options.indexOf(value));
    // Has to follow setCurrentIndex(), which writes the entry's whole text, price included, into
    // the edit field.
    m_combo->setEditText(value);
    m_edit->setText(value);

    // With no option or just one there is nothing to choose, so the line edit is shown and price()
    // returns "0".
    const bool combo = options.size() >= 2;
    m_combo->setVisible(combo);
    m_edit->setVisible(!combo);
}

bool OrderAttrWidget::usesCombo() const
{
    // isHidden() tells what setAttr() chose even while the parent is not on screen yet;
    // isVisible() would be false then.
    return !m_combo->isHidden();
}

void OrderAttrWidget::setReadOnly(bool readOnly)
{
    // Both fields are set, so the state holds whichever of them setAttr() shows.
    m_edit->setReadOnly(readOnly);
    m_combo->lineEdit()->setReadOnly(readOnly);
}

void OrderAttrWidget::focusInput()
{
    if (!m_edit->isHidden())
        m_edit->setFocus(Qt::OtherFocusReason);
    else if (usesCombo())
        m_combo->setFocus(Qt::OtherFocusReason);
}

QString OrderAttrWidget::value() const
{
    return usesCombo() ? m_combo->currentText() : m_edit->text();
}

QString OrderAttrWidget::price() const
{
    if (!usesCombo())
        return QStringLiteral("0");
    const int current = m_combo->currentIndex();
    return current < 0 ? QString() : m_combo->itemData(current, Qt::UserRole).toString();
}

void OrderAttrWidget::deleteAll(QList<OrderAttrWidget *> &widgets)
{
    // Deleting an editor also removes it from its layout; the list is emptied so that no dangling
    // pointers remain.
    for (OrderAttrWidget *w : qAsConst(widgets)) {
        w->close();
        delete w;
    }
    widgets.clear();
}

void OrderAttrWidget::attrSelected(int index)
{
    QString text = m_combo->itemText(index);
    text.remove(m_combo->itemData(index, Qt::UserRole).toString() + tr("元"));
    // The price is cut by now; trimming drops the gap that setAttr() put before it.
    m_combo->setEditText(text.trimmed());
}

OrderAttrColumn::OrderAttrColumn(QScrollArea *area, QWidget *owner)
    : m_spacer(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding))
{
    auto *content = new QWidget(owner);
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(5, 5, 5, 5);
    m_layout->addItem(m_spacer);
    // The scroll area takes ownership of the content, whose layout has to be in place before this
    // call.
    area->setWidget(content);
}

OrderAttrWidget *OrderAttrColumn::addEditor(QWidget *owner, bool plainLabel, const QString &name,
                                            const QString &label, const QStringList &options,
                                            const QStringList &prices, const QString &value)
{
    auto *w = new OrderAttrWidget(owner, plainLabel);
    w->setAttr(name, label, options, prices, value);
    // Appends at the end: with the spacer still in the layout, the editor would land below it.
    m_layout->addWidget(w);
    return w;
}

// Reads the layout, so the column must be destroyed before the scroll area's content is.
OrderAttrColumn::~OrderAttrColumn()
{
    // The layout deletes the spacer it holds; one taken out is ours.
    if (m_layout->indexOf(m_spacer) < 0)
        delete m_spacer;
}

void OrderAttrColumn::takeSpacer()
{
    // removeItem() does not delete the spacer; until putSpacer() it belongs to the column.
    m_layout->removeItem(m_spacer);
}

void OrderAttrColumn::putSpacer()
{
    // The check keeps the spacer from entering the layout twice, which would delete it twice.
    if (m_layout->indexOf(m_spacer) < 0)
        m_layout->addItem(m_spacer);
}
