/*
 * Offers the search conditions for orders and builds query text from the dates and keywords. The
 * constructor sets the last seven days and requests the choices for the combo boxes, which
 * setupParams() fills when the reply arrives. Enter in the keywords and the search button both
 * just emit sSearch(); the receiver can then call queryString().
 */
#include "ordersearchdlg.h"
#include "ui_ordersearchdlg.h"

#include "json.h"
#include "mynetwork.h"
#include "photonet.h"

#include <QApplication>
#include <QCompleter>
#include <QNetworkReply>

namespace {

const char DayFormat[] = "yyyy-MM-dd";

QStringList entriesAfter(const QString &first, const QVariant &values)
{
    // The "all" entry stays first even when the back-end sends nothing: "All" with ["x", "", "y"]
    // gives "All", "x", "y".
    QStringList entries{first};
    for (const QVariant &value : values.toList()) {
        const QString text = value.toString();
        if (!text.isEmpty())
            entries.append(text);
    }
    return entries;
}

} // namespace

OrderSearchDlg::OrderSearchDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::OrderSearchDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);

    const QDate today = QDate::currentDate();
    ui->deFrom->setDate(today.addDays(-7));
    ui->deTo->setDate(today);
    ui->cbProvince->completer()->setCompletionMode(QCompleter::PopupCompletion);

    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QNetworkReply *reply = MyNetwork::instance()->getData(QStringLiteral("&cmd=load_search_param"));
    connect(reply, &QNetworkReply::finished, this, &OrderSearchDlg::loadParamDone);

    connect(ui->leKeywords, &QLineEdit::returnPressed, this, &OrderSearchDlg::sSearch);
    connect(ui->tbSearch, &QToolButton::clicked, this, &OrderSearchDlg::sSearch);
    // activated() fires only when the user picks an entry, also the same one again, so filling the
    // box from code leaves the dates alone.
    connect(ui->cbDateScope, QOverload<int>::of(&QComboBox::activated), this, &OrderSearchDlg::changeDate);
}

OrderSearchDlg::~OrderSearchDlg()
{
    delete ui;
}

void OrderSearchDlg::loadParamDone()
{
    QNetworkReply *reply = PhotoNet::finishedReply(sender(), true);
    if (!reply)
        return;
    QString text = MyNetwork::replyText(reply);
    // Text from the first zero character on is cut off before parsing, since it would not be valid
    // JSON.
    const int zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    setupParams(text);
}

void OrderSearchDlg::setupParams(const QString &text)
{
    bool ok = false;
    const QVariantMap params = Json::parse(text, ok).toMap();
    // An unreadable reply leaves the combo boxes as they are.
    if (!ok)
        return;
    ui->cbCatelog->addItems(entriesAfter(tr("所有等级"), params.value(QStringLiteral("categorys"))));
    ui->cbProvince->addItems(entriesAfter(tr("所有省份"), params.value(QStringLiteral("provinces"))));
    ui->cbSalesman->addItems(entriesAfter(tr("所有区域经理"), params.value(QStringLiteral("salesmans"))));
    ui->cbService->addItems(entriesAfter(tr("所有客服"), params.value(QStringLiteral("services"))));
    ui->cbBrand->addItems(entriesAfter(tr("所有品牌"), params.value(QStringLiteral("brands"))));
}

DateScope::Range OrderSearchDlg::rangeFor(const QString &entry, const QDate &today)
{
    // Months are counted from their first day, so their differing lengths need no care. On 15
    // March of a leap year, "last month" runs from 1 February to 29 February, the day before 1
    // March.
    const QDate firstOfMonth(today.year(), today.month(), 1);
    if (entry.contains(tr("1号到今天")))
        return {firstOfMonth, today};
    if (entry.contains(tr("今年开始")))
        return {QDate(today.year(), 1, 1), today};
    if (entry.contains(tr("上个月")))
        return {firstOfMonth.addMonths(-1), firstOfMonth.addDays(-1)};
    // The two full months before this one: on 15 March, from 1 January to the end of February.
    if (entry.contains(tr("上2个月")))
        return {firstOfMonth.addMonths(-2), firstOfMonth.addDays(-1)};
    if (entry.contains(tr("去年开始")))
        return {QDate(today.year() - 1, 1, 1), today};
    // An entry that matches none of the phrases gets the same seven days back that the constructor
    // sets.
    return {today.addDays(-7), today};
}

void OrderSearchDlg::changeDate()
{
    const DateScope::Range range = rangeFor(ui->cbDateScope->currentText(), QDate::currentDate());
    ui->deFrom->setDate(range.from);
    ui->deTo->setDate(range.to);
}

QString OrderSearchDlg::queryString() const
{
    // The dates go out in one fixed form, whatever the desktop's locale.
    return QStringLiteral("&from=") + ui->deFrom->date().toString(QLatin1String(DayFormat))
        + QStringLiteral("&to=") + ui->deTo->date().toString(QLatin1String(DayFormat))
        + MyNetwork::param(QStringLiteral("keywords"), ui->leKeywords->text());
}
