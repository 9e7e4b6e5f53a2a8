/*
 * Presents a db::Dataset to a Qt table view as a table model. Columns come from the grid's column
 * definitions, and each gets a kind (button, lookup, check box, number, date or text) that decides
 * how its cells are shown, parsed and written. Reads go straight to the dataset through
 * datasetRow, which covers the moment a row is being inserted or removed. Edits from the view pass
 * through setData and parseInput, and pasted or filled values pass through checkedWrite; all of
 * them move the dataset to the row and then call setValue. A listener on the dataset keeps the row
 * count, the current-row marker, the edited and refused marks and a one-row undo list in step with
 * it.
 */
#include "ui/qt/dataset_model.h"

#include "db/db_error.h"
#include "db/hours.h"
#include "db/sql_text.h"
#include "ui/text_check.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QScopedValueRollback>

#include <algorithm>

// The grid's pictures live in a resource of a static library: it must be
// registered by name before the first use.
static void initGridResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it is called from this free function
    // outside mivo.
    Q_INIT_RESOURCE(grid);
}

namespace mivo::ui::qt {

namespace {

using Kind = DatasetModel::ColumnKind;

// The icon a button column gets when its grid column names no picture.
const QString kDefaultPicture = QStringLiteral(":/grid/delete.png");

// Wraps a value in the guillemets used by every error message in this file.
QString quoted(const QString& text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// The grids' fractional columns are all hours: a value beyond the sane
// range of hours is refused like a text that is not a number.
double checkedHours(double v, const QString& shown)
{
    // Returns v unchanged when it passes; otherwise it throws, quoting the text as the user sees
    // it.
    if (!db::hoursAreValid(v))
        throw db::ConversionError(
            quoted(shown)
            + QStringLiteral(" — слишком много часов: в одной записи их не может быть больше 10 000. "
                             "Исправьте число."));
    return v;
}

// A number as typed in a cell: a decimal comma or point, blanks between the
// digits groups allowed; empty text is NULL.
QVariant parseNumber(const QString& typed, bool integer)
{
    // Example: "1 234,5" becomes "1234,5" here, and "1234.5" after the comma is swapped below.
    QString s = typed.trimmed();
    s.remove(QLatin1Char(' '));
    s.remove(QChar(0x00A0));
    s.remove(QChar(0x202F));
    if (s.isEmpty())
        return {};
    // The comma becomes a point so that both decimal marks read with the C locale.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // Compiled once and shared by all calls.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (integer) {
        // toLongLong fails on overflow. Example: a 20-digit text is not ok but still matches
        // wholeNumber.
        const qint64 v = s.toLongLong(&ok);
        // Digits beyond 64 bits: the field refuses them as a number it
        // cannot hold, as it does any number out of its range.
        if (!ok && wholeNumber.match(s).hasMatch())
            return s;
        if (!ok)
            throw db::ConversionError(quoted(typed)
                                      + QStringLiteral(" — не целое число. Введите целое число, например 2."));
        return v;
    }
    // A number longer than a double keeps (or than its smallest value):
    // refused for what it is, not as a number too large or no number.
    // (A whole part of more than five digits is beyond 10 000 hours: that
    // is said below.)
    QString whole = s.section(QLatin1Char('.'), 0, 0);
    whole.remove(QRegularExpression(QStringLiteral("^[+-]?0*")));
    if (const qsizetype digits = ui::digitCount(s); digits > ui::kMaxNumberDigits && whole.size() <= 5)
        throw db::ConversionError(ui::tooManyDigitsMessage(quoted(typed), digits));
    QLocale c = QLocale::c();
    // After the comma swap, "1,234.5" reads as "1.234.5", which is not a number, so no separator
    // is taken as grouping thousands.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double v = c.toDouble(s, &ok);
    // Besides malformed text, this refuses texts that parse to infinity or NaN.
    if (!ok || !qIsFinite(v))
        throw db::ConversionError(quoted(typed) + QStringLiteral(" — не число. Введите число, например 1,5."));
    return checkedHours(v, typed);
}

QVariant parseDateTime(const QString& typed)
{
    const QString s = typed.trimmed();
    if (s.isEmpty())
        return {};
    // fromString must match the whole text, so the formats go from longest to shortest: a date
    // with hours and minutes but no seconds fails the first format and matches the second.
    for (const QString& format :
         {QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("dd.MM.yyyy HH:mm"), QStringLiteral("dd.MM.yyyy")}) {
        const QDateTime dt = QDateTime::fromString(s, format);
        if (dt.isValid())
            return dt;
    }
    // An ISO date or date-time is also taken if none of the day-first formats matches.
    const QDateTime iso = QDateTime::fromString(s, Qt::ISODate);
    if (iso.isValid())
        return iso;
    throw db::ConversionError(quoted(typed) + QStringLiteral(" — не дата. Введите дату, например 01.09.2026."));
}

// An invalid variant and a null one both count as no value.
bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// A yes/no cell as a spreadsheet or the grid's own copy writes it; empty
// is no.
bool parseYesNo(const QString& typed)
{
    // Trimmed and lower-cased, so any capitalization and surrounding blanks still match the listed
    // words.
    const QString s = typed.trimmed().toLower();
    for (const char* yes : {"да", "1", "истина", "true", "yes"})
        if (s == QString::fromUtf8(yes))
            return true;
    for (const char* no : {"", "нет", "0", "ложь", "false", "no"})
        if (s == QString::fromUtf8(no))
            return false;
    // Any other text is refused.
    throw db::ConversionError(quoted(typed) + QStringLiteral(" — не «да» и не «нет». Введите «да» или «нет»."));
}

} // namespace

DatasetModel::DatasetModel(Grid& grid, Dialogs& dialogs, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid), m_dialogs(dialogs)
{
    // A function-local static, so the resource is registered once per process, on the first model
    // built.
    static const bool resources = (initGridResources(), true);
    Q_UNUSED(resources);
    m_boldFont.setBold(true);
    rebuildColumns();
    db::Dataset& ds = dataset();
    // A closed dataset counts as zero rows.
    m_rowCount = ds.isOpen() ? ds.recordCount() : 0;
    m_markerRow = ds.currentRow();
    m_listener = ds.addListener([this](const db::DatasetEvent& e) { datasetEvent(e); }, true);
    // A save must not pass over a value the cell refused: the window asks.
    m_grid.refusedInput = [this]() -> std::optional<Grid::RefusedInput> {
        // A row below zero means no cell holds a refused value.
        if (m_inputError.row < 0)
            return std::nullopt;
        return Grid::RefusedInput {headerData(m_inputError.column, Qt::Horizontal, Qt::DisplayRole).toString(),
                                   m_inputError.text, m_inputError.message};
    };
}

DatasetModel::~DatasetModel()
{
    // Cleared so the grid never calls into a destroyed model.
    m_grid.refusedInput = nullptr;
}

// --- columns ---------------------------------------------------------------

void DatasetModel::followLists()
{
    // Collects each distinct lookup list in column order. If it matches the lists already
    // followed, the subscriptions stay as they are; otherwise all of them are made again. The
    // comparison follows order, so reordered columns also resubscribe.
    std::vector<db::Dataset*> lists;
    for (const Column& c : m_columns)
        if (c.kind == Kind::Lookup) {
            db::Dataset* list = dataset().field(c.field).lookupDataset;
            if (list && std::find(lists.begin(), lists.end(), list) == lists.end())
                lists.push_back(list);
        }
    std::vector<db::Dataset*> followed;
    for (const auto& [list, subscription] : m_listListeners)
        followed.push_back(list);
    if (followed == lists)
        return;
    m_listListeners.clear();
    for (db::Dataset* list : lists) {
        Subscription subscription = list->addListener(
            [this](const db::DatasetEvent& e) {
                using K = db::DatasetEvent::Kind;
                // Scrolling or a state change in a list leaves its texts as they were, and an
                // empty grid has nothing to repaint.
                if (e.kind == K::Scrolled || e.kind == K::StateChanged || m_rowCount == 0)
                    return;
                // The texts of the lookup columns may have changed with the
                // list; they are read again when painted.
                for (size_t i = 0; i < m_columns.size(); ++i)
                    if (m_columns[i].kind == Kind::Lookup)
                        emit dataChanged(index(0, int(i)), index(m_rowCount - 1, int(i)));
                emit valuesChanged();
            },
            true);
        m_listListeners.emplace_back(list, std::move(subscription));
    }
}

// Builds one Column per grid column from scratch, so nothing from an earlier build carries over. A
// button column gets no field, and a column whose field name is empty or unknown keeps only its
// alignment, tint and bold.
void DatasetModel::rebuildColumns()
{
    const db::Dataset& ds = dataset();
    m_columns.assign(m_grid.columns.size(), Column {});
    for (size_t i = 0; i < m_grid.columns.size(); ++i) {
        const GridColumn& g = m_grid.columns[i];
        Column& c = m_columns[i];
        c.alignment = g.alignment;
        const QColor tint(g.tint);
        c.tinted = !g.tint.isEmpty() && tint.isValid();
        if (c.tinted)
            c.tint = QBrush(tint);
        c.bold = g.bold;
        if (g.editor == CellEditor::Button) {
            c.kind = Kind::Button;
            c.alignment = Qt::AlignCenter;
            continue;
        }
        c.field = g.field.isEmpty() ? -1 : ds.fieldIndex(g.field);
        if (c.field < 0)
            continue;
        const db::FieldDef& f = ds.field(c.field);
        // A column is read-only when its grid column, its field or a calculated field makes it so.
        bool readOnly = g.readOnly || f.readOnly || f.kind == db::FieldKind::Calculated;
        if (f.kind == db::FieldKind::Lookup) {
            c.kind = Kind::Lookup;
            c.keyField = ds.fieldIndex(f.keyField);
            // Lookup writes go to the key field, so the column is editable only when that field
            // exists and is writable.
            readOnly = readOnly || c.keyField < 0 || ds.field(c.keyField).readOnly;
        } else if (f.type == db::FieldType::Boolean || g.editor == CellEditor::CheckBox) {
            c.kind = Kind::Boolean;
            c.alignment = Qt::AlignCenter;
        } else {
            switch (f.type) {
            case db::FieldType::Float:
                c.kind = Kind::Float;
                break;
            case db::FieldType::Integer:
            case db::FieldType::AutoInc:
            case db::FieldType::Word:
                c.kind = Kind::Integer;
                break;
            case db::FieldType::DateTime:
                c.kind = Kind::DateTime;
                break;
            default:
                c.kind = Kind::Text;
                break;
            }
        }
        c.editable = !readOnly;
    }
    // The lookup lists are followed again to match the columns just built.
    followLists();
}

void DatasetModel::refreshColumns()
{
    // A change in the number of columns needs a full reset. With the same count, a repaint of
    // headers and cells is enough.
    if (m_grid.columns.size() != m_columns.size()) {
        beginResetModel();
        rebuildColumns();
        endResetModel();
        return;
    }
    rebuildColumns();
    if (m_columns.empty())
        return;
    emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
    if (m_rowCount > 0)
        emit dataChanged(index(0, 0), index(m_rowCount - 1, int(m_columns.size()) - 1));
}

// Out of range gives None, which blockColumns and checkedWrite treat as a column without values.
DatasetModel::ColumnKind DatasetModel::columnKind(int column) const
{
    if (column < 0 || size_t(column) >= m_columns.size())
        return Kind::None;
    return m_columns[size_t(column)].kind;
}

// The icon is loaded on the first call and kept in the Column; these fields are written from a
// const method.
QIcon DatasetModel::columnIcon(int column) const
{
    if (column < 0 || size_t(column) >= m_columns.size())
        return {};
    const Column& c = m_columns[size_t(column)];
    if (!c.iconLoaded) {
        const QString& picture = m_grid.columns[size_t(column)].picture;
        c.icon = QIcon(picture.isEmpty() ? kDefaultPicture : picture);
        c.iconLoaded = true;
    }
    return c.icon;
}

// Lists (display text, key) pairs in the order of the list's rows. The list is empty when the
// column is not a lookup, its list is closed or either lookup field is missing.
QList<QPair<QString, QVariant>> DatasetModel::lookupItems(int column) const
{
    QList<QPair<QString, QVariant>> items;
    if (columnKind(column) != Kind::Lookup)
        return items;
    const db::FieldDef& f = dataset().field(m_columns[size_t(column)].field);
    const db::Dataset* list = f.lookupDataset;
    if (!list || !list->isOpen())
        return items;
    const int key = list->fieldIndex(f.lookupKeyField);
    const int result = list->fieldIndex(f.lookupResultField);
    if (key < 0 || result < 0)
        return items;
    items.reserve(list->recordCount());
    for (int r = 0; r < list->recordCount(); ++r)
        items.append({db::sql::displayText(list->value(r, result)), list->value(r, key)});
    return items;
}

QString DatasetModel::footerText(int column) const
{
    return m_grid.footerDisplay(column);
}

// True as soon as one grid column has a footer.
bool DatasetModel::hasFooter() const
{
    for (const GridColumn& c : m_grid.columns)
        if (c.footer != FooterKind::None)
            return true;
    return false;
}

// --- reading -------------------------------------------------------------------

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Maps a view row to a dataset row while views are being told of a change the dataset already
// made. Example: with a row inserted at 3, view row 3 reads dataset row 4; with row 3 removed,
// view row 3 gives -1 and view row 5 reads row 4.
int DatasetModel::datasetRow(int row) const
{
    if (m_pendingInsert >= 0 && row >= m_pendingInsert)
        return row + 1;
    if (m_pendingRemove >= 0) {
        if (row == m_pendingRemove)
            return -1;
        if (row > m_pendingRemove)
            return row - 1;
    }
    return row;
}

QVariant DatasetModel::cellValue(int row, const Column& c) const
{
    if (c.field < 0)
        return {};
    return dataset().value(row, c.field);
}

QString DatasetModel::numberText(const QVariant& value)
{
    return db::sql::displayText(value);
}

// A null value shows as empty. A date-time is shown with seconds in a day-first form, and anything
// else through displayText.
QString DatasetModel::cellText(int row, const Column& c) const
{
    const QVariant v = cellValue(row, c);
    if (isNull(v))
        return {};
    if (c.kind == Kind::DateTime && v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return db::sql::displayText(v);
}

// A lookup cell also counts as edited when only its key field changed.
bool DatasetModel::isEditedField(int column) const
{
    const Column& c = m_columns[size_t(column)];
    return (c.field >= 0 && m_editedFields.contains(c.field))
        || (c.keyField >= 0 && m_editedFields.contains(c.keyField));
}

// A refused value in this very cell comes first. Next come the marks of the row being edited,
// which fail when that row has an error. Anything else is clean.
DatasetModel::CellState DatasetModel::cellState(int row, int column, QString* message) const
{
    if (row == m_inputError.row && column == m_inputError.column) {
        if (message)
            *message = m_inputError.message;
        return CellState::Failed;
    }
    if (row == m_editRow && isEditedField(column)) {
        if (m_rowError.isEmpty())
            return CellState::Edited;
        if (message)
            *message = m_rowError;
        return CellState::Failed;
    }
    return CellState::Clean;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount || size_t(index.column()) >= m_columns.size())
        return {};
    const int column = index.column();
    const Column& c = m_columns[size_t(column)];
    const int row = datasetRow(index.row());
    // A row being removed, or one the dataset no longer has, shows nothing.
    if (row < 0 || row >= dataset().recordCount())
        return {};

    switch (role) {
    case Qt::DisplayRole:
        // A check box is shown through its check state and a button through its icon, so neither
        // has text.
        if (c.kind == Kind::Button || c.kind == Kind::Boolean)
            return {};
        // The refused cell keeps showing what the user typed instead of the stored value.
        if (row == m_inputError.row && column == m_inputError.column)
            return m_inputError.text;
        return cellText(row, c);
    case Qt::EditRole:
        if (c.kind == Kind::Button)
            return {};
        // Editors of a check box get a bool, whatever the field holds.
        if (c.kind == Kind::Boolean)
            return dataset().value(row, c.field).toBool();
        return cellValue(row, c);
    case Qt::CheckStateRole:
        if (c.kind != Kind::Boolean)
            return {};
        return dataset().value(row, c.field).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return int(c.alignment.toInt());
    case Qt::BackgroundRole:
        // A row that has a problem is painted with its own background, which takes the place of
        // the column tint.
        if (!m_grid.rowProblemText(row).isEmpty())
            return QVariant(QBrush(QColor(0xFD, 0xE2, 0xCF)));
        return c.tinted ? QVariant(c.tint) : QVariant();
    case Qt::FontRole:
        return c.bold ? QVariant(m_boldFont) : QVariant();
    case Qt::DecorationRole:
        return c.kind == Kind::Button ? QVariant(columnIcon(column)) : QVariant();
    case Qt::ToolTipRole:
    // A failed or edited mark takes precedence over the row's problem text, and that text over a
    // button's title.
    case Qt::AccessibleDescriptionRole: {
        QString message;
        switch (cellState(row, column, &message)) {
        case CellState::Failed:
            return message;
        case CellState::Edited:
            return QStringLiteral("Изменено, ещё не сохранено");
        case CellState::Clean:
            break;
        }
        if (const QString problem = m_grid.rowProblemText(row); !problem.isEmpty())
            return problem;
        if (c.kind == Kind::Button && role == Qt::ToolTipRole)
            return m_grid.columns[size_t(column)].title.trimmed();
        return {};
    }
    case Qt::AccessibleTextRole:
        if (c.kind == Kind::Button)
            return m_grid.columns[size_t(column)].title.trimmed();
        if (c.kind == Kind::Boolean)
            return dataset().value(row, c.field).toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
        return cellText(row, c);
    case RawValueRole:
        return cellValue(row, c);
    // A lookup cell gives its key, and any other cell its raw value.
    case KeyRole:
        if (c.kind == Kind::Lookup)
            return c.keyField >= 0 ? dataset().value(row, c.keyField) : QVariant();
        return cellValue(row, c);
    case EditStateRole:
        return int(cellState(row, column));
    case ErrorTextRole: {
        QString message;
        cellState(row, column, &message);
        return message;
    }
    default:
        return {};
    }
}

// An editable check box is made checkable, not editable, so it is changed through its check state.
// Other editable columns open an editor.
Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || size_t(index.column()) >= m_columns.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const Column& c = m_columns[size_t(index.column())];
    if (c.editable)
        f |= c.kind == Kind::Boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || size_t(section) >= m_columns.size())
            return {};
        const GridColumn& g = m_grid.columns[size_t(section)];
        switch (role) {
        case Qt::DisplayRole:
            return g.title;
        case Qt::ToolTipRole:
            return g.titleToolTip.isEmpty() ? g.title.trimmed() : g.titleToolTip;
        case Qt::AccessibleTextRole:
            return g.title.trimmed();
        case Qt::TextAlignmentRole:
            return int(g.titleAlignment.toInt());
        case VerticalTitleRole:
            return g.verticalTitle;
        default:
            return {};
        }
    }
    // Row headers show numbers from one, and only when the grid asks for them.
    if (section < 0 || section >= m_rowCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_grid.showRowNumbers ? QVariant(QString::number(section + 1)) : QVariant();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        return m_grid.rowProblemText(datasetRow(section));
    // Only the dataset's current row has a marker, and the dataset's state picks which one.
    case RowMarkerRole: {
        const db::Dataset& ds = dataset();
        if (datasetRow(section) != ds.currentRow())
            return int(RowMarker::None);
        switch (ds.state()) {
        case db::Dataset::State::Insert:
            return int(RowMarker::Inserting);
        case db::Dataset::State::Edit:
            return int(RowMarker::Editing);
        default:
            return int(RowMarker::Current);
        }
    }
    default:
        return {};
    }
}

