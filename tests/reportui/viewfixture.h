#pragma once

// What the report view tests share: the program's shared state as the view
// reads it, recorded desktop openings and print dialogs, template files
// and readers of the PDF files that come out.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QPrinter;
class SmtpTestServer;
class TempProgramDir;

namespace ViewFixture {

// The run-time parameter store and site rule the view reads; install()
// makes the view read these.
struct Host {
    QMap<QString, QString> params;
    bool substitute = false;
    bool customerSite = true;
};
Host &host();
void install();

// Every address opened on the desktop since the last reset.
QList<QUrl> &opened();
void recordOpenings();

// The print dialog of the view: the next one is accepted with this printer
// and page range (from 0 = every page), or cancelled. `configure` may set
// more (e.g. a PDF file as output).
struct PrintAnswer {
    bool accept = false;
    QString printer;
    int from = 0;
    int to = 0;
    std::function<void(QPrinter *)> configure;
};
void answerPrintDialog(const PrintAnswer &answer);
int printDialogsSeen();

// A template with a text data source whose rows become one page each
// ("Row 1" ... "Row n"); `label` is printed in the page header.
QByteArray pagedTemplate(int pages, const QString &label = QStringLiteral("Paged"));
// A template that reads `sql` through the connection "Vostra", one row per
// page when `pagePerRow`, with the columns item and qty.
QByteArray sqlTemplate(const QString &sql, bool pagePerRow = false);

// pdfinfo's page count; -1 when it cannot be read.
int pdfPages(const QString &file);
// pdftotext of the file (all pages, layout kept).
QString pdfText(const QString &file);

// The view ignores the template it was just asked for when asked again
// within 500 ms of that request. This waits the guard out: qWait's last
// pass can end without running the event loop, so the guard's timer, due
// by then, is given one more pass.
void waitOutRepeatGuard();

// The view's mail settings name the test's SMTP server and this account.
void useMailServer(const SmtpTestServer &smtp, const QString &account, const QString &password);

}
