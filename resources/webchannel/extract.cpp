// Writes the web channel client script that Qt WebChannel carries in its
// resources to the file named on the command line. The build runs it so
// that the program folder holds "qwebchannel.js".
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QWebChannel>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    QWebChannel channel; // keeps the library, and with it its resources, linked
    QFile in(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qwebchannel.js not found in the Qt WebChannel resources\n");
        return 1;
    }
    const QByteArray script = in.readAll();
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    if (script.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(script) != script.size()
        || !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