// --- writing -------------------------------------------------------------------

QVariant DatasetModel::parseInput(const Column& c, int column, const QVariant& value, int role) const
{
    if (role == Qt::CheckStateRole)
        return value.toInt() == int(Qt::Checked);
    // A key from a lookup editor is passed as it is, with null becoming no value.
    if (role == KeyRole)
        return isNull(value) ? QVariant() : value;
    const bool typed = value.typeId() != QMetaType::QString;
    switch (c.kind) {
    case Kind::Boolean:
        return value.toBool();
    case Kind::Float:
        // Text is parsed as a number; a typed number is only range-checked, quoted by its
        // displayed text.
        if (!typed)
            return parseNumber(value.toString(), false);
        return isNull(value) ? QVariant() : QVariant(checkedHours(value.toDouble(), db::sql::displayText(value)));
    case Kind::Integer:
        return typed ? (isNull(value) ? QVariant() : QVariant(value.toLongLong()))
                     : parseNumber(value.toString(), true);
    case Kind::DateTime:
        return typed ? value : parseDateTime(value.toString());
    // A lookup edit by name passes only when the name is exactly one of the list's display texts;
    // the name is returned, not the key.
    case Kind::Lookup: {
        const QString text = value.toString();
        if (text.isEmpty())
            return {};
        const auto items = lookupItems(column);
        const bool listed = std::any_of(items.cbegin(), items.cend(),
                                        [&text](const QPair<QString, QVariant>& item) { return item.first == text; });
        if (!listed)
            throw db::ConversionError(quoted(text) + QStringLiteral(" нет в списке."));
        return text;
    }
    case Kind::Text: {
        const QString text = value.toString();
        // Empty text is stored as null.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Kind::None:
    case Kind::Button:
        break;
    }
    return {};
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Writes are ignored while a dataset event is being handled, because views that react to its
    // signals may call back in.
    if (m_following || !index.isValid() || index.row() >= m_rowCount || size_t(index.column()) >= m_columns.size())
        return false;
    const int column = index.column();
    const Column& c = m_columns[size_t(column)];
    if (!c.editable)
        return false;
    // Check state is taken only for check boxes, KeyRole only for lookups, and EditRole for every
    // other editable column.
    if (role == Qt::CheckStateRole ? c.kind != Kind::Boolean
                                   : (role == KeyRole ? c.kind != Kind::Lookup : role != Qt::EditRole))
        return false;
    const int row = datasetRow(index.row());
    db::Dataset& ds = dataset();

    // Records how far the step got, so the outcome can be judged after runStep. A caught error
    // keeps its text and is thrown again for runStep.
    enum class Stage { Reading, Moving, Writing, Done } stage = Stage::Reading;
    QString message;
    runStep(m_dialogs, [&] {
        try {
            const QVariant v = parseInput(c, column, value, role);
            const int target = role == KeyRole ? c.keyField : c.field;
            // Writing what the field holds changes nothing (db::sameKey).
            if (db::sameKey(ds.value(row, target), v)) {
                // An editor closed without a change: the row is not put
                // into editing for nothing.
                stage = Stage::Done;
                return;
            }
            stage = Stage::Moving;
            moveDatasetTo(row);
            if (ds.currentRow() != row)
                return;
            stage = Stage::Writing;
            ds.setValue(target, v);
            stage = Stage::Done;
        } catch (const db::DbError& e) {
            message = e.text();
            throw;
        }
    });
    // A value that was stored, or needed no change, clears an earlier refusal in this same cell.
    if (stage == Stage::Done) {
        if (m_inputError.row == row && m_inputError.column == column)
            clearInputError();
        return true;
    }
    if (stage == Stage::Moving)
        return false; // the row left could not be saved: marked there
    // The value was refused: the cell keeps what the user typed, marked.
    clearInputError();
    m_inputError
        = {row, column, value.typeId() == QMetaType::QString ? value.toString() : db::sql::displayText(value), message};
    emit dataChanged(index, index);
    return false;
}

// Checks a pasted or filled value against a column and returns the field and value to write,
// writing nothing. It throws ConversionError for a column that cannot take values. With key true,
// a lookup value is taken as a stored key.
DatasetModel::Write DatasetModel::checkedWrite(int column, const QVariant& input, bool key) const
{
    if (column < 0 || size_t(column) >= m_columns.size())
        throw db::ConversionError(QStringLiteral("в таблице нет такого столбца."));
    const Column& c = m_columns[size_t(column)];
    if (c.kind == Kind::Button || c.kind == Kind::None || c.field < 0)
        throw db::ConversionError(QStringLiteral("в этом столбце нет значений, его нельзя заполнить."));
    if (!c.editable) {
        if (dataset().field(c.field).kind == db::FieldKind::Calculated)
            throw db::ConversionError(QStringLiteral("значения этого столбца вычисляются, их не вводят. "
                                                     "Уберите столбец из вставляемого блока."));
        throw db::ConversionError(QStringLiteral("этот столбец только для чтения. Уберите его из вставляемого блока."));
    }
    // Only text input, and only when key is false, is parsed as typed.
    const bool text = !key && input.typeId() == QMetaType::QString;
    switch (c.kind) {
    case Kind::Boolean:
        // Text goes through parseYesNo, which reads back the word that the grid's copy writes for
        // a check box.
        return {c.field, text ? parseYesNo(input.toString()) : input.toBool()};
    case Kind::Lookup: {
        if (c.keyField < 0)
            throw db::ConversionError(QStringLiteral("этот столбец только для чтения."));
        const auto items = lookupItems(column);
        // The input is matched against the keys with sameKey, and the list's own key is returned,
        // so the stored value has the list's type.
        if (key || !text) {
            if (isNull(input))
                return {c.keyField, QVariant()};
            for (const auto& item : items)
                if (db::sameKey(item.second, input))
                    return {c.keyField, item.second};
            throw db::ConversionError(quoted(db::sql::displayText(input)) + QStringLiteral(" нет в списке."));
        }
        const QString name = input.toString().trimmed();
        if (name.isEmpty())
            return {c.keyField, QVariant()};
        // The first list item with that name wins when two share a name.
        for (const auto& item : items)
            if (item.first == name)
                return {c.keyField, item.second};
        throw db::ConversionError(quoted(name) + QStringLiteral(" нет в списке."));
    }
    default:
        // Numbers, dates and text are parsed exactly as an edit in the cell would be.
        return {c.field, parseInput(c, column, input, Qt::EditRole)};
    }
}

// Only changes to fields behind a visible, editable column are recorded for undo.
bool DatasetModel::undoableField(int field) const
{
    if (field < 0)
        return false;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column& c = m_columns[i];
        if (c.editable && m_grid.columns[i].visible && (c.field == field || c.keyField == field))
            return true;
    }
    return false;
}

