#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Sibling programs (Wirrel, ...) start by their file name from the program
// folder, detached, with an argument list: no shell and no command line to
// split, so every value stays one argument.
namespace HelperProgram {

// Starts the program; when it is missing or does not start, an information
// dialog (parent `parent`) says so and the result is false.
bool start(const QString &fileName, const QStringList &arguments, QWidget *parent = nullptr);

}
