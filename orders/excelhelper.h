#pragma once

#include <QString>

class QTableView;

// Table views to and from XML Spreadsheet 2003 files (a Workbook with one
// Worksheet "Sheet1" holding one Table of Rows of Cells, each with one Data).
// Only the columns that the view shows take part; a failure is reported by
// the result and a warning line "Error: ...".
namespace ExcelHelper {

// Writes the rows of the view's model as the view orders them, the header
// texts first when `withHeader` is set. The file is replaced only once the
// whole of it is on the disk; an earlier file stays otherwise.
bool write(QTableView *view, const QString &fileName, bool withHeader);
// Appends the rows of the file to the view's model, as texts; the first row
// of each table is dropped when `hasHeader` is set.
bool read(QTableView *view, const QString &fileName, bool hasHeader);

// Whether a cell text is written as a Number: only a plain decimal number
// that a spreadsheet gives back unchanged (no leading zeros, at most 15
// significant digits, finite). Everything else is a String.
bool isNumber(const QString &text);

}
