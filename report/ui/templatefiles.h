#pragma once

#include <QString>

class QWidget;

// File work that the template windows share on top of the path rule of
// ReportView: refusing names that would leave the template folder,
// transfers into and out of it, and copies that never leave a half-written
// template behind.
namespace TemplateFiles {

// The template file of `name`; for a name that is not a plain template
// name, or whose file name is longer than a file system takes
// (MaxFileNameBytes of UTF-8), an information box says so (parent
// `parent`) and the result is "".
QString checkedPath(const QString &name, QWidget *parent);

// The longest file name (bytes of UTF-8) the file systems take.
constexpr int MaxFileNameBytes = 255;

// The message for a template file `path` that could not be written whole
// (`reason`: the system's, e.g. a full disk); the earlier file stayed.
QString notWrittenMessage(const QString &path, const QString &reason);

// Whether the file name of `path` fits the file system's limit.
bool fileNameFits(const QString &path);

// Whether `body` is a report definition as the engine reads it: well-formed
// XML whose root element is "XReport".
bool isReportDefinition(const QByteArray &body);
// Whether `body` is a text template: not empty, UTF-8, no NUL bytes.
bool isTextTemplate(const QByteArray &body);

// GET `url` into the template file `path`, with the progress dialog. The
// template folder is created when missing. A failed transfer writes nothing
// and keeps an earlier file. The file is replaced only by what it is meant
// to hold: a report definition for a ".xml" file, else a text template;
// any other body (an error page, an empty or binary reply) keeps the
// earlier file, and an information box (parent `parent`) says so, as it
// does for a file name that is too long and for a body that could not be
// stored whole (a full disk).
bool download(const QString &url, const QString &path, QWidget *parent = nullptr);

// Multipart upload of the file `path` to `url`, with the progress dialog.
// True when the server took it (no network or HTTP error); its reply text
// goes to `reply` when given.
bool upload(const QString &url, const QString &path, QString *reply = nullptr);

// Copies `from` over `to` through a temporary file: `to` is replaced only
// once the whole copy is on the disk, and stays as it was on failure. Copying a file
// onto itself succeeds without writing.
bool copyOver(const QString &from, const QString &to);

// Asks for a template file to import ("导入模板文件", "*.xml"), starting in
// the folder of the last choice or else in the template folder; the chosen
// file's folder becomes the last choice. "" when nothing was chosen.
QString chooseTemplateFile(QWidget *parent);

// Whether two paths name the same existing file.
bool sameFile(const QString &a, const QString &b);

}
