/*
 * Pairs a cell's option and price texts by position into words and offers them through a
 * case-insensitive completer on the line edit opened for that cell. Loading the cell's text into
 * the editor and storing the result stay with QItemDelegate, as does the painting.
 */
#include "orderdelegate.h"

#include "xlineedit.h"

OrderDelegate::OrderDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

void OrderDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QItemDelegate::paint(painter, option, index);
}

QStringList OrderDelegate::completionWords(const QString &options, const QString &prices)
{
    const QStringList optionList = options.split(QLatin1Char(';'));
    const QStringList priceList = prices.split(QLatin1Char(';'));
    QStringList words;
    for (int i = 0; i < optionList.size(); ++i) {
        QString word = optionList.at(i);
        // value() gives an empty string past the end, so there may be fewer prices than options.
        const QString price = priceList.value(i);
        if (!price.isEmpty())
            word += QLatin1Char(' ') + price + tr("元");
        words.append(word);
    }
    // Splitting an empty text still yields one empty part, which would show up as a blank
    // suggestion.
    if (words.size() == 1 && words.first().trimmed().isEmpty())
        words.clear();
    return words;
}

QWidget *OrderDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *editor = new XLineEdit(parent);
    editor->setAlignment(Qt::AlignCenter);
    const QStringList words = completionWords(index.data(Qt::UserRole).toString(),
                                              index.data(Qt::WhatsThisRole).toString());
    auto *completer = new MyCompleter(words, parent);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    editor->setCompleter(completer);
    // The completer belongs to the view's viewport; it goes with its editor.
    connect(editor, &QObject::destroyed, completer, &QObject::deleteLater);
    return editor;
}
