#include "ui/qt/data_grid.h"

#include "db/db_error.h"
#include "ui/pending_edit.h"

#include "ui/qt/bind.h"
#include "ui/qt/grid_delegates.h"
#include "ui/qt/grid_find_dialog.h"
#include "ui/qt/grid_footer.h"
#include "ui/qt/grid_header.h"
#include "ui/grid_export.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QPointer>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <memory>

namespace mivo::ui::qt {

namespace {

using Kind = DatasetModel::ColumnKind;

bool onlyKeypad(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

DataGrid::DataGrid(Grid& grid, Dialogs& dialogs, QWidget* parent) : QTableView(parent), m_grid(grid), m_dialogs(dialogs)
{
    bindCommon(this, grid);
    setAccessibleName(grid.description);
    // Its lookup editors are drop-downs named by their column's title.
    nameComboBoxesByCaption();

    m_model = new DatasetModel(grid, dialogs, this);
    m_titles = new GridHeader(this);
    setHorizontalHeader(m_titles);
    m_indicator = new RowIndicatorHeader(this);
    setVerticalHeader(m_indicator);
    setModel(m_model);

    // A block of cells is selected as in a spreadsheet (copy, fill down).
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(true);

    m_textDelegate = new CellDelegate(this);
    m_numberDelegate = new NumberDelegate(this);
    m_lookupDelegate = new LookupDelegate(this);
    m_checkDelegate = new CheckBoxDelegate(this);
    m_buttonDelegate = new ButtonDelegate(this);
    setItemDelegate(m_textDelegate);

    m_footer = new FooterStrip(this);

    connect(m_model, &DatasetModel::currentRowChanged, this, &DataGrid::followDatasetRow);
    connect(m_model, &DatasetModel::valuesChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_footer->update();
        followDatasetRow();
    });
    connect(m_titles, &QHeaderView::sectionResized, this, &DataGrid::sectionResized);
    connect(m_titles, &QHeaderView::sectionMoved, this, &DataGrid::sectionMoved);
    connect(this, &QAbstractItemView::clicked, this, &DataGrid::clicked);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The release that ends a double click is not a second press.
        if (m_model->columnKind(index.column()) == Kind::Button)
            m_swallowClick = true;
    });

    m_gridListener = m_grid.onChanged([this] { applyColumns(); });
    m_grid.onFooterChanged = [this] { m_footer->update(); };
    applyColumns();
    followDatasetRow();
}

DataGrid::~DataGrid()
{
    m_grid.onFooterChanged = nullptr;
}

// --- columns ---------------------------------------------------------------------

QAbstractItemDelegate* DataGrid::delegateFor(DatasetModel::ColumnKind kind) const
{
    switch (kind) {
    case Kind::Float:
    case Kind::Integer:
        return m_numberDelegate;
    case Kind::Lookup:
        return m_lookupDelegate;
    case Kind::Boolean:
        return m_checkDelegate;
    case Kind::Button:
        return m_buttonDelegate;
    default:
        return m_textDelegate;
    }
}

