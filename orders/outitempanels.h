#pragma once

#include <QStringList>
#include <QTableWidget>
#include <QWidget>

class LabelButton;
class OrderData;
class OutitemData;
class QHBoxLayout;
class QVBoxLayout;

// A table of one category of an order's calculation results (its out-item
// record) under a row of two link buttons that add and delete rows. The
// panels only display: nothing edited in them is stored.
//
// Every subclass sets its column titles in its constructor and fills the
// table from the order in load().
class OutitemBasePanel : public QWidget
{
    Q_OBJECT
public:
    explicit OutitemBasePanel(QWidget *parent = nullptr);

    QTableWidget *table() const { return view; }
    OrderData *order() const { return m_order; }

public slots:
    virtual void addRow();
    virtual void delRow();
    virtual void save();

public:
    // Column count, titles and one empty row.
    virtual void setupHeaders() = 0;
    virtual void load(OrderData *order) = 0;

protected:
    // The column titles and one empty row.
    void setHeaders(const QStringList &titles);
    // Keeps the order; its out-item record, or null when there is no order.
    const OutitemData *keep(OrderData *order);
    // Empties the table and fills one row per entry with these texts.
    void fillRows(const QList<QStringList> &rows);

    QVBoxLayout *verticalLayout;
    QHBoxLayout *horizontalLayout;
    LabelButton *lbAdd;
    LabelButton *lbDel;
    QTableWidget *view;

private:
    OrderData *m_order = nullptr;
};

class OutitemBomPanel : public OutitemBasePanel
{
    Q_OBJECT
public:
    explicit OutitemBomPanel(QWidget *parent = nullptr);
    void setupHeaders() override;
    void load(OrderData *order) override;
};

// Quote lines and, below them, a red total row "合计:<whole number> 元".
class OutitemMoneyPanel : public OutitemBasePanel
{
    Q_OBJECT
public:
    explicit OutitemMoneyPanel(QWidget *parent = nullptr);
    void setupHeaders() override;
    void load(OrderData *order) override;

    // The sum of the money texts (a text that is no number counts 0),
    // rounded to a whole number, halves upwards.
    static double total(const QStringList &moneys);
    // "合计:%1 元" with the whole-number total written in full.
    static QString totalText(double total);
};

class OutitemAddonPanel : public OutitemBasePanel
{
    Q_OBJECT
public:
    explicit OutitemAddonPanel(QWidget *parent = nullptr);
    void setupHeaders() override;
    void load(OrderData *order) override;
};

class OutitemGlassPanel : public OutitemBasePanel
{
    Q_OBJECT
public:
    explicit OutitemGlassPanel(QWidget *parent = nullptr);
    void setupHeaders() override;
    void load(OrderData *order) override;
};

// The finished door leaf: one row, reused by every load.
class OutitemDoorPanel : public OutitemBasePanel
{
    Q_OBJECT
public:
    explicit OutitemDoorPanel(QWidget *parent = nullptr);
    void setupHeaders() override;
    void load(OrderData *order) override;
};

class OutitemProcessPanel : public OutitemBasePanel
{
    Q_OBJECT
public:
    explicit OutitemProcessPanel(QWidget *parent = nullptr);
    void setupHeaders() override;
    void load(OrderData *order) override;
};

class OutitemAreaPanel : public OutitemBasePanel
{
    Q_OBJECT
public:
    explicit OutitemAreaPanel(QWidget *parent = nullptr);
    void setupHeaders() override;
    void load(OrderData *order) override;
};

class OutitemTagPanel : public OutitemBasePanel
{
    Q_OBJECT
public:
    explicit OutitemTagPanel(QWidget *parent = nullptr);
    void setupHeaders() override;
    void load(OrderData *order) override;
};

// Tables with a context menu holding one action "公式", which does nothing yet.
class OutitemBomView : public QTableWidget
{
    Q_OBJECT
public:
    explicit OutitemBomView(QWidget *parent = nullptr);
    QAction *formulaAction() const { return m_formula; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QAction *m_formula;
};

class OutitemMoneyView : public OutitemBomView
{
    Q_OBJECT
public:
    using OutitemBomView::OutitemBomView;
};

class OutitemAddonView : public QTableWidget
{
    Q_OBJECT
public:
    explicit OutitemAddonView(QWidget *parent = nullptr) : QTableWidget(parent) {}
};

class OutitemGlassView : public QTableWidget
{
    Q_OBJECT
public:
    explicit OutitemGlassView(QWidget *parent = nullptr) : QTableWidget(parent) {}
};