void DatasetModel::forgetChanges()
{
    m_undo.clear();
    m_changedTo.clear();
}

// Undoes only while the dataset is editing the row the last change was made in; otherwise the list
// is old and is dropped. m_undoing stops the undo's own FieldChanged from being recorded as a new
// change.
bool DatasetModel::undoLastChange()
{
    db::Dataset& ds = dataset();
    if (m_undo.empty())
        return false;
    if (!ds.isEditing() || m_undo.back().row != ds.currentRow()) {
        forgetChanges();
        return false;
    }
    const Change last = m_undo.back();
    m_undo.pop_back();
    const QScopedValueRollback undoing(m_undoing, true);
    const bool all = m_undo.empty();
    return userStep([&] {
        // When this was the last entry and the row is in Edit state, cancel returns the whole row
        // as it was read; a new row is instead set back field by field.
        if (all && ds.state() == db::Dataset::State::Edit) {
            // Every change undone: the row as it was read.
            ds.cancel();
            forgetChanges();
            return;
        }
        ds.setValue(last.field, last.before);
        // A later change to this field will record the restored value as its value before.
        m_changedTo.insert(last.field, last.before);
        if (m_inputError.row == last.row)
            clearInputError();
        // Back to the value read: the cell is no longer marked as changed.
        const bool asRead = ds.state() == db::Dataset::State::Edit
            ? db::sameKey(last.before, ds.originalValue(last.field))
            : isNull(last.before);
        if (asRead) {
            m_editedFields.remove(last.field);
            emitRowChanged(last.row);
        }
    });
}

