/*
 * Keeps the state shared by the report view tests in function-local statics and plugs callbacks
 * into the program that use it. The callbacks look the state up when they run, so a test may
 * change host() after install(). The state lasts as long as the process: recordOpenings() and
 * answerPrintDialog() reset their own part, while host() keeps its values until a test changes
 * them. The remaining functions build templates, read finished PDF files and write mail settings.
 */
#include "viewfixture.h"

#include "desktopopen.h"
#include "frontendhost.h"
#include "pdffiles.h"
#include "reportview.h"
#include "smtptestserver.h"
#include "xsetting.h"

#include <QCoreApplication>
#include <QPrinter>
#include <QTest>

namespace ViewFixture {

Host &host()
{
    static Host h;
    return h;
}

void install()
{
    FrontEndHost h;
    // A parameter that was not set reads as an empty string, and reading it does not add it to the
    // map.
    h.param = [](const QString &name) { return host().params.value(name); };
    h.setParam = [](const QString &name, const QString &value) { host().params.insert(name, value); };
    h.substitute = [] { return host().substitute; };
    h.isCustomerSite = [] { return host().customerSite; };
    FrontEnd::setHost(h);
}

QList<QUrl> &opened()
{
    static QList<QUrl> list;
    return list;
}

void recordOpenings()
{
    opened().clear();
    DesktopOpen::setOpener([](const QUrl &url) {
        opened().append(url);
        // Reports success to the caller, although the address is just recorded and nothing opens.
        return true;
    });
}

namespace {
PrintAnswer &nextAnswer()
{
    static PrintAnswer a;
    return a;
}
int &dialogs()
{
    static int n = 0;
    return n;
}
} // namespace

// The answer stays in force for later dialogs too, until the next call replaces it. The count of
// dialogs starts again at 0.
void answerPrintDialog(const PrintAnswer &answer)
{
    nextAnswer() = answer;
    dialogs() = 0;
    ReportView::setPrintDialogRunner([](QPrinter *printer, QWidget *) {
        ++dialogs();
        const PrintAnswer &a = nextAnswer();
        // A cancelled dialog has been counted by now but leaves the printer untouched.
        if (!a.accept)
            return false;
        if (!a.printer.isEmpty())
            printer->setPrinterName(a.printer);
        // From 2 and to 3 prints pages 2 to 3. With from 0 the range is set back to all pages
        // explicitly, in case the printer still holds an earlier one.
        if (a.from > 0) {
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(a.from, a.to);
        } else {
            printer->setPrintRange(QPrinter::AllPages);
        }
        // Runs last, so it can override the name and range set above.
        if (a.configure)
            a.configure(printer);
        return true;
    });
}

int printDialogsSeen()
{
    return dialogs();
}

// With more than one page the detail is 240 high, so a second row does not fit on the same A4
// page; a single row gets height 8. The label goes into the XML unescaped, so it must not contain
// markup characters.
QByteArray pagedTemplate(int pages, const QString &label)
{
    QStringList rows;
    for (int i = 1; i <= pages; ++i)
        rows << QStringLiteral("Row %1").arg(i);
    return QStringLiteral("<XReport version='2.0'><options><pagesize>A4</pagesize></options>"
                          "<datasources><datasource id='d' type='txt'>%1</datasource></datasources>"
                          "<pageheader height='10'><label id='h' posX='0' posY='0' width='60' height='6'>%2</label>"
                          "</pageheader>"
                          "<details><detail datasource='d' height='%3'><items>"
                          "<field id='f' posX='0' posY='0' width='60' height='6'>d.col0</field></items></detail>"
                          "</details></XReport>")
        .arg(rows.join(QLatin1Char('\n')), label)
        .arg(pages > 1 ? 240 : 8)
        .toUtf8();
}

QByteArray sqlTemplate(const QString &sql, bool pagePerRow)
{
    return QStringLiteral("<XReport version='2.0'><options><pagesize>A4</pagesize>"
                          "<fontname>Noto Sans CJK SC</fontname></options>"
                          "<datasources><datasource id='o' type=\"sql\" connID='Vostra'>%1</datasource></datasources>"
                          "<details><detail datasource='o' height='%2'><items>"
                          "<field id='i' posX='0' posY='0' width='60' height='6'>o.item</field>"
                          "<field id='q' posX='70' posY='0' width='20' height='6'>o.qty</field></items></detail>"
                          "</details></XReport>")
        .arg(sql.toHtmlEscaped())
        .arg(pagePerRow ? 240 : 8)
        .toUtf8();
}

int pdfPages(const QString &file)
{
    return PdfFiles::pages(file);
}

QString pdfText(const QString &file)
{
    return PdfFiles::text(file);
}

// The port is copied here, so the server must already have one.
void useMailServer(const SmtpTestServer &smtp, const QString &account, const QString &password)
{
    XSetting().setValue(QStringLiteral("mail/host"), QStringLiteral("127.0.0.1"));
    XSetting().setValue(QStringLiteral("mail/port"), smtp.port());
    XSetting().setValue(QStringLiteral("mail/account"), account);
    XSetting().setValue(QStringLiteral("mail/password"), password);
}

void waitOutRepeatGuard()
{
    QTest::qWait(550);
    QCoreApplication::processEvents();
}

}