void DataGrid::applyColumns()
{
    {
        const QScopedValueRollback fitting(m_fitting, true);
        m_model->refreshColumns();
        for (int i = 0; i < int(m_grid.columns.size()); ++i) {
            setColumnHidden(i, !m_grid.columns[size_t(i)].visible);
            setItemDelegateForColumn(i, delegateFor(m_model->columnKind(i)));
        }
        const int rowHeight = m_grid.rowHeight > 0 ? m_grid.rowHeight : 22;
        verticalHeader()->setMinimumSectionSize(qMin(rowHeight, 8));
        verticalHeader()->setDefaultSectionSize(rowHeight);
        m_indicator->setShowNumbers(m_grid.showRowNumbers);
    }
    setAccessibleName(m_grid.description);

    // Frozen columns: a view of their own over the left edge while the grid
    // is scrolled sideways.
    if (frozenCount() > 0 && !m_frozen) {
        auto* v = new QTableView(this);
        v->setObjectName(QStringLiteral("frozenColumns"));
        v->setHorizontalHeader(new GridHeader(v));
        v->horizontalHeader()->setSectionsMovable(false);
        v->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        v->verticalHeader()->hide();
        v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        v->setFocusPolicy(Qt::NoFocus);
        v->setFrameShape(QFrame::NoFrame);
        v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionMode(QAbstractItemView::ContiguousSelection);
        v->setVerticalScrollMode(verticalScrollMode());
        v->setWordWrap(false);
        v->setModel(m_model);
        QItemSelectionModel* own = v->selectionModel();
        v->setSelectionModel(selectionModel());
        delete own;
        // Delegates of its own: a delegate serves the editors of one view.
        v->setItemDelegate(new CellDelegate(v));
        m_frozenNumbers = new NumberDelegate(v);
        m_frozenChecks = new CheckBoxDelegate(v);
        m_frozenButtons = new ButtonDelegate(v);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QAbstractItemView::pressed, this, [this] { setFocus(Qt::MouseFocusReason); });
        connect(v, &QAbstractItemView::clicked, this, &DataGrid::clicked);
        connect(v, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (m_model->columnKind(index.column()) == Kind::Button)
                m_swallowClick = true;
            else
                edit(index); // scrolls the column into view: the pinned copy goes away
        });
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint& pos) { showCellMenu(v->indexAt(pos), v->viewport()->mapToGlobal(pos)); });
        connect(verticalScrollBar(), &QScrollBar::valueChanged, v->verticalScrollBar(), &QScrollBar::setValue);
        connect(v->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
        v->hide();
        m_frozen = v;
    } else if (frozenCount() <= 0 && m_frozen) {
        delete m_frozen;
        m_frozen = nullptr;
    }
    if (m_frozen) {
        for (int i = 0; i < int(m_grid.columns.size()); ++i) {
            QAbstractItemDelegate* delegate = nullptr;
            switch (m_model->columnKind(i)) {
            case Kind::Float:
            case Kind::Integer:
                delegate = m_frozenNumbers;
                break;
            case Kind::Boolean:
                delegate = m_frozenChecks;
                break;
            case Kind::Button:
                delegate = m_frozenButtons;
                break;
            default:
                break;
            }
            m_frozen->setItemDelegateForColumn(i, delegate);
        }
    }

    m_fittedWidth = -1;
    if (m_autoFit)
        fitColumns();
    updateGeometries();
    placeFrozen();
    m_footer->update();
    viewport()->update();
}

void DataGrid::setFitsColumns(bool on)
{
    m_autoFit = on;
    if (on) {
        m_fittedWidth = -1;
        fitColumns();
    }
}

int DataGrid::minimumColumnWidth(int logical) const
{
    const int least = horizontalHeader()->minimumSectionSize();
    const Kind kind = m_model->columnKind(logical);
    if (kind != Kind::Float && kind != Kind::Integer)
        return least;
    // A bold column's cells are the grid's font made bold; the others are
    // the grid's font as it is.
    QFont f = font();
    if (m_grid.columns[size_t(logical)].bold)
        f.setBold(true);
    // The cell lies left of the grid line that closes the column.
    return qMax(least, widestNumberWidth(f) + 2 * kNumberMargin + (showGrid() ? 1 : 0));
}

