#pragma once

// What the report fuzz targets share: the application they run in and the
// limits that keep a fuzzed definition on this machine and inside a folder
// of its own.

#include <QByteArray>
#include <QString>

class XReport;

namespace FuzzSupport {

// Once, from LLVMFuzzerInitialize: an offscreen application, every network
// request sent to a closed port on 127.0.0.1, no SQL data sources (their
// connections would reach any host named), scripts stopped after 0.2 s,
// and a scratch folder as the
// current folder holding the data files the seeds name.
void start(int *argc, char ***argv);

// False for input the targets leave alone: text with a slash outside
// markup that could start a path leaving the scratch folder (a definition
// only reaches files there, never a device that reads without end) or a
// location of another kind, a backslash, a character reference that could
// spell one, a parameter asked for interactively, or what readsFixedRow
// finds. Division ("a/b", "(a+b)/2") goes through.
bool acceptable(const QByteArray &input);

// A data reference with a row number ("$D{orders.qty,0}",
// "$D{MLTXT(orders.item,1)}") positions its source at that row; on the
// source that drives the detail it starts the rows over until the engine's
// record limit ends the run. The evaluator itself answers, reading the
// tokens as it does.
bool readsFixedRow(const QByteArray &input);

// The scratch folder.
QString scratch();

// Loads the report object with the definition text.
void load(XReport &report, const QString &xml);
// Deletes what a preview run leaves to its caller.
void dropPreview(XReport &report);

} // namespace FuzzSupport
