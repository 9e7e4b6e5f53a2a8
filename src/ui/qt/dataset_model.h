#pragma once

#include "ui/dialogs.h"
#include "ui/grid.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

namespace mivo::ui::qt {

// The table model of a data grid: one row per row of the grid's dataset, one
// column per column of the grid (a hidden column stays in the model; the view
// hides it). The model follows the dataset through its listener and never
// asks the database anything itself: every cell is read from the rows the
// dataset holds (lookup texts through the list's keyed index), so painting
// costs the same per row whatever the number of rows.
//
// Writing a cell goes through Dataset::setValue, which puts the row into
// editing; the row reaches the database when it is left, so that a row changed
// in several cells is written in one statement. A refused value or save is
// shown in the error box (ui::runStep) and marked on the cell with the
// message as its tooltip.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Data roles of the cells beyond Qt's own. Qt::DisplayRole is derived
    // from them (numbers with the decimal comma, NULL as empty text).
    enum Role {
        // The field's value as the dataset holds it, typed (double, qint64,
        // bool, QString, QDateTime); a null QVariant for NULL. Lookup columns:
        // the text shown for the key. Button columns: null.
        RawValueRole = Qt::UserRole + 1,
        // Lookup columns: the value of the row's key field (id_teacher for
        // tfio); setData with this role sets the key. Other columns: as
        // RawValueRole.
        KeyRole,
        // CellState of the cell, as an int.
        EditStateRole,
        // Why the last value typed into the cell, or the last save of its
        // row, was refused; empty when nothing was.
        ErrorTextRole,
    };

    // Header roles. Horizontal: VerticalTitleRole (bool), the title is
    // written bottom-up. Vertical: RowMarkerRole (int, a RowMarker), what the
    // indicator column shows beside the row number.
    enum HeaderRole {
        VerticalTitleRole = Qt::UserRole + 100,
        RowMarkerRole,
    };

    enum class CellState {
        Clean, // as read
        Edited, // changed in the row being edited, not saved yet
        Failed, // the value typed or the save of the row was refused
    };

    enum class RowMarker { None, Current, Editing, Inserting };

    // How a column shows and takes its values.
    enum class ColumnKind { None, Text, Float, Integer, Boolean, DateTime, Lookup, Button };

    DatasetModel(Grid& grid, Dialogs& dialogs, QObject* parent = nullptr);
    ~DatasetModel() override;