// How the columns share the viewport's width:
//  - by their relative widths (GridColumn::width), the widths adding up to
//    the viewport's width;
//  - but a number column never narrower than "0000,0" (four digits and a
//    decimal: the widest hours a cell or a footer sum holds) in the grid's
//    font, in bold for a bold column, plus a margin of kNumberMargin at each
//    side (minimumColumnWidth): such a column is held at that width and
//    the other columns share what is left by their relative widths, so the
//    width comes from the wide text columns (ФИО), and a number is never cut
//    to "…" nor drawn smaller;
//  - when the minimums alone are wider than the viewport the grid scrolls
//    sideways (its frozen columns stay at the left edge); as it scrolls
//    anyway, every column then has its relative width in pixels, or its
//    minimum when that is more: names and lists keep the room they were
//    laid out with, numbers stay whole.
void DataGrid::fitColumns()
{
    const int available = viewport()->width();
    if (available <= 0 || m_grid.columns.empty())
        return;
    QHeaderView* header = horizontalHeader();
    struct Shown {
        int logical;
        qint64 weight;
        int minimum;
        bool held = false;
    };
    std::vector<Shown> shown;
    qint64 least = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || size_t(logical) >= m_grid.columns.size())
            continue;
        shown.push_back({logical, qMax(1, m_grid.columns[size_t(logical)].width), minimumColumnWidth(logical)});
        least += shown.back().minimum;
    }
    if (shown.empty())
        return;
    const QScopedValueRollback fitting(m_fitting, true);
    if (least > available) {
        for (const Shown& c : shown)
            header->resizeSection(c.logical, qMax(c.minimum, int(c.weight)));
        m_fittedWidth = available;
        return;
    }
    // Columns whose share would be below their minimum are held at it, until
    // the shares of the others are all at least theirs.
    qint64 free = available;
    qint64 total = 0;
    for (const Shown& c : shown)
        total += c.weight;
    for (bool changed = true; changed && total > 0;) {
        changed = false;
        for (Shown& c : shown) {
            if (c.held || c.weight * free >= qint64(c.minimum) * total)
                continue;
            c.held = true;
            free -= c.minimum;
            total -= c.weight;
            changed = true;
        }
    }
    // Cumulative rounding: the shares add up to the width left.
    qint64 sum = 0;
    int placed = 0;
    for (const Shown& c : shown) {
        if (c.held) {
            header->resizeSection(c.logical, c.minimum);
            continue;
        }
        sum += c.weight;
        const int edge = int((sum * free + total / 2) / total);
        header->resizeSection(c.logical, qMax(edge - placed, c.minimum));
        placed = edge;
    }
    m_fittedWidth = available;
}

void DataGrid::sectionResized(int, int, int)
{
    if (!m_fitting)
        m_autoFit = false; // resized by hand: widths stay as the user left them
    m_footer->update();
    placeFrozen();
}

void DataGrid::sectionMoved(int, int oldVisual, int newVisual)
{
    const int frozen = frozenCount();
    if (!m_moving && frozen > 0 && (oldVisual < frozen || newVisual < frozen)) {
        // Frozen columns keep their places.
        const QScopedValueRollback moving(m_moving, true);
        horizontalHeader()->moveSection(newVisual, oldVisual);
    }
    if (m_autoFit) {
        m_fittedWidth = -1;
        fitColumns();
    }
    m_footer->update();
    placeFrozen();
}

int DataGrid::frozenCount() const
{
    return qMin(m_grid.frozenColumns, int(m_grid.columns.size()));
}

