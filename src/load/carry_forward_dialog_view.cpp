/*
 * Builds the Qt window for the carry-forward dialog. It has a header band with department, year,
 * last year and scope, then the share field and the check buttons, a summary label, the rows table
 * and the command buttons. CarryRowsModel reads the dialog's preview rows directly and writes
 * marks and teacher choices back through setChecked and chooseTeacher. The dialog then notifies
 * its onRowsChanged listeners, and follow repaints or resets the table. TeacherDelegate gives the
 * teacher cell a drop-down of the preview's teachers, and only the hour kinds some row actually
 * has get columns.
 */
#include "load/carry_forward_dialog_view.h"

#include "db/hour_kinds.h"
#include "db/sql_text.h"
#include "load/carry_forward_dialog.h"
#include "ui/qt/bind.h"
#include "ui/qt/qt_dialogs.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace mivo::load {

namespace {

// The proposed rows as a table: what the row is for, the teacher and the
// reason first, then the hours (the kinds some row has hours of, in the
// grids' order), what is not carried and last year's teacher.
class CarryRowsModel : public QAbstractTableModel {
public:
    // The six fixed columns come first. One column per shown hour kind starts at FirstHours, and
    // two columns follow them: the not-carried list and last year's teacher.
    enum Column { Check, Discipline, Semester, Target, Teacher, Reason, FirstHours };

    explicit CarryRowsModel(CarryForwardDialog& form, QObject* parent) : QAbstractTableModel(parent), m_form(form)
    {
        // This is the shape Qt was last told about. follow compares the current preview against
        // these two values.
        m_kinds = kindsShown();
        m_rowCount = int(rows().size());
    }

    // Follows the form: the same shape is repainted, another one reset.
    void follow()
    {
        const std::vector<size_t> kinds = kindsShown();
        // A change in the hour kinds shown or in the row count changes the table's shape and needs
        // a reset. Otherwise every cell is reported changed, which covers marks, teachers and
        // reason texts that depend on the share.
        if (kinds != m_kinds || int(rows().size()) != m_rowCount) {
            beginResetModel();
            m_kinds = kinds;
            m_rowCount = int(rows().size());
            endResetModel();
        } else if (m_rowCount > 0) {
            // With no rows, index(-1, …) would be invalid, so nothing is emitted.
            emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1));
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rowCount; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        // Example: with 3 hour kinds there are 6 + 3 + 2 = 11 columns, the not-carried column is 9
        // and last year's teacher is 10.
        return parent.isValid() ? 0 : FirstHours + int(m_kinds.size()) + 2;
    }
    int notCarriedColumn() const { return FirstHours + int(m_kinds.size()); }
    int lastTeacherColumn() const { return notCarriedColumn() + 1; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case Check:
            return QStringLiteral("Перенести");
        case Discipline:
            return QStringLiteral("Дисциплина");
        case Semester:
            return QStringLiteral("Семестр");
        case Target:
            return QStringLiteral("Группа / поток");
        case Teacher:
            return QStringLiteral("Преподаватель");
        case Reason:
            return QStringLiteral("Не переносится, потому что");
        default:
            break;
        }
        if (section == notCarriedColumn())
            return QStringLiteral("Без плана (не переносится)");
        if (section == lastTeacherColumn())
            return QStringLiteral("В прошлом году");
        // Hour columns map through m_kinds to an index into hourKinds(). Section 7 with m_kinds =
        // {2, 5} is kind 5.
        return db::hourKinds()[m_kinds[size_t(section - FirstHours)]].gridTitle();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const CarryRow& row = rows()[size_t(index.row())];
        // A check box is offered only for checkable rows. The teacher cell is editable only where
        // last year's teacher is gone, so the delegate opens only there.
        if (index.column() == Check && row.checkable())
            f |= Qt::ItemIsUserCheckable;
        if (index.column() == Teacher && row.teacherGone)
            f |= Qt::ItemIsEditable;
        return f;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rowCount)
            return {};
        const CarryRow& row = rows()[size_t(index.row())];
        const int c = index.column();
        if (role == Qt::CheckStateRole && c == Check)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ForegroundRole) {
            // Red marks a missing teacher (null and not noMatch) and every reason. Rows left out
            // for a reason are grey apart from their check cell.
            if ((c == Teacher && row.teacher.isNull() && !row.noMatch) || c == Reason)
                return QColor(0xA0, 0x00, 0x00);
            if (row.reason != CarryReason::None && c != Check)
                return QColor(0x60, 0x60, 0x60);
            return {};
        }
        if (role == Qt::TextAlignmentRole && c >= FirstHours && c < notCarriedColumn())
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ToolTipRole) {
            // For a gone teacher the tooltip explains the choice. Otherwise it repeats the cell's
            // text, so names the view cuts to 270 pixels can be read whole.
            if (c == Teacher && row.teacherGone)
                return QStringLiteral("Преподаватель прошлого года (%1) не работает на кафедре: выберите другого "
                                      "(двойной щелчок или F2).")
                    .arg(row.lastTeacherName);
            const QString text = data(index, Qt::DisplayRole).toString();
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        // The edit value is the teacher's id, which the delegate looks up among its items.
        if (role == Qt::EditRole && c == Teacher)
            return row.teacher;
        if (role != Qt::DisplayRole)
            return {};
        switch (c) {
        case Check:
            return {};
        case Discipline:
            return row.discipline;
        case Semester:
            return row.semester;
        case Target:
            return row.target;
        case Teacher:
            if (row.noMatch)
                return {};
            return row.teacher.isNull() ? QStringLiteral("нет преподавателя") : row.teacherName;
        case Reason: {
            double share = 0;
            // The reason text gets the share as whole percent: 0.125 gives lround(12.5) = 13. An
            // unreadable share passes 0.
            const int percent = m_form.shareValue(&share) ? int(std::lround(share * 100)) : 0;
            return carryReasonText(row.reason, percent);
        }
        default:
            break;
        }
        if (c == notCarriedColumn())
            return row.notCarried.join(QStringLiteral(", "));
        if (c == lastTeacherColumn())
            return row.lastTeacherName;
        const QVariant& hours = row.hours[m_kinds[size_t(c - FirstHours)]];
        // A null value shows an empty cell rather than a zero. Other values are shown as
        // db::sql::displayText formats them.
        return hours.isNull() ? QVariant() : QVariant(db::sql::displayText(hours));
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid())
            return false;
        // setData does not emit dataChanged itself. The form's setChecked or chooseTeacher
        // notifies listeners, and follow emits it for the whole table.
        if (index.column() == Check && role == Qt::CheckStateRole) {
            m_form.setChecked(size_t(index.row()), value.toInt() == Qt::Checked);
            return true;
        }
        if (index.column() == Teacher && role == Qt::EditRole) {
            m_form.chooseTeacher(size_t(index.row()), value);
            return true;
        }
        return false;
    }

    const CarryForwardDialog& form() const { return m_form; }

