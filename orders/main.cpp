#include "frontendhost.h"
#include "mainwindow.h"
#include "mynetwork.h"
#include "programdir.h"
#include "toolkitflavour.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTranslator>

int main(int argc, char *argv[])
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Talvern"));
    QCoreApplication::setApplicationName(QStringLiteral("Tivolen"));

    // Qt's own texts in Chinese; a missing file is no error. The sources are
    // UTF-8, which is what tr() reads.
    QTranslator translator;
    if (translator.load(ProgramDir::filePath(QStringLiteral("qt_zh_CN.qm"))))
        app.installTranslator(&translator);

    // One argument: the back-end URL, its query carrying "uid" and "uname".
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        QMessageBox::information(nullptr, QObject::tr("提示"), QObject::tr("参数不对，无法启动"));
        return -1;
    }

    ProgramDir::enter();
    // The report engine keeps its settings in Tivolen's settings store.
    FrontEnd::installSettingsStore();
    QDir().mkpath(ProgramDir::filePath(QStringLiteral("Tivolen")));
    MyNetwork::instance()->setUrl(arguments.at(1));

    auto *window = new MainWindow(nullptr);
    window->showMaximized();
    const int code = app.exec();
    delete window;
    return code;
}