bool DatasetModel::userStep(const std::function<void()>& action)
{
    return runStep(m_dialogs, action);
}

// When the row cannot be left, the row is marked with the error and the error is thrown again to
// the caller's step.
void DatasetModel::leaveEditedRow()
{
    db::Dataset& ds = dataset();
    const int row = ds.currentRow();
    try {
        ds.checkBrowseMode();
    } catch (const db::DbError& e) {
        markRowError(row, e.text());
        throw;
    }
}

// Does nothing when the dataset is closed, the row is negative or the dataset is already there.
void DatasetModel::moveDatasetTo(int row)
{
    db::Dataset& ds = dataset();
    if (!ds.isOpen() || row < 0 || row == ds.currentRow())
        return;
    const int from = ds.currentRow();
    const int before = ds.recordCount();
    leaveEditedRow();
    // A new row left without changes was dropped: the rows below moved up.
    if (ds.recordCount() < before && from >= 0 && row > from)
        --row;
    ds.moveTo(row);
}

// Moving the mark to another row drops the edited fields of the row before.
void DatasetModel::markRowError(int row, const QString& message)
{
    if (row < 0)
        return;
    if (m_editRow != row) {
        m_editRow = row;
        m_editedFields.clear();
    }
    m_rowError = message;
    emitRowChanged(row);
}

