#pragma once

#include "ui/grid.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>
#include <vector>

namespace mivo::ui {

class Dialogs;

// A grid as it goes into a spreadsheet: the title block, the column titles,
// the cells of every row and the footer, for the columns shown, in the
// order shown.
struct GridExport {
    struct Column {
        QString title; // written horizontally, without the blanks around it
        bool numeric = false;
        int width = 64; // the grid's relative width
        FooterKind footer = FooterKind::None;
        QString footerText; // FooterKind::Text
        double footerValue = 0; // Sum, Count: the grid's footer value
    };
    QStringList title; // the window's caption first
    std::vector<Column> columns;
    // Cells by row and column: a double (a number), a QDateTime, a QString,
    // or null (an empty cell).
    std::vector<std::vector<QVariant>> rows;
};

// Collects what a grid shows: the given logical columns in this order (the
// order on screen; empty: the grid's columns in their own order), skipping
// hidden columns and button columns. Numbers stay numbers, lookups give the
// text shown, check boxes "да" / "нет", dates their date and time. The
// title block is the grid's exportTitle (or its description).
GridExport collectGridExport(const Grid& grid, const std::vector<int>& order = {});

// Writes the collected grid as an .xlsx workbook of one sheet: the title
// block, a blank row, the column titles (frozen, with an autofilter over the
// rows), the rows, and the footer with SUM formulas under the summed
// columns. Returns an empty text on success, otherwise what went wrong (with
// the system's or the writer library's own text).
QString writeXlsx(const GridExport& data, const QString& file);

// The export command of a grid: asks for the file name (the window's
// caption suggested), writes it and says so; a failure is told with its
// reason. Returns true when the file was written, false when cancelled or
// failed.
bool exportGrid(const Grid& grid, Dialogs& dialogs, const std::vector<int>& order = {});

// A title block: the caption, then "Label: value" for every value that is
// not empty.
QStringList exportTitleLines(const QString& caption, std::initializer_list<std::pair<QString, QString>> chosen);

} // namespace mivo::ui