private:
    const std::vector<CarryRow>& rows() const { return m_form.preview().rows; }

    std::vector<size_t> kindsShown() const
    {
        // Walks the shown kinds in grid order and turns each pointer into an index by subtracting
        // kinds.data(), so the shown kinds must point into the same hourKinds() vector. A kind is
        // kept when any row has a non-null value for it. Example: if only lectures and labs have
        // hours in some row, only those two columns appear.
        const std::vector<db::HourKind>& kinds = db::hourKinds();
        std::vector<size_t> shown;
        for (const db::HourKind* k : db::shownHourKinds()) {
            const size_t i = size_t(k - kinds.data());
            for (const CarryRow& row : rows())
                if (i < row.hours.size() && !row.hours[i].isNull()) {
                    shown.push_back(i);
                    break;
                }
        }
        return shown;
    }

    CarryForwardDialog& m_form;
    std::vector<size_t> m_kinds;
    int m_rowCount = 0;
};

// The teacher of a row whose last year's teacher is gone: the department's
// teachers in a drop-down, "нет преподавателя" first.
class TeacherDelegate : public QStyledItemDelegate {
public:
    TeacherDelegate(const CarryForwardDialog& form, QObject* parent) : QStyledItemDelegate(parent), m_form(form) { }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("teacherChoice"));
        box->setAccessibleName(QStringLiteral("Преподаватель"));
        // The first item carries a null value, so choosing it hands chooseTeacher a null teacher.
        box->addItem(QStringLiteral("нет преподавателя"), QVariant());
        for (const auto& [id, name] : m_form.preview().teachers)
            box->addItem(name, id);
        // One pick commits and closes at once, so the user does not have to leave the cell. The
        // const_cast is needed because createEditor is const while commitData and closeEditor are
        // signals.
        connect(box, &QComboBox::activated, this, [this, box] {
            auto* self = const_cast<TeacherDelegate*>(this);
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        // The list opens at once: choosing is all the cell is for.
        QTimer::singleShot(0, box, [box] { box->showPopup(); });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        const QVariant teacher = index.data(Qt::EditRole);
        // A teacher missing from the list falls back to item 0, "нет преподавателя", because
        // findData returns -1 and max lifts it to 0.
        box->setCurrentIndex(teacher.isNull() ? 0 : std::max(0, box->findData(teacher.toLongLong())));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // currentData of the first item is null, which clears the row's teacher.
        model->setData(index, static_cast<QComboBox*>(editor)->currentData(), Qt::EditRole);
    }

private:
    const CarryForwardDialog& m_form;
};

} // namespace