void DatasetModel::clearInputError()
{
    if (m_inputError.row < 0)
        return;
    const InputError old = m_inputError;
    m_inputError = InputError {};
    // The cell is repainted only if its row is still in the view.
    if (old.row < m_rowCount) {
        const QModelIndex i = index(old.row, old.column);
        emit dataChanged(i, i);
    }
}

// Sends no signals; resetFromDataset calls it between the begin and end of a reset.
void DatasetModel::clearMarks()
{
    m_editRow = -1;
    m_editedFields.clear();
    m_rowError.clear();
    m_inputError = InputError {};
}

// --- following the dataset ---------------------------------------------------

void DatasetModel::emitRowChanged(int row)
{
    if (row >= 0 && row < m_rowCount && !m_columns.empty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DatasetModel::emitMarker(int row)
{
    if (row >= 0 && row < m_rowCount)
        emit headerDataChanged(Qt::Vertical, row, row);
}

void DatasetModel::resetFromDataset()
{
    beginResetModel();
    rebuildColumns();
    const db::Dataset& ds = dataset();
    m_rowCount = ds.isOpen() ? ds.recordCount() : 0;
    m_markerRow = ds.currentRow();
    clearMarks();
    endResetModel();
}

void DatasetModel::datasetEvent(const db::DatasetEvent& e)
{
    using K = db::DatasetEvent::Kind;
    // Stays set while the event is handled, so setData ignores views that write back in reaction
    // to the signals.
    const QScopedValueRollback following(m_following, true);
    const db::Dataset& ds = dataset();
    switch (e.kind) {
    case K::Opened:
    case K::Closed:
        forgetChanges();
        resetFromDataset();
        emit valuesChanged();
        return;
    case K::FieldChanged:
        // A change in another row starts new marks for that row.
        if (m_editRow != e.row) {
            m_editRow = e.row;
            m_editedFields.clear();
            m_rowError.clear();
        }
        // The undo list belongs to one row; a change elsewhere drops it.
        if (!m_undo.empty() && m_undo.back().row != e.row)
            forgetChanges();
        if (!m_undoing && undoableField(e.field)) {
            // The value before is the last value this field was changed to, or the value as read.
            // Example: read 2, set 3, then 4, gives entries with before values 2 and 3, and one
            // undo returns 3.
            const QVariant before = m_changedTo.contains(e.field) ? m_changedTo.value(e.field)
                                                                  : ds.originalValue(e.field);
            m_undo.push_back({e.row, e.field, before});
            m_changedTo.insert(e.field, ds.value(e.row, e.field));
        }
        m_editedFields.insert(e.field);
        // A refused value in the field just written is dropped; emitRowChanged below repaints its
        // cell.
        if (m_inputError.row == e.row) {
            const Column& c = m_columns[size_t(m_inputError.column)];
            if (c.field == e.field || c.keyField == e.field)
                m_inputError = InputError {};
        }
        emitRowChanged(e.row);
        emit valuesChanged();
        break;
    case K::RowInserted:
        forgetChanges();
        // Set only while beginInsertRows runs, so views that read data during it go through
        // datasetRow. Stored rows at or below the new one then move down by one.
        m_pendingInsert = e.row;
        beginInsertRows(QModelIndex(), e.row, e.row);
        m_pendingInsert = -1;
        ++m_rowCount;
        if (m_editRow >= e.row)
            ++m_editRow;
        if (m_inputError.row >= e.row)
            ++m_inputError.row;
        if (m_markerRow >= e.row)
            ++m_markerRow;
        endInsertRows();
        emit valuesChanged();
        break;
    case K::RowRemoved:
        forgetChanges();
        // Like an insert: rows below the removed one move up, and marks in the removed row are
        // dropped.
        m_pendingRemove = e.row;
        beginRemoveRows(QModelIndex(), e.row, e.row);
        m_pendingRemove = -1;
        --m_rowCount;
        if (m_editRow == e.row) {
            m_editRow = -1;
            m_editedFields.clear();
            m_rowError.clear();
        } else if (m_editRow > e.row) {
            --m_editRow;
        }
        if (m_inputError.row == e.row)
            m_inputError = InputError {};
        else if (m_inputError.row > e.row)
            --m_inputError.row;
        if (m_markerRow == e.row)
            m_markerRow = -1;
        else if (m_markerRow > e.row)
            --m_markerRow;
        endRemoveRows();
        emit valuesChanged();
        break;
    case K::RowRefreshed:
        forgetChanges();
        if (m_editRow == e.row) {
            m_editRow = -1;
            m_editedFields.clear();
            m_rowError.clear();
        }
        if (m_inputError.row == e.row)
            m_inputError = InputError {};
        emitRowChanged(e.row);
        emit valuesChanged();
        break;
    case K::Scrolled:
        // Leaving the row of a refused value throws the refused value away.
        if (m_inputError.row >= 0 && m_inputError.row != ds.currentRow())
            clearInputError();
        // The old and the new marker rows are both repainted.
        emitMarker(m_markerRow);
        m_markerRow = ds.currentRow();
        emitMarker(m_markerRow);
        emit currentRowChanged(ds.currentRow());
        break;
    case K::StateChanged:
        // Told while a row may be coming or going (a cancelled insert drops
        // its row before it reports the removal): nothing to count here.
        emitMarker(ds.currentRow());
        return;
    }
    // Never show more or fewer rows than the dataset holds.
    if (m_rowCount != (ds.isOpen() ? ds.recordCount() : 0)) {
        resetFromDataset();
        emit valuesChanged();
    }
}

} // namespace mivo::ui::qt