    Grid& grid() const { return m_grid; }
    db::Dataset& dataset() const { return *m_grid.dataset(); }
    Dialogs& dialogs() const { return m_dialogs; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    ColumnKind columnKind(int column) const;
    // The column's picture (button columns), loaded once.
    QIcon columnIcon(int column) const;
    // The rows of a lookup column's list: shown text and key, in list order.
    QList<QPair<QString, QVariant>> lookupItems(int column) const;
    // The footer text under a column, as the grid computes it.
    QString footerText(int column) const;
    bool hasFooter() const;

    // Re-reads the grid's columns after the window changed them (titles,
    // visibility, tints...). A changed number of columns resets the model.
    void refreshColumns();

    // Runs a user's action on the dataset as one event step: a refusal is
    // shown in the error box. Returns false when the step was stopped.
    bool userStep(const std::function<void()>& action);

    // Makes a row current as leaving a row in the grid does: a pending edit
    // is saved first (a new row without changes is dropped, which moves the
    // rows below it up by one). A refused save throws, the row stays current
    // and its changed cells are marked with the message.
    void moveDatasetTo(int row);
    // Saves a pending edit with changes, drops one without; a refusal throws
    // and is marked on the row.
    void leaveEditedRow();

    // A value the user typed that its field refused is kept in its cell,
    // marked, until it is corrected, the row is read again or the user
    // drops it (Escape).
    bool hasInputError() const { return m_inputError.row >= 0; }
    void dropInputError() { clearInputError(); }
    QModelIndex inputErrorIndex() const
    {
        return m_inputError.row >= 0 && m_inputError.row < m_rowCount ? index(m_inputError.row, m_inputError.column)
                                                                        : QModelIndex();
    }

    // What writing an input into a cell of the column would write: the
    // dataset field and its value, checked by the rules of typed input (a
    // text as the user types it: numbers with a decimal comma or point,
    // hours in their range, a name from a lookup's list, "да"/"нет" or 1/0
    // for a check box; an empty text clears the cell). With key set, the
    // input is a lookup column's key (it must be in the list). Throws
    // db::ConversionError with the reason when the column refuses it,
    // which a column that is not edited (read-only, calculated, a button)
    // always does.
    struct Write {
        int field = -1;
        QVariant value;
    };
    Write checkedWrite(int column, const QVariant& input, bool key = false) const;

    // The changes of the cells of the row being edited that are not saved
    // yet, the last one first: undoLastChange puts its cell back as it was
    // before it (the last change of an edited row undone, the row is as
    // read again and leaves editing). False when there is nothing to undo
    // (the row was saved, dropped or left).
    bool canUndo() const { return !m_undo.empty(); }
    bool undoLastChange();

    // True while the model is applying a change the dataset reported: the
    // view must not drive the dataset from the signals it receives then.
    bool followingDataset() const { return m_following; }

    // Text of a number for an editor: the decimal comma, no grouping.
    static QString numberText(const QVariant& value);

signals:
    // The dataset's current row moved (the view follows it).
    void currentRowChanged(int row);
    // Rows or values changed: the footer sums follow.
    void valuesChanged();

private:
    struct Column {
        ColumnKind kind = ColumnKind::None;
        int field = -1; // dataset field of the column
        int keyField = -1; // lookup columns: the row's key field
        bool editable = false;
        bool tinted = false;
        QBrush tint;
        bool bold = false;
        Qt::Alignment alignment;
        mutable QIcon icon;
        mutable bool iconLoaded = false;
    };
    struct InputError {
        int row = -1; // dataset row
        int column = -1;
        QString text; // what the user typed
        QString message;
    };

    void datasetEvent(const db::DatasetEvent& e);
    void rebuildColumns();
    void followLists();
    void resetFromDataset();
    void emitRowChanged(int row);
    void emitMarker(int row);
    void clearMarks();
    void markRowError(int row, const QString& message);
    void clearInputError();

    // Dataset row of a model row; between the begin and end of an insertion
    // or removal the model still shows the rows as they were.
    int datasetRow(int row) const;
    CellState cellState(int row, int column, QString* message = nullptr) const;
    bool isEditedField(int column) const;
    QVariant cellValue(int row, const Column& c) const;
    QString cellText(int row, const Column& c) const;
    QVariant parseInput(const Column& c, int column, const QVariant& value, int role) const;

    Grid& m_grid;
    Dialogs& m_dialogs;
    Subscription m_listener;
    std::vector<std::pair<db::Dataset*, Subscription>> m_listListeners; // lists of the lookup columns
    std::vector<Column> m_columns;
    QFont m_boldFont; // the font of bold columns: only its boldness is set
    int m_rowCount = 0;
    bool m_following = false;
    int m_pendingInsert = -1;
    int m_pendingRemove = -1;
    int m_markerRow = -1;

    // The row being edited (dataset row), the fields changed in it, and the
    // message of its last refused save.
    int m_editRow = -1;
    QSet<int> m_editedFields;
    QString m_rowError;
    InputError m_inputError;

    // The cells changed in the row being edited, with their values before.
    struct Change {
        int row;
        int field;
        QVariant before;
    };
    std::vector<Change> m_undo;
    QHash<int, QVariant> m_changedTo; // field -> its value after its last change
    bool m_undoing = false;
    void forgetChanges();
    bool undoableField(int field) const;
};

} // namespace mivo::ui::qt
