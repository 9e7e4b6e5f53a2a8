#pragma once

#include "common/subscription.h"
#include "db/backend.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace mivo::db {

class Connection;
class Dataset;

// --- keys ---------------------------------------------------------------------
// One rule tells whether two keys are the same: the keyed index of a dataset
// (findRow, locate, lookup fields), the lookup selectors, the grid's lookup
// editor, and the dataset and grid when they tell whether a field's value
// changed, all use it. Keys reach the program from the database as integers
// of any width, now and then as the text of an integer (a column the server
// computed, an id a window keeps as text), and from selectors and grids as
// integers. So:
//  - NULL equals only NULL (a NULL key names no row of a list: findRow never
//    finds it);
//  - integers of any width, booleans (as 1 and 0) and floating values that
//    hold a whole number compare by value, and so does a text that is the
//    plain decimal text of an integer, as the database and the statements
//    write it ("5", "-3"; no blanks, no "+", no leading zeros): 5, 5.0 and
//    "5" are one key, "05" and " 5" are other keys;
//  - other floating values compare by their exact value;
//  - other texts, and dates by their text, compare exactly (case and blanks
//    count); a text never equals a fractional number.
// The canonical form of a key, equal for equal keys; empty for NULL.
QString keyText(const QVariant& key);
bool sameKey(const QVariant& a, const QVariant& b);

enum class FieldType { Integer, AutoInc, Word, Float, Boolean, DateTime, String, WideString };
enum class FieldKind { Data, Lookup, Calculated };

// One persistent field of a dataset.
struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters of a text field; 0: not stated
    bool readOnly = false;
    FieldKind kind = FieldKind::Data;
    // An integer field that counts something (students): a negative value
    // is refused. displayLabel names the field in the refusal (the column's
    // caption the user sees); empty: the field's name.
    bool notNegative = false;
    QString displayLabel;

    // Lookup fields: the row's key field, the list dataset, its key field and
    // the field whose value is shown.
    QString keyField;
    Dataset* lookupDataset = nullptr;
    QString lookupKeyField;
    QString lookupResultField;

    static FieldDef data(QString name, FieldType type, int size = 0, bool readOnly = false);
    static FieldDef lookup(QString name, FieldType type, int size, QString keyField, Dataset* list, QString listKey,
                           QString listResult);
    static FieldDef calculated(QString name, FieldType type);
};

// The least and the greatest value an integer field can hold: 32 bits for
// Integer and AutoInc, 16 bits without sign for Word.
qint64 integerFieldMinimum(FieldType type);
qint64 integerFieldMaximum(FieldType type);

// What happened to a dataset, for the controls that follow it.
struct DatasetEvent {
    enum class Kind {
        Opened, // rows read
        Closed, // rows dropped
        Scrolled, // the current row moved
        FieldChanged, // row, field: a value of a row changed
        RowInserted, // row: a new row stands at this position
        RowRemoved, // row: the row at this position is gone
        RowRefreshed, // row: the whole row changed (post, cancel)
        StateChanged, // browse / edit / insert
    };
    Kind kind;
    int row = -1;
    int field = -1;
};