int DataGrid::firstVisibleColumn() const
{
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

bool DataGrid::isPinned(int logicalColumn) const
{
    if (!m_frozen || m_frozen->isHidden())
        return false;
    const QHeaderView* header = horizontalHeader();
    return header->visualIndex(logicalColumn) < frozenCount() && !header->isSectionHidden(logicalColumn);
}

QTableView* DataGrid::frozenView() const
{
    return m_frozen;
}

void DataGrid::placeFrozen()
{
    if (!m_frozen)
        return;
    const int frozen = frozenCount();
    QHeaderView* header = horizontalHeader();
    if (frozen <= 0 || horizontalScrollBar()->value() <= 0) {
        m_frozen->hide();
        m_footer->update();
        return;
    }
    int width = 0;
    for (int logical = 0; logical < header->count(); ++logical) {
        const bool shown = header->visualIndex(logical) < frozen && !header->isSectionHidden(logical);
        m_frozen->setColumnHidden(logical, !shown);
        if (shown) {
            m_frozen->setColumnWidth(logical, header->sectionSize(logical));
            width += header->sectionSize(logical);
        }
    }
    if (width <= 0) {
        m_frozen->hide();
        return;
    }
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozen->horizontalHeader()->setFixedHeight(header->height());
    const QRect vp = viewport()->geometry();
    m_frozen->setGeometry(vp.left(), header->geometry().top(), width, header->height() + vp.height());
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->show();
    m_frozen->raise();
    m_footer->update();
}

// --- geometry --------------------------------------------------------------------

int DataGrid::footerHeight() const
{
    if (!m_model || !m_model->hasFooter())
        return 0;
    return (m_grid.rowHeight > 0 ? m_grid.rowHeight : 22) + 1;
}

void DataGrid::updateGeometries()
{
    // QTableView sets the viewport margins for the headers and leaves none
    // at the bottom; the footer takes its row there. Setting the margin lays
    // the viewport out again, which comes back here (the table view's own
    // part is then blocked) and is answered below.
    QTableView::updateGeometries();
    const QMargins m = viewportMargins();
    const int footer = footerHeight();
    if (m.bottom() != footer)
        setViewportMargins(m.left(), m.top(), m.right(), footer);
    placeFooter();
    placeFrozen();
}

void DataGrid::placeFooter()
{
    if (!m_footer)
        return;
    const int height = footerHeight();
    if (height <= 0) {
        m_footer->hide();
        return;
    }
    const QRect vp = viewport()->geometry();
    const int left = verticalHeader()->isHidden() ? vp.left() : verticalHeader()->geometry().left();
    m_footer->setGeometry(left, vp.bottom() + 1, vp.right() + 1 - left, height);
    m_footer->show();
    m_footer->update();
}

void DataGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    if (m_autoFit && viewport()->width() != m_fittedWidth)
        fitColumns();
    placeFooter();
    placeFrozen();
}

void DataGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    if (m_autoFit)
        fitColumns();
    followDatasetRow();
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0) {
        m_footer->update();
        placeFrozen();
    }
}

// --- current row -----------------------------------------------------------------