CarryForwardView::CarryForwardView(CarryForwardDialog& form, ui::Dialogs& dialogs, QWidget* parent)
    : ui::qt::FormDialog(form, parent)
{
    auto* band = ui::qt::selectionBand(this, QStringLiteral("carryChoice"),
                                       {{&form.departmentCaption, &form.department},
                                        {&form.yearCaption, &form.year},
                                        {&form.lastYearCaption, &form.lastYear},
                                        {&form.scopeCaption, &form.scope}});

    auto* options = new QWidget(this);
    auto* opt = new QGridLayout(options);
    opt->setContentsMargins(0, 0, 0, 0);
    QLabel* shareCaption = ui::qt::label(form.shareCaption, options);
    auto* share = new QLineEdit(options);
    share->setObjectName(form.share.name());
    share->setMaximumWidth(70);
    ui::qt::bind(share, form.share, dialogs);
    // As the caption's buddy, the field takes focus from the caption's mnemonic.
    shareCaption->setBuddy(share);
    opt->addWidget(shareCaption, 0, 0);
    opt->addWidget(share, 0, 1);
    opt->addWidget(ui::qt::button(form.checkAll, dialogs, options), 1, 0);
    opt->addWidget(ui::qt::button(form.uncheckAll, dialogs, options), 1, 1);
    // The stretch on the empty third column keeps the field and buttons packed to the left.
    opt->setColumnStretch(2, 1);

    auto* top = new QHBoxLayout;
    // The band gets three parts of the width and the options two.
    top->addWidget(band, 3);
    top->addWidget(options, 2);

    QLabel* summary = ui::qt::label(form.summary, this);
    summary->setWordWrap(true);

    auto* model = new CarryRowsModel(form, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("carryRows"));
    m_table->setAccessibleName(QStringLiteral("Строки прошлого года для переноса"));
    m_table->setModel(model);
    // The table is the delegate's parent, so the delegate is destroyed with the table.
    m_table->setItemDelegateForColumn(CarryRowsModel::Teacher, new TeacherDelegate(form, m_table));
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::SelectedClicked);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setVisible(false);
    // Rows are one text line plus 8 pixels high, since word wrap is off.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->horizontalHeader()->setHighlightSections(false);
    const auto fitColumns = [this, model] {
        QHeaderView* h = m_table->horizontalHeader();
        // Columns are first sized to their contents. The name columns are then capped at 270
        // pixels and the not-carried list at 200, and the last column stretches to fill.
        m_table->resizeColumnsToContents();
        // Long names are cut at a readable width; the tooltip has them whole.
        for (int c : {int(CarryRowsModel::Discipline), int(CarryRowsModel::Teacher), model->lastTeacherColumn()})
            h->resizeSection(c, std::min(h->sectionSize(c), 270));
        h->resizeSection(model->notCarriedColumn(), std::min(h->sectionSize(model->notCarriedColumn()), 200));
        h->setStretchLastSection(true);
    };
    // A reset can add or drop hour columns, so the widths are fitted again after each reset as
    // well as once now.
    connect(model, &QAbstractItemModel::modelReset, m_table, fitColumns);
    fitColumns();
    // The subscription is tied to the table's lifetime, so follow stops being called once the
    // table is gone.
    ui::qt::keepWhile(m_table, form.onRowsChanged([model] { model->follow(); }));
    // Tab leaves the table for the buttons; Space checks the current row.
    m_table->setTabKeyNavigation(false);

    auto* below = new QHBoxLayout;
    below->addWidget(ui::qt::button(form.writeRows, dialogs, this));
    below->addWidget(ui::qt::button(form.undo, dialogs, this));
    below->addStretch(1);
    below->addWidget(ui::qt::button(form.closeButton, dialogs, this));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(summary);
    layout->addWidget(m_table, 1);
    layout->addLayout(below);

    // Most of the screen: wide enough for the hours, never beyond it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    // Without a primary screen a 1280×720 area is assumed. The size is at most 1500×960 and leaves
    // 40 and 60 pixels free: an available 1366×728 gives 1326×668.
    resize(std::min(1500, avail.width() - 40), std::min(960, avail.height() - 60));
}

QWidget* CarryForwardKind::view(CarryForwardDialog& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    // The Dialogs' Qt implementation builds the window for this kind through this function.
    return new CarryForwardView(form, dialogs, parent);
}

} // namespace mivo::load
