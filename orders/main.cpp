#include <QApplication>
#include <QLabel>

#include "programdir.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ProgramDir::enter();
    QLabel label(QStringLiteral("Tivolen"));
    label.show();
    return app.exec();
}