void DataGrid::followDatasetRow()
{
    const db::Dataset& ds = *m_grid.dataset();
    const int row = ds.isOpen() ? ds.currentRow() : -1;
    if (row < 0 || row >= m_model->rowCount())
        return;
    int column = currentIndex().isValid() ? currentIndex().column() : m_lastColumn;
    if (column < 0 || column >= m_model->columnCount() || isColumnHidden(column))
        column = firstVisibleColumn();
    if (column < 0)
        return;
    const QModelIndex target = m_model->index(row, column);
    if (currentIndex() == target)
        return;
    const QScopedValueRollback syncing(m_syncing, true);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base commits an open editor of the cell left before anything moves.
    QTableView::currentChanged(current, previous);
    m_grid.focusedColumn = current.isValid() ? current.column() : -1;
    if (current.isValid())
        m_lastColumn = current.column();
    if (m_syncing || m_model->followingDataset() || !current.isValid())
        return;
    db::Dataset& ds = *m_grid.dataset();
    if (!ds.isOpen() || current.row() == ds.currentRow())
        return;
    const int row = current.row();
    const QString typed = pending::typedValues(m_grid);
    QString refusal;
    const bool moved = m_model->userStep([&] {
        try {
            m_model->moveDatasetTo(row);
        } catch (const db::DbError& e) {
            refusal = e.text();
        }
    });
    if (!refusal.isEmpty()) {
        // Told with the values typed; dropped, the rows are read again and
        // the grid stands where the dataset does.
        if (pending::offerDiscard(m_dialogs, m_grid, refusal, typed)) {
            followDatasetRow();
            return;
        }
    }
    if (!moved || !refusal.isEmpty()) {
        // The row could not be left (its save was refused): back to the cell
        // the user was in.
        m_reverted = true;
        if (previous.isValid() && previous.row() == ds.currentRow() && previous.row() < m_model->rowCount()) {
            const QScopedValueRollback syncing(m_syncing, true);
            selectionModel()->setCurrentIndex(m_model->index(previous.row(), previous.column()),
                                              QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    // The dataset decides where the grid stands.
    followDatasetRow();
}

void DataGrid::mousePressEvent(QMouseEvent* event)
{
    m_reverted = false;
    m_swallowClick = false;
    // A click edits the current cell only, not any cell of a selected block.
    m_pressedOnCurrent = currentIndex().isValid() && indexAt(event->position().toPoint()) == currentIndex();
    QTableView::mousePressEvent(event);
    if (m_reverted) {
        // The row could not be left: select the current cell again instead
        // of the one pressed, and drop the drag that began.
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        setState(QAbstractItemView::NoState);
        m_reverted = false;
    }
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger == QAbstractItemView::SelectedClicked && !m_pressedOnCurrent)
        return false;
    // A lookup list opens at once when the edit starts with the mouse or a
    // key meant for editing, not when the user starts by typing.
    m_lookupDelegate->setPopupOnOpen(trigger != QAbstractItemView::AnyKeyPressed);
    if (!QTableView::edit(index, trigger, event))
        return false;
    // Installed after the delegate's own filter, so it sees Escape first.
    if (QWidget* editor = indexWidget(index)) {
        editor->installEventFilter(this);
        // What the text typed so far would write, as it is typed.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const int column = index.column();
            connect(line, &QLineEdit::textEdited, this, [this, column](const QString& text) {
                try {
                    const DatasetModel::Write w = m_model->checkedWrite(column, text);
                    emit typing(w.field, w.value);
                } catch (const db::DbError&) {
                    emit typing(-1, QVariant());
                }
            });
        }
    }
    return true;
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    emit typing(-1, QVariant());
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex from = currentIndex();
    if ((action != MoveNext && action != MovePrevious) || !from.isValid())
        return QTableView::moveCursor(action, modifiers);
    QList<int> order; // the visible columns in their order on screen
    for (int visual = 0; visual < horizontalHeader()->count(); ++visual) {
        const int logical = horizontalHeader()->logicalIndex(visual);
        if (!isColumnHidden(logical))
            order << logical;
    }
    const auto editable = [this](const QModelIndex& i) {
        return editTriggers() != NoEditTriggers && (i.flags() & Qt::ItemIsEditable);
    };
    bool anyEditable = false;
    for (int c : order)
        anyEditable = anyEditable || editable(m_model->index(from.row(), c));
    const int step = action == MoveNext ? 1 : -1;
    qsizetype at = order.indexOf(from.column());
    int row = from.row();
    if (at < 0)
        return from;
    for (qsizetype guard = order.size() * (m_model->rowCount() + 1); guard > 0; --guard) {
        at += step;
        if (at >= order.size() || at < 0) {
            row += step;
            if (row < 0 || row >= m_model->rowCount())
                return from; // the first or last cell of the grid: it stays
            at = step > 0 ? 0 : order.size() - 1;
        }
        const QModelIndex candidate = m_model->index(row, order.at(at));
        if (!anyEditable || editable(candidate))
            return candidate;
    }
    return from;
}

void DataGrid::commitOpenEditor(QWidget* focus)
{
    // From an open editor its value goes to the row, as when a click
    // elsewhere takes the focus.
    if (focus && focus != this && state() == QAbstractItemView::EditingState && currentIndex().isValid()) {
        QAbstractItemDelegate* delegate = itemDelegateForIndex(currentIndex());
        emit delegate->commitData(focus);
        emit delegate->closeEditor(focus, QAbstractItemDelegate::NoHint);
    }
}

void DataGrid::pressCtrlTab(QWidget* focus, bool forward)
{
    commitOpenEditor(focus);
    leaveGrid(forward);
}

namespace {

    // The work windows live in the main window's multiple-document area,
    // which takes Ctrl+Tab for switching between its windows before the
    // focused widget sees the key. In a grid Ctrl+Tab leaves the grid, as
    // in a dialog: this filter on the application hands the key to the grid
    // that has the focus, or to the grid whose cell editor has it. Filters
    // installed last run first, so a grid taking the focus puts it first
    // again.
    class CtrlTabToGrid : public QObject {
    public:
        using QObject::QObject;

        static void putFirst()
        {
            static QPointer<CtrlTabToGrid> filter;
            if (!qApp)
                return;
            if (!filter)
                filter = new CtrlTabToGrid(qApp);
            qApp->removeEventFilter(filter);
            qApp->installEventFilter(filter);
        }

        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::KeyPress)
                return false;
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
                || !(key->modifiers() & Qt::ControlModifier))
                return false;
            QWidget* focus = QApplication::focusWidget();
            for (QWidget* w = focus; w; w = w->parentWidget()) {
                if (auto* grid = qobject_cast<DataGrid*>(w)) {
                    grid->pressCtrlTab(focus, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                    return true;
                }
                if (w->isWindow())
                    break;
            }
            return false;
        }
    };

} // namespace

