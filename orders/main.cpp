#include <QApplication>
#include <QLabel>

#include "programdir.h"
#include "toolkitflavour.h"

int main(int argc, char *argv[])
{
    Toolkit::setFlavour(Toolkit::Flavour::Tivolen);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Talvern"));
    QCoreApplication::setApplicationName(QStringLiteral("Tivolen"));
    ProgramDir::enter();
    QLabel label(QStringLiteral("Tivolen"));
    label.show();
    return app.exec();
}
