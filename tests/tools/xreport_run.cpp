// xreport-run: runs a report definition with parameters and named SQL
// connections to an output file. Prints the number of pages on success;
// prints the error message and exits with 1 on failure (2 for a wrong
// command line).
//
//   xreport-run [options] DEFINITION
//     -o, --output KIND         pdf, text, html, excel-html or image
//     -f, --file PATH           the output file
//     -t, --template PATH       the template of the text output
//     --css PATH                CSS file of the HTML output
//     --image-mode N            image mode of the HTML output
//     -p, --param NAME=VALUE    a report parameter (repeatable)
//     -c, --connection SPEC     a named SQL connection (repeatable):
//         name=NAME,driver=QMYSQL,host=H,port=P,database=D,user=U,password-env=VAR
//       The password is read from the environment variable VAR.
//
// Without a screen (offscreen platform) a parameter that the definition asks
// for interactively is cancelled, which fails the run.

#include "xreport.h"
#include "xreportdatasource.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QInputDialog>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

bool openConnection(const QString &spec, QString *message)
{
    QHash<QString, QString> fields;
    for (const QString &part : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *message = QStringLiteral("Invalid connection field: %1").arg(part);
            return false;
        }
        fields.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }
    const QString name = fields.value(QStringLiteral("name"));
    const QString driver = fields.value(QStringLiteral("driver"), QStringLiteral("QMYSQL"));
    if (name.isEmpty()) {
        *message = QStringLiteral("A connection needs a name.");
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *message = QStringLiteral("SQL driver %1 is not available.").arg(driver);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    db.setHostName(fields.value(QStringLiteral("host")));
    if (fields.contains(QStringLiteral("port")))
        db.setPort(fields.value(QStringLiteral("port")).toInt());
    db.setDatabaseName(fields.value(QStringLiteral("database")));
    db.setUserName(fields.value(QStringLiteral("user")));
    const QString passwordVariable = fields.value(QStringLiteral("password-env"));
    if (!passwordVariable.isEmpty())
        db.setPassword(QString::fromLocal8Bit(qgetenv(passwordVariable.toLocal8Bit().constData())));
    // The time-outs of the settings, as the programs' connections have them.
    db.setConnectOptions(XReportDataSource::sqlConnectOptions(driver, QString()));
    if (!db.open()) {
        *message = QStringLiteral("Cannot open connection %1: %2").arg(name, db.lastError().text());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Reports render without a screen unless one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Talvern"));
    QApplication::setApplicationName(QStringLiteral("xreport-run"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs a report definition to an output file."));
    parser.addHelpOption();
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Output kind: pdf, text, html, excel-html, image."),
                                          QStringLiteral("kind"));
    const QCommandLineOption fileOption({QStringLiteral("f"), QStringLiteral("file")},
                                        QStringLiteral("Output file."), QStringLiteral("path"));
    const QCommandLineOption templateOption({QStringLiteral("t"), QStringLiteral("template")},
                                            QStringLiteral("Template of the text output."), QStringLiteral("path"));
    const QCommandLineOption cssOption(QStringLiteral("css"), QStringLiteral("CSS file of the HTML output."),
                                       QStringLiteral("path"));
    const QCommandLineOption imageModeOption(QStringLiteral("image-mode"),
                                             QStringLiteral("Image mode of the HTML output."), QStringLiteral("n"),
                                             QStringLiteral("0"));
    const QCommandLineOption paramOption({QStringLiteral("p"), QStringLiteral("param")},
                                         QStringLiteral("Report parameter NAME=VALUE."), QStringLiteral("assignment"));
    const QCommandLineOption connectionOption(
        {QStringLiteral("c"), QStringLiteral("connection")},
        QStringLiteral("Named SQL connection: name=N,driver=D,host=H,port=P,database=DB,user=U,password-env=VAR."),
        QStringLiteral("spec"));
    parser.addOptions(
        {outputOption, fileOption, templateOption, cssOption, imageModeOption, paramOption, connectionOption});
    parser.addPositionalArgument(QStringLiteral("definition"), QStringLiteral("Report definition file."));
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    const QString kind = parser.value(outputOption);
    const QString file = parser.value(fileOption);
    if (positional.size() != 1 || kind.isEmpty() || file.isEmpty()) {
        err() << "usage: xreport-run -o KIND -f FILE [-t TEMPLATE] [-p NAME=VALUE]... [-c SPEC]... DEFINITION"
              << Qt::endl;
        return 2;
    }

    for (const QString &spec : parser.values(connectionOption)) {
        QString message;
        if (!openConnection(spec, &message)) {
            err() << message << Qt::endl;
            return 1;
        }
    }

    XReport report;
    report.reset(false);
    report.setReportSource(XReportSource::File);
    report.setReportFile(positional.first());
    for (const QString &assignment : parser.values(paramOption)) {
        const int eq = assignment.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            err() << "Invalid parameter: " << assignment << Qt::endl;
            return 2;
        }
        report.addParameter(assignment.left(eq), assignment.mid(eq + 1));
    }

    // Without a screen nobody can answer a parameter the definition asks
    // for: such a question is cancelled instead of waiting for ever.
    QTimer answerer;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QObject::connect(&answerer, &QTimer::timeout, []() {
            if (QInputDialog *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        answerer.start(100);
    }

    int pages = 0;
    QObject::connect(&report, QOverload<int>::of(&XReport::pageProgress), [&pages](int page) {
        pages = qMax(pages, page);
    });

    bool ok;
    if (kind == QLatin1String("pdf")) {
        ok = report.runReportToPdf(file);
    } else if (kind == QLatin1String("text")) {
        ok = report.runReportToText(file, parser.value(templateOption));
    } else if (kind == QLatin1String("html")) {
        ok = report.runReportToHtml(file, parser.value(imageModeOption).toInt(), parser.value(cssOption));
    } else if (kind == QLatin1String("excel-html")) {
        ok = report.runReportToExcelHtml(file);
    } else if (kind == QLatin1String("image")) {
        ok = report.runReportToImage(file);
    } else {
        err() << "Unknown output kind: " << kind << Qt::endl;
        return 2;
    }

    if (!ok || report.hasError()) {
        const QString message = report.lastErrorMsg();
        err() << (message.isEmpty() ? QStringLiteral("The report failed.") : message) << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << pages << Qt::endl;
    return 0;
}