void DataGrid::focusInEvent(QFocusEvent* event)
{
    CtrlTabToGrid::putFirst();
    QTableView::focusInEvent(event);
}

void DataGrid::leaveGrid(bool forward)
{
    // The next control of the window's tab chain that takes the focus by
    // Tab, passing over the grid's own parts (the pinned columns' view).
    QWidget* w = this;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return; // nothing else in the window takes the focus
        if (isAncestorOf(w) || w->window() != window() || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible()
            || !w->isEnabled())
            continue;
        if (w->focusProxy())
            continue; // reached through the widget it stands for
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

void DataGrid::commitData(QWidget* editor)
{
    const QModelIndex before = m_model->inputErrorIndex();
    QTableView::commitData(editor);
    const QPersistentModelIndex refused = m_model->inputErrorIndex();
    if (!refused.isValid() || refused == before)
        return;
    QPointer<DataGrid> self(this);
    QTimer::singleShot(0, this, [self, refused] {
        if (!self || !self->isVisible() || !refused.isValid())
            return;
        if (self->currentIndex() != QModelIndex(refused))
            self->setCurrentIndex(refused);
        self->activateWindow();
        self->setFocus(Qt::OtherFocusReason);
    });
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || state() != QAbstractItemView::EditingState)
        return QTableView::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
        pressCtrlTab(qobject_cast<QWidget*>(watched),
                     key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    // A block of cells pasted in an open editor: what was typed goes to the
    // row first, then the block is laid from the cell, as outside an editor.
    if (key->matches(QKeySequence::Paste) && clipboardHoldsABlock()) {
        commitOpenEditor(qobject_cast<QWidget*>(watched));
        if (state() != QAbstractItemView::EditingState)
            paste();
        return true;
    }
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return QTableView::eventFilter(watched, event);
    db::Dataset& ds = *m_grid.dataset();
    if (!ds.hasPendingChange() && !m_model->hasInputError())
        return false; // the delegate closes the editor and the cell is as it was
    // The first Escape: the row gets back the values it was read with. A new
    // row goes altogether (and its editor with it); otherwise the editor
    // stays, showing the value read, until the next Escape.
    const bool inserted = ds.state() == db::Dataset::State::Insert;
    cancelRowEdit();
    auto* editor = qobject_cast<QWidget*>(watched);
    const QModelIndex current = currentIndex();
    if (!inserted && editor && current.isValid() && state() == QAbstractItemView::EditingState)
        itemDelegateForIndex(current)->setEditorData(editor, current);
    return true;
}

// --- commands --------------------------------------------------------------------

bool DataGrid::atLastRow() const
{
    const int rows = m_model->rowCount();
    return rows == 0 || currentIndex().row() == rows - 1;
}

void DataGrid::insertRow()
{
    db::Dataset& ds = *m_grid.dataset();
    if (!m_insertAllowed || !ds.isOpen())
        return;
    if (ds.state() == db::Dataset::State::Insert && !ds.hasPendingChange())
        return; // already on a new, empty row
    m_model->userStep([&] {
        m_model->leaveEditedRow();
        if (ds.isEmpty())
            ds.append();
        else
            ds.insert();
    });
}

void DataGrid::appendRow()
{
    db::Dataset& ds = *m_grid.dataset();
    if (!m_insertAllowed || !ds.isOpen())
        return;
    if (ds.state() == db::Dataset::State::Insert && !ds.hasPendingChange())
        return;
    m_model->userStep([&] {
        m_model->leaveEditedRow();
        ds.append();
    });
}

bool DataGrid::cancelRowEdit()
{
    db::Dataset& ds = *m_grid.dataset();
    const bool refused = m_model->hasInputError();
    if (!ds.isEditing() && !refused)
        return false;
    return m_model->userStep([&] {
        if (ds.isEditing())
            ds.cancel();
        m_model->dropInputError();
    });
}

void DataGrid::pressDeleteKey()
{
    const QModelIndex current = currentIndex();
    m_grid.focusedColumn = current.isValid() ? current.column() : -1;
    const int column = m_grid.focusedColumn;
    runStep(m_dialogs, [&] {
        if (m_grid.onDeleteKey)
            m_grid.onDeleteKey(column);
    });
}

void DataGrid::pressButton(const QModelIndex& index)
{
    if (!index.isValid() || m_model->columnKind(index.column()) != Kind::Button)
        return;
    const db::Dataset& ds = *m_grid.dataset();
    if (!ds.isOpen())
        return;
    const int column = index.column();
    if (ds.currentRow() != index.row() || currentIndex().row() != index.row()) {
        setCurrentIndex(index);
        if (ds.currentRow() != index.row())
            return; // the row left could not be saved
    }
    runStep(m_dialogs, [&] {
        if (m_grid.onButtonClick)
            m_grid.onButtonClick(column);
    });
}

void DataGrid::clicked(const QModelIndex& index)
{
    if (m_swallowClick) {
        m_swallowClick = false;
        return;
    }
    if (m_model->columnKind(index.column()) == Kind::Button)
        pressButton(index);
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Find)) {
        showFindDialog();
        return;
    }
    if (event->key() == Qt::Key_E && event->modifiers() == Qt::ControlModifier
        && state() != QAbstractItemView::EditingState) {
        exportToExcel();
        return;
    }
    const bool editing = state() == QAbstractItemView::EditingState;
    if (!editing) {
        // The grid as a spreadsheet (data_grid_clipboard.cpp).
        if (event->matches(QKeySequence::Copy)) {
            copySelection();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            paste();
            return;
        }
        if (event->matches(QKeySequence::Undo)) {
            undoLastChange();
            return;
        }
        if (event->key() == Qt::Key_D && event->modifiers() == Qt::ControlModifier) {
            fillDown();
            return;
        }
    }
    switch (event->key()) {
    case Qt::Key_Delete:
        pressDeleteKey();
        event->accept();
        return;
    case Qt::Key_Insert:
        if (onlyKeypad(event->modifiers())) {
            insertRow();
            return;
        }
        break;
    case Qt::Key_Down:
        if (!editing && onlyKeypad(event->modifiers()) && atLastRow()) {
            appendRow();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (!editing) {
            // Nothing to undo: the key is the window's (a dialog closes).
            if (!cancelRowEdit())
                event->ignore();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (event->modifiers() & Qt::ControlModifier) {
            leaveGrid(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!editing && currentIndex().isValid()) {
            const QModelIndex current = currentIndex();
            if (m_model->columnKind(current.column()) == Kind::Button)
                pressButton(current);
            else if (current.flags() & Qt::ItemIsEditable)
                edit(current, QAbstractItemView::EditKeyPressed, event);
            return;
        }
        break;
    case Qt::Key_Space:
        if (!editing && m_model->columnKind(currentIndex().column()) == Kind::Button) {
            pressButton(currentIndex());
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

// --- menus and finding ----------------------------------------------------------

QMenu* DataGrid::createCellMenu(const QModelIndex& index, QWidget* parent)
{
    if (!index.isValid() || size_t(index.column()) >= m_grid.columns.size())
        return nullptr;
    const int column = index.column();
    const auto& items = m_grid.columns[size_t(column)].menu;
    if (items.empty())
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("menu_") + m_grid.columns[size_t(column)].field);
    for (size_t i = 0; i < items.size(); ++i) {
        QAction* action = menu->addAction(items[i].caption);
        action->setObjectName(items[i].name);
        connect(action, &QAction::triggered, this, [this, column, i] {
            if (size_t(column) >= m_grid.columns.size() || i >= m_grid.columns[size_t(column)].menu.size())
                return;
            const std::function<void()> handler = m_grid.columns[size_t(column)].menu[i].onClick;
            if (handler)
                runStep(m_dialogs, handler);
        });
    }
    return menu;
}

QMenu* DataGrid::createContextMenu(const QModelIndex& index, QWidget* parent)
{
    QMenu* menu = createCellMenu(index, parent);
    if (menu)
        menu->addSeparator();
    else
        menu = new QMenu(parent);
    QAction* exportAction = menu->addAction(QStringLiteral("Экспорт в Excel…"));
    exportAction->setObjectName(QStringLiteral("exportToExcel"));
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportAction->setShortcutContext(Qt::WidgetShortcut); // the grid's own key runs it
    connect(exportAction, &QAction::triggered, this, &DataGrid::exportToExcel);
    return menu;
}

void DataGrid::exportToExcel()
{
    std::vector<int> order;
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            order.push_back(logical);
    }
    runStep(m_dialogs, [&] { ui::exportGrid(m_grid, m_dialogs, order); });
}

void DataGrid::showCellMenu(const QModelIndex& index, const QPoint& globalPos)
{
    // The commands work on the current row: the row clicked becomes current.
    const bool commands = index.isValid() && size_t(index.column()) < m_grid.columns.size()
        && !m_grid.columns[size_t(index.column())].menu.empty();
    if (commands && currentIndex() != index) {
        setCurrentIndex(index);
        if (m_grid.dataset()->currentRow() != index.row())
            return;
    }
    const std::unique_ptr<QMenu> menu(createContextMenu(commands ? index : QModelIndex(), this));
    menu->exec(globalPos);
}

void DataGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Mouse) {
        showCellMenu(indexAt(event->pos()), event->globalPos());
    } else {
        const QModelIndex current = currentIndex();
        showCellMenu(current, viewport()->mapToGlobal(visualRect(current).center()));
    }
}

bool DataGrid::find(const QString& text, bool forward, Qt::CaseSensitivity cs)
{
    const int rows = m_model->rowCount();
    if (text.isEmpty() || rows == 0)
        return false;
    const QHeaderView* header = horizontalHeader();
    std::vector<int> columns; // visible columns with text, in the order shown
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const Kind kind = m_model->columnKind(logical);
        if (!header->isSectionHidden(logical) && kind != Kind::Button && kind != Kind::Boolean && kind != Kind::None)
            columns.push_back(logical);
    }
    if (columns.empty())
        return false;
    const qint64 n = qint64(columns.size());
    const qint64 total = qint64(rows) * n;
    qint64 start;
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        // Columns shown before the current one; the search begins past it.
        const int currentVisual = header->visualIndex(current.column());
        qint64 before = 0;
        bool listed = false;
        for (int logical : columns) {
            if (logical == current.column())
                listed = true;
            if (header->visualIndex(logical) < currentVisual)
                ++before;
        }
        start = qint64(current.row()) * n + before;
        if (!listed && forward)
            --start;
    } else {
        start = forward ? -1 : total;
    }
    for (qint64 step = 1; step <= total; ++step) {
        qint64 p = forward ? start + step : start - step;
        p = ((p % total) + total) % total;
        const QModelIndex index = m_model->index(int(p / n), columns[size_t(p % n)]);
        if (index.data(Qt::DisplayRole).toString().contains(text, cs)) {
            setCurrentIndex(index);
            scrollTo(index);
            return true;
        }
    }
    return false;
}

FindDialog* DataGrid::findDialog()
{
    if (!m_find)
        m_find = new FindDialog(this);
    return m_find;
}

void DataGrid::showFindDialog()
{
    FindDialog* dialog = findDialog();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->textEdit()->setFocus();
    dialog->textEdit()->selectAll();
}

} // namespace mivo::ui::qt