// A query object (ADOQ_...): SQL text, typed fields, a client-side cursor
// over all rows with a current row, and single-row edit/insert/post/delete
// written at once to one base table by its key.
//
// Values are kept as the database delivered them and converted to the field's
// type when read. A refused statement raises DbError with the server's text.
//
// Listeners are plain callbacks run synchronously in the order they were
// added; an exception from one (a change step that a statement refused)
// stops the operation that notified and reaches its caller.
class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset(QString name, Connection* connection);
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // Views (grid models) follow the dataset and never throw: they are told
    // first, so they stay in step even when a logic listener (a selector's
    // change step) fails and stops the rest. The listener is called as long
    // as the returned handle lives.
    Subscription addListener(std::function<void(const DatasetEvent&)> listener, bool view = false);

    const QString& name() const { return m_name; }
    Connection* connection() const { return m_connection; }

    // --- statement -----------------------------------------------------
    // The statement text. Lines are joined with "\r\n", so the server gets
    // (and the trace shows) the same text on every system. Setting it closes
    // an open dataset.
    void setSql(const QString& sql);
    void setSqlLines(const QStringList& lines);
    const QString& sql() const { return m_sql; }

    // --- fields --------------------------------------------------------
    // Persistent fields. Without them the fields are the columns of each
    // result, as they come.
    void setFields(std::vector<FieldDef> fields);
    const std::vector<FieldDef>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when absent
    int fieldIndexOrThrow(const QString& name) const; // DbError "Field 'x' not found"
    const FieldDef& field(int index) const { return m_fields[size_t(index)]; }
    int fieldCount() const { return int(m_fields.size()); }

    // The calculated fields' handler (CalcFields): called for a row when it is
    // read and after each change of one of its fields; it sets the calculated
    // fields with setCalculated.
    std::function<void(Dataset&, int row)> onCalcFields;
    void setCalculated(int row, int fieldIndex, const QVariant& value);

    // --- writing --------------------------------------------------------
    // The base table rows are written to and its key column (an identity).
    void setUpdateTable(const QString& table, const QString& keyField);
    const QString& keyField() const { return m_keyField; }
    // Runs before each post, new and changed rows alike (stamping). May set
    // fields; an exception cancels the post and the row stays in editing.
    std::function<void(Dataset&)> beforePost;

    // --- open / close ----------------------------------------------------
    // Reads the rows. The lists its lookup fields read from are opened
    // first when they are closed, with the statements they hold; a list
    // that holds no statement yet stays closed and its lookups show empty
    // texts until it is opened.
    void open();
    void close();
    // Reads the rows again on the same statement and keeps the current row:
    // the row with the same key (of the base table), else the same
    // position. A pending edit is dropped, as closing drops it.
    void reopen();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    // Runs a statement that returns no rows (INSERT, DELETE, SET, EXEC);
    // returns the number of rows it touched as the database reported it,
    // -1 when the database does not tell.
    qint64 execSql();

    // --- cursor ------------------------------------------------------------
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int currentRow() const { return m_current; } // -1 when there is none
    // Moves the current row; a pending edit is posted first, as leaving a row
    // in a grid does.
    void moveTo(int row);
    // Moves the current row without ever writing: the way a lookup selector
    // follows the row it shows in its list. Choosing in a selector is not a
    // save, so while an edit or insert of the list is in progress nothing is
    // posted or dropped: the edited row stays current and false is
    // returned. True when the row is current afterwards.
    bool scrollTo(int row);
    void first()
    {
        if (!m_rows.empty())
            moveTo(0);
    }
    void next()
    {
        if (m_current + 1 < recordCount())
            moveTo(m_current + 1);
        else
            m_eof = true;
    }
    bool eof() const { return m_rows.empty() || m_eof; }
    // Locates the first row whose field equals the value; makes it current.
    bool locate(const QString& field, const QVariant& value);
    // Row index of the first row whose field equals the value, or -1; keyed,
    // not a scan (an index is built once per opening).
    int findRow(int fieldIndex, const QVariant& value) const;

    // --- values --------------------------------------------------------
    // Value of a field of the current row (null when there is no row),
    // converted to the field's type; lookups are resolved.
    QVariant value(const QString& field) const;
    QVariant value(int row, int fieldIndex) const;
    QString asString(const QString& field) const; // NULL: empty text
    qint64 asInteger(const QString& field) const; // NULL: 0
    double asFloat(const QString& field) const; // NULL: 0
    bool asBoolean(const QString& field) const; // NULL: false
    bool isNull(const QString& field) const;
    // Raw value of a data field as read, for fast loops (sums, grids).
    const QVariant& raw(int row, int fieldIndex) const { return m_rows[size_t(row)][fieldIndex]; }

    // --- editing -------------------------------------------------------
    void edit(); // current row into editing
    void insert(); // new empty row before the current one
    void append(); // new empty row at the end
    // Sets a field of the current row, putting it into editing first.
    // Setting a lookup field sets its key field.
    void setValue(const QString& field, const QVariant& value);
    void setValue(int fieldIndex, const QVariant& value);
    void clearField(int fieldIndex) { setValue(fieldIndex, QVariant()); }
    // A field of the row being edited or inserted was set to a different
    // value since the edit or insert began.
    bool modified() const { return m_modified; }
    // An edit or insert is in progress (the row is not in browse state).
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // The current row holds a change that is not in the database yet: an
    // edit or insert is in progress and modified(). An edit or a new row
    // without a change is none (leaving it writes nothing: it is dropped);
    // a change whose post was refused still is one.
    bool hasPendingChange() const { return isEditing() && m_modified; }
    // The value a field of the row being edited held when the edit began
    // (null for a new row and when nothing is being edited).
    QVariant originalValue(int fieldIndex) const
    {
        return m_state == State::Edit && fieldIndex >= 0 && fieldIndex < m_original.size() ? m_original.at(fieldIndex)
                                                                                             : QVariant();
    }
    // Writes the row at once. A new row is read back after its INSERT, so
    // that it holds what the database stored (its identity, defaults). A
    // changed row is written optimistically: the UPDATE requires the
    // changed columns to hold what was read; a row another user changed
    // (its stamp differs) or deleted meanwhile, or a row count the database
    // does not report, raises DbError with a message saying so, and the row
    // stays in editing.
    void post();
    void cancel(); // drops the pending edit or insert
    // Deletes the current row in the database at once, optimistically: the
    // DELETE requires the row to hold every value it was read with (key and
    // every writable field, the stamp among them). A row another user
    // changed or deleted meanwhile, or a row count the database does not
    // report, raises DbError with a message saying so; nothing is deleted
    // and the row stays.
    void deleteCurrent();
    // Posts a pending edit with changes; cancels one without changes.
    void checkBrowseMode();

private:
    void notify(DatasetEvent::Kind kind, int row = -1, int field = -1);
    void openLookupLists();
    void readBack(int row, qint64 id);
    // The update table's row with that key, every column.
    QString rowStatement(const QVariant& key) const;
    // Takes the stored values of the row's data fields from a read of it.
    void takeStored(int row, const ResultSet& result);
    void insertRow(bool atEnd);

    QVariant convert(const QVariant& raw, FieldType type) const;
    void recalc(int row);
    void invalidateIndexes() const { m_indexes.clear(); }
    void setState(State s);
    void loadRows(ResultSet&& result);

    QString m_name;
    Connection* m_connection;
    QString m_sql;
    std::vector<FieldDef> m_fields;
    bool m_persistentFields = false;
    QHash<QString, int> m_fieldByName; // lower-case name -> index
    std::vector<int> m_columnOfField; // result column per data field, -1 for others
    std::vector<QVariantList> m_rows;
    int m_current = -1;
    bool m_eof = false;
    State m_state = State::Inactive;

    // Editing
    QVariantList m_original; // values of the row before editing
    bool m_modified = false;
    int m_editRow = -1;

    QString m_updateTable;
    QString m_keyField;

    mutable QHash<int, QHash<QString, int>> m_indexes; // field -> value key -> first row

    Listeners<const DatasetEvent&> m_listeners;
};

} // namespace mivo::db
