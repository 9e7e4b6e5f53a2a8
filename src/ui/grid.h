#pragma once

#include "db/dataset.h"
#include "ui/controls.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace mivo::ui {

// What the footer cell under a column shows.
enum class FooterKind { None, Sum, Text, Count };

// How a column's footer sum stands against the plan it is checked against.
enum class FooterCoverage {
    None, // no plan to check against, or nothing planned and nothing given
    Equal, // the sum is the plan
    Under, // less than the plan is given
    Over, // more than the plan is given
};

// How a cell is edited.
enum class CellEditor {
    Auto, // by the field: numbers with the decimal comma, text
    Lookup, // drop-down of the lookup field's list
    CheckBox, // yes/no
    Button, // a button with a picture in every row (no field)
};

// A command of a column's context menu.
struct GridMenuItem {
    QString name; // N1, N2 ...
    QString caption;
    std::function<void()> onClick;
};

struct GridColumn {
    QString field; // bound field; empty for a button column
    QString title;
    QString titleToolTip; // the title's tooltip; empty: the title itself
    int width = 64; // relative width (columns are fitted to the grid)
    bool visible = true;
    bool readOnly = false;
    bool verticalTitle = true; // title written bottom-up
    Qt::Alignment titleAlignment = Qt::AlignCenter;
    Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter;
    FooterKind footer = FooterKind::None;
    QString footerText; // FooterKind::Text
    Qt::Alignment footerAlignment = Qt::AlignRight | Qt::AlignVCenter;
    QString tint; // background colour "#E3ECF4"; empty: none
    bool bold = false;
    CellEditor editor = CellEditor::Auto;
    QString picture; // button column: resource path of its picture
    std::vector<GridMenuItem> menu; // context menu of the column's cells
    // The planned value the footer sum is checked against (Sum footers);
    // empty: the column is not checked. Set through Grid::setFooterPlan.
    std::optional<double> footerPlan;
};

// A data grid (DBGridEh...): columns over a dataset, one footer row, row
// numbers, in-place editing. Headless: the Qt view (ui/qt/data_grid) shows it
// and reports the user's actions back here.
class Grid : public Control {
public:
    Grid(QString name, db::Dataset* dataset);
    ~Grid() override;

    db::Dataset* dataset() const { return m_dataset; }

    std::vector<GridColumn> columns;
    int rowHeight = 22;
    bool showRowNumbers = true;
    int frozenColumns = 0;
    // Accessible name of the grid for screen readers.
    QString description;

    // Index of the first column bound to the field, letters compared without
    // regard to case (ASCII folding); -1 when none. Button columns skipped.
    int columnOfField(const QString& field) const;

    // The column that has the keyboard focus (set by the view); -1: none.
    int focusedColumn = -1;

    // The footer value of a column: the sum of its field over all rows
    // (NULL counting 0) for FooterKind::Sum, the number of rows without a
    // problem (rowProblem) for FooterKind::Count (whatever the column's
    // cells show); cached until the dataset changes.
    double footerValue(int column) const;
    // The footer text as shown: sums with the decimal comma.
    QString footerDisplay(int column) const;

    // The plan a column's footer sum is checked against; empty: none. The
    // view is told when it changed (onFooterChanged: only the footer shows
    // it, the columns stay as they are).
    void setFooterPlan(int column, std::optional<double> plan);
    std::function<void()> onFooterChanged;
    // What the plan is, as the footer's tooltip names it ("План", "План
    // потока на одну группу"...).
    QString planCaption = QStringLiteral("План");

    // A row's problem (dataset row): a sentence saying what is wrong with
    // it; empty: none. The view marks such a row (tint and tooltip), and its
    // hours are not given against the plan but counted apart, under
    // apartCaption. Unset: no row has a problem.
    void setRowProblem(std::function<QString(int row)> problem, QString apartCaption);
    bool hasRowProblem() const { return bool(rowProblem); }
    const QString& apartCaption() const { return m_apartCaption; }
    QString rowProblemText(int row) const { return rowProblem ? rowProblem(row) : QString(); }
    // The part of a Sum footer that comes from rows with a problem.
    double footerApart(int column) const;
    // The hours given against the plan: the footer sum without the rows
    // with a problem.
    double footerGiven(int column) const { return footerValue(column) - footerApart(column); }

    // The given hours (footerGiven) against the column's plan. A plan of 0
    // (nothing planned) with nothing given is None; with hours given it is
    // Over. None while the dataset is closed.
    FooterCoverage footerCoverage(int column) const;
    // The background of the footer cell: the coverage's tint (green, amber,
    // red), otherwise the column's own tint; empty: none.
    QString footerTint(int column) const;
    // The footer cell's tooltip: the column's title, and either the footer
    // text or, for a checked column, "План 36, распределено 18, осталось 18"
    // ("…, превышение на 6"; nothing more when the plan is met), and a line
    // with the hours of rows with a problem when there are any ("без
    // преподавателя 6 — не входят в распределённые"). Empty when the footer
    // shows nothing.
    QString footerToolTip(int column) const;

    // The title block of an export of the grid (the window's caption, then
    // what is chosen in it), supplied by the window; unset: the grid's
    // description alone.
    std::function<QStringList()> exportTitle;

    // How the window reads its rows again when a change the database
    // refused is dropped, so that the user sees what the database holds now
    // (its own refresh). Unset: the dataset is opened again on its statement
    // and the current row is kept.
    std::function<void()> reload;
    // How the window writes a change of the current row when it settles it
    // (a save with a check in one transaction); unset: Dataset::post.
    std::function<void()> post;

    // A value typed into a cell that its field refused ("abc" among hours):
    // the cell keeps the text, marked, for correction, and it is not in the
    // dataset. Reported by the view while there is one.
    struct RefusedInput {
        QString column; // the column's title
        QString text; // what was typed
        QString reason; // why it was refused
    };
    std::function<std::optional<RefusedInput>()> refusedInput;

    // User actions, reported by the view:
    // the button of a button column was pressed in the current row;
    std::function<void(int column)> onButtonClick;
    // the Delete key was pressed (with or without modifiers) in a column; the
    // grid then goes on with its own handling of the key.
    std::function<void(int column)> onDeleteKey;

    // Asks the view to show the columns again (titles, visibility changed).
    // The footer values are computed again too: a column's footer may have
    // changed with it.
    void columnsChanged()
    {
        m_footerValid = false;
        changed();
    }

private:
    db::Dataset* m_dataset;
    Subscription m_listener;
    void computeFooters() const;

    std::function<QString(int row)> rowProblem;
    QString m_apartCaption;

    mutable std::vector<double> m_footerCache;
    mutable std::vector<double> m_apartCache;
    mutable bool m_footerValid = false;
};

} // namespace mivo::ui
